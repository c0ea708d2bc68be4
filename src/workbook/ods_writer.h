// Writing the workbook model to an OpenDocument spreadsheet (.ods).
//
// Keeps what the .xlsx writer keeps: every sheet in order (names, hidden
// state, the active sheet), cells with their values and styles (fonts,
// fills, borders, alignment, wrapping, number formats), merged areas,
// column widths and hidden columns, row heights and hidden rows, under the
// same rules (FileText, UsableMerges, CheckWritable in xlsx_writer.h).
// Dates are written as dates (ISO), whatever the book's date system.
// Style 0 becomes the file's "Default" cell style. Pictures are not written.
//
// The file is made in memory and saved atomically (text::WriteFileAtomically):
// a failure leaves the old file as it was. Throws WorkbookError (Korean
// message) for a model that cannot become a valid file or a target that
// cannot be written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "workbook/workbook.h"

namespace kestrova::workbook {

void WriteOds(const Workbook& book, const std::filesystem::path& target);

// The OpenDocument data style (number:…-style element) named `name` for a
// number format code of the model; empty for "General".
std::string OdsDataStyle(std::string_view name, std::string_view numberFormat);

}  // namespace kestrova::workbook
