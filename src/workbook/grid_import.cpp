/*
 * Turns one workbook sheet into a SheetGrid. CheckImportSize first measures the table, the merges
 * and, for displayed numbers, the text bytes against the limits, and throws before anything
 * changes. Then the grid is cleared and sized, and the cell texts are filled in, by two threads
 * for large sheets. With importCellProperties the styles, merges, column widths and row heights
 * are carried over too. XLSImport reads a whole file and hands the chosen sheet to
 * ImportSheetIntoGrid. LoadFromXLS is a smaller path that copies only the plain values of the
 * active sheet's used range, shifted so that its top-left cell lands at (0,0).
 */
#include "workbook/grid_import.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "text/side_by_side.h"
#include "workbook/number_format.h"
#include "workbook/workbook_io.h"

namespace kestrova::workbook {
namespace {

// Swaps the red and blue bytes and drops anything above 24 bits: 0x112233 becomes 0x332211.
grid::Color ToBgr(Rgb rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

// Returns nullopt when no attribute was set, so cells of such a style get no attributes at all.
// Font name and size count only where they differ from the normal style, and an unset or black
// font colour is left out.
std::optional<grid::CellAttributes> AttributesOf(const Style& s, const Style& normal) {
  grid::CellAttributes a;
  if (s.fill) a.color = ToBgr(*s.fill);
  if (s.font.color && *s.font.color != 0x000000) a.fontColor = ToBgr(*s.font.color);
  if (s.font.bold) a.fontStyle |= grid::kBold;
  if (s.font.italic) a.fontStyle |= grid::kItalic;
  if (s.font.underline) a.fontStyle |= grid::kUnderline;
  if (s.font.strikeOut) a.fontStyle |= grid::kStrikeOut;
  if (s.font.name != normal.font.name) a.fontName = s.font.name;
  // Rounded half away from zero: 10.5 points gives 11.
  if (s.font.size != normal.font.size) a.fontSize = static_cast<int>(std::lround(s.font.size));
  switch (s.hAlign) {
    case HAlign::Left:
      a.alignment = grid::Alignment::Left;
      break;
    case HAlign::Right:
      a.alignment = grid::Alignment::Right;
      break;
    case HAlign::Center:
    // Centre-across is shown as plain centring; any other alignment leaves the grid's alignment
    // unset.
    case HAlign::CenterAcross:
      a.alignment = grid::Alignment::Center;
      break;
    default:
      break;
  }
  if (a.Empty()) return std::nullopt;
  return a;
}

// The sheet's name, quoted inside the label that starts each size error of this file.
std::string SheetName(const Sheet& sheet) { return "엑셀 시트 '" + sheet.name + "'"; }

// The texts of rows [first, last) into the grid.
void ImportTexts(const Workbook& book, const Sheet& sheet, int first, int last, bool displayed,
                 grid::SheetGrid& grid) {
  // Each call makes its own formatter, so each of the two threads in ImportAllTexts has one of its
  // own.
  CellFormatter formatter(book);
  for (int r = first; r < last; ++r) {
    const int n = sheet.ColCountOf(r);
    for (int c = 0; c < n; ++c) {
      const Cell& cell = *sheet.Find(r, c);
      // Text cells go in unchanged. Numbers, booleans and errors go through the formatter, as
      // shown or as plain values depending on displayed. Empty cells leave the grid cell as Clear
      // left it.
      if (cell.type == CellType::Text) {
        grid.SetCells(c, r, cell.text);
      } else if (cell.type != CellType::Empty) {
        grid.SetCells(c, r, formatter.Text(cell, displayed));
      }
    }
  }
}

// Below this many cells one thread fills the grid; above it the rows are
// shared out between two (formatting numbers is most of the work).
constexpr std::uint64_t kTwoThreadsFrom = 50000;

// The texts of every row the sheet holds; each row is filled by one thread.
void ImportAllTexts(const Workbook& book, const Sheet& sheet, int gridRows, bool displayed, grid::SheetGrid& grid) {
  const int rows = std::min(sheet.RowCount(), gridRows);  // the rows below hold no text
  std::uint64_t cells = 0;
  for (int r = 0; r < rows; ++r) cells += static_cast<std::uint64_t>(sheet.ColCountOf(r));
  // For example, a sheet of 40,000 stored cells is filled on this thread alone, while one of
  // 60,000 is split.
  if (cells < kTwoThreadsFrom) {
    ImportTexts(book, sheet, 0, rows, displayed, grid);
    return;
  }
  // The second thread takes the rows after the one where half of the cells are done.
  int middle = 0;
  // Counts whole rows until at least half the cells are passed. With rows of 10, 10, 10 and 10
  // cells (half is 20), middle stops at 2, so the threads take rows 0-1 and 2-3. The split follows
  // cells rather than rows because row lengths can differ widely.
  for (std::uint64_t done = 0; middle < rows && done < cells / 2; ++middle)
    done += static_cast<std::uint64_t>(sheet.ColCountOf(middle));
  // Done once here, before the two threads start and while only this thread touches the grid.
  grid.PrepareRows(rows);
  // The two indexes get disjoint row ranges, so no cell is written by both threads.
  text::SideBySide(2, [&](int half) {
    half == 0 ? ImportTexts(book, sheet, 0, middle, displayed, grid) : ImportTexts(book, sheet, middle, rows, displayed, grid);
  });
}

}  // namespace

void CheckImportSize(const Workbook& book, const Sheet& sheet, const ImportSize& size,
                     const GridImportLimits& limits) {
  // Negative sizes count as zero, and the product is taken in 64 bits. For example, 1,048,576 rows
  // x 16,384 columns does not overflow and is refused against the default 64 x 2^20 cells.
  const auto cells = static_cast<std::uint64_t>(std::max<std::int64_t>(size.rows, 0)) *
                     static_cast<std::uint64_t>(std::max<std::int64_t>(size.cols, 0));
  if (cells > limits.maxCells)
    throw WorkbookError(SheetName(sheet) + "의 사용 범위가 지나치게 넓어 표로 가져올 수 없습니다 (" +
                        std::to_string(size.rows) + "행 × " + std::to_string(size.cols) + "열, 최대 " +
                        std::to_string(limits.maxCells) + "칸)");
  if (size.merges) {
    std::uint64_t covered = 0;
    for (const auto& m : sheet.merges) {
      covered += static_cast<std::uint64_t>(m.Rows()) * static_cast<std::uint64_t>(m.Cols());
      // Checked while summing, so the loop stops at the first merge that passes the limit;
      // overlapping merges are each counted in full.
      if (covered > limits.maxMergedCells)
        throw WorkbookError(SheetName(sheet) + "에 병합된 셀이 지나치게 많아 표로 가져올 수 없습니다 (병합 " +
                            std::to_string(sheet.merges.size()) + "곳, 최대 " +
                            std::to_string(limits.maxMergedCells) + "칸)");
    }
  }
  // Plain values are no longer than the texts the reader has already
  // counted and a number's general form: only numbers as shown can grow.
  if (!size.area || !size.displayed) return;
  const Range& area = *size.area;
  CellFormatter formatter(book);
  std::uint64_t bytes = 0;
  // Only cells inside both the area and what the sheet stores are measured. The total is checked
  // after each row, so at most one row is counted past the limit before the error.
  for (int r = area.firstRow; r <= area.lastRow && r < sheet.RowCount(); ++r) {
    const int n = std::min(sheet.ColCountOf(r), area.lastCol + 1);
    for (int c = area.firstCol; c < n; ++c) bytes += formatter.TextBound(*sheet.Find(r, c), size.displayed);
    if (bytes > limits.maxTextBytes)
      throw WorkbookError(SheetName(sheet) + "의 셀 글자가 모두 합쳐 지나치게 많아 표로 가져올 수 없습니다 (최대 " +
                          std::to_string(limits.maxTextBytes) + "바이트)");
  }
}

int ColumnWidthPixels(double chars) {
  // Non-finite or non-positive widths give 0, the same width a hidden column gets. For example,
  // 8.43 gives 64, 0.5 gives 6, and 300 is cut to 255 and gives 1790.
  if (!std::isfinite(chars) || chars <= 0) return 0;
  chars = std::min(chars, 255.0);  // the widest column a sheet allows
  return static_cast<int>(std::lround(chars < 1 ? chars * 12 : chars * 7 + 5));
}

int RowHeightPixels(double points) {
  if (!std::isfinite(points) || points <= 0) return 0;
  // For example, 15 points give 20 pixels, and 500 points are cut to 409 and give 545. Non-finite
  // or non-positive heights give 0.
  return static_cast<int>(std::lround(std::min(points, 409.0) * 4 / 3));  // 409 pt: the tallest row
}

void ImportSheetIntoGrid(const Workbook& book, int sheetIndex, grid::SheetGrid& grid,
                         const GridImportOptions& options) {
  if (sheetIndex < 0 || sheetIndex >= static_cast<int>(book.sheets.size()))
    throw WorkbookError("엑셀 파일에 " + std::to_string(sheetIndex + 1) + "번째 시트가 없습니다 (시트 " +
                        std::to_string(book.sheets.size()) + "개)");
  const Sheet& sheet = book.sheets[static_cast<std::size_t>(sheetIndex)];
  const auto used = sheet.UsedRange();
  // Counted from A1 rather than from the used range's first cell, since A1 goes to grid cell
  // (0,0); an empty sheet gives 0 x 0.
  const int rows = used ? used->lastRow + 1 : 0;
  const int cols = used ? used->lastCol + 1 : 0;
  // The check comes before Clear, so a refused sheet leaves the grid as it was.
  CheckImportSize(book, sheet, {rows, cols, used, options.importCellFormats, options.importCellProperties},
                  options.limits);

  grid.Clear();
  // A sheet no larger than the fixed rows or columns keeps the counts that Clear left.
  if (rows > grid.FixedRows()) grid.SetRowCount(rows);
  if (cols > grid.FixedCols()) grid.SetColCount(cols);

  const auto& styles = book.Styles();
  // Holds one slot per workbook style, filled lazily below: the outer optional says whether the
  // style was converted yet, the inner one whether it has any look. It stays empty when properties
  // are not imported.
  std::vector<std::optional<std::optional<grid::CellAttributes>>> attrs(options.importCellProperties ? styles.size()
                                                                                                     : 0);
  // Only the cells the sheet holds are visited, however far its used range reaches.
  ImportAllTexts(book, sheet, rows, options.importCellFormats, grid);
  if (!options.importCellProperties) return;
  for (int r = 0; r < sheet.RowCount(); ++r) {
    const int n = sheet.ColCountOf(r);
    for (int c = 0; c < n; ++c) {
      const Cell& cell = *sheet.Find(r, c);
      // Style 0 is the normal style and gives no attributes; a style index beyond the style table
      // is skipped.
      if (cell.style != 0 && cell.style < styles.size()) {
        auto& a = attrs[cell.style];
        if (!a) a = AttributesOf(styles[cell.style], styles[0]);
        if (*a) grid.MutableAttributes(c, r) = **a;
      }
    }
  }

  for (const auto& m : sheet.merges) grid.MergeCells(m.firstCol, m.firstRow, m.Cols(), m.Rows());
  // Every grid column gets a width: a column without its own width takes the sheet's default, and
  // a hidden column gets 0.
  for (int c = 0; c < grid.ColCount(); ++c) {
    const auto w = sheet.colWidths.find(c);
    const auto hidden = sheet.hiddenCols.find(c);
    const bool isHidden = hidden != sheet.hiddenCols.end() && hidden->second;
    grid.SetColWidths(c,
                      isHidden ? 0 : ColumnWidthPixels(w != sheet.colWidths.end() ? w->second : sheet.defaultColWidth));
  }
  // Only rows the sheet sizes are touched, and only those inside the grid; a row stored with
  // height 0 becomes 0 pixels.
  for (const auto& [r, height] : sheet.rowHeights)
    if (r < grid.RowCount()) grid.SetRowHeights(r, RowHeightPixels(height));
}

void XLSImport(grid::SheetGrid& grid, const std::filesystem::path& file, int sheetNumber,
               const GridImportOptions& options) {
  // The whole file is read before the grid changes, so a failure leaves it as it was.
  const Workbook book = ReadWorkbook(file);
  const int count = static_cast<int>(book.sheets.size());
  // sheetNumber counts from 1, with 0 meaning the active sheet, so count itself is valid: a file
  // of 3 sheets accepts 0 to 3.
  if (sheetNumber < 0 || sheetNumber > count)
    throw WorkbookError("엑셀 파일에 " + std::to_string(sheetNumber) + "번째 시트가 없습니다 (시트 " +
                        std::to_string(count) + "개)");
  ImportSheetIntoGrid(book, sheetNumber == 0 ? book.activeSheet : sheetNumber - 1, grid, options);
}

void LoadFromXLS(grid::SheetGrid& grid, const std::filesystem::path& file) {
  const Workbook book = ReadWorkbook(file);
  const Sheet& sheet = book.sheets[static_cast<std::size_t>(book.activeSheet)];
  const auto used = sheet.UsedRange();
  // Uses the default limits and measures only the used range, not the table from A1, since this
  // path shifts the range to (0,0). Displayed texts and merges are not checked because none are
  // imported.
  if (used) CheckImportSize(book, sheet, {used->Rows(), used->Cols(), used, false, false}, GridImportLimits{});
  grid.Clear();
  if (!used) {
    grid.SetColCount(1);
    grid.SetRowCount(1);
    return;
  }
  grid.SetColCount(used->Cols());
  grid.SetRowCount(used->Rows());
  CellFormatter formatter(book);
  // Each value goes to its offset from the range's top-left cell: C5 in a range starting at B3
  // lands at column 1, row 2.
  for (int r = used->firstRow; r <= used->lastRow && r < sheet.RowCount(); ++r) {
    const int n = sheet.ColCountOf(r);
    for (int c = used->firstCol; c < n; ++c) {
      const Cell& cell = *sheet.Find(r, c);
      if (cell.type == CellType::Text)
        grid.SetCells(c - used->firstCol, r - used->firstRow, cell.text);
      else if (cell.type != CellType::Empty)
        grid.SetCells(c - used->firstCol, r - used->firstRow, formatter.Text(cell, false));
    }
  }
}

}  // namespace kestrova::workbook
