// Final scores: the five score sheets merged into one table per applicant
// (TJumGrid), each element converted to its share of the final score, the
// total, failed elements, the rank within the recruitment group and the
// pass/fail mark against the group's places.
//
// Layout of the table (one fixed row; b = the number of basic columns):
//   0            "순번": the group key, later "<number digits>:" + group key
//   1 … b        number, name, birth date, sex, region, field of the
//                written-test sheet (those found), with its header texts
//   b+1 … b+3    "필기점수", "체력점수", "면접점수": the score used
//   b+4 … b+6    the same + "(환산점)": converted scores
//   b+7, b+8     "가산점", "신체검사및서류전형": as read
//   then         "총점", "석차", "합격여부"
// Only the columns of sheets that take part get their headers; "총점" follows
// the last of them.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "scores/adjusted_scores.h"
#include "scores/score_book.h"

namespace kestrova::scores {

// Tab captions of the score sheets 1 … 5; also the table's column headers.
inline constexpr std::array<std::string_view, kScoreSheetCount> kScoreSheetCaptions{
    "필기점수", "체력점수", "면접점수", "가산점", "신체검사및서류전형"};
inline constexpr std::string_view kConvertedSuffix = "(환산점)";
inline constexpr std::string_view kTotalHeader = "총점";
inline constexpr std::string_view kRankHeader = "석차";
inline constexpr std::string_view kVerdictHeader = "합격여부";
inline constexpr std::string_view kPassMark = "합격";
inline constexpr std::string_view kFailMark = "불합격";
inline constexpr std::string_view kComputeDoneMessage = "점수산출이 완료 되었습니다?";
// Background of a failed element (blue-green-red order, as every grid colour).
inline constexpr grid::Color kFailedElementColor = 0xD9D9E8;

// One entry of a column box: its item index (-1: nothing chosen) and its
// caption, "7번 컬럼(필기평균)".
struct ColumnChoice {
  int index = -1;
  std::string caption;

  bool Chosen() const { return index >= 0; }
  // The column index: the caption's leading number.
  int Column() const;
  // The header text inside the caption's parentheses.
  std::string HeaderText() const;
};

// Every control of the final-score tab. Defaults are the tab's own.
struct FinalScoreSettings {
  std::array<double, 3> fullMarks{300, 60, 150};  // ManjumEdit1 … 3 (their numbers)
  std::array<int, 3> weights{50, 25, 25};         // JumbBYSpinEdit1 … 3, percent
  int subjects = 0;                               // GMSpin1: the written score is divided by it when above 0
  // JumCheckBox2, 3, 5: applicants found only in that sheet are added to the
  // table. Sheets 1 and 4 have no box and always add.
  bool addFromFitness = true;
  bool addFromInterview = true;
  bool addFromPhysical = false;
  std::array<ColumnChoice, kScoreSheetCount> source;    // JumColComboBox1 … 5
  std::array<ColumnChoice, kScoreSheetCount> passFail;  // JumColComboBox11 … 15
  int scoreDecimals = 12;  // AdvSpinEdit2: decimals of converted scores, 0 … 12
  Rounding scoreRounding = Rounding::Cut;  // AdvComboBox2
  int totalDecimals = 2;   // AdvSpinEdit1: decimals of the total, 0 … 12
  Rounding totalRounding = Rounding::Cut;  // AdvComboBox1
  bool writtenOnly = false;  // CheckBox3 "응시생기준 : 필기점수": later sheets add nobody

  // Per sheet number 1 … 5 (0 where the tab has no such box).
  double FullMarks(int sheet) const;
  double Weight(int sheet) const;  // as a fraction
  int SubjectCount(int sheet) const;
  bool AddsNewApplicants(int sheet) const;
};

inline constexpr int kMaxDecimals = 12;

// The Korean message for settings that cannot be used, or nothing.
std::optional<std::string> CheckFinalScoreSettings(const FinalScoreSettings& settings);

struct FinalTableSummary {
  int applicants = 0;   // data rows of the table
  int ranked = 0;       // applicants with a rank
  int passed = 0;       // "합격"
  int failedCut = 0;    // ranked, "불합격"
  int eliminated = 0;   // "불합격(…)": a failed element
  std::array<bool, kScoreSheetCount> used{};  // the sheets that took part
  std::vector<std::string> warnings;          // as FinalTableResult's, for the status text
};

struct FinalTableResult {
  std::string error;  // Korean message; empty on success
  FinalTableSummary summary;
  // Where the table is built as asked but may not be what the officer
  // meant: full marks 0, duplicate applicant numbers, written-test rows
  // without a number (left out). Korean, one line each.
  std::vector<std::string> warnings;
};

inline constexpr std::string_view kGoOnQuestion = "계속 하시겠습니까?";

// Steps reported to progress: one per sheet, then totals and ranking.
inline constexpr int kFinalProgressSteps = kScoreSheetCount + 2;

// Builds the final table from the book's five sheets and quota table into
// `table` (which is replaced). Pure: reads no file, asks nothing. The
// written-test sheet must have an applicant-number column; without one,
// `error` says so and the table is untouched. A score cell that no
// computation can use (not finite, or beyond 1e15) is an error naming its
// sheet, row and column, with the table untouched too.
FinalTableResult BuildFinalTable(const ScoreBook& book, const FinalScoreSettings& settings, grid::SheetGrid& table,
                                 const std::function<void(int step)>& progress = {});

// The final-score button (AdvToolButton4, AdvToolButton23): the sheets that
// take part are cached as DocDataDir/Temp/AdvGrid<n>.csv, the table is built
// into book.finalSheet, "점수산출이 완료 되었습니다?" is shown, and the quota
// table (sunbalCnt.csv) and the table (Temp/TJumGrid.csv) are saved in
// DocDataDir. Nothing is saved when DocDataDir is empty or missing. Warnings
// are shown together, once, with the question whether to go on; No leaves
// everything as it was. Unusable
// settings, a written-test sheet without number column or a failed cache save
// stop the command with a message before anything changes; a failed save of
// the results is reported and the computed table stays. Nothing on a stop.
// A run in a working folder is appended to the recorder's processing record:
// the cached sheets (the written test always among them) as inputs, every
// choice and the quota table as settings, the counts, and the saved table
// and quota table as outputs.
std::optional<FinalTableSummary> ComputeFinalScores(ScoreBook& book, const FinalScoreSettings& settings,
                                                    app::Prompter& prompter,
                                                    const std::filesystem::path& docDataDir,
                                                    const record::Recorder& recorder = {});

}  // namespace kestrova::scores
