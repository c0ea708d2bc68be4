// Reading legacy .xls workbooks (the 97-2003 binary format, BIFF8, and the
// older BIFF5/7 of the 95 versions) into the workbook model.
//
// The compound-file container is libgsf's; the records inside the workbook
// stream are read here. What the model has no place for (formulas
// themselves, drawings, charts, comments, names, print settings, ...) is
// skipped; a formula cell keeps the result the file saved with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// Bounds that keep a damaged or hostile file from taking unbounded time or
// memory. Each is far above what a real workbook of this office reaches.
struct XlsLimits {
  // The workbook stream is read whole; a 65,536-row sheet of texts stays
  // well below 100 MiB.
  std::uint64_t maxStreamBytes = std::uint64_t{512} << 20;
  // Entries of the model, about 48 bytes each: cell slots (rows are stored
  // densely up to their last cell), rows, row heights, column settings,
  // merged ranges, shared strings.
  std::uint64_t maxCellSlots = std::uint64_t{8} << 20;
  // All texts of the workbook together: cells, shared strings, number
  // format codes and font names.
  std::uint64_t maxTotalTextBytes = std::uint64_t{256} << 20;
  // Entries of the shared string table.
  std::size_t maxSharedStrings = std::size_t{8} << 20;
  // Records of each style list (fonts, number formats, cell formats).
  std::size_t maxStyles = 65536;
  // One number format code; spreadsheet programs take codes of up to 255
  // characters.
  std::size_t maxFormatCodeBytes = 1000;
  std::size_t maxMerges = std::size_t{1} << 20;
  std::size_t maxSheets = 4096;
};

// Reads the whole workbook: every sheet with its cells (values, cached
// formula results, styles), merged ranges, column widths and row heights;
// sheet names, hidden sheets, the active sheet and the date system. BIFF5
// workbooks give their 8-bit texts in the code page they name (949: CP949).
// Throws WorkbookError with a Korean message for anything unreadable:
// not a compound file, no workbook stream, an encrypted workbook, records
// that overrun or contradict each other, limits above exceeded.
Workbook ReadXls(const std::filesystem::path& file, const XlsLimits& limits = {});

// The same from the bytes of a whole file held in memory.
Workbook ReadXlsBytes(std::string_view fileBytes, const XlsLimits& limits = {});

// The same from the bytes of the workbook stream alone (its records, without
// the container): for tests and the fuzzer.
Workbook ReadXlsStream(std::string_view workbookStream, const XlsLimits& limits = {});

}  // namespace kestrova::workbook
