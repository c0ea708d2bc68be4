/*
 * Runs the adjusted-score command without windows. It parses the options and two positional paths,
 * loads the raw scores with automatic subject roles, and computes the adjusted scores. It writes
 * the result files into the output folder through a staging folder, prints a summary line and
 * optionally appends a record entry. StreamPrompter stands in for the dialogs, so messages land on
 * err and every question is answered No. Argument errors exit with kBatchUsage, while load,
 * compute, write or record failures exit with kBatchFailed.
 */
#include "scores/adjusted_batch.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "scores/adjusted_scores.h"
#include "scores/score_book.h"
#include "scores/score_record.h"
#include "text/atomic_file.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

// Accepts only a whole string of digits from 0 to 10: "3" gives 3, while "3x", "-1", "11" and ""
// give nothing.
std::optional<int> Decimals(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 10) return std::nullopt;
  return value;
}

}  // namespace

void StreamPrompter::Message(std::string_view text, std::string_view, Icon) {
  err_ << text << '\n';
  ++messages_;
}

void StreamPrompter::PlainMessage(std::string_view text) {
  err_ << text << '\n';
  ++messages_;
}

// The question is echoed with the No answer; these lines are not counted in Messages.
bool StreamPrompter::AskYesNo(std::string_view text, std::string_view, Icon) {
  err_ << text << " -> 아니요\n";
  return false;
}

int RunAdjustedBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  int decimals = 2;
  bool record = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Both "--decimals 4" and "--decimals=4" are accepted; the separate form consumes the next
    // argument, so it is never taken as a positional path.
    if (a == "--decimals" || a.starts_with("--decimals=")) {
      std::string value;
      if (a == "--decimals") {
        if (i + 1 >= args.size()) {
          err << "--decimals 뒤에 소수점 자리수(0~10)를 적으세요.\n";
          return kBatchUsage;
        }
        value = args[++i];
      } else {
        value = a.substr(std::string_view("--decimals=").size());
      }
      const auto d = Decimals(value);
      if (!d) {
        err << "소수점 자리수는 0에서 10 사이의 정수여야 합니다: " << value << '\n';
        return kBatchUsage;
      }
      decimals = *d;
    } else if (a == "--no-record") {
      record = false;
    } else if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << '\n';
      return kBatchUsage;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    err << "사용법: kestrova-batch " << kAdjustedBatchUsage << '\n';
    return kBatchUsage;
  }
  const fs::path rawFile = positional[0];
  const fs::path outDir = positional[1];

  StreamPrompter prompter(err);
  // A score book is large enough that it belongs on the heap.
  auto book = std::make_unique<ScoreBook>();
  if (!LoadRawScores(*book, rawFile, kTypeByName, prompter)) return kBatchFailed;
  const AdjustedOutcome outcome = ComputeAdjustedScores(*book, prompter, decimals);
  if (!outcome.computed) return kBatchFailed;

  std::error_code ec;
  // A plain file at the output path ends the run with kBatchFailed before anything is written.
  if (fs::exists(outDir, ec) && !fs::is_directory(outDir, ec)) {
    err << "결과 폴더를 만들 수 없습니다: 같은 이름의 파일이 있습니다: " << outDir.string() << '\n';
    return kBatchFailed;
  }
  try {
    // The five files replace an earlier run's as one set.
    text::WriteFolderAtomically(outDir, [&](const fs::path& staging) { WriteAdjustedCsvFiles(*book, staging); });
  } catch (const std::exception& e) {
    err << "결과 파일을 저장할 수 없습니다.\n" << e.what() << '\n';
    return kBatchFailed;
  }
  out << "조정점수 산출 완료: 응시자 " << outcome.applicants << "명(석차 " << outcome.ranked << "명, 과락 "
      << outcome.failing << "명), 필수 " << outcome.required << "과목, 선택 " << outcome.electives << "과목, 가산점 "
      << outcome.bonus << "항목";
  if (!outcome.flatSubjects.empty()) {
    out << ", 표준편차 0(조정점수 50점):";
    for (const std::string& s : outcome.flatSubjects) out << ' ' << s;
  }
  out << " -> " << outDir.string() << '\n';
  // The record is appended only after the results are written, so a record that fails still leaves
  // them in place.
  if (!record) return kBatchOk;

  record::Entry entry{std::string(kAdjustedCommand)};
  entry.inputs.push_back({std::string(kRawFileRole), rawFile});
  const RawScoreSource source{rawFile, kTypeByName, 0};
  entry.settings = AdjustedSettingsPairs(source, decimals, ReadSubjectRoles(book->subjectRoles, book->rawScores.ColCount()),
                                         book->rawScores);
  entry.counts = AdjustedCounts(outcome);
  entry.outputs = AdjustedOutputs(*book, outDir);
  const record::Recorder recorder(outDir, BatchMode());
  return recorder.Append(entry, prompter) ? kBatchOk : kBatchFailed;
}

}  // namespace kestrova::scores
