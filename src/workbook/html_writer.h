// One sheet of the workbook model as a web page (the "web page" save of a
// workbook): an HTML table from A1 to the end of the used range.
#pragma once

#include <filesystem>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// Writes sheet sheetIndex of book to target as a UTF-8 page (meta charset):
// merged areas as colspan/rowspan, each style as a CSS class (font name,
// size, bold, italic, underline, strike-out, colour; solid fill; horizontal
// and vertical alignment; wrapping; borders per side), column widths in
// pixels and row heights in points. Hidden rows and columns are left out.
// Numbers show as their number format displays them (FormatDisplayed);
// texts are HTML-escaped and line breaks become <br>. The page is written to a
// temporary file and renamed over the target.
//
// Throws WorkbookError for a sheet index outside the book or a target that
// cannot be written (the old file is then unchanged).
void WriteHtml(const Workbook& book, int sheetIndex, const std::filesystem::path& target);

}  // namespace kestrova::workbook
