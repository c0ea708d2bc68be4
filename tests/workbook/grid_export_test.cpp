/*
 * Tests the free export functions. LooksLikeNumber decides which texts become numbers. XLSExport
 * writes a SheetGrid to a file or into a held Workbook. GridToSheet converts grid pixels and
 * blue-green-red colours into sheet units. GridExportOptions' first flag turns number-like texts
 * into numbers and its second carries the grid's look: merges, fills, fonts, alignment, sizes and
 * hidden rows and columns. Files are read back with openpyxl through the probe, and tests that
 * need it are skipped when it is missing.
 */
#include "workbook/grid_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "python_probe.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;
using probe::Check;
using probe::kXlsxProbe;
using probe::ScratchFolder;

#define REQUIRE_OPENPYXL() \
  KESTROVA_REQUIRE_ORACLE(probe::HaveOpenpyxl(), "/usr/bin/python3 with openpyxl is needed to read the file back")

TEST(LooksLikeNumber, TakesWhatASpreadsheetTakesAsANumber) {
  struct Case {
    std::string text;
    double value;
  };
  // Commas must group digits by threes, and a trailing percent divides by 100. For example,
  // "1,000%" is 1000/100 = 10 and "-1.5 %" is -0.015. Surrounding blanks are allowed.
  const std::vector<Case> numbers = {
      {"0", 0},          {"12", 12},       {" 12 ", 12},         {"\t42", 42},          {"-3.5", -3.5},
      {"+7", 7},         {"-0", 0},        {"0012", 12},         {"1,234", 1234},       {"-1,234,567.5", -1234567.5},
      {"999,999", 999999}, {"12%", 0.12},  {"-1.5 %", -0.015},   {"1,000%", 10},        {".5", 0.5},
      {"5.", 5},         {"1e3", 1000},    {"1.5E-3", 0.0015},   {"2E+2", 200},         {"123456789012345678", 123456789012345678.0},
  };
  for (const auto& c : numbers) {
    double v = -99;
    EXPECT_TRUE(LooksLikeNumber(c.text, v)) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
  }
  // The rejects include wrong comma groups ("1,23", "12,3456"), dates, times, fractions, currency
  // signs, hex, inf and nan. They also include an exponent too large for a double ("1e400") and
  // full-width digits.
  const std::vector<std::string> texts = {
      "",     " ",      "-",       "+",        ".",        "%",          "1,23",       "12,3456",   ",123",
      "1,,234", "1.234,5", "1,234e5x", "2023-05-16", "2023.05.16", "12:30",  "1/2",        "₩1000",     "$5",
      "(123)", "1e",    "e5",      "1e+",      "0x1A",     "inf",        "nan",        "12a",       "1 234",
      "- 5",  "1e400",  "1.2.3",   "홍길동",   "12%%",     "%12",        "1-2",        "--1",       "１２",
  };
  for (const auto& t : texts) {
    double v = -99;
    EXPECT_FALSE(LooksLikeNumber(t, v)) << "'" << t << "'";
    // A rejected text must leave the output value untouched.
    EXPECT_EQ(v, -99) << "'" << t << "' changed the value";
  }
}

// A small applicant list with a look of its own:
//   A1 "응시번호", B1:C1 merged "성명/점수" header, D1 "비율"
//   A2 "0012" centred, B2 "홍길동" red fill + blue bold italic font,
//   C2 "1,234" in 바탕체 14, D2 "12%"; A3 "1001", B3 "김철수", C3 "87.5" right-aligned.
grid::SheetGrid SampleGrid() {
  grid::SheetGrid g(4, 3);
  g.SetRows(0, {"응시번호", "성명", "", "비율"});
  g.SetRows(1, {"0012", "홍길동", "1,234", "12%"});
  g.SetRows(2, {"1001", "김철수", "87.5", ""});
  g.MergeCells(1, 0, 2, 1);
  g.SetAlignments(0, 1, grid::Alignment::Center);
  g.SetColors(1, 1, grid::kClRed);          // 0xBBGGRR
  g.SetFontColors(1, 1, 0xFF0000);          // blue
  g.SetFontStyles(1, 1, grid::kBold | grid::kItalic);
  g.SetFontNames(2, 1, "바탕체");
  g.SetFontSizes(2, 1, 14);
  g.SetAlignments(2, 2, grid::Alignment::Right);
  g.SetColors(3, 2, 0xFFFFFF);              // an empty cell with a colour of its own
  // 124 pixels wide. Width 0 hides column D and height 0 hides row 3, which the look cases expect
  // as hidden.
  g.SetColWidths(1, 124);
  g.SetColWidths(3, 0);
  g.SetRowHeights(1, 40);
  g.SetRowHeights(2, 0);
  return g;
}

TEST(XLSExport, WritesTheGridWithTheChosenOptions) {
  REQUIRE_OPENPYXL();
  struct Case {
    std::string name;
    GridExportOptions options;
    std::vector<std::string> expected;  // one per expression below
  };
  const std::vector<std::string> exprs = {
      "wb.sheetnames",
      "[c.value for c in wb.active[2]]",
      "wb.active['C3'].value",
      "sorted(str(r) for r in wb.active.merged_cells.ranges)",
      "(wb.active['B2'].fill.fill_type, wb.active['B2'].fill.fgColor.rgb)",
      "(lambda f: (f.name, f.sz, f.b, f.i, f.color.rgb if f.color is not None and f.color.type == 'rgb' else None))"
      "(wb.active['B2'].font)",
      "(wb.active['C2'].font.name, wb.active['C2'].font.sz)",
      "(wb.active['A1'].font.name, wb.active['A1'].font.sz)",
      "(wb.active['A2'].alignment.horizontal, wb.active['C3'].alignment.horizontal)",
      "(wb.active.column_dimensions['B'].width, wb.active.column_dimensions['D'].hidden)",
      "(wb.active.row_dimensions[2].height, wb.active.row_dimensions[3].hidden)",
      "wb.active['D3'].fill.fgColor.rgb",
  };
  const std::string plainFont = "('맑은 고딕', 11.0, False, False, None)";
  // The option pairs follow the case names: {numbers, look}. Without the look, the merge, fill,
  // fonts and alignment are dropped; without numbers, every cell stays text.
  const std::vector<Case> cases = {
      {"default",
       {},
       {"['명단']", "['0012', '홍길동', '1,234', '12%']", "'87.5'", "[]", "(None, '00000000')", plainFont,
        "('맑은 고딕', 11.0)", "('맑은 고딕', 11.0)", "(None, None)", "(13.0, False)", "(None, False)", "'00000000'"}},
      {"numbers",
       {true, false},
       {"['명단']", "[12, '홍길동', 1234, 0.12]", "87.5", "[]", "(None, '00000000')", plainFont,
        "('맑은 고딕', 11.0)", "('맑은 고딕', 11.0)", "(None, None)", "(13.0, False)", "(None, False)", "'00000000'"}},
      {"look",
       {false, true},
       {"['명단']", "['0012', '홍길동', '1,234', '12%']", "'87.5'", "['B1:C1']", "('solid', 'FFFF0000')",
        "('굴림체', 9.0, True, True, 'FF0000FF')", "('바탕체', 14.0)", "('굴림체', 9.0)", "('center', 'right')",
        "(17.7109375, True)", "(30.0, True)", "'FFFFFFFF'"}},
      {"numbers and look",
       {true, true},
       {"['명단']", "[12, '홍길동', 1234, 0.12]", "87.5", "['B1:C1']", "('solid', 'FFFF0000')",
        "('굴림체', 9.0, True, True, 'FF0000FF')", "('바탕체', 14.0)", "('굴림체', 9.0)", "('center', 'right')",
        "(17.7109375, True)", "(30.0, True)", "'FFFFFFFF'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    XLSExport(SampleGrid(), dir / "list.xlsx", "명단", c.options);
    std::vector<Check> checks;
    for (std::size_t i = 0; i < exprs.size(); ++i) checks.push_back({exprs[i], c.expected[i]});
    EXPECT_PROBE(kXlsxProbe, dir / "list.xlsx", checks);
  }
}

TEST(GridToSheet, ConvertsSizesAndColours) {
  grid::SheetGrid g(6, 3);
  g.SetColWidths(0, 64);
  g.SetColWidths(1, 124);
  g.SetColWidths(2, 12);
  g.SetColWidths(3, 6);
  g.SetColWidths(4, 0);
  g.SetRowHeights(0, 20);
  g.SetRowHeights(1, 0);
  g.SetColors(0, 0, 0x563412);
  Workbook book;
  // Widths follow (pixels - 5) / 7 from 12 pixels up: 124 gives 17 and the default 64 gives 59/7.
  // Below that, 12 gives 1 and 6 gives 0.5. Heights become points at three quarters, so 20 pixels
  // is 15.
  const Sheet s = GridToSheet(g, book, GridExportOptions{false, true});
  EXPECT_EQ(s.colWidths.count(0), 0u);  // the default width is the sheet's default
  EXPECT_NEAR(s.defaultColWidth, 59.0 / 7, 1e-9);
  EXPECT_DOUBLE_EQ(s.colWidths.at(1), 17);
  EXPECT_DOUBLE_EQ(s.colWidths.at(2), 1);
  EXPECT_DOUBLE_EQ(s.colWidths.at(3), 0.5);
  EXPECT_TRUE(s.hiddenCols.at(4));
  EXPECT_DOUBLE_EQ(s.rowHeights.at(0), 15);
  EXPECT_DOUBLE_EQ(s.rowHeights.at(1), 0);
  EXPECT_DOUBLE_EQ(s.defaultRowHeight, 18);
  ASSERT_NE(s.Find(0, 0), nullptr);
  // 0x563412 in blue-green-red order becomes the fill Rgb 0x123456.
  EXPECT_EQ(book.StyleOf(*s.Find(0, 0)).fill, Rgb{0x123456});
}

TEST(XLSExport, IntoAHeldWorkbookReplacesOrAddsTheNamedSheet) {
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook book;
  book.sheets = {Sheet("원점수"), Sheet("Result")};
  book.sheets[0].At(0, 0) = Cell{CellType::Text, 0, 0, "그대로"};
  book.sheets[1].At(5, 5) = Cell{CellType::Text, 0, 0, "지워짐"};
  grid::SheetGrid g(2, 2);
  g.SetRows(0, {"새", "값"});

  // "RESULT" matches the held sheet "Result" regardless of letter case. That sheet is replaced and
  // takes the new spelling, so F6's old value is gone.
  XLSExport(g, book, dir / "b.xlsx", "RESULT");  // the same sheet in another letter case
  // A new name is appended and becomes the active sheet. 원점수 is left as it was.
  XLSExport(g, book, dir / "b.xlsx", "추가");
  const std::vector<Check> checks = {
      {"wb.sheetnames", "['원점수', 'RESULT', '추가']"},
      {"wb.active.title", "'추가'"},
      {"wb['원점수']['A1'].value", "'그대로'"},
      {"(wb['RESULT']['A1'].value, wb['RESULT']['F6'].value)", "('새', None)"},
  };
  EXPECT_PROBE(kXlsxProbe, dir / "b.xlsx", checks);
}

TEST(XLSExport, KeepsTheOtherSheetsOfAnExistingWorkbook) {
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook before;
  before.sheets = {Sheet("원점수"), Sheet("명단")};
  before.sheets[0].At(0, 0) = Cell{CellType::Number, 0, 95, ""};
  before.sheets[1].At(3, 3) = Cell{CellType::Text, 0, 0, "옛 값"};
  WriteXlsx(before, dir / "b.xlsx");
  {
    std::ofstream(dir / "not-a-workbook.xlsx") << "plain text";
  }
  grid::SheetGrid g(2, 1);
  g.SetRows(0, {"응시번호", "성명"});
  // An existing workbook keeps its other sheets; only 명단 is replaced.
  XLSExport(g, dir / "b.xlsx", "명단");
  // A file that cannot be read as a workbook is overwritten with a workbook holding just the new
  // sheet.
  XLSExport(g, dir / "not-a-workbook.xlsx", "명단");

  const std::vector<Check> kept = {
      {"wb.sheetnames", "['원점수', '명단']"},
      {"wb['원점수']['A1'].value", "95"},
      {"(wb['명단']['A1'].value, wb['명단']['D4'].value)", "('응시번호', None)"},
  };
  EXPECT_PROBE(kXlsxProbe, dir / "b.xlsx", kept);
  const std::vector<Check> replaced = {{"wb.sheetnames", "['명단']"}};
  EXPECT_PROBE(kXlsxProbe, dir / "not-a-workbook.xlsx", replaced);
}

TEST(XLSExport, InvalidSheetNameGivesAnErrorAndKeepsTheFile) {
  ScratchFolder dir;
  {
    std::ofstream(dir / "old.xlsx") << "old";
  }
  grid::SheetGrid g(2, 2);
  // Each of these names must throw WorkbookError, and the old file's bytes must stay as they were.
  for (const char* name : {"a/b", "[명단]", "'quoted'", "History"})
    EXPECT_THROW(XLSExport(g, dir / "old.xlsx", name), WorkbookError) << name;
  std::ifstream in(dir / "old.xlsx");
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "old");
}

}  // namespace
}  // namespace kestrova::workbook
