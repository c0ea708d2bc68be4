/*
 * Tests the number-format code. FormatDisplayed renders a value in a format code; its last
 * argument picks the 1904 date system when true. DateSerial builds serials, BuiltInNumberFormat
 * maps built-in ids to codes, and IsDateFormat tells date and time codes from number codes.
 * CellText gives a cell's plain or displayed text. CellFormatter gives the same texts from formats
 * it parses once, together with TextBound, an upper limit on a text's length that an import can
 * check before making any text.
 */
#include "workbook/number_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw = kestrova::workbook;

namespace {

// Sections split by ';' apply to positive, negative, zero and text values, in that order. An empty
// zero section shows nothing, and a negative section without a minus sign prints the bare value,
// as in (5.00). "%" multiplies by 100, so 0.875 gives 88%, and a trailing comma divides by 1000.
// [Red] only colours, so the text is unchanged. "_)" leaves a space the width of ")", and a
// backslash or quotes print text as it is.
TEST(NumberFormat, ValuesAreShownAsTheirFormatSays) {
  // 45000 is 2023-03-15, a Wednesday.
  const struct {
    // A serial date in the 1900 system here. Serial 60 is the phantom 1900-02-29, 0.5 has no day
    // and shows 1900-01-00, and values before the first day or after 9999-12-31 show as plain
    // numbers.
    double value;
    // An empty code, "General" and "@" all show the value with at most 15 significant digits,
    // which is why 0.1 + 0.2 shows 0.3.
    const char* format;
    // Decimals round half away from zero on the value as displayed, so 2.675 gives 2.68 and -0.001
    // gives 0.00 with no sign. Seconds past the shown unit are cut, while 0.999999 rounds up to
    // the next midnight.
    const char* shown;
  } cases[] = {
      {1234.5, "General", "1234.5"},
      {0.1 + 0.2, "General", "0.3"},
      {123456789.123456789, "General", "123456789.123457"},  // 15 significant digits
      {1234.5, "@", "1234.5"},
      {1234.5, "", "1234.5"},
      {87.5, "0.00", "87.50"},
      {2.675, "0.00", "2.68"},  // rounded half away from zero, as displayed
      {-0.001, "0.00", "0.00"},
      {42, "000000", "000042"},
      {0.5, "#.00", ".50"},
      {1, "#.##", "1."},
      {1.5, "0.0#", "1.5"},
      {1234567.891, "#,##0", "1,234,568"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {-1234.5, "#,##0.00", "-1,234.50"},
      {0, "#,##0", "0"},
      {1500000, "#,##0,\"천원\"", "1,500천원"},  // a trailing comma divides by 1000
      {0.875, "0%", "88%"},
      {0.12345, "0.00%", "12.35%"},
      {12345, "0.00E+00", "1.23E+04"},
      {0.000123, "0.00E+00", "1.23E-04"},
      {5, "0.00;(0.00)", "5.00"},
      {-5, "0.00;(0.00)", "(5.00)"},
      {0, "0.00;(0.00);\"-\"", "-"},
      {0, "0;-0;;@", ""},
      {-5, "[Red]0.00", "-5.00"},
      {-5, "0.00;[Red]-0.00", "-5.00"},
      {1234, "[$-412]#,##0", "1,234"},
      {1234, "[$₩-412]#,##0", "₩1,234"},
      {1234, "\\₩#,##0", "₩1,234"},
      {5, "0\"점\"", "5점"},
      {1234.5, "#,##0.00_);(#,##0.00)", "1,234.50 "},
      {-1234.5, "#,##0.00_);(#,##0.00)", "(1,234.50)"},
      {45000, "yyyy-mm-dd", "2023-03-15"},
      {45000, "yyyy/mm/dd", "2023/03/15"},
      {45000, "m/d/yy", "3/15/23"},
      {45000, "yy.mm.dd", "23.03.15"},
      {45000, "yyyy\"년\" m\"월\" d\"일\"", "2023년 3월 15일"},
      {45000, "ddd, mmm d", "Wed, Mar 15"},
      {45000, "dddd mmmm", "Wednesday March"},
      {45000, "aaa", "수"},
      {45000, "yyyy-mm-dd(aaaa)", "2023-03-15(수요일)"},
      {45000.6041666667, "yyyy-mm-dd hh:mm", "2023-03-15 14:30"},
      {0.75, "hh:mm:ss", "18:00:00"},
      {0.521, "h:mm", "12:30"},            // 12:30:14, minutes are cut, not rounded
      {0.999999, "hh:mm:ss", "00:00:00"},  // rounds to the next midnight
      {1.23456, "mm:ss.00", "37:45.98"},
      {45000.75, "h:mm AM/PM", "6:00 PM"},
      {0.5, "[$-412]AM/PM h:mm", "오후 12:00"},
      {1.5, "[h]:mm:ss", "36:00:00"},
      {45000.25, "[h]:mm", "1080006:00"},
      {1, "yyyy-mm-dd", "1900-01-01"},
      {60, "yyyy-mm-dd", "1900-02-29"},  // the 1900 system's phantom day
      {61, "yyyy-mm-dd", "1900-03-01"},
      {0.5, "yyyy-mm-dd", "1900-01-00"},
      {-1, "yyyy-mm-dd", "-1"},        // no date before the first: the number
      {3e6, "yyyy-mm-dd", "3000000"},  // nor after 9999-12-31
  };
  // false selects the 1900 date system for every case in the table.
  for (const auto& c : cases)
    EXPECT_EQ(kw::FormatDisplayed(c.value, c.format, false), c.shown) << c.value << " in " << c.format;
}

// Serial 0 is 1904-01-01 in the 1904 system. The same date is 1462 lower there than in the 1900
// system: 45000 - 1462 = 43538. DateSerial's fourth argument is the fraction of the day, and
// 1900-02-28 is 59 because serial 60 is the phantom day.
TEST(NumberFormat, The1904SystemCountsFrom1904) {
  EXPECT_EQ(kw::FormatDisplayed(0, "yyyy-mm-dd", true), "1904-01-01");
  EXPECT_EQ(kw::FormatDisplayed(43538.25, "yyyy-mm-dd hh:mm", true), "2023-03-15 06:00");
  EXPECT_EQ(kw::DateSerial(2023, 3, 15, 0, true), 43538);
  EXPECT_EQ(kw::DateSerial(2023, 3, 15, 0.5, false), 45000.5);
  EXPECT_EQ(kw::DateSerial(1900, 2, 28, 0, false), 59);
}

// Ids with no built-in code, such as 23 and 164, give an empty string. Id 14 gives yyyy-mm-dd.
TEST(NumberFormat, BuiltInIdsAndDateCodes) {
  const struct {
    int id;
    const char* code;
  } ids[] = {{0, "General"},          {3, "#,##0"},      {10, "0.00%"}, {14, "yyyy-mm-dd"}, {20, "h:mm"},
             {22, "yyyy-mm-dd h:mm"}, {46, "[h]:mm:ss"}, {49, "@"},     {23, ""},           {164, ""}};
  for (const auto& c : ids) EXPECT_EQ(kw::BuiltInNumberFormat(c.id), c.code) << c.id;

  // A "d" inside quotes is literal text and [Red] is a colour, so neither makes a date. Elapsed
  // [h] and mm:ss do count as time codes.
  const struct {
    const char* code;
    bool date;
  } codes[] = {{"yyyy-mm-dd", true}, {"h:mm", true},    {"[h]:mm", true},      {"mm:ss", true}, {"0.00", false},
               {"General", false},   {"\"d\"0", false}, {"[Red]#,##0", false}, {"@", false}};
  for (const auto& c : codes) EXPECT_EQ(kw::IsDateFormat(c.code), c.date) << c.code;
}

// Plain text ignores the number format; displayed text applies the style's format. A default Cell
// is empty in both modes, booleans show TRUE or FALSE from number 1 or 0, and an error shows its
// own text.
TEST(NumberFormat, CellTextByCellType) {
  kw::Workbook book;
  kw::Style dateStyle;
  dateStyle.numberFormat = "yyyy-mm-dd";
  const auto date = book.Intern(dateStyle);
  const struct {
    kw::Cell cell;
    const char* plain;
    const char* displayed;
  } cases[] = {
      {kw::Cell{}, "", ""},
      {kw::Cell{kw::CellType::Text, 0, 0, "0012"}, "0012", "0012"},
      {kw::Cell{kw::CellType::Number, date, 45000, ""}, "45000", "2023-03-15"},
      {kw::Cell{kw::CellType::Number, 0, 1.0 / 3, ""}, "0.333333333333333", "0.333333333333333"},
      {kw::Cell{kw::CellType::Boolean, 0, 1, ""}, "TRUE", "TRUE"},
      {kw::Cell{kw::CellType::Boolean, 0, 0, ""}, "FALSE", "FALSE"},
      {kw::Cell{kw::CellType::Error, 0, 0, "#N/A"}, "#N/A", "#N/A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kw::CellText(book, c.cell, false), c.plain);
    EXPECT_EQ(kw::CellText(book, c.cell, true), c.displayed);
  }
}

// For every format, value and mode, the formatter's text must fit within TextBound and equal
// CellText's result. The values include huge, tiny and negative magnitudes and the largest double,
// so a bound that is short for any of them shows up here.
TEST(NumberFormat, CellTextsAreNeverLongerThanTheirBound) {
  // The bound is what an import counts before it makes any text.
  kw::Workbook book;
  std::vector<std::uint32_t> styles;
  for (const char* format :
       {"General", "@", "", "0", "0.00", "#,##0.00", "0%", "0.00%%%", "0.00E+00", "##0.0E+0", "# ?/?",
        "\"합계 \"#,##0\"원\"", "???,???.??", "0;-0;;@", "General\" 점\"", "yyyy-mm-dd", "dddd, mmmm d yyyy",
        "yyyy-mm-dd(aaaa) AM/PM h:mm:ss.000", "[h]:mm:ss", "[s]", "[$₩-412]#,##0", "#,##0,,", "\"-\"",
        "dddd mmmm dddd mmmm dddd mmmm"}) {
    kw::Style s;
    s.numberFormat = format;
    styles.push_back(book.Intern(s));
  }
  kw::CellFormatter formatter(book);
  for (const std::uint32_t style : styles) {
    // 45182 is 2023-09-13, a Wednesday: the longest names.
    for (const double value : {0.0, 1.0, -1.5, 0.875, 87.5, 1234567.891, -0.000123, 45000.6041666667, 45182.9, 2958465.99,
                               1e15, -1e300, 1e-300, 1.7976931348623157e308}) {
      // The braces give an empty text; only the number and the style matter for a Number cell.
      const kw::Cell cell{kw::CellType::Number, style, value, {}};
      for (const bool displayed : {false, true}) {
        const std::string text = formatter.Text(cell, displayed);
        EXPECT_LE(text.size(), formatter.TextBound(cell, displayed))
            << book.Styles()[style].numberFormat << " " << value << ": " << text;
        EXPECT_EQ(text, kw::CellText(book, cell, displayed));  // the same texts, the format parsed once
      }
    }
  }
}

}  // namespace
