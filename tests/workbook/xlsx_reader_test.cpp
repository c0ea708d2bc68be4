/*
 * Checks the .xlsx reader end to end against fixture files: sheets and their states, cell values
 * as plain and displayed text, styles, merges, column and row sizes, the 1904 date system, strings
 * of several kinds, and the refusal of damaged or hostile files with a Korean message. Each test
 * reads a fixture through ReadXlsx or ReadWorkbook and inspects the resulting Workbook, reaching
 * cells by name through At and StyleAt. The limit test walks the shared list of limit cases and
 * reads each fixture twice, once under the default limits and once with one limit lowered. The
 * ReadWorkbook test writes its bytes to temporary files that the fixture class deletes after the
 * test.
 */
#include "workbook/xlsx_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "workbook/number_format.h"
#include "workbook/xlsx_limit_cases.h"
#include "workbook/workbook_io.h"

namespace fs = std::filesystem;
namespace kw = kestrova::workbook;

namespace {

// Fixtures: tests/fixtures/make_xlsx_fixtures.py (openpyxl, and zip edits of
// openpyxl files for what openpyxl does not write).
fs::path Fixture(const std::string& name) { return fs::path(KESTROVA_FIXTURES) / name; }

// Turns a name such as "C3" into row and column through ParseCellName and looks the cell up. A
// name that does not parse fails the test. A cell the sheet does not hold comes back as a default
// Cell, so callers get a reference in every case and a missing cell reads as empty.
const kw::Cell& At(const kw::Sheet& sheet, const std::string& ref) {
  // Static, so the reference returned for a missing cell outlives the call.
  static const kw::Cell empty;
  int row = 0, col = 0;
  EXPECT_TRUE(kw::ParseCellName(ref, row, col)) << ref;
  const kw::Cell* cell = sheet.Find(row, col);
  return cell != nullptr ? *cell : empty;
}

// Looks only at the first sheet, so every ref passed here names a cell of sheet 0.
const kw::Style& StyleAt(const kw::Workbook& book, const std::string& ref) {
  return book.StyleOf(At(book.sheets[0], ref));
}

class XlsxReaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& p : temp_) fs::remove(p);
  }
  // The process id in the name keeps test processes running at the same time from writing over
  // each other's files. Each path is recorded so that TearDown removes it even when the test stops
  // early.
  fs::path Temp(const std::string& name, std::string_view bytes) {
    const auto p = fs::temp_directory_path() / ("kestrova-xlsx-" + std::to_string(::getpid()) + "-" + name);
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before the reader opens it.
    std::ofstream(p, std::ios::binary) << bytes;
    temp_.push_back(p);
    return p;
  }
  std::vector<fs::path> temp_;
};

TEST_F(XlsxReaderTest, SheetsKeepNamesHiddenStatesAndTheActiveOne) {
  const auto book = kw::ReadXlsx(Fixture("xlsx_styled.xlsx"));
  ASSERT_EQ(book.sheets.size(), 4u);
  const char* names[] = {"명단", "점수", "비고", "내부"};
  // Paired with names by index; a sheet in either hidden state reads as hidden.
  const bool hidden[] = {false, false, true, true};  // "hidden" and "veryHidden"
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(book.sheets[i].name, names[i]);
    EXPECT_EQ(book.sheets[i].hidden, hidden[i]) << names[i];
  }
  // Zero-based, so the second sheet, "점수", is the active one.
  EXPECT_EQ(book.activeSheet, 1);
  EXPECT_FALSE(book.date1904);
}

TEST_F(XlsxReaderTest, ValuesComeWithTheirFormatsPlainAndDisplayed) {
  const auto book = kw::ReadXlsx(Fixture("xlsx_styled.xlsx"));
  const auto& sheet = book.sheets[0];
  const struct {
    const char* ref;
    kw::CellType type;
    const char* plain;
    const char* displayed;
  } cases[] = {
      {"A3", kw::CellType::Text, "230001", "230001"},  // a text of digits stays a text
      {"B3", kw::CellType::Text, "김민준", "김민준"},
      {"C3", kw::CellType::Number, "87.5", "87.50"},
      {"D3", kw::CellType::Number, "1234567.891", "1,234,567.89"},
      {"E3", kw::CellType::Number, "0.875", "87.5%"},
      {"F3", kw::CellType::Number, "45000", "2023-03-15"},
      {"G3", kw::CellType::Number, "45000.6041666667", "2023-03-15 14:30"},
      {"H3", kw::CellType::Boolean, "TRUE", "TRUE"},
      {"I3", kw::CellType::Number, "45000", "2023-03-15"},  // built-in id 14: the short date
      {"J3", kw::CellType::Number, "1234.5", "합계 1,235원"},
  };
  // Each cell is checked twice: false gives the value without its number format, true applies the
  // format, so 0.875 under a percent format shows as "87.5%".
  for (const auto& c : cases) {
    const auto& cell = At(sheet, c.ref);
    EXPECT_EQ(cell.type, c.type) << c.ref;
    EXPECT_EQ(kw::CellText(book, cell, false), c.plain) << c.ref;
    EXPECT_EQ(kw::CellText(book, cell, true), c.displayed) << c.ref;
  }
}

TEST_F(XlsxReaderTest, FontsFillsAlignmentAndBorders) {
  const auto book = kw::ReadXlsx(Fixture("xlsx_styled.xlsx"));
  EXPECT_EQ(book.Styles()[0].font.name, "Calibri");  // openpyxl's normal font is the default style

  const auto& title = StyleAt(book, "A1");
  EXPECT_EQ(title.font.name, "굴림");
  EXPECT_EQ(title.font.size, 14);
  EXPECT_TRUE(title.font.bold);
  EXPECT_EQ(title.fill, kw::Rgb{0xFFFF00});
  EXPECT_EQ(title.hAlign, kw::HAlign::Center);
  EXPECT_EQ(title.vAlign, kw::VAlign::Center);

  const auto& header = StyleAt(book, "A2");
  EXPECT_TRUE(header.font.bold && header.font.italic);
  EXPECT_EQ(header.font.color, kw::Rgb{0xFFFFFF});
  EXPECT_EQ(header.fill, kw::Rgb{0x4472C4});  // theme accent 1
  EXPECT_EQ(header.borders.left, kw::BorderStyle::Thin);
  EXPECT_EQ(header.borders.top, kw::BorderStyle::Thin);
  EXPECT_EQ(header.borders.bottom, kw::BorderStyle::Double);
  EXPECT_EQ(header.borders.color, kw::Rgb{0x0000FF});

  const auto& name = StyleAt(book, "B3");
  EXPECT_EQ(name.font.color, kw::Rgb{0xFF0000});
  EXPECT_TRUE(name.font.underline && name.font.strikeOut);
  EXPECT_FALSE(name.font.bold);
  EXPECT_EQ(name.hAlign, kw::HAlign::Left);
  EXPECT_EQ(StyleAt(book, "C3").hAlign, kw::HAlign::Right);

  const auto& tall = StyleAt(book, "A5");
  EXPECT_EQ(tall.fill, kw::Rgb{0xFF0000});  // palette index 10
  EXPECT_EQ(tall.vAlign, kw::VAlign::Top);
  EXPECT_TRUE(tall.wrap);
  EXPECT_EQ(StyleAt(book, "B5").fill, kw::Rgb{0xF6BE98});  // accent 2 lightened by half (colorsys)
}

TEST_F(XlsxReaderTest, MergesColumnWidthsAndRowHeights) {
  const auto book = kw::ReadXlsx(Fixture("xlsx_styled.xlsx"));
  const auto& sheet = book.sheets[0];
  // Ranges are zero-based: {0, 0, 0, 2} covers A1:C1 and {4, 0, 5, 0} covers A5:A6.
  EXPECT_EQ(sheet.merges, (std::vector<kw::Range>{{0, 0, 0, 2}, {4, 0, 5, 0}}));
  // openpyxl writes width="20"; a spreadsheet shows that as 19.29 characters (140 px).
  EXPECT_DOUBLE_EQ(sheet.colWidths.at(0), 19.29);
  EXPECT_TRUE(sheet.hiddenCols.at(1));
  EXPECT_DOUBLE_EQ(sheet.rowHeights.at(0), 30);
  // A hidden row is kept with a height of 0, not left out of the map.
  EXPECT_DOUBLE_EQ(sheet.rowHeights.at(3), 0);  // hidden
  EXPECT_DOUBLE_EQ(sheet.defaultRowHeight, 15);
  EXPECT_DOUBLE_EQ(sheet.defaultColWidth, 8.43);
}

TEST_F(XlsxReaderTest, The1904DateSystem) {
  const auto book = kw::ReadXlsx(Fixture("xlsx_date1904.xlsx"));
  ASSERT_TRUE(book.date1904);
  const auto& sheet = book.sheets[0];
  // The stored serial differs from the 1900 system's by 45000 − 43538 = 1462 days, yet it shows
  // the same date.
  EXPECT_EQ(At(sheet, "A1").number, 43538);  // 2023-03-15 is 45000 in the 1900 system
  EXPECT_EQ(kw::CellText(book, At(sheet, "A1"), true), "2023-03-15");
  EXPECT_EQ(kw::CellText(book, At(sheet, "A2"), true), "2023-03-15 06:00");
  // Without a date format the serial shows as a plain number.
  EXPECT_EQ(kw::CellText(book, At(sheet, "A3"), true), "1.5");
}

TEST_F(XlsxReaderTest, SharedInlineAndRichStringsFormulaResultsAndCellsWithoutReferences) {
  // The workbook part is xl/book.xml here, reached by an absolute target from
  // the package relationships; its sheets by relative ones.
  const auto book = kw::ReadXlsx(Fixture("xlsx_crafted.xlsx"));
  ASSERT_EQ(book.sheets.size(), 1u);
  const auto& sheet = book.sheets[0];
  const struct {
    const char* ref;
    kw::CellType type;
    const char* text;
  } cases[] = {
      {"A1", kw::CellType::Text, "응시번호"},
      {"B1", kw::CellType::Text, "소방 공무원"},     // rich-text runs joined
      {"C1", kw::CellType::Text, "東京"},            // the phonetic reading is not part of the text
      {"D1", kw::CellType::Text, "첫줄\r\n둘째줄"},  // _x000D_ escape
      {"E1", kw::CellType::Text, "a_x0041_b"},       // _x005F_ is an escaped underscore
      {"A2", kw::CellType::Text, "인라인 굵게"},
      {"B2", kw::CellType::Number, "3"},   // cached result of =1+2
      {"C2", kw::CellType::Text, "합계"},  // cached text result
      {"D2", kw::CellType::Boolean, "TRUE"},
      {"E2", kw::CellType::Error, "#DIV/0!"},
      {"F2", kw::CellType::Empty, ""},     // a formula never computed
      {"A3", kw::CellType::Number, "10"},  // row and cells placed by position
      {"B3", kw::CellType::Number, "20"},
      {"E3", kw::CellType::Number, "50"},
      {"F3", kw::CellType::Number, "60"},
      {"B5", kw::CellType::Number, "45000.5"},  // an ISO date cell
      {"C5", kw::CellType::Text, "漢字"},
  };
  for (const auto& c : cases) {
    const auto& cell = At(sheet, c.ref);
    EXPECT_EQ(cell.type, c.type) << c.ref;
    EXPECT_EQ(kw::CellText(book, cell, false), c.text) << c.ref;
  }
  // Of two overlapping merged ranges the upper one stays.
  EXPECT_EQ(sheet.merges, (std::vector<kw::Range>{{9, 0, 10, 1}, {9, 3, 10, 3}}));
}

TEST_F(XlsxReaderTest, DamagedAndHostileFilesStopWithAKoreanMessage) {
  const struct {
    const char* fixture;
    const char* says;
  } cases[] = {
      {"xlsx_bad_not_xml_sheet.xlsx", "XML이 올바르지 않습니다"},
      {"xlsx_bad_truncated.xlsx", "잘렸습니다"},
      {"xlsx_bad_missing_workbook.xlsx", "통합 문서 본문"},
      {"xlsx_bad_bomb_declared.xlsx", "지나치게 커지는"},  // claims 3 GiB
      {"xlsx_bad_bomb_ratio.xlsx", "압축률이 비정상적으로 높은"},  // inflates at more than 1000:1
      {"xlsx_bad_long_attribute.xlsx", "지나치게 긴 태그나 주석"},  // a 16 MiB attribute
      {"xlsx_bad_shared_strings.xlsx", "압축률이 비정상적으로 높은"},  // four million empty strings
      {"xlsx_bad_cell_outside.xlsx", "시트 범위(1,048,576행 × 16,384열)를 벗어납니다"},
      {"xlsx_bad_row_outside.xlsx", "시트 범위"},
      {"xlsx_bad_merge_outside.xlsx", "시트 범위"},
      {"xlsx_bad_deep.xlsx", "깊게 중첩"},
      {"xlsx_bad_entities.xlsx", "DTD"},
  };
  // Only WorkbookError is caught; any other exception leaves the loop and fails the test.
  for (const auto& c : cases) {
    try {
      kw::ReadXlsx(Fixture(c.fixture));
      ADD_FAILURE() << c.fixture << " was read";
    } catch (const kw::WorkbookError& e) {
      const std::string what = e.what();
      // rfind with a start position of 0 can only match at the front, so this checks that the
      // message begins with the common prefix.
      EXPECT_EQ(what.rfind("엑셀 파일을 읽을 수 없습니다: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << c.fixture << ": " << what;
    }
  }
}

TEST_F(XlsxReaderTest, EveryLimitStopsTheReadWhenReached) {
  // "(read)" stands for a read that succeeded; it contains no case's text, so the lowered check
  // below fails when a read gets through.
  auto messageOf = [](const char* fixture, const kw::XlsxLimits& limits) -> std::string {
    try {
      kw::ReadXlsx(Fixture(fixture), limits);
    } catch (const kw::WorkbookError& e) {
      return e.what();
    }
    return "(read)";
  };
  // Checks both sides of each limit. For example, the lying bomb is read under the default limits,
  // but with maxPartBytes at 16 KiB its 48 KiB of inflated output is refused.
  for (const auto& c : kw::test::XlsxLimitCases()) {
    // Under the usual limits the file is not refused for this reason: only
    // the lowered limit can make the difference.
    const std::string usual = messageOf(c.fixture, kw::XlsxLimits{});
    EXPECT_EQ(usual.find(c.says), std::string::npos) << c.says << ": " << usual;
    kw::XlsxLimits limits;
    c.lower(limits);
    const std::string lowered = messageOf(c.fixture, limits);
    EXPECT_NE(lowered.find(c.says), std::string::npos) << c.says << ": " << lowered;
  }
}

TEST_F(XlsxReaderTest, StylesShareTheirFormatCode) {
  // 2000 styles with a font each and one format code of 1000 bytes: the code
  // is kept once, not once a style.
  const auto book = kw::ReadXlsx(Fixture("xlsx_hostile_formats.xlsx"));
  // One default style plus the 2000 styles of the fixture.
  ASSERT_EQ(book.Styles().size(), 2001u);
  const std::string& code = book.Styles()[1].numberFormat;
  EXPECT_EQ(code.size(), 1000u);
  // Compares addresses, not contents: every style's code is the same string object as style 1's,
  // which is what proves it is kept once.
  for (std::size_t i = 2; i < book.Styles().size(); ++i) EXPECT_EQ(&book.Styles()[i].numberFormat.str(), &code) << i;
  EXPECT_EQ(kw::CellText(book, At(book.sheets[0], "A1"), true), std::string(997, 'X') + "1");
}

TEST_F(XlsxReaderTest, ColumnSettingsOverlapAsInTheFile) {
  // 10,000 settings over every column, widths 1 to 50 in turn: the last is 50.
  const auto book = kw::ReadXlsx(Fixture("xlsx_hostile_col_ranges.xlsx"));
  const auto& widths = book.sheets[0].colWidths;
  // All 16,384 columns get an entry, and the later settings overwrite the earlier ones, so the
  // first and the last column both end at width 50.
  ASSERT_EQ(widths.size(), 16384u);
  EXPECT_DOUBLE_EQ(widths.begin()->second, 49.29);  // width="50" as a spreadsheet shows it
  EXPECT_DOUBLE_EQ(widths.rbegin()->second, 49.29);

  using R = kw::Sheet::ColumnRange;
  kw::Sheet sheet;
  // Ranges apply in order. A width overwrites the width of each column in the range, and a range
  // with no width only marks its columns hidden. Traced: 0–9 get 5; 3–4 are hidden; 2–5 become 7;
  // 8–12 are hidden, with no widths for 10–12.
  const std::size_t added = sheet.ApplyColumnRanges({R{0, 9, 5.0, false}, R{3, 4, std::nullopt, true},
                                                     R{2, 5, 7.0, false}, R{8, 12, std::nullopt, true}});
  EXPECT_EQ(sheet.colWidths, (std::map<int, double>{{0, 5}, {1, 5}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 5}, {7, 5},
                                                    {8, 5}, {9, 5}}));
  EXPECT_EQ(sheet.hiddenCols, (std::map<int, bool>{{3, true}, {4, true}, {8, true}, {9, true}, {10, true},
                                                   {11, true}, {12, true}}));
  // Counts new map entries, not overwrites: 10 widths, then 2 hidden, then 0 (columns 2–5 already
  // had widths), then 5 hidden, for 17.
  EXPECT_EQ(added, 17u);
}

TEST_F(XlsxReaderTest, ReadWorkbookGoesByTheFirstBytes) {
  const std::string xlsx = [] {
    std::ifstream in(Fixture("xlsx_date1904.xlsx"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // A workbook saved under the legacy extension is still read.
  EXPECT_TRUE(kw::ReadWorkbook(Temp("renamed.xls", xlsx)).date1904);

  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"legacy.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       "파일 구조가 손상되었거나 잘렸습니다"},
      {"page.xls", "<html><body><table></table></body></html>", "엑셀 파일 형식이 아닙니다"},
      {"empty.xlsx", "", "엑셀 파일 형식이 아닙니다"},
      {"header-only.xlsx", std::string("PK\x03\x04", 4) + "garbage", "잘렸습니다"},
  };
  for (const auto& c : cases) {
    try {
      kw::ReadWorkbook(Temp(c.name, c.bytes));
      ADD_FAILURE() << c.name << " was read";
    } catch (const kw::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // A file that does not exist is reported as a WorkbookError as well.
  EXPECT_THROW(kw::ReadWorkbook(fs::temp_directory_path() / "kestrova-no-such-file.xlsx"), kw::WorkbookError);
}

}  // namespace
