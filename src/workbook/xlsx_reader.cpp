/*
 * Reads a spreadsheet package (a zip archive of XML parts) into a Workbook. ReadXlsx finds the
 * workbook part through the package relationships and reads the sheet list from it. It then
 * resolves that part's own relationships to reach the styles, the shared strings and each
 * worksheet, and feeds every part through ParsePart to a handler that reacts to start tags, end
 * tags and text. The order matters: styles become interned style ids (xfMap) and the shared string
 * table is filled before any worksheet is read, because SheetHandler looks up both. One Budget is
 * shared by every handler, so cell slots and text bytes are counted across the whole workbook.
 */
#include "text/encoding.h"
#include "workbook/xlsx_reader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/strings.h"
#include "workbook/number_format.h"
#include "workbook/read_budget.h"
#include "workbook/zip_xml.h"

namespace kestrova::workbook {

namespace {

namespace fs = std::filesystem;

using namespace zipxml;

// --- small parsers -------------------------------------------------------------------

using text::EqualsNoCase;

// A flag element such as <b/> or <b val="0"/>: on unless its val says off.
bool FlagOn(const XML_Char** atts) {
  // A missing val turns the flag on. "0", "false" and "none" (the last two through EqualsNoCase)
  // turn it off, and any other value leaves it on.
  const char* v = Attr(atts, "val");
  if (v == nullptr) return true;
  const std::string_view s = BooleanText(v);
  return !(s == "0" || EqualsNoCase(s, "false") || EqualsNoCase(s, "none"));
}

// Invalid is malformed text. Outside is a well-formed reference past kMaxRows or kMaxCols, so
// callers can word the error differently.
enum class RefStatus { Ok, Invalid, Outside };

// "B12" (or "$B$12") -> row 11, col 1.
RefStatus ParseRef(std::string_view ref, int& row, int& col) {
  // An optional '$' may come before the letters and before the digits. The outputs are written
  // only when the result is Ok.
  std::size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  long long c = 0;
  const std::size_t letters = i;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Letters count in base 26 with A=1; `| 0x20` folds upper case to lower. "AA" gives 1*26+1=27,
    // so column index 26. Growth stops once c passes kMaxCols, so a long run of letters cannot
    // overflow, yet it still ends as Outside.
    if (c <= kMaxCols) c = c * 26 + ((ref[i] | 0x20) - 'a' + 1);
    ++i;
  }
  // No letters, or more than seven, makes the reference Invalid rather than Outside.
  if (i == letters || i - letters > 7) return RefStatus::Invalid;
  if (i < ref.size() && ref[i] == '$') ++i;
  long long r = 0;
  const std::size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    if (r <= kMaxRows) r = r * 10 + (ref[i] - '0');
    ++i;
  }
  // Every character must be used up and the row must be at least 1: "B0", "B" and "B12x" are all
  // Invalid. "B12" gives c=2 and r=12, so row 11 and column 1.
  if (i == digits || i != ref.size() || r < 1) return RefStatus::Invalid;
  if (c > kMaxCols || r > kMaxRows) return RefStatus::Outside;
  row = static_cast<int>(r - 1);
  col = static_cast<int>(c - 1);
  return RefStatus::Ok;
}

// Texts in these files write characters XML cannot carry (a carriage return,
// other control characters) as "_xHHHH_"; "_x005F_" is an underscore.
void DecodeEscapes(std::string& s) {
  // Strings without "_x" are left as they are, with no copy made.
  if (s.find("_x") == std::string::npos) return;
  auto hexAt = [&](std::size_t i, std::uint32_t& v) {
    // An escape takes exactly seven characters: '_', 'x', four hex digits of either case, and '_'.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const char c = s[k];
      const int d = c >= '0' && c <= '9'                     ? c - '0'
                    : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                             : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t v = 0;
    if (hexAt(i, v)) {
      std::uint32_t low = 0;
      // A high surrogate escape directly followed by a low one becomes a single code point.
      // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both escapes (14
      // characters) are consumed.
      if (v >= 0xD800 && v < 0xDC00 && hexAt(i + 7, low) && low >= 0xDC00 && low < 0xE000) {
        text::AppendCodePoint(out, 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00));
        i += 14;
      } else {
        // A lone surrogate cannot be written as a code point of its own, so it becomes U+FFFD.
        text::AppendCodePoint(out, v >= 0xD800 && v < 0xE000 ? 0xFFFD : v);
        i += 7;
      }
    } else {
      // Text that is not a complete escape, such as "_x12_" or "_xZZZZ_", is copied byte by byte.
      out += s[i++];
    }
  }
  s = std::move(out);
}

// Column widths as files store them (with padding) -> characters, for the
// default font whose digits are 7 pixels wide: pixels first, as a
// spreadsheet program rounds them, then 5 pixels of padding off.
double FileWidthToChars(double w) {
  // Zero, negative and NaN widths all give 0.
  if (!(w > 0)) return 0;
  // Example: w=8.43 gives (2158.08+18)/256*7 = 59.50, which truncates to 59 pixels; (59-5)/7 =
  // 7.71 characters.
  const double pixels = std::trunc(((256.0 * w + std::trunc(128.0 / 7)) / 256.0) * 7);
  // At 12 pixels or fewer the width scales linearly, with 12 pixels being one character, so small
  // widths do not go negative after the padding is removed.
  const double chars = pixels <= 12 ? pixels / 12 : (pixels - 5) / 7;
  return std::round(chars * 100) / 100;
}

// --- relationships -------------------------------------------------------------------

struct Relationship {
  // The fields are copied from the Id, Type and Target attributes. external is set only when
  // TargetMode is exactly "External".
  std::string id, type, target;
  bool external = false;
};

// Only the segment after the last '/' is compared, so any type URI ending in, for example,
// "/worksheet" matches "worksheet".
bool TypeIs(std::string_view type, std::string_view last) {
  const auto slash = type.rfind('/');
  return (slash == std::string_view::npos ? type : type.substr(slash + 1)) == last;
}

class RelsHandler : public XmlHandler {
 public:
  std::vector<Relationship> rels;
  void Start(std::string_view name, const XML_Char** atts) override {
    if (name != "Relationship") return;
    Relationship r;
    if (const char* v = Attr(atts, "Id")) r.id = v;
    if (const char* v = Attr(atts, "Type")) r.type = v;
    if (const char* v = Attr(atts, "Target")) r.target = v;
    if (const char* v = Attr(atts, "TargetMode")) r.external = std::strcmp(v, "External") == 0;
    // At most a million relationships are kept per part; any beyond that are dropped without
    // error.
    if (rels.size() < 1000000) rels.push_back(std::move(r));
  }
  void End(std::string_view) override {}
};

// "%20" becomes a space. A '%' that is not followed by two hex digits is copied as it is.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The part a relationship target names. Targets are relative to the folder
// of the source part ("worksheets/sheet1.xml" from "xl/workbook.xml") or
// absolute from the package root ("/xl/worksheets/sheet1.xml").
std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
  // Any fragment after '#' is cut off before decoding. A source part of "" makes relative targets
  // start at the package root.
  std::string t = PercentDecoded(target.substr(0, target.find('#')));
  std::string path;
  if (!t.empty() && t[0] == '/') {
    path = t;
  } else {
    const auto slash = sourcePart.rfind('/');
    path = std::string(slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash + 1)) + t;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splitting on '/' with `start <= size` also handles the final segment. Empty and "." segments
  // vanish, and ".." drops the previous one but never climbs above the root. "xl/workbook.xml"
  // with "../docProps/a.xml" gives "docProps/a.xml". The result never starts with '/'.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string RelsPartOf(const std::string& part) {
  const auto slash = part.rfind('/');
  // A part at the package root gets its relationships in "_rels/" at the root.
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::vector<Relationship> ReadRels(Archive& zip, const std::string& part) {
  RelsHandler h;
  ParsePart(zip, part, h);
  return std::move(h.rels);
}

// --- workbook part -------------------------------------------------------------------

struct SheetEntry {
  // relId is the sheet's id attribute and is matched against Relationship::id. hidden is set for
  // any state other than "visible".
  std::string name, relId;
  bool hidden = false;
};

class WorkbookHandler : public XmlHandler {
 public:
  explicit WorkbookHandler(std::size_t maxSheets) : maxSheets_(maxSheets) {}
  std::vector<SheetEntry> sheets;
  bool date1904 = false;
  int activeTab = 0;

  void Start(std::string_view name, const XML_Char** atts) override {
    if (name == "workbookPr") {
      // Each workbookPr sets the flag again, so the last one wins.
      date1904 = Truthy(Attr(atts, "date1904"));
    } else if (name == "workbookView" && !sawView_) {
      sawView_ = true;
      if (const char* v = Attr(atts, "activeTab")) ParseNumber(std::string_view(v), activeTab);
    } else if (name == "sheet") {
      // The count is checked before adding, so at most maxSheets entries are kept and the next one
      // fails the whole read.
      if (sheets.size() >= maxSheets_) Fail("시트가 지나치게 많습니다 (최대 " + std::to_string(maxSheets_) + "개)");
      SheetEntry e;
      if (const char* v = Attr(atts, "name")) e.name = v;
      if (const char* v = Attr(atts, "id")) e.relId = v;
      if (const char* v = Attr(atts, "state")) e.hidden = std::strcmp(v, "visible") != 0;
      sheets.push_back(std::move(e));
    }
  }
  void End(std::string_view) override {}

 private:
  std::size_t maxSheets_;
  bool sawView_ = false;
};

// --- what the whole file may use ------------------------------------------------------

// What the whole read may hold (read_budget.h).
class Budget : public ReadBudget {
 public:
  // Hands the cell-slot and total-text limits to ReadBudget. A single instance is passed to every
  // handler of one read.
  explicit Budget(const XlsxLimits& lim) : ReadBudget(lim.maxCellSlots, lim.maxTotalTextBytes) {}
};

// --- styles --------------------------------------------------------------------------

// A colour as the file gives it; indexed colours are resolved once the
// file's own palette (if any) is known.
struct ColorRef {
  // value holds 0xRRGGBB for Rgb, and for Indexed or Theme it holds an index into the palette or
  // the theme list. tint stays inside [-1, 1].
  enum class Kind : std::uint8_t { None, Rgb, Indexed, Theme } kind = Kind::None;
  std::uint32_t value = 0;
  double tint = 0;
};

constexpr std::array<Rgb, 64> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Theme colours by index as cells refer to them (light 1, dark 1, light 2,
// dark 2, accents 1-6, hyperlink, followed hyperlink), from the default
// office theme of current spreadsheet programs. Files rarely change them.
constexpr std::array<Rgb, 12> kThemeColors = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                                              0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

ColorRef ParseColor(const XML_Char** atts) {
  ColorRef c;
  // auto="1" yields Kind::None, so the colour is left to the consumer.
  if (Truthy(Attr(atts, "auto"))) return c;
  if (const char* rgb = Attr(atts, "rgb")) {
    std::string_view s(rgb);
    // "FF336699" keeps "336699". Anything that is not then exactly six hex digits leaves the kind
    // as None.
    if (s.size() == 8) s.remove_prefix(2);  // alpha first
    std::uint32_t v = 0;
    if (s.size() == 6 && std::from_chars(s.data(), s.data() + 6, v, 16).ptr == s.data() + 6) {
      c.kind = ColorRef::Kind::Rgb;
      c.value = v;
    }
  } else if (const char* idx = Attr(atts, "indexed")) {
    if (ParseNumber(std::string_view(idx), c.value)) c.kind = ColorRef::Kind::Indexed;
  } else if (const char* th = Attr(atts, "theme")) {
    if (ParseNumber(std::string_view(th), c.value)) c.kind = ColorRef::Kind::Theme;
  }
  if (const char* tint = Attr(atts, "tint")) {
    double t = 0;
    // A tint that is unparsable or outside [-1, 1] is ignored and stays 0.
    if (ParseNumber(std::string_view(tint), t) && t >= -1 && t <= 1) c.tint = t;
  }
  return c;
}

// Tint lightens (positive) or darkens (negative) a colour's luminance.
Rgb ApplyTint(Rgb rgb, double tint) {
  // The colour is converted to hue, saturation and lightness, only the lightness is changed, and
  // the result is converted back.
  if (tint == 0) return rgb;
  double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0, l = (mx + mn) / 2;
  if (mx != mn) {
    const double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r)
      h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
  }
  // A negative tint scales lightness toward 0; a positive one moves it that share of the way
  // toward 1. With l=0.5, tint 0.4 gives 0.7 and tint -0.25 gives 0.375.
  l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  // A grey (saturation 0) keeps all three channels equal to the new lightness.
  if (s == 0) {
    r = g = b = l;
  } else {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    r = hue(p, q, h + 1.0 / 3);
    g = hue(p, q, h);
    b = hue(p, q, h - 1.0 / 3);
  }
  // Channels are clamped to [0, 1] and rounded to bytes.
  auto byte = [](double v) { return static_cast<Rgb>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

struct RawFont {
  // named and sized record whether the font gave a name or a size, so StyleOf can borrow the
  // missing ones from font 0.
  Font font;
  ColorRef color;
  bool named = false, sized = false;
};

struct RawBorders {
  // One colour serves all sides of the border.
  Borders borders;
  ColorRef color;
};

struct RawXf {
  // These are raw indices into the fonts, fills and borders lists and a number format id. They are
  // range-checked only in StyleOf.
  int numFmt = 0, font = 0, fill = 0, border = 0;
  HAlign h = HAlign::General;
  VAlign v = VAlign::Bottom;
  bool wrap = false;
};

BorderStyle ParseBorderStyle(std::string_view s) {
  // Many line styles of the file collapse into the model's smaller set. An unknown name, "none"
  // included, gives None.
  if (s == "thin") return BorderStyle::Thin;
  if (s == "medium") return BorderStyle::Medium;
  if (s == "thick") return BorderStyle::Thick;
  if (s == "double") return BorderStyle::Double;
  if (s == "hair") return BorderStyle::Hair;
  if (s == "dotted" || s == "dashDotDot" || s == "mediumDashDotDot") return BorderStyle::Dotted;
  if (s == "dashed" || s == "mediumDashed" || s == "dashDot" || s == "mediumDashDot" || s == "slantDashDot")
    return BorderStyle::Dashed;
  return BorderStyle::None;
}

HAlign ParseHAlign(std::string_view s) {
  // "general" and any unknown value give General.
  if (s == "left") return HAlign::Left;
  if (s == "center") return HAlign::Center;
  if (s == "right") return HAlign::Right;
  if (s == "fill") return HAlign::Fill;
  if (s == "justify" || s == "distributed") return HAlign::Justify;
  if (s == "centerContinuous") return HAlign::CenterAcross;
  return HAlign::General;
}

VAlign ParseVAlign(std::string_view s) {
  // Bottom is both the default and the result for unknown values.
  if (s == "top") return VAlign::Top;
  if (s == "center") return VAlign::Center;
  if (s == "justify" || s == "distributed") return VAlign::Justify;
  return VAlign::Bottom;
}

class StylesHandler : public XmlHandler {
 public:
  // max_ caps each list on its own, not the lists taken together.
  StylesHandler(const XlsxLimits& lim, Budget& budget) : max_(lim.maxStyles), lim_(lim), budget_(budget) {}

  std::map<int, SharedText> numFmts;
  std::vector<RawFont> fonts;
  std::vector<ColorRef> fills;
  std::vector<RawBorders> borders;
  std::vector<RawXf> xfs;
  std::vector<Rgb> palette;  // the file's own indexed colours, if any

  void Start(std::string_view name, const XML_Char** atts) override {
    // skip_ counts the depth inside an ignored element. Every Start raises it and every End lowers
    // it, so nothing under, for example, cellStyleXfs or dxfs can be mistaken for cell formats.
    if (skip_ > 0) {
      ++skip_;
      return;
    }
    switch (section_) {
      case Section::None:
        if (name == "numFmts")
          section_ = Section::NumFmts;
        else if (name == "fonts")
          section_ = Section::Fonts;
        else if (name == "fills")
          section_ = Section::Fills;
        else if (name == "borders")
          section_ = Section::Borders;
        else if (name == "cellXfs")
          section_ = Section::CellXfs;
        else if (name == "indexedColors")
          section_ = Section::Palette;
        else if (name != "styleSheet" && name != "colors")
          skip_ = 1;  // cellStyleXfs, dxfs, ...
        return;
      case Section::NumFmts:
        if (name == "numFmt") {
          int id = -1;
          const char* code = Attr(atts, "formatCode");
          if (const char* v = Attr(atts, "numFmtId")) ParseNumber(std::string_view(v), id);
          // A numFmt needs a non-negative id and a format code. A later entry with the same id
          // replaces the earlier one.
          if (id >= 0 && code != nullptr) {
            Check(numFmts.size());
            const std::size_t length = std::strlen(code);
            if (length > lim_.maxFormatCodeBytes)
              Fail("숫자 서식 코드가 지나치게 깁니다 (" + std::to_string(length) + "바이트, 최대 " +
                   std::to_string(lim_.maxFormatCodeBytes) + "바이트)");
            budget_.Text(length);
            numFmts[id] = code;
          }
        }
        return;
      case Section::Fonts:
        FontChild(name, atts);
        return;
      case Section::Fills:
        // Only a solid pattern's fgColor fills a cell. Other patterns leave the fill's ColorRef as
        // None, and solid_ is reset for each fill.
        if (name == "fill") {
          Check(fills.size());
          fills.emplace_back();
          solid_ = false;
        } else if (name == "patternFill" && !fills.empty()) {
          const char* type = Attr(atts, "patternType");
          solid_ = type != nullptr && std::strcmp(type, "solid") == 0;
        } else if (name == "fgColor" && solid_ && !fills.empty()) {
          fills.back() = ParseColor(atts);
        }
        return;
      case Section::Borders:
        BorderChild(name, atts);
        return;
      case Section::CellXfs:
        if (name == "xf") {
          Check(xfs.size());
          RawXf x;
          if (const char* v = Attr(atts, "numFmtId")) ParseNumber(std::string_view(v), x.numFmt);
          if (const char* v = Attr(atts, "fontId")) ParseNumber(std::string_view(v), x.font);
          if (const char* v = Attr(atts, "fillId")) ParseNumber(std::string_view(v), x.fill);
          if (const char* v = Attr(atts, "borderId")) ParseNumber(std::string_view(v), x.border);
          xfs.push_back(x);
        } else if (name == "alignment" && !xfs.empty()) {
          if (const char* v = Attr(atts, "horizontal")) xfs.back().h = ParseHAlign(v);
          if (const char* v = Attr(atts, "vertical")) xfs.back().v = ParseVAlign(v);
          // wrap is set again on each alignment element, so a missing wrapText gives false.
          xfs.back().wrap = Truthy(Attr(atts, "wrapText"));
        }
        return;
      case Section::Palette:
        if (name == "rgbColor") {
          Check(palette.size());
          const ColorRef c = ParseColor(atts);
          // Entries that are not rgb are stored as 0 so that later entries keep their index.
          palette.push_back(c.kind == ColorRef::Kind::Rgb ? c.value : 0);
        }
        return;
    }
  }

  void End(std::string_view name) override {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    // A section ends only on its own closing tag, because nested tags inside it pass through here
    // too.
    if ((section_ == Section::NumFmts && name == "numFmts") || (section_ == Section::Fonts && name == "fonts") ||
        (section_ == Section::Fills && name == "fills") || (section_ == Section::Borders && name == "borders") ||
        (section_ == Section::CellXfs && name == "cellXfs") ||
        (section_ == Section::Palette && name == "indexedColors"))
      section_ = Section::None;
    // Clearing side_ when a side closes stops a later color element from attaching to a side that
    // has already ended.
    if (name == "left" || name == "right" || name == "top" || name == "bottom" || name == "start" || name == "end")
      side_ = nullptr;
  }

  // An indexed colour first uses the file's own palette and falls back to the 64 default entries.
  // Theme indices past the twelve known ones give no colour.
  std::optional<Rgb> Resolve(const ColorRef& c) const {
    switch (c.kind) {
      case ColorRef::Kind::None:
        return std::nullopt;
      case ColorRef::Kind::Rgb:
        return ApplyTint(c.value, c.tint);
      case ColorRef::Kind::Indexed:
        if (c.value < palette.size()) return ApplyTint(palette[c.value], c.tint);
        if (c.value < kDefaultPalette.size()) return ApplyTint(kDefaultPalette[c.value], c.tint);
        return std::nullopt;  // 64, 65: the system's own text and window colours
      case ColorRef::Kind::Theme:
        if (c.value < kThemeColors.size()) return ApplyTint(kThemeColors[c.value], c.tint);
        return std::nullopt;
    }
    return std::nullopt;
  }

  // The model's style of cell format i.
  Style StyleOf(std::size_t i) const {
    // Precondition: i < xfs.size(). Font, fill or border ids that are out of range leave the
    // default parts of Style. fonts[0] is safe to read once any font index is valid.
    Style s;
    const RawXf& x = xfs[i];
    if (x.font >= 0 && static_cast<std::size_t>(x.font) < fonts.size()) {
      const RawFont& raw = fonts[static_cast<std::size_t>(x.font)];
      s.font = raw.font;
      s.font.color = Resolve(raw.color);
      // A font that leaves out its name or size has those of the normal font.
      if (!raw.named && fonts[0].named) s.font.name = fonts[0].font.name;
      if (!raw.sized && fonts[0].sized) s.font.size = fonts[0].font.size;
    }
    if (x.fill >= 0 && static_cast<std::size_t>(x.fill) < fills.size())
      s.fill = Resolve(fills[static_cast<std::size_t>(x.fill)]);
    if (x.border >= 0 && static_cast<std::size_t>(x.border) < borders.size()) {
      s.borders = borders[static_cast<std::size_t>(x.border)].borders;
      s.borders.color = Resolve(borders[static_cast<std::size_t>(x.border)].color);
    }
    // A custom format with the same id as a built-in one takes precedence.
    const auto custom = numFmts.find(x.numFmt);
    if (custom != numFmts.end()) {
      s.numberFormat = custom->second;
    } else {
      s.numberFormat = SharedBuiltInNumberFormat(x.numFmt);
    }
    s.hAlign = x.h;
    s.vAlign = x.v;
    s.wrap = x.wrap;
    return s;
  }

 private:
  enum class Section : std::uint8_t { None, NumFmts, Fonts, Fills, Borders, CellXfs, Palette };

  void Check(std::size_t size) const {
    // The check fails when the list already holds max_ entries, so each list keeps at most max_.
    if (size >= max_) Fail("스타일이 지나치게 많습니다 (목록마다 최대 " + std::to_string(max_) + "개)");
  }

  void FontChild(std::string_view name, const XML_Char** atts) {
    if (name == "font") {
      Check(fonts.size());
      fonts.emplace_back();
      return;
    }
    // Font children that appear before any font element are ignored.
    if (fonts.empty()) return;
    Font& f = fonts.back().font;
    if (name == "b")
      f.bold = FlagOn(atts);
    else if (name == "i")
      f.italic = FlagOn(atts);
    else if (name == "u")
      f.underline = FlagOn(atts);
    else if (name == "strike")
      f.strikeOut = FlagOn(atts);
    else if (name == "sz") {
      double size = 0;
      if (const char* v = Attr(atts, "val");
          v != nullptr && ParseNumber(std::string_view(v), size) && size > 0 && size < 1000) {
        f.size = size;
        fonts.back().sized = true;
      }
    } else if (name == "name") {
      if (const char* v = Attr(atts, "val")) {
        // Font names count against the shared text budget.
        budget_.Text(std::strlen(v));
        f.name = v;
        fonts.back().named = true;
      }
    } else if (name == "color") {
      fonts.back().color = ParseColor(atts);
    }
  }

  void BorderChild(std::string_view name, const XML_Char** atts) {
    if (name == "border") {
      Check(borders.size());
      borders.emplace_back();
      side_ = nullptr;
      return;
    }
    if (borders.empty()) return;
    Borders& b = borders.back().borders;
    // "start" and "end" are mapped to left and right.
    BorderStyle* side = name == "left" || name == "start"  ? &b.left
                        : name == "right" || name == "end" ? &b.right
                        : name == "top"                    ? &b.top
                        : name == "bottom"                 ? &b.bottom
                                                           : nullptr;
    if (side != nullptr) {
      const char* style = Attr(atts, "style");
      *side = style != nullptr ? ParseBorderStyle(style) : BorderStyle::None;
      side_ = side;
    } else if (name == "color" && side_ != nullptr && *side_ != BorderStyle::None &&
               borders.back().color.kind == ColorRef::Kind::None) {
      borders.back().color = ParseColor(atts);
    }
  }

  std::size_t max_;
  const XlsxLimits& lim_;
  Budget& budget_;
  Section section_ = Section::None;
  int skip_ = 0;
  bool solid_ = false;
  BorderStyle* side_ = nullptr;
};

// --- shared strings ------------------------------------------------------------------

// The table back to back in one buffer: an empty string costs its end offset.
class SharedStrings {
 public:
  // ends_[i] is the offset just past string i, so string i spans from ends_[i-1] (or 0) up to
  // ends_[i]. Add("ab"), Add(""), Add("c") gives "abc" with ends {2,2,3}. operator[] expects i <
  // size().
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(from, ends_[i] - from);
  }
  void Add(std::string_view s) {
    chars_.append(s);
    ends_.push_back(chars_.size());
  }

 private:
  std::string chars_;
  std::vector<std::size_t> ends_;
};

class SharedStringsHandler : public XmlHandler {
 public:
  SharedStringsHandler(const XlsxLimits& lim, Budget& budget, std::string part)
      : lim_(lim), budget_(budget), part_(std::move(part)) {}
  SharedStrings strings;

  void Start(std::string_view name, const XML_Char**) override {
    // Each si item begins empty. The text of all its t runs is joined into current_.
    if (name == "si") {
      current_.clear();
      inItem_ = true;
    } else if (name == "rPh") {
      // phonetic_ counts open rPh elements. While it is above zero, t elements are not collected.
      ++phonetic_;  // the reading aid above the text, not part of it
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      wantText = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "t") {
      wantText = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "si") {
      // Escapes are decoded once per item, after all runs are joined, so an escape split across
      // two runs is still decoded.
      DecodeEscapes(current_);
      // Each item costs one slot plus its decoded byte length.
      budget_.Slots(1, "공유 문자열이");
      budget_.Text(current_.size());
      strings.Add(current_);
      current_.clear();
      inItem_ = false;
    }
  }
  void Text(std::string_view s) override {
    // The limit applies to the raw text of one item before decoding.
    if (current_.size() + s.size() > lim_.maxTextBytes)
      Fail(Quoted(part_) + "에 지나치게 긴 글자가 있습니다 (최대 " + std::to_string(lim_.maxTextBytes) + "바이트)");
    current_.append(s);
  }

 private:
  const XlsxLimits& lim_;
  Budget& budget_;
  std::string part_;
  std::string current_;
  bool inItem_ = false;
  int phonetic_ = 0;
};

// --- worksheets ----------------------------------------------------------------------

class SheetHandler : public XmlHandler {
 public:
  // The handler fills sheet as it reads. merges and columns are left for the caller to apply after
  // ParsePart returns.
  SheetHandler(Workbook& book, Sheet& sheet, const SharedStrings& shared, const std::vector<std::uint32_t>& xfMap,
               const XlsxLimits& lim, Budget& budget)
      : book_(book), sheet_(sheet), shared_(shared), xfMap_(xfMap), lim_(lim), budget_(budget),
        where_("시트 " + Quoted(sheet.name)) {}

  std::vector<Range> merges;
  std::vector<Sheet::ColumnRange> columns;  // applied once the sheet is read

  // Tags are dispatched by level: inside a cell, inside sheetData, or at sheet level. Each level
  // ignores the tags of the others.
  void Start(std::string_view name, const XML_Char** atts) override {
    if (inCell_) {
      if (name == "v") {
        Collect(value_);
        hasValue_ = true;
      } else if (name == "is") {
        inInline_ = true;
        hasValue_ = true;
      } else if (name == "rPh") {
        ++phonetic_;
      } else if (name == "t" && inInline_ && phonetic_ == 0) {
        // Several t runs of an inline string are appended into one value_.
        Collect(value_);
      }
      return;
    }
    if (inSheetData_) {
      if (name == "c")
        StartCell(atts);
      else if (name == "row")
        StartRow(atts);
      return;
    }
    if (name == "sheetData") {
      inSheetData_ = true;
    } else if (name == "col") {
      Column(atts);
    } else if (name == "mergeCell") {
      Merge(atts);
    } else if (name == "sheetFormatPr") {
      double v = 0;
      if (const char* s = Attr(atts, "defaultRowHeight");
          s != nullptr && ParseNumber(std::string_view(s), v) && v >= 0 && v < 1000)
        sheet_.defaultRowHeight = v;
      if (const char* s = Attr(atts, "defaultColWidth");
          s != nullptr && ParseNumber(std::string_view(s), v) && v >= 0 && v < 1000) {
        // defaultColWidth takes precedence over baseColWidth.
        sheet_.defaultColWidth = FileWidthToChars(v);
      } else if (const char* b = Attr(atts, "baseColWidth");
                 b != nullptr && ParseNumber(std::string_view(b), v) && v >= 0 && v < 256) {
        // The default column: the base width plus padding, in whole steps of 8 pixels.
        const double pixels = std::ceil((v * 7 + 5) / 8) * 8;
        sheet_.defaultColWidth = std::round((pixels - 5) / 7 * 100) / 100;
      }
    }
  }

  void End(std::string_view name) override {
    if (inCell_) {
      if (name == "v" || name == "t") {
        wantText = false;
      } else if (name == "rPh") {
        --phonetic_;
      } else if (name == "is") {
        inInline_ = false;
      } else if (name == "c") {
        EndCell();
      }
      return;
    }
    if (name == "row") {
      // Both a closing row and a closing sheetData flush the buffered cells, so no buffered cell
      // is left unflushed when sheetData closes.
      Flush();
    } else if (name == "sheetData") {
      Flush();
      inSheetData_ = false;
    }
  }

  void Text(std::string_view s) override {
    // target_ always points at value_ here, so the limit applies to one cell's raw text.
    if (target_->size() + s.size() > lim_.maxTextBytes)
      Fail(where_ + "에 지나치게 긴 셀 글자가 있습니다 (" + CellName(row_, col_) + ", 최대 " +
           std::to_string(lim_.maxTextBytes) + "바이트)");
    target_->append(s);
  }

 private:
  struct Pending {
    // A cell read but not yet stored, with its 0-based position.
    int row, col;
    Cell cell;
  };

  void Collect(std::string& into) {
    // Character data is requested by raising wantText, and the text goes into the given string.
    target_ = &into;
    wantText = true;
  }

  [[noreturn]] void BadRef(std::string_view what, std::string_view ref, RefStatus status) const {
    // Ends the read with an error worded for a position outside the sheet or for a malformed
    // reference.
    if (status == RefStatus::Outside)
      Fail("시트 " + Quoted(sheet_.name) + "의 " + std::string(what) + " " + Quoted(ref) +
           "이(가) 시트 범위(1,048,576행 × 16,384열)를 벗어납니다");
    Fail("시트 " + Quoted(sheet_.name) + "의 " + std::string(what) + " " + Quoted(ref) + "이(가) 올바르지 않습니다");
  }

  void StartRow(const XML_Char** atts) {
    // The previous row's cells are stored before the new row number replaces rowIndex_.
    Flush();
    // rowIndex_ starts at -1, so a first row without r is row 0.
    int r = rowIndex_ + 1;  // without "r": the row after the last one
    if (const char* v = Attr(atts, "r")) {
      long long n = 0;
      if (!ParseNumber(std::string_view(v), n) || n < 1) BadRef("행 번호", v, RefStatus::Invalid);
      if (n > kMaxRows) BadRef("행 번호", v, RefStatus::Outside);
      r = static_cast<int>(n - 1);
    }
    // An implied row after the last allowed row is reported as outside the sheet.
    if (r >= kMaxRows) BadRef("행 번호", std::to_string(static_cast<long long>(r) + 1), RefStatus::Outside);
    rowIndex_ = r;
    nextCol_ = 0;
    std::optional<double> height;
    // A hidden row gets height 0, whatever its ht says.
    if (Truthy(Attr(atts, "hidden"))) {
      height = 0;
    } else if (const char* ht = Attr(atts, "ht")) {
      double h = 0;
      if (ParseNumber(std::string_view(ht), h) && h >= 0 && h < 1000) height = h;
    }
    // Only a row that gains a height for the first time costs a slot; stating the height again
    // replaces it free of charge.
    if (height && sheet_.rowHeights.insert_or_assign(r, *height).second) budget_.Slots(1, where_ + "의 셀이");
  }

  void StartCell(const XML_Char** atts) {
    // All per-cell state is reset here because a cell's attributes may leave any of it unset.
    inCell_ = true;
    hasValue_ = inInline_ = false;
    phonetic_ = 0;
    value_.clear();
    type_ = 'n';
    xf_ = 0;
    // A cell before any row element goes into row 0. Without r, the cell takes the column after
    // the previous one.
    row_ = rowIndex_ < 0 ? 0 : rowIndex_;
    col_ = nextCol_;
    bool hasRef = false;
    for (const XML_Char** a = atts; a[0] != nullptr; a += 2) {
      const std::string_view key = LocalName(a[0]);
      if (key == "r") {
        const RefStatus status = ParseRef(a[1], row_, col_);
        if (status != RefStatus::Ok) BadRef("셀 위치", a[1], status);
        hasRef = true;
      } else if (key == "t") {
        const std::string_view t(a[1]);
        // "str" maps to 'f'. An unknown type, and "n", map to number.
        type_ = t == "s"           ? 's'
                : t == "str"       ? 'f'
                : t == "inlineStr" ? 'i'
                : t == "b"         ? 'b'
                : t == "e"         ? 'e'
                : t == "d"         ? 'd'
                                   : 'n';
      } else if (key == "s") {
        // An unparsable s gives format 0.
        if (!ParseNumber(std::string_view(a[1]), xf_)) xf_ = 0;
      }
    }
    // Only implied positions can run past the last column; explicit ones were already checked by
    // ParseRef.
    if (!hasRef && col_ >= kMaxCols) BadRef("셀 위치", CellName(row_, kMaxCols - 1) + " 다음 칸", RefStatus::Outside);
  }

  void EndCell() {
    inCell_ = false;
    wantText = false;
    // The next implied column follows this cell, even when this cell gave its position explicitly.
    nextCol_ = col_ + 1;
    Cell cell;
    // Format indices outside xfMap, including every index when there is no styles part, fall back
    // to style 0.
    cell.style = xf_ < xfMap_.size() ? xfMap_[xf_] : 0;
    if (hasValue_) {
      switch (type_) {
        case 'n':
          // A value that does not parse as a number is kept as text; an empty value leaves the
          // cell Empty.
          if (ParseNumber(std::string_view(value_), cell.number)) {
            cell.type = CellType::Number;
          } else if (!value_.empty()) {
            cell.type = CellType::Text;
            cell.text = std::move(value_);
          }
          break;
        case 's': {
          std::size_t index = 0;
          // A shared string index that cannot be parsed, or that is past the table, ends the whole
          // read.
          if (!ParseNumber(std::string_view(value_), index) || index >= shared_.size())
            Fail(where_ + "의 셀 " + CellName(row_, col_) + "이(가) 없는 공유 문자열을 가리킵니다");
          cell.type = CellType::Text;
          cell.text = shared_[index];
          break;
        }
        case 'f':
        case 'i':
          DecodeEscapes(value_);
          cell.type = CellType::Text;
          cell.text = std::move(value_);
          break;
        case 'b':
          cell.type = CellType::Boolean;
          // Only "1" and "true" count as true.
          cell.number = value_ == "1" || value_ == "true" ? 1 : 0;
          break;
        case 'e':
          cell.type = CellType::Error;
          cell.text = std::move(value_);
          break;
        case 'd':
          // The conversion uses the workbook's 1904 flag, which ReadXlsx sets before any sheet is
          // read.
          if (ParseIsoDate(value_, book_.date1904, cell.number)) {
            cell.type = CellType::Number;
            cell.style = DateStyleFor(cell.style, value_);
          } else if (!value_.empty()) {
            cell.type = CellType::Text;
            cell.text = std::move(value_);
          }
          break;
      }
      // value_ was possibly moved from, so it is replaced by a fresh string before the next cell.
      value_ = std::string();
    }
    // An empty cell is dropped only when its s attribute was 0 or absent; an empty cell with a
    // format is kept.
    if (cell.type == CellType::Empty && xf_ == 0) return;  // nothing to keep
    budget_.Text(cell.text.size());
    pending_.push_back(Pending{row_, col_, std::move(cell)});
    // Cells may name rows other than their own: the buffer never outgrows
    // one full row, so the limits above keep applying.
    if (pending_.size() >= static_cast<std::size_t>(kMaxCols)) Flush();
  }

  void Reserve(int row, int lastCol) {
    // A row that is already wide enough costs nothing.
    const int have = sheet_.ColCountOf(row);
    if (lastCol + 1 <= have) return;
    // Rows above the cell come into being with it; they are counted too.
    budget_.Slots(static_cast<std::uint64_t>(lastCol + 1 - have) +
                      static_cast<std::uint64_t>(std::max(0, row + 1 - sheet_.RowCount())),
                  where_ + "의 셀이");
    sheet_.At(row, lastCol);  // sizes the row once, to its last cell
  }

  // Cells of a row are kept until the row ends, so that each row is sized
  // once instead of growing cell by cell.
  void Flush() {
    // In the usual case all buffered cells share one row, which is reserved once up to its widest
    // cell. Mixed rows are reserved cell by cell.
    if (pending_.empty()) return;
    const int row = pending_.front().row;
    int lastCol = -1;
    bool oneRow = true;
    for (const auto& p : pending_) {
      oneRow = oneRow && p.row == row;
      lastCol = std::max(lastCol, p.col);
    }
    if (oneRow) Reserve(row, lastCol);
    for (auto& p : pending_) {
      if (!oneRow) Reserve(p.row, p.col);
      // A later cell at the same position overwrites the earlier one.
      sheet_.At(p.row, p.col) = std::move(p.cell);
    }
    pending_.clear();
  }

  // min and max are 1-based and inclusive. A missing, unparsable or non-positive min drops the
  // element; a missing or bad max means the single column min.
  void Column(const XML_Char** atts) {
    long long first = 0, last = 0;
    const char* mn = Attr(atts, "min");
    const char* mx = Attr(atts, "max");
    if (mn == nullptr || !ParseNumber(std::string_view(mn), first) || first < 1) return;
    if (mx == nullptr || !ParseNumber(std::string_view(mx), last)) last = first;
    // Column ranges name no cell; one reaching past the last column is cut there.
    last = std::min<long long>(last, kMaxCols);
    // This also drops ranges whose min is past the last column, since max was clamped below it.
    if (first > last) return;
    double width = -1;
    if (const char* w = Attr(atts, "width");
        w != nullptr && ParseNumber(std::string_view(w), width) && width >= 0 && width < 1000) {
      width = FileWidthToChars(width);
    } else {
      width = -1;
    }
    const bool hidden = Truthy(Attr(atts, "hidden"));
    // A range with neither a width nor hidden changes nothing and is not kept.
    if (width < 0 && !hidden) return;
    // The range is stored 0-based and inclusive; its width is left unset when none was given.
    Sheet::ColumnRange range{static_cast<int>(first - 1), static_cast<int>(last - 1), std::nullopt, hidden};
    if (width >= 0) range.width = width;
    columns.push_back(range);
  }

  // A ref without ':' is a one-cell range.
  void Merge(const XML_Char** atts) {
    const char* ref = Attr(atts, "ref");
    if (ref == nullptr) return;
    const std::string_view s(ref);
    const auto colon = s.find(':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    const RefStatus a = ParseRef(s.substr(0, colon), r1, c1);
    const RefStatus b = colon == std::string_view::npos ? a : ParseRef(s.substr(colon + 1), r2, c2);
    if (colon == std::string_view::npos) {
      r2 = r1;
      c2 = c1;
    }
    if (a != RefStatus::Ok || b != RefStatus::Ok)
      BadRef("병합 범위", s,
             a == RefStatus::Outside || b == RefStatus::Outside ? RefStatus::Outside : RefStatus::Invalid);
    // Corners are put in order, so "C3:A1" covers rows 0-2 and columns 0-2.
    const Range r{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    // One-cell ranges are dropped before the per-sheet limit is checked.
    if (r.Rows() == 1 && r.Cols() == 1) return;
    if (merges.size() >= lim_.maxMerges)
      Fail(where_ + "의 병합 범위가 지나치게 많습니다 (최대 " + std::to_string(lim_.maxMerges) + "개)");
    // Each kept merge costs one slot.
    budget_.Slots(1, where_ + "의 셀이");
    merges.push_back(r);
  }

  // A cell stored as an ISO date (t="d") is a date whatever its style says:
  // without a date format of its own it gets the ISO form, so that it never
  // shows as a bare serial number.
  std::uint32_t DateStyleFor(std::uint32_t style, std::string_view iso) {
    // Each style's format is looked at once, however many cells have it.
    if (style >= book_.Styles().size()) style = 0;
    // isDate_ grows to the current style count. Styles interned later are added on a later call,
    // because the size is checked again each time.
    if (isDate_.size() <= style) isDate_.resize(book_.Styles().size(), -1);
    if (isDate_[style] < 0) isDate_[style] = IsDateFormat(book_.Styles()[style].numberFormat) ? 1 : 0;
    if (isDate_[style] == 1) return style;
    const bool hasDate = iso.size() >= 10 && iso[4] == '-' && iso[7] == '-';
    const bool hasTime = iso.find(':') != std::string_view::npos;
    // Kind 0 is date only, 1 is date with time, and 2 is anything else, such as "12:30:00". A date
    // must have '-' at positions 4 and 7.
    const int kind = hasDate ? (hasTime ? 1 : 0) : 2;
    const auto key = std::pair(style, kind);
    // Cells with the same style and kind share one derived style, interned once.
    if (const auto it = dateStyles_.find(key); it != dateStyles_.end()) return it->second;
    static constexpr std::string_view kFormats[] = {"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss"};
    Style dated = book_.Styles()[style];
    dated.numberFormat = kFormats[kind];
    const std::uint32_t id = book_.Intern(dated);
    dateStyles_.emplace(key, id);
    return id;
  }

  Workbook& book_;
  Sheet& sheet_;
  const SharedStrings& shared_;
  const std::vector<std::uint32_t>& xfMap_;
  // (source style, kind) maps to the style id interned with an ISO format.
  std::map<std::pair<std::uint32_t, int>, std::uint32_t> dateStyles_;
  // 1 means a date format and 0 means not a date format.
  std::vector<std::int8_t> isDate_;  // by style: -1 not yet known
  const XlsxLimits& lim_;
  Budget& budget_;
  std::string where_;  // "시트 '이름'", for messages

  bool inSheetData_ = false;
  bool inCell_ = false;
  bool inInline_ = false;
  bool hasValue_ = false;
  int phonetic_ = 0;
  // -1 until the first row element is read.
  int rowIndex_ = -1;
  int nextCol_ = 0;
  int row_ = 0, col_ = 0;
  char type_ = 'n';
  std::size_t xf_ = 0;
  std::string value_;
  // Always value_ in this handler.
  std::string* target_ = &value_;
  std::vector<Pending> pending_;
};

// Returns the first internal relationship whose type ends with typeLast; external targets are
// skipped.
const Relationship* FindRel(const std::vector<Relationship>& rels, std::string_view typeLast) {
  for (const auto& r : rels)
    if (!r.external && TypeIs(r.type, typeLast)) return &r;
  return nullptr;
}

}  // namespace

Workbook ReadXlsx(const fs::path& file, const XlsxLimits& limits, const XlsxThreads& threads) {
  // The archive takes both the limits and the thread settings.
  Archive zip(file, limits, threads);

  // The workbook part is whatever the package's relationships name as the
  // office document; packages without them keep it in the usual place.
  std::string workbookPart = "xl/workbook.xml";
  // When package relationships exist, the officeDocument entry is required. Its target is resolved
  // from "" so that it starts at the package root.
  if (zip.Has("_rels/.rels")) {
    const auto rels = ReadRels(zip, "_rels/.rels");
    const Relationship* main = FindRel(rels, "officeDocument");
    if (main == nullptr) Fail("통합 문서 본문을 가리키는 관계가 없습니다 (_rels/.rels)");
    workbookPart = ResolveTarget("", main->target);
  }
  if (!zip.Has(workbookPart)) Fail("통합 문서 본문 " + Quoted(workbookPart) + "이(가) 파일에 없습니다");

  WorkbookHandler info(limits.maxSheets);
  ParsePart(zip, workbookPart, info);
  // A workbook without sheets is rejected before anything else is read.
  if (info.sheets.empty()) Fail("시트가 하나도 없습니다");

  std::vector<Relationship> rels;
  const std::string relsPart = RelsPartOf(workbookPart);
  // Workbook relationships are optional here. Without them every sheet fails its lookup below.
  if (zip.Has(relsPart)) rels = ReadRels(zip, relsPart);

  Workbook book;
  book.date1904 = info.date1904;
  Budget budget(limits);

  // Styles: cell format 0 becomes the workbook's default style.
  std::vector<std::uint32_t> xfMap;
  // xfMap turns a cell's format index into a workbook style id. Format 0 becomes the default style
  // with id 0, and the others are interned, so identical formats share an id.
  if (const Relationship* r = FindRel(rels, "styles")) {
    const std::string part = ResolveTarget(workbookPart, r->target);
    if (zip.Has(part)) {
      StylesHandler styles(limits, budget);
      ParsePart(zip, part, styles);
      xfMap.resize(styles.xfs.size());
      for (std::size_t i = 0; i < styles.xfs.size(); ++i) {
        if (i == 0) {
          book.SetDefaultStyle(styles.StyleOf(0));
          xfMap[0] = 0;
        } else {
          xfMap[i] = book.Intern(styles.StyleOf(i));
        }
      }
    }
  }

  // With no shared strings part, the table stays empty and any cell of type s fails.
  SharedStrings shared;
  if (const Relationship* r = FindRel(rels, "sharedStrings")) {
    const std::string part = ResolveTarget(workbookPart, r->target);
    if (zip.Has(part)) {
      SharedStringsHandler h(limits, budget, part);
      ParsePart(zip, part, h);
      shared = std::move(h.strings);
    }
  }

  // Relationships by id, the first of each as a lookup would find it.
  std::unordered_map<std::string_view, const Relationship*> relById;
  // emplace keeps the first entry when ids repeat. The string_view keys point into rels, which is
  // not changed after this.
  for (const auto& r : rels) relById.emplace(r.id, &r);
  book.sheets.reserve(info.sheets.size());
  for (const auto& entry : info.sheets) {
    // The sheet is added before its relationship is checked, so sheet indices match tab positions.
    Sheet& sheet = book.sheets.emplace_back(entry.name);
    sheet.hidden = entry.hidden;
    const auto found = relById.find(entry.relId);
    const Relationship* rel = found != relById.end() ? found->second : nullptr;
    if (rel == nullptr || rel->external)
      Fail("시트 " + Quoted(entry.name) + "의 내용이 어디 있는지 파일에 적혀 있지 않습니다");
    // Chart sheets and the like hold no cells; they keep their place among
    // the tabs so that the active tab still counts right.
    if (!TypeIs(rel->type, "worksheet")) continue;
    const std::string part = ResolveTarget(workbookPart, rel->target);
    if (!zip.Has(part)) Fail("시트 " + Quoted(entry.name) + "의 내용 " + Quoted(part) + "이(가) 파일에 없습니다");
    // The handler writes cells straight into sheet and draws on the shared strings, xfMap and
    // budget.
    SheetHandler h(book, sheet, shared, xfMap, limits, budget);
    ParsePart(zip, part, h);
    // Collected merges pass through WithoutOverlaps before being stored.
    sheet.merges = WithoutOverlaps(std::move(h.merges));
    // Column ranges are applied after the cells, and the slots ApplyColumnRanges returns are
    // charged to the budget.
    budget.Slots(sheet.ApplyColumnRanges(h.columns), "시트 " + Quoted(sheet.name) + "의 셀이");
  }
  // The tab index is clamped into the sheet list: 7 with 3 sheets gives 2, and a negative value
  // gives 0.
  book.activeSheet = std::clamp(info.activeTab, 0, static_cast<int>(book.sheets.size()) - 1);
  return book;
}

}  // namespace kestrova::workbook
