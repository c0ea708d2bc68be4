// Adjusted scores of the written test (조정점수).
//
// Everyone takes the required subjects; each elective is taken by only part
// of the applicants, so electives are turned into standard scores (T-scores,
// mean 50, standard deviation 10) before applicants are compared. Bonus
// points are added per subject, subject failures (below 40) and average
// failures (below 60) are marked, and the applicants without failure are
// ranked overall and by sex.
//
// Everything here works on the sheets of a ScoreBook and talks to the user
// only through the Prompter, so the window, the batch command and the tests
// run the same code.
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
#include "scores/score_book.h"
#include "workbook/excel_session.h"

namespace kestrova::scores {

// --- RoundOrCut --------------------------------------------------------------

enum class Rounding { HalfUp, Cut };  // 반올림, 버림

// The choice of a rounding box ("반올림", "버림"): item 0 rounds half up,
// any other cuts.
inline Rounding RoundingOfChoice(int itemIndex) { return itemIndex == 0 ? Rounding::HalfUp : Rounding::Cut; }
inline int ChoiceOfRounding(Rounding rounding) { return rounding == Rounding::HalfUp ? 0 : 1; }

// value rounded half up or cut to `decimals` decimals. The scaled value goes
// through its 15-significant-digit text before the cut, so floating-point
// noise (1234.4999999999998) does not eat a unit; the cut is a floor, so
// negative values go towards minus infinity.
double RoundOrCut(double value, int decimals, Rounding rounding);

// --- pages, files, captions ---------------------------------------------------

// Tabs of the adjusted-score pages (AdvPage2).
enum AdjustedTab : int {
  kRawTab = 0,       // 원점수: WonJumGrid1 and HMinfoGrid
  kFailTab = 1,      // 과락자 산출: JumGrid1
  kAdjustedTab = 2,  // 조정점수 산출: JumGrid2
  kMenTab = 3,       // 조정점수(남): JumGrid3
  kWomenTab = 4,     // 조정점수(여): JumGrid4
  kWorkTab = 5,      // imsiGrid2: PJumGrid1, PJumGrid2
};
inline constexpr std::array<std::string_view, 6> kAdjustedTabCaptions = {
    "원점수", "과락자 산출", "조정점수 산출", "조정점수(남)", "조정점수(여)", "imsiGrid2"};

// The sheet a tab shows (for saving and handing off); nullptr for the work tab.
const grid::SheetGrid* TabSheet(const ScoreBook& book, int tab);

// The file filter of the raw-score open dialog and of the result save dialog;
// the filter index doubles as the file-type choice (0: by the file's name).
inline constexpr std::string_view kAdjustedFileFilter =
    "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods";
enum FileTypeChoice : int { kTypeByName = 0, kTypeXls = 1, kTypeXlsx = 2, kTypeCsv = 3, kTypeOds = 4 };

// The files handed back to the exam project, in the order of the tabs.
inline constexpr std::string_view kHandOffFolderName = "7.조정점수";
inline constexpr std::array<std::string_view, 5> kHandOffFileNames = {
    "원점수.csv", "과락자 산출.csv", "조정점수 산출.csv", "조정점수(남).csv", "조정점수(여).csv"};

// Marks and words the computation writes.
inline constexpr grid::Color kFailFontColor = 0x0000FF;   // red
inline constexpr grid::Color kFailBackground = 0xD9D9E8;
inline constexpr grid::Color kRoleTickedColor = 0xFF0000;  // blue
inline constexpr double kSubjectPassMark = 40;
inline constexpr double kAveragePassMark = 60;
inline constexpr std::string_view kFailedColumnCaption = "과목과락";
inline constexpr std::string_view kNoSubjectsMessage = "과목이 존재 하지 않습니다.";
inline constexpr std::string_view kDoneMessage = "처리가 완료 되었습니다!";
inline constexpr std::string_view kNothingToSaveMessage = "저장할 자료가 없습니다.";

// --- the raw sheet and the subject roles --------------------------------------

// Role columns of HMinfoGrid; column 0 holds the raw column's index.
enum RoleColumn : int { kRoleBasic = 1, kRoleRequired = 2, kRoleElective = 3, kRoleBonus = 4 };

struct SubjectRoles {
  int failedColumn = -1;  // the raw column "과목과락" (or "과락"); -1 when none
  std::vector<int> basic, required, elective, bonus;  // raw columns, in table order
};

// Loads a raw-score file into WonJumGrid1 and rebuilds the role table.
// fileType is the open dialog's filter index (FileTypeChoice): a name with
// "CSV" in it is read as CSV; else a name with "XLSX" or the XLSX choice
// through the workbook session (its whole-sheet transfer, options from the
// export window's settings); else the first sheet with display formats.
// A file that cannot be read leaves every sheet as it was and is reported
// in Korean; the result is then false. A successful load empties the work
// and result sheets and clears the adjusted-computed marker.
bool LoadRawScores(ScoreBook& book, const std::filesystem::path& file, int fileType, app::Prompter& prompter,
                   const workbook::ExportOptions& importOptions = {});

// The steps after reading, on a loaded sheet: header row (the first of rows 0
// to 3 holding "순번", else 0), the failed-subject column ("과목과락", else
// "과락", else a new last column, captioned "과목과락"), FixedRows, heights.
void PrepareRawSheet(grid::SheetGrid& raw);

// HMinfoGrid from the raw sheet: one row per raw column with its automatic
// roles ticked, and a box per role in the header row.
void BuildSubjectRoles(const grid::SheetGrid& raw, grid::SheetGrid& roles);

// A click on a role box: a ticked box is bold and blue, an unticked one plain;
// the header row's box of a role ticks or clears that role on every row.
void HMinfoGridCheckBoxClick(grid::SheetGrid& roles, int col, int row, bool state);

// The roles as ticked; rows whose index is not a column of the raw sheet
// (rawColCount) are left out. The failed-subject column is the first row
// captioned "과목과락…", else the first captioned "과락…", as the loader
// prefers them.
SubjectRoles ReadSubjectRoles(const grid::SheetGrid& roles, int rawColCount);

// --- the computation ----------------------------------------------------------

// Layout of the work sheets (PJumGrid1, PJumGrid2): the subject of raw
// column c has its raw scores in the work column whose row 0 holds c as
// "0000" and its standard scores in the next one, both from row 6 on, one
// row per raw row from the first data row; rows 1 to 4 hold the statistics.
inline constexpr int kWorkFirstDataRow = 6;
// The work column of the raw scores of that raw column; -1 when the subject
// was not standardized.
int WorkColumnOf(const grid::SheetGrid& work, int rawColumn);

// One run of the computation over a ScoreBook. Compute() does every step;
// StandardizeSubject is public so that a subject can be examined alone.
class AdjustedScoreRun {
 public:
  AdjustedScoreRun(ScoreBook& book, SubjectRoles roles, int decimals);

  // Standard scores of one subject (raw column) into a work sheet, from the
  // first data row on, with or without the row's bonus. False when the
  // column holds no score.
  bool StandardizeSubject(grid::SheetGrid& work, int rawColumn, int firstDataRow, bool withBonus);

  // Every elective, as StandardizeSubject one after the other would leave
  // the sheets, but the subjects computed side by side and the work sheet's
  // data rows written a whole row at a time. step(j) follows each subject.
  void StandardizeElectives(grid::SheetGrid& work, int firstDataRow, bool withBonus,
                            const std::function<void(int)>& step);

  // Collects the failed subjects and bonus sums that the run with bonus uses;
  // called once the failures without bonus are all marked.
  void CollectFailures(int firstDataRow);

  // Whether the raw row carries a failure mark (known after CollectFailures).
  bool RowMarked(int rawRow) const {
    const int i = rawRow - failureBase_;
    return failuresCollected_ && i >= 0 && i < static_cast<int>(failed_.size()) && failed_[static_cast<std::size_t>(i)];
  }

  // The marked subject cells as (raw row, raw column), row by row in column
  // order (known after CollectFailures).
  const std::vector<std::pair<int, int>>& FailureMarks() const { return marks_; }

  // The subjects whose scores all equal their mean (T := 50), as captions,
  // "(가산점)" added for the run with bonus.
  const std::vector<std::string>& FlatSubjects() const { return flatSubjects_; }

 private:
  ScoreBook& book_;
  SubjectRoles roles_;
  int decimals_;
  int headerRow_ = 0;
  // Per raw row (index r - first data row), filled by CollectFailures.
  std::vector<std::string> failedText_;
  std::vector<double> bonusSum_;
  std::vector<char> failed_;
  std::vector<std::pair<int, int>> marks_;  // marked subject cells (row, column), in order
  int failureBase_ = 0;
  bool failuresCollected_ = false;
  std::vector<std::string> flatSubjects_;

  // The work columns of a subject, made when missing: raw scores, standard scores.
  int WorkColumns(grid::SheetGrid& work, int rawColumn);
  // Statistics, the flat-subject note and the failure marks of a computed subject.
  struct ColumnScores;
  static bool ScoreColumn(const grid::SheetGrid& raw, int column, int firstDataRow, const std::vector<double>* bonus,
                          int decimals, ColumnScores& scores);
  void Conclude(grid::SheetGrid& work, int rawColumn, int scoreColumn, bool withBonus, const ColumnScores& s);
};

struct AdjustedOutcome {
  bool computed = false;
  int applicants = 0;  // result rows with scores
  int ranked = 0;      // applicants without failure, ranked
  int failing = 0;     // applicants with a subject or average failure
  int required = 0, electives = 0, bonus = 0;  // role counts
  std::vector<std::string> flatSubjects;       // see AdjustedScoreRun
};

// The computation (without the hand-off and the closing message): the roles
// from HMinfoGrid, failure marks, the work sheets, the result sheets with
// totals, averages and ranks, the sheets by sex. Progress texts go through
// the prompter; with no required or no elective subject ticked it warns
// "과목이 존재 하지 않습니다." and changes nothing. Sets book.adjustedTag to
// the number of ranked applicants.
//
// Failure marks of an earlier run are cleared first, so a run after the
// roles changed counts no stale failure. Ranks are competition ranks over
// the averages taken to 13 decimals (from their 15 significant digits,
// rounded half up); equal averages are ranked in the order of their row
// numbers' texts, as the text keys "000.0000000000000=row" always ordered
// them.
AdjustedOutcome ComputeAdjustedScores(ScoreBook& book, app::Prompter& prompter, int decimals);

// The five CSV files of the hand-off (kHandOffFileNames) into a folder that
// exists. Throws text::FileError when one cannot be written.
void WriteAdjustedCsvFiles(const ScoreBook& book, const std::filesystem::path& folder);

enum class HandOffResult { NoDataFolder, Written, AlreadyThere };

// DataDir + "7.조정점수/": when dataDir names an existing folder and that
// sub-folder does not exist yet, it is made with the five files. It appears
// whole or not at all (written under a temporary name, then renamed), so a
// failed write never leaves a half folder that later runs would keep.
// Throws text::FileError when it cannot be written.
HandOffResult WriteHandOffFolder(const ScoreBook& book, const std::string& dataDir);

// Where the raw sheet came from and how it was read: enough to read it again
// the same way.
struct RawScoreSource {
  std::filesystem::path file;
  int fileType = kTypeByName;  // the open dialog's filter index
  int transferMode = 0;        // the workbook import's transfer mode (export window settings)
};

struct AdjustedCommandOptions {
  int decimals = 2;         // roundSpinEdit
  std::string dataDir;      // ProgramInfo/DataDir
  RawScoreSource raw;       // for the processing record
  record::Recorder recorder;  // records nothing unless set
  std::function<void()> showResults;       // the window shows and fits the sheets
  std::function<void()> remapWrittenTest;  // MapScoreColumns of the written-test sheet
};

// The compute button: ComputeAdjustedScores, then the window's hooks, the
// hand-off folder, the processing record and "처리가 완료 되었습니다!".
AdjustedOutcome RunAdjustedScores(ScoreBook& book, app::Prompter& prompter, const AdjustedCommandOptions& options);

// --- saving -------------------------------------------------------------------

// "(조정점수)" + the raw file's name; ".xls" becomes ".xlsx", a name without
// either extension gets ".xlsx".
std::string ProposedResultName(const std::filesystem::path& rawFile);

// The CSV name of one tab: the chosen name without its extension, "(" +
// caption + ")" unless the name holds it already, and ".csv".
std::filesystem::path CsvResultName(const std::filesystem::path& chosen, std::string_view tabCaption);

// The sheets of a result workbook with their sheet names, in sheet order:
// .xlsx 조정점수(남), 조정점수(여), 과락자산출, 원점수, 조정점수(최종); .xls the
// order its writer has always given (each sheet put in front of the others).
std::vector<std::pair<std::string, const grid::SheetGrid*>> ResultWorkbookSheets(const ScoreBook& book, bool xls);

struct SaveRequest {
  std::filesystem::path rawFile;  // the loaded raw file (proposed name, folder)
  int activeTab = kRawTab;        // the tab shown (for CSV)
  // The session that writes .xlsx: the window shows the export options
  // (cell fonts and colours ticked) first. Null: no .xlsx.
  std::function<workbook::ExcelSession*()> xlsxSession;
  record::Recorder recorder;  // a saved file is recorded ("조정점수 저장")
};

// The save button: asks for the file, confirms an overwrite (the old file
// stays until the new one is complete), writes the workbook or the active
// tab's CSV, then offers to open the folder. True when a file was written.
bool SaveAdjustedResults(const ScoreBook& book, app::Prompter& prompter, const SaveRequest& request);

// Writes the result workbook through a session, replacing any file of that
// name only once the new one is complete. The saved name, or "" (reported).
std::string WriteResultWorkbook(workbook::ExcelSession& session, const ScoreBook& book,
                                const std::filesystem::path& target, bool xls);

}  // namespace kestrova::scores
