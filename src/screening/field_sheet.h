// The recruitment-field sheet (AdvGrid11): one row per requirement of the
// evaluation-sheet template, then the certificate and degree sections; one
// column per field code (built by the roster processing). And the document
// page's part of the year change, which rebuilds it.
//
// Rows: 0 "응시분야" (field codes in the columns from 2), 1 "응시기준연령"
// (birth-date range per field), then one row per numbered template item
// (column 0 its number; check boxes in the field columns), the green title
// "자격증사항" with 25 certificate rows, the green title "학위" with 10
// degree rows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "screening/roster.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kFieldSheetFileName = "sunbalInfo.csv";
inline constexpr std::string_view kSavedMessage = "저장되었습니다.";
inline constexpr grid::Color kTitleRowColor = 0x00EE00;  // green
inline constexpr int kCertificateRows = 25;
inline constexpr int kDegreeRows = 10;

// Empties a sheet the program's way: every cell cleared, two rows.
void ClearToTwoRows(grid::SheetGrid& g);

// A numbered item of the template: its number, its label (column 1) and the
// template row where it starts.
struct TemplateItem {
  int number = 0;
  std::string label;
  int row = 0;
  bool operator==(const TemplateItem&) const = default;
};

// Walks the template from row 1: a row whose column 0 is a whole number of at
// least 1 is an item; the walk then jumps past the merged block of its
// column-1 cell, so an item spread over several rows counts once.
std::vector<TemplateItem> TemplateItems(const grid::SheetGrid& docForm);

// Rebuilds the rows of the field sheet (columns 0 and 1) from the imported
// template and appends the two sections with their green titles; the field
// columns go (processing rebuilds them). Remembers the degree title row.
void BuildFieldRows(Screening& s);

// A requirement row: column 0 is a whole number of at least 1.
bool IsCheckBoxRow(const grid::SheetGrid& fields, int row);

// The title rows of the sections: the first row whose column 0 is "자격증",
// and the first other row whose column 0 contains "학력"; -1 when missing.
struct SectionRows {
  int certificate = -1;
  int degree = -1;
};
SectionRows FindSectionRows(const grid::SheetGrid& fields);

// A check box clicked at (col, row) with its new state: every check box in
// the sheet's selection takes that state.
void FieldSheetCheckBoxClick(grid::SheetGrid& fields, int col, int row, bool state);

// Title rows whose label cell is merged over three or more columns read from
// the left; every other cell is centred.
grid::Alignment FieldSheetAlignment(const grid::SheetGrid& fields, int col, int row);
// Gives every cell its alignment and column 0 its narrow width.
void ApplyFieldSheetLook(grid::SheetGrid& fields);

// "저장하기" of the field page: saves the sheet (check boxes as "Y"/"N") and
// fits its columns. False when it could not be saved (the user has been told).
// The caller shows kSavedMessage after its own follow-up.
bool SaveFieldSheet(Screening& s, const std::filesystem::path& fieldSheetFile, app::Prompter& prompter,
                    const grid::SheetGrid::TextMeasure& measure = ApproxTextWidth);

// --- the year change, document page ----------------------------------------

// Before anything else of a new year: its number layout, when the year has
// one (otherwise the layout stays), and empty roster and field sheets.
void BeginDocumentYear(Screening& s, const std::filesystem::path& layoutFile, app::Prompter& prompter);

// The rest, while the document page is open: the evaluation sheet emptied,
// the template imported (when the file exists; a template that cannot be
// read is reported and treated as missing), the field sheet's rows built, and
// the roster reloaded and processed.
ProcessResult ChangeDocumentYear(Screening& s, const std::filesystem::path& docFormFile, const RosterFiles& files,
                                 app::Prompter& prompter,
                                 const grid::SheetGrid::TextMeasure& measure = ApproxTextWidth);

}  // namespace kestrova::screening
