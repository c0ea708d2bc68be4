/*
 * Turns a Workbook into an OpenDocument spreadsheet package and writes it to disk. WriteOds first
 * gets each sheet's merges from CheckWritable and marks which styles the cells use. For each used
 * style it builds a data style from the number format (OdsDataStyle) and a "ceN" cell style, and
 * it collects the font faces. SheetWriter then appends every sheet to one body string; the column
 * and row style maps are shared across sheets, so equal widths or heights reuse one "coN" or "roN"
 * name. The five XML parts and the mimetype are zipped in memory by Package and written
 * atomically, and every failure becomes a WorkbookError built by SaveError.
 */
#include "workbook/ods_writer.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/atomic_file.h"
#include "text/number.h"
#include "text/strings.h"
#include "workbook/number_format.h"
#include "workbook/xlsx_writer.h"

namespace kestrova::workbook {

namespace {

namespace fs = std::filesystem;

// Written both as the uncompressed "mimetype" entry and as the media type of the manifest's root
// entry.
constexpr std::string_view kMime = "application/vnd.oasis.opendocument.spreadsheet";

// Shared by the root element of content.xml, styles.xml, settings.xml and meta.xml, so every
// prefix used anywhere is declared in each part.
constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.2\"";

// Every packaging and writing failure reports this one message with the target path, whatever the
// underlying cause.
std::string SaveError(const fs::path& target) { return "ODS 파일을 저장할 수 없습니다: " + target.string(); }

// --- XML text ---------------------------------------------------------------------

// Characters XML 1.0 cannot carry (controls other than tab and line breaks)
// are left out; the rest is escaped for texts and attribute values alike.
void AppendEscaped(std::string& out, std::string_view s) {
  // Works byte by byte; UTF-8 lead and continuation bytes are 0x80 or above, so after the unsigned
  // cast they pass the control check and are copied unchanged.
  for (const char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // For example, 0x01 and 0x1F are dropped, while tab, LF and CR are kept for
        // AppendParagraphs to turn into markup.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') break;
        out += ch;
    }
  }
}

std::string Escaped(std::string_view s) {
  std::string out;
  AppendEscaped(out, s);
  return out;
}

// A cell text as paragraphs: each line one text:p, runs of spaces as
// text:s (a reader collapses them otherwise), tabs as text:tab.
void AppendParagraphs(std::string& out, std::string_view s) {
  // A paragraph is always opened, so an empty text still yields one empty text:p.
  out += "<text:p>";
  for (std::size_t i = 0; i < s.size();) {
    const char ch = s[i];
    // A CR directly followed by LF is skipped so the pair makes one break: "a\r\nb" becomes
    // <text:p>a</text:p><text:p>b</text:p>.
    if (ch == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (ch == '\n' || ch == '\r') {
      out += "</text:p><text:p>";
      ++i;
    } else if (ch == '\t') {
      out += "<text:tab/>";
      ++i;
    } else if (ch == ' ' && (i + 1 < s.size() && s[i + 1] == ' ')) {
      std::size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      out += ' ';
      out += "<text:s text:c=\"" + std::to_string(j - i - 1) + "\"/>";
      i = j;
    } else {
      const std::size_t start = i;
      // Stops before any character that has its own branch, so an ordinary run keeps single spaces
      // but ends where a double space begins.
      while (i < s.size() && s[i] != '\n' && s[i] != '\r' && s[i] != '\t' && !(s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' '))
        ++i;
      AppendEscaped(out, s.substr(start, i - start));
    }
  }
  out += "</text:p>";
}

// Shortest text that reads back as the same double.
void AppendNumber(std::string& out, double v) {
  // With no format argument to_chars gives the shortest round-trip form, and 32 bytes hold any
  // double written that way.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Four decimals with trailing zeros and a bare dot trimmed: 2.5 gives "2.5", 3 gives "3", and 0
// gives "0" followed by the unit.
std::string Length(double value, std::string_view unit) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s + std::string(unit);
}

// Model column widths (characters of the default font) as a length: the
// screen pixels of the column at 96 per inch.
std::string ColumnLength(double chars) {
  // Widths under one character scale at 12 pixels each; otherwise 7 pixels per character plus 5.
  // For 8.43: 8.43 × 7 + 5 = 64.01 pixels, / 96 × 2.54 ≈ 1.6936cm.
  const double pixels = chars < 1 ? chars * 12 : chars * 7 + 5;
  return Length(pixels / 96 * 2.54, "cm");
}

// Points to centimetres at 72 points per inch: 15pt gives 15 / 72 × 2.54 ≈ 0.5292cm.
std::string RowLength(double points) { return Length(points / 72 * 2.54, "cm"); }

// Keeps only the low 24 bits and prints them as lowercase hex: 0xFF0000 gives "#ff0000". The
// 8-byte buffer fits '#', six digits and the terminator.
std::string Hex(Rgb rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFF);
  return buf;
}

// --- number formats ----------------------------------------------------------------

// The first section of a format code (for positive numbers), without its
// bracketed colours, conditions and locales; elapsed hours "[h]" stay as h.
std::string FirstSection(std::string_view code) {
  // Quoted text (quotes included) and backslash pairs are copied as they stand, so a ';' or '['
  // inside them does not end the section. For example, "[Red][h]:mm;-0" gives "h:mm". An unclosed
  // '[' ends the section there.
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (quoted) {
      out += ch;
      if (ch == '"') quoted = false;
    } else if (ch == '"') {
      out += ch;
      quoted = true;
    } else if (ch == '\\' && i + 1 < code.size()) {
      out += code.substr(i, 2);
      ++i;
    } else if (ch == ';') {
      break;
    } else if (ch == '[') {
      const auto close = code.find(']', i);
      if (close == std::string_view::npos) break;
      const std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                             inner[0] == 's' || inner[0] == 'S'))
        out += inner;
      i = close;
    } else {
      out += ch;
    }
  }
  return out;
}

// For date and time parts, count is the number of letters in the run. text holds a literal's
// characters or, for seconds, the number of decimal places as digits.
struct Token {
  enum Kind { Literal, Year, Month, Day, Weekday, Hour, Minute, Second, AmPm } kind;
  int count = 0;
  std::string text;
};

std::string TextElement(std::string_view s) { return "<number:text>" + Escaped(s) + "</number:text>"; }

// Works in three passes: tokenize the code, turn months next to hours or seconds into minutes,
// then emit one number:* element per token. Consecutive literal pieces are merged into one
// number:text.
std::string DateStyle(std::string_view name, const std::string& code) {
  std::vector<Token> tokens;
  auto literal = [&](std::string_view s) {
    if (!tokens.empty() && tokens.back().kind == Token::Literal)
      tokens.back().text += s;
    else
      tokens.push_back(Token{Token::Literal, 0, std::string(s)});
  };
  for (std::size_t i = 0; i < code.size();) {
    const char ch = code[i];
    const char lower = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (ch == '"') {
      const auto close = code.find('"', i + 1);
      // An unclosed quote takes the rest of the code as literal text.
      literal(code.substr(i + 1, (close == std::string::npos ? code.size() : close) - i - 1));
      i = close == std::string::npos ? code.size() : close + 1;
    } else if (ch == '\\' && i + 1 < code.size()) {
      literal(code.substr(i + 1, 1));
      i += 2;
    } else if (code.compare(i, 5, "AM/PM") == 0 || code.compare(i, 5, "am/pm") == 0) {
      tokens.push_back(Token{Token::AmPm, 1, {}});
      i += 5;
    } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's' || lower == 'e') {
      std::size_t j = i;
      while (j < code.size() && (code[j] | 0x20) == lower) ++j;
      const int n = static_cast<int>(j - i);
      Token t{Token::Literal, n, {}};
      t.kind = lower == 'y' || lower == 'e' ? Token::Year
               : lower == 'm'               ? Token::Month
               : lower == 'd'               ? (n >= 3 ? Token::Weekday : Token::Day)
               : lower == 'h'               ? Token::Hour
                                            : Token::Second;
      if (lower == 'e') t.count = 4;
      tokens.push_back(t);
      i = j;
      // fractions of a second: "ss.00"
      if (lower == 's' && i + 1 < code.size() && code[i] == '.' && code[i + 1] == '0') {
        std::size_t k = i + 1;
        while (k < code.size() && code[k] == '0') ++k;
        tokens.back().text = std::to_string(k - i - 1);
        i = k;
      }
    } else if (ch == '_' || ch == '*') {
      // Both the padding and the fill directive are dropped together with the character that
      // follows them.
      i += 2;
    } else {
      literal(code.substr(i, 1));
      ++i;
    }
  }
  // "m" next to hours or seconds is minutes.
  bool hasDate = false;
  // The nearest non-literal neighbours decide: "h:mm" and "mm:ss" make minutes, while "yy/mm/dd"
  // keeps a month.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Month) continue;
    int prev = static_cast<int>(i) - 1, next = static_cast<int>(i) + 1;
    while (prev >= 0 && tokens[static_cast<std::size_t>(prev)].kind == Token::Literal) --prev;
    while (next < static_cast<int>(tokens.size()) && tokens[static_cast<std::size_t>(next)].kind == Token::Literal) ++next;
    if ((prev >= 0 && tokens[static_cast<std::size_t>(prev)].kind == Token::Hour) ||
        (next < static_cast<int>(tokens.size()) && tokens[static_cast<std::size_t>(next)].kind == Token::Second))
      tokens[i].kind = Token::Minute;
  }
  // Any date part makes a date-style. A pure time becomes a time-style with truncate-on-overflow
  // false, so that, by ODF, hours beyond a day are shown in full.
  for (const Token& t : tokens)
    hasDate = hasDate || t.kind == Token::Year || t.kind == Token::Month || t.kind == Token::Day || t.kind == Token::Weekday;
  std::string out = std::string("<number:") + (hasDate ? "date-style" : "time-style") + " style:name=\"" +
                    Escaped(name) + "\"" + (hasDate ? "" : " number:truncate-on-overflow=\"false\"") + ">";
  for (const Token& t : tokens) {
    // Two or more letters mean the long (two-digit) form for days, hours, minutes and seconds.
    const char* style = t.count >= 2 ? " number:style=\"long\"" : "";
    switch (t.kind) {
      case Token::Literal: out += TextElement(t.text); break;
      // "yy" writes the short year and "yyy" or longer the long one.
      case Token::Year: out += std::string("<number:year") + (t.count >= 3 ? " number:style=\"long\"" : "") + "/>"; break;
      case Token::Month:
        // "m" gives a short number, "mm" a long number, "mmm" a short name, and "mmmm" or longer a
        // long name.
        out += std::string("<number:month") + (t.count == 2 || t.count >= 4 ? " number:style=\"long\"" : "") +
               (t.count >= 3 ? " number:textual=\"true\"" : "") + "/>";
        break;
      case Token::Day: out += std::string("<number:day") + style + "/>"; break;
      case Token::Weekday: out += std::string("<number:day-of-week") + (t.count >= 4 ? " number:style=\"long\"" : "") + "/>"; break;
      case Token::Hour: out += std::string("<number:hours") + style + "/>"; break;
      case Token::Minute: out += std::string("<number:minutes") + style + "/>"; break;
      case Token::Second:
        out += std::string("<number:seconds") + style +
               (t.text.empty() ? "" : " number:decimal-places=\"" + t.text + "\"") + "/>";
        break;
      case Token::AmPm: out += "<number:am-pm/>"; break;
    }
  }
  out += std::string("</number:") + (hasDate ? "date-style" : "time-style") + ">";
  return out;
}

// Splits the section into literal text before the digits, the digit pattern, and literal text
// after them. Once any suffix text is seen, later digit characters are treated as literals, so the
// pattern stays one contiguous run.
std::string NumberStyle(std::string_view name, const std::string& code) {
  // Literal text before and after the digits; the digits' shape between.
  std::string prefix, suffix, digits;
  bool seenDigit = false, percent = false;
  std::size_t i = 0;
  // Reads one literal at position i and advances it: quoted text without its quotes, an escaped
  // character, '_' as a single space, and '*' dropped together with its fill character. A '%' here
  // marks the whole style as a percentage.
  auto literalAt = [&](std::string& into) {
    const char ch = code[i];
    if (ch == '"') {
      const auto close = code.find('"', i + 1);
      into += code.substr(i + 1, (close == std::string::npos ? code.size() : close) - i - 1);
      i = close == std::string::npos ? code.size() : close + 1;
    } else if (ch == '\\' && i + 1 < code.size()) {
      into += code[i + 1];
      i += 2;
    } else if (ch == '_' || ch == '*') {
      if (ch == '_') into += ' ';
      i += 2;
    } else {
      if (ch == '%') percent = true;
      into += ch;
      ++i;
    }
  };
  while (i < code.size()) {
    const char ch = code[i];
    // '0', '#' and '?' are always digits; ',' and '.' only after a digit, except a '.' directly
    // before 0 or # (as in ".00"). E or e counts only after digits and before any suffix.
    const bool digitChar = ch == '0' || ch == '#' || ch == '?' || ((ch == ',' || ch == '.') && seenDigit) ||
                           (ch == '.' && i + 1 < code.size() && (code[i + 1] == '0' || code[i + 1] == '#')) ||
                           ((ch == 'E' || ch == 'e') && seenDigit && suffix.empty());
    if (digitChar && suffix.empty()) {
      seenDigit = true;
      // The exponent letter is taken together with the following sign, e.g. "E+". The zeros after
      // it are kept in the pattern but are not counted as decimals.
      if (ch == 'E' || ch == 'e') {
        digits += code.substr(i, 2);
        i += 2;
        continue;
      }
      digits += ch;
      ++i;
    } else {
      literalAt(seenDigit ? suffix : prefix);
    }
  }
  const auto dot = digits.find('.');
  const auto exp = digits.find_first_of("Ee");
  // The integer part runs up to the first dot or exponent, whichever comes first; npos for both
  // means the whole pattern.
  const std::string intPart = digits.substr(0, std::min(dot, exp));
  int decimals = 0;
  if (dot != std::string::npos)
    for (std::size_t k = dot + 1; k < digits.size() && k < exp; ++k) decimals += digits[k] == '0' || digits[k] == '#' ? 1 : 0;
  // Grouping needs a digit placeholder after the first comma: "#,##0" groups, while in "0," the
  // comma comes after the last digit and is not grouping.
  const bool grouping = intPart.find(',') != std::string::npos && intPart.find_last_of("0#?") > intPart.find(',');
  int minInt = 0;
  // For "#,##0.00" this gives 2 decimals, 1 minimum integer digit, and grouping on.
  for (const char ch : intPart) minInt += ch == '0' ? 1 : 0;
  const std::string kind = percent ? "percentage-style" : "number-style";
  std::string out = "<number:" + kind + " style:name=\"" + Escaped(name) + "\">";
  if (!prefix.empty()) out += TextElement(prefix);
  // A code with no digit pattern, such as one made only of quoted text, writes just its text
  // elements.
  if (seenDigit) {
    const std::string attrs = " number:decimal-places=\"" + std::to_string(decimals) + "\" number:min-integer-digits=\"" +
                              std::to_string(minInt) + "\"" + (grouping ? " number:grouping=\"true\"" : "");
    // The exponent is always written with at least two digits, whatever the format shows.
    if (exp != std::string::npos)
      out += "<number:scientific-number" + attrs + " number:min-exponent-digits=\"2\"/>";
    else
      out += "<number:number" + attrs + "/>";
  }
  if (!suffix.empty()) out += TextElement(suffix);
  out += "</number:" + kind + ">";
  return out;
}

// --- styles ----------------------------------------------------------------------

const char* BorderText(BorderStyle b) {
  // Each string ends in a space so the border colour can be appended; None yields nullptr, which
  // the caller writes as "none".
  switch (b) {
    case BorderStyle::None: return nullptr;
    case BorderStyle::Thin: return "0.74pt solid ";
    case BorderStyle::Medium: return "1.76pt solid ";
    case BorderStyle::Thick: return "2.49pt solid ";
    case BorderStyle::Dashed: return "0.74pt dashed ";
    case BorderStyle::Dotted: return "0.74pt dotted ";
    case BorderStyle::Double: return "2.01pt double ";
    case BorderStyle::Hair: return "0.06pt solid ";
  }
  return nullptr;
}

// The properties of one cell style (the children of its style:style).
std::string StyleProperties(const Style& s) {
  // Every cell property is written even when off (transparent fill, no border, no underline), so a
  // ceN style takes none of those values from its Default parent.
  std::string cell = "<style:table-cell-properties";
  cell += s.fill ? " fo:background-color=\"" + Hex(*s.fill) + "\"" : " fo:background-color=\"transparent\"";
  // One colour serves all four sides; without one the borders are black, from 0.
  const std::string color = Hex(s.borders.color.value_or(0));
  const std::pair<const char*, BorderStyle> sides[] = {{"left", s.borders.left},
                                                       {"right", s.borders.right},
                                                       {"top", s.borders.top},
                                                       {"bottom", s.borders.bottom}};
  for (const auto& [side, b] : sides) {
    const char* t = BorderText(b);
    cell += std::string(" fo:border-") + side + "=\"" + (t ? std::string(t) + color : std::string("none")) + "\"";
  }
  cell += std::string(" style:vertical-align=\"") +
          (s.vAlign == VAlign::Top ? "top" : s.vAlign == VAlign::Center ? "middle" : "bottom") + "\"";
  cell += s.wrap ? " fo:wrap-option=\"wrap\"" : " fo:wrap-option=\"no-wrap\"";
  // General leaves the alignment to the value's type; any other alignment is fixed and also adds a
  // paragraph text-align.
  cell += s.hAlign == HAlign::General ? " style:text-align-source=\"value-type\"" : " style:text-align-source=\"fix\"";
  if (s.hAlign == HAlign::Fill) cell += " style:repeat-content=\"true\"";
  cell += "/>";
  if (s.hAlign != HAlign::General) {
    // CenterAcross is written as plain center; Left and any other value fall to "start".
    const char* a = s.hAlign == HAlign::Center || s.hAlign == HAlign::CenterAcross ? "center"
                    : s.hAlign == HAlign::Right                                    ? "end"
                    : s.hAlign == HAlign::Justify                                  ? "justify"
                                                                                   : "start";
    cell += std::string("<style:paragraph-properties fo:text-align=\"") + a + "\"/>";
  }
  const std::string font = Escaped(s.font.name.str());
  const std::string size = Length(s.font.size, "pt");
  const char* weight = s.font.bold ? "bold" : "normal";
  const char* posture = s.font.italic ? "italic" : "normal";
  // The same font, size, weight and posture are given for western, Asian and complex scripts, so
  // text in any script uses the style's font.
  cell += "<style:text-properties style:font-name=\"" + font + "\" style:font-name-asian=\"" + font +
          "\" style:font-name-complex=\"" + font + "\" fo:font-size=\"" + size + "\" style:font-size-asian=\"" + size +
          "\" style:font-size-complex=\"" + size + "\" fo:font-weight=\"" + weight + "\" style:font-weight-asian=\"" +
          weight + "\" style:font-weight-complex=\"" + weight + "\" fo:font-style=\"" + posture +
          "\" style:font-style-asian=\"" + posture + "\" style:font-style-complex=\"" + posture + "\"";
  cell += s.font.underline ? " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
                             "style:text-underline-color=\"font-color\""
                           : " style:text-underline-style=\"none\"";
  cell += s.font.strikeOut ? " style:text-line-through-style=\"solid\"" : " style:text-line-through-style=\"none\"";
  // No colour is the automatic one, which programs show black on white.
  if (s.font.color) cell += " fo:color=\"" + Hex(*s.font.color) + "\"";
  cell += "/>";
  return cell;
}

// How a number of each style is written.
enum class ValueKind : std::uint8_t { Float, Date, Time, Percent };

// Date formats become Date if the first section has an unquoted y, d or e in either case,
// otherwise Time: "yyyy-mm-dd" is Date and "h:mm" is Time. Other formats are Percent when an
// unquoted '%' appears ("0.0%"), otherwise Float.
ValueKind KindOf(const std::string& code) {
  const std::string first = FirstSection(code);
  if (IsDateFormat(code)) {
    bool quoted = false;
    for (const char ch : first) {
      if (ch == '"') quoted = !quoted;
      const char c = static_cast<char>(ch | 0x20);
      if (!quoted && (c == 'y' || c == 'd' || c == 'e')) return ValueKind::Date;
    }
    return ValueKind::Time;
  }
  bool quoted = false;
  for (const char ch : first) {
    if (ch == '"') quoted = !quoted;
    if (!quoted && ch == '%') return ValueKind::Percent;
  }
  return ValueKind::Float;
}

// All three vectors run parallel to book.Styles(). used marks style 0 and every style a cell
// refers to; kinds and hasData are filled only for used styles and stay Float and false for the
// others.
struct StyleTable {
  std::vector<bool> used;
  std::vector<ValueKind> kinds;
  std::vector<bool> hasData;
};

// --- sheets ----------------------------------------------------------------------

// Columns of a row that merged areas cover, from the left.
struct Cover {
  // Inclusive column bounds of the merge in this row; merge points into the per-sheet merge list,
  // which must outlive the row.
  int first, last;
  const Range* merge;
  bool start;  // the area's top-left cell is in this row
};

// Appends one table:table per sheet to out_, using the book-wide style table and one formatter for
// every sheet.
class SheetWriter {
 public:
  SheetWriter(const Workbook& book, const StyleTable& styles, CellFormatter& formatter, std::string& out)
      : book_(book), styles_(styles), formatter_(formatter), out_(out) {}

  void Write(const Sheet& sheet, const std::vector<Range>& merges, std::map<double, std::string>& colStyles,
             std::map<double, std::string>& rowStyles) {
    // The name goes through CleanName, as the settings' active-table name does, so the two match.
    // Hidden sheets use ta2 (display false) and visible ones ta1.
    out_ += "<table:table table:name=\"";
    AppendEscaped(out_, CleanName(sheet.name));
    out_ += sheet.hidden ? "\" table:style-name=\"ta2\">" : "\" table:style-name=\"ta1\">";
    WriteColumns(sheet, merges, colStyles);
    WriteRows(sheet, merges, rowStyles);
    out_ += "</table:table>";
  }

 private:
  // The extent is the widest row, the last width entry, the last hidden entry or the last merged
  // column, capped at column index 16383. Because last starts at 0, at least one column element is
  // always written.
  void WriteColumns(const Sheet& sheet, const std::vector<Range>& merges, std::map<double, std::string>& colStyles) {
    int last = 0;
    for (int r = 0; r < sheet.RowCount(); ++r) last = std::max(last, sheet.ColCountOf(r) - 1);
    if (!sheet.colWidths.empty()) last = std::max(last, sheet.colWidths.rbegin()->first);
    if (!sheet.hiddenCols.empty()) last = std::max(last, sheet.hiddenCols.rbegin()->first);
    for (const Range& m : merges) last = std::max(last, m.lastCol);
    last = std::min(last, 16383);
    auto styleOf = [&](int c) {
      const auto w = sheet.colWidths.find(c);
      const double width = w != sheet.colWidths.end() ? w->second : sheet.defaultColWidth;
      // The size is read before insertion, so each new width takes the next number: the first
      // width seen in the book is co1, and a later equal width on any sheet reuses it.
      auto [it, added] = colStyles.try_emplace(width, "co" + std::to_string(colStyles.size() + 1));
      return it->second;
    };
    auto hiddenAt = [&](int c) {
      const auto h = sheet.hiddenCols.find(c);
      return h != sheet.hiddenCols.end() && h->second;
    };
    for (int c = 0; c <= last;) {
      const std::string style = styleOf(c);
      const bool hidden = hiddenAt(c);
      int n = 1;
      while (c + n <= last && styleOf(c + n) == style && hiddenAt(c + n) == hidden) ++n;
      out_ += "<table:table-column table:style-name=\"" + style + "\"";
      if (n > 1) out_ += " table:number-columns-repeated=\"" + std::to_string(n) + "\"";
      if (hidden) out_ += " table:visibility=\"collapse\"";
      out_ += " table:default-cell-style-name=\"Default\"/>";
      c += n;
    }
  }

  // Rows run to the last row with cells, the last height entry or the last merged row, capped at
  // row index 1048575. An empty sheet gives last = -1, so the loop writes nothing.
  void WriteRows(const Sheet& sheet, const std::vector<Range>& merges, std::map<double, std::string>& rowStyles) {
    int last = sheet.RowCount() - 1;
    if (!sheet.rowHeights.empty()) last = std::max(last, sheet.rowHeights.rbegin()->first);
    for (const Range& m : merges) last = std::max(last, m.lastRow);
    last = std::min(last, 1048575);
    // The sheet's default height is registered even when no row uses it, so every sheet has a row
    // style to fall back on.
    const std::string defaultStyle = RowStyle(rowStyles, sheet.defaultRowHeight, true);
    std::size_t nextMerge = 0;
    std::vector<const Range*> active;
    std::vector<Cover> covers;
    int emptyRun = 0;
    std::string emptyStyle;
    auto flushEmpty = [&] {
      if (emptyRun == 0) return;
      out_ += "<table:table-row table:style-name=\"" + emptyStyle + "\"";
      if (emptyRun > 1) out_ += " table:number-rows-repeated=\"" + std::to_string(emptyRun) + "\"";
      out_ += "><table:table-cell/></table:table-row>";
      emptyRun = 0;
    };
    for (int r = 0; r <= last; ++r) {
      while (nextMerge < merges.size() && merges[nextMerge].firstRow <= r) active.push_back(&merges[nextMerge++]);
      std::erase_if(active, [&](const Range* m) { return m->lastRow < r; });
      covers.clear();
      // start is true only on a merge's first row; rows further down are covered in every column,
      // including the first.
      for (const Range* m : active) covers.push_back(Cover{m->firstCol, m->lastCol, m, m->firstRow == r});
      std::sort(covers.begin(), covers.end(), [](const Cover& a, const Cover& b) { return a.first < b.first; });

      const auto h = sheet.rowHeights.find(r);
      // A height of zero or less marks a hidden row, which keeps the default style rather than a
      // zero height.
      const bool hidden = h != sheet.rowHeights.end() && h->second <= 0;
      const std::string style = h == sheet.rowHeights.end() || hidden ? defaultStyle : RowStyle(rowStyles, h->second, false);
      int lastCol = sheet.ColCountOf(r) - 1;
      // Trailing cells with no value and no style are not written; styled empty cells keep the row
      // going.
      while (lastCol >= 0) {
        const Cell* c = sheet.Find(r, lastCol);
        if (c->type != CellType::Empty || c->style != 0) break;
        --lastCol;
      }
      if (!covers.empty()) lastCol = std::max(lastCol, covers.back().last);
      // A row must reach the last column any merge covers, so that the covered cells of that merge
      // are written.
      for (const Cover& cv : covers) lastCol = std::max(lastCol, cv.last);
      // Empty visible rows are batched into one repeated row until the style changes; hidden empty
      // rows are written one by one with collapse.
      if (lastCol < 0 && !hidden) {
        if (emptyRun > 0 && emptyStyle != style) flushEmpty();
        emptyStyle = style;
        ++emptyRun;
        continue;
      }
      flushEmpty();
      out_ += "<table:table-row table:style-name=\"" + style + "\"";
      if (hidden) out_ += " table:visibility=\"collapse\"";
      out_ += ">";
      // A row element needs at least one cell, even when it has nothing to show.
      if (lastCol < 0)
        out_ += "<table:table-cell/>";
      else
        WriteCells(sheet, r, lastCol, covers);
      out_ += "</table:table-row>";
    }
    flushEmpty();
    // A table holds at least one row, an empty sheet too.
    if (last < 0) out_ += "<table:table-row table:style-name=\"" + defaultStyle + "\"><table:table-cell/></table:table-row>";
  }

  // A default height h is keyed as -h - 1: a 15pt default becomes -16. The key is negative for any
  // non-negative height and so never meets an explicit height, which is above zero here; WriteOds
  // decodes it as -key - 1.
  std::string RowStyle(std::map<double, std::string>& rowStyles, double height, bool byDefault) {
    // Explicit heights and the sheet's default height are told apart by the
    // key's sign: the default one lets programs fit the row to its content.
    const double key = byDefault ? -height - 1 : height;
    auto [it, added] = rowStyles.try_emplace(key, "ro" + std::to_string(rowStyles.size() + 1));
    return it->second;
  }

  // Walks the row's columns with one pointer into the covers, which are sorted by first column.
  // Covered cells are written as covered cells with their style, empty cells are batched by equal
  // style, and a merge's top-left cell is always written with its spans, even when empty.
  void WriteCells(const Sheet& sheet, int r, int lastCol, const std::vector<Cover>& covers) {
    std::size_t k = 0;
    int emptyRun = 0;
    std::uint32_t emptyStyle = 0;
    auto flushEmpty = [&] {
      if (emptyRun == 0) return;
      out_ += "<table:table-cell";
      if (emptyStyle != 0) out_ += " table:style-name=\"ce" + std::to_string(emptyStyle) + "\"";
      if (emptyRun > 1) out_ += " table:number-columns-repeated=\"" + std::to_string(emptyRun) + "\"";
      out_ += "/>";
      emptyRun = 0;
    };
    for (int c = 0; c <= lastCol; ++c) {
      while (k < covers.size() && covers[k].last < c) ++k;
      const Cover* cover = k < covers.size() && covers[k].first <= c ? &covers[k] : nullptr;
      const Cell* cell = sheet.Find(r, c);
      // A style index beyond the table is written as style 0, the Default style.
      const std::uint32_t style = cell && cell->style < styles_.used.size() ? cell->style : 0;
      const bool topLeft = cover && cover->start && c == cover->first;
      if (cover && !topLeft) {
        flushEmpty();
        out_ += "<table:covered-table-cell";
        if (style != 0) out_ += " table:style-name=\"ce" + std::to_string(style) + "\"";
        out_ += "/>";
        continue;
      }
      if (!topLeft && (!cell || cell->type == CellType::Empty)) {
        if (emptyRun > 0 && emptyStyle != style) flushEmpty();
        emptyStyle = style;
        ++emptyRun;
        continue;
      }
      flushEmpty();
      out_ += "<table:table-cell";
      if (style != 0) out_ += " table:style-name=\"ce" + std::to_string(style) + "\"";
      if (topLeft) {
        out_ += " table:number-columns-spanned=\"" + std::to_string(cover->merge->Cols()) +
                "\" table:number-rows-spanned=\"" + std::to_string(cover->merge->Rows()) + "\"";
      }
      if (cell) WriteValue(*cell, style);
      // Cells with a value get a closing tag after the text WriteValue wrote; empty ones,
      // including an empty top-left merge cell, self-close because WriteValue added nothing.
      out_ += cell && cell->type != CellType::Empty ? "</table:table-cell>" : "/>";
    }
    flushEmpty();
  }

  // The value attributes, the closing ">" and the shown text; an empty cell
  // gets nothing (its tag is closed by the caller).
  void WriteValue(const Cell& cell, std::uint32_t style) {
    switch (cell.type) {
      case CellType::Empty:
        return;
      case CellType::Text:
      case CellType::Error: {
        // Error cells are written as their text, with string type, like ordinary text.
        std::string scratch;
        out_ += " office:value-type=\"string\">";
        AppendParagraphs(out_, FileText(cell.text, scratch));
        return;
      }
      case CellType::Boolean:
        // Any non-zero number counts as true.
        out_ += cell.number != 0 ? " office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p>"
                                 : " office:value-type=\"boolean\" office:boolean-value=\"false\"><text:p>FALSE</text:p>";
        return;
      case CellType::Number:
        break;
    }
    // NaN and infinities have no ODF value, so they are written as the text "#NUM!".
    if (!std::isfinite(cell.number)) {
      out_ += " office:value-type=\"string\"><text:p>#NUM!</text:p>";
      return;
    }
    const ValueKind kind = styles_.kinds[style];
    // Serials before 1900-03-01 in the 1900 system include the day that
    // system counts and the calendar lacks; they stay numbers.
    if (kind == ValueKind::Date && cell.number >= (book_.date1904 ? 0 : 61) && cell.number < 2958466) {
      std::string iso = FormatDisplayed(cell.number, "yyyy-mm-dd\"T\"hh:mm:ss", book_.date1904);
      // A serial with no time of day is written as the 10-character date alone.
      if (iso.ends_with("T00:00:00")) iso.resize(10);
      out_ += " office:value-type=\"date\" office:date-value=\"" + iso + "\">";
    } else if (kind == ValueKind::Time && cell.number >= 0 && cell.number < 1e6) {
      // Rounded to milliseconds and written as an ISO duration. For example, 1.5 days gives 129600
      // s and "PT36H00M00S"; 21600.5 s gives "PT6H00M00S", and ".500" is inserted before the 'S'
      // to make "PT6H00M00.500S".
      const double seconds = std::round(cell.number * 86400 * 1000) / 1000;
      const long long whole = static_cast<long long>(seconds);
      char buf[64];
      std::snprintf(buf, sizeof buf, "PT%lldH%02lldM%02lldS", whole / 3600, whole / 60 % 60, whole % 60);
      std::string t(buf);
      if (seconds != static_cast<double>(whole)) {
        char frac[16];
        std::snprintf(frac, sizeof frac, "%.3f", seconds - static_cast<double>(whole));
        t.insert(t.size() - 1, frac + 1);
      }
      out_ += " office:value-type=\"time\" office:time-value=\"" + t + "\">";
    } else {
      // Everything else is a float, or a percentage for percent styles, with a value that reads
      // back exactly.
      out_ += kind == ValueKind::Percent ? " office:value-type=\"percentage\" office:value=\""
                                         : " office:value-type=\"float\" office:value=\"";
      AppendNumber(out_, cell.number);
      out_ += "\">";
    }
    out_ += "<text:p>";
    // The shown text follows the cell's number format only when its style has a data style;
    // otherwise the general number form is used.
    if (styles_.hasData[style])
      AppendEscaped(out_, formatter_.Text(cell, true));
    else
      out_ += text::FormatGeneral(cell.number);
    out_ += "</text:p>";
  }

  const Workbook& book_;
  const StyleTable& styles_;
  CellFormatter& formatter_;
  std::string& out_;
};

// --- the package -------------------------------------------------------------------

struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// Builds the archive in a memory buffer, adding the parts in the order given. zip_source_buffer
// with freep 0 does not own the bytes, so the caller's strings must stay alive until zip_close.
std::string Package(const std::vector<std::pair<std::string, const std::string*>>& parts, const fs::path& target) {
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) throw WorkbookError(SaveError(target));
  zip_t* zip = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (zip == nullptr) throw WorkbookError(SaveError(target));
  zip_source_keep(buffer.get());  // the archive's bytes stay after it is closed
  bool ok = true;
  for (const auto& [name, bytes] : parts) {
    zip_source_t* s = zip_source_buffer(zip, bytes->data(), bytes->size(), 0);
    const zip_int64_t index = s ? zip_file_add(zip, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    // A source that zip_file_add did not take is freed here, and adding stops at the first
    // failure.
    if (index < 0) {
      if (s) zip_source_free(s);
      ok = false;
      break;
    }
    // The mimetype comes first and uncompressed, so that a program can tell
    // the format from the file's first bytes; the rest is deflated fast.
    if (name == "mimetype")
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    else
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  if (!ok || zip_close(zip) != 0) {
    // After a failed add the archive is discarded unwritten; either way the save fails with the
    // one message.
    if (!ok) zip_discard(zip);
    throw WorkbookError(SaveError(target));
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // The finished archive is read back from the kept buffer source: its stat gives the size, then
  // it is read in one call.
  if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0)
    throw WorkbookError(SaveError(target));
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(buffer.get(), bytes.data(), st.size);
  zip_source_close(buffer.get());
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw WorkbookError(SaveError(target));
  return bytes;
}

}  // namespace

// An empty first section or "General" gives an empty string, which callers treat as no data style.
// An '@' anywhere in the first section, even inside quotes, gives a text style. Date detection
// looks at the whole code, but only the first section is translated.
std::string OdsDataStyle(std::string_view name, std::string_view numberFormat) {
  const std::string first = FirstSection(numberFormat);
  if (first.empty() || text::EqualsNoCase(text::Trim(first), "General")) return {};
  if (first.find('@') != std::string::npos)
    return "<number:text-style style:name=\"" + Escaped(name) + "\"><number:text-content/></number:text-style>";
  if (IsDateFormat(numberFormat)) return DateStyle(name, first);
  return NumberStyle(name, first);
}

void WriteOds(const Workbook& book, const fs::path& target) {
  // Gives the merges of each sheet, indexed as book.sheets.
  const std::vector<std::vector<Range>> merges = CheckWritable(book);

  StyleTable styles;
  const auto& all = book.Styles();
  styles.used.assign(all.size(), false);
  // Style 0 is always marked, since it becomes the Default style in styles.xml.
  styles.used[0] = true;
  for (const Sheet& sheet : book.sheets)
    for (int r = 0; r < sheet.RowCount(); ++r)
      for (int c = 0; c < sheet.ColCountOf(r); ++c)
        if (const std::uint32_t s = sheet.Find(r, c)->style; s < all.size()) styles.used[s] = true;
  styles.kinds.assign(all.size(), ValueKind::Float);
  styles.hasData.assign(all.size(), false);

  std::string dataStyles, cellStyles, fonts;
  // Used as an ordered set, so each font face is declared once, in name order.
  std::map<std::string, bool> fontNames;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!styles.used[i]) continue;
    const Style& s = all[i];
    styles.kinds[i] = KindOf(s.numberFormat);
    // Data styles are named "N" plus the style index, so ceN and NN share a number.
    const std::string data = OdsDataStyle("N" + std::to_string(i), s.numberFormat);
    styles.hasData[i] = !data.empty();
    dataStyles += data;
    fontNames.emplace(s.font.name.str(), true);
    // Style 0's data style also lands in the automatic styles; styles.xml builds its own copy for
    // Default.
    if (i == 0) continue;  // style 0 is the "Default" style
    cellStyles += "<style:style style:name=\"ce" + std::to_string(i) +
                  "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
    if (!data.empty()) cellStyles += " style:data-style-name=\"N" + std::to_string(i) + "\"";
    cellStyles += ">" + StyleProperties(s) + "</style:style>";
  }
  for (const auto& [name, unused] : fontNames) {
    const std::string n = Escaped(name);
    // The family name is wrapped in apostrophes so that names with spaces stay one family.
    fonts += "<style:font-face style:name=\"" + n + "\" svg:font-family=\"&apos;" + n + "&apos;\"/>";
  }

  CellFormatter formatter(book);
  std::string body;
  std::map<double, std::string> colStyles, rowStyles;
  SheetWriter writer(book, styles, formatter, body);
  // The body is written before the rest of content.xml because the column and row style names are
  // known only after all sheets are done, and those automatic styles must come before the body.
  for (std::size_t i = 0; i < book.sheets.size(); ++i) writer.Write(book.sheets[i], merges[i], colStyles, rowStyles);

  // A book needs a visible active sheet, as the .xlsx writer keeps it.
  const int count = static_cast<int>(book.sheets.size());
  // An out-of-range active sheet becomes the first sheet; if that one is hidden, the first visible
  // sheet is chosen, and if every sheet is hidden it stays.
  int active = book.activeSheet >= 0 && book.activeSheet < count ? book.activeSheet : 0;
  if (book.sheets[static_cast<std::size_t>(active)].hidden)
    for (int i = 0; i < count; ++i)
      if (!book.sheets[static_cast<std::size_t>(i)].hidden) {
        active = i;
        break;
      }

  std::string automatic = "<office:automatic-styles>";
  // The elements come out in width order, which can differ from their numbering; the names alone
  // link them to the columns.
  for (const auto& [width, name] : colStyles)
    automatic += "<style:style style:name=\"" + name +
                 "\" style:family=\"table-column\"><style:table-column-properties fo:break-before=\"auto\" "
                 "style:column-width=\"" +
                 ColumnLength(width) + "\"/></style:style>";
  // Negative keys are sheet defaults, decoded as -key - 1 (-16 gives 15pt), and are written with
  // optimal height so programs may fit the row.
  for (const auto& [key, name] : rowStyles) {
    const bool byDefault = key < 0;
    const double height = byDefault ? -key - 1 : key;
    automatic += "<style:style style:name=\"" + name +
                 "\" style:family=\"table-row\"><style:table-row-properties fo:break-before=\"auto\" "
                 "style:row-height=\"" +
                 RowLength(height) + "\" style:use-optimal-row-height=\"" + (byDefault ? "true" : "false") +
                 "\"/></style:style>";
  }
  // Both table styles are always written, whether or not any sheet is hidden.
  automatic +=
      "<style:style style:name=\"ta1\" style:family=\"table\"><style:table-properties table:display=\"true\"/>"
      "</style:style><style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
      "table:display=\"false\"/></style:style>";
  automatic += dataStyles + cellStyles + "</office:automatic-styles>";

  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::string content = decl + "<office:document-content" + std::string(kNamespaces) + "><office:font-face-decls>" +
                        fonts + "</office:font-face-decls>" + automatic + "<office:body><office:spreadsheet>";
  content += body;
  // Body's text now lives in content, so it is emptied.
  body = std::string();
  content += "</office:spreadsheet></office:body></office:document-content>";

  // Style 0 goes into office:styles as "Default", the parent of every ceN style and the default
  // cell style of each column.
  const Style& base = all[0];
  const std::string stylesXml =
      decl + "<office:document-styles" + std::string(kNamespaces) + "><office:font-face-decls>" + fonts +
      "</office:font-face-decls><office:styles>" + (styles.hasData[0] ? OdsDataStyle("N0", base.numberFormat) : "") +
      "<style:style style:name=\"Default\" style:family=\"table-cell\"" +
      (styles.hasData[0] ? " style:data-style-name=\"N0\"" : "") + ">" + StyleProperties(base) +
      "</style:style></office:styles></office:document-styles>";
  const std::string settings =
      decl + "<office:document-settings" + std::string(kNamespaces) +
      "><office:settings><config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed "
      "config:name=\"Views\"><config:config-item-map-entry><config:config-item config:name=\"ViewId\" "
      "config:type=\"string\">view1</config:config-item><config:config-item config:name=\"ActiveTable\" "
      "config:type=\"string\">" +
      Escaped(CleanName(book.sheets[static_cast<std::size_t>(active)].name)) +
      "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
      "</config:config-item-set></office:settings></office:document-settings>";
  const std::string meta = decl + "<office:document-meta" + std::string(kNamespaces) +
                           "><office:meta><meta:generator>Kestrova</meta:generator></office:meta></office:document-meta>";
  // Lists every part except the mimetype entry, which is not listed.
  const std::string manifest =
      decl +
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"" +
      std::string(kMime) +
      "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
  const std::string mime(kMime);

  // The mimetype part is passed first, so it is the archive's first entry.
  const std::string bytes = Package({{"mimetype", &mime},
                                     {"content.xml", &content},
                                     {"styles.xml", &stylesXml},
                                     {"meta.xml", &meta},
                                     {"settings.xml", &settings},
                                     {"META-INF/manifest.xml", &manifest}},
                                    target);
  // A file error is reported as a WorkbookError with the same save message.
  try {
    text::WriteFileAtomically(target, bytes);
  } catch (const text::FileError&) {
    throw WorkbookError(SaveError(target));
  }
}

}  // namespace kestrova::workbook
