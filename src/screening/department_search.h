// The department search of the helper dialog: finds universities and
// departments in the university and department list, marks the matches on
// the list and fills the result list.
//
// The list (hakgwaGrid1) has its headers in row 0 and data from row 1; every
// column whose header contains "대학" is a university column, and the column
// to its right holds the department of the same row.
//
// The result list (hakgwaGrid2) has 5 columns: 0 the match's column and 1 its
// row in the list (both hidden, width 0, and fixed), 2 "순번" (from 1),
// 3 "대학", 4 "학과".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"

namespace kestrova::screening {

inline constexpr grid::Color kClWhite = 0xFFFFFF;

struct DepartmentMatch {
  int col = 0;  // the university column in the list
  int row = 0;
  std::string university;
  std::string department;

  bool operator==(const DepartmentMatch&) const = default;
};

// Searches the list for a university text and a department text (each
// searched for anywhere in its cell, letter case significant; an empty text
// is not searched for):
//   - university only: rows whose university contains it; that cell turns
//     yellow;
//   - both: rows where both contain their texts; both cells turn yellow;
//   - department only: rows whose department contains it; that cell turns
//     yellow;
//   - neither: nothing.
// Every university and department cell is made white first, so the marks of
// an earlier search go. The result list is emptied (2 rows, 5 columns, its
// layout as above) and gets one row per match. The first match becomes the
// list's current cell.
//
// A match in column 0 is marked but neither listed nor made current: a
// result with column 0 counts as no result when it is chosen, so listing it
// would offer a row that leads nowhere.
//
// Returns the listed matches in list order (columns left to right, rows top
// to bottom).
std::vector<DepartmentMatch> SearchDepartments(grid::SheetGrid& list, grid::SheetGrid& results,
                                               std::string_view university, std::string_view department);

// Empties the result list to its layout without rows (2 rows, row 1 empty).
void ResetDepartmentResults(grid::SheetGrid& results);

// The list cell a result row leads to: its column and row, when both are
// above 0 and inside the list; nothing otherwise (headers, empty rows).
struct ListCell {
  int col = 0;
  int row = 0;
  bool operator==(const ListCell&) const = default;
};
std::optional<ListCell> DepartmentResultCell(const grid::SheetGrid& results, int resultRow,
                                             const grid::SheetGrid& list);

}  // namespace kestrova::screening
