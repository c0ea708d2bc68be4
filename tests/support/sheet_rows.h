// Sheets written as rows of texts, for small fixtures.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "grid/sheet_grid.h"

namespace kestrova::test {

using Rows = std::vector<std::vector<std::string>>;

// Empties the sheet and fills it with the rows (at least 2 x 2).
inline void Fill(grid::SheetGrid& g, const Rows& rows) {
  int cols = 2;
  for (const auto& row : rows) cols = std::max(cols, static_cast<int>(row.size()));
  g.Clear();
  g.SetColCount(cols);
  g.SetRowCount(std::max(2, static_cast<int>(rows.size())));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) g.SetCells(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
}

inline grid::SheetGrid MakeSheet(const Rows& rows, int fixedRows = 1) {
  grid::SheetGrid g(2, 2);
  Fill(g, rows);
  g.SetFixedRows(fixedRows);
  return g;
}

}  // namespace kestrova::test
