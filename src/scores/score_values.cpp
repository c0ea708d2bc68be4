/*
 * Decides whether a number read from a score cell is finite and within kLargestScore. For a cell
 * that is not, it builds the Korean message that names the sheet, the cell from 1, the header and
 * the start of the cell text.
 */
#include "scores/score_values.h"

#include <algorithm>
#include <cmath>

#include "text/number.h"
#include "text/strings.h"

namespace kestrova::scores {

bool IsUsableScore(double value) { return std::isfinite(value) && std::fabs(value) <= kLargestScore; }

std::string UnusableScoreMessage(std::string_view sheetName, int row, int column, std::string_view header,
                                 std::string_view cell) {
  // Row 0 and column 2 read as "1행 3열".
  std::string where = std::string(sheetName) + " 시트 " + std::to_string(row + 1) + "행 " +
                      std::to_string(column + 1) + "열";
  const std::string_view name = text::Trim(header);
  if (!name.empty()) where += "(" + std::string(name) + ")";
  // A hostile cell may be huge: the message shows its start only.
  constexpr std::size_t kShown = 40;
  // The cut moves back past UTF-8 continuation bytes (10xxxxxx) so no character is split. For
  // all-Korean text (3 bytes each), byte 40 continues the character at 39, so 39 bytes (13
  // characters) are shown, followed by "…".
  std::size_t cut = std::min(cell.size(), kShown);
  while (cut < cell.size() && cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) --cut;
  std::string shown(cell.substr(0, cut));
  if (cut < cell.size()) shown += "…";
  return where + "의 값 \"" + shown + "\"은(는) 점수로 쓸 수 없는 수입니다.\n" +
         "점수는 절댓값이 1e15 이하인 수여야 합니다. 파일을 고친 뒤 다시 산출하세요.";
}

std::optional<std::string> CheckScoreCell(std::string_view sheetName, const grid::SheetGrid& sheet, int column,
                                          int row, int headerRow) {
  const std::string_view cell = sheet.CellView(column, row);
  // The cell is judged by its leading number. A headerRow below 0 leaves the header name out.
  if (IsUsableScore(text::LeadingNumber(cell))) return std::nullopt;
  return UnusableScoreMessage(sheetName, row, column, headerRow >= 0 ? sheet.CellView(column, headerRow) : "", cell);
}

}  // namespace kestrova::scores
