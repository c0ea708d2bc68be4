// The grid's own workbook writer: a SheetGrid into one sheet of an .xlsx file,
// without the export options of the export window.
#pragma once

#include <filesystem>
#include <string_view>

#include "grid/sheet_grid.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_writer.h"

namespace kestrova::workbook {

struct GridExportOptions {
  // Texts that read as numbers (LooksLikeNumber) are written as numbers;
  // otherwise every value is written as text.
  bool cellFormats = false;
  // The grid's look: its font for all cells; per cell background and font
  // colours, font name, size and style, alignment; merged cells, column
  // widths and row heights (hidden columns and rows stay hidden).
  bool cellProperties = false;
};

// Whether a text is a number the way a spreadsheet program converts what is
// typed into a General cell, and its value:
//   optional blanks, an optional sign, digits with an optional decimal point
//   (".5" and "5." too), an optional exponent ("1.5E-3"), optional blanks;
//   leading zeros are allowed ("0012" is 12); thousands separators in the
//   integer part in groups of three ("1,234,567"); a trailing percent sign
//   divides by 100 ("12%" is 0.12, "-1.5 %" is -0.015).
// Not numbers: dates and times ("2023-05-16", "12:30"), fractions ("1/2"),
// currency signs, parentheses, any other character, values beyond the range
// of a double.
bool LooksLikeNumber(std::string_view text, double& value);

// The grid as a sheet of book, which receives the styles the sheet needs:
// every cell of RowCount x ColCount that holds a text (or, with
// cellProperties, a look of its own). The sheet is named "Sheet1"; the caller
// renames it and adds it to book.sheets.
//
// Units: grid colours are 0xBBGGRR, the model's 0xRRGGBB; column widths go
// from pixels to characters as (px - 5) / 7 (px / 12 below 12 pixels), the
// inverse of how a spreadsheet draws a width with its standard font; row
// heights from pixels to points as px * 3 / 4.
Sheet GridToSheet(const grid::SheetGrid& grid, Workbook& book, const GridExportOptions& options);

// Writes the grid as the sheet sheetName ("Sheet1" when empty) of the
// workbook at path, in the format the name asks for (WriteWorkbook: ".xlsx"
// -> .xlsx, ".html" -> web page, otherwise .xls): a file there that reads as
// a workbook of either format keeps its other sheets (what the model holds
// of them: values, formats, merges, sizes; not pictures or charts), anything
// else there is replaced by a new workbook.
// Throws WorkbookError for an invalid sheet name or a file that cannot be
// written (the old file is then unchanged).
void XLSExport(const grid::SheetGrid& grid, const std::filesystem::path& path, std::string_view sheetName,
               const GridExportOptions& options = {});

// The same into a workbook the caller holds (for instance one read from
// path): the sheet of that name (in any letter case) is replaced, or the grid
// is added as a new last sheet; the written sheet becomes the active one and
// the whole book is written to path. Pictures of the book that could not be
// placed in an .xlsx are reported as WriteXlsx reports them (the .xls and
// web page formats leave pictures out).
XlsxWriteReport XLSExport(const grid::SheetGrid& grid, Workbook& book, const std::filesystem::path& path,
               std::string_view sheetName, const GridExportOptions& options = {});

}  // namespace kestrova::workbook
