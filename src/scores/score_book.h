// The sheets of the score work, owned for the main window's life.
#pragma once

#include <array>
#include <string>

#include "grid/sheet_grid.h"

namespace kestrova::scores {

// Number of score sheets: 필기점수, 체력점수, 면접점수, 가산점, 신체검사및서류전형.
inline constexpr int kScoreSheetCount = 5;

struct ScoreBook {
  ScoreBook() {
    // Two columns each: group key and places; check box and column caption.
    quota.SetColCount(2);
    quota.SetRowCount(2);
    columns.SetColCount(2);
    columns.SetRowCount(2);
    columns.SetFixedCols(0);
  }

  // AdvGrid1 … AdvGrid5
  std::array<grid::SheetGrid, kScoreSheetCount> sheets;
  grid::SheetGrid finalSheet;  // TJumGrid
  grid::SheetGrid quota;       // sunbalGrid1: group key, number of places
  grid::SheetGrid columns;     // columntGrid: the written-test columns that may form the group key
  // Adjusted-score work: the raw file, the subject roles and the result pages.
  grid::SheetGrid rawScores;   // WonJumGrid1
  grid::SheetGrid subjectRoles;  // HMinfoGrid
  std::array<grid::SheetGrid, 4> adjusted;  // JumGrid1 … JumGrid4
  std::array<grid::SheetGrid, 2> work;      // PJumGrid1, PJumGrid2
  // JumGrid2's tag: above 0 once adjusted scores were computed in this
  // session; the written-test loader then offers the men's and women's pages.
  int adjustedTag = 0;
  // The subject and the recruitment group the distribution charts show
  // (empty: the first); the charts offered to printing follow them.
  std::string chartSubject;
  std::string chartGroup;
};

}  // namespace kestrova::scores
