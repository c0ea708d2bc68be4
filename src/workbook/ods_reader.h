// Reading OpenDocument spreadsheets (.ods) into the workbook model.
//
// On the same libzip + expat plumbing as the .xlsx reader (zip_xml.h), with
// the same bounds: content.xml is streamed, DTDs are refused, and every cell,
// row and column a file asks for counts against the read budget before it is
// made, so that "repeat this row a billion times" costs nothing but a message.
#pragma once

#include <filesystem>

#include "workbook/workbook.h"
#include "workbook/xlsx_reader.h"

namespace kestrova::workbook {

// Reads every sheet: strings, floats, percentages, currencies, dates, times
// and booleans (formulas as their cached results), repeated rows and columns,
// merged areas (covered cells keep their style, not their value), cell styles
// (fonts, fills, borders, alignment, wrapping, number formats), column widths,
// row heights, hidden rows, columns and sheets, and the active sheet.
// Rows and columns that only fill a sheet to its end (runs of a thousand
// or more without a value) are not kept.
// Throws WorkbookError with a Korean message for anything unreadable or past
// one of the limits.
Workbook ReadOds(const std::filesystem::path& file, const XlsxLimits& limits = {});

// Whether a ZIP archive is an OpenDocument spreadsheet: its "mimetype" says
// so, or it has content.xml and no [Content_Types].xml. False for anything
// that cannot be opened.
bool IsOdsArchive(const std::filesystem::path& file);

}  // namespace kestrova::workbook
