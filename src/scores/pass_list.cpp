/*
 * Builds the two pass-list pages from the final table. FindPassColumns finds the number and pass
 * columns from row 0. BuildPassList then copies each row that IsPassMark accepts to the row page
 * and collects (group, number) pairs. The pairs are sorted and written to the number page group by
 * group, and each group's title gets its count once the next group starts or the walk ends. Both
 * pages are rebuilt on every call, so nothing from an earlier list carries over.
 */
#include "scores/pass_list.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "text/strings.h"

namespace kestrova::scores {
namespace {

using text::Contains;

// One title row: the text merged across the page's row and shaded.
void PutTitleRow(grid::SheetGrid& page, int row, std::string_view text, std::optional<grid::Color> shade) {
  // The text goes into column 0 only and the merge stretches it over all kPassNumbersPerRow
  // columns; a shade is set cell by cell because colours are kept per cell.
  page.SetCells(0, row, text);
  page.MergeCells(0, row, kPassNumbersPerRow, 1);
  if (shade)
    for (int c = 0; c < kPassNumbersPerRow; ++c) page.SetColors(c, row, shade);
}

void StartNumberPage(grid::SheetGrid& numbers) {
  // Starts the page anew with only the fixed title row; group titles and number rows are appended
  // later by growing RowCount.
  numbers.Clear();
  numbers.SetColCount(kPassNumbersPerRow);
  numbers.SetRowCount(1);
  numbers.SetFixedRows(1);
  numbers.SetFixedCols(0);
  numbers.SetDefaultRowHeight(kPassNumberRowHeight);
  PutTitleRow(numbers, 0, kPassListTitle, std::nullopt);
}

}  // namespace

PassColumns FindPassColumns(const grid::SheetGrid& finalSheet) {
  PassColumns found;
  // Each loop keeps overwriting, so the last matching header wins; the pass search skips the
  // number column, so a header holding both words is never taken as the pass column.
  for (int c = 0; c < finalSheet.ColCount(); ++c)
    if (Contains(finalSheet.CellView(c, 0), "응시번호")) found.number = c;
  for (int c = 0; c < finalSheet.ColCount(); ++c)
    if (c != found.number && Contains(finalSheet.CellView(c, 0), "합격")) found.pass = c;
  return found;
}

// starts_with rather than Contains, because "불합격" contains "합격" but does not start with it.
bool IsPassMark(std::string_view cell) { return cell.starts_with("합격"); }

std::string GroupTitle(std::string_view groupText) {
  // Only the first ':' splits, so "12:A:B" gives "A:B"; a text without ':' comes back whole.
  const auto colon = groupText.find(':');
  return std::string(colon == std::string_view::npos ? groupText : groupText.substr(colon + 1));
}

PassListResult BuildPassList(const grid::SheetGrid& finalSheet, grid::SheetGrid& numbers, grid::SheetGrid& rows) {
  PassListResult result;
  result.columns = FindPassColumns(finalSheet);
  const int numberCol = result.columns.number;
  const int passCol = result.columns.pass;
  const int cols = finalSheet.ColCount();

  rows.Clear();
  rows.SetColCount(cols);
  rows.SetRowCount(1);
  rows.SetFixedRows(1);
  // Clamped to cols so an empty final table cannot ask for more fixed columns than it has.
  rows.SetFixedCols(std::min(finalSheet.FixedCols(), cols));
  for (int c = 0; c < cols; ++c) rows.SetCells(c, 0, finalSheet.CellView(c, 0));

  // (group text + "^", number): ordered as the text group "^" number would
  // be, yet a group never splits, whatever characters its text holds.
  std::vector<std::pair<std::string, std::string>> entries;
  // Row 0 is the header row; without a pass column no row qualifies and the row page keeps only
  // its headers.
  for (int r = 1; r < finalSheet.RowCount(); ++r) {
    if (passCol < 0 || !IsPassMark(finalSheet.CellView(passCol, r))) continue;
    const int out = rows.RowCount();
    rows.SetRowCount(out + 1);
    for (int c = 0; c < cols; ++c) {
      rows.SetCells(c, out, finalSheet.CellView(c, r));
      if (const auto color = finalSheet.Colors(c, r)) rows.SetColors(c, out, color);
    }
    ++result.passers;
    // Passers are counted even without a number column; only the number page then has nothing to
    // list.
    if (numberCol >= 0)
      entries.emplace_back(std::string(finalSheet.CellView(0, r)) + "^", std::string(finalSheet.CellView(numberCol, r)));
  }

  StartNumberPage(numbers);
  // Without a number column the notice replaces the groups, and the row page built above is still
  // returned.
  if (numberCol < 0) {
    numbers.SetRowCount(2);
    PutTitleRow(numbers, 1, kNoNumberColumnMessage, std::nullopt);
    return result;
  }

  // Pairs sort by group text, then by number as text, so "10" comes before "9" within a group.
  std::sort(entries.begin(), entries.end());
  int titleRow = -1;
  int count = 0;
  int row = 0;
  // col starts full so the first number of a group always opens a new row below its title.
  int col = kPassNumbersPerRow;
  const std::string* group = nullptr;
  // Appends "(count명)" to the open group's title; titleRow -1 means no group was opened, as with
  // no passers, and nothing is touched.
  auto closeGroup = [&] {
    if (titleRow < 0) return;
    numbers.SetCells(0, titleRow, numbers.Cells(0, titleRow) + "(" + std::to_string(count) + "명)");
  };
  for (const auto& [groupCaret, number] : entries) {
    // group points into entries, which the loop does not change, so the pointer stays valid; a
    // differing text opens a new title row.
    if (!group || *group != groupCaret) {
      closeGroup();
      group = &groupCaret;
      count = 0;
      titleRow = numbers.RowCount();
      numbers.SetRowCount(titleRow + 1);
      // The trailing "^" is dropped before the title is made.
      const std::string_view groupText(groupCaret.data(), groupCaret.size() - 1);
      PutTitleRow(numbers, titleRow, GroupTitle(groupText), kPassGroupShade);
      row = titleRow;
      col = kPassNumbersPerRow;
    }
    // A full row opens the next, e.g. seven numbers fill rows of 4 and 3.
    if (col == kPassNumbersPerRow) {
      row = numbers.RowCount();
      numbers.SetRowCount(row + 1);
      col = 0;
    }
    numbers.SetCells(col++, row, number);
    ++count;
  }
  // The last group is closed here, since no later group change triggers it.
  closeGroup();
  return result;
}

std::string PassNumbersFileName(std::string_view typeText) { return std::string(typeText) + "(합격자리스트)"; }

std::string PassRowsFileName(std::string_view typeText) { return std::string(typeText) + "(합격자 점수일람표)"; }

}  // namespace kestrova::scores
