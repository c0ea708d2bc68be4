// Column mapping of the score sheets: header and caption rows, group keys and
// the quota table, the column table, fixed rows and the default columns.
#include "scores/score_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "grid/csv.h"
#include "support/scratch_folder.h"
#include "support/sheet_rows.h"

namespace fs = std::filesystem;
namespace ks = kestrova::scores;
using kestrova::grid::SheetGrid;

namespace {

using kestrova::test::Fill;
using kestrova::test::Rows;

// Collects the cells of column col from row from through the last row, top to bottom. A from at or
// past RowCount gives an empty vector. The quota checks pass from = 1 to skip the header row.
std::vector<std::string> Column(const SheetGrid& g, int col, int from = 0) {
  std::vector<std::string> out;
  for (int r = from; r < g.RowCount(); ++r) out.push_back(g.Cells(col, r));
  return out;
}

// Gives each test its own scratch folder, which MapScoreColumns receives as the folder of stored
// files. scratch_ must stay declared before dir_: members are built in declaration order, so dir_
// reads Path() from an already constructed folder.
class MapScoreColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  // Writes rows as a CSV file into the scratch folder, so a test can lay down a stored file such
  // as sunbalCnt.csv or SelectColumn.csv before mapping.
  void Store(const std::string& name, const Rows& rows) {
    SheetGrid g;
    Fill(g, rows);
    g.SaveToCSV(dir_ / name);
  }
  kestrova::test::ScratchFolder scratch_;
  fs::path dir_ = scratch_.Path();
};

TEST_F(MapScoreColumnsTest, EdgeCasesOfHeadersGroupsAndCaptions) {
  // One sheet layout and the mapping expected from it. A headerRow of -1 stands for a sheet
  // without a number header, as in the fourth-sheet case.
  struct Case {
    const char* name;
    int sheet;
    Rows rows;
    Rows storedQuota;  // sunbalCnt.csv, when not empty
    int headerRow;
    int captionRow;
    int dataStart;
    int fixedRows;
    std::vector<std::string> quotaKeys;    // column 0 from row 1 (sheet 1)
    std::vector<std::string> quotaPlaces;  // column 1 from row 1 (sheet 1)
    int selected;                          // default source entry
    std::optional<std::pair<int, std::string>> headerCell;  // (column, text) of the header row
  };
  const std::vector<Case> cases = {
      {"header on row 2, blank inside the number header",
       1,
       {{"2025년도 필기시험"}, {}, {"응시 번호", "성 명", "응시지역", "응시분야", "필기 평균"},
        {"1001", "가", "서울", "공채", "70"}},
       {},
       2, 2, 3, 3,
       {"서울_공채"}, {""},
       4,
       std::pair<int, std::string>{0, "응시번호"}},
      {"12-character number: the block prefix is cut and the stored places found",
       1,
       {{"성명", "응시번호", "응시지역", "응시분야", "평균"}, {"가", "120340401234", "서울", "공채", "80"}},
       {{"응시분야", "모집인원"}, {"서울_공채", "3"}},
       0, 0, 1, 1,
       {"서울_공채"}, {"3"},
       4,
       std::nullopt},
      {"two number blocks give two rows of the same shortened key",
       1,
       {{"성명", "응시번호", "응시지역", "응시분야", "평균"},
        {"가", "120340401234", "서울", "공채", "80"},
        {"나", "120350501234", "서울", "공채", "81"},
        {"다", "120340409999", "서울", "공채", "82"}},
       {{"응시분야", "모집인원"}, {"서울_공채", "4"}},
       0, 0, 1, 1,
       {"서울_공채", "서울_공채"}, {"4", "4"},
       4,
       std::nullopt},
      {"a region column at index 0 is left out of the key",
       1,
       {{"응시지역", "응시번호", "응시분야", "평균"}, {"서울", "1001", "공채", "80"}, {"부산", "1002", "공채", "80"}},
       {},
       0, 0, 1, 1,
       {"공채"}, {""},
       3,
       std::nullopt},
      {"no region: track and sex stand in, keys of letters compare without case",
       1,
       {{"응시번호", "계열", "성별", "평균"}, {"1001", "A", "남", "80"}, {"1002", "a", "남", "80"},
        {"1003", "B", "여", "80"}},
       {{"응시분야", "모집인원"}, {"A_남", "2"}},
       0, 0, 1, 1,
       {"A_남", "B_여"}, {"2", ""},
       3,
       std::nullopt},
      {"rows without a leading digit make no group",
       1,
       {{"응시번호", "응시지역", "응시분야", "평균"}, {"X001", "서울", "공채", "80"}, {"0001", "부산", "공채", "80"},
        {"1001", "대구", "공채", "80"}},
       {},
       0, 0, 1, 3,
       {"대구_공채"}, {""},
       3,
       std::nullopt},
      {"fitness sheet with 40 header-like rows: the walk stops after row 20",
       2,
       [] {
         // Row 0 holds the header and rows 1 to 39 look like caption rows, so the first applicant
         // sits on row 40. The expected caption row is 20 and data is expected from row 21, while
         // the fixed rows still cover all 40 rows above the applicant.
         Rows r{{"응시번호", "총점"}};
         for (int i = 1; i < 40; ++i) r.push_back({"", "득점"});
         r.push_back({"2001", "50"});
         return r;
       }(),
       {},
       0, 20, 21, 40,
       {}, {},
       1,
       std::nullopt},
      {"written test with 평균 and 총점: the last entry with 평균 or 득점",
       1,
       {{"응시번호", "필기평균", "총점", "평균점수", "석차"}, {"1001", "70", "210", "70", "1"}},
       {},
       0, 0, 1, 1,
       {}, {},
       3,
       std::nullopt},
      {"fitness sheet with 평균 and 총점: the one starting with 총점",
       2,
       {{"응시번호", "평균", "총점", "환산총점"}, {"1001", "7", "42", "28"}},
       {},
       0, 0, 1, 1,
       {}, {},
       2,
       std::nullopt},
      {"interview: 취득점수 after the raters' 득점",
       3,
       {{"응시번호", "면접위원 평정", "", "취득점수", "결과"}, {"", "위원1 득점", "위원2 득점", "", ""},
        {"3001", "40", "41", "81", "합격"}},
       {},
       0, 1, 2, 2,
       {}, {},
       3,
       std::nullopt},
      {"no number header: captions only from a caption row, fixed rows as loaded",
       4,
       {{"번호", "산정결과"}, {"1", "3.5"}},
       {},
       -1, 0, 1, 1,
       {}, {},
       1,
       std::nullopt},
      {"data rows holding 평균 (an average-failure mark) are no caption rows",
       1,
       {{"응시번호", "응시지역", "응시분야", "총점", "평균", "평균과락"}, {"1001", "서울", "공채", "200", "50", "평균"},
        {"1002", "서울", "공채", "300", "75", ""}, {"평균", "", "", "250", "62.5", ""}},
       {},
       0, 0, 1, 1,
       {"서울_공채"}, {""},
       5,
       std::nullopt},
  };
  // Every case builds a new book, so the only thing carried between cases is the folder and any
  // quota file in it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears a quota file that an earlier case stored, so a case with no stored places finds none.
    // Removing a file that is not there is not an error.
    fs::remove(dir_ / "sunbalCnt.csv");
    if (!c.storedQuota.empty()) Store("sunbalCnt.csv", c.storedQuota);
    ks::ScoreBook book;
    // Sheet numbers are 1-based, so sheet 1 is book.sheets[0].
    SheetGrid& sheet = book.sheets[static_cast<std::size_t>(c.sheet - 1)];
    Fill(sheet, c.rows);
    // The mapping can rewrite cells of the sheet itself, which is why the sheet is read again
    // after the call. In the first case, "응시 번호" is expected back as "응시번호".
    const ks::ScoreMapping m = ks::MapScoreColumns(book, c.sheet, dir_);
    EXPECT_EQ(m.headerRow, c.headerRow);
    EXPECT_EQ(m.captionRow, c.captionRow);
    EXPECT_EQ(m.dataStart, c.dataStart);
    EXPECT_EQ(sheet.FixedRows(), c.fixedRows);
    EXPECT_EQ(m.source.selected, c.selected);
    if (c.headerCell) {
      EXPECT_EQ(sheet.Cells(c.headerCell->first, c.headerRow), c.headerCell->second);
    }
    // Only sheet 1 rebuilds the quota table. Its header row is fixed, and each group key in column
    // 0 is paired with the stored places in column 1, or a blank where none are stored.
    if (c.sheet == 1) {
      EXPECT_EQ(book.quota.Cells(0, 0), "응시분야");
      EXPECT_EQ(book.quota.Cells(1, 0), "모집인원");
      const auto keys = Column(book.quota, 0, 1);
      const auto places = Column(book.quota, 1, 1);
      // With no group found, the table still holds one data row whose key is blank.
      if (c.quotaKeys.empty()) {
        EXPECT_EQ(keys, (std::vector<std::string>{""}));
      } else {
        EXPECT_EQ(keys, c.quotaKeys);
        EXPECT_EQ(places, c.quotaPlaces);
      }
    }
    // None of these layouts is meant to raise a problem message.
    EXPECT_TRUE(m.problems.empty());
  }
}

TEST_F(MapScoreColumnsTest, EntriesNameEveryColumnAndFeedThePassFailAndPartBoxes) {
  ks::ScoreBook book;
  Fill(book.sheets[0], {{"응시번호", "성명", "필기 과목", "합격여부"}, {"", "", "국어", ""}, {"1001", "가", "80", "합격"}});
  // The second row has no caption words: the caption row is the row above
  // the first applicant, and empty captions fall back to the header row.
  const ks::ScoreMapping m = ks::MapScoreColumns(book, 1, dir_);
  // Each caption is the column index followed by the caption in parentheses. It comes from the
  // caption row or, where that cell is empty, from the header row. The second field is the column
  // index.
  const std::vector<ks::ColumnItem> expected = {
      {"0번 컬럼(응시번호)", 0}, {"1번 컬럼(성명)", 1}, {"2번 컬럼(국어)", 2}, {"3번 컬럼(합격여부)", 3}};
  EXPECT_EQ(m.source.items, expected);
  EXPECT_EQ(m.captionRow, 1);
  EXPECT_EQ(m.passFail.items, expected);
  // The pass-fail box lists the same entries but starts with nothing selected, even with a 합격여부
  // column present.
  EXPECT_EQ(m.passFail.selected, -1);
  // fillsPart is expected true for this sheet-1 layout and false for the two-column sheet 2 below.
  EXPECT_TRUE(m.fillsPart);

  Fill(book.sheets[1], {{"응시번호", "총점"}, {"2001", "50"}});
  EXPECT_FALSE(ks::MapScoreColumns(book, 2, dir_).fillsPart);
}

// Outside sheet 1, only headers up to the number column lose their spaces. "성 명" and "응시 번호" are
// joined while "응시 지역" and "총 점" to the right stay as they are. No region column is reported, and
// the quota table keeps both rows unchanged.
TEST_F(MapScoreColumnsTest, OtherSheetsKeepTheirHeadersRightOfTheNumberAndLeaveTheQuotaAlone) {
  ks::ScoreBook book;
  Fill(book.quota, {{"응시분야", "모집인원"}, {"서울_공채", "3"}});
  Fill(book.sheets[1], {{"성 명", "응시 번호", "응시 지역", "총 점"}, {"가", "2001", "서울", "50"}});
  const ks::ScoreMapping m = ks::MapScoreColumns(book, 2, dir_);
  EXPECT_EQ(book.sheets[1].Rows(0).Items(), (std::vector<std::string>{"성명", "응시번호", "응시 지역", "총 점"}));
  EXPECT_EQ(m.regionCol, -1);
  EXPECT_EQ(Column(book.quota, 0), (std::vector<std::string>{"응시분야", "서울_공채"}));
  EXPECT_EQ(Column(book.quota, 1), (std::vector<std::string>{"모집인원", "3"}));
}

// After mapping sheet 1, the quota holds only the groups found in the sheet. The 부산 and 대구 rows
// are dropped, and their 9 and 7 places are not passed on to 서울_공채, which is left blank.
TEST_F(MapScoreColumnsTest, PlacesOfAnEarlierTableNeverMoveToAnotherGroup) {
  ks::ScoreBook book;
  Fill(book.quota, {{"응시분야", "모집인원"}, {"부산_공채", "9"}, {"대구_공채", "7"}});
  Fill(book.sheets[0], {{"응시번호", "응시지역", "응시분야"}, {"1001", "서울", "공채"}});
  ks::MapScoreColumns(book, 1, dir_);
  EXPECT_EQ(book.quota.RowCount(), 2);
  EXPECT_EQ(book.quota.Rows(1).Items(), (std::vector<std::string>{"서울_공채", ""}));
}

// The stored table ticks entries by caption. "2번 컬럼(응시지역)" matches the entry built from "응시 지역"
// once its space is removed, so that tick is kept. The N entry stays unticked. "9번 컬럼(없음)" names
// no column of the sheet and is dropped, leaving a header row plus one row per column, five in
// all.
TEST_F(MapScoreColumnsTest, TheColumnTableKeepsTheSavedTicks) {
  Store("SelectColumn.csv", {{"", ""}, {"Y", "2번 컬럼(응시지역)"}, {"N", "3번 컬럼(응시분야)"}, {"Y", "9번 컬럼(없음)"}});
  ks::ScoreBook book;
  Fill(book.sheets[0], {{"응시번호", "성명", "응시 지역", "응시분야"}, {"1001", "가", "서울", "공채"}});
  ks::MapScoreColumns(book, 1, dir_);
  const SheetGrid& t = book.columns;
  ASSERT_EQ(t.RowCount(), 5);
  EXPECT_EQ(Column(t, 1, 1), (std::vector<std::string>{"0번 컬럼(응시번호)", "1번 컬럼(성명)", "2번 컬럼(응시지역)",
                                                      "3번 컬럼(응시분야)"}));
  std::vector<bool> ticks;
  // A cell without a check box reads as unticked through value_or(false).
  for (int r = 1; r < t.RowCount(); ++r) ticks.push_back(t.GetCheckBoxState(0, r).value_or(false));
  EXPECT_EQ(ticks, (std::vector<bool>{false, false, true, false}));
  // Confirms that row 1 holds a real box, rather than a missing one read as false.
  EXPECT_TRUE(t.HasCheckBox(0, 1));
}

TEST_F(MapScoreColumnsTest, AnUnreadableStoredFileIsReportedAndTheMappingGoesOn) {
  // A line with more columns than a sheet takes: the stored places cannot be read.
  {
    std::ofstream out(dir_ / "sunbalCnt.csv");
    out << "응시분야,모집인원\r\n";
    // No line end follows, so all 20000 fields fall on the second line.
    for (int i = 0; i < 20000; ++i) out << "x,";
  }
  ks::ScoreBook book;
  Fill(book.sheets[0], {{"응시번호", "응시지역", "평균"}, {"1001", "서울", "80"}});
  const ks::ScoreMapping m = ks::MapScoreColumns(book, 1, dir_);
  // The failure becomes exactly one problem naming the file, and the mapping still finishes. The
  // key is built from 서울 with an empty field part, giving "서울_", and the 평균 column at index 2 is
  // the default source.
  ASSERT_EQ(m.problems.size(), 1u);
  EXPECT_NE(m.problems[0].find("sunbalCnt.csv"), std::string::npos);
  EXPECT_EQ(book.quota.Cells(0, 1), "서울_");
  EXPECT_EQ(m.source.selected, 2);
}

// The text is the row's place among the data rows and the data row count: place = row - fixedRows
// + 1 and total = rowCount - fixedRows. So row 1234 of 100001 with one fixed row gives "1,234 /
// 100,000". A zero prints as nothing, as with a total of 0 for row 1 of 1, or a place of 0 for row
// 0.
TEST(ScoreStatusText, GroupsThousandsAndPrintsNothingForZero) {
  const struct {
    int row, rowCount, fixedRows;
    const char* text;
  } cases[] = {
      {1, 11, 1, "1 / 10"},
      {1234, 100001, 1, "1,234 / 100,000"},
      {3, 4, 3, "1 / 1"},
      {1, 1, 1, "1 / "},
      {0, 1, 1, " / "},
      {999, 1000, 0, "1,000 / 1,000"},
      {1000000, 1000001, 1, "1,000,000 / 1,000,000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ks::RowStatusText(c.row, c.rowCount, c.fixedRows), c.text) << c.row << "," << c.rowCount;
  // The minus sign stays ahead of the grouped digits, and a three-digit number gets no separator.
  EXPECT_EQ(ks::FormatGrouped(-1234), "-1,234");
  EXPECT_EQ(ks::FormatGrouped(999), "999");
}

}  // namespace
