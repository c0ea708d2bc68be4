// Reading a workbook file of any format the program takes: the one place
// that decides how a file is read.
#pragma once

#include <filesystem>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// Reads a workbook, chosen by the file's first bytes rather than its name (a
// renamed file is still read right): a ZIP archive is read as .xlsx/.xlsm;
// the compound-file form of legacy .xls is not read yet. Throws WorkbookError
// with a Korean message otherwise.
Workbook ReadWorkbook(const std::filesystem::path& file);

}  // namespace kestrova::workbook
