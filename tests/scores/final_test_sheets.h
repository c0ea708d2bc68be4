// Small score sheets for the final-score tests, written as rows of texts.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"
#include "scores/final_scores.h"
#include "support/sheet_rows.h"

namespace kestrova::scores::testing {

using test::MakeSheet;
using test::Rows;

// A box entry as the column mapping lists it: "4번 컬럼(필기평균)" at item
// index = column index (the mapping lists every column in order).
inline ColumnChoice Choice(int column, std::string_view header) {
  return {column, std::to_string(column) + "번 컬럼(" + std::string(header) + ")"};
}

// Column of a header in row 0 of the table; -1 when none.
inline int HeaderColumn(const grid::SheetGrid& t, std::string_view header) {
  for (int c = 0; c < t.ColCount(); ++c)
    if (t.CellView(c, 0) == header) return c;
  return -1;
}

// Row of an applicant number in column 1; -1 when none.
inline int ApplicantRow(const grid::SheetGrid& t, std::string_view number) {
  for (int r = 1; r < t.RowCount(); ++r)
    if (t.CellView(1, r) == number) return r;
  return -1;
}

// The cell under a header in an applicant's row ("?" when either is missing,
// so that a wrong layout fails the comparison visibly).
inline std::string At(const grid::SheetGrid& t, std::string_view number, std::string_view header) {
  const int c = HeaderColumn(t, header), r = ApplicantRow(t, number);
  if (c < 0 || r < 0) return "?";
  return t.Cells(c, r);
}

}  // namespace kestrova::scores::testing
