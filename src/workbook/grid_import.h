// A workbook sheet into a SheetGrid, as the grid's workbook import does it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "grid/sheet_grid.h"
#include "workbook/workbook.h"

namespace kestrova::workbook {

// What one sheet may bring into a grid. Every working file is a CSV of
// RowCount x ColCount fields, so the table's size counts, not only the cells
// the sheet holds; and numbers shown in their formats may be far longer than
// the file's own texts.
struct GridImportLimits {
  // Rows x columns of the table the sheet's used range makes.
  std::uint64_t maxCells = std::uint64_t{64} << 20;
  // Merged cells, which the grid indexes one by one.
  std::uint64_t maxMergedCells = 4000000;
  // The texts of all cells when numbers come as shown (plain values are
  // bounded by the reader's own text budget).
  std::uint64_t maxTextBytes = std::uint64_t{256} << 20;
};

struct GridImportOptions {
  bool importCellFormats = false;    // cell texts as displayed (number formats applied) instead of plain values
  bool importCellProperties = true;  // colours, fonts, alignment, merges, column widths and row heights
  GridImportLimits limits = {};
};

// What an import takes from a sheet, to be checked before a grid changes.
struct ImportSize {
  std::int64_t rows = 0, cols = 0;  // the table
  std::optional<Range> area;         // the cells whose texts it takes
  bool displayed = false;            // numbers as shown
  bool merges = false;               // the sheet's merged areas too
};

// Throws WorkbookError naming the limit when the table, the texts or the
// merged cells would go beyond the limits.
void CheckImportSize(const Workbook& book, const Sheet& sheet, const ImportSize& size,
                     const GridImportLimits& limits);

// Pixels of a column of `chars` characters of the default font: 7 pixels a
// character plus 5 of padding (below one character, 12 pixels a character),
// so the default 8.43 gives 64. Row heights: points x 4/3 (96 dpi).
int ColumnWidthPixels(double chars);
int RowHeightPixels(double points);

// Replaces the grid's content by sheet sheetIndex (from 0): the grid is
// cleared; A1 goes to cell (0,0); RowCount and ColCount become the sheet's
// used size counted from A1, each only when larger than the fixed rows /
// fixed columns. Cell texts are plain values, or displayed ones with
// importCellFormats. With importCellProperties: fills -> Colors, font colours
// -> FontColors (other than black, the grid's own text colour), bold, italic,
// underline, strike-out -> FontStyles, font name and size where they differ
// from the workbook's normal font, left/center/right alignment, merged
// ranges, widths of the grid's columns (hidden: 0) and the heights the sheet
// gives rows (hidden: 0).
// Throws WorkbookError, before changing the grid, for a sheet index out of
// range or a sheet beyond the limits of options.
void ImportSheetIntoGrid(const Workbook& book, int sheetIndex, grid::SheetGrid& grid, const GridImportOptions& options);

// Reads a workbook file (ReadWorkbook: .xlsx or .xls, told apart by content)
// and imports one sheet: sheetNumber counts from 1, 0 is the sheet active
// when the file was saved. The grid is untouched when this throws
// (WorkbookError with a Korean message).
void XLSImport(grid::SheetGrid& grid, const std::filesystem::path& file, int sheetNumber,
               const GridImportOptions& options);

// The active sheet's used range into the grid: ColCount and RowCount become
// the range's size and every value goes, as plain text, to the same offset
// from the range's top-left cell. An empty sheet gives one empty cell.
void LoadFromXLS(grid::SheetGrid& grid, const std::filesystem::path& file);

}  // namespace kestrova::workbook
