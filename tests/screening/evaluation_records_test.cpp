// Evaluation records on the demo year: the shown sheet saved as a record
// (hidden rows included), numbers that cannot name a file refused, the column
// search and the delete of the pop-up menus, the department look-up; the
// consolidated table (TData) of the search page and its merge back into
// records.
#include "screening/evaluation_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "record/processing_record.h"
#include "screening/applicant_list.h"
#include "screening/consolidation.h"
#include "screening/evaluation_sheet.h"
#include "screening/record_table.h"
#include "support/demo_screening.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using grid::SheetGrid;
using test::PromptCall;

// Rows of the sample template.
constexpr int kNumberRow = 2, kNameRow = 3, kLicenceKind = 16, kCareerPlace = 21, kCareerForm = 22;
constexpr int kSchoolName = 32, kDepartment = 33, kFinalRow = 37;

// Measures text as 7 units per byte plus 8 and ignores both int arguments, so widths here follow
// byte counts alone: the UTF-8 "성명" is 6 bytes, giving 6 × 7 + 8 = 50.
int Width(std::string_view text, int, int) { return static_cast<int>(text.size()) * 7 + 8; }

// Helpers over the demo year's shared state s_ and prompter_. Change records the automatic-data
// mode in autoData_, and Show and Save reuse it, so call Change first to fix the mode that later
// shows and saves run in.
class EvaluationRecordsTest : public test::DemoScreeningTest {
 protected:
  // The mode is kept before the change, so a later Show or Save without arguments matches the
  // sheet this call builds.
  FieldChange Change(std::string_view code, bool autoData = true) {
    autoData_ = autoData;
    const FieldChangeContext context{*workspace_, workspace_->DocFormFile(), autoData, kYear};
    return ChangeField(s_, FieldIndex(code), context, prompter_, Width);
  }
  // The list row is set before the applicant is shown, so the list's current row and the sheet
  // refer to the same applicant.
  void Show(int row) {
    s_.applicants.SetRow(row);
    ShowApplicant(s_, row, {FieldDir(), autoData_, kYear}, prompter_, Width);
  }
  // Passing a Recorder is what puts the save into the year's processing record; the refusal loop
  // below passes an empty one instead.
  RecordSave Save() {
    return SaveShownRecord(s_, {FieldDir(), autoData_, kYear, Recorder()}, prompter_);
  }
  // Indexes fieldList by s_.field, cast to size_t, so the folder follows whichever field index s_
  // currently holds.
  fs::path FieldDir() const { return workspace_->FieldDir(s_.fieldList[static_cast<std::size_t>(s_.field)]); }
  record::Recorder Recorder() const { return record::Recorder(workspace_->YearDataDir(), "창"); }
  // Column 1 of the applicant list holds the applicant numbers that name the record files.
  std::string Number(int row) const { return s_.applicants.Cells(1, row); }
  // Two careers for the shown applicant: value columns 3 and 4.
  void TypeTwoCareers() {
    // Value columns start at 3; the place and form rows get one entry each in columns 3 and 4.
    s_.evaluation.SetCells(3, kCareerPlace, "한빛소방서");
    s_.evaluation.SetCells(4, kCareerPlace, "가람 119 안전센터");
    s_.evaluation.SetCells(3, kCareerForm, "상근");
    s_.evaluation.SetCells(4, kCareerForm, "비상근");
  }
  // Merges a table; one given without its file is saved first (the
  // processing record reads it).
  MergeBackResult Merge(const SheetGrid& table, fs::path tableFile = {}) {
    if (tableFile.empty()) {
      tableFile = folder_ / "받은_TData.csv";
      table.SaveToCSV(tableFile);
    }
    // The fixed stamp makes the backup folder name predictable: backup-20250301-101500, or that
    // name with a -2 suffix on a repeat.
    MergeBackRequest request{FieldDir(), s_.fieldList[static_cast<std::size_t>(s_.field)], tableFile, "20250301-101500",
                             Recorder()};
    return MergeBack(s_, table, request, prompter_);
  }
  static SheetGrid LoadFile(const fs::path& file) {
    SheetGrid g;
    g.LoadFromCSV(file);
    return g;
  }
  // Scans column 1 of the field sheet for an exact label and returns its row, or -1 when no row
  // matches.
  int FieldSheetRow(std::string_view label) const {
    for (int r = 0; r < s_.fields.RowCount(); ++r)
      if (s_.fields.CellView(1, r) == label) return r;
    return -1;
  }
  // Starts true, matching Change's default argument.
  bool autoData_ = true;
};

TEST_F(EvaluationRecordsTest, ASavedRecordKeepsItsHiddenRowsAndShowsThemWhereTheyApply) {
  // Without automatic data: the calculation empties the rows of
  // requirements that do not apply.
  Change("03-구급", false);  // 학력사항 does not apply: its rows are hidden
  Show(1);
  // A row height of 0 is how the sheet hides a requirement's rows.
  ASSERT_EQ(s_.evaluation.RowHeights(kDepartment), 0);
  // The number row must hold a number, since a save without one is declined with NoNumber.
  s_.evaluation.SetCells(3, kNumberRow, Number(1));
  s_.evaluation.SetCells(3, kSchoolName, "한빛대학교");
  s_.evaluation.SetCells(3, kDepartment, "소방학과");
  TypeTwoCareers();
  ASSERT_EQ(Save(), RecordSave::Saved) << prompter_.Transcript();

  const fs::path file = FieldDir() / (Number(1) + ".csv");
  const SheetGrid record = LoadFile(file);
  // The record keeps every sheet row, hidden ones included, which is why the department typed into
  // a hidden row survives.
  EXPECT_EQ(record.RowCount(), s_.evaluation.RowCount());
  EXPECT_EQ(record.Cells(3, kDepartment), "소방학과");
  EXPECT_EQ(record.Cells(4, kCareerPlace), "가람 119 안전센터");
  // A successful save turns the list's number cell to kMarkedColor.
  EXPECT_EQ(s_.applicants.FontColors(1, 1), kMarkedColor);
  // The save is in the processing record.
  const auto entries = record::ReadRecord(record::RecordFileIn(workspace_->YearDataDir())).entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].command, kSaveRecordCommand);
  EXPECT_EQ(entries[0].Setting("응시번호"), Number(1));

  // The field now takes education: the values come back.
  const int fieldCol = s_.field + 2;
  s_.fields.SetCheckBoxState(fieldCol, FieldSheetRow("학력사항"), true);
  Change("03-구급", false);
  Show(1);
  EXPECT_GT(s_.evaluation.RowHeights(kDepartment), 0);
  EXPECT_EQ(s_.evaluation.Cells(3, kSchoolName), "한빛대학교");
  EXPECT_EQ(s_.evaluation.Cells(3, kDepartment), "소방학과");
}

TEST_F(EvaluationRecordsTest, NothingIsSavedWithoutANumberAndAHostileNumberIsRefused) {
  Change("03-구급");
  Show(1);
  s_.evaluation.SetCells(3, kNumberRow, "");
  // The prompt count is taken first so the check can show that an empty number raises no prompt at
  // all.
  const std::size_t calls = prompter_.Calls().size();
  EXPECT_EQ(Save(), RecordSave::NoNumber);
  EXPECT_EQ(prompter_.Calls().size(), calls) << prompter_.Transcript();
  EXPECT_FALSE(fs::exists(FieldDir() / ".csv"));

  // Each value here cannot name a file: parent-folder steps, either kind of separator, a reserved
  // device name with and without an extension, and a control byte. The three-argument string keeps
  // all three bytes.
  for (const std::string& number : std::vector<std::string>{"../../escaped", "a/b", "..", "con", "LPT1.csv", std::string("12\x01", 3), "x\\y"}) {
    SCOPED_TRACE(number);
    s_.evaluation.SetCells(3, kNumberRow, number);
    // A fresh prompter for each case, so its single message is that case's refusal.
    test::ScriptedPrompter prompter;
    EXPECT_EQ(SaveShownRecord(s_, {FieldDir(), false, kYear, {}}, prompter), RecordSave::Refused);
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_TRUE(text::Contains(prompter.Messages()[0], "응시번호를 파일 이름으로 쓸 수 없습니다")) << prompter.Messages()[0];
  }
  // Nothing was written, inside the field's folder or outside it.
  EXPECT_FALSE(fs::exists(workspace_->YearDataDir() / "escaped.csv"));
  EXPECT_FALSE(fs::exists(FieldDir() / ".." / "escaped.csv"));
  // After all refusals the field folder holds no regular file at all.
  for (const auto& entry : fs::directory_iterator(FieldDir())) EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(EvaluationRecordsTest, TheColumnSearchMarksEveryMatchAndGoesToTheFirst) {
  SheetGrid list = test::MakeSheet({{"순번", "응시번호", "성명"},
                                    {"1", "2511", "김영수"},
                                    {"2", "2512", "홍길동"},
                                    {"3", "2513", "이순신"},
                                    {"4", "2514", "남궁홍"},
                                    {"5", "2515", "Hong"}});
  list.SetRow(1);
  // "홍" is found inside 홍길동 (row 2) and 남궁홍 (row 4) but not in "Hong"; the first hit, row 2, is
  // returned and becomes the current row.
  EXPECT_EQ(SearchColumn(list, 2, "홍"), 2);
  const grid::Color expected[] = {kWhite, kSearchHitColor, kWhite, kSearchHitColor, kWhite};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(list.Colors(2, r), expected[r - 1]) << r;
  // Cells outside the searched column get no colour at all.
  EXPECT_EQ(list.Colors(1, 2), std::nullopt);  // only the searched column
  EXPECT_EQ(list.Row(), 2);
  // Letter case counts; an empty text matches nothing. Neither moves.
  for (const char* text : {"hong", ""}) {
    EXPECT_EQ(SearchColumn(list, 2, text), -1) << text;
    // A failed search still resets the whole column to white, clearing the earlier hits, while the
    // current row stays 2.
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(list.Colors(2, r), kWhite) << text << r;
    EXPECT_EQ(list.Row(), 2);
  }
}

TEST_F(EvaluationRecordsTest, DeleteEmptiesOnlyTheSelectedValueCells) {
  Change("03-구급");
  Show(1);
  SheetGrid& g = s_.evaluation;
  TypeTwoCareers();
  // Column 13 holds the row's entry count, here "5" for the career row.
  const std::string entries = g.Cells(13, kCareerPlace);
  ASSERT_EQ(entries, "5");
  // A selection from the labels to past the last value column.
  g.SetSelection({1, kCareerPlace, 13, kCareerForm});
  EXPECT_TRUE(DeleteSelectedValues(g));
  for (int c = 3; c <= 12; ++c) EXPECT_EQ(g.Cells(c, kCareerPlace), "") << c;
  EXPECT_EQ(g.Cells(1, kCareerPlace), "경력사항");
  EXPECT_EQ(g.Cells(2, kCareerForm), "근무형태");
  EXPECT_EQ(g.Cells(13, kCareerPlace), entries);
  EXPECT_EQ(g.Cells(3, kNameRow), s_.applicants.Cells(2, 1));  // outside the selection
}

TEST_F(EvaluationRecordsTest, TheDepartmentLookUpTakesTheSchoolOfItsBlock) {
  Change("04-화학");
  SheetGrid& g = s_.evaluation;
  g.SetCells(4, kSchoolName, "누리대학교");
  g.SetCells(4, kDepartment, "화학과");
  // A cell on the department row pairs its value with the school name in the same column; the
  // school row itself and other rows give nullopt.
  EXPECT_EQ(DepartmentLookupAt(g, 4, kDepartment), (DepartmentLookup{"누리대학교", "화학과"}));
  EXPECT_EQ(DepartmentLookupAt(g, 4, kSchoolName), std::nullopt);
  EXPECT_EQ(DepartmentLookupAt(g, 3, kLicenceKind), std::nullopt);
}

TEST_F(EvaluationRecordsTest, TheSearchPageFindsItsTableAndGivesItsHeaderTheirLook) {
  Change("03-구급");
  const fs::path folder = FieldDir();
  fs::create_directories(folder);
  // An empty path means no table was found, and a code that cannot name a folder throws.
  EXPECT_EQ(FindRecordTable(*workspace_, "03-구급"), fs::path());
  EXPECT_THROW(FindRecordTable(*workspace_, "../x"), app::InvalidNameError);
  const SheetGrid table = test::MakeSheet({{"순번", "응시번호", "경력사항", "경력사항", "경력사항", "최종 평가 결과"},
                                           {"2", "응시번호", "근무처", "근무형태", "적합", "판정"},
                                           {"1", "251110300001", "한빛소방서", "상근", "O", "합격"}});
  table.SaveToCSV(folder / "TData.csv");
  EXPECT_EQ(FindRecordTable(*workspace_, "03-구급"), folder / "TData.csv");
  table.SaveToCSV(folder / "03-구급_TData.csv");
  // A "<code>_TData.csv" file is preferred over a plain TData.csv.
  EXPECT_EQ(FindRecordTable(*workspace_, "03-구급"), folder / "03-구급_TData.csv");
  const fs::path merged = folder / "other_TData.csv";
  table.SaveToCSV(merged);
  // A given table file that exists wins; a given file that is missing falls back to the field's
  // own table.
  EXPECT_EQ(FindRecordTable(*workspace_, "03-구급", merged), merged);
  EXPECT_EQ(FindRecordTable(*workspace_, "03-구급", folder / "gone_TData.csv"), folder / "03-구급_TData.csv");

  SheetGrid shown;
  // On load the first two rows become fixed headers: a title repeated along row 0 merges across
  // its columns, and text equal in both header rows merges down.
  ASSERT_TRUE(LoadRecordTable(shown, folder / "03-구급_TData.csv", prompter_, Width));
  EXPECT_EQ(shown.FixedRows(), 2);
  EXPECT_EQ(shown.RowCount(), 3);
  EXPECT_EQ(shown.FullCell(2, 0), (grid::GridRect{2, 0, 4, 0}));  // 경력사항 over three columns
  EXPECT_EQ(shown.FullCell(1, 0), (grid::GridRect{1, 0, 1, 1}));  // 응시번호 over both header rows
  EXPECT_EQ(shown.FullCell(5, 0), (grid::GridRect{5, 0, 5, 0}));
  for (int r = 0; r < 3; ++r) {
    // Column 4, under the sub-header 적합, is yellow on every row including the headers, while
    // column 3 gets no colour.
    EXPECT_EQ(shown.Colors(4, r), grid::kClYellow) << r;
    EXPECT_EQ(shown.Colors(3, r), std::nullopt) << r;
  }
}

TEST_F(EvaluationRecordsTest, TwoLinesFillTwoValueColumnsAndMergedCellsStayEmpty) {
  Change("03-구급");
  const std::string number = Number(2);
  // The second line repeats the identifying columns, as a consolidation
  // does; the item's title is written once over its columns.
  const SheetGrid table = test::MakeSheet({{"순번", "응시번호", "성명", "경력사항", "", "없는항목"},
                                           {"52", "", "", "근무처", "근무형태", "무엇"},
                                           {"2", number, "홍길동", "한빛소방서", "상근", "x"},
                                           {"2", number, "홍길동", "가람소방서", "비상근", "y"}});
  // Both lines carry the same number, so they fill value columns 3 and 4 of one record. The column
  // 없는항목 matches no sheet row and is left out.
  const MergeBackResult result = Merge(table);
  EXPECT_EQ(result.written, 1);
  EXPECT_EQ(result.surplus, 0);
  // No backup folder is made because no record existed before the merge.
  EXPECT_TRUE(result.backupFolder.empty());
  const SheetGrid record = LoadFile(FieldDir() / (number + ".csv"));
  EXPECT_EQ(record.Cells(3, kCareerPlace), "한빛소방서");
  EXPECT_EQ(record.Cells(4, kCareerPlace), "가람소방서");
  EXPECT_EQ(record.Cells(4, kCareerForm), "비상근");
  EXPECT_EQ(record.Cells(3, kNumberRow), number);
  // Column 4 of a single-entry row is the merged grey cell, so the repeated number is not written
  // there.
  EXPECT_EQ(record.Cells(4, kNumberRow), "");  // the merged grey cell of a single-entry row
  EXPECT_EQ(record.Cells(3, kNameRow), "홍길동");
  // The record is written from the table alone; the sheet is left empty.
  EXPECT_EQ(record.Cells(3, kFinalRow), "");
  EXPECT_EQ(s_.evaluation.Cells(3, kNumberRow), "");
  EXPECT_EQ(s_.applicants.FontColors(1, 2), kMarkedColor);
  EXPECT_EQ(prompter_.Messages().back(), "1개의 데이터를 처리 하였습니다.");
  const auto entries = record::ReadRecord(record::RecordFileIn(workspace_->YearDataDir())).entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].command, kMergeBackCommand);
  ASSERT_EQ(entries[0].outputs.size(), 1u);
}

TEST_F(EvaluationRecordsTest, LinesBeyondTheValueColumnsAreLeftOutAndCounted) {
  Change("03-구급");
  test::Rows rows = {{"순번", "응시번호", "경력사항"}, {"52", "", "근무처"}};
  // Twelve lines for one applicant against ten value columns (3 to 12): two lines overflow.
  // Surplus counts applicants, so it is 1, not 2.
  for (int k = 0; k < 12; ++k) rows.push_back({"1", Number(1), "근무처" + std::to_string(k + 1)});
  rows.push_back({"2", Number(2), "한 곳"});
  const MergeBackResult result = Merge(test::MakeSheet(rows));
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(result.surplus, 1);
  const SheetGrid record = LoadFile(FieldDir() / (Number(1) + ".csv"));
  for (int c = 3; c <= 12; ++c) EXPECT_EQ(record.Cells(c, kCareerPlace), "근무처" + std::to_string(c - 2)) << c;
  // The entry-count column 13 keeps the template's value rather than the number of lines.
  EXPECT_EQ(record.Cells(13, kCareerPlace), "5");  // the entry count stays the template's
  EXPECT_EQ(prompter_.Messages().back(),
            "2개의 데이터를 처리 하였습니다.\n값 칸보다 줄이 많은 응시자 1명: 넘친 줄은 기록하지 않았습니다.");
}

TEST_F(EvaluationRecordsTest, AHostileNumberInATableIsSkippedAndNothingLeavesTheFolder) {
  Change("03-구급");
  const SheetGrid table = test::MakeSheet({{"순번", "응시번호", "성명"},
                                           {"3", "", ""},
                                           {"1", "../../../escaped", "가"},
                                           {"2", "", "나"},
                                           {"3", Number(3), "다"}});
  const MergeBackResult result = Merge(table);
  // Only Number(3) is written. The refused list keeps table order: the path-like number, then the
  // empty one from the line named 나.
  EXPECT_EQ(result.written, 1);
  EXPECT_EQ(result.refused, (std::vector<std::string>{"../../../escaped", ""}));
  EXPECT_FALSE(fs::exists(FieldDir() / "../../../escaped.csv"));
  EXPECT_FALSE(fs::exists(FieldDir() / ".csv"));
  EXPECT_TRUE(text::Contains(prompter_.Messages().back(), "파일 이름으로 쓸 수 없는 응시번호 2개는 건너뛰었습니다"))
      << prompter_.Messages().back();
}

TEST_F(EvaluationRecordsTest, SavedRecordsComeBackTheSameThroughTheirTableAndAreBackedUp) {
  Change("03-구급");
  std::vector<std::string> before;
  for (int row : {1, 2, 4}) {
    Show(row);
    // Applicant 2 is saved without careers, so the table gets one line for 2 and two lines each
    // for 1 and 4.
    if (row != 2) TypeTwoCareers();
    s_.evaluation.SetCells(3, kFinalRow, "합격");
    ASSERT_EQ(Save(), RecordSave::Saved) << prompter_.Transcript();
    before.push_back(text::ReadWholeFile(FieldDir() / (Number(row) + ".csv")));
  }
  SheetGrid table;
  const ConsolidationResult consolidated =
      ConsolidateField({s_.evaluation, s_.applicants, FieldDir(), "03-구급", {}}, table, prompter_);
  ASSERT_TRUE(consolidated.saved) << prompter_.Transcript();
  // Two header rows plus 2 + 1 + 2 data lines gives 7 rows.
  ASSERT_EQ(table.RowCount(), 2 + 2 + 1 + 2);  // two lines for applicants 1 and 4
  const fs::path tableFile = consolidated.file;

  // Merged back from the file as the search page loads it.
  SheetGrid loaded;
  ASSERT_TRUE(LoadRecordTable(loaded, tableFile, prompter_, Width));
  // The table is merged exactly as the search page loads it, with its merged header cells, and the
  // records already on disk are first copied into the backup folder.
  const MergeBackResult result = Merge(loaded, tableFile);
  EXPECT_EQ(result.written, 3);
  EXPECT_EQ(result.backupFolder, FieldDir() / "backup-20250301-101500");
  int i = 0;
  for (int row : {1, 2, 4}) {
    const std::string name = Number(row) + ".csv";
    SCOPED_TRACE(name);
    // A consolidation followed by a merge back reproduces every record byte for byte, and the
    // backup holds the same bytes.
    EXPECT_EQ(text::ReadWholeFile(FieldDir() / name), before[static_cast<std::size_t>(i)]);
    EXPECT_EQ(text::ReadWholeFile(result.backupFolder / name), before[static_cast<std::size_t>(i)]);
    ++i;
  }
  EXPECT_TRUE(text::Contains(prompter_.Messages().back(), result.backupFolder.string()));

  // A second merge in the same second keeps the first backup as it was.
  const MergeBackResult again = Merge(loaded, tableFile);
  // The stamp repeats, so the folder name takes a -2 suffix instead of overwriting the first
  // backup.
  EXPECT_EQ(again.backupFolder, FieldDir() / "backup-20250301-101500-2");
  EXPECT_EQ(text::ReadWholeFile(result.backupFolder / (Number(1) + ".csv")), before[0]);
}

TEST_F(EvaluationRecordsTest, ATableThatNamesNoRowOfTheSheetWritesNothing) {
  Change("03-구급");
  const fs::path kept = FieldDir() / (Number(1) + ".csv");
  fs::create_directories(FieldDir());
  test::MakeSheet({{"번호", "항목", "세부항목", "데이터1"}, {"", "신체조건", "적합", "O"}}).SaveToCSV(kept);
  const std::string before = text::ReadWholeFile(kept);
  // The headers 순번, 수험번호 and 점수 match no sheet row, so the merge stops before writing and leaves
  // the existing record untouched.
  const SheetGrid table = test::MakeSheet({{"순번", "수험번호", "점수"}, {"1", "", ""}, {"1", Number(1), "80"}});
  const MergeBackResult result = Merge(table);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.written, 0);
  EXPECT_EQ(text::ReadWholeFile(kept), before);
  EXPECT_EQ(prompter_.Messages().back(), kNoMatchingRowsMessage);
}

TEST_F(EvaluationRecordsTest, ARowWhoseLabelSpansBothColumnsIsFoundByEitherHeader) {
  Change("03-구급");
  const SheetGrid table = test::MakeSheet({{"순번", "응시번호", "성명", "응시분야"},
                                           {"1", "응시번호", "", "응시분야"},
                                           {"1", Number(1), "우희호", "03-구급(여성)"}});
  ASSERT_EQ(Merge(table).written, 1);
  const SheetGrid record = LoadFile(FieldDir() / (Number(1) + ".csv"));
  // The 응시분야 header stands in both header rows, yet its value still lands in the field row (row
  // 1), and 성명, given only in row 0, is found too.
  EXPECT_EQ(record.Cells(3, 1), "03-구급(여성)");
  EXPECT_EQ(record.Cells(3, kNumberRow), Number(1));
  EXPECT_EQ(record.Cells(3, kNameRow), "우희호");
}

}  // namespace
}  // namespace kestrova::screening
