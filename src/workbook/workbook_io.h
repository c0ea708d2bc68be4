// Reading and writing a workbook file in any format the program takes: the
// one place that decides how a file is read or written.
#pragma once

#include <filesystem>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// Reads a workbook, chosen by the file's first bytes rather than its name (a
// renamed file is still read right): a ZIP archive is read as .xlsx/.xlsm, a
// compound file as legacy .xls; a ZIP archive that is an OpenDocument
// spreadsheet as .ods. Throws WorkbookError with a Korean message
// otherwise.
Workbook ReadWorkbook(const std::filesystem::path& file);

// Writes a workbook in the format its name asks for, as the program has
// always chosen it from the lower-cased path as given: ".html" anywhere in it -> a web
// page of the active sheet; else a name ending in ".ods" -> an OpenDocument
// spreadsheet; else ".xlsx" anywhere -> .xlsx; anything else -> the 97-2003
// .xls format. Throws WorkbookError as the writer chosen does.
// Pictures that an .xlsx cannot place are left out silently here; callers
// that report them call WriteXlsx themselves.
void WriteWorkbook(const Workbook& book, const std::filesystem::path& file);

// The writer WriteWorkbook takes for a name.
enum class WorkbookFormat { Html, Xlsx, Ods, Xls };
WorkbookFormat WorkbookFormatFor(const std::filesystem::path& file);

}  // namespace kestrova::workbook
