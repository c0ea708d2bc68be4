// Column mapping of a loaded score sheet: where its header is, which columns
// hold the applicant number and the grouping facts (region, field, …), which
// columns the user may choose as scores, where the data starts; for the
// written test also the recruitment groups with their stored places (quota
// table) and the columns that may form a group key (column table).
//
// Source files come from many offices in many layouts, so nothing relies on
// fixed positions: columns are found by Korean header words, compared after
// removing blanks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scores/score_book.h"

namespace kestrova::scores {

// One entry of a column box: "7번 컬럼(필기평균)" standing for column 7.
struct ColumnItem {
  std::string caption;
  int column = -1;

  bool operator==(const ColumnItem&) const = default;
};

// A combo box of columns as plain data; the page shows it.
struct ColumnBox {
  std::vector<ColumnItem> items;
  int selected = -1;  // -1: nothing chosen

  bool operator==(const ColumnBox&) const = default;
};

// What MapScoreColumns found and what the page's controls get.
struct ScoreMapping {
  int headerRow = -1;   // first of rows 0..21 holding "응시번호"
  int captionRow = -1;  // the row the column captions come from
  int numberCol = -1;
  int provinceCol = -1;
  int regionCol = -1;   // after the written test's substitutes
  int fieldCol = -1;
  int trackCol = -1;
  int sexCol = -1;
  int groupingColumns = 0;  // province, region, field, track and sex headers found
  ColumnBox source;     // JumColComboBox n: every column, the default score column chosen
  ColumnBox passFail;   // JumColComboBox n + 10: the same entries, none chosen
  bool fillsPart = false;  // written test: PartAdvComboBox gets the entries too
  int dataStart = 0;    // DataStartSpin
  // Stored files that could not be read (the mapping went on without
  // them); Korean messages for the user.
  std::vector<std::string> problems;
};

// Stored beside the year's working files (DocDataDir).
inline constexpr std::string_view kQuotaFileName = "sunbalCnt.csv";
inline constexpr std::string_view kSelectColumnFileName = "SelectColumn.csv";
inline constexpr std::string_view kQuotaKeyHeader = "응시분야";
inline constexpr std::string_view kQuotaPlacesHeader = "모집인원";

// The columns that form the recruitment group of an applicant on the score
// page. With no region column the track column stands in for the region;
// with no field column the sex column stands in for the field; a column that
// was found is never replaced. The quota table and the final table both
// build their keys this way, so that their keys meet.
struct GroupColumns {
  int region = -1;
  int field = -1;

  bool Any() const { return region >= 0 || field >= 0; }
};
GroupColumns ChooseGroupColumns(int region, int field, int track, int sex);
// The region cell and "_" (when the region column's index is above 0), then
// the field cell (when its index is above 0): "서울_공채".
std::string GroupKeyOf(const grid::SheetGrid& sheet, const GroupColumns& group, int row);

// "7번 컬럼(필기평균)".
std::string ColumnCaption(int column, std::string_view header);

// Maps sheet n (1 … 5) of the book. The sheet's header cells lose their
// blanks and its FixedRows follow the header block; for the written test the
// quota table is rebuilt (places from docDataDir/sunbalCnt.csv) and the
// column table too (ticks from docDataDir/SelectColumn.csv). An empty
// docDataDir means no working folder: nothing stored is read.
ScoreMapping MapScoreColumns(ScoreBook& book, int n, const std::filesystem::path& docDataDir);

// The "##,###" picture: thousands grouped with commas, nothing for 0.
std::string FormatGrouped(long long value);
// The status text of a selected cell: its data row and the number of data
// rows, "12 / 1,234".
std::string RowStatusText(int row, int rowCount, int fixedRows);

}  // namespace kestrova::scores
