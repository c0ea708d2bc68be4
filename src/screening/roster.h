// The applicant roster (studentGrid): import from the recruiting office's
// list, the column options and the applicant-number layout, the roster save,
// and the processing that gives every applicant a field code and builds the
// columns of the recruitment-field sheet.
//
// Field code: the field digits cut from the applicant number, then "-" and
// the value of each field column in column order; "03" with one field column
// holding "일반" gives "03-일반", with that column empty "03-공채", with two
// empty field columns "03--".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kFieldCodeHeader = "채용분야_코드";
inline constexpr std::string_view kOpenRecruitmentSuffix = "-공채";
inline constexpr std::string_view kNoFieldColumnMessage = "채용분야 컬럼을 선택후 저장 하세요!";
inline constexpr std::string_view kRosterFileFilter =
    "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods";
inline constexpr std::string_view kProgressCaption = "처리중....";
inline constexpr std::string_view kRosterFileName = "student.csv";
inline constexpr std::string_view kOptionsFileName = "StuGridOpt.csv";
inline constexpr std::string_view kNumberLayoutSuffix = "StuKeyNumber.csv";

inline constexpr int kRosterDefaultColWidth = 150;  // columns of a reloaded roster
inline constexpr int kCodeColumnWidth = 5;          // the field-code column, kept out of the way
// Header colours (blue-green-red order): the number column blue, field
// columns navy.
inline constexpr grid::Color kNumberHeaderColor = 0xFF0000;
inline constexpr grid::Color kFieldHeaderColor = 0x800000;

// Rows of the number layout.
inline constexpr int kSexLayoutRow = 3;    // "성별"
inline constexpr int kFieldLayoutRow = 4;  // "선발분야"

// A whole decimal integer (blanks around allowed), or nothing.
std::optional<int> ParseWholeInteger(std::string_view text);

// The width a text needs when no window measures it: 7 pixels a byte of the
// Korean code page plus a margin.
int ApproxTextWidth(std::string_view text, int col, int row);

// --- applicant-number layout (StuKeyNumnberGrid) ----------------------------

// Empties the layout to its three headed columns and six labelled rows.
void ResetNumberLayout(grid::SheetGrid& layout);

struct DigitSpan {
  int start = 6;   // 1-based character position
  int length = 2;  // characters
  bool operator==(const DigitSpan&) const = default;
};

// "시작" and "자리수" of the "선발분야" row; a value that is not a number of at
// least 1 gives 6 and 2.
DigitSpan FieldDigitSpan(const grid::SheetGrid& layout);
// The position of the sex digit: "시작" + "자리수" of the "성별" row (an empty
// or non-numeric cell counts 0).
int SexDigitPosition(const grid::SheetGrid& layout);

// The characters of number from span.start for span.length characters; fewer
// when the number is shorter, empty when it is shorter than the start.
// Characters, not bytes: a Korean letter is never cut in half.
std::string FieldDigits(std::string_view number, DigitSpan span);

// digits, then "-" and each value; a lone "-" after the digits becomes "-공채".
std::string BuildFieldCode(std::string_view digits, const std::vector<std::string_view>& fieldValues);

// Whether a field code may name its folder below the working folder: a
// safe file name (no separators, no "..", no control characters) that is no
// device name of the systems the files travel to (CON, NUL, COM1, …).
bool IsFieldFolderName(std::string_view code);

// --- roster columns ---------------------------------------------------------

bool IsNumberHeader(std::string_view header);  // contains "응시번호" or "수험번호"
bool IsFieldHeader(std::string_view header);   // begins with "분야"

struct RosterColumns {
  int number = -1;            // the first number column from column 1, -1 when none
  std::vector<int> fields;    // field columns in column order
};

// Classifies the roster's columns from column 1. A column is a field column
// when its header begins with "분야" or when its row in the column options
// holds "Y" there. A column's row in the options is the row whose header
// text (column 0) equals the column's header: the options are saved before
// processing inserts the code column, so row numbers would point one column
// to the left for a roster saved right after its import.
RosterColumns ClassifyRosterColumns(const grid::SheetGrid& roster, const grid::SheetGrid& options);

// --- import ("불러오기") -----------------------------------------------------

// How a chosen file is read, tested on the upper-cased file name in this
// order: "XLSX" in it or the second filter entry -> Workbook (the workbook
// import of the active sheet); "XLS" or the first entry -> LegacyWorkbook
// (the grid's own workbook reader, displayed texts); "CSV" or the third
// entry -> Csv.
enum class RosterFileKind { Workbook, LegacyWorkbook, Csv, Unknown };
RosterFileKind RosterFileKindFor(const std::filesystem::path& file, int filterIndex);

// Reads the active sheet of a workbook file into a grid; the number of rows
// read, or -1 when it could not (the user has been told).
using RosterWorkbookImport = std::function<int(grid::SheetGrid& grid, const std::filesystem::path& file)>;
// The import without a window.
RosterWorkbookImport SessionRosterImport(app::Prompter& prompter);

// Fills the preview grid from the file. False when the file could not be
// read; the user has been told, and the grid holds what was read.
bool ReadRosterFile(grid::SheetGrid& preview, const std::filesystem::path& file, int filterIndex,
                    const RosterWorkbookImport& importWorkbook, app::Prompter& prompter);

// The confirmed preview becomes the roster: every column with a header, in
// order (columns with an empty header are dropped). The roster is then an
// imported one: no field codes, tag 0.
void TakeImportedColumns(const grid::SheetGrid& preview, Screening& s);

// --- save and processing ----------------------------------------------------

struct RosterFiles {
  std::filesystem::path options;   // AppDir/ini/StuGridOpt.csv
  std::filesystem::path roster;    // DocDataDir/student.csv
  std::filesystem::path layout;    // AppDir/ini/<year>StuKeyNumber.csv
  std::filesystem::path fieldSheet;  // DocDataDir/sunbalInfo.csv
};
RosterFiles RosterFilesFor(const std::filesystem::path& appDir, const std::filesystem::path& docDataDir, int year);

// The roster routine's modes, as the button's tag carries them.
enum class RosterMode { Import = 0, Reload = 1, Process = 2 };

struct ProcessResult {
  bool processed = false;  // field codes built, tag 1
  int applicants = 0;
  int fields = 0;
};

// Processing (modes Reload and Process): reloads the roster in Reload mode,
// inserts the code column, applies widths and header colours, and, when the
// roster has a field column and a number column, builds every applicant's
// code, the sorted field list and the field columns of the field sheet from
// the stored field sheet. A code that cannot name a folder is reported with
// the applicant row that gave it; it stays in the list, and every command
// that would make its folder refuses it. A roster file that cannot be read
// is reported and ends the routine.
ProcessResult ProcessRoster(Screening& s, RosterMode mode, const RosterFiles& files, app::Prompter& prompter,
                            const grid::SheetGrid::TextMeasure& measure = ApproxTextWidth);

// "저장하기" of the roster page: column options, roster and number layout
// are saved; then the roster is processed when it has a "분야" column,
// otherwise the user is told to mark one. False when a file could not be
// saved (the user has been told; files saved before it stay).
bool SaveRoster(Screening& s, const RosterFiles& files, app::Prompter& prompter,
                const grid::SheetGrid::TextMeasure& measure = ApproxTextWidth);

// Rebuilds the column options from the roster: header, fitted width, "Y" for
// a "분야" header.
void RebuildColumnOptions(Screening& s, const grid::SheetGrid::TextMeasure& measure);

}  // namespace kestrova::screening
