// Shared by the .xls reader and writer tests: records and streams built by
// hand, a compound file around them, and a one-line description of a cell's
// look so that tables of cases stay readable.
#pragma once

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/number_format.h"
#include "workbook/workbook.h"

namespace kestrova::workbook::xlstest {

inline std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::string F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}
inline std::string Rec(unsigned type, std::string_view data) {
  return Le16(type) + Le16(static_cast<unsigned>(data.size())) + std::string(data);
}
// UTF-16LE of a UTF-8 text that stays in the basic plane.
inline std::string Utf16(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) out += Le16(u);
  return out;
}
// A BIFF8 text with a 16-bit count, stored with two bytes a character.
inline std::string Text16(std::u16string_view s) { return Le16(static_cast<unsigned>(s.size())) + '\x01' + Utf16(s); }
// ... with an 8-bit count (sheet and font names).
inline std::string Text8(std::u16string_view s) {
  return std::string(1, static_cast<char>(s.size())) + '\x01' + Utf16(s);
}

// Cell record heads: row, column, cell format.
inline std::string At(unsigned row, unsigned col, unsigned xf) { return Le16(row) + Le16(col) + Le16(xf); }


inline std::string BofRecord(unsigned version, unsigned kind) {
  return Rec(0x0809, Le16(version) + Le16(kind) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(6));
}

inline std::string FontRecord(std::u16string_view name, unsigned twips, bool bold = false, unsigned color = 0x7FFF) {
  return Rec(0x0031, Le16(twips) + Le16(bold ? 1 : 0) + Le16(color) + Le16(bold ? 700 : 400) + Le16(0) +
                         std::string(4, '\0') + Text8(name));
}

inline std::string XfRecord(unsigned font, unsigned format, bool style = false) {
  return Rec(0x00E0, Le16(font) + Le16(format) + Le16(style ? 0xFFF5 : 0x0001) + std::string("\x20\0\0\0", 4) +
                         Le32(0) + Le32(0) + Le16(64 | 65 << 7));
}

// A BIFF8 workbook stream: one font, the 16 standard cell formats (all
// plain; cells use 15), the extra globals records given (after the formats,
// before the sheet list), one worksheet "S1", "S2", ... per list of records
// (between its BOF and EOF).
inline std::string BuildStream(const std::vector<std::string>& extraGlobals,
                               const std::vector<std::vector<std::string>>& sheets, unsigned version = 0x0600) {
  std::string globals = BofRecord(version, 0x0005);
  globals += FontRecord(u"Arial", 200);
  for (int i = 0; i < 15; ++i) globals += XfRecord(0, 0, true);
  globals += XfRecord(0, 0);
  for (const auto& r : extraGlobals) globals += r;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::u16string name = u"S" + std::u16string(1, static_cast<char16_t>(u'1' + i));
    at.push_back(globals.size() + 4);
    globals += Rec(0x0085, Le32(0) + std::string("\0\0", 2) + Text8(name));
  }
  globals += Rec(0x000A, "");
  std::string stream = globals;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string offset = Le32(static_cast<std::uint32_t>(stream.size()));
    stream.replace(at[i], 4, offset);
    stream += BofRecord(version, 0x0010);
    for (const auto& r : sheets[i]) stream += r;
    stream += Rec(0x000A, "");
  }
  return stream;
}

// The stream as the only stream of a compound file, through libgsf.
inline bool WriteCompoundFile(const std::filesystem::path& file, const std::string& stream,
                              const char* name = "Workbook") {
  GError* error = nullptr;
  GsfOutput* out = gsf_output_stdio_new(file.c_str(), &error);
  if (error != nullptr) g_error_free(error);
  if (out == nullptr) return false;
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
  bool ok = gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
  ok = gsf_output_close(child) && ok;
  g_object_unref(child);
  ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;  // closes the file under it too
  g_object_unref(ole);
  g_object_unref(out);
  return ok;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

inline const char* Name(HAlign h) {
  static const char* names[] = {"general", "left", "center", "right", "fill", "justify", "across"};
  return names[static_cast<int>(h)];
}
inline const char* Name(VAlign v) {
  static const char* names[] = {"bottom", "center", "top", "justify"};
  return names[static_cast<int>(v)];
}
inline const char* Name(BorderStyle b) {
  static const char* names[] = {"none", "thin", "medium", "thick", "dashed", "dotted", "double", "hair"};
  return names[static_cast<int>(b)];
}

// "bold italic underline strike font=Arial/10 color=FF0000 fill=FFFF00
// h=center v=top wrap fmt=0.00 border=thin,thin,thin,double/0000FF", each
// part only when it differs from the plain look.
inline std::string Describe(const Style& s) {
  std::ostringstream out;
  if (s.font.bold) out << "bold ";
  if (s.font.italic) out << "italic ";
  if (s.font.underline) out << "underline ";
  if (s.font.strikeOut) out << "strike ";
  out << "font=" << s.font.name << '/' << s.font.size;
  if (s.font.color) out << " color=" << Hex(*s.font.color);
  if (s.fill) out << " fill=" << Hex(*s.fill);
  if (s.hAlign != HAlign::General) out << " h=" << Name(s.hAlign);
  if (s.vAlign != VAlign::Bottom) out << " v=" << Name(s.vAlign);
  if (s.wrap) out << " wrap";
  if (s.numberFormat != "General") out << " fmt=" << s.numberFormat;
  const Borders& b = s.borders;
  if (b.left != BorderStyle::None || b.right != BorderStyle::None || b.top != BorderStyle::None ||
      b.bottom != BorderStyle::None) {
    out << " border=" << Name(b.left) << ',' << Name(b.right) << ',' << Name(b.top) << ',' << Name(b.bottom) << '/'
        << (b.color ? Hex(*b.color) : "auto");
  }
  return out.str();
}

}  // namespace kestrova::workbook::xlstest
