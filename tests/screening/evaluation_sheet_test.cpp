// The evaluation sheet: built from the sample template for the demo fields,
// filled for an applicant from a record and the roster, its editors and the
// Enter key; the applicant list of a field.
#include "screening/evaluation_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/workspace.h"
#include "grid/csv.h"
#include "screening/applicant_list.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "support/demo_screening.h"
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
using test::Rows;


// Rows of the sample template (resources/make_templates.py).
constexpr int kFieldRow = 1, kNumberRow = 2, kNameRow = 3, kBirthRow = 4, kSexRow = 5, kGradeRow = 8, kAgeRow = 9;
constexpr int kServiceStart = 10, kServiceEnd = 11, kAgeVerdict = 14, kBodyRow = 15;
constexpr int kLicenceKind = 16, kLicenceIssued = 18, kLicenceFit = 20;
constexpr int kCareerFirst = 21, kCareerForm = 22, kCareerFit = 31;
constexpr int kSchoolFirst = 32, kDepartment = 33, kSchoolLast = 36, kFinalFirst = 37, kFinalLast = 38;
constexpr int kPrintColumn = 13;

// A year of the demo: the sample template, the demo roster and field sheet,
// the roster processed as the year change does it.
class EvaluationSheetTest : public test::DemoScreeningTest {
 protected:
  FieldChange Change(std::string_view code, bool autoData = true) {
    const FieldChangeContext context{*workspace_, workspace_->DocFormFile(), autoData, 2025};
    return ChangeField(s_, FieldIndex(code), context, prompter_, ApproxTextWidth);
  }
  fs::path FieldDir(std::string_view code) const { return workspace_->FieldDir(code); }
  bool Hidden(int row) const { return s_.evaluation.RowHeights(row) == 0; }
};

TEST_F(EvaluationSheetTest, TheSheetOfAFieldShowsTheRequirementsThatApply) {
  const FieldChange change = Change("03-구급");
  ASSERT_TRUE(change.built);
  const SheetGrid& g = s_.evaluation;
  ASSERT_EQ(g.RowCount(), 39);
  ASSERT_EQ(g.ColCount(), 14);
  // 03-구급 does not take 학력사항: its block is hidden, every other shown.
  for (int r = 1; r < g.RowCount(); ++r)
    EXPECT_EQ(Hidden(r), r >= kSchoolFirst && r <= kSchoolLast) << "row " << r;
  // Columns: number and "인쇄여부" hidden, three fixed, the value columns shown.
  EXPECT_EQ(g.FixedCols(), 3);
  EXPECT_EQ(g.ColWidths(0), 0);
  EXPECT_EQ(g.ColWidths(kPrintColumn), 0);
  for (int c = 4; c < kPrintColumn; ++c) EXPECT_GT(g.ColWidths(c), 0) << c;
  // The value cells are empty, the template's input kinds gone.
  // The first applicant's facts (automatic data).
  EXPECT_EQ(g.Cells(3, kBirthRow), s_.applicants.Cells(s_.columnMap.birthDate, 1));
  EXPECT_FALSE(g.Cells(3, kBirthRow).empty());
  EXPECT_EQ(g.Cells(3, kServiceStart), "");
  // The item label stands on every row of its block.
  EXPECT_EQ(g.Cells(1, kServiceEnd), "복무기간");
  EXPECT_EQ(g.FullCell(1, kServiceStart), (GridRect{1, kServiceStart, 1, kServiceStart + 2}));
  EXPECT_EQ(RecordKey(g, kAgeVerdict), "응시연령_적합");
  EXPECT_EQ(RecordKey(g, kLicenceFit), "응시요건자격(면허)_적합");
}

TEST_F(EvaluationSheetTest, BlocksAreColouredFromTheAgeRowAndSingleEntriesMerged) {
  Change("03-구급");
  const SheetGrid& g = s_.evaluation;
  // Blocks alternate white and aqua from the age row's block (white); the
  // facts above it are white.
  const struct {
    int row;
    grid::Color colour;
  } blocks[] = {{kFieldRow, kWhite},    {kGradeRow, kWhite},   {kAgeRow, kWhite},     {kServiceStart, kAqua},
                {kServiceEnd, kAqua},   {kAgeVerdict - 1, kWhite}, {kBodyRow, kAqua}, {kLicenceKind, kWhite},
                {kCareerFirst, kAqua},  {kCareerFit - 1, kAqua}, {kSchoolFirst, kWhite}, {kFinalFirst, kAqua}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.row);
    EXPECT_EQ(g.Colors(1, b.row), b.colour);
    EXPECT_EQ(g.Colors(2, b.row), b.colour);
    if (b.row != kFinalFirst) {  // that one is a verdict cell
      EXPECT_EQ(g.Colors(3, b.row), b.colour);
    }
  }
  // Single-entry rows: columns 4 to 12 are one light grey cell; rows taking
  // several entries keep their value columns.
  for (const int row : {kFieldRow, kAgeRow, kServiceStart, kBodyRow, kFinalLast}) {
    EXPECT_EQ(g.FullCell(4, row), (GridRect{4, row, 12, row})) << row;
    EXPECT_EQ(g.Colors(4, row), kLightGrey) << row;
  }
  for (const int row : {kLicenceKind, kCareerForm, kDepartment}) EXPECT_EQ(g.FullCell(5, row), (GridRect{5, row, 5, row}));
  // Verdict cells of blocks of several rows are yellow; the one-row block of
  // 신체조건 is not.
  for (const int row : {kAgeVerdict, kLicenceFit, kCareerFit, kFinalFirst, kFinalLast})
    EXPECT_EQ(g.Colors(3, row), kVerdictYellow) << row;
  EXPECT_EQ(g.Colors(3, kBodyRow), kAqua);
}

TEST_F(EvaluationSheetTest, ThreeHiddenMultiEntryRequirementsHideTheFurtherValueColumns) {
  const struct {
    const char* code;
    std::vector<int> hiddenFirstRows;
    bool valueColumnsHidden;
  } cases[] = {
      {"01-공채(남)", {kLicenceKind, kCareerFirst, kSchoolFirst}, true},
      {"04-화학", {kCareerFirst}, false},
      {"03-구급", {kSchoolFirst}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Change(c.code);
    for (const int row : {kLicenceKind, kCareerFirst, kSchoolFirst}) {
      const bool hidden = std::find(c.hiddenFirstRows.begin(), c.hiddenFirstRows.end(), row) != c.hiddenFirstRows.end();
      EXPECT_EQ(Hidden(row), hidden) << row;
    }
    for (int col = 4; col < kPrintColumn; ++col) EXPECT_EQ(s_.evaluation.ColWidths(col) == 0, c.valueColumnsHidden) << col;
    EXPECT_GT(s_.evaluation.ColWidths(3), 0);
  }
}

// The layout steps on small templates: the entry-count column and which
// labels of the field sheet hide a block.
TEST(EvaluationSheetLayout, WhichBlocksAreHidden) {
  SheetGrid fields = test::MakeSheet({{"", "응시분야", "01-공채"},
                                      {"", "응시기준연령", ""},
                                      {"1", "복무기간", ""},
                                      {"2", "신체조건", ""},
                                      {"3", "Licence", ""}});
  fields.AddCheckBox(2, 2, true);
  fields.AddCheckBox(2, 3, false);
  fields.AddCheckBox(2, 4, false);
  SheetGrid sheet = test::MakeSheet({{"번호", "항목", "세부항목", "데이터1", "인쇄여부"},
                                     {"", "응시분야", "", "", "1"},       // found in row 0: shown
                                     {"", "성명", "", "", "1"},           // not in the field sheet: shown
                                     {"1", "복무기간", "시작일", "", "1"},  // ticked: shown
                                     {"2", "신체조건", "적합", "", "1"},    // not ticked: hidden
                                     {"3", "LICENCE", "종류", "", "3"},    // letter case ignored: hidden
                                     {"", "응시기준연령", "", "", "1"}});  // no check box there: hidden
  const SheetBuild build = LayOutEvaluationSheet(sheet, fields, 2, ApproxTextWidth);
  const bool hidden[] = {false, false, false, false, true, true, true};
  for (int r = 1; r < 7; ++r) EXPECT_EQ(sheet.RowHeights(r) == 0, hidden[r]) << r;
  EXPECT_EQ(build.hiddenRows, 3);
  EXPECT_EQ(build.hiddenMultiEntry, 0);
}

TEST(EvaluationSheetLayout, WithoutAPrintFlagColumnNothingIsMergedOrHiddenAsIt) {
  SheetGrid fields = test::MakeSheet({{"", "응시분야", "01"}});
  const Rows rows = {{"번호", "항목", "세부항목", "데이터1", "데이터2", "데이터3", "비고"},
                     {"", "응시분야", "", "x", "", "", "1"},
                     {"1", "복무기간", "시작일", "datetime", "", "", "1"}};
  SheetGrid sheet = test::MakeSheet(rows);
  LayOutEvaluationSheet(sheet, fields, 2, ApproxTextWidth);
  EXPECT_TRUE(sheet.Merges().empty());
  for (int c = 1; c < sheet.ColCount(); ++c) EXPECT_GT(sheet.ColWidths(c), 0) << c;
  EXPECT_EQ(sheet.ColWidths(0), 0);
  // Every column from 3 is a value column then, and is emptied.
  EXPECT_EQ(sheet.Cells(3, 1), "");
  EXPECT_EQ(sheet.Cells(6, 2), "");

  // With the column, single-entry rows are merged and it is hidden.
  SheetGrid flagged = test::MakeSheet(rows);
  flagged.SetCells(6, 0, "인쇄여부");
  LayOutEvaluationSheet(flagged, fields, 2, ApproxTextWidth);
  EXPECT_EQ(flagged.FullCell(4, 1), (GridRect{4, 1, 6, 1}));
  EXPECT_EQ(flagged.ColWidths(6), 0);
  EXPECT_EQ(flagged.Cells(6, 2), "1");  // the entry counts stay
}

TEST_F(EvaluationSheetTest, AutomaticDataFillsTheFactsFromTheRoster) {
  Change("02-공채(여)");
  const SheetGrid& list = s_.applicants;
  const SheetGrid& g = s_.evaluation;
  ASSERT_GE(list.RowCount(), 2);
  const std::string number = list.Cells(1, 1);
  EXPECT_EQ(g.Cells(3, kFieldRow), "02-공채(여)");  // the demo numbers carry no sex digit
  EXPECT_EQ(g.Cells(3, kNumberRow), number);
  EXPECT_EQ(g.Cells(3, kNameRow), list.Cells(2, 1));
  EXPECT_EQ(g.Cells(3, kSexRow), "여");
  EXPECT_EQ(g.Cells(3, kSexRow + 1), "여");
  EXPECT_EQ(g.Cells(3, kGradeRow), "소방사");
  // The calculation followed: the exam year less the birth year.
  const std::string birth = g.Cells(3, kBirthRow);
  ASSERT_GE(birth.size(), 4u);
  EXPECT_EQ(g.Cells(3, kAgeRow), std::to_string(2025 - std::stoi(birth.substr(0, 4))));

  // Without automatic data the sheet keeps only what a record holds.
  Change("02-공채(여)", false);
  EXPECT_EQ(s_.evaluation.Cells(3, kNumberRow), "");
}

TEST_F(EvaluationSheetTest, BirthDatesAndSexSuffixes) {
  Change("03-구급");
  // One applicant, with the facts in the columns the roster map names.
  const struct {
    const char* number;
    const char* birth;
    const char* resident;
    const char* fieldText;
    const char* birthText;
  } cases[] = {
      {"25111032", "991231", "", "03-구급(여성)", "1999-12-31"},
      {"25111031", "501231", "", "03-구급(남성)", "2050-12-31"},
      {"2511103A", "", "991231-2345678", "03-구급", "1999-12-31"},  // a letter: no suffix
      {"25111037", "1990-05-05", "", "03-구급(양성)", "1990-05-05"},
      {"25111030", "", "", "03-구급", ""},
      {"2511103", "1990-5-5", "", "03-구급", "1990-5-5"},  // no eighth character
  };
  // The sex digit is character 7 + 1 = 8 of the number.
  s_.numberLayout.SetCells(1, kSexLayoutRow, "7");
  s_.numberLayout.SetCells(2, kSexLayoutRow, "1");
  SheetGrid& list = s_.applicants;
  s_.columnMap.birthDate = 20;
  s_.columnMap.residentNumber = 21;
  list.SetColCount(22);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    list.SetCells(1, 1, c.number);
    list.SetCells(20, 1, c.birth);
    list.SetCells(21, 1, c.resident);
    FillApplicantFacts(s_, 1);
    EXPECT_EQ(s_.evaluation.Cells(3, kFieldRow), c.fieldText);
    EXPECT_EQ(s_.evaluation.Cells(3, kBirthRow), c.birthText);
  }
}

TEST(SexDigit, CountsThreeAndAboveAsThree) {
  SheetGrid layout;
  ResetNumberLayout(layout);
  layout.SetCells(1, kSexLayoutRow, "1");
  layout.SetCells(2, kSexLayoutRow, "1");
  const struct {
    const char* number;
    int digit;
    const char* suffix;
  } cases[] = {{"01", 1, "(남성)"}, {"02", 2, "(여성)"}, {"03", 3, "(양성)"}, {"07", 3, "(양성)"},
               {"00", 0, ""},       {"0X", 0, ""},       {"0", 0, ""},       {"0가", 0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SexDigit(c.number, layout), c.digit) << c.number;
    EXPECT_EQ(SexSuffix(SexDigit(c.number, layout)), c.suffix) << c.number;
  }
  ResetNumberLayout(layout);  // an empty layout points at no character
  EXPECT_EQ(SexDigit("12345", layout), 0);
}

TEST_F(EvaluationSheetTest, ARecordIsMatchedByItsLabels) {
  Change("03-구급");
  const std::string number = s_.applicants.Cells(1, 1);
  // A record of an older template: other row order, spaces and letter case
  // in labels, a row the sheet no longer has, value columns to 5; the age
  // verdict and the licence verdict both have the sub-item "적합".
  SheetGrid record = test::MakeSheet({{"번호", "항목", "세부항목", "데이터1", "데이터2", "데이터3"},
                                      {"", "응시요건자격(면허)", "적합", "O", "X", ""},
                                      {"", "응시 요건자격(면허)", "종 류", "응급구조사 1급", "간호사", ""},
                                      {"", "응시연령", "적합", "X", "", ""},
                                      {"", "옛 항목", "세부", "버려짐", "", ""},
                                      {"", "최종 평가 결과", "사유", "서류 미비", "", ""},
                                      {"", "경력사항", "근무형태", "상근", "비상근", "상근"}});
  record.SaveToCSV(FieldDir("03-구급") / (number + ".csv"));
  ASSERT_TRUE(ShowApplicant(s_, 1, {FieldDir("03-구급"), false, 2025}, prompter_, ApproxTextWidth));
  const SheetGrid& g = s_.evaluation;
  EXPECT_EQ(g.Cells(3, kLicenceFit), "O");
  EXPECT_EQ(g.Cells(4, kLicenceFit), "X");
  EXPECT_EQ(g.Cells(3, kLicenceKind), "응급구조사 1급");
  EXPECT_EQ(g.Cells(4, kLicenceKind), "간호사");
  EXPECT_EQ(g.Cells(3, kAgeVerdict), "X");
  EXPECT_EQ(g.Cells(3, kFinalLast), "서류 미비");
  EXPECT_EQ(g.Cells(5, kCareerForm), "상근");
  EXPECT_EQ(g.Cells(3, kBodyRow), "");  // not in the record
  EXPECT_EQ(g.ColWidths(3), kRecordValueWidth);

  // The next applicant without a record: the values are gone.
  ASSERT_FALSE(ShowApplicant(s_, 2, {FieldDir("03-구급"), false, 2025}, prompter_, ApproxTextWidth));
  EXPECT_EQ(g.Cells(3, kLicenceFit), "");
  EXPECT_EQ(g.Cells(4, kLicenceKind), "");
}

TEST(FillFromRecord, MailValuesLoseTheirPrefixAndHeadersAreNotKeys) {
  SheetGrid sheet = test::MakeSheet({{"번호", "항목", "세부항목", "데이터1", "데이터2", "인쇄여부"},
                                     {"", "전자우편", "", "", "", "1"},
                                     {"", "항목", "세부항목", "", "", "1"}});
  const SheetGrid record = test::MakeSheet({{"번호", "항목", "세부항목", "데이터1", "데이터2", "인쇄여부"},
                                            {"", "전자우편", "", "EMAIL,a@b.kr", "x,EMAIL,y", "9"}});
  EXPECT_EQ(FillFromRecord(sheet, record), 1);
  EXPECT_EQ(sheet.Cells(3, 1), "a@b.kr");
  EXPECT_EQ(sheet.Cells(4, 1), "EMAIL,y");
  EXPECT_EQ(sheet.Cells(5, 1), "1");  // not a value column
  EXPECT_EQ(sheet.Cells(3, 2), "");   // its key is the record's header row
}

TEST_F(EvaluationSheetTest, AnUnreadableRecordIsReportedAndTheFactsStillShow) {
  Change("03-구급");
  const std::string number = s_.applicants.Cells(1, 1);
  const fs::path file = FieldDir("03-구급") / (number + ".csv");
  // More columns than the reader takes.
  text::WriteFileAtomically(file, "번호,항목,세부항목,데이터1\r\n,성명,," + std::string(grid::CsvLimits{}.maxColumns + 10, ',') + "\r\n");
  const bool shown = ShowApplicant(s_, 1, {FieldDir("03-구급"), true, 2025}, prompter_, ApproxTextWidth);
  EXPECT_FALSE(shown);
  ASSERT_EQ(prompter_.CallsOf(PromptCall::Kind::Message).size(), 1u) << prompter_.Transcript();
  EXPECT_NE(prompter_.Messages()[0].find(number + ".csv"), std::string::npos) << prompter_.Messages()[0];
  EXPECT_EQ(s_.evaluation.Cells(3, kNumberRow), number);
  EXPECT_EQ(s_.evaluation.Cells(3, kNameRow), s_.applicants.Cells(2, 1));
}

// --- editors -------------------------------------------------------------------------

TEST_F(EvaluationSheetTest, EditorsFollowTheTemplateRow) {
  Change("03-구급");
  SheetGrid& g = s_.evaluation;
  const std::vector<std::string> certificates = FieldCertificates(s_);
  ASSERT_EQ(certificates.size(), 25u + 1u + 10u);  // to the last row, degree rows included
  EXPECT_EQ(certificates[0], "응급구조사 1급");
  EXPECT_EQ(certificates[25], "");
  EXPECT_EQ(certificates[26], "응급구조학과");
  const struct {
    int col, row;
    bool calendar;
    EditorKind kind;
    std::vector<std::string> items;
  } cases[] = {
      {3, kLicenceKind, false, EditorKind::List, certificates},
      {5, kLicenceKind, false, EditorKind::List, certificates},
      {3, kAgeVerdict, false, EditorKind::List, {"", "O", "X"}},
      {3, kCareerForm, false, EditorKind::List, {"", "상근", "비상근"}},
      {3, kFinalFirst, false, EditorKind::List, {"", "합격", "불합격"}},
      {3, kServiceStart, true, EditorKind::Date, {}},
      {3, kServiceStart, false, EditorKind::Text, {}},
      {4, kLicenceIssued, true, EditorKind::Date, {}},
      {3, kDepartment, true, EditorKind::Text, {}},
      {4, kAgeVerdict, false, EditorKind::Text, {}},  // merged across columns 4 to 12
      {2, kAgeVerdict, false, EditorKind::Text, {}},  // a label column
      {kPrintColumn, kAgeVerdict, false, EditorKind::Text, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    const EditorChoice choice = ChooseEditor(s_, g, c.col, c.row, c.calendar);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.items, c.items);
  }
  // A date cell of eight digits is written as a date when the editor opens;
  // eight digits that are no date stay.
  g.SetCells(3, kServiceStart, "20240105");
  g.SetCells(3, kServiceEnd, "20241305");
  ChooseEditor(s_, g, 3, kServiceStart, false);
  ChooseEditor(s_, g, 3, kServiceEnd, true);
  EXPECT_EQ(g.Cells(3, kServiceStart), "2024-01-05");
  EXPECT_EQ(g.Cells(3, kServiceEnd), "20241305");
}

TEST_F(EvaluationSheetTest, EnterRepairsDatesAndMovesToTheNextShownRow) {
  Change("03-구급");
  SheetGrid& g = s_.evaluation;
  const struct {
    const char* typed;
    const char* after;
    bool warned;
  } cases[] = {
      {"20240105", "2024-01-05", false}, {"2024-1-5", "2024-01-05", false}, {"24-1-5", "2024-01-05", false},
      {"abc", "abc", true},              {"20241305", "20241305", true},    {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    test::ScriptedPrompter prompter;
    g.SetCells(3, kServiceStart, c.typed);
    g.SetColors(3, kServiceStart, 0x00C8FF);  // a mark left from before
    g.SetCol(3);
    g.SetRow(kServiceStart);
    EvaluationEnterKey(s_, g, prompter);
    EXPECT_EQ(g.Cells(3, kServiceStart), c.after);
    const auto* warning = prompter.Find(PromptCall::Kind::Message, kNotADateMessage);
    EXPECT_EQ(warning != nullptr, c.warned) << prompter.Transcript();
    if (warning != nullptr) {
      EXPECT_EQ(warning->icon, app::Prompter::Icon::Warning);
    }
    // The cell takes the background of the row's last column.
    EXPECT_EQ(g.Colors(3, kServiceStart), g.Colors(g.ColCount() - 1, kServiceStart));
    EXPECT_EQ(g.Row(), kServiceEnd);
  }
  // Not a date row: the text stays as typed.
  g.SetCells(3, kDepartment - 1, "20240105");
  g.SetRow(kDepartment - 1);
  EvaluationEnterKey(s_, g, prompter_);
  EXPECT_EQ(g.Cells(3, kDepartment - 1), "20240105");
}

TEST_F(EvaluationSheetTest, EnterSkipsHiddenRowsAndStaysInTheLastShownRow) {
  Change("04-화학");  // 경력사항 (rows 21 to 31) hidden
  SheetGrid& g = s_.evaluation;
  g.SetCol(3);
  const struct {
    int from, to;
  } moves[] = {{kLicenceFit, kSchoolFirst}, {kSchoolLast, kFinalFirst}, {kFinalLast, kFinalLast}};
  for (const auto& m : moves) {
    g.SetRow(m.from);
    EvaluationEnterKey(s_, g, prompter_);
    EXPECT_EQ(g.Row(), m.to) << m.from;
  }
  // The last row hidden: the last shown row is the end.
  Change("03-구급");
  s_.evaluation.SetRowHeights(kFinalLast, 0);
  s_.evaluation.SetRow(kFinalFirst);
  EvaluationEnterKey(s_, s_.evaluation, prompter_);
  EXPECT_EQ(s_.evaluation.Row(), kFinalFirst);
}

TEST_F(EvaluationSheetTest, TheDepartmentRowHasAHint) {
  Change("04-화학");
  EXPECT_EQ(SheetHint(s_.evaluation, kDepartment), kDepartmentHint);
  EXPECT_EQ(SheetHint(s_.evaluation, kDepartment + 1), "");
}

// --- the applicant list ------------------------------------------------------------------

TEST_F(EvaluationSheetTest, TheListHoldsTheFieldsApplicantsWithTheirMarks) {
  const fs::path dir = FieldDir("04-화학");
  // The roster's first 04-화학 applicant has a record and a scan.
  int first = 0;
  for (int r = 1; r < s_.roster.RowCount() && first == 0; ++r)
    if (s_.roster.CellView(0, r) == "04-화학") first = r;
  const std::string number = s_.roster.Cells(1, first);
  fs::create_directories(dir / "docImage");
  test::MakeSheet({{"번호", "항목", "세부항목", "데이터1"}, {"", "성명", "", "기록"}}).SaveToCSV(dir / (number + ".csv"));
  std::ofstream(dir / "docImage" / (number + "(001).JPG")) << "x";

  const FieldChange change = Change("04-화학");
  ASSERT_TRUE(change.listed);
  EXPECT_EQ(change.fieldDir, dir);
  const SheetGrid& list = s_.applicants;
  int expected = 0;
  for (int r = 1; r < s_.roster.RowCount(); ++r) expected += s_.roster.CellView(0, r) == "04-화학";
  EXPECT_EQ(change.applicants, expected);
  ASSERT_EQ(list.RowCount(), expected + 1);
  EXPECT_EQ(list.Rows(0).Items()[0], kListNumberHeader);
  EXPECT_EQ(list.Cells(1, 0), "응시번호");
  EXPECT_EQ(list.Cells(2, 0), "성명");
  EXPECT_EQ(list.Cells(3, 0), kFieldCodeHeader);
  EXPECT_EQ(list.Cells(0, 2), "2");
  EXPECT_EQ(list.GetCheckBoxState(0, 0), true);
  EXPECT_EQ(list.GetCheckBoxState(0, expected), true);
  for (int c = 3; c < list.ColCount(); ++c) EXPECT_EQ(list.ColWidths(c), 0) << c;
  EXPECT_EQ(list.Cells(1, 1), number);
  EXPECT_EQ(list.FontColors(1, 1), kMarkedColor);
  EXPECT_EQ(list.FontColors(1, 2), kUnmarkedColor);
  EXPECT_EQ(ImageFlagColor(list, 1), kMarkedColor);
  EXPECT_EQ(ImageFlagColor(list, 2), kUnmarkedColor);
  EXPECT_EQ(list.Row(), 1);
  EXPECT_EQ(list.Col(), 2);
  EXPECT_TRUE(change.recordShown);
  EXPECT_EQ(s_.evaluation.Cells(3, kNameRow), list.Cells(2, 1));  // the roster's name over the record's
}

TEST_F(EvaluationSheetTest, TheImageMarkFollowsTheApplicantsOwnPagesOnly) {
  const fs::path images = FieldDir("04-화학") / "docImage";
  fs::create_directories(images);
  Change("04-화학");
  SheetGrid& list = s_.applicants;
  ASSERT_GE(list.RowCount(), 4);
  const std::string first = list.Cells(1, 1), second = list.Cells(1, 2), third = list.Cells(1, 3);
  // Pages of another number that merely begins with the applicant's, or
  // names that are no page of theirs, do not mark them.
  std::ofstream(images / (first + "9(001).JPG")) << "x";
  std::ofstream(images / (first + "_1.jpg")) << "x";
  std::ofstream(images / (first + ".pdf")) << "x";
  std::ofstream(images / (second + ".JPG")) << "x";
  std::ofstream(images / (third + "(012).jpg")) << "x";
  RefreshImageFlags(list, FieldDir("04-화학"));
  EXPECT_EQ(ImageFlagColor(list, 1), kUnmarkedColor);
  EXPECT_EQ(ImageFlagColor(list, 2), kMarkedColor);
  EXPECT_EQ(ImageFlagColor(list, 3), kMarkedColor);
  // A scan of the first applicant marks them; the field change sees it too.
  std::ofstream(images / (first + "(001).JPG")) << "x";
  RefreshImageFlags(list, FieldDir("04-화학"));
  EXPECT_EQ(ImageFlagColor(list, 1), kMarkedColor);
  fs::remove(images / (second + ".JPG"));
  Change("04-화학");
  EXPECT_EQ(ImageFlagColor(s_.applicants, 1), kMarkedColor);
  EXPECT_EQ(ImageFlagColor(s_.applicants, 2), kUnmarkedColor);
}

TEST_F(EvaluationSheetTest, TheFieldCodeMatchesWithItsLetterCase) {
  // Two spellings of one field: the list was built from the first; the other
  // spelling's applicants are not listed.
  s_.roster.SetCells(0, 1, "01-공채(남)x");
  s_.roster.SetCells(0, 2, "01-공채(남)X");
  s_.fieldList.push_back("01-공채(남)x");
  const FieldChange change = Change("01-공채(남)x");
  EXPECT_EQ(change.applicants, 1);
  EXPECT_EQ(s_.applicants.Cells(1, 1), s_.roster.Cells(1, 1));
}

TEST(RosterColumnMap, AHeaderTakesTheFirstTestThatFits) {
  const SheetGrid roster = test::MakeSheet({{"채용분야_코드", "응시번호", "성명", "생년월일 주민번호", "주민번호",
                                             "성별", "응시성별", "휴대전화번호", "계급", "성별(참고)", "현 계급"}});
  const RosterColumnMap m = MapRosterColumns(roster);
  EXPECT_EQ(m.fieldCode, 3);
  EXPECT_EQ(m.birthDate, 6);
  EXPECT_EQ(m.residentNumber, 7);
  EXPECT_EQ(m.sex, 12);  // the last header that fits wins the entry
  EXPECT_EQ(m.appliedSex, 9);
  EXPECT_EQ(m.mobile, 10);
  EXPECT_EQ(m.grade, 11);  // "현 계급" does not begin with it
  const RosterKeyColumns keys = FindRosterKeyColumns(roster);
  EXPECT_EQ(keys.number, 1);
  EXPECT_EQ(keys.name, 2);
  EXPECT_EQ(keys.fieldCode, 0);
}

TEST(ApplicantCheckBoxes, RowZeroStandsForAllAndADataRowForTheSelection) {
  SheetGrid list = test::MakeSheet({{"순번"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
  for (int r = 0; r < 6; ++r) list.AddCheckBox(0, r, true);
  list.SetSelection({1, 2, 2, 4});
  const struct {
    int row;
    bool state;
    std::vector<bool> after;  // rows 1 to 5
  } clicks[] = {
      {3, false, {true, false, false, false, true}},  // inside the selection: rows 2 to 4
      {5, false, {true, false, false, false, false}},  // outside it: that row alone
      {0, true, {true, true, true, true, true}},
      {0, false, {false, false, false, false, false}},
  };
  for (const auto& c : clicks) {
    list.SetCheckBoxState(0, c.row, c.state);  // the box the user clicked
    ApplicantCheckBoxClick(list, 0, c.row, c.state);
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(list.GetCheckBoxState(0, r), c.after[static_cast<std::size_t>(r - 1)]) << c.row << " " << r;
  }
}

TEST_F(EvaluationSheetTest, AnUnprocessedRosterListsTheFieldsPreparedList) {
  const fs::path dir = FieldDir("03-구급");
  fs::create_directories(dir);
  test::MakeSheet({{"순번", "응시번호", "성명", "비고"}, {"1", "2500001", "가", "x"}}).SaveToCSV(dir / "Studata.csv");
  s_.rosterTag = 0;
  const FieldChange change = Change("03-구급");
  EXPECT_TRUE(change.built);
  EXPECT_FALSE(change.listed);
  EXPECT_EQ(s_.applicants.Cells(1, 1), "2500001");
  EXPECT_EQ(s_.applicants.ColWidths(3), 0);
  EXPECT_EQ(s_.columnMap, RosterColumnMap{});
  EXPECT_EQ(s_.evaluation.Cells(3, kNumberRow), "");  // nobody shown
}

TEST_F(EvaluationSheetTest, NoFieldCodeColumnChangesNothing) {
  s_.roster.SetCells(0, 0, "코드");
  s_.applicants.SetCells(1, 1, "before");
  const FieldChange change = Change("03-구급");
  EXPECT_FALSE(change.built);
  EXPECT_EQ(s_.applicants.Cells(1, 1), "before");
  EXPECT_EQ(s_.evaluation.RowCount(), 2);
}

TEST_F(EvaluationSheetTest, AFieldCodeThatCannotNameAFolderIsRefused) {
  s_.fieldList.push_back("../03");
  const FieldChange change = Change("../03");
  EXPECT_FALSE(change.listed);
  EXPECT_EQ(s_.applicants.RowCount(), 2);
  ASSERT_EQ(prompter_.Messages().size(), 1u) << prompter_.Transcript();
  EXPECT_NE(prompter_.Messages()[0].find("채용분야 코드를 폴더 이름으로 쓸 수 없습니다"), std::string::npos);
  EXPECT_FALSE(fs::exists(workspace_->DocDataDir().parent_path().parent_path() / "03"));
}

TEST_F(EvaluationSheetTest, WithoutATemplateTheSheetStaysEmpty) {
  const FieldChangeContext context{*workspace_, folder_ / "missing.xls", true, 2025};
  const FieldChange change = ChangeField(s_, FieldIndex("03-구급"), context, prompter_, ApproxTextWidth);
  EXPECT_TRUE(change.listed);
  EXPECT_EQ(s_.evaluation.RowCount(), 2);
  EXPECT_EQ(s_.evaluation.ColCount(), 2);
  EXPECT_GT(change.applicants, 0);
}

}  // namespace
}  // namespace kestrova::screening
