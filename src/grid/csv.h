// The CSV format of every working file (the reading side is lenient enough
// for files made by other programs: it detects the delimiter per file).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::grid {

// File content that cannot be loaded (too long a line, too many rows or
// columns); what() is the Korean message for the user. Rows read before the
// fault stay loaded.
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a load tells about a file that was read, but not as written: an
// unterminated quote, NUL bytes. Korean sentences naming the line.
struct CsvLoadReport {
  std::vector<std::string> warnings;
};

struct CsvLimits {
  std::size_t maxLineBytes = std::size_t{256} << 20;
  int maxColumns = 16384;
  int maxRows = 1 << 22;
  // A file from this size on is decoded and split on a second thread while
  // the first one reads on; smaller ones (records) are not worth a thread.
  std::size_t twoThreadsFromBytes = std::size_t{4} << 20;
};

// LoadFromCSV applies these unless it is given others.

// Delimiter candidates in the order they are tried.
inline constexpr std::string_view kDelimiterCandidates = ",;#\t|@*-+&";

// The delimiter of a file from its first two lines; '\0' when none of the
// candidates occurs (every line is then one field).
char DetectDelimiter(std::string_view line1, std::string_view line2);

// One field as the writer puts it in the file (before encoding).
void AppendCsvField(std::string& out, std::string_view text);

// Splits one line into fields as the reader does; line breaks inside fields
// come back as CR LF.
std::vector<std::string> SplitCsvLine(std::string_view line, char delimiter);

}  // namespace kestrova::grid
