/*
 * Tests the quota helpers: GroupCut verdicts by walking position and rank, QuotaLookup of places
 * by group key, centring of unmerged quota cells, and RebuildQuotaGroups. RebuildQuotaGroups reads
 * the ticked check boxes in book_.columns, joins the values of the ticked columns in sheet 0 with
 * "_" into group keys, and rewrites book_.quota with those keys in order of first appearance,
 * keeping the places of keys already present. It then saves sunbalCnt.csv and SelectColumn.csv
 * into the folder it is given, reporting a failed save through the prompter. The fixture rebuilds
 * the book before each case, so cases can share one test.
 */
#include "scores/quota.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "final_test_sheets.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using testing::MakeSheet;
using testing::Rows;

TEST(GroupCutTest, EveryoneTiedAtTheCutRankPasses) {
  using V = GroupCut::Verdict;
  struct Case {
    double places;
    std::vector<int> ranks;  // in walking order
    std::vector<V> verdicts;
  };
  // With 2 places the third applicant, tied at rank 2, still passes and rank 4 fails; with 1 place
  // three applicants tied at rank 1 all pass; zero or negative places give None rather than Fail.
  const Case cases[] = {
      {2, {1, 2, 2, 4}, {V::Pass, V::Pass, V::Pass, V::Fail}},
      {3, {1, 2, 2, 4}, {V::Pass, V::Pass, V::Pass, V::Fail}},
      {5, {1, 2, 2, 4}, {V::Pass, V::Pass, V::Pass, V::Pass}},
      {1, {1, 1, 1, 4}, {V::Pass, V::Pass, V::Pass, V::Fail}},
      {0, {1, 2}, {V::None, V::None}},
      {-1, {1, 2}, {V::None, V::None}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places);
    GroupCut cut(c.places);
    for (std::size_t i = 0; i < c.ranks.size(); ++i)
      EXPECT_EQ(cut.Decide(static_cast<int>(i) + 1, c.ranks[i]), c.verdicts[i]) << i;
  }
}

// The first of two "서울_공채" rows gives 3, not 7; "busan_a" finds "Busan_A"; "2명" yields 2 and "미정"
// yields 0; a trailing space makes a different key.
TEST(QuotaLookupTest, FirstRowOfAKeyCountsAndCaseIsIgnored) {
  const grid::SheetGrid quota = MakeSheet(
      {{"응시분야", "모집인원"}, {"서울_공채", "3"}, {"서울_공채", "7"}, {"Busan_A", "2명"}, {"대구_공채", "미정"}});
  const QuotaLookup lookup(quota);
  EXPECT_EQ(lookup.Places("서울_공채"), 3);
  EXPECT_EQ(lookup.Places("busan_a"), 2);
  EXPECT_EQ(lookup.Places("대구_공채"), 0);
  EXPECT_EQ(lookup.Places("서울_공채 "), 0);
  EXPECT_EQ(lookup.Places("응시분야"), 0);  // the header row is no group
}

// MergeCells(0, 2, 2, 1) joins both cells of the "합계" row, which then get no alignment, while
// every other cell, the header included, is centred.
TEST(QuotaAlignmentTest, CellsAreCentredUnlessMerged) {
  grid::SheetGrid quota = MakeSheet({{"응시분야", "모집인원"}, {"서울_공채", "3"}, {"합계", ""}});
  quota.MergeCells(0, 2, 2, 1);
  EXPECT_EQ(QuotaCellAlignment(quota, 1, 1), grid::Alignment::Center);
  EXPECT_EQ(QuotaCellAlignment(quota, 0, 0), grid::Alignment::Center);
  EXPECT_EQ(QuotaCellAlignment(quota, 0, 2), std::nullopt);
  EXPECT_EQ(QuotaCellAlignment(quota, 1, 2), std::nullopt);
  ApplyQuotaAlignments(quota);
  EXPECT_EQ(quota.Alignments(1, 1), grid::Alignment::Center);
  EXPECT_EQ(quota.Alignments(0, 2), std::nullopt);
}

class RebuildQuotaGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    FillBook();
  }

  // Sheet 0 ends with an empty row and has "공채 " with a trailing space; the column sheet lists
  // column c in row c + 1, each with an unticked check box in column 0.
  void FillBook() {
    book_ = ScoreBook{};
    book_.sheets[0] = MakeSheet({{"응시번호", "성명", "응시지역", "응시분야", "성별"},
                                 {"1001", "가", "서울", "공채", "남"},
                                 {"1002", "나", "부산", "구급", "여"},
                                 {"1003", "다", "서울", "공채", "여"},
                                 {"1004", "라", "부산", "공채", "남"},
                                 {"1005", "마", "서울", "공채 ", "남"},
                                 {"", "", "", "", ""}});
    // "대구_공채" has places but no applicant, so rebuilding is expected to drop it.
    book_.quota = MakeSheet({{"응시분야", "모집인원"}, {"서울_공채", "3"}, {"부산_공채", "2"}, {"대구_공채", "9"}});
    book_.columns = MakeSheet({{"", "컬럼"},
                               {"", "0번 컬럼(응시번호)"},
                               {"", "1번 컬럼(성명)"},
                               {"", "2번 컬럼(응시지역)"},
                               {"", "3번 컬럼(응시분야)"},
                               {"", "4번 컬럼(성별)"}});
    for (int r = 1; r <= 5; ++r) book_.columns.AddCheckBox(0, r, false);
  }

  void Tick(const std::vector<int>& columns) {
    // Column c is ticked in row c + 1 of the column sheet, below its header row.
    for (int c : columns) book_.columns.SetCheckBoxState(0, c + 1, true);
  }
  std::vector<std::vector<std::string>> QuotaRows() const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < book_.quota.RowCount(); ++r) rows.push_back(book_.quota.Rows(r).Items());
    return rows;
  }

  // Declared before dir_, so the folder exists when dir_ is initialised from it.
  kestrova::test::ScratchFolder scratch_;
  fs::path dir_ = scratch_.Path();
  ScoreBook book_;
  test::ScriptedPrompter prompter_;
};

TEST_F(RebuildQuotaGroupsTest, KeysInOrderOfFirstAppearanceKeepTheirPlaces) {
  struct Case {
    std::vector<int> ticked;
    std::vector<std::vector<std::string>> quota;
  };
  // With columns 2 and 3 ticked, "서울_공채" keeps 3 and "부산_공채" keeps 2, new keys get an empty place,
  // "대구_공채" is gone, "서울_공채 " stays a key of its own and the empty row adds none.
  const Case cases[] = {
      {{2, 3},
       {{"응시분야", "모집인원"}, {"서울_공채", "3"}, {"부산_구급", ""}, {"부산_공채", "2"}, {"서울_공채 ", ""}}},
      // Column order, not the order of ticking.
      {{4, 2}, {{"응시분야", "모집인원"}, {"서울_남", ""}, {"부산_여", ""}, {"서울_여", ""}, {"부산_남", ""}}},
      {{2},
       {{"응시분야", "모집인원"}, {"서울", ""}, {"부산", ""}}},
      {{2, 3, 4},
       {{"응시분야", "모집인원"},
        {"서울_공채_남", ""},
        {"부산_구급_여", ""},
        {"서울_공채_여", ""},
        {"부산_공채_남", ""},
        {"서울_공채 _남", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ticked));
    FillBook();
    Tick(c.ticked);
    const GroupRebuild rebuilt = RebuildQuotaGroups(book_, dir_, prompter_);
    EXPECT_TRUE(rebuilt.done);
    EXPECT_EQ(rebuilt.columns, static_cast<int>(c.ticked.size()));
    EXPECT_EQ(QuotaRows(), c.quota);
    EXPECT_EQ(book_.quota.FixedRows(), 1);
    EXPECT_EQ(book_.quota.FixedCols(), 1);
  }
  // No case may prompt the user.
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
}

// Two ticked columns give four keys; the saved column sheet stores the ticks as "Y"/"N" in column
// 0 with an empty header cell.
TEST_F(RebuildQuotaGroupsTest, SavesBothTablesInTheWorkingFolder) {
  Tick({2, 3});
  const GroupRebuild rebuilt = RebuildQuotaGroups(book_, dir_, prompter_);
  EXPECT_EQ(rebuilt.status, "선택한 컬럼 2개로 응시분야 4개를 만들었습니다.");
  grid::SheetGrid quota(0, 0), columns(0, 0);
  quota.LoadFromCSV(dir_ / "sunbalCnt.csv");
  EXPECT_EQ(quota.ColCount(), 2);
  EXPECT_EQ(quota.Rows(1).Items(), (std::vector<std::string>{"서울_공채", "3"}));
  columns.LoadFromCSV(dir_ / "SelectColumn.csv");
  EXPECT_EQ(columns.Cols(0).Items(), (std::vector<std::string>{"", "N", "N", "Y", "Y", "N"}));
  EXPECT_EQ(columns.Cells(1, 3), "2번 컬럼(응시지역)");
}

// With no ticks, the result is not done, has no status, leaves the quota as it was and writes no
// file.
TEST_F(RebuildQuotaGroupsTest, NothingTickedChangesNothing) {
  const auto before = QuotaRows();
  const GroupRebuild rebuilt = RebuildQuotaGroups(book_, dir_, prompter_);
  EXPECT_FALSE(rebuilt.done);
  EXPECT_EQ(rebuilt.status, "");
  EXPECT_EQ(QuotaRows(), before);
  EXPECT_FALSE(fs::exists(dir_ / "sunbalCnt.csv"));
}

// Twelve columns h0 to h11 with boxes ticked from column 1 on, so 11 are used and the key joins b
// to l; the status must still warn about going past ten.
TEST_F(RebuildQuotaGroupsTest, MoreThanTenTickedColumnsAreAllUsed) {
  Rows header{{}}, row{{}};
  book_.columns = MakeSheet({{"", "컬럼"}});
  book_.columns.SetRowCount(13);
  for (int c = 0; c < 12; ++c) {
    header[0].push_back("h" + std::to_string(c));
    row[0].push_back(std::string(1, static_cast<char>('a' + c)));
    book_.columns.SetCells(1, c + 1, std::to_string(c) + "번 컬럼(h" + std::to_string(c) + ")");
    book_.columns.AddCheckBox(0, c + 1, c >= 1);
  }
  header.push_back(row[0]);
  book_.sheets[0] = MakeSheet(header);
  const GroupRebuild rebuilt = RebuildQuotaGroups(book_, dir_, prompter_);
  EXPECT_EQ(rebuilt.columns, 11);
  EXPECT_EQ(book_.quota.Cells(0, 1), "b_c_d_e_f_g_h_i_j_k_l");
  EXPECT_NE(rebuilt.status.find("10개를 넘는"), std::string::npos) << rebuilt.status;
}

TEST_F(RebuildQuotaGroupsTest, AFailedSaveIsReportedAndTheGroupsStay) {
  Tick({2});
  // A directory at the file's path makes writing sunbalCnt.csv fail.
  fs::create_directories(dir_ / "sunbalCnt.csv");  // a folder in the file's place
  const GroupRebuild rebuilt = RebuildQuotaGroups(book_, dir_, prompter_);
  EXPECT_FALSE(rebuilt.done);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].rfind("응시분야 저장에 실패 하였습니다.\n", 0), 0u);
  // The rebuilt key stays in memory although saving failed.
  EXPECT_EQ(book_.quota.Cells(0, 1), "서울");
}

}  // namespace
}  // namespace kestrova::scores
