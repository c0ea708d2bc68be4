// Evaluation records: one CSV file per applicant in the field's folder
// (FieldDir + applicant number + ".csv"), the whole sheet docGrid1 as it
// stands, hidden rows included. This file saves the shown sheet as a record,
// and holds the grid conveniences of the document pages that work on it:
// deleting a selection, the column search, the department look-up.
//
// A record is read back by row keys (item "_" sub-item), never by row
// numbers: see RecordKey in evaluation_sheet.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kSearchCaption = "데이터 검색";
// The prompt ends in 13 spaces, which widen the input box.
inline constexpr std::string_view kSearchPrompt = "검색할 데이터를 입력 하세요!             ";
inline constexpr std::string_view kDepartmentListFile = "UnivHakgwa.xls";  // in AppDir/ini/documentInfo/

inline constexpr std::string_view kSaveRecordCommand = "평가기록 저장";
inline constexpr std::string_view kRecordRole = "평가기록";

inline constexpr grid::Color kSearchHitColor = grid::kClYellow;  // the others turn white (kWhite)

// The record file of an applicant. Throws app::InvalidNameError (a Korean
// message) when the number cannot be a file name inside the folder: a
// separator, "..", a control character, a device name, or nothing at all.
std::filesystem::path RecordFilePath(const std::filesystem::path& fieldDir, std::string_view number);

// --- saving the shown sheet --------------------------------------------------------

enum class RecordSave {
  NoNumber,  // row 2, column 3 is empty (or no field is chosen): nothing happens
  Refused,   // the number cannot name a file; the user was told
  Failed,    // the folder or the file could not be written; the user was told
  Saved,
};

struct RecordSaveContext {
  std::filesystem::path fieldDir;  // FieldDir of the selected field; empty: none
  bool autoData = false;           // "데이터 자동계산": the calculation runs first
  int examYear = 0;
  record::Recorder recorder{};     // the year's processing record
};

// Saves the evaluation sheet as the record of the applicant in row 2,
// column 3: the calculation first (with automatic data), the field folder
// made when missing, the file replaced atomically, and the applicant's
// number in the list drawn blue. A saved record is entered in the
// processing record.
RecordSave SaveShownRecord(Screening& s, const RecordSaveContext& context, app::Prompter& prompter);

// The list row of an applicant number (column 1), or -1.
int FindApplicantRow(const grid::SheetGrid& list, std::string_view number);

// --- the pop-up menus' commands ------------------------------------------------------

// "삭제": empties the selected cells of the evaluation sheet that are value
// cells (columns 3 up to "인쇄여부"), whatever else the selection covers.
// Returns whether a cell changed.
bool DeleteSelectedValues(grid::SheetGrid& sheet);

// The search of the pop-up menus: in column `col`, every row from 1 whose
// text contains `text` (letter case counts) turns yellow, every other row
// white, and the first such row becomes the current row. An empty text
// matches nothing. Returns the first matching row, or -1 (the current row
// then stays).
int SearchColumn(grid::SheetGrid& g, int col, std::string_view text);

// What the department search is opened with for the current cell of the
// evaluation sheet: the school (the current column in the first row of the
// item block) and the department (the cell itself). Nothing when the row's
// sub-item does not begin with "학과".
struct DepartmentLookup {
  std::string university;
  std::string department;
  bool operator==(const DepartmentLookup&) const = default;
};
std::optional<DepartmentLookup> DepartmentLookupAt(const grid::SheetGrid& sheet, int col, int row);

}  // namespace kestrova::screening
