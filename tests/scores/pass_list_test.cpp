/*
 * Tests BuildPassList and FindPassColumns on final tables built by FinalTable. BuildPassList fills
 * two grids from one table: a number page of four columns, with a merged title row, then for each
 * group a shaded title row carrying its pass count and rows of up to four sorted applicant
 * numbers; and a row page holding the header row plus each passer's table row in table order,
 * colours included. Only a mark of exactly "합격" counts as a pass. ExpectTitleRow holds the shared
 * checks for merged title rows.
 */
#include "scores/pass_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::scores {
namespace {

using grid::SheetGrid;

// The number header sits at index 1 and the pass mark in the last column, which is where
// FinalTable writes them.
const std::vector<std::string> kHeaders = {"순번", "응시번호", "이름", "필기평가", "총점", "석차", "합격여부"};

// A final table: one fixed row of kHeaders, then one row per applicant
// (column 0 the group with its number prefix, the number, the pass mark).
struct Applicant {
  std::string group;
  std::string number;
  std::string mark;
};

// Builds a grid of headers.size() columns and one row per applicant plus the header row; the mark
// always goes in the last column, whatever headers are passed, and column 2 gets a name numbered
// by row so that copied rows can be told apart.
SheetGrid FinalTable(const std::vector<Applicant>& applicants, std::vector<std::string> headers = kHeaders) {
  SheetGrid g(static_cast<int>(headers.size()), static_cast<int>(applicants.size()) + 1);
  g.SetRows(0, headers);
  const int numberCol = 1;
  const int markCol = static_cast<int>(headers.size()) - 1;
  for (std::size_t i = 0; i < applicants.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    g.SetCells(0, r, applicants[i].group);
    g.SetCells(numberCol, r, applicants[i].number);
    g.SetCells(2, r, "이름" + std::to_string(r));
    g.SetCells(markCol, r, applicants[i].mark);
    // Only passing marks are coloured, so the row page can be checked for carrying colours over.
    if (applicants[i].mark == "합격") g.SetColors(markCol, r, grid::kClYellow);
  }
  return g;
}

std::vector<std::string> RowTexts(const SheetGrid& g, int row) { return g.Rows(row).Items(); }

// A title row holds its text in column 0 merged across columns 0 to 3; shaded rows carry
// kPassGroupShade in all four cells, unshaded rows no colour at all.
void ExpectTitleRow(const SheetGrid& numbers, int row, const std::string& text, bool shaded) {
  EXPECT_EQ(numbers.Cells(0, row), text) << "row " << row;
  EXPECT_EQ(numbers.FullCell(0, row), (grid::GridRect{0, row, 3, row})) << "row " << row;
  for (int c = 0; c < 4; ++c) {
    if (shaded) {
      EXPECT_EQ(numbers.Colors(c, row), kPassGroupShade) << "row " << row << " col " << c;
    } else {
      EXPECT_EQ(numbers.Colors(c, row), std::nullopt) << "row " << row << " col " << c;
    }
  }
}

// Expected numbers: 1 title row, 1 group row whose title drops the "2401A:" prefix and adds
// "(6명)", then ceil(6/4) = 2 number rows, giving 4 rows, with the second number row padded by two
// empty cells.
TEST(PassList, SixPassersOfOneGroupMakeATitleWithTheCountAndRowsOfFourAndTwo) {
  // Out of number order on purpose: the number page sorts, the row page keeps table order.
  const SheetGrid table = FinalTable({{"2401A:서울_공채", "240101A00006", "합격"},
                                      {"2401A:서울_공채", "240101A00002", "합격"},
                                      {"2401A:서울_공채", "240101A00004", "합격"},
                                      {"2401A:서울_공채", "240101A00001", "합격"},
                                      {"2401A:서울_공채", "240101A00005", "합격"},
                                      {"2401A:서울_공채", "240101A00003", "합격"}});
  SheetGrid numbers, rows;
  const PassListResult result = BuildPassList(table, numbers, rows);

  EXPECT_EQ(result.passers, 6);
  EXPECT_TRUE(result.HasNumberColumn());
  EXPECT_EQ(numbers.ColCount(), 4);
  EXPECT_EQ(numbers.FixedRows(), 1);
  EXPECT_EQ(numbers.FixedCols(), 0);
  EXPECT_EQ(numbers.DefaultRowHeight(), 36);
  ASSERT_EQ(numbers.RowCount(), 4);
  ExpectTitleRow(numbers, 0, "합격자 리스트", false);
  ExpectTitleRow(numbers, 1, "서울_공채(6명)", true);
  EXPECT_EQ(RowTexts(numbers, 2),
            (std::vector<std::string>{"240101A00001", "240101A00002", "240101A00003", "240101A00004"}));
  EXPECT_EQ(RowTexts(numbers, 3), (std::vector<std::string>{"240101A00005", "240101A00006", "", ""}));
  // Number cells stay single cells, unlike the title rows.
  EXPECT_EQ(numbers.FullCell(0, 2), (grid::GridRect{0, 2, 0, 2}));

  // Header row plus 6 passers; each must equal its table row, so the unsorted table order is kept.
  ASSERT_EQ(rows.RowCount(), 7);
  EXPECT_EQ(RowTexts(rows, 0), kHeaders);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(RowTexts(rows, r), RowTexts(table, r)) << "row " << r;
}

// Three groups each take a title row and one number row, so 1 + 3 × 2 = 7 rows; the expected order
// puts 2401A before 2402A and the group without a prefix after both.
TEST(PassList, GroupsThatDifferOnlyInTheNumberPrefixGetTwoTitleRowsWithTheSameTitle) {
  const SheetGrid table = FinalTable({{"2402A:서울_공채", "240201A00001", "합격"},
                                      {"2401A:서울_공채", "240101A00002", "합격"},
                                      {"2402A:서울_공채", "240201A00003", "합격"},
                                      {"서울_경채", "240301A00001", "합격"}});
  SheetGrid numbers, rows;
  BuildPassList(table, numbers, rows);

  // On failure, prints column 0 so the title rows can be seen.
  ASSERT_EQ(numbers.RowCount(), 7) << numbers.Cols(0).Text();
  ExpectTitleRow(numbers, 1, "서울_공채(1명)", true);
  EXPECT_EQ(RowTexts(numbers, 2), (std::vector<std::string>{"240101A00002", "", "", ""}));
  ExpectTitleRow(numbers, 3, "서울_공채(2명)", true);
  EXPECT_EQ(RowTexts(numbers, 4), (std::vector<std::string>{"240201A00001", "240201A00003", "", ""}));
  // A group without a prefix keeps its whole text as its title; it sorts by that text.
  ExpectTitleRow(numbers, 5, "서울_경채(1명)", true);
  EXPECT_EQ(RowTexts(numbers, 6), (std::vector<std::string>{"240301A00001", "", "", ""}));
}

// Every mark other than exactly "합격", including "불합격(체력평가)" and an empty one, leaves the applicant
// off both pages, so 2 passers give 1 title + 1 group + 1 number row.
TEST(PassList, FailedApplicantsAreOnNeitherPageAndPassersKeepTheirColours) {
  const SheetGrid table = FinalTable({{"2401A:서울_공채", "240101A00001", "불합격(체력평가)"},
                                      {"2401A:서울_공채", "240101A00002", "합격"},
                                      {"2401A:서울_공채", "240101A00003", "불합격"},
                                      {"2401A:서울_공채", "240101A00004", ""},
                                      {"2401A:서울_공채", "240101A00005", "합격"}});
  SheetGrid numbers, rows;
  const PassListResult result = BuildPassList(table, numbers, rows);

  EXPECT_EQ(result.passers, 2);
  ASSERT_EQ(numbers.RowCount(), 3);
  ExpectTitleRow(numbers, 1, "서울_공채(2명)", true);
  EXPECT_EQ(RowTexts(numbers, 2), (std::vector<std::string>{"240101A00002", "240101A00005", "", ""}));

  ASSERT_EQ(rows.RowCount(), 3);
  EXPECT_EQ(rows.Cells(1, 1), "240101A00002");
  EXPECT_EQ(rows.Cells(1, 2), "240101A00005");
  // Column 6 is the mark column, yellow from FinalTable; the number column had no colour and must
  // still have none.
  EXPECT_EQ(rows.Colors(6, 1), grid::kClYellow);
  EXPECT_EQ(rows.Colors(1, 1), std::nullopt);
}

// Each case gives the expected index of the number column and of the pass column, with -1 when
// there is none.
TEST(PassList, FindsTheLastNumberHeaderAndTheLastOtherPassHeader) {
  struct Case {
    std::vector<std::string> headers;
    int number;
    int pass;
  };
  // In the second case the later "응시번호(재)" wins over column 1 and "합격여부" wins over "필기합격", so the
  // last matching header is taken for each.
  const Case cases[] = {
      {{"순번", "응시번호", "이름", "합격여부"}, 1, 3},
      {{"순번", "응시번호", "필기합격", "응시번호(재)", "합격여부", "비고"}, 3, 4},
      // The number column is never the pass column, even when its header says 합격.
      {{"순번", "합격자 응시번호", "합격여부"}, 1, 2},
      {{"순번", "이름", "총점"}, -1, -1},
  };
  for (const Case& c : cases) {
    SheetGrid g(static_cast<int>(c.headers.size()), 2);
    g.SetRows(0, c.headers);
    const PassColumns found = FindPassColumns(g);
    EXPECT_EQ(found.number, c.number) << g.Rows(0).Text();
    EXPECT_EQ(found.pass, c.pass) << g.Rows(0).Text();
  }
}

// "수험번호" does not count as the number header, so the number page shows a message row instead of
// groups, while the row page still gets the one passer after its header.
TEST(PassList, WithoutANumberColumnTheNumberPageSaysSoAndTheRowPageIsFilled) {
  const SheetGrid table = FinalTable({{"서울_공채", "x", "합격"}, {"서울_공채", "y", "불합격"}},
                                     {"순번", "수험번호", "이름", "합격여부"});
  SheetGrid numbers, rows;
  const PassListResult result = BuildPassList(table, numbers, rows);

  EXPECT_FALSE(result.HasNumberColumn());
  ASSERT_EQ(numbers.RowCount(), 2);
  ExpectTitleRow(numbers, 0, "합격자 리스트", false);
  ExpectTitleRow(numbers, 1, "응시번호 컬럼이 없습니다.", false);
  ASSERT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(rows.Cells(1, 1), "x");
}

// The output grids start at 9 × 9 with a leftover cell, so this checks that both are resized: the
// number page to 4 columns and only its title row, the row page to the table's width and only its
// header.
TEST(PassList, NoPassersLeaveOnlyTheHeaderRows) {
  const SheetGrid table = FinalTable({{"서울_공채", "1", "불합격"}});
  SheetGrid numbers(9, 9), rows(9, 9);
  numbers.SetCells(5, 5, "old");
  BuildPassList(table, numbers, rows);
  EXPECT_EQ(numbers.RowCount(), 1);
  EXPECT_EQ(numbers.ColCount(), 4);
  EXPECT_EQ(numbers.Cells(0, 0), "합격자 리스트");
  EXPECT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(rows.ColCount(), static_cast<int>(kHeaders.size()));
  EXPECT_EQ(RowTexts(rows, 0), kHeaders);
}

}  // namespace
}  // namespace kestrova::scores
