// Writing the workbook model to a legacy .xls file (the 97-2003 binary
// format, BIFF8), for installations that still take only that format.
//
// Records are ours; the compound-file container is libgsf's.
#pragma once

#include <filesystem>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// Writes every sheet in order (names, hidden state, the active sheet), its
// cells (texts, numbers, booleans, errors) with their styles (font name, size,
// bold, italic, underline, strike-out, colour; solid fill; horizontal and
// vertical alignment, wrapping; borders with their colour; number format),
// merged areas, column widths and hidden columns, row heights and hidden rows,
// the default row height and column width, and the date system.
//
// As in WriteXlsx: cells covered by a merged area keep their formats but not
// their values, merged areas that overlap an earlier one are left out, texts
// are cut to 32,767 characters and bytes that are not UTF-8 become U+FFFD.
// NaN and infinite numbers become the error #NUM!.
//
// What the format cannot hold exactly: colours go through a palette of 56
// entries (the colours used replace unused entries of the standard palette;
// beyond 56 colours the rest take the nearest entry); column widths are
// whole pixels. Pictures are not written (this format keeps them in drawing
// records the program does not produce); export them as .xlsx.
//
// The file is written to a temporary file next to the target and renamed
// over it. Throws WorkbookError (Korean message) before anything is written
// for a model that the format cannot hold (no sheets, an invalid or
// duplicate sheet name, cells or merged areas beyond 65,536 rows x 256
// columns, too many styles) and for a target that cannot be written; the old
// file is then unchanged.
void WriteXls(const Workbook& book, const std::filesystem::path& target);

}  // namespace kestrova::workbook
