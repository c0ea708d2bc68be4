// What the score commands write into the processing record, and how a
// recorded score run is computed again from its record (replay).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "scores/adjusted_scores.h"
#include "scores/final_scores.h"

namespace kestrova::scores {

// The commands as the record names them.
inline constexpr std::string_view kAdjustedCommand = "조정점수 산출";
inline constexpr std::string_view kFinalCommand = "최종점수 산출";
inline constexpr std::string_view kGroupsCommand = "응시분야 만들기";
inline constexpr std::string_view kFinalExportCommand = "최종점수 내보내기";
inline constexpr std::string_view kAdjustedSaveCommand = "조정점수 저장";
inline constexpr std::string_view kPassListCommand = "합격자목록 저장";

// Roles of the files. Score sheets are named by their tab captions
// (kScoreSheetCaptions), adjusted-score pages by theirs (kAdjustedTabCaptions).
inline constexpr std::string_view kRawFileRole = "원점수 파일";
inline constexpr std::string_view kQuotaFileRole = "모집인원 파일";
inline constexpr std::string_view kFinalTableRole = "최종점수표";
inline constexpr std::string_view kFinalWorkbookRole = "최종점수 엑셀";
inline constexpr std::string_view kQuotaTableRole = "모집인원표";
inline constexpr std::string_view kColumnTableRole = "선택컬럼표";
inline constexpr std::string_view kSavedFileRole = "저장 파일";

// The mode of the batch program ("kestrova-batch 23.05.16").
std::string BatchMode();

// Every choice of the final-score tab, and the quota table row by row
// (응시분야[r], 모집인원[r]), as record settings; and back. A setting that
// is missing or unreadable gives nothing and a Korean `problem`.
record::Pairs QuotaPairs(const grid::SheetGrid& quota);
record::Pairs FinalSettingsPairs(const FinalScoreSettings& settings, const grid::SheetGrid& quota);
std::optional<FinalScoreSettings> FinalSettingsFromRecord(const record::StoredEntry& entry, std::string& problem);
// The quota table as recorded (two columns, the header row included).
std::optional<grid::SheetGrid> QuotaFromRecord(const record::StoredEntry& entry, std::string& problem);

// The raw file's type choice and import, the decimals and the subject roles
// as record settings.
record::Pairs AdjustedSettingsPairs(const RawScoreSource& raw, int decimals, const SubjectRoles& roles,
                                    const grid::SheetGrid& rawSheet);

// The counts of a run.
std::vector<std::pair<std::string, long long>> FinalCounts(const FinalTableSummary& summary);
std::vector<std::pair<std::string, long long>> AdjustedCounts(const AdjustedOutcome& outcome);

// The five pages of the adjusted scores (raw, failures, adjusted, men,
// women) as outputs: the files when `folder` holds them (hand-off or batch),
// else as the CSV files they would be.
std::vector<record::FileItem> AdjustedOutputs(const ScoreBook& book, const std::filesystem::path& folder);

// --- replay ---------------------------------------------------------------------

struct ReplayedOutput {
  record::FileFact recorded{};
  std::optional<record::Digest> again{};  // nothing: this output is not computed again
  std::string note{};                     // why not, in Korean
  bool Identical() const { return again && *again == recorded.digest; }
};

struct Replay {
  std::string error;  // Korean: the run could not be computed again (inputs changed, …)
  std::vector<std::pair<record::FileFact, std::string>> inputs;  // each with "일치"/"변경됨"/"없음"
  std::vector<ReplayedOutput> outputs;
  // Every output computed again is byte for byte the recorded one, and at
  // least one was.
  bool Identical() const;
};

// Computes a recorded adjusted-score or final-score run again from its
// recorded inputs (whose checksums must still hold) and settings, and
// compares the bytes of each output with the recorded checksum. Workbook
// outputs are not compared (a workbook holds the time it was made).
Replay ReplayEntry(const std::filesystem::path& recordFolder, const record::StoredEntry& entry,
                   app::Prompter& prompter);

// The text `replay` prints.
std::string ReplayReport(const record::StoredEntry& entry, const Replay& replay);

}  // namespace kestrova::scores
