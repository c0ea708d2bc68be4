// Score cells that a computation cannot use. A text that is not a number
// reads as 0, as the office's sheets always did; but a number beyond what a
// score can be ("1e400", "1E308") would turn into infinity or overflow on
// scaling and silently wreck a subject's mean, so it stops the computation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "grid/sheet_grid.h"

namespace kestrova::scores {

// The largest magnitude a score cell may hold.
inline constexpr double kLargestScore = 1e15;

// Whether a value read from a score cell can be computed with.
bool IsUsableScore(double value);

// The Korean message for an unusable score cell, naming the sheet, the row
// and column as the user counts them (from 1) and the column's header.
std::string UnusableScoreMessage(std::string_view sheetName, int row, int column, std::string_view header,
                                 std::string_view cell);

// The message for the cell (column, row) of `sheet` when its leading number
// is not usable; header texts come from headerRow.
std::optional<std::string> CheckScoreCell(std::string_view sheetName, const grid::SheetGrid& sheet, int column,
                                          int row, int headerRow);

}  // namespace kestrova::scores
