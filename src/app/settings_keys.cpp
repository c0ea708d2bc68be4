/*
 * Thin overloads that turn each setting constant into an IniFile read or write, passing the
 * constant's section and key and, for reads, the default stored with the constant.
 */
#include "app/settings_keys.h"

namespace kestrova::app {

std::string Read(const IniFile& ini, const StringSetting& s) { return ini.ReadString(s.section, s.key, s.def); }
int Read(const IniFile& ini, const IntSetting& s) { return ini.ReadInteger(s.section, s.key, s.def); }
bool Read(const IniFile& ini, const BoolSetting& s) { return ini.ReadBool(s.section, s.key, s.def); }
// An IntKey carries no default, so the caller's def is what a missing key yields.
int Read(const IniFile& ini, const IntKey& k, int def) { return ini.ReadInteger(k.section, k.key, def); }

void Write(IniFile& ini, const StringSetting& s, std::string_view value) { ini.WriteString(s.section, s.key, value); }
void Write(IniFile& ini, const IntSetting& s, int value) { ini.WriteInteger(s.section, s.key, value); }
void Write(IniFile& ini, const BoolSetting& s, bool value) { ini.WriteBool(s.section, s.key, value); }
void Write(IniFile& ini, const IntKey& k, int value) { ini.WriteInteger(k.section, k.key, value); }

}  // namespace kestrova::app
