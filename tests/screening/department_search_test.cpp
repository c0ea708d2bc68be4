/*
 * Tests department search over a list sheet: SearchDepartments matches university text, department
 * text or both as case-sensitive substrings and paints the matched cells yellow. It fills a result
 * grid whose hidden columns 0 and 1 hold the matched cell's column and row, and moves the list's
 * current cell to the first listed match. A later search whitens earlier marks. A university
 * column at index 0 is marked but never listed. DepartmentResultCell turns a result row back into
 * its list cell, refusing rows and texts that point outside the list.
 */
#include "screening/department_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::screening {
namespace {

using Cell = std::pair<int, int>;  // (col, row)

// Two university columns (1 and 4) with their departments (2 and 5). The
// department header of column 2 holds "대학" too: it is still a department
// column, since the column right of a university column is skipped.
grid::SheetGrid MakeList() {
  // Column 3 also holds 서울, but it is no university column and never matches. Row 4 is Latin text
  // so letter case can be checked.
  const std::vector<std::vector<std::string>> rows = {
      {"번호", "대학교", "소속대학 학과", "비고", "대학원대학", "전공"},
      {"1", "서울대학교", "소방학과", "서울", "한국대학원", "화재학"},
      {"2", "부산대학교", "소방방재학과", "", "서울과학대학원", "소방학"},
      {"3", "서울시립대학교", "건축학과", "", "", ""},
      {"4", "Seoul Tech", "Fire Safety", "", "", ""},
  };
  // The grid is sized to the rows, 6 columns by 5 rows, before they are filled in.
  grid::SheetGrid list(6, static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) list.SetRows(r, rows[static_cast<std::size_t>(r)]);
  return list;
}

// Collects every yellow cell as (col, row), so one set comparison checks both what was marked and
// that nothing else was.
std::set<Cell> YellowCells(const grid::SheetGrid& list) {
  std::set<Cell> cells;
  for (int c = 0; c < list.ColCount(); ++c)
    for (int r = 0; r < list.RowCount(); ++r)
      if (list.Colors(c, r) == grid::kClYellow) cells.insert({c, r});
  return cells;
}

// Keeps only the positions of the matches, in the order SearchDepartments returns them.
std::vector<Cell> Places(const std::vector<DepartmentMatch>& matches) {
  std::vector<Cell> places;
  for (const auto& m : matches) places.push_back({m.col, m.row});
  return places;
}

TEST(DepartmentSearch, FindsAndMarksByUniversityDepartmentOrBoth) {
  struct Case {
    std::string university;
    std::string department;
    std::vector<Cell> listed;
    std::set<Cell> yellow;
  };
  // For 서울 alone, the university cells containing it are (1,1) 서울대학교, (1,3) 서울시립대학교 and (4,2)
  // 서울과학대학원, listed column by column. With 소방 added, (1,3) drops out because 건축학과 lacks it.
  const std::vector<Case> cases = {
      // University alone: the university cells turn yellow.
      {"서울", "", {{1, 1}, {1, 3}, {4, 2}}, {{1, 1}, {1, 3}, {4, 2}}},
      // Both: rows where both match; both cells turn yellow.
      {"서울", "소방", {{1, 1}, {4, 2}}, {{1, 1}, {2, 1}, {4, 2}, {5, 2}}},
      // Department alone: the department cells turn yellow; the result names
      // the university column.
      {"", "소방", {{1, 1}, {1, 2}, {4, 2}}, {{2, 1}, {2, 2}, {5, 2}}},
      // Neither: nothing.
      {"", "", {}, {}},
      {"없는대학", "", {}, {}},
      // Letter case counts.
      {"seoul", "", {}, {}},
      {"Seoul", "Fire", {{1, 4}}, {{1, 4}, {2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.university + " / " + c.department);
    grid::SheetGrid list = MakeList();
    // The result grid starts at 3 by 7 to show that the search reshapes it to five columns.
    grid::SheetGrid results(3, 7);
    const auto matches = SearchDepartments(list, results, c.university, c.department);
    EXPECT_EQ(Places(matches), c.listed);
    EXPECT_EQ(YellowCells(list), c.yellow);

    // Every other university and department cell is white; other columns
    // are left alone.
    for (int col : {1, 2, 4, 5})
      for (int row = 1; row < list.RowCount(); ++row)
        if (!c.yellow.count({col, row})) {
          EXPECT_EQ(list.Colors(col, row), kClWhite) << col << "," << row;
        }
    for (int col : {0, 3})
      for (int row = 0; row < list.RowCount(); ++row) EXPECT_EQ(list.Attributes(col, row), nullptr);

    // The result list: hidden fixed columns 0 and 1 with the list cell.
    EXPECT_EQ(results.ColCount(), 5);
    EXPECT_EQ(results.FixedCols(), 2);
    EXPECT_EQ(results.ColWidths(0), 0);
    EXPECT_EQ(results.ColWidths(1), 0);
    EXPECT_EQ(results.Rows(0).Items(), (std::vector<std::string>{"", "", "순번", "대학", "학과"}));
    // With no match the results keep one empty row below the header, so they never fall below two
    // rows.
    EXPECT_EQ(results.RowCount(), matches.empty() ? 2 : static_cast<int>(matches.size()) + 1);
    for (std::size_t i = 0; i < matches.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      const auto& m = matches[i];
      EXPECT_EQ(results.Rows(n).Items(), (std::vector<std::string>{std::to_string(m.col), std::to_string(m.row),
                                                                   std::to_string(n), list.Cells(m.col, m.row),
                                                                   list.Cells(m.col + 1, m.row)}));
      EXPECT_EQ(m.university, list.Cells(m.col, m.row));
      EXPECT_EQ(m.department, list.Cells(m.col + 1, m.row));
    }
    if (matches.empty()) {
      EXPECT_EQ(results.Rows(1).Items(), std::vector<std::string>(5));
    } else {
      EXPECT_EQ(Cell(list.Col(), list.Row()), c.listed.front()) << "the first match becomes the current cell";
    }
  }
}

// The second search first turns the earlier yellow cells white, both university and department,
// then shrinks the results to its single match.
TEST(DepartmentSearch, ASecondSearchWhitensThePreviousMatches) {
  grid::SheetGrid list = MakeList();
  grid::SheetGrid results;
  SearchDepartments(list, results, "서울", "소방");
  ASSERT_EQ(list.Colors(2, 1), grid::kClYellow);
  const auto matches = SearchDepartments(list, results, "부산", "");
  EXPECT_EQ(Places(matches), (std::vector<Cell>{{1, 2}}));
  EXPECT_EQ(YellowCells(list), (std::set<Cell>{{1, 2}}));
  EXPECT_EQ(list.Colors(1, 1), kClWhite);
  EXPECT_EQ(list.Colors(2, 1), kClWhite);
  EXPECT_EQ(results.RowCount(), 2);
  EXPECT_EQ(results.Cells(3, 1), "부산대학교");
}

TEST(DepartmentSearch, AUniversityColumnAtIndexZeroIsMarkedButNeitherListedNorSelected) {
  // Columns 0 and 2 are university columns here. 서울 matches (0,1), (2,1) and (2,2), and only the
  // two outside column 0 are listed.
  grid::SheetGrid list(4, 3);
  list.SetRows(0, {"대학", "학과", "대학명", "학과명"});
  list.SetRows(1, {"서울대학교", "소방학과", "서울시립대학교", "행정학과"});
  list.SetRows(2, {"부산대학교", "법학과", "서울여자대학교", "소방학과"});
  // The current cell starts at (3,1), so its move to the first listed match can be seen.
  list.SetCol(3);
  list.SetRow(1);
  grid::SheetGrid results;

  auto matches = SearchDepartments(list, results, "서울", "");
  EXPECT_EQ(Places(matches), (std::vector<Cell>{{2, 1}, {2, 2}}));
  EXPECT_EQ(YellowCells(list), (std::set<Cell>{{0, 1}, {2, 1}, {2, 2}}));
  EXPECT_EQ(results.RowCount(), 3);
  EXPECT_EQ(results.Cells(2, 1), "1");
  EXPECT_EQ(Cell(list.Col(), list.Row()), Cell(2, 1)) << "the first listed match is made current";

  // Only column-0 matches: marked, nothing listed, the current cell stays.
  matches = SearchDepartments(list, results, "부산", "");
  EXPECT_TRUE(matches.empty());
  // The earlier yellow at (0,1) is gone; only (0,2), 부산대학교, is marked.
  EXPECT_EQ(YellowCells(list), (std::set<Cell>{{0, 2}}));
  EXPECT_EQ(results.RowCount(), 2);
  EXPECT_EQ(Cell(list.Col(), list.Row()), Cell(2, 1));
}

TEST(DepartmentSearch, AResultRowLeadsToItsListCell) {
  grid::SheetGrid list = MakeList();
  grid::SheetGrid results;
  SearchDepartments(list, results, "서울", "");
  // Result rows 1 and 3 of the 서울 search lead back to (1,1) and (4,2), its first and third
  // matches.
  EXPECT_EQ(DepartmentResultCell(results, 1, list), (ListCell{1, 1}));
  EXPECT_EQ(DepartmentResultCell(results, 3, list), (ListCell{4, 2}));
  EXPECT_EQ(DepartmentResultCell(results, 0, list), std::nullopt) << "the header row";
  EXPECT_EQ(DepartmentResultCell(results, 4, list), std::nullopt) << "beyond the results";

  // Hand-made rows: a column or row of 0, texts that are no numbers, cells
  // outside the list.
  const std::vector<std::pair<std::vector<std::string>, std::optional<ListCell>>> cases = {
      {{"0", "2"}, std::nullopt},
      {{"1", "0"}, std::nullopt},
      {{"", ""}, std::nullopt},
      {{"x", "1"}, std::nullopt},
      {{"-1", "1"}, std::nullopt},
      {{"9", "1"}, std::nullopt},
      {{"1", "99"}, std::nullopt},
      {{"4", "3"}, ListCell{4, 3}},
  };
  // The list is 6 columns by 5 rows, so 9 lies past the columns and 99 past the rows. (4,3) comes
  // back even though it was no match: it lies inside the list with column and row above 0.
  for (const auto& [cells, expected] : cases) {
    results.SetCells(0, 1, cells[0]);
    results.SetCells(1, 1, cells[1]);
    EXPECT_EQ(DepartmentResultCell(results, 1, list), expected) << cells[0] << "," << cells[1];
  }
}

}  // namespace
}  // namespace kestrova::screening
