// Reading .xlsx files (Office Open XML workbooks) into the workbook model.
//
// Our own reader on libzip and expat: sheet XML is streamed from the archive
// in pieces straight into the parser, so a sheet never sits uncompressed in
// memory. What the model has no place for (drawings, charts, comments,
// conditional formats, ...) is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// Bounds that keep a damaged or hostile file from taking unbounded time or
// memory. Each is far above what a real workbook of this office reaches.
struct XlsxLimits {
  // Inflated bytes of one part (declared in the archive or actually read).
  std::uint64_t maxPartBytes = std::uint64_t{2} << 30;
  // Inflated bytes of all parts read together.
  std::uint64_t maxTotalBytes = std::uint64_t{4} << 30;
  // Compression ratio a part, and all parts read so far, may show once past
  // ratioCheckFrom inflated bytes. Sheets of real workbooks inflate at 5-30:1;
  // XML made of one element repeated inflates at 300-1000:1, about a second
  // of parsing for every hundred kilobytes of file.
  double maxRatio = 100;
  std::uint64_t ratioCheckFrom = std::uint64_t{1} << 20;
  // Bytes the XML parser may hold without reporting anything: one tag with
  // its attributes, or one comment. Texts are reported piece by piece.
  std::size_t maxTokenBytes = std::size_t{1} << 20;
  // One cell text, one shared string (a cell holds at most 32,767 characters).
  std::size_t maxTextBytes = std::size_t{1} << 20;
  // All texts of the workbook together: cells, shared strings, number
  // format codes and font names.
  std::uint64_t maxTotalTextBytes = std::uint64_t{256} << 20;
  // Entries of the model, about 48 bytes each: cell slots (rows are stored
  // densely up to their last cell), rows, row heights, column settings,
  // merged ranges, shared strings.
  std::uint64_t maxCellSlots = std::uint64_t{8} << 20;
  // Entries of each style list (fonts, fills, borders, number formats, cell
  // formats); files of spreadsheet programs stay below 64,000.
  std::size_t maxStyles = 65536;
  // One number format code; spreadsheet programs take codes of up to 255
  // characters.
  std::size_t maxFormatCodeBytes = 1000;
  std::size_t maxMerges = 1000000;
  std::size_t maxSheets = 4096;
  int maxDepth = 256;
};

// How a large part is read. With two threads, one inflates the part and
// runs the handlers while the other parses the XML, the two passing fixed
// buffers (a few of them, so memory stays bounded); the result, every limit
// and every message are those of reading on one thread.
struct XlsxThreads {
  bool two = true;
  // Parts smaller than this (compressed) are read on the calling thread:
  // starting a thread costs more than it saves on them.
  std::uint64_t fromCompressedBytes = std::uint64_t{64} << 10;
};

// Reads the whole workbook: every sheet with its cells (values, cached
// formula results, styles), merged ranges, column widths and row heights;
// sheet names, hidden sheets, the active sheet and the date system.
// Throws WorkbookError with a Korean message for anything unreadable or
// past one of the limits.
Workbook ReadXlsx(const std::filesystem::path& file, const XlsxLimits& limits = {}, const XlsxThreads& threads = {});

}  // namespace kestrova::workbook
