// The pass list: everyone the final table marks "합격", shown on two pages —
// the applicant numbers grouped by recruitment group with a count per group,
// ready to be published, and the passers' rows of the final table.
#pragma once

#include <string>
#include <string_view>

#include "grid/sheet_grid.h"

namespace kestrova::scores {

inline constexpr std::string_view kPassListTitle = "합격자 리스트";
inline constexpr std::string_view kNoNumberColumnMessage = "응시번호 컬럼이 없습니다.";
// Shade of a group's title row on the number page.
inline constexpr grid::Color kPassGroupShade = 0xEEEEEE;
inline constexpr int kPassNumbersPerRow = 4;
inline constexpr int kPassNumberRowHeight = 36;

// Columns of the final table the pass list reads, from its header row: the
// number column is the last header containing "응시번호", the pass column
// the last other header containing "합격" (normally "합격여부"); -1 when
// there is none.
struct PassColumns {
  int number = -1;
  int pass = -1;
};
PassColumns FindPassColumns(const grid::SheetGrid& finalSheet);

// A pass cell that starts with "합격"; "불합격" and "불합격(…)" do not.
bool IsPassMark(std::string_view cell);

// The title of a group on the number page: the group text after its first
// ":" (the number prefix goes), or the whole text when it has none.
std::string GroupTitle(std::string_view groupText);

struct PassListResult {
  PassColumns columns;
  int passers = 0;  // rows marked "합격"
  bool HasNumberColumn() const { return columns.number >= 0; }
};

// Fills both pages from the final table (row 0 its headers, data from row 1).
//
// numbers (the number page, 4 columns, default row height 36, one fixed
// row): row 0 "합격자 리스트" merged across the row; then, in the text order
// of column 0 + "^" + number, per group (column 0's whole text, so groups
// that differ only in the number prefix stay apart) a title row — its title,
// then "(" count "명)" — merged across the row and shaded kPassGroupShade,
// followed by the group's numbers four to a row. Without a number column the
// page holds row 0 and kNoNumberColumnMessage merged across row 1.
//
// rows (the row page, as many columns as the final table): row 0 the final
// table's headers, then every row whose pass cell IsPassMark, with its texts
// and background colours, in table order.
PassListResult BuildPassList(const grid::SheetGrid& finalSheet, grid::SheetGrid& numbers, grid::SheetGrid& rows);

// Proposed file names of the two pages for the type-box text ("공채").
std::string PassNumbersFileName(std::string_view typeText);  // "공채(합격자리스트)"
std::string PassRowsFileName(std::string_view typeText);     // "공채(합격자 점수일람표)"

}  // namespace kestrova::scores
