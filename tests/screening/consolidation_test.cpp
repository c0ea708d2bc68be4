// The consolidated table of a field: header from the shown sheet rows with
// its merges, one line per applicant with a record and further lines for
// further entries, the saved file, and the run in the processing record.
#include "screening/consolidation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "record/processing_record.h"
#include "screening/applicant_list.h"
#include "screening/evaluation_sheet.h"
#include "screening/field_sheet.h"
#include "support/demo_screening.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using grid::GridRect;
using grid::SheetGrid;
using test::PromptCall;

// Rows of the sample template (resources/make_templates.py).
constexpr int kNumberRow = 2, kNameRow = 3, kAgeRow = 9, kBodyRow = 15, kLicenceKind = 16;
constexpr int kCareerFirst = 21, kCareerForm = 22, kCareerFit = 31;

// Each test starts from the demo screening switched to field 03-구급. change_ keeps the built field
// and its folder, where a record is saved as the applicant's number plus .csv. table_ receives the
// consolidated table that Run fills.
class DemoConsolidationTest : public test::DemoScreeningTest {
 protected:
  void SetUp() override {
    DemoScreeningTest::SetUp();
    // Career rows run from kCareerFirst to kCareerFit, 21 to 31. The career header therefore spans
    // kCareerFit - kCareerFirst = 10 columns past its first one. kCareerForm is the row just below
    // the first career row.
    const FieldChangeContext context{*workspace_, workspace_->DocFormFile(), true, kYear};
    // ChangeField must build the field before any test runs, since every test reads
    // change_.fieldDir; on failure the prompter transcript shows why.
    change_ = ChangeField(s_, FieldIndex("03-구급"), context, prompter_, ApproxTextWidth);
    ASSERT_TRUE(change_.built) << prompter_.Transcript();
    // Tests keep the header and two applicants, or use applicant row 1, so the list needs at least
    // three rows.
    ASSERT_GE(s_.applicants.RowCount(), 3);
  }
  // The number of the table column showing a sheet row.
  int ColumnOf(const SheetGrid& table, std::string_view item, std::string_view sub) const {
    // Column 0 holds 순번 and shows no sheet row, so the search starts at 1. Row 0 of the table
    // holds the item and row 1 the sub-item, which is empty for items without one. The result is
    // -1 when no column matches, which the header test uses to show that hidden rows get no
    // column.
    for (int c = 1; c < table.ColCount(); ++c)
      if (table.CellView(c, 0) == item && table.CellView(c, 1) == sub) return c;
    return -1;
  }
  // Consolidates 03-구급 into table_ with a default-constructed Recorder unless a test passes one;
  // only the record test binds it to the year folder.
  ConsolidationResult Run(record::Recorder recorder = {}) {
    return ConsolidateField({s_.evaluation, s_.applicants, change_.fieldDir, "03-구급", std::move(recorder)}, table_,
                            prompter_);
  }
  FieldChange change_;
  SheetGrid table_;
};

TEST_F(DemoConsolidationTest, TwoCareersGiveTwoLinesAndAnApplicantWithoutRecordNone) {
  // Two applicants: the first with a record of two careers, the second none.
  s_.applicants.SetRowCount(3);
  // Applicant 1 is loaded into the evaluation sheet. Sheet columns 3 and 4 hold a row's first and
  // second value, so the career rows get two entries and the body row only one.
  ShowApplicant(s_, 1, {change_.fieldDir, true, kYear}, prompter_, ApproxTextWidth);
  SheetGrid& sheet = s_.evaluation;
  sheet.SetCells(3, kCareerFirst, "가소방서");
  sheet.SetCells(4, kCareerFirst, "나병원");
  sheet.SetCells(3, kCareerForm, "상근");
  sheet.SetCells(4, kCareerForm, "비상근");
  sheet.SetCells(3, kBodyRow, "O");
  const std::string number = sheet.Cells(3, kNumberRow);
  // Saving the sheet as the applicant's number plus .csv in the field folder is what gives
  // applicant 1 a record; applicant 2 has none and so adds no line.
  sheet.SaveToCSV(change_.fieldDir / (number + ".csv"));

  const ConsolidationResult result = Run();
  ASSERT_TRUE(result.saved) << prompter_.Transcript();
  // Two applicants, one record and two lines: one line per career entry of applicant 1 and none
  // for applicant 2.
  EXPECT_EQ(result.applicants, 2);
  EXPECT_EQ(result.records, 1);
  EXPECT_EQ(result.lines, 2);
  // Two fixed header rows plus the two lines give four rows.
  ASSERT_EQ(table_.RowCount(), 4);
  EXPECT_EQ(table_.FixedRows(), 2);
  // Column 0 reads 순번 in the title row and the applicant count 2 in the sub-item row. Each line
  // carries its applicant's sequence number, 1 on both lines here.
  EXPECT_EQ(table_.Cells(0, 0), "순번");
  EXPECT_EQ(table_.Cells(0, 1), "2");
  EXPECT_EQ(table_.Cells(0, 2), "1");
  EXPECT_EQ(table_.Cells(0, 3), "1");

  const int numberCol = ColumnOf(table_, "응시번호", "");
  const int nameCol = ColumnOf(table_, "성명", "");
  const int ageCol = ColumnOf(table_, "나이(만)", "");
  const int workplace = ColumnOf(table_, "경력사항", "근무처");
  const int form = ColumnOf(table_, "경력사항", "근무형태");
  const int body = ColumnOf(table_, "신체조건", "적합");
  ASSERT_TRUE(numberCol > 0 && nameCol > 0 && ageCol > 0 && workplace > 0 && form > 0 && body > 0);
  // First line: every first value; second: the second career, the identity
  // up to the age repeated, the single-entry rows after it empty.
  EXPECT_EQ(table_.Cells(numberCol, 2), number);
  EXPECT_EQ(table_.Cells(workplace, 2), "가소방서");
  EXPECT_EQ(table_.Cells(form, 2), "상근");
  EXPECT_EQ(table_.Cells(body, 2), "O");
  EXPECT_EQ(table_.Cells(numberCol, 3), number);
  EXPECT_EQ(table_.Cells(nameCol, 3), table_.Cells(nameCol, 2));
  EXPECT_EQ(table_.Cells(ageCol, 3), table_.Cells(ageCol, 2));
  EXPECT_FALSE(table_.Cells(ageCol, 3).empty());
  EXPECT_EQ(table_.Cells(workplace, 3), "나병원");
  EXPECT_EQ(table_.Cells(form, 3), "비상근");
  // The body row has only a first value, so the second line leaves it empty instead of repeating
  // it.
  EXPECT_EQ(table_.Cells(body, 3), "");

  // The file holds the same table.
  SheetGrid saved(2, 2);
  // The saved file is located by TDataFile from the field folder and field name, and its columns
  // sit where they are in the in-memory table.
  saved.LoadFromCSV(TDataFile(change_.fieldDir, "03-구급"));
  ASSERT_EQ(saved.RowCount(), 4);
  EXPECT_EQ(saved.Cells(workplace, 3), "나병원");
  EXPECT_EQ(saved.Cells(numberCol, 3), number);
}

TEST_F(DemoConsolidationTest, TheHeaderHasOneColumnPerShownRowWithTheSheetsMerges) {
  Run();
  // 03-구급 hides 학력사항; the title row of the sheet is no column.
  int shown = 0;
  // Row 0 is the sheet's title row and is no column. Every other row with a height above zero is
  // one column, and one more is added for column 0.
  for (int r = 1; r < s_.evaluation.RowCount(); ++r) shown += s_.evaluation.RowHeights(r) > 0;
  ASSERT_EQ(table_.ColCount(), shown + 1);
  EXPECT_EQ(ColumnOf(table_, "학력사항", "학교명"), -1);
  EXPECT_EQ(ColumnOf(table_, "항목", "세부항목"), -1);
  // Sheet order.
  EXPECT_EQ(table_.Cells(kNameRow, 0), "성명");
  EXPECT_EQ(table_.Cells(kAgeRow, 0), "나이(만)");
  // An item without sub-items covers both header rows; one with a sub-item not.
  EXPECT_EQ(table_.FullCell(kNameRow, 1), (GridRect{kNameRow, 0, kNameRow, 1}));
  EXPECT_EQ(table_.FullCell(kBodyRow, 0), (GridRect{kBodyRow, 0, kBodyRow, 0}));
  // An item over several sheet rows is one header over their columns.
  const int licence = ColumnOf(table_, "응시요건자격(면허)", "종류");
  const int careers = ColumnOf(table_, "경력사항", "근무처");
  EXPECT_EQ(licence, kLicenceKind);
  // The licence item spans five columns, licence through licence+4, in header row 0.
  EXPECT_EQ(table_.FullCell(licence, 0), (GridRect{licence, 0, licence + 4, 0}));
  // Asking from careers+3, inside the merge, still returns the whole merge: 11 career rows, from
  // careers through careers+10.
  EXPECT_EQ(table_.FullCell(careers + 3, 0), (GridRect{careers, 0, careers + kCareerFit - kCareerFirst, 0}));
  // The sub-item row stays single cells.
  EXPECT_EQ(table_.FullCell(careers + 1, 1), (GridRect{careers + 1, 1, careers + 1, 1}));
  // The final verdict follows the careers directly (학력사항 hidden).
  EXPECT_EQ(ColumnOf(table_, "최종 평가 결과", "판정"), careers + kCareerFit - kCareerFirst + 1);
}

// With no records the file still holds both header rows. Its column 0 sub-item cell carries the
// applicant count, which is the list rows minus the list header. The table in memory keeps one
// fixed row.
TEST_F(DemoConsolidationTest, WithoutRecordsTheTableHasItsHeaderOnlyAndIsSaved) {
  const ConsolidationResult result = Run();
  ASSERT_TRUE(result.saved);
  EXPECT_EQ(result.lines, 0);
  SheetGrid saved(2, 2);
  saved.LoadFromCSV(result.file);
  EXPECT_EQ(saved.RowCount(), 2);
  EXPECT_EQ(saved.Cells(0, 1), std::to_string(s_.applicants.RowCount() - 1));
  EXPECT_EQ(table_.FixedRows(), 1);
}

TEST_F(DemoConsolidationTest, AnUnreadableRecordLeavesTheOldTableAndSaysWhich) {
  const fs::path tdata = TDataFile(change_.fieldDir, "03-구급");
  // The old table is written first, so the test can show that a failed run leaves its bytes
  // unchanged.
  text::WriteFileAtomically(tdata, "old,table\r\n");
  // More columns than a sheet may have.
  const std::string number = s_.applicants.Cells(1, 2);
  // 20000 commas make one line of 20001 columns in applicant 1's record.
  text::WriteFileAtomically(change_.fieldDir / (number + ".csv"), std::string(20000, ',') + "\r\n");
  const ConsolidationResult result = Run();
  // The run saves nothing and reports exactly one message naming the file. It ends its progress
  // display and leaves table_ with only its two header rows.
  EXPECT_FALSE(result.saved);
  EXPECT_EQ(text::ReadWholeFile(tdata), "old,table\r\n");
  ASSERT_EQ(prompter_.Messages().size(), 1u) << prompter_.Transcript();
  EXPECT_NE(prompter_.Messages()[0].find(number + ".csv"), std::string::npos);
  EXPECT_FALSE(prompter_.ProgressRunning());
  EXPECT_EQ(table_.RowCount(), 2);
}

TEST_F(DemoConsolidationTest, TheRunIsRecordedWithTheTableAsOutput) {
  ShowApplicant(s_, 1, {change_.fieldDir, true, kYear}, prompter_, ApproxTextWidth);
  s_.evaluation.SaveToCSV(change_.fieldDir / (s_.evaluation.Cells(3, kNumberRow) + ".csv"));
  // A Recorder bound to the year folder makes the run add one entry to the processing record
  // there.
  const ConsolidationResult result = Run(record::Recorder(workspace_->YearDataDir(), "창"));
  ASSERT_TRUE(result.saved);
  const record::RecordContents contents = record::ReadRecord(record::RecordFileIn(workspace_->YearDataDir()));
  ASSERT_EQ(contents.entries.size(), 1u);
  const record::StoredEntry& e = contents.entries[0];
  EXPECT_EQ(e.command, "통합파일생성");
  EXPECT_EQ(e.Setting("채용분야"), "03-구급");
  ASSERT_EQ(e.outputs.size(), 1u);
  // The stored output path resolves against the year folder to the saved table, and the stored
  // digest equals the digest of that file.
  EXPECT_EQ(record::ResolvePath(workspace_->YearDataDir(), e.outputs[0].path), result.file);
  EXPECT_EQ(e.outputs[0].digest, record::DigestOfFile(result.file));
  // The counts are the list's applicants, the one record and a single line, since this record
  // gives one entry per row.
  EXPECT_EQ(e.counts, (record::Pairs{{"응시자", std::to_string(result.applicants)}, {"평가기록", "1"}, {"줄", "1"}}));
}

// A sheet of its own: a mail row, entries counted or not, the number
// before or after the entries.
struct LineCase {
  const char* name;
  bool countColumn;     // the record has its "인쇄여부" column
  bool numberFirst;     // the number row stands before the career rows
  // The number of lines the one applicant produces: three in every case, from the three career
  // entries.
  int expectedLines;
  bool identityCopied;  // further lines repeat number and name
};

class LineRulesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRulesTest, FurtherLinesFollowTheEntriesOfTheRecord) {
  const LineCase& c = GetParam();
  test::ScratchFolder folder;
  test::ScriptedPrompter prompter;
  // In 인쇄여부, single-value rows carry 1 and the career row carries 3; its entries 갑, 을 and 병 become
  // the three lines.
  const test::Rows identity = {{"", "응시번호", "", "", "", "", "1"}, {"", "성명", "", "", "", "", "1"}};
  const test::Rows careers = {{"", "경력", "근무처", "", "", "", "3"}};
  test::Rows rows = {{"번호", "항목", "세부항목", "데이터1", "데이터2", "데이터3", "인쇄여부"}};
  if (c.numberFirst) {
    rows.insert(rows.end(), identity.begin(), identity.end());
    rows.insert(rows.end(), careers.begin(), careers.end());
  } else {
    rows.insert(rows.end(), careers.begin(), careers.end());
    rows.insert(rows.end(), identity.begin(), identity.end());
  }
  rows.push_back({"", "전자우편", "", "", "", "", "1"});
  rows.push_back({"", "나이", "", "", "", "", "1"});
  SheetGrid sheet = test::MakeSheet(rows);
  SheetGrid record = sheet;
  for (int r = 1; r < record.RowCount(); ++r) {
    const std::string item = record.Cells(1, r);
    if (item == "응시번호") record.SetCells(3, r, "A1");
    if (item == "성명") record.SetCells(3, r, "홍길동");
    // Only the address after the comma reaches the table, as the check on the first line expects.
    if (item == "전자우편") record.SetCells(3, r, "EMAIL,hong@example.kr");
    if (item == "나이") record.SetCells(3, r, "27");
    if (item == "경력") record.SetRows(r, {"", "경력", "근무처", "갑", "을", "병", "3"});
  }
  // Cutting the grid to six columns drops 인쇄여부, which is the case where every row is treated as an
  // entry row.
  if (!c.countColumn) record.SetColCount(6);
  record.SaveToCSV(folder / "A1.csv");
  // The list names one applicant, A1, whose record is A1.csv in the same scratch folder.
  const SheetGrid list = test::MakeSheet({{"순번", "응시번호"}, {"1", "A1"}});

  SheetGrid table;
  const ConsolidationResult result = ConsolidateField({sheet, list, folder.Path(), "01-x"}, table, prompter);
  ASSERT_TRUE(result.saved) << prompter.Transcript();
  ASSERT_EQ(result.lines, c.expectedLines) << c.name;
  int numberCol = -1, mailCol = -1, careerCol = -1, ageCol = -1;
  // Columns are found by their item text in header row 0.
  for (int col = 1; col < table.ColCount(); ++col) {
    const std::string item = table.Cells(col, 0);
    if (item == "응시번호") numberCol = col;
    if (item == "전자우편") mailCol = col;
    if (item == "경력") careerCol = col;
    if (item == "나이") ageCol = col;
  }
  EXPECT_EQ(table.Cells(mailCol, 2), "hong@example.kr");
  EXPECT_EQ(table.Cells(careerCol, 2), "갑");
  // Entries run down the lines: the third career entry 병 lands on table row 4, the third line
  // after two header rows.
  EXPECT_EQ(table.Cells(careerCol, 4), "병");
  for (int line = 3; line < table.RowCount(); ++line) {
    EXPECT_EQ(table.Cells(0, line), "1");
    EXPECT_EQ(table.Cells(numberCol, line), c.identityCopied ? "A1" : "") << c.name;
    // The mail row lies before the age column: identity too. Without the
    // count column every row is an entry row, its further values empty.
    EXPECT_EQ(table.Cells(mailCol, line), c.identityCopied && c.countColumn ? "hong@example.kr" : "") << c.name;
    EXPECT_EQ(table.Cells(ageCol, line), c.identityCopied && c.countColumn ? "27" : "") << c.name;
  }
}

// Test names use the index, because the case names hold spaces and commas, which gtest does not
// allow in generated test names.
INSTANTIATE_TEST_SUITE_P(Cases, LineRulesTest,
                         ::testing::Values(LineCase{"counted, number first", true, true, 3, true},
                                           LineCase{"counted, number after the entries", true, false, 3, false},
                                           LineCase{"no count column: every row takes entries", false, true, 3, false}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace kestrova::screening

namespace kestrova::screening {
namespace {

// The batch command writes the table the window writes.
TEST_F(DemoConsolidationTest, TheBatchCommandWritesTheSameTable) {
  // Two career entries for applicant 1 give the two lines that the batch run reports.
  ShowApplicant(s_, 1, {change_.fieldDir, true, kYear}, prompter_, ApproxTextWidth);
  s_.evaluation.SetCells(3, kCareerFirst, "가소방서");
  s_.evaluation.SetCells(4, kCareerFirst, "나병원");
  s_.evaluation.SaveToCSV(change_.fieldDir / (s_.evaluation.Cells(3, kNumberRow) + ".csv"));
  ASSERT_TRUE(Run().saved);
  const fs::path tdata = TDataFile(change_.fieldDir, "03-구급");
  const std::string windowBytes = text::ReadWholeFile(tdata);
  // Removing the window's table makes the batch run write it anew, so the byte comparison below
  // shows that both paths produce the same file.
  fs::remove(tdata);

  const test::ProgramRun run =
      test::RunProgram({KESTROVA_BATCH_EXE, "consolidate", workspace_->YearDataDir().string(), "03-구급"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The message gives the field, the list's 52 applicants, one record, two lines and the table's
  // path.
  EXPECT_EQ(run.out, "통합파일 생성 완료: 03-구급 응시자 52명, 평가기록 1건, 2줄 -> " + tdata.string() + "\n");
  EXPECT_EQ(text::ReadWholeFile(tdata), windowBytes);
  const record::RecordContents contents = record::ReadRecord(record::RecordFileIn(workspace_->YearDataDir()));
  ASSERT_EQ(contents.entries.size(), 1u);
  // rfind at position 0 checks that the recorded mode starts with kestrova-batch.
  EXPECT_EQ(contents.entries[0].mode.rfind("kestrova-batch", 0), 0u) << contents.entries[0].mode;
}

TEST_F(DemoConsolidationTest, TheBatchCommandFailsWithAReason) {
  const std::string year = workspace_->YearDataDir().string();
  // Exit code 1 marks a field or year folder that cannot be used, and 2 marks wrong arguments.
  // Each case names its reason on standard error and prints nothing on standard output.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"consolidate", year, "09-없음"}, 1, "채용분야가 없습니다: 09-없음"},
      {{"consolidate", (folder_.Path() / "nodata").string(), "03-구급"}, 1, "년도 폴더가 아닙니다"},
      {{"consolidate", year}, 2, "사용법"},
      {{"consolidate", year, "03-구급", "--type", "7"}, 2, "--type"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{KESTROVA_BATCH_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProgramRun run = test::RunProgram(argv);
    EXPECT_EQ(run.exitCode, c.code) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // None of the failed runs writes the field's table.
  EXPECT_FALSE(fs::exists(TDataFile(change_.fieldDir, "03-구급")));
}

}  // namespace
}  // namespace kestrova::screening
