// The processing record without windows: `kestrova-batch verify` and
// `kestrova-batch replay`.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::scores {

inline constexpr std::string_view kVerifyBatchUsage = "verify FOLDER";
inline constexpr std::string_view kReplayBatchUsage = "replay FOLDER ENTRY";

// verify FOLDER: checks FOLDER/처리기록.csv (a year folder or a batch output
// folder): the hash chain, and every recorded output file against its
// checksum, each only against the newest entry that wrote it. Prints one
// line per entry ("일치", "변경됨", "없음", …) and per output file. Exit 0
// when nothing changed and the chain holds, 1 otherwise (or without a
// record), 2 for wrong arguments.
int RunVerifyBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// replay FOLDER ENTRY: computes the recorded adjusted-score or final-score
// run number ENTRY again from its recorded inputs (their checksums must
// hold) and settings, and tells per output whether it is byte for byte the
// recorded one. Exit 0 when all are, 1 otherwise, 2 for wrong arguments.
int RunReplayBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::scores
