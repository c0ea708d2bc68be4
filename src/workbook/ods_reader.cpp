/*
 * Reads an OpenDocument spreadsheet archive into a Workbook, with limits on sheets, styles,
 * merges, text and cell slots. One OdsHandler takes the element events of styles.xml and then
 * content.xml. Outside tables it gathers font faces, cell, column, row and table styles and number
 * data styles into name-keyed maps. Inside tables it builds runs of repeated rows and cells,
 * resolves style names through their parent chains into interned workbook styles, and charges the
 * ReadBudget before anything is materialized. SetDefaultStyle must run between the two parts, and
 * settings.xml, read last, only picks the active sheet.
 */
#include "workbook/ods_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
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

using namespace zipxml;

// IsOdsArchive compares this as a prefix of the archive's "mimetype" entry, so trailing bytes
// after it do not matter.
constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

// A run this long of rows or cells without a value only fills the sheet to
// its end, as spreadsheet programs write it; it is not kept.
constexpr std::uint64_t kFillerRun = 1000;
// Parent styles followed before a chain counts as broken (or circular).
constexpr int kMaxStyleChain = 32;

// Office programs write their own extension attributes beside the standard
// ones under the same local names (calcext:value-type beside
// office:value-type); the standard one is meant.
const char* OAttr(const XML_Char** atts, std::string_view local) {
  // atts is a null-terminated list of name/value pairs; the first pair whose local name matches
  // and whose prefix is not an extension prefix wins, and nullptr means the attribute is absent.
  for (; atts[0] != nullptr; atts += 2) {
    const std::string_view name(atts[0]);
    if (LocalName(atts[0]) != local) continue;
    if (name.starts_with("calcext:") || name.starts_with("loext:")) continue;
    return atts[1];
  }
  return nullptr;
}

// A missing, unreadable or zero count gives 1, so every element counts at least once: "3" gives 3,
// "0" gives 1.
std::uint64_t RepeatOf(const char* v) {
  std::uint64_t n = 0;
  if (v == nullptr || !ParseNumber(std::string_view(v), n) || n == 0) return 1;
  return n;
}

// "2.258cm", "0.889in", "12pt", "64px" -> inches; nothing when unreadable.
std::optional<double> LengthInches(const char* v) {
  // The leading run of digits, dots and signs is the number and the rest must be exactly a known
  // unit, so "12 pt" with an inner space gives nothing; "2.258cm" gives 2.258 / 2.54, about 0.889
  // inches.
  if (v == nullptr) return std::nullopt;
  std::string_view s = text::Trim(v);
  std::size_t i = 0;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == '-' || s[i] == '+')) ++i;
  double n = 0;
  // !(n >= 0) also rejects NaN; negative lengths and lengths above a million units are refused.
  if (!ParseNumber(s.substr(0, i), n) || !(n >= 0) || n > 1e6) return std::nullopt;
  const std::string_view unit = s.substr(i);
  if (unit == "cm") return n / 2.54;
  if (unit == "mm") return n / 25.4;
  if (unit == "in" || unit == "inch") return n;
  if (unit == "pt") return n / 72;
  if (unit == "pc") return n / 6;
  if (unit == "px") return n / 96;
  return std::nullopt;
}

// A column of this many screen pixels (96 per inch) in the model's character
// units, as a spreadsheet program counts them with the default font.
double PixelsToChars(double pixels) {
  // Up to 12 pixels a character is 12 pixels wide; beyond that 5 pixels of padding are taken off
  // and 7 pixels make a character: 64 px gives 59 / 7 = 8.428…, rounded to two places as 8.43.
  const double chars = pixels <= 12 ? pixels / 12 : (pixels - 5) / 7;
  return std::round(chars * 100) / 100;
}

// Only the exact "#rrggbb" form is read; the end-pointer check makes all six characters count, so
// "#FF0000" gives 0xFF0000 and "#FF00" or "red" give nothing.
std::optional<Rgb> ParseColor(const char* v) {
  if (v == nullptr) return std::nullopt;
  const std::string_view s = text::Trim(v);
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  Rgb rgb = 0;
  const auto res = std::from_chars(s.data() + 1, s.data() + 7, rgb, 16);
  if (res.ec != std::errc() || res.ptr != s.data() + 7) return std::nullopt;
  return rgb;
}

// A border colour is kept even when the style is None; CellProperties uses it only for a drawn
// side.
struct BorderSide {
  BorderStyle style = BorderStyle::None;
  std::optional<Rgb> color;
};

// "0.74pt solid #000000" (the words in any order), "none".
BorderSide ParseBorder(const char* v) {
  // Words are split at single spaces; empty words from doubled spaces are skipped, a word starting
  // with '#' is the colour, one starting with a digit or dot is the width, and any other word is
  // the kind, the last one winning.
  BorderSide side;
  if (v == nullptr) return side;
  std::string_view s(v);
  std::string_view kind;
  // With no readable width a line counts as 0.75 points and so maps to Thin.
  double points = 0.75;
  while (!s.empty()) {
    const auto sp = s.find(' ');
    const std::string_view word = s.substr(0, sp);
    s = sp == std::string_view::npos ? std::string_view() : s.substr(sp + 1);
    if (word.empty()) continue;
    if (word[0] == '#') {
      side.color = ParseColor(std::string(word).c_str());
    } else if ((word[0] >= '0' && word[0] <= '9') || word[0] == '.') {
      if (const auto in = LengthInches(std::string(word).c_str())) points = *in * 72;
    } else {
      kind = word;
    }
  }
  if (kind.empty() || kind == "none" || kind == "hidden") return side;
  // Plain kinds such as "solid" are sorted by width in points: below 0.3 Hair, below 1.2 Thin,
  // below 2.2 Medium, else Thick, so "0.74pt solid #000000" is Thin and "2.5pt solid" is Thick.
  if (kind == "double" || kind == "double-thin")
    side.style = BorderStyle::Double;
  else if (kind == "dotted")
    side.style = BorderStyle::Dotted;
  else if (kind == "dashed" || kind == "dash-dot" || kind == "dash-dot-dot" || kind == "fine-dashed")
    side.style = BorderStyle::Dashed;
  else
    side.style = points < 0.3 ? BorderStyle::Hair : points < 1.2 ? BorderStyle::Thin
                                                 : points < 2.2 ? BorderStyle::Medium
                                                                : BorderStyle::Thick;
  return side;
}

// What one named cell style sets; the rest comes from its parent.
struct RawCellStyle {
  // Every field is optional so that an unset one is inherited in ResolveRaw; parent is "" at the
  // top of a chain.
  std::string parent;
  std::optional<std::string> dataStyle;
  std::optional<std::string> fontName;
  std::optional<double> fontSize;
  std::optional<bool> bold, italic, underline, strike, wrap;
  // Two levels: the outer one empty means not set here, the inner one empty means set to no
  // colour, as a "transparent" fill is.
  std::optional<std::optional<Rgb>> fontColor, fill;
  std::optional<BorderStyle> left, right, top, bottom;
  std::optional<Rgb> borderColor;
  std::optional<HAlign> h;
  std::optional<VAlign> v;
  // ResolveRaw turns this into HAlign::General, which overrides an h set by the same style.
  bool alignByValue = false;  // style:text-align-source="value-type"
};

struct ColumnStyle {
  std::optional<double> inches;
};
struct RowStyle {
  std::optional<double> inches;
  // A row style asking for the optimal height has its stated height ignored in StartRow.
  bool optimal = false;
};

// A number style as the model's format code ("0.00", "yyyy-mm-dd", "0%").
struct DataStyle {
  // Built piece by piece by DataStyleChild and Literal while the style element is open.
  std::string code;
  bool text = false;  // a text style ("@")
};

// One run of equal cells in a row.
struct CellRun {
  // col is the first column of the run and count the number of equal adjacent columns; hasValue is
  // false for a cell kept only for its style.
  int col = 0;
  int count = 1;
  Cell cell;
  bool hasValue = false;
};

struct RowRun {
  // row is the first sheet row of the run and count the number of repeated rows, all given the
  // same cells.
  int row = 0;
  int count = 1;
  std::vector<CellRun> cells;
  std::optional<double> height;  // points
  bool hidden = false;
};

class OdsHandler : public XmlHandler {
 public:
  // The workbook, limits and budget are held by reference and must outlive the handler.
  OdsHandler(Workbook& book, const XlsxLimits& lim, ReadBudget& budget) : book_(book), lim_(lim), budget_(budget) {}

  std::vector<bool> hiddenSheets;

  // The checks go in order of nesting: an ignored subtree first, then a table, then a number data
  // style; property elements apply only while a style of their family is open.
  void Start(std::string_view name, const XML_Char** atts) override {
    if (skip_ > 0) {
      // Each start inside an ignored subtree deepens the count so that the matching end brings it
      // back to zero.
      ++skip_;
      return;
    }
    if (inTable_) {
      TableChild(name, atts);
      return;
    }
    if (dataStyle_) {
      DataStyleChild(name, atts);
      return;
    }
    if (name == "font-face") {
      const char* n = OAttr(atts, "name");
      const char* family = OAttr(atts, "font-family");
      if (n != nullptr && family != nullptr && fontFaces_.size() < lim_.maxStyles) {
        // One pair of matching outer quotes is removed from the family, so "'Noto Sans'" becomes
        // "Noto Sans"; faces beyond maxStyles are dropped without failing.
        std::string f = std::string(text::Trim(family));
        if (f.size() >= 2 && (f.front() == '\'' || f.front() == '"') && f.back() == f.front())
          f = f.substr(1, f.size() - 2);
        budget_.Text(f.size());
        fontFaces_[n] = f;
      }
    } else if (name == "style" || name == "default-style") {
      StartStyle(name, atts);
    } else if (name == "table-cell-properties" && cell_ != nullptr) {
      CellProperties(atts);
    } else if (name == "paragraph-properties" && cell_ != nullptr) {
      if (const char* a = OAttr(atts, "text-align")) {
        const std::string_view s(a);
        // "start", "left" and any unknown value are all Left.
        cell_->h = s == "center" ? HAlign::Center
                   : s == "end" || s == "right" ? HAlign::Right
                   : s == "justify" ? HAlign::Justify
                                    : HAlign::Left;
      }
    } else if (name == "text-properties" && cell_ != nullptr) {
      TextProperties(atts);
    } else if (name == "table-column-properties" && column_ != nullptr) {
      // An unreadable width clears any width set before in the same style.
      column_->inches = LengthInches(OAttr(atts, "column-width"));
    } else if (name == "table-row-properties" && row_ != nullptr) {
      row_->inches = LengthInches(OAttr(atts, "row-height"));
      row_->optimal = Truthy(OAttr(atts, "use-optimal-row-height"));
    } else if (name == "table-properties" && tableStyle_ != nullptr) {
      // tableStyle_ points into tableHidden_, so a display value that Truthy rejects marks every
      // sheet of this table style as hidden.
      if (const char* d = OAttr(atts, "display")) *tableStyle_ = !Truthy(d);
    } else if (name == "number-style" || name == "percentage-style" || name == "date-style" ||
               name == "time-style" || name == "currency-style" || name == "text-style" ||
               name == "boolean-style") {
      const char* n = OAttr(atts, "name");
      // A data style without a name is skipped together with all its children.
      if (n == nullptr) {
        skip_ = 1;
        return;
      }
      Check(dataStyles_.size());
      // A name read again starts from an empty code, so the last definition wins.
      dataStyle_ = &dataStyles_[n];
      *dataStyle_ = DataStyle{};
      dataStyle_->text = name == "text-style";
      // The depth counts the style element itself; DataStyleChild adds one per child and End takes
      // one off per end.
      dataStyleDepth_ = 1;
    } else if (name == "table") {
      StartTable(atts);
    } else if (name == "annotation" || name == "master-styles" || name == "scripts" || name == "forms") {
      skip_ = 1;
    }
  }

  void End(std::string_view name) override {
    if (skip_ > 0) {
      // back from a note or a drawing inside a paragraph of a cell
      if (--skip_ == 0 && inCell_ && inParagraph_ > 0) wantText = true;
      return;
    }
    if (inTable_) {
      EndTableChild(name);
      return;
    }
    if (dataStyle_) {
      // Ending a text piece stops collecting its literal; the literal itself is flushed only when
      // the next piece starts or the style closes.
      if (name == "text" || name == "currency-symbol") wantText = false;
      if (--dataStyleDepth_ == 0) {
        Literal();
        // A text style with no pieces shows its text as it is, as "@".
        if (dataStyle_->text && dataStyle_->code.empty()) dataStyle_->code = "@";
        dataStyle_ = nullptr;
      }
      return;
    }
    if (name == "style" || name == "default-style") {
      // Closing a style closes every property target, so property elements after it write into
      // nothing; pointers into the unordered maps stay valid through later insertions.
      cell_ = nullptr;
      column_ = nullptr;
      row_ = nullptr;
      tableStyle_ = nullptr;
    }
  }

  void Text(std::string_view s) override {
    std::string& into = dataStyle_ ? dataStyle_->code : text_;
    if (dataStyle_) {
      // A literal of a number format: quoted unless it is plain punctuation.
      if (into.size() + literal_.size() + s.size() + 2 > lim_.maxFormatCodeBytes)
        Fail("숫자 서식 코드가 지나치게 깁니다 (최대 " + std::to_string(lim_.maxFormatCodeBytes) + "바이트)");
      literal_.append(s);
      return;
    }
    // Cell text is capped per cell by maxTextBytes; the total across the book is charged to the
    // budget later, in EndCell.
    if (into.size() + s.size() > lim_.maxTextBytes)
      Fail(Where() + "에 지나치게 긴 셀 글자가 있습니다 (" + CellName(rowIndex_, colIndex_) + ", 최대 " +
           std::to_string(lim_.maxTextBytes) + "바이트)");
    into.append(s);
  }

  // Once both parts are read: the active sheet by its name.
  void SetActive(std::string_view name) {
    // The last sheet with a matching name wins; no match leaves activeSheet as it was.
    for (std::size_t i = 0; i < book_.sheets.size(); ++i)
      if (book_.sheets[i].name == name) book_.activeSheet = static_cast<int>(i);
  }

  // The default style (style 0): the default cell style with the "Default"
  // style over it, which cells without a style of their own show.
  void SetDefaultStyle() {
    // An empty defaultCell_ and no "Default" style give a Style with its own default values.
    defaultStyle_ = ResolveRaw("Default");
    book_.SetDefaultStyle(defaultStyle_);
    // Any cached ids from earlier are dropped so every name is resolved against the styles as they
    // now stand.
    styleIds_.clear();
  }

 private:
  // Names the sheet being read, the last one added, for messages; before any sheet it quotes an
  // empty name.
  std::string Where() const { return "시트 " + Quoted(book_.sheets.empty() ? "" : book_.sheets.back().name); }

  void Check(std::size_t size) const {
    // Checked before inserting, so a map that already holds maxStyles entries fails, even when the
    // name would replace an existing entry.
    if (size >= lim_.maxStyles)
      Fail("스타일이 지나치게 많습니다 (목록마다 최대 " + std::to_string(lim_.maxStyles) + "개)");
  }

  // --- styles ---------------------------------------------------------------------

  void StartStyle(std::string_view element, const XML_Char** atts) {
    const char* familyAttr = OAttr(atts, "family");
    const std::string_view family = familyAttr != nullptr ? familyAttr : "";
    const char* n = OAttr(atts, "name");
    // Only the table-cell default style is kept; its properties accumulate in defaultCell_, which
    // is never reset.
    if (element == "default-style") {
      if (family == "table-cell") cell_ = &defaultCell_;
      return;
    }
    if (n == nullptr) return;
    // A named cell style starts empty each time it is read; column and row styles are not reset,
    // and a table style's entry starts as not hidden.
    if (family == "table-cell") {
      Check(cellStyles_.size());
      cell_ = &cellStyles_[n];
      *cell_ = RawCellStyle{};
      if (const char* p = OAttr(atts, "parent-style-name")) cell_->parent = p;
      if (const char* d = OAttr(atts, "data-style-name")) cell_->dataStyle = d;
    } else if (family == "table-column") {
      Check(columnStyles_.size());
      column_ = &columnStyles_[n];
    } else if (family == "table-row") {
      Check(rowStyles_.size());
      row_ = &rowStyles_[n];
    } else if (family == "table") {
      Check(tableHidden_.size());
      tableStyle_ = &tableHidden_[n];
    }
  }

  void CellProperties(const XML_Char** atts) {
    RawCellStyle& c = *cell_;
    if (const char* v = OAttr(atts, "background-color")) {
      // "transparent" and an unreadable colour both set the fill to none rather than leaving it
      // inherited.
      c.fill = std::string_view(v) == "transparent" ? std::optional<Rgb>() : ParseColor(v);
    }
    auto side = [&](const char* v, std::optional<BorderStyle>& into) {
      if (v == nullptr) return;
      const BorderSide b = ParseBorder(v);
      into = b.style;
      // The model has one border colour per style, so the first drawn side that names a colour
      // sets it and later sides do not change it.
      if (b.style != BorderStyle::None && b.color && !c.borderColor) c.borderColor = b.color;
    };
    // The shorthand is applied to all four sides first so that side-specific attributes read after
    // it override it.
    if (const char* all = OAttr(atts, "border")) {
      side(all, c.left);
      side(all, c.right);
      side(all, c.top);
      side(all, c.bottom);
    }
    side(OAttr(atts, "border-left"), c.left);
    side(OAttr(atts, "border-right"), c.right);
    side(OAttr(atts, "border-top"), c.top);
    side(OAttr(atts, "border-bottom"), c.bottom);
    if (const char* v = OAttr(atts, "vertical-align")) {
      const std::string_view s(v);
      // "top" is Top, "middle" is Center, and anything else, "automatic" included, is Bottom.
      c.v = s == "top" ? VAlign::Top : s == "middle" ? VAlign::Center : VAlign::Bottom;
    }
    if (const char* v = OAttr(atts, "wrap-option")) c.wrap = std::string_view(v) == "wrap";
    if (const char* v = OAttr(atts, "text-align-source")) c.alignByValue = std::string_view(v) == "value-type";
  }

  void TextProperties(const XML_Char** atts) {
    RawCellStyle& c = *cell_;
    // A face name is looked up among the declared font faces to get its family; an unknown face
    // name is used as it stands.
    const char* face = OAttr(atts, "font-name");
    if (face == nullptr) face = OAttr(atts, "font-name-asian");
    if (face != nullptr) {
      const auto it = fontFaces_.find(face);
      c.fontName = it != fontFaces_.end() ? it->second : std::string(face);
    } else if (const char* family = OAttr(atts, "font-family")) {
      c.fontName = std::string(text::Trim(family));
    }
    // The name is charged to the budget each time this runs, even when an earlier element already
    // set it.
    if (c.fontName) budget_.Text(c.fontName->size());
    if (const char* v = OAttr(atts, "font-size")) {
      // Sizes are kept in points rounded to two places and only above 0 and below 1000: "12pt"
      // gives 12.
      if (const auto in = LengthInches(v); in && *in * 72 > 0 && *in * 72 < 1000)
        c.fontSize = std::round(*in * 72 * 100) / 100;
    }
    // "bold" or a numeric weight of 600 or more is bold; "700" is bold, and "normal" reads as 0
    // through atoi.
    if (const char* v = OAttr(atts, "font-weight")) c.bold = std::string_view(v) == "bold" || std::atoi(v) >= 600;
    if (const char* v = OAttr(atts, "font-style")) c.italic = std::string_view(v) == "italic" || std::string_view(v) == "oblique";
    if (const char* v = OAttr(atts, "text-underline-style")) c.underline = std::string_view(v) != "none";
    if (const char* v = OAttr(atts, "text-line-through-style")) c.strike = std::string_view(v) != "none";
    if (const char* v = OAttr(atts, "color")) c.fontColor = ParseColor(v);
  }

  void Literal() {
    if (literal_.empty()) return;
    std::string& code = dataStyle_->code;
    // Literals made only of these separators go in bare; anything else is quoted because its
    // letters or digits would otherwise read as format codes, so "h" becomes "\"h\"" while " ("
    // stays " (".
    const bool plain = std::all_of(literal_.begin(), literal_.end(), [](char ch) {
      return ch == '-' || ch == '/' || ch == ':' || ch == ' ' || ch == '.' || ch == ',' || ch == '%' || ch == '(' ||
             ch == ')';
    });
    if (plain) {
      code += literal_;
    } else {
      code += '"';
      for (char ch : literal_)
        if (ch != '"') code += ch;
      code += '"';
    }
    literal_.clear();
  }

  void DataStyleChild(std::string_view name, const XML_Char** atts) {
    ++dataStyleDepth_;
    // The pending literal is flushed before this piece so literals and pieces keep their order in
    // the code.
    Literal();
    std::string& code = dataStyle_->code;
    const bool longForm = std::string_view(OAttr(atts, "style") ? OAttr(atts, "style") : "") == "long";
    if (name == "text" || name == "currency-symbol") {
      wantText = true;
    } else if (name == "number" || name == "scientific-number" || name == "fraction") {
      // decimal-places="2" with grouping gives "#,##0.00"; the count is clamped to 0–30 and stays
      // 0 when absent.
      int places = 0;
      if (const char* d = OAttr(atts, "decimal-places")) ParseNumber(std::string_view(d), places);
      places = std::clamp(places, 0, 30);
      code += Truthy(OAttr(atts, "grouping")) ? "#,##0" : "0";
      if (places > 0) code += "." + std::string(static_cast<std::size_t>(places), '0');
      // Fractions get the same code as plain numbers, which FormatDisplayed shows in the general
      // format anyway.
      if (name == "scientific-number") code += "E+00";
    } else if (name == "year") {
      code += longForm ? "yyyy" : "yy";
    } else if (name == "month") {
      // A textual month gives "mmmm" in the long form and "mmm" otherwise; numeric months give
      // "mm" or "m".
      code += Truthy(OAttr(atts, "textual")) ? (longForm ? "mmmm" : "mmm") : (longForm ? "mm" : "m");
    } else if (name == "day") {
      code += longForm ? "dd" : "d";
    } else if (name == "day-of-week") {
      code += longForm ? "dddd" : "ddd";
    } else if (name == "hours") {
      code += longForm ? "hh" : "h";
    } else if (name == "minutes") {
      code += longForm ? "mm" : "m";
    } else if (name == "seconds") {
      code += longForm ? "ss" : "s";
    } else if (name == "am-pm") {
      code += "AM/PM";
    } else if (name == "text-content") {
      code += "@";
    } else if (name == "map" || name == "text-properties") {
      // conditions and colours of a format: the model shows one
    }
  }

  // The model's style of a cell style name ("" for none).
  Style ResolveRaw(const std::string& name) {
    // Parents are followed until a name is unknown or kMaxStyleChain steps are taken, so a
    // circular chain simply stops after 32.
    std::vector<const RawCellStyle*> chain;
    std::string at = name;
    for (int i = 0; i < kMaxStyleChain && !at.empty(); ++i) {
      const auto it = cellStyles_.find(at);
      if (it == cellStyles_.end()) break;
      chain.push_back(&it->second);
      at = it->second.parent;
    }
    // The default cell style goes last so that, applied in reverse, it comes first and each nearer
    // style overrides it: for "Heading" with parent "Default" the order is defaultCell_,
    // "Default", "Heading". An empty name applies defaultCell_ alone.
    chain.push_back(&defaultCell_);
    Style s;
    std::optional<std::string> data;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const RawCellStyle& r = **it;
      if (r.fontName) s.font.name = *r.fontName;
      if (r.fontSize) s.font.size = *r.fontSize;
      if (r.bold) s.font.bold = *r.bold;
      if (r.italic) s.font.italic = *r.italic;
      if (r.underline) s.font.underline = *r.underline;
      if (r.strike) s.font.strikeOut = *r.strike;
      if (r.fontColor) s.font.color = *r.fontColor;
      if (r.fill) s.fill = *r.fill;
      if (r.left) s.borders.left = *r.left;
      if (r.right) s.borders.right = *r.right;
      if (r.top) s.borders.top = *r.top;
      if (r.bottom) s.borders.bottom = *r.bottom;
      if (r.borderColor) s.borders.color = *r.borderColor;
      if (r.h) s.hAlign = *r.h;
      // alignByValue sits after h, so within one style it wins, while a nearer style's own h still
      // overrides an ancestor's alignByValue.
      if (r.alignByValue) s.hAlign = HAlign::General;
      if (r.v) s.vAlign = *r.v;
      if (r.wrap) s.wrap = *r.wrap;
      if (r.dataStyle) data = *r.dataStyle;
    }
    // A border colour with no drawn side is dropped.
    if (s.borders.left == BorderStyle::None && s.borders.right == BorderStyle::None &&
        s.borders.top == BorderStyle::None && s.borders.bottom == BorderStyle::None)
      s.borders.color.reset();
    if (data) {
      // An unknown or empty data style leaves the Style's own number format in place; the code is
      // charged to the budget each time a style is resolved.
      if (const auto d = dataStyles_.find(*data); d != dataStyles_.end() && !d->second.code.empty()) {
        budget_.Text(d->second.code.size());
        s.numberFormat = d->second.code;
      }
    }
    return s;
  }

  std::uint32_t StyleId(const std::string& name) {
    // An empty name is style 0, the default style set by SetDefaultStyle.
    if (name.empty()) return 0;
    const auto it = styleIds_.find(name);
    if (it != styleIds_.end()) return it->second;
    const std::uint32_t id = book_.Intern(ResolveRaw(name));
    styleIds_.emplace(name, id);
    return id;
  }

  // A date, time or percentage whose style has no such format gets one, so
  // that it never shows as a bare number.
  std::uint32_t WithFormat(std::uint32_t style, int kind) {
    // kind indexes this table: 0 date, 1 date with time, 2 time, 3 percentage.
    static constexpr std::string_view kFormats[] = {"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss", "0.00%"};
    const std::string& code = book_.Styles()[style].numberFormat;
    // Any '%' in the code counts as a percentage format; the other kinds need a code IsDateFormat
    // accepts.
    const bool fits = kind == 3 ? code.find('%') != std::string::npos : IsDateFormat(code);
    if (fits) return style;
    // Each pair of style and kind is interned once and then served from fallback_.
    const auto key = std::pair(style, kind);
    if (const auto it = fallback_.find(key); it != fallback_.end()) return it->second;
    Style s = book_.Styles()[style];
    s.numberFormat = kFormats[kind];
    const std::uint32_t id = book_.Intern(s);
    fallback_.emplace(key, id);
    return id;
  }

  // --- tables ---------------------------------------------------------------------

  void StartTable(const XML_Char** atts) {
    // Fails at the limit before adding, so maxSheets sheets can be read.
    if (book_.sheets.size() >= lim_.maxSheets)
      Fail("시트가 지나치게 많습니다 (최대 " + std::to_string(lim_.maxSheets) + "개)");
    const char* n = OAttr(atts, "name");
    // A table without a name is named after its position: the third table gives "Sheet3".
    Sheet& sheet = book_.sheets.emplace_back(n != nullptr ? n : "Sheet" + std::to_string(book_.sheets.size() + 1));
    budget_.Text(sheet.name.size());
    if (const char* st = OAttr(atts, "style-name")) {
      const auto it = tableHidden_.find(st);
      sheet.hidden = it != tableHidden_.end() && it->second;
    }
    // Per-table state is reset here; tableDepth_ 1 counts the table element itself.
    inTable_ = true;
    tableDepth_ = 1;
    rowIndex_ = 0;
    colPos_ = 0;
    columns_.clear();
    colDefaults_.clear();
    merges_.clear();
    pending_.clear();
  }

  void TableChild(std::string_view name, const XML_Char** atts) {
    ++tableDepth_;
    if (inCell_) {
      if (name == "p" || name == "h") {
        // Second and later paragraphs of a cell are joined with a newline.
        if (paragraphs_++ > 0) Text("\n");
        ++inParagraph_;
        wantText = true;
      } else if (name == "s") {
        std::uint64_t n = RepeatOf(OAttr(atts, "c"));
        // The count is capped just over the text limit, so Text's length check fails rather than a
        // huge string of spaces being built.
        if (n > lim_.maxTextBytes) n = lim_.maxTextBytes + 1;
        if (inParagraph_ > 0) Text(std::string(static_cast<std::size_t>(n), ' '));
      } else if (name == "tab") {
        if (inParagraph_ > 0) Text("\t");
      } else if (name == "line-break") {
        if (inParagraph_ > 0) Text("\n");
      } else if (name == "annotation" || name == "frame" || name == "custom-shape" || name == "g" ||
                 name == "rect" || name == "line" || name == "detective") {
        // The element's end will be taken by skip_ in End and never reach EndTableChild, so it is
        // taken off the depth here.
        --tableDepth_;
        wantText = false;
        skip_ = 1;
      }
      return;
    }
    if (name == "table-column") {
      Column(atts);
    } else if (name == "table-row") {
      StartRow(atts);
    } else if (name == "table-cell" || name == "covered-table-cell") {
      StartCell(name == "covered-table-cell", atts);
    } else if (name == "shapes" || name == "named-expressions" || name == "database-ranges" ||
               name == "table-source" || name == "scenario" || name == "dde-links") {
      // As for drawings in a cell, skip_ takes over this element's end, so the depth is taken back
      // now.
      --tableDepth_;
      skip_ = 1;
    }
  }

  void EndTableChild(std::string_view name) {
    // Reaching zero means the table element itself has closed.
    if (--tableDepth_ == 0) {
      EndTable();
      return;
    }
    if (inCell_) {
      if (name == "p" || name == "h") {
        // Collecting stops only when the outermost open paragraph closes.
        if (--inParagraph_ == 0) wantText = false;
      } else if (name == "table-cell" || name == "covered-table-cell") {
        EndCell();
      }
      return;
    }
    if (name == "table-row") EndRow();
  }

  void Column(const XML_Char** atts) {
    const std::uint64_t repeat = RepeatOf(OAttr(atts, "number-columns-repeated"));
    const int first = colPos_;
    // Column declarations past the last sheet column are ignored.
    if (first >= kMaxCols) return;
    // Column settings name no cell; a run past the last column is cut there.
    const int last = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(first) + repeat, kMaxCols)) - 1;
    colPos_ = last + 1;
    if (const char* d = OAttr(atts, "default-cell-style-name"); d != nullptr && std::string_view(d) != "Default") {
      colDefaults_.push_back({first, last, d});
    }
    const char* vis = OAttr(atts, "visibility");
    // Any visibility other than "visible", "collapse" or "filter", hides the columns.
    const bool hidden = vis != nullptr && std::string_view(vis) != "visible";
    std::optional<double> width;
    if (const char* st = OAttr(atts, "style-name")) {
      if (const auto it = columnStyles_.find(st); it != columnStyles_.end() && it->second.inches) {
        // Inches go to whole screen pixels first: 0.889in is 85.344, so 85 px, which is 80 / 7,
        // about 11.43 characters.
        const double chars = PixelsToChars(std::round(*it->second.inches * 96));
        // A width equal to the sheet default is not recorded, nor one on a filler run of
        // kFillerRun columns or more.
        if (std::abs(chars - book_.sheets.back().defaultColWidth) >= 0.005 && chars < 1000 && repeat < kFillerRun)
          width = chars;
      }
    }
    if (width || hidden) columns_.push_back(Sheet::ColumnRange{first, last, width, hidden});
  }

  void StartRow(const XML_Char** atts) {
    const std::uint64_t repeat = RepeatOf(OAttr(atts, "number-rows-repeated"));
    // Unlike columns, a row run past the last sheet row fails outright.
    if (static_cast<std::uint64_t>(rowIndex_) + repeat > static_cast<std::uint64_t>(kMaxRows))
      Fail(Where() + "의 행 반복(" + std::to_string(repeat) + "행, " + std::to_string(rowIndex_ + 1) +
           "행부터)이 시트 범위(1,048,576행)를 벗어납니다; 손상되었거나 악의적으로 만든 파일일 수 있습니다");
    row_run_ = RowRun{};
    row_run_.row = rowIndex_;
    row_run_.count = static_cast<int>(repeat);
    if (const char* vis = OAttr(atts, "visibility"); vis != nullptr && std::string_view(vis) != "visible")
      row_run_.hidden = true;
    if (const char* st = OAttr(atts, "style-name")) {
      if (const auto it = rowStyles_.find(st); it != rowStyles_.end() && it->second.inches && !it->second.optimal) {
        // Heights are kept in points rounded to two places: 0.178in gives 12.816, so 12.82.
        const double points = std::round(*it->second.inches * 72 * 100) / 100;
        if (points < 1000 && std::abs(points - book_.sheets.back().defaultRowHeight) >= 0.005) row_run_.height = points;
      }
    }
    rowDefault_.clear();
    if (const char* d = OAttr(atts, "default-cell-style-name"); d != nullptr && std::string_view(d) != "Default")
      rowDefault_ = d;
    colIndex_ = 0;
  }

  void StartCell(bool covered, const XML_Char** atts) {
    // All per-cell state is reset because the fields are shared by every cell of the table.
    inCell_ = true;
    covered_ = covered;
    paragraphs_ = 0;
    inParagraph_ = 0;
    text_.clear();
    cellRepeat_ = RepeatOf(OAttr(atts, "number-columns-repeated"));
    valueType_.clear();
    value_.clear();
    hasStringValue_ = false;
    isError_ = false;
    spanCols_ = spanRows_ = 1;
    styleName_.clear();
    hasStyle_ = false;
    for (const XML_Char** a = atts; a[0] != nullptr; a += 2) {
      const std::string_view qname(a[0]);
      const std::string_view key = LocalName(a[0]);
      // The extension value-type is read only to mark error cells; other extension attributes are
      // skipped so they never replace the standard ones.
      if (qname == "calcext:value-type") {
        isError_ = std::string_view(a[1]) == "error";
      } else if (qname.starts_with("calcext:") || qname.starts_with("loext:")) {
        continue;
      } else if (key == "value-type") {
        valueType_ = a[1];
      } else if (key == "value" || key == "date-value" || key == "time-value" || key == "boolean-value") {
        value_ = a[1];
      } else if (key == "string-value") {
        value_ = a[1];
        hasStringValue_ = true;
      } else if (key == "style-name") {
        styleName_ = a[1];
        hasStyle_ = true;
      } else if (key == "number-columns-spanned") {
        // RepeatOf keeps the spans at one or more.
        spanCols_ = RepeatOf(a[1]);
      } else if (key == "number-rows-spanned") {
        spanRows_ = RepeatOf(a[1]);
      }
    }
  }

  // The cell style name a cell without its own takes: its row's, else its
  // column's.
  const std::string& DefaultStyleName(int col) const {
    // Static so the reference returned for no default stays valid after the call.
    static const std::string none;
    // A row's default style wins over every column default; among column ranges the one recorded
    // last that contains col is used.
    if (!rowDefault_.empty()) return rowDefault_;
    for (auto it = colDefaults_.rbegin(); it != colDefaults_.rend(); ++it)
      if (col >= it->first && col <= it->last) return it->name;
    return none;
  }

  void EndCell() {
    inCell_ = false;
    wantText = false;
    const int col = colIndex_;
    Cell cell;
    bool hasValue = false;
    // A covered cell, hidden under a merge, keeps no value but still takes a style and moves the
    // column on.
    if (!covered_) {
      hasValue = ReadValue(cell);
    }
    cell.style = StyleId(hasStyle_ ? styleName_ : DefaultStyleName(col));
    if (hasValue) {
      const std::string_view type = valueType_;
      // A date value with a time part ('T') gets the date-and-time fallback, a plain date the date
      // one.
      if (type == "date") cell.style = WithFormat(cell.style, value_.find('T') != std::string::npos ? 1 : 0);
      if (type == "time") cell.style = WithFormat(cell.style, 2);
      if (type == "percentage") cell.style = WithFormat(cell.style, 3);
    }
    const std::uint64_t end = static_cast<std::uint64_t>(col) + cellRepeat_;
    // A run past the last column fails only when it holds a value; a styled or empty run is
    // clipped.
    if (end > static_cast<std::uint64_t>(kMaxCols)) {
      if (hasValue)
        Fail(Where() + "의 셀 반복(" + std::to_string(cellRepeat_) + "칸, " + CellName(rowIndex_, col) +
             "부터)이 시트 범위(16,384열)를 벗어납니다; 손상되었거나 악의적으로 만든 파일일 수 있습니다");
    }
    // count is the number of columns of the run inside the sheet, 0 when col is already at
    // kMaxCols.
    const int count = static_cast<int>(std::min<std::uint64_t>(end, kMaxCols) - static_cast<std::uint64_t>(col));
    colIndex_ = col + count;
    if (!covered_ && (spanCols_ > 1 || spanRows_ > 1)) AddMerge(col);
    // A cell with only a style is kept unless it is a filler run of kFillerRun columns or more;
    // empty unstyled cells are never stored.
    const bool keep = hasValue || (cell.style != 0 && cellRepeat_ < kFillerRun);
    if (!keep || count <= 0) return;
    // Text is charged once for every copy: "abc" in a 4-column run of a 10-row run costs 3 × 4 ×
    // 10 = 120 bytes.
    budget_.Text(cell.text.size() * static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(row_run_.count));
    row_run_.cells.push_back(CellRun{col, count, std::move(cell), hasValue});
  }

  // The cell's value; false for an empty cell.
  bool ReadValue(Cell& cell) {
    const std::string_view type = valueType_;
    // Error cells keep their shown text, such as "#N/A"; one with no text counts as empty.
    if (isError_) {
      cell.type = CellType::Error;
      cell.text = std::move(text_);
      return !cell.text.empty();
    }
    if (type == "float" || type == "percentage" || type == "currency") {
      // An unreadable or infinite number falls through to the shown text below.
      if (ParseNumber(std::string_view(value_), cell.number) && std::isfinite(cell.number)) {
        cell.type = CellType::Number;
        return true;
      }
    } else if (type == "date") {
      if (ParseIsoDate(value_, false, cell.number)) {
        cell.type = CellType::Number;
        return true;
      }
    } else if (type == "time") {
      if (ParseDuration(value_, cell.number)) {
        cell.type = CellType::Number;
        return true;
      }
    } else if (type == "boolean") {
      // After BooleanText, "true" or "1" is 1 and anything else 0; a boolean cell always counts as
      // a value.
      const std::string_view v = BooleanText(value_.c_str());
      cell.type = CellType::Boolean;
      cell.number = v == "true" || v == "1" ? 1 : 0;
      return true;
    } else if (type == "string" && hasStringValue_ && !value_.empty()) {
      cell.type = CellType::Text;
      cell.text = std::move(value_);
      return true;
    }
    // Strings, and any value a writer left unreadable: the text shown.
    if (text_.empty()) return false;
    cell.type = CellType::Text;
    cell.text = std::move(text_);
    return true;
  }

  // "PT12H30M15.5S" (hours may exceed a day; "-PT…" negative) -> days.
  static bool ParseDuration(std::string_view s, double& days) {
    // A leading 'P' is required; the loop starts after it, reading a number and then its unit
    // letter each time.
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
      negative = true;
      s.remove_prefix(1);
    }
    if (!s.starts_with("PT") && !s.starts_with("P0DT") && !s.starts_with("P")) return false;
    double total = 0;
    bool inTime = false, any = false;
    std::size_t i = 1;
    while (i < s.size()) {
      if (s[i] == 'T') {
        inTime = true;
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
      // A number must be followed by a unit letter, so "PT12" fails.
      if (j == i || j >= s.size()) return false;
      double n = 0;
      if (!ParseNumber(s.substr(i, j - i), n)) return false;
      const char unit = s[j];
      // Days count only before 'T' and hours, minutes and seconds only after it: "PT12H30M15.5S"
      // is 45015.5 seconds, about 0.521 days, and "P1DT2H" is about 1.083.
      if (unit == 'D' && !inTime)
        total += n * 86400;
      else if (unit == 'H' && inTime)
        total += n * 3600;
      else if (unit == 'M' && inTime)
        total += n * 60;
      else if (unit == 'S' && inTime)
        total += n;
      else
        return false;
      any = true;
      i = j + 1;
    }
    if (!any || !std::isfinite(total)) return false;
    days = (negative ? -total : total) / 86400;
    return true;
  }

  void AddMerge(int col) {
    // Spans are clipped to the last row and column: 3 columns by 2 rows at row 4, column 1 cover
    // rows 4–5 and columns 1–3.
    const std::uint64_t lastRow = std::min<std::uint64_t>(static_cast<std::uint64_t>(rowIndex_) + spanRows_ - 1, kMaxRows - 1);
    const std::uint64_t lastCol = std::min<std::uint64_t>(static_cast<std::uint64_t>(col) + spanCols_ - 1, kMaxCols - 1);
    const Range r{rowIndex_, col, static_cast<int>(lastRow), static_cast<int>(lastCol)};
    // A span clipped down to a single cell is not stored.
    if (r.Rows() == 1 && r.Cols() == 1) return;
    if (merges_.size() >= lim_.maxMerges)
      Fail(Where() + "의 병합 범위가 지나치게 많습니다 (최대 " + std::to_string(lim_.maxMerges) + "개)");
    // Each merge is charged one cell slot.
    budget_.Slots(1, Where() + "의 셀이");
    merges_.push_back(r);
  }

  void EndRow() {
    // A row with any value first makes every pending row before it, in order, then itself.
    const bool hasValue =
        std::any_of(row_run_.cells.begin(), row_run_.cells.end(), [](const CellRun& c) { return c.hasValue; });
    const bool hasAnything = !row_run_.cells.empty() || row_run_.height || row_run_.hidden;
    if (hasValue) {
      for (RowRun& p : pending_) Materialize(p);
      pending_.clear();
      Materialize(row_run_);
    }
    // rowIndex_ moves on by the whole run whether or not the run is kept.
    rowIndex_ += row_run_.count;
    // Rows with only styles, a height or hidden are held back, so such rows after the last value
    // are made only by EndTable and only when short.
    if (!hasValue && hasAnything) pending_.push_back(std::move(row_run_));
    row_run_ = RowRun{};
  }

  // Rows of one run come into being with their cells and heights, each
  // counted before it is made.
  void Materialize(RowRun& run) {
    Sheet& sheet = book_.sheets.back();
    const std::string what = Where() + "의 셀이";
    const auto rows = static_cast<std::uint64_t>(run.count);
    // A height or hidden mark charges one slot per row.
    if (run.height || run.hidden) budget_.Slots(rows, what);
    int lastCol = -1;
    for (const CellRun& c : run.cells) lastCol = std::max(lastCol, c.col + c.count - 1);
    if (lastCol >= 0) {
      // Slots are charged before any cell is made: a run of 3 rows starting at row 10 with cells
      // up to column 4, on a sheet of 10 rows, costs 3 × 5 + 3 = 18.
      const std::uint64_t newRows = static_cast<std::uint64_t>(std::max(0, run.row + run.count - sheet.RowCount()));
      budget_.Slots(rows * static_cast<std::uint64_t>(lastCol + 1) + newRows, what);
    }
    for (int r = run.row; r < run.row + run.count; ++r) {
      if (run.hidden)
        sheet.rowHeights[r] = 0;
      else if (run.height)
        sheet.rowHeights[r] = *run.height;
      if (lastCol < 0) continue;
      sheet.At(r, lastCol);  // sizes the row once
      const bool last = r + 1 == run.row + run.count;
      // Every slot gets a copy except the final slot of the final row, which takes the cell
      // itself.
      for (CellRun& c : run.cells)
        for (int k = c.col; k < c.col + c.count; ++k) {
          // The last copy takes the cell itself.
          if (last && k + 1 == c.col + c.count)
            sheet.At(r, k) = std::move(c.cell);
          else
            sheet.At(r, k) = c.cell;
        }
    }
  }

  void EndTable() {
    inTable_ = false;
    // Pending rows without values are made only when their run is shorter than kFillerRun, so a
    // filler run to the sheet's end is dropped.
    for (RowRun& p : pending_)
      if (static_cast<std::uint64_t>(p.count) < kFillerRun) Materialize(p);
    pending_.clear();
    Sheet& sheet = book_.sheets.back();
    // Merges are passed through WithoutOverlaps before being stored on the sheet.
    sheet.merges = WithoutOverlaps(std::move(merges_));
    merges_.clear();
    // The slot count ApplyColumnRanges returns is charged to the budget.
    budget_.Slots(sheet.ApplyColumnRanges(columns_), Where() + "의 셀이");
  }

  // An inclusive column range and the cell style name its cells take by default.
  struct ColumnDefault {
    int first, last;
    std::string name;
  };

  Workbook& book_;
  const XlsxLimits& lim_;
  ReadBudget& budget_;
  // Depth inside an ignored subtree; non-zero means every event is swallowed.
  int skip_ = 0;

  // styles
  std::unordered_map<std::string, std::string> fontFaces_;
  std::unordered_map<std::string, RawCellStyle> cellStyles_;
  std::unordered_map<std::string, ColumnStyle> columnStyles_;
  std::unordered_map<std::string, RowStyle> rowStyles_;
  std::unordered_map<std::string, bool> tableHidden_;
  std::unordered_map<std::string, DataStyle> dataStyles_;
  RawCellStyle defaultCell_;
  Style defaultStyle_;
  // Each open-style pointer is non-null only while a style of that family is open, and points into
  // its map.
  RawCellStyle* cell_ = nullptr;
  ColumnStyle* column_ = nullptr;
  RowStyle* row_ = nullptr;
  bool* tableStyle_ = nullptr;
  DataStyle* dataStyle_ = nullptr;
  int dataStyleDepth_ = 0;
  std::string literal_;
  // Cell style name to interned id, filled by StyleId.
  std::unordered_map<std::string, std::uint32_t> styleIds_;
  // Keyed by interned style and fallback kind, as used by WithFormat.
  std::map<std::pair<std::uint32_t, int>, std::uint32_t> fallback_;

  // the table being read
  bool inTable_ = false;
  // Open elements inside the current table, the table included.
  int tableDepth_ = 0;
  int rowIndex_ = 0;
  int colIndex_ = 0;
  // colPos_ tracks column declarations and colIndex_ the cells of the current row.
  int colPos_ = 0;
  std::vector<Sheet::ColumnRange> columns_;
  std::vector<ColumnDefault> colDefaults_;
  std::string rowDefault_;
  std::vector<Range> merges_;
  // Runs without values awaiting a later row with a value.
  std::vector<RowRun> pending_;
  RowRun row_run_;

  // the cell being read
  bool inCell_ = false;
  bool covered_ = false;
  int paragraphs_ = 0;
  int inParagraph_ = 0;
  std::uint64_t cellRepeat_ = 1;
  std::uint64_t spanCols_ = 1, spanRows_ = 1;
  std::string valueType_;
  std::string value_;
  bool hasStringValue_ = false;
  bool isError_ = false;
  std::string styleName_;
  bool hasStyle_ = false;
  std::string text_;
};

// settings.xml: the name of the active sheet.
class SettingsHandler : public XmlHandler {
 public:
  // Text of the first config-item named ActiveTable, capped at 4096 bytes; empty when there is
  // none.
  std::string activeTable;
  void Start(std::string_view name, const XML_Char** atts) override {
    // found_ makes only the first matching item count.
    if (name != "config-item" || found_) return;
    const char* n = Attr(atts, "name");
    if (n != nullptr && std::string_view(n) == "ActiveTable") {
      found_ = true;
      wantText = true;
    }
  }
  // Any end stops collecting, so only the text directly inside the matching item is read.
  void End(std::string_view) override { wantText = false; }
  void Text(std::string_view s) override {
    if (activeTable.size() + s.size() <= 4096) activeTable.append(s);
  }

 private:
  bool found_ = false;
};

}  // namespace

bool IsOdsArchive(const std::filesystem::path& file) {
  int error = 0;
  // The archive is opened with libzip read-only; any failure to open means it is not ODS.
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return false;
  bool ods = false;
  char head[64] = {};
  if (zip_file_t* f = zip_fopen(zip, "mimetype", 0)) {
    // At most 63 bytes are read, enough for the prefix check.
    const zip_int64_t n = zip_fread(f, head, sizeof head - 1);
    zip_fclose(f);
    ods = n > 0 && std::string_view(head, static_cast<std::size_t>(n)).starts_with(kOdsMime);
  } else {
    // Without a "mimetype" entry, a content.xml and no "[Content_Types].xml", the Office Open XML
    // marker, are taken as ODS.
    ods = zip_name_locate(zip, "content.xml", 0) >= 0 && zip_name_locate(zip, "[Content_Types].xml", 0) < 0;
  }
  // zip_discard closes the archive without writing anything back.
  zip_discard(zip);
  return ods;
}

Workbook ReadOds(const std::filesystem::path& file, const XlsxLimits& limits) {
  Archive zip(file, limits);
  if (!zip.Has("content.xml")) Fail("필요한 부분 'content.xml'이(가) 파일에 없습니다");
  Workbook book;
  // One budget for the whole book, shared by every sheet.
  ReadBudget budget(limits.maxCellSlots, limits.maxTotalTextBytes);
  OdsHandler handler(book, limits, budget);
  // styles.xml is optional; without it named styles and data styles come only from content.xml.
  if (zip.Has("styles.xml")) ParsePart(zip, "styles.xml", handler);
  // content.xml's own styles come before its tables; the default style is
  // known once styles.xml is read (content.xml does not change it).
  handler.SetDefaultStyle();
  ParsePart(zip, "content.xml", handler);
  // A content.xml with no table fails.
  if (book.sheets.empty()) Fail("시트가 하나도 없습니다");
  if (zip.Has("settings.xml")) {
    SettingsHandler settings;
    ParsePart(zip, "settings.xml", settings);
    // A missing or unknown active table name leaves the workbook's active sheet as it was.
    handler.SetActive(settings.activeTable);
  }
  return book;
}

}  // namespace kestrova::workbook
