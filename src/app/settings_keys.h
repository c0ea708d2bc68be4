// Every key of the two settings files, with its section and the default used
// when it is read. Callers read and write through these constants so that a
// name or a default is spelled in one place only.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/ini_file.h"
#include "security/password_cipher.h"

namespace kestrova::app {

struct StringSetting {
  std::string_view section;
  std::string_view key;
  std::string_view def;
};

struct IntSetting {
  std::string_view section;
  std::string_view key;
  int def;
};

struct BoolSetting {
  std::string_view section;
  std::string_view key;
  bool def;
};

// An integer whose default is known only when it is read (the current year,
// a control's current index): the caller passes it.
struct IntKey {
  std::string_view section;
  std::string_view key;
};

std::string Read(const IniFile& ini, const StringSetting& s);
int Read(const IniFile& ini, const IntSetting& s);
bool Read(const IniFile& ini, const BoolSetting& s);
int Read(const IniFile& ini, const IntKey& k, int def);

// Throw text::FileError as IniFile's writes do.
void Write(IniFile& ini, const StringSetting& s, std::string_view value);
void Write(IniFile& ini, const IntSetting& s, int value);
void Write(IniFile& ini, const BoolSetting& s, bool value);
void Write(IniFile& ini, const IntKey& k, int value);

namespace settings {

// The main settings file, in the "ini" folder of the application folder.
inline constexpr std::string_view kSettingsFileName = "ZQwin.ini";
// The export window's own settings file.
inline constexpr std::string_view kXlsInfoFileName = "xlsInfo.ini";

inline constexpr std::string_view kProgramInfo = "ProgramInfo";
inline constexpr std::string_view kJumsuView = "JumsuView";
inline constexpr std::string_view kPaperScanInfo = "PaperScanInfo";
inline constexpr std::string_view kXLSave = "XLSave";

// --- ProgramInfo ---
// Last selected year, written as the year text. Default: the current year.
inline constexpr IntKey kSysYear{kProgramInfo, "SysYear"};
// Above 0: a single-year input installation.
inline constexpr IntSetting kUserMode{kProgramInfo, "UserMode", 0};
// The executable's name; written at start-up, never read back.
inline constexpr StringSetting kProgramName{kProgramInfo, "ProgramName", ""};
// Project title, prepared outside the program.
inline constexpr StringSetting kProjectName{kProgramInfo, "ProjectName", ""};
// Folder of examination data prepared outside the program (ends with a
// separator).
inline constexpr StringSetting kDataDir{kProgramInfo, "DataDir", ""};
// The enciphered user password; empty means no password.
inline constexpr StringSetting kUserpw{kProgramInfo, "Userpw", ""};
// A password every login accepts besides the installation's own, for the
// office that looks after the installations. Plain text; empty: none.
inline constexpr StringSetting kMasterPw{kProgramInfo, "MasterPw", "kqwvx"};
// The key text under which Userpw is enciphered. Every installation uses the
// default, so a settings file stays valid when it moves to another one; an
// empty value means the default too.
inline constexpr StringSetting kPasswordKey{kProgramInfo, "PasswordKey", security::kDefaultKeyText};
// Free text of the evaluation period.
inline constexpr StringSetting kInputDate{kProgramInfo, "InputDate", ""};
// The command-line token that shows the administrator tabs. It lives in the
// settings so that an installation can change it.
inline constexpr StringSetting kAdminToken{kProgramInfo, "AdminToken", "vapo37"};
// The bound on what an extracted zip archive may hold in all, in MB (the
// server import); a larger archive is refused as a likely zip bomb.
inline constexpr IntSetting kZipMaxTotalMb{kProgramInfo, "ZipMaxTotalMb", 2048};
inline constexpr StringSetting kSiteUrl{kProgramInfo, "SiteUrl", "https://www.kestrova.example"};  // maker's site

// --- JumsuView ---
inline constexpr BoolSetting kSyncCheckBox{kJumsuView, "SyncCheckBox", false};
// Source columns of the final-score page, JumColComboBox1 … 5 at [0] … [4];
// -1 when none. Default: the box's current index.
inline constexpr std::array<IntKey, 5> kJumColComboBox{{
    {kJumsuView, "JumColComboBox1"},
    {kJumsuView, "JumColComboBox2"},
    {kJumsuView, "JumColComboBox3"},
    {kJumsuView, "JumColComboBox4"},
    {kJumsuView, "JumColComboBox5"},
}};
inline constexpr IntSetting kStuGrid1Row{kJumsuView, "StuGrid1Row", 0};
inline constexpr BoolSetting kCalendarCheck{kJumsuView, "CalendarCheck", false};
inline constexpr BoolSetting kAutoDataCheck{kJumsuView, "AutoDataCheck", false};
inline constexpr IntSetting kMojipComboBox{kJumsuView, "MojipComboBox", -1};

// --- PaperScanInfo: the first five are written by the scan command and
// nothing reads them back (the page opens with its defaults). ---
inline constexpr IntSetting kDuplex{kPaperScanInfo, "Duplex", 0};
inline constexpr IntSetting kRotateA{kPaperScanInfo, "Rotate_A", 0};
inline constexpr IntSetting kRotateB{kPaperScanInfo, "Rotate_B", 0};
inline constexpr IntSetting kImgSizeSpin2{kPaperScanInfo, "imgSizeSpin2", 100};
inline constexpr StringSetting kImgSaveDirEdit{kPaperScanInfo, "imgSaveDirEdit", ""};
// Chosen in "스캐너설정" and applied to every scan (capture/scanner_setup.h):
// the device (empty: the first one found), its settings as name=value pairs,
// the paper size.
inline constexpr StringSetting kScanDevice{kPaperScanInfo, "Device", ""};
inline constexpr StringSetting kScanOptions{kPaperScanInfo, "Options", ""};
inline constexpr StringSetting kScanPaperSize{kPaperScanInfo, "PaperSize", ""};

// --- XLSave (xlsInfo.ini): one key per control of the export window, named
// as the control; defaults are the window's initial state. ---
inline constexpr BoolSetting kChkLineDraw{kXLSave, "chkLineDraw", true};
inline constexpr BoolSetting kChkAutoSize{kXLSave, "chkAutoSize", false};
inline constexpr BoolSetting kChkStrFormat{kXLSave, "chkStrFormat", false};
inline constexpr IntSetting kCmbSetEvent{kXLSave, "cmbSetEvent", 0};
inline constexpr BoolSetting kChkCellFont{kXLSave, "chkCellFont", false};
inline constexpr BoolSetting kChkCellColor{kXLSave, "chkCellColor", false};
inline constexpr BoolSetting kChkAlignments{kXLSave, "chkAlignments", false};
inline constexpr BoolSetting kWrapTextCheck{kXLSave, "WrapTextCheck", false};
inline constexpr BoolSetting kChkExcelVisible{kXLSave, "chkExcelVisible", false};
inline constexpr BoolSetting kMergeCellsCheck{kXLSave, "MergeCellsCheck", true};
inline constexpr IntSetting kCbFileExitCombo{kXLSave, "cbFileExitCombo", 0};
inline constexpr IntSetting kSheetAdvComboBox1{kXLSave, "SheetAdvComboBox1", 0};
inline constexpr BoolSetting kSheetAllCheckBox1{kXLSave, "SheetAllCheckBox1", false};

}  // namespace settings
}  // namespace kestrova::app
