// The sheets of the score work, owned for the main window's life.
#pragma once

#include <array>

#include "grid/sheet_grid.h"

namespace kestrova::scores {

// Number of score sheets: 필기점수, 체력점수, 면접점수, 가산점, 신체검사및서류전형.
inline constexpr int kScoreSheetCount = 5;

struct ScoreBook {
  // AdvGrid1 … AdvGrid5
  std::array<grid::SheetGrid, kScoreSheetCount> sheets;
  grid::SheetGrid finalSheet;  // TJumGrid
  grid::SheetGrid quota;       // sunbalGrid1
  // Adjusted-score work: the raw file, the subject roles and the result pages.
  grid::SheetGrid rawScores;   // WonJumGrid1
  grid::SheetGrid subjectRoles;  // HMinfoGrid
  std::array<grid::SheetGrid, 4> adjusted;  // JumGrid1 … JumGrid4
  std::array<grid::SheetGrid, 2> work;      // PJumGrid1, PJumGrid2
};

}  // namespace kestrova::scores
