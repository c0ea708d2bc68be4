/*
 * Searches the university and department list in pairs of columns, recolours the cells it tests,
 * and collects the matches. It writes each match into the result grid, whose hidden columns 0 and
 * 1 keep the match's column and row as text. DepartmentResultCell later reads those two cells back
 * to reach the same list cell. Every search starts by resetting the result grid, so results never
 * accumulate across searches.
 */
#include "screening/department_search.h"

#include <cmath>

#include "text/number.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace {

constexpr std::string_view kUniversityHeader = "대학";

using text::Contains;

}  // namespace

// Columns 0 and 1 get width 0 but still hold the coordinates that DepartmentResultCell parses; row
// 1 stays empty until a match overwrites it.
void ResetDepartmentResults(grid::SheetGrid& results) {
  results.Clear();
  results.SetRowCount(2);
  results.SetColCount(5);
  results.SetFixedCols(2);
  results.SetCells(2, 0, "순번");
  results.SetCells(3, 0, "대학");
  results.SetCells(4, 0, "학과");
  results.SetColWidths(0, 0);
  results.SetColWidths(1, 0);
}

std::vector<DepartmentMatch> SearchDepartments(grid::SheetGrid& list, grid::SheetGrid& results,
                                               std::string_view university, std::string_view department) {
  ResetDepartmentResults(results);
  const bool byUniversity = !university.empty();
  const bool byDepartment = !department.empty();

  std::vector<DepartmentMatch> matches;
  const int cols = list.ColCount();
  const int rows = list.RowCount();
  for (int c = 0; c < cols; ++c) {
    // A column is a university column only when its row-0 header contains "대학"; its right
    // neighbour is read as the department.
    if (!Contains(list.CellView(c, 0), kUniversityHeader)) continue;
    // A university header in the last column has no department column, so its department text is
    // empty and a department-only search cannot match there.
    const bool hasDepartmentCol = c + 1 < cols;
    for (int i = 1; i < rows; ++i) {
      // Cells are whitened before the test, so a row that matched in an earlier search loses its
      // yellow when it no longer matches.
      list.SetColors(c, i, kClWhite);
      if (hasDepartmentCol) list.SetColors(c + 1, i, kClWhite);
      const std::string_view u = list.CellView(c, i);
      const std::string_view d = hasDepartmentCol ? list.CellView(c + 1, i) : std::string_view();
      bool match = false;
      if (byUniversity && byDepartment) {
        match = Contains(u, university) && Contains(d, department);
        if (match) {
          list.SetColors(c, i, grid::kClYellow);
          list.SetColors(c + 1, i, grid::kClYellow);
        }
      } else if (byUniversity) {
        match = Contains(u, university);
        if (match) list.SetColors(c, i, grid::kClYellow);
      } else if (byDepartment) {
        match = Contains(d, department);
        if (match) list.SetColors(c + 1, i, grid::kClYellow);
      }
      // A column-0 match keeps its yellow mark but is not listed.
      if (!match || c == 0) continue;
      // The views into the list stay valid: only attributes changed.
      matches.push_back({c, i, std::string(u), std::string(d)});
      // Result rows are 1-based and the row count grows with each match: the third match goes to
      // row 3 with 순번 "3", and the grid then has 4 rows.
      const int n = static_cast<int>(matches.size());
      results.SetCells(0, n, std::to_string(c));
      results.SetCells(1, n, std::to_string(i));
      results.SetCells(2, n, std::to_string(n));
      results.SetCells(3, n, u);
      results.SetCells(4, n, d);
      results.SetRowCount(n + 1);
    }
    // The department column is skipped as a candidate, so even a department header containing "대학"
    // is never read as a university column.
    ++c;  // the department column
  }

  // Since column-0 matches were never listed, the first listed match is also the first in list
  // order.
  if (!matches.empty()) {
    list.SetCol(matches.front().col);
    list.SetRow(matches.front().row);
  }
  return matches;
}

std::optional<ListCell> DepartmentResultCell(const grid::SheetGrid& results, int resultRow,
                                             const grid::SheetGrid& list) {
  if (resultRow < 1 || resultRow >= results.RowCount()) return std::nullopt;
  // The stored texts are turned into whole numbers, so "3" gives column 3; row 0, column 0 and
  // anything outside the list are rejected below.
  const double c = std::trunc(text::LeadingNumber(results.CellView(0, resultRow)));
  const double r = std::trunc(text::LeadingNumber(results.CellView(1, resultRow)));
  if (!(c > 0 && r > 0 && c < list.ColCount() && r < list.RowCount())) return std::nullopt;
  return ListCell{static_cast<int>(c), static_cast<int>(r)};
}

}  // namespace kestrova::screening
