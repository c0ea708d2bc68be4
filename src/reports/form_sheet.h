// A form workbook's first sheet as a print sheet: texts with the sheet's
// look (widths, heights, merges, fonts, colours, alignment), no fixed rows
// or columns.
#pragma once

#include <filesystem>

#include "grid/sheet_grid.h"

namespace kestrova::reports {

// Replaces the sheet's content. Rows the workbook gives no height of its
// own get the workbook's default row height, and cells in the workbook's
// normal font print in that font (the sheet's own font). Throws
// workbook::WorkbookError (Korean message) and leaves the sheet as it was
// when the file cannot be read.
void LoadFormSheet(grid::SheetGrid& sheet, const std::filesystem::path& file);

}  // namespace kestrova::reports
