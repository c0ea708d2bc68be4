// kestrova-batch extract: the archive window's extraction without a window,
// for offices that script the server import.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::tools {

inline constexpr std::string_view kExtractBatchUsage = "extract ARCHIVE DEST [--overwrite] [--max-total-mb N]";

// extract ARCHIVE DEST [--overwrite] [--max-total-mb N]: every entry of the
// zip archive into DEST (made when missing) with the checks of the window;
// existing files are replaced only with --overwrite. Prints the count line
// on `out`, every refused entry and the reason of a stop on `err`. Exit
// codes: 0 every entry extracted (or kept), 1 the archive cannot be read,
// the extraction stopped or an entry was refused, 2 wrong arguments.
int RunExtractBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::tools
