/*
 * Tests that load a workbook sheet into a SheetGrid through XLSImport, LoadFromXLS and
 * ImportSheetIntoGrid, most of them using the styled fixture workbook in the KESTROVA_FIXTURES
 * folder. They check that texts, merges, colours, fonts, alignments and pixel sizes arrive, and
 * that the two option flags choose between plain and displayed values and decide whether cell
 * properties come at all. They also check how fixed rows and columns affect the grid's size and
 * how Sheet::UsedRange is found. The failure tests cover bad files, missing sheets, oversized
 * ranges, oversized texts and too many merged cells: each must throw WorkbookError and leave the
 * grid as it was. Grid accessors take (column, row), while kw::Sheet::At and kw::Range take the
 * row first.
 */
#include "workbook/grid_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "grid/sheet_grid.h"
#include "workbook/workbook.h"

namespace fs = std::filesystem;
namespace kg = kestrova::grid;
namespace kw = kestrova::workbook;

namespace {

// KESTROVA_FIXTURES must be defined by the build as the fixtures folder. Nothing here checks that
// the file exists, so a missing file shows up as the import's own error (see the no-such-file
// case).
fs::path Fixture(const std::string& name) { return fs::path(KESTROVA_FIXTURES) / name; }

// Gathers Rows(r).Items() for each row from 0 to RowCount()-1, so one EXPECT can compare the whole
// table's texts at once.
std::vector<std::vector<std::string>> Texts(const kg::SheetGrid& g) {
  std::vector<std::vector<std::string>> out;
  for (int r = 0; r < g.RowCount(); ++r) out.push_back(g.Rows(r).Items());
  return out;
}

// Sheet number 1 picks the first sheet. Elsewhere, 0 picks the active sheet, and a bad number such
// as 5 or -1 throws.
TEST(GridImport, FirstSheetWithItsLook) {
  kg::SheetGrid grid;
  kw::XLSImport(grid, Fixture("xlsx_styled.xlsx"), 1, {});
  EXPECT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.ColCount(), 10);  // A..J
  // Cells(1, 2) is column B, row 3: grid accessors take the column before the row.
  EXPECT_EQ(grid.Cells(0, 0), "2023년 소방공무원 채용");
  EXPECT_EQ(grid.Cells(1, 2), "김민준");
  // FullCell on any cell of a merged block returns the whole block as {left, top, right, bottom},
  // so asking at C1 gives A1:C1.
  EXPECT_EQ(grid.FullCell(2, 0), (kg::GridRect{0, 0, 2, 0}));  // A1:C1
  EXPECT_EQ(grid.FullCell(0, 5), (kg::GridRect{0, 4, 0, 5}));  // A5:A6

  // Colours turn from the workbook's RGB to the grid's BGR.
  EXPECT_EQ(grid.Colors(0, 0), kg::kClYellow);
  EXPECT_EQ(grid.Colors(0, 1), kg::Color{0xC47244});  // theme accent 1, 0x4472C4
  EXPECT_EQ(grid.Colors(0, 4), kg::kClRed);
  EXPECT_EQ(grid.FontColors(1, 2), kg::kClRed);
  EXPECT_EQ(grid.FontColors(0, 1), kg::Color{0xFFFFFF});
  // C3 has no fill, so Colors gives an empty optional rather than some default colour.
  EXPECT_FALSE(grid.Colors(2, 2).has_value());

  EXPECT_EQ(grid.FontStyles(0, 1), kg::kBold | kg::kItalic);
  EXPECT_EQ(grid.FontStyles(1, 2), kg::kUnderline | kg::kStrikeOut);
  EXPECT_EQ(grid.FontNames(0, 0), "굴림");
  EXPECT_EQ(grid.FontSizes(0, 0), 14);
  EXPECT_EQ(grid.FontNames(1, 2), "");  // the workbook's normal font: the grid's own
  EXPECT_EQ(grid.Alignments(0, 0), kg::Alignment::Center);
  EXPECT_EQ(grid.Alignments(1, 2), kg::Alignment::Left);
  EXPECT_EQ(grid.Alignments(2, 2), kg::Alignment::Right);

  // RowHeightPixels turns points into pixels at 4/3 (see PixelRules), so 30 pt gives 40 px. Hidden
  // columns and rows arrive as width or height 0.
  EXPECT_EQ(grid.ColWidths(0), 140);  // 19.29 characters
  EXPECT_EQ(grid.ColWidths(1), 0);    // hidden
  EXPECT_EQ(grid.ColWidths(2), 64);   // the default 8.43
  EXPECT_EQ(grid.RowHeights(0), 40);  // 30 pt
  EXPECT_EQ(grid.RowHeights(3), 0);   // hidden
}

// With importCellFormats off, a cell holds its plain value. With it on, the cell holds the text
// its number format shows: 87.5 becomes "87.50" and the serial 45000 becomes a date. The boolean
// in H3 reads TRUE either way. Cells(5, 2) is F3 and Cells(7, 2) is H3.
TEST(GridImport, PlainOrDisplayedValues) {
  const struct {
    bool formats;
    const char* c3;
    const char* f3;
    const char* h3;
  } cases[] = {
      {false, "87.5", "45000", "TRUE"},
      {true, "87.50", "2023-03-15", "TRUE"},
  };
  for (const auto& c : cases) {
    kg::SheetGrid grid;
    kw::GridImportOptions options;
    options.importCellFormats = c.formats;
    kw::XLSImport(grid, Fixture("xlsx_styled.xlsx"), 1, options);
    EXPECT_EQ(grid.Cells(2, 2), c.c3);
    EXPECT_EQ(grid.Cells(5, 2), c.f3);
    EXPECT_EQ(grid.Cells(7, 2), c.h3);
  }
}

// With importCellProperties off, the cell has no attribute object, no merges are made, and column
// widths stay at the grid's default.
TEST(GridImport, WithoutPropertiesOnlyTextsArrive) {
  kg::SheetGrid grid;
  kw::GridImportOptions options;
  options.importCellProperties = false;
  kw::XLSImport(grid, Fixture("xlsx_styled.xlsx"), 1, options);
  EXPECT_EQ(grid.Cells(0, 0), "2023년 소방공무원 채용");
  EXPECT_EQ(grid.Attributes(0, 0), nullptr);
  EXPECT_TRUE(grid.Merges().empty());
  EXPECT_EQ(grid.ColWidths(0), grid.DefaultColWidth());
}

// A dimension follows the sheet's extent from A1 only when it is larger than the fixed part.
// Otherwise the grid keeps its earlier count of 20: three columns against five fixed columns
// leaves ColCount at 20.
TEST(GridImport, SizeFromA1OnlyWhenLargerThanTheFixedPart) {
  // Sheet 2 ("점수", the active one) uses B2:C3: three rows, three columns from A1.
  const struct {
    int fixedRows, fixedCols;
    int rows, cols;
  } cases[] = {
      {1, 1, 3, 3},
      {3, 1, 20, 3},  // three rows are not more than three fixed rows: RowCount stays
      {0, 5, 3, 20},
  };
  for (const auto& c : cases) {
    kg::SheetGrid grid(20, 20);
    grid.SetFixedRows(c.fixedRows);
    grid.SetFixedCols(c.fixedCols);
    // The old text sits outside the imported area, so the check at (10, 10) shows that the import
    // clears the whole grid even when its size stays 20 by 20.
    grid.SetCells(10, 10, "old");
    kw::XLSImport(grid, Fixture("xlsx_styled.xlsx"), 0, {});
    // Streams the fixed count so a failure names the case it came from.
    EXPECT_EQ(grid.RowCount(), c.rows) << c.fixedRows;
    EXPECT_EQ(grid.ColCount(), c.cols) << c.fixedCols;
    EXPECT_EQ(grid.Cells(1, 1), "점수표");
    EXPECT_EQ(grid.Cells(2, 2), "95");
    EXPECT_EQ(grid.Cells(10, 10), "");  // cleared first
  }
}

// UsedRange spans cells that hold a value or a style, plus every merged block. Cells that were
// only created by At do not count, and a sheet with none of these gives nullopt. Ranges read
// {firstRow, firstCol, lastRow, lastCol}: in the third case, rows 1 to 3 and columns 2 to 4 give
// {1, 2, 3, 4}.
TEST(Sheet, UsedRangeSpansTheCellsThatHoldSomething) {
  struct Kept {
    int row, col;
    bool text;  // else an empty cell with a style
  };
  const struct {
    const char* name;
    std::vector<Kept> kept;
    std::vector<std::pair<int, int>> bare;  // empty cells without style (rows sized past them)
    std::vector<kw::Range> merges;
    std::optional<kw::Range> expected;
  } cases[] = {
      {"nothing", {}, {{2, 3}}, {}, std::nullopt},
      {"one cell", {{2, 1, true}}, {}, {}, kw::Range{2, 1, 2, 1}},
      {"bare cells before, between and after", {{1, 2, true}, {1, 4, true}, {3, 3, true}}, {{1, 0}, {1, 9}, {3, 7}, {5, 5}},
       {}, kw::Range{1, 2, 3, 4}},
      {"a styled empty cell counts", {{0, 5, true}, {3, 0, false}}, {{3, 8}}, {}, kw::Range{0, 0, 3, 5}},
      {"a merge reaches further", {{1, 1, true}}, {}, {kw::Range{0, 1, 4, 2}}, kw::Range{0, 1, 4, 2}},
  };
  for (const auto& c : cases) {
    kw::Sheet sheet;
    // At is called only to create an empty, unstyled cell, which must not widen the range.
    for (const auto& [r, col] : c.bare) sheet.At(r, col);
    for (const Kept& k : c.kept) {
      kw::Cell& cell = sheet.At(k.row, k.col);
      if (k.text) {
        cell.type = kw::CellType::Text;
        cell.text = "x";
      } else {
        // A style index of 3 on an empty cell is enough for it to count: (3, 0) pulls the range's
        // first column down to 0.
        cell.style = 3;
      }
    }
    sheet.merges = c.merges;
    EXPECT_EQ(sheet.UsedRange(), c.expected) << c.name;
  }
}

// Unlike XLSImport, LoadFromXLS starts the table at the used range (B2:C3) rather than at A1,
// giving a 2 by 2 table. The old 7 by 7 content, including (5, 5), is gone.
TEST(GridImport, LoadFromXLSTakesTheActiveSheetsUsedRange) {
  kg::SheetGrid grid(7, 7);
  grid.SetCells(5, 5, "old");
  kw::LoadFromXLS(grid, Fixture("xlsx_styled.xlsx"));
  EXPECT_EQ(Texts(grid), (std::vector<std::vector<std::string>>{{"점수표", ""}, {"", "95"}}));
}

// The grid is given 3 columns, 4 rows, a text, a colour and one merge. After each refused import,
// every one of these must be unchanged and the message must contain the expected part.
TEST(GridImport, AFailureLeavesTheGridAsItWas) {
  const struct {
    const char* fixture;
    int sheet;
    const char* says;
  } cases[] = {
      {"xlsx_bad_not_xml_sheet.xlsx", 1, "XML"},        {"xlsx_bad_truncated.xlsx", 1, "잘렸습니다"},
      {"xlsx_styled.xlsx", 5, "5번째 시트가 없습니다"}, {"xlsx_styled.xlsx", -1, "시트가 없습니다"},
      {"no-such-file.xlsx", 1, "파일이 없습니다"},
      // A1 and the sheet's last cell: a table of 17 billion cells.
      {"xlsx_hostile_far_cells.xlsx", 1, "사용 범위가 지나치게 넓어 표로 가져올 수 없습니다 (1048576행 × 16384열"},
  };
  for (const auto& c : cases) {
    kg::SheetGrid grid(3, 4);
    grid.SetCells(1, 1, "그대로");
    grid.SetColors(1, 1, kg::kClRed);
    grid.MergeCells(0, 2, 2, 1);
    try {
      kw::XLSImport(grid, Fixture(c.fixture), c.sheet, {});
      // Reaching this line means the import did not throw, which is itself the failure.
      ADD_FAILURE() << c.fixture << " was imported";
    } catch (const kw::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(1, 1), "그대로");
    EXPECT_EQ(grid.Colors(1, 1), kg::kClRed);
    EXPECT_EQ(grid.Merges().size(), 1u);
  }
  kg::SheetGrid grid;
  // LoadFromXLS must refuse over-deep XML and the far-reaching used range just as XLSImport does.
  EXPECT_THROW(kw::LoadFromXLS(grid, Fixture("xlsx_bad_deep.xlsx")), kw::WorkbookError);
  EXPECT_THROW(kw::LoadFromXLS(grid, Fixture("xlsx_hostile_far_cells.xlsx")), kw::WorkbookError);
}

// With the default limits the whole import succeeds: column E, row 600 holds 997 X's followed by
// "600".
TEST(GridImport, TextsShownInTheirFormatsCountBeforeAnyChange) {
  // 3000 numbers shown after a text of 997 bytes: about 3 MB of cell texts
  // from a file of 32 KB.
  kw::GridImportOptions shown;
  shown.importCellFormats = true;
  shown.importCellProperties = false;
  kg::SheetGrid whole;
  kw::XLSImport(whole, Fixture("xlsx_hostile_formats.xlsx"), 1, shown);
  EXPECT_EQ(whole.Cells(4, 599), std::string(997, 'X') + "600");

  // 1 << 20 is 1048576 bytes, well below the roughly 3 MB that the displayed texts would total.
  // The import must therefore throw before the grid is touched.
  shown.limits.maxTextBytes = 1 << 20;
  kg::SheetGrid grid(2, 2);
  grid.SetCells(1, 1, "그대로");
  try {
    kw::XLSImport(grid, Fixture("xlsx_hostile_formats.xlsx"), 1, shown);
    ADD_FAILURE() << "imported";
  } catch (const kw::WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("셀 글자가 모두 합쳐 지나치게 많아 표로 가져올 수 없습니다 (최대 1048576바이트)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(grid.Cells(1, 1), "그대로");
  // The same numbers as plain values are short.
  shown.importCellFormats = false;
  // With importCellFormats off, the same cells are short plain numbers and fit under the 1 MB
  // limit, so this import goes through.
  kw::XLSImport(grid, Fixture("xlsx_hostile_formats.xlsx"), 1, shown);
  EXPECT_EQ(grid.Cells(4, 599), "600");
}

// Builds the book in memory and calls ImportSheetIntoGrid directly, with no file involved.
TEST(GridImport, MoreMergedBlocksThanTheGridCanTakeStopBeforeAnyChange) {
  kw::Workbook book;
  auto& sheet = book.sheets.emplace_back("병합");
  // 30000 merged blocks of one row and two columns each, 60000 cells in all, import without error.
  for (int r = 0; r < 30000; ++r) sheet.merges.push_back(kw::Range{r, 0, r, 1});  // many blocks are fine
  kg::SheetGrid many;
  kw::ImportSheetIntoGrid(book, 0, many, {});
  EXPECT_EQ(many.Merges().size(), 30000u);
  // Rows 30000 to 35000 by columns 0 to 999 are 5001 × 1000, about 5 million cells, and the import
  // must refuse it without changing the grid.
  sheet.merges.push_back(kw::Range{30000, 0, 30000 + 5000, 999});  // 5 million merged cells are not
  kg::SheetGrid grid;
  grid.SetCells(0, 0, "그대로");
  EXPECT_THROW(kw::ImportSheetIntoGrid(book, 0, grid, {}), kw::WorkbookError);
  EXPECT_EQ(grid.Cells(0, 0), "그대로");
  kw::GridImportOptions textsOnly;
  textsOnly.importCellProperties = false;
  // Without properties no merges are imported, so the same book goes through.
  EXPECT_NO_THROW(kw::ImportSheetIntoGrid(book, 0, grid, textsOnly));
}

// These are the conversions behind the grid's pixel sizes. Rows use points × 4/3 (15 pt gives 20
// px), and a width or height of 0 stays 0 px.
TEST(GridImport, PixelRules) {
  EXPECT_EQ(kw::ColumnWidthPixels(8.43), 64);
  EXPECT_EQ(kw::ColumnWidthPixels(0.5), 6);
  EXPECT_EQ(kw::ColumnWidthPixels(0), 0);
  EXPECT_EQ(kw::RowHeightPixels(15), 20);
  EXPECT_EQ(kw::RowHeightPixels(0), 0);
}

}  // namespace
