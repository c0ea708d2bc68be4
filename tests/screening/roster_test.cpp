// The roster routine: import, save, processing into field codes and the
// field sheet's columns; and the field sheet's rows from the template.
#include "screening/roster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "screening/field_sheet.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;
using Rows = std::vector<std::vector<std::string>>;

// Sizes the grid to the longest row, never below one column, so even an empty Rows gives a valid
// one-column grid with no rows; each input row becomes the grid row of the same index.
grid::SheetGrid GridOf(const Rows& rows) {
  std::size_t cols = 1;
  for (const auto& r : rows) cols = std::max(cols, r.size());
  grid::SheetGrid g(static_cast<int>(cols), static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) g.SetRows(static_cast<int>(r), rows[r]);
  return g;
}

// A template of three numbered items; item 2 spreads over a merged block of
// three rows, whose later rows carry numbers of their own that must not count.
grid::SheetGrid SmallTemplate() {
  grid::SheetGrid t = GridOf({{"번호", "항목", "세부항목", "입력방법", "데이터"},
                              {"1", "채용분야", "", "", ""},
                              {"2", "응시요건자격(면허)", "종류", "", ""},
                              {"7", "", "발급일자", "datetime", ""},
                              {"8", "", "O", "combobox_OX", ""},
                              {"", "비고", "", "", ""},
                              {"3", "최종 평가 결과", "", "combobox_합격^불합격", ""}});
  // Merges column 1 from row 2 down over three rows (width 1, height 3), so rows 3 and 4 fall
  // inside item 2's block; that is why their numbers 7 and 8 are skipped when the template items
  // are read.
  t.MergeCells(1, 2, 1, 3);
  return t;
}

class RosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder under the system temp directory, named with the process id and
    // the test's name, so tests and parallel runs never share files; any leftover from an earlier
    // run is removed before the folders are made.
    dir_ = fs::temp_directory_path() /
           ("kestrova-roster-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ini");
    fs::create_directories(dir_ / "2025data" / "docData");
    // The file set is derived for year 2025; the layout file's name is checked later as
    // 2025StuKeyNumber.csv.
    files_ = RosterFilesFor(dir_, dir_ / "2025data" / "docData", 2025);
    s_.docForm = SmallTemplate();
    // The field sheet's rows are built from the template here, before any roster is processed, so
    // every Process call only adds the field columns to rows that already exist.
    BuildFieldRows(s_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The roster as imported, then processed in place.
  ProcessResult Process(const Rows& roster) {
    s_.roster = GridOf(roster);
    // Process mode works on the roster just placed in s_.roster, not on a saved file; Reload mode
    // is exercised separately.
    return ProcessRoster(s_, RosterMode::Process, files_, prompter_);
  }
  std::vector<std::string> Codes() const {
    std::vector<std::string> codes;
    // Starts at row 1 to skip the header; column 0 holds the inserted code column once processing
    // has run.
    for (int r = 1; r < s_.roster.RowCount(); ++r) codes.push_back(s_.roster.Cells(0, r));
    return codes;
  }
  void WriteFieldSheet(const Rows& rows) { GridOf(rows).SaveToCSV(files_.fieldSheet); }

  fs::path dir_;
  RosterFiles files_;
  Screening s_;
  test::ScriptedPrompter prompter_;
};

// Codes are the number's digits, then "-", then the field columns' values joined by "-". With the
// default 1-based start 6 and length 2, "251110300001" gives "03", and "251110100002" gives "01".
// The field list holds each code once, ignoring case, and is sorted without regard to case.
TEST_F(RosterTest, FieldCodesAndFieldList) {
  struct Case {
    const char* what;
    Rows roster;
    // When set, the start and length are typed into the layout sheet's field row before
    // processing.
    std::optional<DigitSpan> layout;  // "시작", "자리수" typed; default 6, 2
    std::vector<std::string> codes;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"one field column",
       {{"응시번호", "성명", "분야"}, {"251110300001", "가", "일반"}, {"251110100002", "나", "구급"}},
       std::nullopt,
       {"03-일반", "01-구급"},
       {"01-구급", "03-일반"}},
      {"one empty field column gives -공채",
       {{"응시번호", "분야"}, {"251110300001", ""}},
       std::nullopt,
       {"03-공채"},
       {"03-공채"}},
      {"two empty field columns give two dashes",
       {{"수험번호", "분야1", "분야2"}, {"251110300001", "", ""}, {"251110300002", "", "x"}},
       std::nullopt,
       {"03--", "03--x"},
       {"03--", "03--x"}},
      {"codes differing in case are one field, the first spelling kept",
       {{"응시번호", "분야"}, {"251110300001", "Fire"}, {"251110300002", "FIRE"}, {"251110300003", "fire"}},
       std::nullopt,
       {"03-Fire", "03-FIRE", "03-fire"},
       {"03-Fire"}},
      {"number shorter than the start",
       {{"응시번호", "분야"}, {"2511", "일반"}, {"251110", "일반"}},
       std::nullopt,
       {"-일반", "0-일반"},
       {"-일반", "0-일반"}},
      {"typed layout",
       {{"응시번호", "분야"}, {"ABCDEFGH", "x"}},
       DigitSpan{2, 3},
       {"BCD-x"},
       {"BCD-x"}},
      {"sorted without regard to case",
       {{"응시번호", "분야"}, {"251110300001", "b"}, {"251110300002", "A"}, {"251110300003", "a2"}},
       std::nullopt,
       {"03-b", "03-A", "03-a2"},
       {"03-A", "03-a2", "03-b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The layout is reset on every case so that one case's typed start and length cannot carry
    // into the next.
    ResetNumberLayout(s_.numberLayout);
    if (c.layout) {
      s_.numberLayout.SetCells(1, kFieldLayoutRow, std::to_string(c.layout->start));
      s_.numberLayout.SetCells(2, kFieldLayoutRow, std::to_string(c.layout->length));
    }
    const ProcessResult result = Process(c.roster);
    EXPECT_TRUE(result.processed);
    // A tag of 1 marks the roster as processed; the tests below show it at 0 whenever processing
    // did not happen or the roster was re-imported.
    EXPECT_EQ(s_.rosterTag, 1);
    EXPECT_EQ(s_.roster.Cells(0, 0), kFieldCodeHeader);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(s_.fieldList, c.fields);
    // The field sheet keeps two leading columns, then one column per field, with the code in row 0
    // in field-list order.
    ASSERT_EQ(s_.fields.ColCount(), 2 + static_cast<int>(c.fields.size()));
    for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(s_.fields.Cells(2 + static_cast<int>(i), 0), c.fields[i]);
  }
}

// Each of the two values falls back on its own: "abc" with "3" gives start 6 and length 3, "2"
// with "x" gives start 2 and length 2, and " 4 " is read as 4 once the spaces are trimmed.
TEST_F(RosterTest, LayoutValuesBelowOneFallBackToSixAndTwo) {
  const std::vector<std::pair<std::pair<std::string, std::string>, DigitSpan>> cases = {
      {{"", ""}, {6, 2}}, {{"0", "-1"}, {6, 2}}, {{"abc", "3"}, {6, 3}}, {{"2", "x"}, {2, 2}}, {{" 4 ", "1"}, {4, 1}}};
  for (const auto& [typed, span] : cases) {
    ResetNumberLayout(s_.numberLayout);
    s_.numberLayout.SetCells(1, kFieldLayoutRow, typed.first);
    s_.numberLayout.SetCells(2, kFieldLayoutRow, typed.second);
    EXPECT_EQ(FieldDigitSpan(s_.numberLayout), span) << typed.first << "/" << typed.second;
  }
  // Positions count characters, not bytes: from position 3 of "25한글03", two characters give "한글".
  EXPECT_EQ(FieldDigits("25한글03", {3, 2}), "한글");
}

TEST_F(RosterTest, FieldColumnsComeFromTheStoredSheetByCodeOrByThePartAfterTheDigits) {
  // Rows of the field sheet: 0 header, 1 age range, 2..4 the three items, 5
  // certificate title, 6.. certificates.
  ASSERT_EQ(s_.fields.Cells(0, 2), "1");
  ASSERT_EQ(s_.fields.Cells(0, 4), "3");
  // In the stored sheet, row 0 names each column by its code or by its bare field name, and item
  // rows carry "Y" or "N" for the item's check box.
  WriteFieldSheet({{"", "응시분야", "일반", "01-구급", "03-일반"},
                   {"", "응시기준연령", "1990-01-01~2005-12-31", "1985-01-01~2005-12-31", "wrong"},
                   {"1", "채용분야", "Y", "y", "N"},
                   {"2", "응시요건자격(면허)", "N", "Y", "Y"},
                   {"3", "최종 평가 결과", "", "Y", "Y"},
                   {"자격증", "자격증사항", "", "", ""},
                   {"", "자격증1", "소방설비기사", "응급구조사 1급", ""}});
  // Three applicants give three fields; 04-화학 has no column in the stored sheet.
  Process({{"응시번호", "분야"}, {"251110300001", "일반"}, {"251110100002", "구급"}, {"251110400003", "화학"}});
  ASSERT_EQ(s_.fieldList, (std::vector<std::string>{"01-구급", "03-일반", "04-화학"}));
  const grid::SheetGrid& f = s_.fields;
  // 03-일반 finds the column of its whole code, not the one headed 일반.
  EXPECT_EQ(f.Cells(3, 1), "wrong");
  // 01-구급 takes its own column; "y" is not checked.
  EXPECT_EQ(f.Cells(2, 1), "1985-01-01~2005-12-31");
  // Only an upper-case "Y" checks a box, so "y" leaves 01-구급's first item unchecked while its "Y"
  // below is checked.
  EXPECT_EQ(f.GetCheckBoxState(2, 2), false);
  EXPECT_EQ(f.GetCheckBoxState(2, 3), true);
  EXPECT_EQ(f.Cells(2, 6), "응급구조사 1급");
  // 04-화학 has no column: empty texts, unchecked boxes.
  EXPECT_EQ(f.Cells(4, 1), "");
  EXPECT_EQ(f.GetCheckBoxState(4, 2), false);
  // "N", "y" and empty are unchecked; check-box cells hold no text.
  EXPECT_EQ(f.GetCheckBoxState(3, 2), false);
  EXPECT_EQ(f.GetCheckBoxState(3, 3), true);
  EXPECT_EQ(f.Cells(3, 3), "");
  // The age-range row holds text, not a check box.
  EXPECT_FALSE(f.HasCheckBox(3, 1));

  // Without the whole code, the part after the first "-" finds the column.
  WriteFieldSheet({{"", "응시분야", "일반"}, {"", "응시기준연령", "1990-01-01~2005-12-31"}, {"1", "채용분야", "Y"}});
  Process({{"응시번호", "분야"}, {"251110300001", "일반"}});
  EXPECT_EQ(s_.fields.Cells(2, 1), "1990-01-01~2005-12-31");
  EXPECT_EQ(s_.fields.GetCheckBoxState(2, 2), true);
}

// With two fields, each section title row is merged from column 1 over columns 1 to 3, coloured
// with the title colour and left-aligned, while an item row stays centred.
TEST_F(RosterTest, TitleRowsAreMergedOverTheFieldColumnsAndReadFromTheLeft) {
  Process({{"응시번호", "분야"}, {"251110300001", "a"}, {"251110300002", "b"}});
  const SectionRows rows = FindSectionRows(s_.fields);
  ASSERT_EQ(rows.certificate, 5);
  // The degree title follows the certificate title, with one row for the title plus
  // kCertificateRows certificate rows between them.
  ASSERT_EQ(rows.degree, 5 + 1 + kCertificateRows);
  EXPECT_EQ(s_.degreeTitleRow, rows.degree);
  for (int row : {rows.certificate, rows.degree}) {
    EXPECT_EQ(s_.fields.FullCell(1, row), (grid::GridRect{1, row, 3, row}));
    EXPECT_EQ(s_.fields.Colors(1, row), kTitleRowColor);
    EXPECT_EQ(FieldSheetAlignment(s_.fields, 2, row), grid::Alignment::Left);
  }
  EXPECT_EQ(FieldSheetAlignment(s_.fields, 2, 2), grid::Alignment::Center);
  // With one field the title spans two columns only: centred.
  Process({{"응시번호", "분야"}, {"251110300001", "a"}});
  // With a single field, the title covers only columns 1 and 2, and then it is centred.
  EXPECT_EQ(FieldSheetAlignment(s_.fields, 1, rows.certificate), grid::Alignment::Center);
}

TEST_F(RosterTest, TemplateRowsBecomeFieldSheetRows) {
  // Each item records its number, its label and its row in the template; item 3 sits at template
  // row 6.
  const std::vector<TemplateItem> items = TemplateItems(s_.docForm);
  // The merged block of item 2 (rows 2-4) adds one row; its numbered rows 3
  // and 4 are jumped over; the unnumbered row 5 adds nothing.
  EXPECT_EQ(items, (std::vector<TemplateItem>{{1, "채용분야", 1}, {2, "응시요건자격(면허)", 2}, {3, "최종 평가 결과", 6}}));
  const grid::SheetGrid& f = s_.fields;
  // The resulting layout is header row 0, age row 1, one row per item (rows 2 to 4), then the
  // certificate title with its numbered certificate rows, then the degree title with its numbered
  // degree rows.
  EXPECT_EQ(f.Rows(0).Items(), (std::vector<std::string>{"", "응시분야"}));
  EXPECT_EQ(f.Cells(1, 1), "응시기준연령");
  EXPECT_EQ(f.Cells(1, 3), "응시요건자격(면허)");
  EXPECT_EQ(f.Cells(0, 5), "자격증");
  EXPECT_EQ(f.Cells(1, 6), "자격증1");
  EXPECT_EQ(f.Cells(1, 5 + kCertificateRows), "자격증25");
  EXPECT_EQ(f.Cells(0, 6 + kCertificateRows), "학력사항");
  EXPECT_EQ(f.Cells(1, 6 + kCertificateRows), "학위");
  EXPECT_EQ(f.Cells(1, f.RowCount() - 1), "학위10");
  EXPECT_EQ(f.RowCount(), 2 + 3 + 1 + kCertificateRows + 1 + kDegreeRows);

  // Without a template: rows 0 and 1 and the two sections.
  ClearToTwoRows(s_.docForm);
  BuildFieldRows(s_);
  EXPECT_EQ(s_.fields.RowCount(), 2 + 1 + kCertificateRows + 1 + kDegreeRows);
  EXPECT_EQ(s_.fields.Cells(0, 2), "자격증");
}

TEST_F(RosterTest, ImportTypeByNameBeforeFilter) {
  struct Case {
    const char* name;
    int filter;
    RosterFileKind kind;
  };
  // A clear extension decides on its own: .xlsx and .ods are always Workbook. An ambiguous one
  // takes the filter index into account: .xls gives Workbook under filter 2 but LegacyWorkbook
  // under 1, and .txt gives Csv under 3 but Unknown under 0. Extensions are compared without
  // regard to case, and only the file's own name counts, so a folder named "xlsx folder" changes
  // nothing.
  const std::vector<Case> cases = {
      {"list.XLSX", 1, RosterFileKind::Workbook},  {"list.xls", 2, RosterFileKind::Workbook},
      {"list.xls", 1, RosterFileKind::LegacyWorkbook}, {"list.csv", 3, RosterFileKind::Csv},
      {"list.csv", 1, RosterFileKind::LegacyWorkbook}, {"list.txt", 3, RosterFileKind::Csv},
      {"list.Csv", 0, RosterFileKind::Csv},        {"list.txt", 0, RosterFileKind::Unknown},
      {"list.ods", 1, RosterFileKind::Workbook},   {"list.ODS", 3, RosterFileKind::Workbook},
      {"list", 4, RosterFileKind::Workbook},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RosterFileKindFor(fs::path("/data/xlsx folder") / c.name, c.filter), c.kind) << c.name << " " << c.filter;
}

TEST_F(RosterTest, ImportDropsColumnsWithoutHeaderAndStartsUnprocessed) {
  // The roster is processed first, so the test can show that a fresh import resets the tag.
  Process({{"응시번호", "분야"}, {"251110300001", "a"}});
  ASSERT_EQ(s_.rosterTag, 1);
  const grid::SheetGrid preview = GridOf({{"응시번호", "", "성명", "분야"}, {"1", "x", "가", "a"}, {"2", "y", "나", "b"}});
  // The column with an empty header is dropped and the other columns keep their order; the header
  // becomes the one fixed row; the tag returns to 0, so the roster must be processed again.
  TakeImportedColumns(preview, s_);
  EXPECT_EQ(s_.roster.ColCount(), 3);
  EXPECT_EQ(s_.roster.Rows(0).Items(), (std::vector<std::string>{"응시번호", "성명", "분야"}));
  EXPECT_EQ(s_.roster.Rows(2).Items(), (std::vector<std::string>{"2", "나", "b"}));
  EXPECT_EQ(s_.roster.FixedRows(), 1);
  EXPECT_EQ(s_.rosterTag, 0);
}

TEST_F(RosterTest, ReadsAWorkbookChosenByNameAndReportsABrokenFile) {
  // A CSV file read as CSV; a broken "workbook" is reported, not thrown.
  text::WriteFileAtomically(dir_ / "list.csv", "응시번호,성명\r\n1,가\r\n");
  grid::SheetGrid preview;
  bool workbookUsed = false;
  const RosterWorkbookImport workbook = [&](grid::SheetGrid&, const fs::path&) {
    workbookUsed = true;
    return -1;
  };
  // With filter 3, a .csv file is read directly, and the workbook callback is never used for it.
  EXPECT_TRUE(ReadRosterFile(preview, dir_ / "list.csv", 3, workbook, prompter_));
  EXPECT_EQ(preview.Cells(1, 1), "가");
  EXPECT_FALSE(workbookUsed);
  text::WriteFileAtomically(dir_ / "broken.xls", "not a workbook");
  EXPECT_FALSE(ReadRosterFile(preview, dir_ / "broken.xls", 1, workbook, prompter_));
  // The broken file leads to exactly one message rather than an exception.
  EXPECT_EQ(prompter_.CallsOf(PromptCall::Kind::Message).size(), 1u);
  text::WriteFileAtomically(dir_ / "list.XLSX", "x");
  // The .XLSX file goes through the workbook callback, whose -1 makes the read fail.
  EXPECT_FALSE(ReadRosterFile(preview, dir_ / "list.XLSX", 1, workbook, prompter_));
  EXPECT_TRUE(workbookUsed);
}

TEST_F(RosterTest, SaveWithoutFieldColumnWritesTheThreeFilesAndTellsTheUser) {
  s_.roster = GridOf({{"응시번호", "성명", "지역"}, {"251110300001", "가", "중부"}});
  s_.numberLayout.SetCells(1, kFieldLayoutRow, "6");
  // Without a column headed 분야, the roster is saved but not processed, so the tag stays 0 and an
  // information message captioned "확인" tells the user.
  EXPECT_TRUE(SaveRoster(s_, files_, prompter_));
  for (const fs::path& f : {files_.options, files_.roster, files_.layout}) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_EQ(files_.layout.filename(), "2025StuKeyNumber.csv");
  const auto* shown = prompter_.Find(PromptCall::Kind::Message, kNoFieldColumnMessage);
  ASSERT_NE(shown, nullptr) << prompter_.Transcript();
  EXPECT_EQ(shown->caption, "확인");
  EXPECT_EQ(shown->icon, PromptCall::Icon::Information);
  EXPECT_EQ(s_.rosterTag, 0);
  grid::SheetGrid options;
  options.LoadFromCSV(files_.options);
  // The options file has three rows, with the roster's headers in row 0 and a positive whole
  // number in row 1 under 지역.
  EXPECT_EQ(options.RowCount(), 3);
  EXPECT_EQ(options.Cells(0, 2), "지역");
  EXPECT_GT(ParseWholeInteger(options.Cells(1, 2)).value_or(0), 0);
}

TEST_F(RosterTest, SaveRightAfterImportMarksOnlyTheFieldColumn) {
  // The options are saved before the code column is inserted; the column
  // left of "분야" must not become a field column by the shift.
  s_.roster = GridOf({{"응시번호", "전자우편", "분야"}, {"251110300001", "a@b.kr", "일반"}});
  // Saving straight after an import also processes the roster, which inserts the code column at 0
  // and shifts 분야 from column 2 to column 3.
  ASSERT_TRUE(SaveRoster(s_, files_, prompter_));
  EXPECT_EQ(s_.rosterTag, 1);
  EXPECT_EQ(Codes(), std::vector<std::string>{"03-일반"});
  EXPECT_EQ(s_.roster.FontColors(3, 0), kFieldHeaderColor);
  // 전자우편, now in column 2, has no header font colour: the field mark followed 분야 into column 3
  // rather than staying on the old index.
  EXPECT_EQ(s_.roster.FontColors(2, 0), std::nullopt);
  EXPECT_EQ(s_.roster.FontColors(1, 0), kNumberHeaderColor);
  EXPECT_EQ(s_.roster.ColWidths(0), kCodeColumnWidth);

  // The year change reloads the saved roster and builds the same codes.
  const ProcessResult again = ProcessRoster(s_, RosterMode::Reload, files_, prompter_);
  EXPECT_TRUE(again.processed);
  EXPECT_EQ(Codes(), std::vector<std::string>{"03-일반"});
  EXPECT_EQ(s_.roster.ColCount(), 4);
}

TEST_F(RosterTest, WithoutNumberColumnNothingIsCoded) {
  // Neither 응시번호 nor 수험번호 heads a column, so no digits can be taken; processing fails, the tag
  // stays 0 and no field is listed.
  const ProcessResult result = Process({{"성명", "분야"}, {"가", "a"}});
  EXPECT_FALSE(result.processed);
  EXPECT_EQ(s_.rosterTag, 0);
  EXPECT_TRUE(s_.fieldList.empty());
  EXPECT_EQ(Codes(), std::vector<std::string>{""});
}

TEST_F(RosterTest, ReloadWithoutRosterFileLeavesAnEmptyRoster) {
  Process({{"응시번호", "분야"}, {"251110300001", "a"}});
  // No roster file has been saved in this test, so the reload finds nothing to read.
  const ProcessResult result = ProcessRoster(s_, RosterMode::Reload, files_, prompter_);
  EXPECT_FALSE(result.processed);
  EXPECT_EQ(s_.rosterTag, 0);
  EXPECT_EQ(s_.roster.RowCount(), 2);
  EXPECT_TRUE(s_.fieldList.empty());
}

TEST_F(RosterTest, CodesThatCannotNameAFolderAreReportedWithTheirRow) {
  // The data rows are numbered from 1 in the single message, which lists only the rejected codes
  // and shows the tab as "?". The valid row 1 is not mentioned.
  Process({{"응시번호", "분야"}, {"251110300001", "일반"}, {"251110300002", "../../x"}, {"251110300003", "a\tb"}});
  const auto messages = prompter_.CallsOf(PromptCall::Kind::Message);
  ASSERT_EQ(messages.size(), 1u) << prompter_.Transcript();
  EXPECT_NE(messages[0].text.find("2행: \"03-../../x\""), std::string::npos) << messages[0].text;
  EXPECT_NE(messages[0].text.find("3행: \"03-a?b\""), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages[0].text.find("1행"), std::string::npos);
  EXPECT_FALSE(IsFieldFolderName("03-../../x"));
  // Names that could leave the folder, such as "..", and reserved device names such as CON, are
  // not accepted as folder names.
  EXPECT_FALSE(IsFieldFolderName("CON"));
  EXPECT_TRUE(IsFieldFolderName("03-일반"));
  // Nothing was created outside the working folder.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(RosterTest, CheckBoxClickSetsEveryBoxOfTheSelection) {
  Process({{"응시번호", "분야"}, {"251110300001", "a"}, {"251110300002", "b"}});
  grid::SheetGrid& f = s_.fields;
  // The selection rectangle covers columns 2 and 3, rows 1 to 4.
  f.SetSelection({2, 1, 3, 4});
  // A click inside the selection sets every check box in it to the clicked state; row 1, the age
  // row, has no boxes and is left as it is.
  FieldSheetCheckBoxClick(f, 2, 2, true);
  for (int c : {2, 3})
    for (int r : {2, 3, 4}) EXPECT_EQ(f.GetCheckBoxState(c, r), true) << c << "," << r;
  EXPECT_FALSE(f.HasCheckBox(2, 1));
  FieldSheetCheckBoxClick(f, 2, 4, false);
  EXPECT_EQ(f.GetCheckBoxState(3, 2), false);
  EXPECT_EQ(f.GetCheckBoxState(3, 4), false);
  // A click outside the selection changes that box only.
  f.SetSelection({1, 1, 1, 1});
  // A click at (3, 4) outside the new one-cell selection changes only that box.
  FieldSheetCheckBoxClick(f, 3, 4, true);
  EXPECT_EQ(f.GetCheckBoxState(3, 4), true);
  EXPECT_EQ(f.GetCheckBoxState(2, 4), false);

  // Saved as "Y"/"N".
  ASSERT_TRUE(SaveFieldSheet(s_, files_.fieldSheet, prompter_));
  grid::SheetGrid saved;
  saved.LoadFromCSV(files_.fieldSheet);
  EXPECT_EQ(saved.Cells(3, 4), "Y");
  EXPECT_EQ(saved.Cells(2, 4), "N");
}

}  // namespace
}  // namespace kestrova::screening
