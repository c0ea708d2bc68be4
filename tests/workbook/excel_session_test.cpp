/*
 * Tests ExcelSession: exporting a SheetGrid into a workbook sheet, saving, choosing files, and
 * importing a sheet back into a grid. Export behaviour depends on ExportOptions, chiefly
 * transferMode 0 to 3 and the merge, colour, font and alignment switches. The fixture holds one
 * prompter, one options object and one session, so tests change options_ before calling Export.
 * CloseWorkbook is called between exports so the next OpenWorkbook starts afresh. Imports are
 * checked against ImportVisitingEveryCell, a cell-by-cell reference, and against size limits.
 * Saved files are read back with openpyxl when it is available.
 */
#include "workbook/excel_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "support/scripted_prompter.h"
#include "python_probe.h"
#include "text/number.h"
#include "workbook/number_format.h"
#include "workbook/workbook_io.h"
#include "workbook/xlsx_writer.h"

namespace fs = std::filesystem;
namespace kw = kestrova::workbook;
namespace kg = kestrova::grid;

namespace {

class ExcelSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named from the process id and the test name, so concurrent
    // runs and sibling tests never share files. Anything left by an earlier run is removed first.
    dir_ = fs::temp_directory_path() / ("kestrova-xs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens a new workbook (no file yet) and exports the grid into sheet 1.
  kw::Sheet& Export(const kg::SheetGrid& g) {
    // In every call shown, OpenWorkbook returns its second argument on success (0 here, 1 in the
    // extension test). ExportGrid returns the number of grid rows written.
    EXPECT_EQ(session_.OpenWorkbook((dir_ / "out.xlsx").string(), 0), 0);
    EXPECT_EQ(session_.ExportGrid(g, "", 1, "결과"), g.RowCount());
    return session_.workbook()->sheets[0];
  }
  const kw::Style& StyleAt(const kw::Sheet& s, int row, int col) {
    const kw::Cell* c = s.Find(row, col);
    // Sheet lookups take row then column, while grid setters take column then row. A cell the
    // sheet does not hold falls back to style 0.
    return session_.workbook()->Styles()[c ? c->style : 0];
  }
  static kg::SheetGrid HeaderGrid() {
    // Three columns by three rows; only row 0 is fixed, so it is the header and rows 1 and 2 are
    // body.
    kg::SheetGrid g(3, 3);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    g.SetRows(0, {"응시번호", "성명", "점수"});
    g.SetRows(1, {"0101", "홍길동", "95.5"});
    g.SetRows(2, {"0102", "김철수", "88"});
    return g;
  }

  fs::path dir_;
  kestrova::test::ScriptedPrompter prompter_;
  kw::ExportOptions options_;
  kw::ExcelSession session_{prompter_, options_};
};

TEST_F(ExcelSessionTest, HeaderRowsAreCentredBoldTextAndShaded) {
  const auto g = HeaderGrid();
  const kw::Sheet& s = Export(g);
  const auto& header = StyleAt(s, 0, 1);
  EXPECT_EQ(header.hAlign, kw::HAlign::Center);
  EXPECT_TRUE(header.font.bold);
  // The header's "@" number format keeps its cells as text.
  EXPECT_EQ(header.numberFormat, "@");
  EXPECT_EQ(header.fill, kw::kHeaderShade);
  const auto& body = StyleAt(s, 1, 1);
  EXPECT_FALSE(body.font.bold);
  EXPECT_FALSE(body.fill);
  EXPECT_EQ(body.font.name, "굴림체");
  EXPECT_EQ(body.borders.left, kw::BorderStyle::Thin);  // "셀 선그리기" is on by default
  // Typed values: numbers become numbers (leading zeros go, as typing does).
  EXPECT_EQ(s.Find(1, 0)->type, kw::CellType::Number);
  EXPECT_DOUBLE_EQ(s.Find(1, 2)->number, 95.5);
  EXPECT_EQ(s.Find(1, 1)->text, "홍길동");
}

TEST_F(ExcelSessionTest, WhiteFixedColourGivesAWhiteHeaderAndTextFormatKeepsTexts) {
  auto g = HeaderGrid();
  // A white fixed colour replaces the usual header shade. With textFormat on, "0101" stays text
  // with its leading zero instead of becoming 101.
  g.SetFixedColor(0xFFFFFF);
  options_.textFormat = true;
  const kw::Sheet& s = Export(g);
  EXPECT_EQ(StyleAt(s, 0, 0).fill, 0xFFFFFFu);
  EXPECT_EQ(s.Find(1, 0)->type, kw::CellType::Text);
  EXPECT_EQ(s.Find(1, 0)->text, "0101");
}

TEST_F(ExcelSessionTest, WholeSheetModeMergesOnlyWhenTheCellPassRuns) {
  auto g = HeaderGrid();
  // Grid column 1, row 0, two columns wide and one row high. That is sheet B1:C1, which is
  // Range{0,1,0,2} as first row, first column, last row, last column.
  g.MergeCells(1, 0, 2, 1);
  options_.mergeCells = false;
  EXPECT_TRUE(Export(g).merges.empty());
  // Closing lets the next Export open a fresh workbook with the changed options.
  session_.CloseWorkbook();

  options_.mergeCells = true;
  const kw::Sheet& s = Export(g);
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0], (kw::Range{0, 1, 0, 2}));
  EXPECT_EQ(s.Find(0, 1)->text, "성명");
  EXPECT_EQ(s.Find(0, 2)->type, kw::CellType::Empty);  // merging keeps the top-left value only
}

TEST_F(ExcelSessionTest, CellPassAppliesColoursFontsAndAlignmentInWholeSheetMode) {
  kg::SheetGrid g(2, 2);
  g.SetFixedRows(0);
  g.SetFixedCols(0);
  g.SetRows(0, {"a", "b"});
  g.SetRows(1, {"c", "d"});
  g.SetColors(0, 0, 0xFFFFFF);                 // white: left alone
  g.SetAlignments(0, 0, kg::Alignment::Right);
  // Grid colours are blue-green-red, so 0x0000FF becomes the red fill 0xFF0000 at sheet row 0,
  // column 1 (grid column 1, row 0).
  g.SetColors(1, 0, 0x0000FF);                 // red in blue-green-red order
  g.SetFontStyles(0, 1, kg::kBold | kg::kItalic);  // not exactly bold
  g.SetFontStyles(1, 1, kg::kBold);
  g.SetFontColors(1, 1, 0xFF0000);             // blue
  options_.cellColor = options_.alignments = options_.cellFont = true;
  const kw::Sheet& s = Export(g);
  EXPECT_FALSE(StyleAt(s, 0, 0).fill);
  EXPECT_EQ(StyleAt(s, 0, 0).hAlign, kw::HAlign::Right);
  EXPECT_EQ(StyleAt(s, 0, 1).fill, 0xFF0000u);
  // Sheet row 1, column 0 is grid column 0, row 1. Its bold-and-italic style does not come out
  // bold; only the style kBold alone does, at sheet row 1, column 1.
  EXPECT_FALSE(StyleAt(s, 1, 0).font.bold);
  EXPECT_TRUE(StyleAt(s, 1, 1).font.bold);
  EXPECT_EQ(StyleAt(s, 1, 1).font.color, 0x0000FFu);
}

TEST_F(ExcelSessionTest, RowModeMergesFromMarkersAfterAllRows) {
  kg::SheetGrid g(4, 3);
  g.SetFixedRows(1);
  g.SetFixedCols(0);
  g.MergeCells(1, 0, 2, 2);  // grid (1,0)-(2,1): sheet B1:C2
  g.SetCells(1, 0, "점수");
  g.SetCells(1, 2, "김철수홍길동");
  // Mode 1 writes row by row and builds merges from markers after all rows are in. The test
  // expects the header columns to get widths even though no width was set.
  options_.transferMode = 1;
  options_.mergeCells = true;
  const kw::Sheet& s = Export(g);
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0], (kw::Range{0, 1, 1, 2}));
  EXPECT_GT(s.colWidths.count(1), 0u);  // this mode always fits the header columns

  session_.CloseWorkbook();
  options_.mergeCells = false;
  EXPECT_TRUE(Export(g).merges.empty());
}

TEST_F(ExcelSessionTest, RowModeSkipsHiddenRows) {
  auto g = HeaderGrid();
  // A height of 0 hides grid row 1, so row mode skips it and sheet row 1 receives grid row 2
  // ("김철수").
  g.SetRowHeights(1, 0);
  options_.transferMode = 1;
  const kw::Sheet& s = Export(g);
  EXPECT_EQ(s.Find(1, 1)->text, "김철수");
}

TEST_F(ExcelSessionTest, CellModeMergesOnceAndUsesCellFonts) {
  kg::SheetGrid g(2, 4);
  g.SetFixedRows(0);
  g.SetFixedCols(0);
  // Grid column 0, row 0, one column wide and three rows high. This becomes A1:A3, Range{0,0,2,0},
  // merged once even though the cell pass visits every row.
  g.MergeCells(0, 0, 1, 3);  // three rows down
  g.SetCells(0, 0, "세로");
  g.SetCells(1, 1, "x");
  g.SetFontNames(1, 1, "바탕");
  g.SetFontSizes(1, 1, 14);
  options_.transferMode = 2;
  // Only sheet row 1, column 1 gets the grid cell's font; the row below keeps the default 굴림체.
  options_.cellFont = true;
  const kw::Sheet& s = Export(g);
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0], (kw::Range{0, 0, 2, 0}));
  EXPECT_EQ(s.Find(0, 0)->text, "세로");
  EXPECT_EQ(StyleAt(s, 1, 1).font.name, "바탕");
  EXPECT_DOUBLE_EQ(StyleAt(s, 1, 1).font.size, 14);
  EXPECT_EQ(StyleAt(s, 2, 1).font.name, "굴림체");
}

TEST_F(ExcelSessionTest, CellModePlacesPicturesForImageFilesOnly) {
  const fs::path png = dir_ / "photo.png";
  {
    // A 1x1 PNG.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
        0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
        0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  const fs::path csv = dir_ / "data.csv";
  // A readable file that is not an image: existence alone must not turn a path into a picture.
  std::ofstream(csv) << "secret";
  kg::SheetGrid g(2, 1);
  g.SetFixedRows(0);
  g.SetFixedCols(0);
  g.SetRows(0, {png.string(), csv.string()});
  options_.transferMode = 3;
  const kw::Sheet& s = Export(g);
  ASSERT_EQ(s.pictures.size(), 1u);
  EXPECT_EQ(s.pictures[0].row, 0);
  EXPECT_EQ(s.pictures[0].col, 0);
  EXPECT_EQ(s.Find(0, 0)->type, kw::CellType::Empty);
  // The picture's cell is left empty and its column and row are sized to the values checked here.
  EXPECT_DOUBLE_EQ(s.colWidths.at(0), 15);
  EXPECT_DOUBLE_EQ(s.rowHeights.at(0), 82);
  EXPECT_EQ(s.Find(0, 1)->text, csv.string());  // not a picture: stays text
}

TEST_F(ExcelSessionTest, SheetsAreAddedLastAndNamesFallBackToSheetNumber) {
  ASSERT_EQ(session_.OpenWorkbook((dir_ / "multi.xlsx").string(), 0), 0);
  kg::SheetGrid g(1, 1);
  g.SetCells(0, 0, "x");
  // Each ExportGrid adds the next sheet at the end and returns the single row written. The third
  // name repeats the first and the fourth holds "/", so both fall back to "Sheet" plus the sheet
  // number.
  EXPECT_EQ(session_.ExportGrid(g, "", 1, "원점수"), 1);
  EXPECT_EQ(session_.ExportGrid(g, "", 2, "과락자 산출"), 1);
  EXPECT_EQ(session_.ExportGrid(g, "", 3, "원점수"), 1);   // duplicate: refused
  EXPECT_EQ(session_.ExportGrid(g, "", 4, "a/b"), 1);      // forbidden character
  const auto& sheets = session_.workbook()->sheets;
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].name, "원점수");
  EXPECT_EQ(sheets[1].name, "과락자 산출");
  EXPECT_EQ(sheets[2].name, "Sheet3");
  EXPECT_EQ(sheets[3].name, "Sheet4");
  // Saving through a temporary file returns the final path and closes the session. Reading the
  // file back proves the names were stored.
  const std::string saved = session_.SaveWorkbookViaTemp("", true);
  EXPECT_EQ(saved, (dir_ / "multi.xlsx").string());
  EXPECT_FALSE(session_.IsOpen());
  const auto back = kw::ReadWorkbook(saved);
  ASSERT_EQ(back.sheets.size(), 4u);
  EXPECT_EQ(back.sheets[1].name, "과락자 산출");
}

TEST_F(ExcelSessionTest, ExportWithAFileNameOpensSavesAndKeepsTheDefaultSheetName) {
  auto g = HeaderGrid();
  const auto file = dir_ / "final.xlsx";
  // Given a file name, ExportGrid opens, writes, saves and closes by itself. The saved sheet keeps
  // the default name Sheet1, and the requested name stays only in SheetNameField.
  EXPECT_EQ(session_.ExportGrid(g, file.string(), 1, "최종점수"), 3);
  EXPECT_FALSE(session_.IsOpen());
  const auto back = kw::ReadWorkbook(file);
  EXPECT_EQ(back.sheets[0].name, "Sheet1");
  EXPECT_EQ(session_.SheetNameField(), "최종점수");
}

TEST_F(ExcelSessionTest, SaveAddsTheChosenExtensionAndReportsFailure) {
  // With no extension and format 1, saving appends .xlsx.
  ASSERT_EQ(session_.OpenWorkbook((dir_ / "list").string(), 1), 1);
  EXPECT_EQ(session_.SaveWorkbook("", false), (dir_ / "list.xlsx").string());
  EXPECT_TRUE(fs::exists(dir_ / "list.xlsx"));

  const auto blocked = dir_ / "no-such-folder" / "x.xlsx";
  // A folder that does not exist makes the save return an empty path and post exactly one message,
  // kSaveErrorMessage.
  EXPECT_EQ(session_.SaveWorkbook(blocked.string(), true), "");
  EXPECT_EQ(prompter_.Messages(), (std::vector<std::string>{std::string(kw::kSaveErrorMessage)}));

  kg::SheetGrid g(1, 1);
  session_.CloseWorkbook();
  // A save that fails is not reported as an export of the grid's rows.
  EXPECT_EQ(session_.ExportGrid(g, blocked.string(), 1, "x"), -1);
}

TEST_F(ExcelSessionTest, FileChoiceAsksBeforeReplacingAndAddsTheFilterExtension) {
  std::ofstream(dir_ / "old.xlsx") << "x";
  // The second WillSave argument picks the filter. Answering No to replacing old.xlsx makes the
  // choice return an empty path.
  prompter_.WillSave(dir_ / "old.xlsx", 1).WillAnswerNo();
  EXPECT_EQ(session_.ChooseWorkbookFile("SAVE"), "");
  EXPECT_TRUE(fs::exists(dir_ / "old.xlsx"));  // never deleted before the new file is written
  prompter_.WillSave(dir_ / "new", 2);
  // Filter 2 appends .xls to a name without an extension.
  EXPECT_EQ(session_.ChooseWorkbookFile("SAVE"), (dir_ / "new.xls").string());
  prompter_.WillCancelOpen();
  EXPECT_EQ(session_.ChooseWorkbookFile("open"), "");
}

TEST_F(ExcelSessionTest, ImportScansTheHeaderAndTransfersTheRest) {
  // 30 rows: a merged two-row header, then data; stop text "15".
  kw::Workbook wb;
  kw::Sheet& s = wb.sheets.emplace_back("점수");
  s.At(0, 0).type = kw::CellType::Text, s.At(0, 0).text = "응시\n번호";
  s.At(0, 1).type = kw::CellType::Text, s.At(0, 1).text = "점수";
  s.Merge({0, 1, 0, 3});
  s.Merge({0, 0, 1, 0});
  for (int c = 1; c <= 3; ++c) s.At(1, c).type = kw::CellType::Text, s.At(1, c).text = "과목" + std::to_string(c);
  for (int r = 2; r < 30; ++r)
    for (int c = 0; c <= 4; ++c) s.At(r, c).type = kw::CellType::Number, s.At(r, c).number = r * 10 + c;
  const auto file = dir_ / "in.xlsx";
  kw::WriteXlsx(wb, file);

  kg::SheetGrid g(2, 2);
  // The stop text "15" is numeric, so the first 15 sheet rows are scanned cell by cell and sheet
  // rows 15 to 29 come by the whole-range transfer. ImportSheet returns the grid's 30 rows.
  EXPECT_EQ(session_.ImportSheet(g, file, 0, "15"), 30);
  EXPECT_EQ(g.RowCount(), 30);
  EXPECT_EQ(g.Cells(0, 0), "응시번호");  // line feeds removed
  // GridRect is left, top, right, bottom. The header area B1:D1 becomes columns 1 to 3 of row 0,
  // and A1:A2 becomes column 0, rows 0 to 1.
  EXPECT_EQ(g.FullCell(2, 0), (kg::GridRect{1, 0, 3, 0}));
  EXPECT_EQ(g.FullCell(0, 1), (kg::GridRect{0, 0, 0, 1}));
  EXPECT_EQ(g.Cells(4, 0), "");  // the next value of row 1 would go to column 4
  // Sheet row 15, column 2 holds 15*10+2 = 152, the first row after the scan stopped.
  EXPECT_EQ(g.Cells(2, 15), "152");  // row 16 came by the whole-range transfer
  EXPECT_EQ(g.Cells(4, 29), "294");
}

TEST_F(ExcelSessionTest, ImportReportsMissingFilesAndSheets) {
  kg::SheetGrid g(2, 2);
  g.SetCells(0, 0, "keep");
  // A missing file returns -1 and leaves the grid's cells as they were.
  EXPECT_EQ(session_.ImportSheet(g, dir_ / "missing.xlsx", 0, ""), -1);
  EXPECT_EQ(g.Cells(0, 0), "keep");
  kw::Workbook wb;
  wb.sheets.emplace_back("one");
  kw::WriteXlsx(wb, dir_ / "one.xlsx");
  ASSERT_EQ(session_.OpenWorkbook((dir_ / "one.xlsx").string(), 0), 0);
  // A sheet index past the only sheet also returns -1 without touching the grid.
  EXPECT_EQ(session_.ImportSheet(g, dir_ / "one.xlsx", 3, ""), -1);
  EXPECT_EQ(g.Cells(0, 0), "keep");
}

TEST_F(ExcelSessionTest, ImportCellByCellMergesOnlyInModeTwo) {
  kw::Workbook wb;
  kw::Sheet& s = wb.sheets.emplace_back("s");
  s.At(0, 0).type = kw::CellType::Text, s.At(0, 0).text = "a";
  s.At(1, 2).type = kw::CellType::Text, s.At(1, 2).text = "z";
  s.Merge({0, 0, 0, 1});
  kw::WriteXlsx(wb, dir_ / "m.xlsx");
  for (int mode : {1, 2}) {
    options_.transferMode = mode;
    kg::SheetGrid g(1, 1);
    // The used range A1:C2 gives 2 rows in both modes. Only mode 2 copies the A1:B1 merge, so
    // FullCell(0,0) reaches column 1 only there.
    EXPECT_EQ(session_.ImportSheet(g, dir_ / "m.xlsx", 1, ""), 2);
    session_.CloseWorkbook();
    EXPECT_EQ(g.FullCell(0, 0).right, mode == 2 ? 1 : 0) << mode;
    EXPECT_EQ(g.Cells(2, 1), "z");
  }
}

// The import as described cell by cell over the whole used range: what the
// import, which visits only the cells a sheet holds, must give alike.
kg::SheetGrid ImportVisitingEveryCell(const kw::Workbook& wb, const kw::Sheet& sheet, std::string_view stopText,
                                      int mode) {
  // Builds, by brute force, the grid that ImportSheet should produce, starting from a 1x2 grid as
  // the tests do.
  kg::SheetGrid grid(1, 2);
  const auto used = sheet.UsedRange();
  // Row and column counts of the used range, or 0 for a sheet with no used range.
  const int rows = used ? used->lastRow + 1 - used->firstRow : 0;
  const int columns = used ? used->lastCol + 1 - used->firstCol : 0;
  // Text of one sheet cell by absolute row and column, or empty when the sheet holds none. Dates
  // always use their displayed text, and line feeds and carriage returns are removed.
  auto valueText = [&](int row, int col, bool displayed) {
    const kw::Cell* cell = sheet.Find(row, col);
    if (!cell) return std::string();
    const bool date = cell->type == kw::CellType::Number && kw::IsDateFormat(wb.StyleOf(*cell).numberFormat);
    std::string v = kw::CellText(wb, *cell, displayed || date);
    std::erase_if(v, [](char c) { return c == '\n' || c == '\r'; });
    return v;
  };
  // filled counts grid rows written so far; stopRow stays -1 when the scan never stops.
  int filled = 0, stopRow = -1;
  if (!stopText.empty()) {
    grid.Clear();
    // A numeric stop text gives a row count k, halved when it reaches the row total. For example,
    // 11 rows with "3" stop after the third scanned row. With k of 0, the joined text of each row
    // is searched for the stop text instead.
    int k = static_cast<int>(kestrova::text::LeadingNumber(stopText));
    if (k >= rows) k = rows / 2;
    // Each merged area is merged into the grid once, keyed by its top-left cell.
    std::set<std::pair<int, int>> seen;
    // The scan counts rows and columns from A1 but only as many as the used range has. For a used
    // range B2:H12 it covers A1:G11, so areas can cross its right edge.
    for (int i = 1; i <= rows; ++i) {
      int c = 0;
      std::string joined;
      for (int j = 1; j <= columns; ++j) {
        const std::string v = valueText(i - 1, j - 1, false);
        if (!v.empty()) grid.SetCells(c, filled, v);
        joined += v;
        if (const kw::Range* area = sheet.MergeAt(i - 1, j - 1)) {
          if (seen.insert({area->firstRow, area->firstCol}).second) {
            // The grid is grown first so the merge's bottom row exists.
            if (grid.RowCount() < area->lastRow + 1) grid.SetRowCount(area->lastRow + 1);
            grid.MergeCells(area->firstCol, area->firstRow, area->Cols(), area->Rows());
          }
          if (area->Cols() > 1) {
            // j is one-based, so setting it to lastCol+1 and then the loop's ++j resumes at the
            // column after the area. Later values move right by the area's width through c.
            j = area->lastCol + 1;
            c += area->Cols();
            continue;
          }
        }
        ++c;
      }
      if (grid.ColCount() < c) grid.SetColCount(c);
      if (grid.RowCount() < ++filled) grid.SetRowCount(filled);
      // stopRow takes the one-based row that stopped the scan, which as a zero-based sheet row is
      // the row after it.
      if ((k > 0 && i == k) || (k == 0 && joined.find(stopText) != std::string::npos)) {
        stopRow = i;
        break;
      }
    }
  }
  // Mode 0 copies a block of displayed texts. With no stop, it copies the whole used range from
  // its own corner after resetting the grid to 1x2. filled is not reset, so these rows follow any
  // the scan wrote. With a stop, it copies from stopRow to rows-1, starting at column A.
  if (mode == 0) {
    const bool whole = stopRow < 0;
    if (whole) grid.SetColCount(1), grid.SetRowCount(2);
    const int firstRow = whole ? (used ? used->firstRow : 0) : stopRow, firstCol = whole && used ? used->firstCol : 0;
    const int lastRow = whole ? (used ? used->lastRow : -1) : rows - 1;
    const int lastCol = whole ? (used ? used->lastCol : -1) : columns - 1;
    for (int r = firstRow; r <= lastRow; ++r, ++filled) {
      for (int f = 0; f <= lastCol - firstCol; ++f) grid.SetCells(f, filled, valueText(r, firstCol + f, true));
      if (grid.ColCount() < lastCol - firstCol + 1) grid.SetColCount(lastCol - firstCol + 1);
    }
    grid.SetRowCount(filled);
    return grid;
  }
  // Modes 1 to 3 discard the scan and copy the used range from its corner with raw text, one grid
  // row per sheet row.
  grid.Clear();
  grid.SetColCount(1);
  grid.SetRowCount(rows);
  for (int q = 1; q <= rows; ++q) {
    for (int s = 0; s < columns; ++s) {
      const int row = used->firstRow + q - 1, col = used->firstCol + s;
      const kg::GridRect full = grid.FullCell(s, q - 1);
      // Only mode 2 merges, and only where the grid cell is not already part of a merge.
      if (const kw::Range* area = sheet.MergeAt(row, col);
          mode == 2 && area && full.left == full.right && full.top == full.bottom)
        grid.MergeCells(s, q - 1, area->Cols(), area->Rows());
      const kw::Cell* cell = sheet.Find(row, col);
      std::string v = cell ? kw::CellText(wb, *cell, false) : std::string();
      std::erase_if(v, [](char c) { return c == '\n' || c == '\r'; });
      if (!v.empty()) grid.SetCells(s, q - 1, v);
    }
    if (grid.ColCount() < columns) grid.SetColCount(columns);
  }
  return grid;
}

TEST_F(ExcelSessionTest, ImportVisitsOnlyTheCellsTheSheetHoldsAndGivesTheSameGrid) {
  // The used range B2:H12, sparse: merged areas across the right edge of the
  // scan (which counts its columns from A1), down the middle and in the
  // header; a date, a line break, a text that stops the scan.
  kw::Workbook wb;
  kw::Sheet& s = wb.sheets.emplace_back("점수");
  auto text = [&](int r, int c, std::string t) { s.At(r, c).type = kw::CellType::Text, s.At(r, c).text = std::move(t); };
  text(1, 1, "응시\n번호");
  text(1, 4, "점수");
  // The header areas B2:C3 and E2:H2 and the column area D6:D9. The E2:H2 area ends past the
  // scan's last column, G.
  s.Merge({1, 1, 2, 2});
  s.Merge({1, 4, 1, 7});
  s.Merge({5, 3, 8, 3});
  for (int r = 3; r < 12; ++r)
    for (int c = 1; c <= 7; c += (r % 3) + 1) s.At(r, c).type = kw::CellType::Number, s.At(r, c).number = r * 10 + c;
  kw::Style date;
  date.numberFormat = "yyyy-mm-dd";
  s.At(10, 6) = kw::Cell{kw::CellType::Number, wb.Intern(date), 45000, {}};
  text(9, 2, "합계");
  const auto file = dir_ / "sparse.xlsx";
  kw::WriteXlsx(wb, file);
  // The reference reads the written file, so both sides see the same cells and styles.
  const kw::Workbook back = kw::ReadWorkbook(file);

  for (const int mode : {0, 1, 2, 3}) {
    // The stop texts cover: no scan, a row count, header text, the text at C10, and a text that is
    // never found.
    for (const std::string stop : {"", "3", "점수", "합계", "없는 글"}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", stop text '" + stop + "'");
      const kg::SheetGrid expected = ImportVisitingEveryCell(back, back.sheets[0], stop, mode);
      options_.transferMode = mode;
      kg::SheetGrid g(1, 2);
      // Mode 0 returns the rows it filled; the other modes return the 11 rows of B2:H12.
      EXPECT_EQ(session_.ImportSheet(g, file, 1, stop), mode == 0 ? expected.RowCount() : 11);
      session_.CloseWorkbook();
      ASSERT_EQ(g.RowCount(), expected.RowCount());
      EXPECT_EQ(g.ColCount(), expected.ColCount());
      for (int r = 0; r < g.RowCount(); ++r) EXPECT_EQ(g.Rows(r).Items(), expected.Rows(r).Items()) << r;
      EXPECT_EQ(g.Merges(), expected.Merges());
    }
  }
}

TEST_F(ExcelSessionTest, ImportRefusesASheetTooLargeForAGridBeforeChangingIt) {
  // Each case names a fixture, a stop text, a way to lower one limit, and a phrase the refusal
  // message must contain.
  const struct {
    const char* fixture;
    const char* stop;
    std::function<void(kw::GridImportLimits&)> lower;
    const char* says;
  } cases[] = {
      // A1 and the sheet's last cell: a table of 17 billion cells.
      {"xlsx_hostile_far_cells.xlsx", "", [](kw::GridImportLimits&) {}, "사용 범위가 지나치게 넓어"},
      {"xlsx_styled.xlsx", "", [](kw::GridImportLimits& l) { l.maxCells = 59; }, "최대 59칸"},  // 6 x 10
      // 3000 numbers shown after a text of 997 bytes.
      {"xlsx_hostile_formats.xlsx", "", [](kw::GridImportLimits& l) { l.maxTextBytes = 1 << 20; },
       "셀 글자가 모두 합쳐 지나치게 많아"},
      // A1:C1 and A5:A6 are five merged cells; the scan brings them along.
      {"xlsx_styled.xlsx", "15", [](kw::GridImportLimits& l) { l.maxMergedCells = 4; }, "병합된 셀이 지나치게 많아"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const fs::path file = fs::path(KESTROVA_FIXTURES) / c.fixture;
    kg::SheetGrid g(2, 2);
    if (std::string(c.fixture) != "xlsx_hostile_far_cells.xlsx") {
      // With the default limits the same import succeeds. The far-cells fixture is skipped here
      // because it already exceeds them.
      EXPECT_GT(session_.ImportSheet(g, file, 1, c.stop), 0);  // under the usual limits
      session_.CloseWorkbook();
    }
    // A fresh grid with a marker cell shows that a refused import changes neither cells nor size.
    g = kg::SheetGrid(2, 2);
    g.SetCells(1, 1, "그대로");
    c.lower(session_.importLimits);
    const std::size_t before = prompter_.Messages().size();
    EXPECT_EQ(session_.ImportSheet(g, file, 1, c.stop), -1);
    session_.CloseWorkbook();
    // The limits are restored before the next case, which lowers only its own.
    session_.importLimits = kw::GridImportLimits{};
    // Exactly one new message per refusal.
    ASSERT_EQ(prompter_.Messages().size(), before + 1);
    EXPECT_NE(prompter_.Messages().back().find(c.says), std::string::npos) << prompter_.Messages().back();
    EXPECT_EQ(g.Cells(1, 1), "그대로");
    EXPECT_EQ(g.RowCount(), 2);
  }
}

// What a user opening the saved file sees, read by an independent reader, for
// every transfer mode: the merged header, the shaded bold header row, the
// coloured and right-aligned cells where the mode carries them, the names.
TEST_F(ExcelSessionTest, EveryTransferModeSavesWhatTheSheetShows) {
  namespace probe = kw::probe;
  // Skips the test when python3 with openpyxl cannot be found.
  KESTROVA_REQUIRE_ORACLE(probe::HaveOpenpyxl(), "/usr/bin/python3 with openpyxl is needed to read the file back");
  struct Case {
    int mode;
    std::string merged, fillB3, alignC3, boldA3;
  };
  // In the fill column, '00000000' is how openpyxl reports a cell with no fill; None means no
  // alignment was written.
  const Case cases[] = {
      // mode 0: merges, colours (not white) and alignment through the cell pass
      {0, "['B1:C1']", "'FFFF0000'", "'right'", "True"},
      // mode 1: merges from markers; no colours, no alignment
      {1, "['B1:C1']", "'00000000'", "None", "True"},
      // modes 2 and 3: everything, cell by cell
      {2, "['B1:C1']", "'FFFF0000'", "'right'", "True"},
      {3, "['B1:C1']", "'FFFF0000'", "'right'", "True"},
  };
  for (const auto& c : cases) {
    kg::SheetGrid g(3, 3);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    g.SetRows(0, {"번호", "점수", ""});
    g.MergeCells(1, 0, 2, 1);
    g.SetRows(1, {"1", "필기", "체력"});
    g.SetRows(2, {"합격", "90", "80"});
    // Grid column 1, row 2 is B3 in blue-green-red order, so 0x0000FF reads back as red. C3 is
    // right-aligned and A3 is bold.
    g.SetColors(1, 2, 0x0000FF);
    g.SetAlignments(2, 2, kg::Alignment::Right);
    g.SetFontStyles(0, 2, kg::kBold);
    // Resets every option so each mode starts from the defaults plus the three switches below.
    options_ = kw::ExportOptions{};
    options_.transferMode = c.mode;
    options_.cellColor = options_.alignments = options_.cellFont = true;
    const auto file = dir_ / ("mode" + std::to_string(c.mode) + ".xlsx");
    ASSERT_EQ(session_.OpenWorkbook(file.string(), 0), 0);
    ASSERT_EQ(session_.ExportGrid(g, "", 1, "점수표"), 3);
    ASSERT_EQ(session_.SaveWorkbookViaTemp("", true), file.string());
    const std::vector<probe::Check> checks = {
        {"wb.sheetnames", "['점수표']"},
        {"sorted(str(r) for r in wb.active.merged_cells.ranges)", c.merged},
        {"wb.active['B1'].value", "'점수'"},
        {"wb.active['A1'].font.b", "True"},
        {"wb.active['A1'].fill.fgColor.rgb", "'FFF0F0F0'"},
        {"wb.active['A1'].alignment.horizontal", "'center'"},
        {"wb.active['B3'].value", "90"},
        {"wb.active['B3'].fill.fgColor.rgb", c.fillB3},
        {"wb.active['C3'].alignment.horizontal", c.alignC3},
        {"wb.active['A3'].font.b", c.boldA3},
        {"wb.active['B3'].border.left.style", "'thin'"},
    };
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    EXPECT_PROBE(probe::kXlsxProbe, file, checks);
  }
}

}  // namespace
