/*
 * Runs the processing record's batch commands. Positional checks the arguments. RunVerifyBatch
 * prints the record's verification report. RunReplayBatch finds one stored entry, warns when the
 * record holds damage or chain breaks, recomputes the entry through ReplayEntry and prints the
 * comparison. Argument errors return kBatchUsage, unreadable or failing records kBatchFailed, and
 * a clean run kBatchOk.
 */
#include "scores/record_batch.h"

#include <charconv>
#include <exception>
#include <filesystem>

#include "record/verification.h"
#include "scores/adjusted_batch.h"
#include "scores/score_record.h"
#include "text/atomic_file.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

// The positional arguments; a Korean message for anything else.
bool Positional(const std::vector<std::string>& args, std::size_t count, std::string_view usage,
                std::vector<std::string>& values, std::ostream& err) {
  for (const std::string& a : args) {
    // Neither command takes options, so any argument starting with "--" is refused; the rest are
    // collected in order.
    if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << "\n사용법: kestrova-batch " << usage << '\n';
      return false;
    }
    values.push_back(a);
  }
  // Checked after all arguments are read, so both too few and too many print the usage.
  if (values.size() != count) {
    err << "사용법: kestrova-batch " << usage << '\n';
    return false;
  }
  return true;
}

}  // namespace

int RunVerifyBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> values;
  if (!Positional(args, 1, kVerifyBatchUsage, values, err)) return kBatchUsage;
  const fs::path folder = values[0];
  try {
    // Only text::FileError is caught; a verification that runs but does not pass is reported and
    // returns kBatchFailed.
    const record::Verification v = record::VerifyRecord(folder);
    out << record::VerificationReport(v, record::RecordFileIn(folder).string());
    return v.Passed() ? kBatchOk : kBatchFailed;
  } catch (const text::FileError& e) {
    err << e.what() << '\n';
    return kBatchFailed;
  }
}

int RunReplayBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> values;
  if (!Positional(args, 2, kReplayBatchUsage, values, err)) return kBatchUsage;
  const fs::path folder = values[0];
  int number = 0;
  const std::string& text = values[1];
  // The whole text must be consumed: "3x" is refused, as are "0", "-1" and values beyond int.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || number < 1) {
    err << "기록 번호는 1 이상의 정수여야 합니다: " << text << '\n';
    return kBatchUsage;
  }
  record::RecordContents contents;
  const fs::path file = record::RecordFileIn(folder);
  try {
    std::error_code exists;
    // The existence check comes first so a missing record gets its own message rather than a read
    // error.
    if (!fs::is_regular_file(file, exists)) {
      err << "처리기록이 없습니다: " << file.string() << '\n';
      return kBatchFailed;
    }
    contents = record::ReadRecord(file);
  } catch (const text::FileError& e) {
    err << e.what() << '\n';
    return kBatchFailed;
  }
  // A non-empty foreign text stops the replay, printed as the reason.
  if (!contents.foreign.empty()) {
    err << contents.foreign << '\n';
    return kBatchFailed;
  }
  const record::StoredEntry* entry = nullptr;
  // The loop does not stop at a match, so when a number appears twice the last entry with it is
  // replayed.
  for (const record::StoredEntry& e : contents.entries)
    if (e.number == number) entry = &e;
  if (!entry) {
    err << number << "번 기록이 없습니다: " << file.string() << '\n';
    return kBatchFailed;
  }
  // Damage or breaks only warn; the replay still runs.
  if (!contents.damaged.empty() || !contents.breaks.empty())
    err << "경고: 처리기록에 이상이 있습니다. kestrova-batch verify " << folder.string() << " 로 확인하세요.\n";
  // The prompter gets err as its stream, not out, which carries the report.
  StreamPrompter prompter(err);
  const Replay replay = ReplayEntry(folder, *entry, prompter);
  out << ReplayReport(*entry, replay);
  // Exit 0 only when Identical holds for the replay.
  return replay.Identical() ? kBatchOk : kBatchFailed;
}

}  // namespace kestrova::scores
