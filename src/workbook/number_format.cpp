/*
 * Turns a number and a spreadsheet number format code into the text a cell shows. SplitSections
 * cuts a code at unquoted ';' and Parse turns each section into tokens plus flags (date, digits,
 * general, at, slash, ampm, korean). SectionFor then picks the section by the value's sign or
 * zero, and Displayed sends it to FormatDate, FormatNumber or a literal or general path.
 * DisplayedBound estimates an upper size for that text without formatting. CellFormatter parses
 * each style's code once and keeps it by style index, while CellText and FormatDisplayed parse the
 * code again on every call.
 */
#include "workbook/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "text/dates.h"
#include "text/number.h"

namespace kestrova::workbook {
namespace {

// --- built-in codes ------------------------------------------------------------

struct BuiltIn {
  // Looked up by a linear scan; ids 23-26 have no entry, so BuiltInNumberFormat gives an empty
  // view for them and SharedBuiltInNumberFormat gives General.
  int id;
  std::string_view code;
};

// Ids 0-49 as files define them, with the locale-dependent ones (currency,
// short date, the 27-36 and 50-58 date forms) as a Korean installation shows
// them.
constexpr BuiltIn kBuiltIns[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"₩\"#,##0;\"₩\"\\-#,##0"},
    {6, "\"₩\"#,##0;[Red]\"₩\"\\-#,##0"},
    {7, "\"₩\"#,##0.00;\"₩\"\\-#,##0.00"},
    {8, "\"₩\"#,##0.00;[Red]\"₩\"\\-#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "yyyy-mm-dd"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "yyyy-mm-dd h:mm"},
    {27, "yyyy\"년\" mm\"월\" dd\"일\""},
    {28, "mm-dd"},
    {29, "mm-dd"},
    {30, "mm-dd-yy"},
    {31, "yyyy\"년\" mm\"월\" dd\"일\""},
    {32, "h\"시\" mm\"분\""},
    {33, "h\"시\" mm\"분\" ss\"초\""},
    {34, "yyyy-mm-dd"},
    {35, "yyyy-mm-dd"},
    {36, "yyyy\"년\" mm\"월\" dd\"일\""},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
    {50, "yyyy\"년\" mm\"월\" dd\"일\""},
    {51, "mm-dd"},
    {52, "yyyy-mm-dd"},
    {53, "yyyy-mm-dd"},
    {54, "mm-dd"},
    {55, "yyyy-mm-dd"},
    {56, "yyyy-mm-dd"},
    {57, "yyyy\"년\" mm\"월\" dd\"일\""},
    {58, "mm-dd"},
};

// --- tokens --------------------------------------------------------------------

enum class Kind : std::uint8_t {
  // AddLiteral merges consecutive literal text into one token, so a section never holds two
  // Literal tokens in a row.
  Literal,
  Digit,  // ch: '0', '#' or '?'
  Point,
  Comma,
  Percent,
  Exp,  // ch: '+' or '-'; text: "E" or "e" as written
  At,
  General,
  Slash,
  Year,
  // Parse emits every m-run as Month, and its last pass turns runs of one or two letters into
  // Minute from their neighbours.
  Month,  // also minutes until resolved
  Minute,
  Day,
  Hour,
  Second,
  SubSecond,  // len: decimals
  Elapsed,    // ch: 'h', 'm' or 's'
  AmPm,       // text: as written ("AM/PM", "a/p")
  KoreanWeekday,
};

// For letter runs, len is how many times the letter was repeated, so "mmm" gives Month with len 3;
// text is used only by Literal, Exp and AmPm.
struct Token {
  Kind kind;
  char ch = 0;
  int len = 0;
  std::string text;
};

// The flags are set by Parse as matching tokens appear; Displayed chooses its path from them
// alone, so a change to Parse must keep them in step with the tokens.
struct Section {
  std::vector<Token> tokens;
  bool date = false;
  bool digits = false;
  bool general = false;
  bool at = false;
  bool slash = false;
  bool ampm = false;
  bool korean = false;  // locale 0x412: AM/PM shows as 오전/오후
};

// ASCII only: bytes of multi-byte UTF-8 characters are 0x80 or above and pass through unchanged,
// so they never match a format letter.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  // Callers pass at < s.size(), so the unsigned subtraction does not wrap.
  if (s.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Lower(s[at + k]) != Lower(word[k])) return false;
  return true;
}

// Length of the UTF-8 character starting at s[i] (1 for stray bytes).
std::size_t CharLen(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xE2 gives 3, while a continuation byte (0x80-0xBF) counts as
  // 1; the min keeps a sequence cut off at the end of the string inside it.
  std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

void AddLiteral(Section& sec, std::string_view text) {
  if (text.empty()) return;
  // Appending keeps quoted, escaped and plain text side by side in one token: "a"\b gives the
  // single literal "ab".
  if (!sec.tokens.empty() && sec.tokens.back().kind == Kind::Literal) {
    sec.tokens.back().text.append(text);
  } else {
    sec.tokens.push_back(Token{Kind::Literal, 0, 0, std::string(text)});
  }
}

void Add(Section& sec, Kind kind, char ch = 0, int len = 0) { sec.tokens.push_back(Token{kind, ch, len, {}}); }

// Only these kinds count as neighbours when Parse decides whether an "m" means minutes; literals,
// digits and separators are skipped over.
bool IsDateKind(Kind k) {
  switch (k) {
    case Kind::Year:
    case Kind::Month:
    case Kind::Minute:
    case Kind::Day:
    case Kind::Hour:
    case Kind::Second:
    case Kind::SubSecond:
    case Kind::Elapsed:
    case Kind::AmPm:
    case Kind::KoreanWeekday:
      return true;
    default:
      return false;
  }
}

// Splits a code into its sections at ';' outside quotes, escapes and brackets.
std::vector<std::string_view> SplitSections(std::string_view code) {
  // At least one view is always returned, possibly empty, so callers may take front(). Example:
  // "0;-0;;@" gives "0", "-0", "" and "@".
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const auto close = code.find(']', i);
      // With no closing bracket the scan stops, and everything from the last split onward, later
      // ';' included, becomes the final section.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

void Bracket(Section& sec, std::string_view content) {
  // For "[$₩-412]" the text between '$' and the first '-' becomes a literal, and a "412" after the
  // dash makes AM/PM show in Korean; with no dash the whole rest is the currency text.
  if (!content.empty() && content[0] == '$') {
    // [$₩-412]: a currency text, then a locale id.
    const auto dash = content.find('-');
    AddLiteral(sec, content.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
    if (dash != std::string_view::npos && content.find("412", dash) != std::string_view::npos) sec.korean = true;
    return;
  }
  if (!content.empty()) {
    const char first = Lower(content[0]);
    // Only brackets made of one repeated letter h, m or s count as elapsed time: "[hh]" gives
    // Elapsed 'h' with len 2, while "[Red]" starts with r and is dropped.
    bool same = first == 'h' || first == 'm' || first == 's';
    for (char c : content) same = same && Lower(c) == first;
    if (same) {
      Add(sec, Kind::Elapsed, first, static_cast<int>(content.size()));
      sec.date = true;
    }
  }
  // Colours ([Red], [Color10]), conditions ([>100]) and the rest: ignored.
}

Section Parse(std::string_view s) {
  // Each branch consumes the characters it matched and advances i, so the loop always ends; the
  // branch order matters, for example "general" is tried before the era marks 'g'.
  Section sec;
  std::size_t i = 0;
  // Counts letters equal to letter ignoring case from i and moves i past them, so "YYyy" is a
  // single run of 4.
  auto run = [&](char letter) {
    std::size_t j = i;
    while (j < s.size() && Lower(s[j]) == letter) ++j;
    const int n = static_cast<int>(j - i);
    i = j;
    return n;
  };
  while (i < s.size()) {
    const char c = s[i];
    const char lc = Lower(c);
    if (c == '"') {
      const auto close = s.find('"', i + 1);
      // An unclosed quote makes the rest of the section literal text.
      const auto end = close == std::string_view::npos ? s.size() : close;
      AddLiteral(sec, s.substr(i + 1, end - i - 1));
      i = end == s.size() ? end : end + 1;
    } else if (c == '\\') {
      ++i;
      if (i < s.size()) {
        const auto n = CharLen(s, i);
        AddLiteral(sec, s.substr(i, n));
        i += n;
      }
    } else if (c == '_') {
      // Room for the width of the next character: a space in text.
      ++i;
      // The character whose width is reserved is consumed and not shown, whatever its byte length.
      if (i < s.size()) i += CharLen(s, i);
      AddLiteral(sec, " ");
    } else if (c == '*') {
      // Repeat-to-fill: nothing in text.
      ++i;
      if (i < s.size()) i += CharLen(s, i);
    } else if (c == '[') {
      const auto close = s.find(']', i);
      // An unclosed bracket ends the section; the characters after it are dropped.
      if (close == std::string_view::npos) break;
      Bracket(sec, s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (lc == 'g' && StartsWithNoCase(s, i, "general")) {
      Add(sec, Kind::General);
      sec.general = true;
      i += 7;
    } else if (c == '0' || c == '#' || c == '?') {
      Add(sec, Kind::Digit, c);
      sec.digits = true;
      ++i;
    } else if (c == '.') {
      // After seconds, ".0" to ".000" are fractions of a second.
      std::size_t j = i + 1;
      while (j < s.size() && s[j] == '0') ++j;
      // Only the nearest non-literal token before the point decides, so in "ss.00" the point
      // becomes SubSecond while "0.00" keeps a Point.
      bool afterSeconds = false;
      for (auto it = sec.tokens.rbegin(); it != sec.tokens.rend(); ++it) {
        if (it->kind == Kind::Literal) continue;
        afterSeconds = it->kind == Kind::Second || (it->kind == Kind::Elapsed && it->ch == 's');
        break;
      }
      // A point after seconds with no zeros behind it stays a Point. The length is capped at 3,
      // but every zero is consumed: ".0000" gives len 3.
      if (afterSeconds && j > i + 1) {
        Add(sec, Kind::SubSecond, 0, static_cast<int>(std::min<std::size_t>(j - i - 1, 3)));
        i = j;
      } else {
        Add(sec, Kind::Point);
        ++i;
      }
    } else if (c == ',') {
      Add(sec, Kind::Comma);
      ++i;
    } else if (c == '%') {
      Add(sec, Kind::Percent);
      ++i;
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      sec.tokens.push_back(Token{Kind::Exp, s[i + 1], 0, std::string(1, c)});
      i += 2;
    } else if (c == '@') {
      Add(sec, Kind::At);
      sec.at = true;
      ++i;
    } else if (c == '/') {
      Add(sec, Kind::Slash);
      sec.slash = true;
      ++i;
    } else if (lc == 'y' || lc == 'e') {
      // An 'e' run always shows as a four-digit year, whatever its length.
      const int n = run(lc);
      Add(sec, Kind::Year, 0, lc == 'e' ? 4 : n);
      sec.date = true;
    } else if (lc == 'm') {
      Add(sec, Kind::Month, 0, run('m'));
      sec.date = true;
    } else if (lc == 'd') {
      Add(sec, Kind::Day, 0, run('d'));
      sec.date = true;
    } else if (lc == 'h') {
      Add(sec, Kind::Hour, 0, run('h'));
      sec.date = true;
    } else if (lc == 's') {
      Add(sec, Kind::Second, 0, run('s'));
      sec.date = true;
    } else if (lc == 'a' && StartsWithNoCase(s, i, "am/pm")) {
      // am/pm is tried before a/p and before aaa, so "AM/PM" is never read as a weekday; a lone
      // 'a' becomes a literal.
      sec.tokens.push_back(Token{Kind::AmPm, 0, 5, std::string(s.substr(i, 5))});
      sec.date = sec.ampm = true;
      i += 5;
    } else if (lc == 'a' && StartsWithNoCase(s, i, "a/p")) {
      sec.tokens.push_back(Token{Kind::AmPm, 0, 3, std::string(s.substr(i, 3))});
      sec.date = sec.ampm = true;
      i += 3;
    } else if (lc == 'a' && StartsWithNoCase(s, i, "aaa")) {
      Add(sec, Kind::KoreanWeekday, 0, run('a'));
      sec.date = true;
    } else if (lc == 'g' || lc == 'b') {
      // Era letters g and b (not part of "general") are consumed and show nothing.
      ++i;  // era marks: the Gregorian year needs none
    } else {
      // Any other character, a multi-byte one included, is copied as literal text, so spaces, '-',
      // ':' and parentheses pass through.
      const auto n = CharLen(s, i);
      AddLiteral(sec, s.substr(i, n));
      i += n;
    }
  }
  // Month runs of one or two letters become Minute when the nearest date token before them is an
  // hour or [h], or the nearest after them is a second or [s]: "h:mm" and "mm:ss" give minutes,
  // "yyyy-mm-dd" keeps a month, and "mmm" is never changed.
  if (sec.date) {
    // "m" and "mm" are minutes right after hours or right before seconds.
    auto& t = sec.tokens;
    for (std::size_t k = 0; k < t.size(); ++k) {
      if (t[k].kind != Kind::Month || t[k].len > 2) continue;
      bool minute = false;
      for (std::size_t b = k; b-- > 0;) {
        if (!IsDateKind(t[b].kind)) continue;
        minute = t[b].kind == Kind::Hour || (t[b].kind == Kind::Elapsed && t[b].ch == 'h');
        break;
      }
      for (std::size_t f = k + 1; !minute && f < t.size(); ++f) {
        if (!IsDateKind(t[f].kind)) continue;
        minute = t[f].kind == Kind::Second || (t[f].kind == Kind::Elapsed && t[f].ch == 's');
        break;
      }
      if (minute) t[k].kind = Kind::Minute;
    }
  }
  return sec;
}

// --- numbers -------------------------------------------------------------------

std::string Grouped(const std::string& digits) {
  // Separators go between the digits only, not into padding spaces.
  const auto first = digits.find_first_of("0123456789");
  // Example: "1234567" gives "1,234,567": a comma goes before every digit with a multiple of three
  // digits after it. Leading spaces from '?' stay in front of the first comma.
  if (first == std::string::npos) return digits;
  const std::string lead = digits.substr(0, first);
  const std::string body = digits.substr(first);
  std::string out;
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (k > 0 && (body.size() - k) % 3 == 0) out.push_back(',');
    out.push_back(body[k]);
  }
  return lead + out;
}

// The integer part: digits fill the placeholders from the right, the leftmost
// placeholder takes whatever is left; missing digits are '0' for 0, a space
// for ? and nothing for #.
std::string IntegerPart(const std::vector<Token>& t, std::size_t from, std::size_t to, std::string digits,
                        bool grouping) {
  // A zero integer part is emptied so that only placeholder padding shows: "#.00" with 0.5 gives
  // ".50", while "0.00" gives "0.50".
  if (digits == "0") digits.clear();
  std::vector<std::size_t> slots;
  for (std::size_t k = from; k < to; ++k)
    if (t[k].kind == Kind::Digit) slots.push_back(k);
  std::vector<std::string> fill(to - from);
  std::size_t left = digits.size();
  // Filling runs from the rightmost slot; the leftmost slot takes every digit still left. Example:
  // "000" with "7" gives "007", and "00" with "12345" gives "12345".
  for (std::size_t j = slots.size(); j-- > 0;) {
    const Token& d = t[slots[j]];
    std::string& f = fill[slots[j] - from];
    if (left > 0) {
      if (j == 0) {
        f = digits.substr(0, left);
        left = 0;
      } else {
        f = digits.substr(--left, 1);
      }
    } else {
      f = d.ch == '0' ? "0" : d.ch == '?' ? " " : "";
    }
  }
  std::string out;
  // With grouping, the slot texts are joined and grouped as one number, and only Literal tokens
  // before the first slot and after the last are copied around it.
  if (grouping && !slots.empty()) {
    std::string number;
    for (std::size_t k : slots) number += fill[k - from];
    for (std::size_t k = from; k < slots.front(); ++k)
      if (t[k].kind == Kind::Literal) out += t[k].text;
    out += Grouped(number);
    for (std::size_t k = slots.back() + 1; k < to; ++k)
      if (t[k].kind == Kind::Literal) out += t[k].text;
    return out;
  }
  // Without grouping, slot texts and literals keep their written order; Comma tokens give no
  // output here.
  for (std::size_t k = from; k < to; ++k) {
    if (t[k].kind == Kind::Digit)
      out += fill[k - from];
    else if (t[k].kind == Kind::Literal)
      out += t[k].text;
    else if (t[k].kind == Kind::Percent)
      out += '%';
  }
  return out;
}

// The decimals: trailing zeros show for 0, vanish for #, become spaces for ?.
std::string FractionPart(const std::vector<Token>& t, std::size_t from, std::size_t to, const std::string& digits) {
  int lastSignificant = -1;
  for (int k = 0; k < static_cast<int>(digits.size()); ++k)
    if (digits[static_cast<std::size_t>(k)] != '0') lastSignificant = k;
  std::string out;
  int i = 0;
  for (std::size_t k = from; k < to; ++k) {
    if (t[k].kind == Kind::Digit) {
      if (i <= lastSignificant)
        out += digits[static_cast<std::size_t>(i)];
      else if (t[k].ch == '0')
        out += '0';
      else if (t[k].ch == '?')
        out += ' ';
      ++i;
    } else if (t[k].kind == Kind::Literal) {
      out += t[k].text;
    } else if (t[k].kind == Kind::Percent) {
      out += '%';
    }
  }
  return out;
}

std::string FormatNumber(double v, const Section& sec) {
  // v arrives as a magnitude; the caller adds the minus sign. The section is cut into the integer
  // part, the decimals after the first point, and the exponent part.
  const auto& t = sec.tokens;
  std::size_t point = t.size(), exp = t.size();
  int percents = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    // Only the first point found before any exponent marker counts; points after it are left out
    // of the output.
    if (t[k].kind == Kind::Point && point == t.size() && exp == t.size()) point = k;
    if (t[k].kind == Kind::Exp && exp == t.size()) exp = k;
    if (t[k].kind == Kind::Percent) ++percents;
  }
  // With neither a point nor an exponent, point, exp and intEnd all equal the token count, so
  // every token belongs to the integer part and the fraction range is empty.
  const std::size_t intEnd = std::min(point, exp);
  std::size_t firstInt = intEnd, lastInt = intEnd;
  int intSlots = 0;
  bool intHasOptional = false;
  for (std::size_t k = 0; k < intEnd; ++k) {
    if (t[k].kind != Kind::Digit) continue;
    if (firstInt == intEnd) firstInt = k;
    lastInt = k;
    ++intSlots;
    intHasOptional = intHasOptional || t[k].ch != '0';
  }
  bool grouping = false;
  int scaleBy1000 = 0;
  // A comma between the first and last integer slots turns grouping on; each comma after the last
  // one divides by 1000. Example: "#,##0," shows 1234567 as "1,235". Commas before the first slot
  // do nothing.
  for (std::size_t k = 0; k < intEnd; ++k) {
    if (t[k].kind != Kind::Comma || firstInt == intEnd) continue;
    if (k > firstInt && k < lastInt)
      grouping = true;
    else if (k > lastInt)
      ++scaleBy1000;
  }
  const std::size_t fracFrom = point < exp ? point + 1 : exp;
  int fracSlots = 0;
  for (std::size_t k = fracFrom; k < exp; ++k)
    if (t[k].kind == Kind::Digit) ++fracSlots;

  // Each '%' in the section multiplies once, so "0%%" scales by 10000.
  for (int k = 0; k < percents; ++k) v *= 100;
  for (int k = 0; k < scaleBy1000; ++k) v /= 1000;

  std::string expText;
  if (exp < t.size()) {
    // Example: "0.00E+00" with 12345 gives e = 4 and "1.23E+04". "##0.0E+0" has an optional slot
    // and width 3, so e is the magnitude rounded down to a multiple of 3: 12345 gives e = 3 and
    // "12.3E+3". The double modulo keeps this right for negative magnitudes.
    const int width = std::max(intSlots, 1);
    int e = 0;
    double mantissa = 0;
    if (v != 0) {
      const int magnitude = static_cast<int>(std::floor(std::log10(v)));
      // "##0.0E+0": exponents in steps of the integer width (engineering form).
      e = intHasOptional && width > 1 ? magnitude - (((magnitude % width) + width) % width) : magnitude - (width - 1);
      // If rounding lifts the mantissa to 10^width (9.999 in "0.00E+00" rounds to 10.00), e moves
      // up by one step and the mantissa is rounded again, at most three times.
      for (int guard = 0; guard < 3; ++guard) {
        mantissa = v / std::pow(10.0, e);
        const double rounded = text::LeadingNumber(text::FixedDecimal(mantissa, fracSlots, true));
        if (rounded < std::pow(10.0, width)) break;
        e += intHasOptional && width > 1 ? width : 1;
      }
    }
    // A zero value keeps e = 0 and a zero mantissa.
    v = mantissa;
    int expDigits = 0;
    for (std::size_t k = exp + 1; k < t.size(); ++k)
      if (t[k].kind == Kind::Digit) ++expDigits;
    // The exponent is zero-padded to the number of exponent digit slots: e = 4 with "E+00" gives
    // "04". A minus shows for a negative e; a plus shows only when the code wrote E+.
    std::string num = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(num.size()) < expDigits) num.insert(0, static_cast<std::size_t>(expDigits) - num.size(), '0');
    expText = t[exp].text + (e < 0 ? "-" : t[exp].ch == '+' ? "+" : "");
    bool placed = false;
    // The number goes at the first digit slot, and literals after the marker keep their places;
    // with no slot it is appended at the end.
    for (std::size_t k = exp + 1; k < t.size(); ++k) {
      if (t[k].kind == Kind::Digit && !placed) {
        expText += num;
        placed = true;
      } else if (t[k].kind == Kind::Literal) {
        expText += t[k].text;
      }
    }
    if (!placed) expText += num;
  }

  // The number is rounded once, to the count of decimal slots, and that single result feeds both
  // the integer part and the decimals.
  const std::string fixed = text::FixedDecimal(v, fracSlots, true);
  const auto dot = fixed.find('.');
  const std::string intDigits = fixed.substr(0, dot);
  const std::string fracDigits = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);

  std::string out = IntegerPart(t, 0, intEnd, intDigits, grouping);
  if (point < exp) {
    out += '.';
    out += FractionPart(t, fracFrom, exp, fracDigits);
  }
  out += expText;
  return out;
}

// --- dates ---------------------------------------------------------------------

// A date as the workbook shows it; day 0 of the 1900 system is "1900-01-00".
using Civil = text::Date;

Civil CivilFromDays(long long daysSince1970) { return text::DateFromDayNumber(daysSince1970); }

long long DaysFromCivil(int y, int m, int d) { return text::DayNumber(text::Date{y, m, d}); }

constexpr long long kUnix1900 = 25569;  // serial of 1970-01-01 in the 1900 system
constexpr long long kUnix1904 = 24107;  // and in the 1904 system

// In the 1900 system, serial 0 shows as "1900-01-00" and serial 60 as the nonexistent 1900-02-29.
// Serials below 60 shift by one day, so 59 is 1900-02-28 and 61 is 1900-03-01. In the 1904 system,
// serial 0 is 1904-01-01.
Civil DateOfSerialDay(long long day, bool date1904) {
  if (date1904) return CivilFromDays(day - kUnix1904);
  if (day == 0) return Civil{1900, 1, 0};
  if (day == 60) return Civil{1900, 2, 29};  // the 1900 system's phantom leap day
  return CivilFromDays(day - kUnix1900 + (day < 60 ? 1 : 0));
}

constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
// Indexed by the same weekday number as kDays, with Sunday at 0.
constexpr std::array<std::string_view, 7> kKoreanDays = {"일", "월", "화", "수", "목", "금", "토"};

// Pads with zeros to at least width but never shortens: (7, 2) gives "07", (2024, 2) gives "2024".
std::string Padded(long long v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

std::string FormatDate(double value, const Section& sec, bool date1904) {
  // The longest SubSecond run sets the precision, so every time field comes from one rounding of
  // the value.
  int subDigits = 0;
  for (const auto& tok : sec.tokens)
    if (tok.kind == Kind::SubSecond) subDigits = std::max(subDigits, tok.len);
  long long scale = 1;
  for (int k = 0; k < subDigits; ++k) scale *= 10;
  // Rounded to the smallest unit shown (a second, or its shown fraction);
  // larger units are then cut, as a clock shows them.
  const long long perDay = 86400 * scale;
  // Rounding happens before the split, so 0.9999999 with "h:mm:ss" carries into the next day as
  // 00:00:00 and never shows 24:00:00. Example: 1.5 gives day 1 and 43200 seconds, which is
  // 12:00:00.
  const long long units = std::llround(value * static_cast<double>(perDay));
  const long long day = units / perDay;
  const long long inDay = units % perDay;
  const long long seconds = inDay / scale;
  const long long sub = inDay % scale;
  const long long hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
  const Civil date = DateOfSerialDay(day, date1904);
  // Example: serial 61 (1900-03-01) gives (61 + 6) % 7 = 4, Thursday, with kDays starting at
  // Sunday; in the 1904 system serial 0 gives 5, Friday.
  const int weekday = static_cast<int>((day + (date1904 ? 5 : 6)) % 7);
  const bool pm = hour >= 12;

  std::string out;
  for (const auto& tok : sec.tokens) {
    switch (tok.kind) {
      case Kind::Literal:
        out += tok.text;
        break;
      case Kind::Year:
        // Runs of one or two letters show the last two digits; any longer run shows four.
        out += tok.len <= 2 ? Padded(date.year % 100, 2) : Padded(date.year, 4);
        break;
      // "m" and "mm" are numbers, "mmm" the first three letters of the name, "mmmm" the full name,
      // and five or more letters only its first letter, such as "J" for January.
      case Kind::Month:
        if (tok.len <= 2)
          out += Padded(date.month, tok.len);
        else if (tok.len == 3)
          out += kMonths[static_cast<std::size_t>(date.month - 1)].substr(0, 3);
        else if (tok.len == 4)
          out += kMonths[static_cast<std::size_t>(date.month - 1)];
        else
          out += kMonths[static_cast<std::size_t>(date.month - 1)].substr(0, 1);
        break;
      case Kind::Day:
        // "d" and "dd" are the day of the month; "ddd" and longer runs name the weekday.
        if (tok.len <= 2)
          out += Padded(date.day, tok.len);
        else if (tok.len == 3)
          out += kDays[static_cast<std::size_t>(weekday)].substr(0, 3);
        else
          out += kDays[static_cast<std::size_t>(weekday)];
        break;
      case Kind::KoreanWeekday:
        out += kKoreanDays[static_cast<std::size_t>(weekday)];
        // aaa shows the weekday character alone, and aaaa or longer adds the suffix after it.
        if (tok.len >= 4) out += "요일";
        break;
      case Kind::Hour: {
        long long h = hour;
        // When the section has AM/PM, hours 0 and 12 show as 12 and 13 shows as 1.
        if (sec.ampm) h = h % 12 == 0 ? 12 : h % 12;
        out += Padded(h, std::min(tok.len, 2));
        break;
      }
      case Kind::Minute:
        out += Padded(minute, std::min(tok.len, 2));
        break;
      case Kind::Second:
        out += Padded(second, std::min(tok.len, 2));
        break;
      case Kind::SubSecond: {
        // sub holds subDigits digits, and a shorter run drops the lowest ones: subDigits 3, sub
        // 456 and ".0" give ".4".
        long long shown = sub;
        for (int k = tok.len; k < subDigits; ++k) shown /= 10;
        out += '.';
        out += Padded(shown, tok.len);
        break;
      }
      case Kind::Elapsed: {
        // Whole days are added into the count: 1.5 gives 36 for [h] and 2160 for [mm], padded to
        // the bracket's letter count.
        const long long hours = day * 24 + hour;
        const long long total = tok.ch == 'h'   ? hours
                                : tok.ch == 'm' ? hours * 60 + minute
                                                : (hours * 60 + minute) * 60 + second;
        out += Padded(total, tok.len);
        break;
      }
      case Kind::AmPm: {
        // Case follows the code's first letter, so "am/pm" gives "pm" and "A/P" gives "P"; the
        // Korean locale overrides both.
        const bool lower = tok.text[0] >= 'a' && tok.text[0] <= 'z';
        if (sec.korean)
          out += pm ? "오후" : "오전";
        else if (tok.len == 5)
          out += pm ? (lower ? "pm" : "PM") : (lower ? "am" : "AM");
        else
          out += pm ? (lower ? "p" : "P") : (lower ? "a" : "A");
        break;
      }
      case Kind::Point:
        out += '.';
        break;
      case Kind::Comma:
        out += ',';
        break;
      case Kind::Percent:
        out += '%';
        break;
      case Kind::Slash:
        out += '/';
        break;
      case Kind::Digit:
        // Digit placeholders in a date section show as in the integer part with no value: '0'
        // shows 0, '?' a space, '#' nothing.
        if (tok.ch != '#') out += tok.ch == '?' ? ' ' : '0';
        break;
      default:
        break;
    }
  }
  return out;
}

// Displayed adds a minus only when the shown text has a non-zero digit, so -0.001 with "0" shows
// "0" and not "-0".
bool HasNonZeroDigit(std::string_view s) { return s.find_first_of("123456789") != std::string_view::npos; }

// The last serial a date can show: 9999-12-31 ends before it.
double MaxDateSerial(bool date1904) { return date1904 ? 2957004.0 : 2958466.0; }

}  // namespace

// Linear scan; ids without an entry, negative ones included, give an empty view.
std::string_view BuiltInNumberFormat(int id) {
  for (const auto& b : kBuiltIns)
    if (b.id == id) return b.code;
  return {};
}

SharedText SharedBuiltInNumberFormat(int id) {
  // Built on the first call, with C++ initialising the static once even across threads. Id 0
  // reuses GeneralNumberFormat, and unknown ids also fall back to it.
  static const std::vector<std::pair<int, SharedText>> table = [] {
    std::vector<std::pair<int, SharedText>> t;
    for (const auto& b : kBuiltIns) t.emplace_back(b.id, b.id == 0 ? GeneralNumberFormat() : SharedText(b.code));
    return t;
  }();
  for (const auto& [builtInId, text] : table)
    if (builtInId == id) return text;
  return GeneralNumberFormat();
}

// Only the first section decides: "0;yyyy" is not a date format, while "yyyy;0" is.
bool IsDateFormat(std::string_view numberFormat) { return Parse(SplitSections(numberFormat).front()).date; }

// The reverse of DateOfSerialDay. Example: 1900-03-01 gives 61 and keeps it, 1900-02-28 gives 60
// and becomes 59, and 1900-01-01 becomes 1. The day fraction is added unchanged.
double DateSerial(int year, int month, int day, double dayFraction, bool date1904) {
  const long long days = DaysFromCivil(year, month, day);
  long long serial;
  if (date1904) {
    serial = days + kUnix1904;
  } else {
    serial = days + kUnix1900;
    // No civil date maps to 60, so the phantom leap day has no input that produces it.
    if (serial < 61) --serial;  // before the phantom 1900-02-29
  }
  return static_cast<double>(serial) + dayFraction;
}

namespace {

// A format code split into its sections, each parsed.
struct ParsedCode {
  // Never empty, since SplitSections always returns at least one section.
  std::vector<Section> sections;
  bool empty = false;  // the code itself is ""
};

ParsedCode ParseCode(std::string_view numberFormat) {
  ParsedCode code;
  code.empty = numberFormat.empty();
  for (std::string_view section : SplitSections(numberFormat)) code.sections.push_back(Parse(section));
  return code;
}

// The section a value is shown by, and whether a minus goes before it.
const Section& SectionFor(const ParsedCode& code, double value, bool& minus) {
  // A negative value uses the second section when there is one, which then supplies its own sign
  // text; with a single section the caller prefixes '-'. Zero uses the third section only if there
  // are at least three. The fourth (text) section is never chosen. Example: "0;(0);-" shows -5 as
  // "(5)" and 0 as "-".
  std::size_t index = 0;
  minus = false;
  if (value < 0) {
    if (code.sections.size() >= 2)
      index = 1;
    else
      minus = true;
  } else if (value == 0 && code.sections.size() >= 3) {
    index = 2;
  }
  return code.sections[index];
}

// What the general number format may give at most ("-1.23456789012346E-307").
constexpr std::size_t kGeneralBound = 24;

std::string Displayed(double value, const ParsedCode& code, bool date1904) {
  // Infinities and NaN skip the sections and take the general form.
  if (!std::isfinite(value)) return text::FormatGeneral(value);
  bool minus = false;
  const Section& sec = SectionFor(code, value, minus);
  const double magnitude = std::fabs(value);

  std::string out;
  // A date section tests the signed value, so negative values and values past the last date fall
  // back to the general form even when a negative section is chosen.
  if (sec.date) {
    // A date or time before the first day or after the last cannot be shown.
    if (value < 0 || value >= MaxDateSerial(date1904)) return text::FormatGeneral(value);
    return FormatDate(value, sec, date1904);
  }
  // Fractions ("# ?/?"), text-only sections and sections with no tokens at all are shown in the
  // general form.
  if (sec.slash || (sec.at && !sec.digits) || (!sec.digits && !sec.general && sec.tokens.empty())) {
    // "@", fractions, an empty code: the general form (a section left empty
    // on purpose, as in "0;-0;;@", shows nothing).
    if (sec.tokens.empty() && !code.empty && code.sections.size() > 1) return {};
    // Only a section left empty inside a code with several sections shows nothing, as the zero
    // section of "0;-0;;@" does; the code "" itself shows the general form.
    return text::FormatGeneral(value);
  }
  if (sec.general) {
    // Each General token shows the magnitude and literals keep their places, so the minus added
    // below goes before any leading literal.
    for (const auto& tok : sec.tokens) {
      if (tok.kind == Kind::General)
        out += text::FormatGeneral(magnitude);
      else if (tok.kind == Kind::Literal)
        out += tok.text;
      else if (tok.kind == Kind::Percent)
        out += '%';
    }
  } else if (!sec.digits) {
    // A section without placeholders shows only its own text, never the number, and returns before
    // the minus step.
    for (const auto& tok : sec.tokens) {
      if (tok.kind == Kind::Literal)
        out += tok.text;
      else if (tok.kind == Kind::Percent)
        out += '%';
      else if (tok.kind == Kind::Point)
        out += '.';
      else if (tok.kind == Kind::Comma)
        out += ',';
    }
    return out;
  } else {
    out = FormatNumber(magnitude, sec);
  }
  // Only the single-section case sets minus, so the section of a negative value in a multi-section
  // code adds no sign here.
  if (minus && HasNonZeroDigit(out)) out.insert(0, "-");
  return out;
}

// No less than Displayed(value, ...).size(): the section's own characters
// plus room for the digits the value has.
std::size_t DisplayedBound(double value, const ParsedCode& code) {
  // Non-finite values fall back to kGeneralBound, matching Displayed's general path for them.
  if (!std::isfinite(value)) return kGeneralBound;
  bool minus = false;
  const Section& sec = SectionFor(code, value, minus);
  std::size_t fixed = 1;  // a minus
  std::size_t digitSlots = 0, percents = 0, generals = 0;
  bool exponent = false;
  // Every token counts its text plus one character; date tokens add room for their longest output,
  // such as a month name or the hour count of [h] at 9999-12-31.
  for (const auto& tok : sec.tokens) {
    fixed += tok.text.size() + 1;
    switch (tok.kind) {
      case Kind::Digit: ++digitSlots; break;
      case Kind::Percent: ++percents; break;
      case Kind::General: ++generals; break;
      case Kind::Exp: exponent = true; break;
      // The longest each can show: a month or weekday name, 오전/오후, the
      // hours of 9999-12-31, a padded count.
      case Kind::Month: case Kind::Day: case Kind::KoreanWeekday: case Kind::AmPm: fixed += 9; break;
      case Kind::Year: case Kind::Hour: case Kind::Minute: case Kind::Second: case Kind::SubSecond:
      case Kind::Elapsed: fixed += static_cast<std::size_t>(tok.len) + 16; break;
      default: break;
    }
  }
  fixed += generals * kGeneralBound;
  // Integer digits of the value as shown (scaled by percent signs), with a
  // grouping comma for every three; the exponent form keeps to its slots.
  std::size_t digits = kGeneralBound;
  // Without a date or exponent, the integer digits of the scaled value plus two, plus a third of
  // that for grouping commas: 1234567 gives 8 + 2 = 10. The percent count is capped at 200 and an
  // overflowing scale counts as 400 digits.
  if (!sec.date && !exponent) {
    const double scaled = std::fabs(value) * std::pow(100.0, static_cast<double>(std::min<std::size_t>(percents, 200)));
    digits = !std::isfinite(scaled) ? 400 : scaled < 10 ? 1 : static_cast<std::size_t>(std::log10(scaled)) + 2;
    digits += digits / 3;
  }
  // Example: 1234567 with "#,##0" gives fixed 6 (minus plus five tokens), 4 slots counted twice
  // and 10 digits: 6 + 8 + 10 + 8 = 32.
  return std::max(fixed + digitSlots * 2 + digits + 8, kGeneralBound);
}

}  // namespace

std::string FormatDisplayed(double value, std::string_view numberFormat, bool date1904) {
  return Displayed(value, ParseCode(numberFormat), date1904);
}

// One cache entry per style, created on first use by Of.
struct CellFormatter::Parsed {
  ParsedCode code;
  bool date = false;  // of the section for positive numbers, as IsDateFormat
};

CellFormatter::CellFormatter(const Workbook& book) : book_(book) {}
CellFormatter::~CellFormatter() = default;

const CellFormatter::Parsed& CellFormatter::Of(const Cell& cell) {
  // A style index outside the book's style list falls back to style 0, so the book must have at
  // least one style.
  const auto& styles = book_.Styles();
  const std::uint32_t style = cell.style < styles.size() ? cell.style : 0;
  // The cache grows to the style count and fills lazily, so each style's code is parsed once.
  // Entries are heap-allocated, so references handed out earlier stay valid when a later resize
  // moves the pointers.
  if (parsed_.size() < styles.size()) parsed_.resize(styles.size());
  auto& slot = parsed_[style];
  if (!slot) {
    slot = std::make_unique<Parsed>();
    slot->code = ParseCode(styles[style].numberFormat);
    slot->date = slot->code.sections.front().date;
  }
  return *slot;
}

std::string CellFormatter::Text(const Cell& cell, bool asDisplayed) {
  // Only numbers shown as displayed use the cached parse; every other case goes to CellText with
  // asDisplayed false, so a number then shows in the general form.
  if (cell.type == CellType::Number && asDisplayed) return Displayed(cell.number, Of(cell).code, book_.date1904);
  return CellText(book_, cell, false);
}

bool CellFormatter::IsDate(const Cell& cell) { return cell.type == CellType::Number && Of(cell).date; }

// Gives 0 for empty cells, the byte length for text and error cells, and a bound from
// DisplayedBound for numbers shown as displayed.
std::size_t CellFormatter::TextBound(const Cell& cell, bool asDisplayed) {
  switch (cell.type) {
    case CellType::Empty:
      return 0;
    case CellType::Text:
    case CellType::Error:
      return cell.text.size();
    case CellType::Boolean:
      // Five covers "FALSE", the longer of the two boolean texts.
      return 5;
    case CellType::Number:
      return asDisplayed ? DisplayedBound(cell.number, Of(cell).code) : kGeneralBound;
  }
  return 0;
}

std::string CellText(const Workbook& book, const Cell& cell, bool asDisplayed) {
  switch (cell.type) {
    case CellType::Empty:
      return {};
    case CellType::Text:
      return cell.text;
    case CellType::Error:
      return cell.text;
    case CellType::Boolean:
      // A boolean is stored in number, and any non-zero value counts as TRUE.
      return cell.number != 0 ? "TRUE" : "FALSE";
    case CellType::Number:
      // Unlike CellFormatter, this parses the style's format code again on every call.
      if (asDisplayed) return FormatDisplayed(cell.number, book.StyleOf(cell).numberFormat, book.date1904);
      return text::FormatGeneral(cell.number);
  }
  return {};
}

}  // namespace kestrova::workbook
