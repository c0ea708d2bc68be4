// kestrova-batch convert: one sheet of any file the program reads (.xls,
// .xlsx, .ods, .csv) into any format it writes (.csv by the working-file
// rules, .xlsx, .xls, .ods), by the program's own readers and writers.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::scores {

inline constexpr std::string_view kConvertBatchUsage = "convert INPUT OUTPUT [--sheet N|NAME] [--values|--displayed]";

// The input's kind is its extension for ".csv" and its content otherwise
// (a renamed workbook still reads); the output's is its extension. The sheet
// is --sheet N (from 1) or NAME (letter case aside), else the sheet active
// when the file was saved. To a workbook the sheet goes with its formats,
// merges and sizes; to CSV as the program imports a sheet: plain values, or
// with --displayed numbers as their formats show them (--displayed also
// turns a workbook's numbers into those texts). A CSV input is one sheet
// of texts; numbers among them become numbers in a workbook.
// Exit codes: 0 written, 1 unreadable input or failed save (the reason on
// err, nothing written), 2 wrong arguments.
int RunConvertBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::scores
