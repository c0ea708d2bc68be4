// Score files into the score sheets: the demo year's files in every form,
// unreadable files, the cached copies and their restore after a restart, the
// adjusted-score pages and the menu's plain workbook loader.
#include "scores/score_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grid/csv.h"
#include "scores/adjusted_scores.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"

namespace fs = std::filesystem;
namespace ks = kestrova::scores;
using kestrova::grid::SheetGrid;
using kestrova::test::PromptCall;
using kestrova::test::ScriptedPrompter;

namespace {

// The demo year's files exist both as .xlsx and as .csv with the same base names, which the tests
// below pair up.
const fs::path kDemo = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025";

// Returns the rows from fromRow to the end as lists of cell texts. Passing FixedRows() compares
// only the data, so header layouts that differ are ignored.
std::vector<std::vector<std::string>> Cells(const SheetGrid& g, int fromRow = 0) {
  std::vector<std::vector<std::string>> rows;
  for (int r = fromRow; r < g.RowCount(); ++r) rows.push_back(g.Rows(r).Items());
  return rows;
}

// Binary mode keeps "\r\n" intact, so a cache comparison is exact to the byte.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own working folder "2025data/docData/" inside a scratch folder. Load routes
// every call through the same prompter, so a test can check that nothing was asked or shown.
class ScoreFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // The empty last component makes the path end with a separator.
    docData_ = dir_ / "2025data" / "docData" / "";
    fs::create_directories(docData_);
  }

  ks::ScoreFileLoad Load(ks::ScoreBook& book, const fs::path& file, int n, int filterIndex = ks::kXlsxFilterIndex) {
    return ks::LoadAndCacheScoreFile(book, file, n, filterIndex, docData_, ks::SessionWorkbookImport(prompter_),
                                     prompter_);
  }

  // scratch_ must be declared before dir_: members are initialised in declaration order, and dir_
  // reads the folder scratch_ has created.
  kestrova::test::ScratchFolder scratch_;
  fs::path dir_ = scratch_.Path();
  fs::path docData_;
  ScriptedPrompter prompter_;
};

TEST_F(ScoreFilesTest, DemoFilesLoadAndMapAlikeAsWorkbookAndAsCsv) {
  const struct {
    const char* name;
    int sheet;
    int dataRows;
    int fixedRows;
    int dataStart;
    const char* chosen;  // the default source entry, "" for none
  } cases[] = {
      {"written", 1, 300, 4, 4, "15번 컬럼(평균)"},
      {"fitness", 2, 148, 3, 3, "9번 컬럼(총점)"},
      {"interview", 3, 142, 2, 2, "5번 컬럼(취득점수)"},
      {"bonus", 4, 52, 1, 1, "4번 컬럼(산정결과)"},
      {"physical", 5, 142, 1, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ks::ScoreBook fromXlsx, fromCsv;
    const auto xlsx = Load(fromXlsx, kDemo / (std::string(c.name) + ".xlsx"), c.sheet);
    // Both loads pass the workbook filter index. The CSV is still read as a CSV, and its rows must
    // equal the workbook's.
    const auto csv = Load(fromCsv, kDemo / (std::string(c.name) + ".csv"), c.sheet, ks::kXlsxFilterIndex);
    ASSERT_TRUE(xlsx.read && csv.read) << prompter_.Transcript();
    const SheetGrid& a = fromXlsx.sheets[static_cast<std::size_t>(c.sheet - 1)];
    const SheetGrid& b = fromCsv.sheets[static_cast<std::size_t>(c.sheet - 1)];
    EXPECT_EQ(a.RowCount() - a.FixedRows(), c.dataRows);
    EXPECT_EQ(a.FixedRows(), c.fixedRows);
    EXPECT_EQ(b.FixedRows(), c.fixedRows);
    EXPECT_EQ(xlsx.mapping->dataStart, c.dataStart);
    EXPECT_EQ(Cells(a, a.FixedRows()), Cells(b, b.FixedRows()));
    EXPECT_EQ(xlsx.mapping->source, csv.mapping->source);
    const auto& box = xlsx.mapping->source;
    // A selected index of -1 means no default source, which the empty caption expected for
    // "physical" stands for.
    EXPECT_EQ(box.selected >= 0 ? box.items[static_cast<std::size_t>(box.selected)].caption : "", c.chosen);
    EXPECT_EQ(xlsx.rowCount, a.RowCount());
    // Cached for the next start, as the sheet is now.
    SheetGrid cached;
    // The cache written for sheet n must match the CSV load row for row, fixed rows included.
    cached.LoadFromCSV(ks::CachedSheetPath(docData_, ks::SheetGridName(c.sheet)));
    EXPECT_EQ(Cells(cached), Cells(b));
  }
  // None of the demo files may prompt or warn.
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
}

TEST_F(ScoreFilesTest, TheWrittenTestListsItsRecruitmentGroups) {
  ks::ScoreBook book;
  ASSERT_TRUE(Load(book, kDemo / "written.xlsx", 1).read);
  // 4 regions x 4 fields, every one present among 300 applicants.
  EXPECT_EQ(book.quota.RowCount(), 17);
  EXPECT_EQ(book.quota.Rows(0).Items(), (std::vector<std::string>{"응시분야", "모집인원"}));
  EXPECT_EQ(book.quota.Cells(0, 1), "중부권_공채(남)");
  EXPECT_EQ(book.columns.RowCount(), 19);  // 18 columns
  EXPECT_EQ(book.columns.Cells(1, 5), "4번 컬럼(응시지역)");
  // The legacy entry of the dialog reads the same workbook without its cell
  // properties: same texts.
  ks::ScoreBook plain;
  // The legacy filter index reads the same file without cell properties. Data from row 4 on, past
  // the written sheet's 4 fixed rows, must match.
  ASSERT_TRUE(Load(plain, kDemo / "written.xlsx", 1, ks::kXlsFilterIndex).read);
  EXPECT_EQ(Cells(plain.sheets[0], 4), Cells(book.sheets[0], 4));
}

// Each unreadable input must report read false and no mapping, show exactly one warning captioned
// "확인", and leave the cache as it was before the load.
TEST_F(ScoreFilesTest, AnUnreadableFileIsReportedKeepsWhatWasReadAndTheLastGoodCache) {
  const fs::path longLine = dir_ / "long.csv";
  {
    std::ofstream out(longLine, std::ios::binary);
    // The fourth line has more columns than a sheet takes.
    out << "응시번호,총점\r\n1001,50\r\n1002,60\r\n";
    // The long line has 20000 "7," cells plus a final "7", which is 20001 columns. The header,
    // 1001 and 1002 come before it, hence 3 rows kept.
    for (int i = 0; i < 20000; ++i) out << "7,";
    out << "7\r\n1004,70\r\n";
  }
  const fs::path notWorkbook = dir_ / "scores.xlsx";
  // Text in CSV form saved under a workbook extension.
  std::ofstream(notWorkbook) << "응시번호,총점\r\n";
  const struct {
    const char* name;
    fs::path file;
    int filterIndex;
    int rowsKept;
  } cases[] = {
      {"CSV breaking off", longLine, ks::kXlsxFilterIndex, 3},
      {"truncated workbook, window import", fs::path(KESTROVA_FIXTURES) / "xlsx_bad_truncated.xlsx", ks::kXlsxFilterIndex, 2},
      {"truncated workbook, legacy entry", fs::path(KESTROVA_FIXTURES) / "xlsx_bad_truncated.xlsx", ks::kXlsFilterIndex, 2},
      {"not a workbook", notWorkbook, ks::kXlsxFilterIndex, 2},
  };
  const fs::path cache = ks::CachedSheetPath(docData_, "AdvGrid2");
  fs::create_directories(cache.parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cache is reset to known content before every case, so the byte check below shows that
    // the failed load did not overwrite it.
    std::ofstream(cache, std::ios::binary) << "응시번호,총점\r\n9001,55\r\n";
    ScriptedPrompter prompter;
    ks::ScoreBook book;
    const auto load = ks::LoadAndCacheScoreFile(book, c.file, 2, c.filterIndex, docData_,
                                                ks::SessionWorkbookImport(prompter), prompter);
    EXPECT_FALSE(load.read);
    EXPECT_FALSE(load.mapping);
    EXPECT_EQ(book.sheets[1].RowCount(), c.rowsKept);
    const auto messages = prompter.CallsOf(PromptCall::Kind::Message);
    ASSERT_EQ(messages.size(), 1u) << prompter.Transcript();
    EXPECT_EQ(messages[0].caption, "확인");
    EXPECT_EQ(messages[0].icon, PromptCall::Icon::Warning);
    EXPECT_FALSE(messages[0].text.empty());
    EXPECT_EQ(ReadAll(cache), "응시번호,총점\r\n9001,55\r\n");
  }
}

// All five sheets load from a mix of workbooks and CSVs, then are restored into a fresh book as
// after a restart. With the flag true, cells, fixed rows, mappings, quota keys and the cached
// final sheet return. With false, nothing is restored.
TEST_F(ScoreFilesTest, CachedSheetsComeBackAfterARestartOnlyWhenKeptInStep) {
  ks::ScoreBook before;
  const char* names[ks::kScoreSheetCount] = {"written.xlsx", "fitness.csv", "interview.xlsx", "bonus.csv", "physical.xlsx"};
  std::vector<ks::ScoreMapping> mapped;
  for (int n = 1; n <= ks::kScoreSheetCount; ++n) {
    const auto load = Load(before, kDemo / names[n - 1], n);
    ASSERT_TRUE(load.read) << names[n - 1];
    mapped.push_back(*load.mapping);
  }
  // The typed count is never saved, so only the quota keys survive the restart.
  before.quota.SetCells(1, 1, "12");  // typed, never saved: gone after the restart
  before.finalSheet.SetRowCount(3);
  before.finalSheet.SetCells(0, 1, "중부권_공채(남)");
  // The final sheet's cache is written here by hand. The test only restores it and never creates
  // it through a load.
  before.finalSheet.SaveToCSV(ks::CachedSheetPath(docData_, ks::kFinalSheetName));

  ks::ScoreBook after;
  const ks::RestoredSheets restored = ks::RestoreScoreSheets(after, docData_, true, prompter_);
  EXPECT_TRUE(ks::RestoreFinalSheet(after, docData_, true, prompter_));
  for (int n = 1; n <= ks::kScoreSheetCount; ++n) {
    SCOPED_TRACE(names[n - 1]);
    const auto i = static_cast<std::size_t>(n - 1);
    EXPECT_EQ(Cells(after.sheets[i]), Cells(before.sheets[i]));
    EXPECT_EQ(after.sheets[i].FixedRows(), before.sheets[i].FixedRows());
    ASSERT_TRUE(restored.mappings[i]);
    EXPECT_EQ(restored.mappings[i]->source, mapped[i].source);
  }
  EXPECT_EQ(after.quota.Cols(0).Items(), before.quota.Cols(0).Items());
  EXPECT_EQ(after.quota.Cells(1, 1), "");
  EXPECT_EQ(after.finalSheet.Cells(0, 1), "중부권_공채(남)");

  // The copy starts as a full book, so the empty 2x2 sheets checked below show that a false flag
  // clears the sheets rather than keeping them.
  ks::ScoreBook unsynced = after;
  const ks::RestoredSheets none = ks::RestoreScoreSheets(unsynced, docData_, false, prompter_);
  EXPECT_FALSE(ks::RestoreFinalSheet(unsynced, docData_, false, prompter_));
  for (int n = 1; n <= ks::kScoreSheetCount; ++n) {
    const auto& sheet = unsynced.sheets[static_cast<std::size_t>(n - 1)];
    EXPECT_FALSE(none.mappings[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(Cells(sheet), (std::vector<std::vector<std::string>>{{"", ""}, {"", ""}}));
    EXPECT_LE(sheet.FixedRows(), 1);
  }
  EXPECT_EQ(unsynced.quota.RowCount(), 2);
  EXPECT_EQ(unsynced.quota.Cells(0, 1), "");
  EXPECT_EQ(unsynced.finalSheet.RowCount(), 2);
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
}

TEST_F(ScoreFilesTest, WithoutAWorkingFolderNothingIsWrittenWhereTheProcessRuns) {
  const fs::path cwd = fs::current_path();
  // The current folder is switched to the scratch folder to catch any write relative to the
  // process's folder. It is switched back right after the call, before any check, so later tests
  // run where they started.
  fs::current_path(dir_);
  ks::ScoreBook book;
  const auto load = ks::LoadAndCacheScoreFile(book, kDemo / "fitness.csv", 2, ks::kXlsxFilterIndex, "",
                                              ks::SessionWorkbookImport(prompter_), prompter_);
  fs::current_path(cwd);
  EXPECT_TRUE(load.read);
  EXPECT_FALSE(fs::exists(dir_ / "Temp"));
}

// With no file name, only the sheet already in the book is mapped. The space in "응시 지역" is dropped
// from the header cell, column 2 "평균" becomes the source, and the row count includes the empty
// third row. Nothing is cached.
TEST_F(ScoreFilesTest, AnEmptyFileNameOnlyMapsTheSheet) {
  ks::ScoreBook book;
  book.sheets[0].SetRowCount(3);
  book.sheets[0].SetRows(0, {"응시번호", "응시 지역", "평균"});
  book.sheets[0].SetRows(1, {"1001", "서울", "70"});
  const auto load = ks::LoadScoreFile(book, "", 1, ks::kXlsxFilterIndex, docData_, nullptr, prompter_);
  ASSERT_TRUE(load.mapping);
  EXPECT_EQ(book.sheets[0].Cells(1, 0), "응시지역");
  EXPECT_EQ(load.mapping->source.selected, 2);
  EXPECT_EQ(load.rowCount, 3);
  EXPECT_FALSE(fs::exists(docData_ / "Temp"));
}

// Pages 2 and 3 get two header rows and different numbers. kAdjustedWomen replaces sheet 1 with
// page 3 whole, including 5 columns and 2 fixed rows. kAdjustedMen then brings back page 2, whose
// first number is 1001.
TEST_F(ScoreFilesTest, AnAdjustedPageTakesThePlaceOfTheWrittenTest) {
  ks::ScoreBook book;
  for (int page : {2, 3}) {
    SheetGrid& g = book.adjusted[static_cast<std::size_t>(page)];
    g.SetColCount(5);
    g.SetRowCount(4);
    g.SetFixedRows(2);
    g.SetRows(0, {"조정점수", "", "", "", ""});
    g.SetRows(1, {"응시번호", "평균 점수", "총점", "평균과락", "석차"});
    g.SetRows(2, {page == 2 ? "1001" : "2001", "70", "350", "", "1"});
    g.SetRows(3, {page == 2 ? "1002" : "2002", "50", "250", "평균", "2"});
  }
  Load(book, kDemo / "written.csv", 1);
  const ks::ColumnBox box = ks::CopyAdjustedSheet(book, ks::kAdjustedWomen);
  const SheetGrid& s = book.sheets[0];
  EXPECT_EQ(Cells(s), Cells(book.adjusted[3]));
  EXPECT_EQ(s.ColCount(), 5);
  EXPECT_EQ(s.FixedRows(), 2);
  ASSERT_EQ(box.items.size(), 5u);
  // The caption drops the space in "평균 점수" but keeps the column index 1.
  EXPECT_EQ(box.items[1], (ks::ColumnItem{"1번 컬럼(평균점수)", 1}));
  EXPECT_EQ(box.selected, 3);  // the last header starting with 평균
  EXPECT_EQ(ks::CopyAdjustedSheet(book, ks::kAdjustedMen).selected, 3);
  EXPECT_EQ(book.sheets[0].Cells(0, 2), "1001");
}

// The plain loader takes cell values as stored, with no header mapping and no cache. A failing
// load returns false, leaves the sheet untouched and shows one message.
TEST_F(ScoreFilesTest, TheMenuLoaderTakesValuesAsTheyAreOrSaysWhyNot) {
  ks::ScoreBook book;
  SheetGrid& sheet = book.sheets[2];
  ASSERT_TRUE(ks::LoadWorkbookValues(sheet, kDemo / "interview.xlsx", prompter_));
  EXPECT_EQ(sheet.RowCount(), 144);
  EXPECT_EQ(sheet.Cells(0, 0), "응시번호");
  EXPECT_EQ(sheet.Cells(2, 1), "위원1 득점");  // not mapped: blanks stay
  EXPECT_FALSE(fs::exists(docData_ / "Temp"));

  const auto before = Cells(sheet);
  EXPECT_FALSE(ks::LoadWorkbookValues(sheet, fs::path(KESTROVA_FIXTURES) / "xlsx_bad_truncated.xlsx", prompter_));
  EXPECT_EQ(Cells(sheet), before);
  ASSERT_EQ(prompter_.CallsOf(PromptCall::Kind::Message).size(), 1u);
}

}  // namespace

// Workbooks saved in the 1904 date system, by openpyxl and as spreadsheet
// programs write them (tests/fixtures/make_xlsx_fixtures.py): every load path
// that turns a serial into a date shows the day the spreadsheet showed.
TEST_F(ScoreFilesTest, DatesOf1904WorkbooksKeepTheirDayOnEveryLoadPath) {
  // Five 1904-date fixtures. Every one must give the same birth dates, and the third row carries a
  // time of day.
  const char* fixtures[] = {"xlsx_date1904_scores.xlsx", "xlsx_date1904_program.xlsx", "xlsx_date1904_blanks.xlsx",
                            "xlsx_date1904_prefixed.xlsx", "xlsx_date1904_strict.xlsx"};
  const std::vector<std::vector<std::string>> expected = {
      {"251110100001", "2016-05-23"}, {"251110100002", "2016-05-23"}, {"251110100003", "2016-05-23 12:00"}};
  // Applicant number and birth date of every data row, by the header's words.
  auto datesOf = [](const SheetGrid& g, int headerRow) {
    const std::vector<std::string> header = g.Rows(headerRow).Items();
    const auto column = [&](const char* word) {
      // Index of the header cell holding the word, counted from column 0.
      return static_cast<int>(std::find(header.begin(), header.end(), word) - header.begin());
    };
    const int number = column("응시번호"), birth = column("생년월일");
    std::vector<std::vector<std::string>> rows;
    for (int r = headerRow + 1; r < g.RowCount(); ++r)
      rows.push_back({std::string(g.CellView(number, r)), std::string(g.CellView(birth, r))});
    return rows;
  };
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    const fs::path file = fs::path(KESTROVA_FIXTURES) / name;
    ks::ScoreBook book;
    // The load button (and kestrova-batch final): the written-test sheet.
    ASSERT_TRUE(Load(book, file, 1).read) << prompter_.Transcript();
    EXPECT_EQ(datesOf(book.sheets[0], 0), expected);
    // The raw-score loader of the adjusted-score page (and kestrova-batch adjusted).
    ASSERT_TRUE(ks::LoadRawScores(book, file, ks::kTypeByName, prompter_)) << prompter_.Transcript();
    EXPECT_EQ(datesOf(book.rawScores, 0), expected);
  }
  // None of the fixtures may prompt or warn on either path.
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
}
