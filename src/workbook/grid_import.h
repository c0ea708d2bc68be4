// A workbook sheet into a SheetGrid, as the grid's workbook import does it.
#pragma once

#include <filesystem>

#include "grid/sheet_grid.h"
#include "workbook/workbook.h"

namespace kestrova::workbook {

struct GridImportOptions {
  bool importCellFormats = false;    // cell texts as displayed (number formats applied) instead of plain values
  bool importCellProperties = true;  // colours, fonts, alignment, merges, column widths and row heights
};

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
// range or more merged cells than the grid can take.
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
