// The evaluation sheet (docGrid1) of the page "서류전형 자료 입력": built from
// the template for the selected recruitment field, filled for one applicant
// from the record file and the roster, and the editors its cells take.
//
// Layout (the template's): column 0 the item number (hidden), 1 the item
// label, 2 the sub-item label, 3… the value columns (template header
// "데이터…"), and a last column "인쇄여부" with the number of entries each
// row takes. Rows 1 to 4 are the field, the applicant number, the name and
// the birth date, rows 5 to 8 sex, applied sex, mobile phone and grade, then
// the age row "나이(만)" and the numbered requirement blocks.
//
// An item label merged over the rows of its block is written on every row of
// the block when the sheet is built (the view still shows one merged cell).
// A row is known by its item and sub-item label: the record key, the word
// tests of the calculations and the editors all read the label of the row
// itself, so a sub-item such as "적합", which several blocks have, stays
// distinct ("응시연령_적합", "경력사항_적합").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kPrintFlagHeader = "인쇄여부";
inline constexpr std::string_view kValueHeaderWord = "데이터";
inline constexpr std::string_view kAgeRowLabel = "나이(만)";
inline constexpr std::string_view kNotADateMessage = "날짜 포맷이 아닙니다.";
inline constexpr std::string_view kDepartmentHint = "학과검색(Ctrl+F) 또는 오른쪽 마우스 클릭-검색하기";

inline constexpr int kDefaultAgeRow = 9;
inline constexpr int kSheetRowHeight = 30;
inline constexpr int kRecordValueWidth = 300;  // column 3 once a record is shown
inline constexpr int kMergedValueFirst = 4;    // single-entry rows: columns 4 to 12 are one cell
inline constexpr int kMergedValueLast = 12;

// Colours, blue-green-red.
inline constexpr grid::Color kWhite = 0xFFFFFF;
inline constexpr grid::Color kAqua = 0xFFFF00;       // RGB 00FFFF
inline constexpr grid::Color kLightGrey = 0xDCE1E4;  // RGB E4E1DC
inline constexpr grid::Color kVerdictYellow = grid::kClYellow;

// --- reading the sheet ---------------------------------------------------------

// The label of column 1 (item) or 2 (sub-item) of a row: its own text, or the
// text of the merged cell it lies in (the template keeps a block's label in
// its first row only).
std::string_view RowLabel(const grid::SheetGrid& sheet, int col, int row);

// The key a row is known by in records: item, "_", sub-item, blanks removed,
// ASCII letters in lower case.
std::string RecordKey(const grid::SheetGrid& sheet, int row);

struct SheetColumns {
  // The first column whose header holds "인쇄여부"; the value columns are 3 up
  // to it (to the last column when there is none).
  int printFlag = -1;
  int valueEnd = 0;
  // The last column when its header holds "인쇄여부": the entry counts.
  int entryCount = -1;
};
SheetColumns FindSheetColumns(const grid::SheetGrid& sheet);

// A value column: its header in the template (row 0 of docForm) holds "데이터".
bool IsValueColumn(const grid::SheetGrid& docForm, int col);

// --- building it for a field ----------------------------------------------------

struct SheetBuild {
  bool built = false;        // false: no template, the sheet stays 2 x 2
  int hiddenRows = 0;        // rows of requirements that do not apply
  int hiddenMultiEntry = 0;  // of those, licence, career and education blocks
};

// Builds docGrid1 for the field in column fieldColumn of the field sheet:
// template imported, entry-count column and age row found, blocks coloured
// (white, then white and aqua alternately from the age row), single-entry
// rows' columns 4 to 12 merged in light grey, verdict cells yellow, blocks of
// requirements the field does not tick hidden, value columns from 4 hidden
// when three or more multi-entry blocks are, column 0 and "인쇄여부" hidden,
// three fixed columns. A template that cannot be read is reported and leaves
// the empty sheet.
SheetBuild BuildEvaluationSheet(Screening& s, int fieldColumn, const std::filesystem::path& docFormFile,
                                app::Prompter& prompter, const grid::SheetGrid::TextMeasure& measure);

// The same steps on a sheet already holding the imported template (the
// building above, without the file).
SheetBuild LayOutEvaluationSheet(grid::SheetGrid& sheet, const grid::SheetGrid& fields, int fieldColumn,
                                 const grid::SheetGrid::TextMeasure& measure);

// --- one applicant ---------------------------------------------------------------

// Empties the value cells (rows 1 and down, columns 3 up to "인쇄여부").
void EmptyValueCells(grid::SheetGrid& sheet);

// Fills the sheet from a record: every sheet row whose key occurs in the
// record (below its header row) takes the record's values of the value
// columns; an e-mail row drops everything up to the first "," of a value
// holding "EMAIL,". Returns the number of rows filled.
int FillFromRecord(grid::SheetGrid& sheet, const grid::SheetGrid& record);

// The sex digit of an applicant number: the character at position "시작" +
// "자리수" of the layout's "성별" row, as a number (3 and above count 3, a
// letter or a missing character 0); its suffix "", "(남성)", "(여성)" or
// "(양성)".
int SexDigit(std::string_view number, const grid::SheetGrid& numberLayout);
std::string_view SexSuffix(int digit);

// The applicant's facts from the roster copy in the applicant list (row
// `row`): field code with the sex suffix, number, name, birth date (the
// resident number's first six characters when empty; YYMMDD expanded), sex,
// applied sex, mobile phone and grade, as far as the roster has them and up
// to the age row.
void FillApplicantFacts(Screening& s, int row);

struct ShowOptions {
  std::filesystem::path fieldDir;  // FieldDir of the field; empty: no records
  bool autoData = false;           // "데이터 자동계산"
  int examYear = 0;
};

// Shows applicant `row` of the applicant list: value cells emptied, the
// record (FieldDir + number + ".csv") matched in by row keys with the value
// columns fitted, and, with automatic data, the roster facts and the
// calculation. A record that cannot be read is reported; the sheet then
// shows the roster facts only. Returns whether a record was shown.
bool ShowApplicant(Screening& s, int row, const ShowOptions& options, app::Prompter& prompter,
                   const grid::SheetGrid::TextMeasure& measure);

// --- editors and keys ------------------------------------------------------------

enum class EditorKind { Text, List, Date };
struct EditorChoice {
  EditorKind kind = EditorKind::Text;
  std::vector<std::string> items;  // the list's choices, in order
  bool operator==(const EditorChoice&) const = default;
};

// The editor of cell (col, row) of the evaluation sheet or printGrid: only in
// value columns and cells not merged across columns, by the template row's
// input kind (column 3 of docForm): the field's certificates on licence
// kind rows, "combobox_OX", "datetime" (a date picker with the calendar on,
// text otherwise), "combobox_…" lists; plain text elsewhere. A date cell of
// eight characters without "-" is first written as YYYY-MM-DD when that is
// a date.
EditorChoice ChooseEditor(const Screening& s, grid::SheetGrid& sheet, int col, int row, bool calendar);

// The certificate names of the selected field: its column of the field sheet
// below the "자격증" title row to the last row, empty ones included.
std::vector<std::string> FieldCertificates(const Screening& s);

// The next row below `row` that is shown (height above 0); `row` when none.
int NextShownRow(const grid::SheetGrid& g, int row);

// Enter in docGrid1 or printGrid (`target` is the one that got the key): on a
// date cell of the evaluation sheet the text is repaired and written back as
// YYYY-MM-DD, or "날짜 포맷이 아닙니다." is shown for a text that is no date;
// the cell takes the background of its row's last column. Then the target's
// current row moves to the next shown row.
void EvaluationEnterKey(Screening& s, grid::SheetGrid& target, app::Prompter& prompter);

// The hint over a row whose sub-item begins with "학과"; empty elsewhere.
std::string_view SheetHint(const grid::SheetGrid& sheet, int row);

}  // namespace kestrova::screening
