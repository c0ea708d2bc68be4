// The applicant list (StuGrid1) of the selected recruitment field and the
// field change of the evaluation page: the evaluation sheet built for the
// field, the roster columns mapped, the field's applicants listed with their
// record and image marks, and the first of them shown.
//
// List columns: 0 "순번" with a check box per row (row 0's box stands for
// all), 1 the applicant number (blue when a record file exists), 2 the name,
// 3… a hidden copy of every roster column (column k of the roster in column
// k + 3); column 3, the field code, is blue when the field's "docImage"
// folder holds one of the applicant's own scanned pages (the viewer's files:
// number.jpg or number(page).jpg, any letter case).
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kStudataFileName = "Studata.csv";
inline constexpr std::string_view kImageFolderName = "docImage";
inline constexpr std::string_view kListNumberHeader = "순번";
inline constexpr grid::Color kMarkedColor = 0xFF0000;  // blue: a record, a scanned image
inline constexpr grid::Color kUnmarkedColor = 0x000000;
inline constexpr int kRosterCopyColumn = 3;

// Roster columns (indexes of the roster) the list is built from; -1 when
// absent. The number column is the first header holding "응시번호" or
// "수험번호", the name column the first other one holding "성명" or "이름".
struct RosterKeyColumns {
  int number = -1;
  int name = -1;
  int fieldCode = -1;  // the first header holding "채용분야_코드"
};
RosterKeyColumns FindRosterKeyColumns(const grid::SheetGrid& roster);

// The facts' columns in the list, tested on each roster header in this order
// (a header takes the first that fits): "채용분야_코드", "생년월일",
// "주민번호" (contained), then "성별", "응시성별", "휴대전화", "계급" (at the
// start).
RosterColumnMap MapRosterColumns(const grid::SheetGrid& roster);

// What the field folder holds, listed once for a whole list.
struct FieldFiles {
  std::vector<std::string> records;  // names ending in ".csv", sorted
  std::set<std::string> imageOwners;  // numbers, in lower case, with pages in docImage/
  bool HasRecord(std::string_view number) const;
  bool HasImage(std::string_view number) const;
};
FieldFiles ListFieldFiles(const std::filesystem::path& fieldDir);

// Sets every list row's image mark again from what the folder holds now
// (after a scan).
void RefreshImageFlags(grid::SheetGrid& list, const std::filesystem::path& fieldDir);

// Lists the applicants whose field code is exactly `code` (letter case
// counts), numbered from 1, all ticked; returns how many. Row 1, column 2 is
// the current cell.
int BuildApplicantList(Screening& s, std::string_view code, const RosterKeyColumns& keys, const FieldFiles& files);

// A box of column 0 clicked with its new state: on row 0 every box takes it;
// on a data row every row of the selection does (the clicked row alone when
// it lies outside the selection).
void ApplicantCheckBoxClick(grid::SheetGrid& list, int col, int row, bool state);

// The image mark of a list row (the font colour of column 3).
grid::Color ImageFlagColor(const grid::SheetGrid& list, int row);

struct FieldChangeContext {
  const app::Workspace& workspace;
  std::filesystem::path docFormFile;
  bool autoData = false;
  int examYear = 0;
};

struct FieldChange {
  bool built = false;       // the roster has its field codes: sheet built
  bool listed = false;      // the applicant list was built from the roster
  int applicants = 0;
  bool recordShown = false;  // the first applicant's record was shown
  std::filesystem::path fieldDir;
};

// The field change for field `index` of the field list (column index + 2 of
// the field sheet). Nothing happens when the roster has no "채용분야_코드"
// column. A roster that is not processed lists the field's "Studata.csv"
// instead. A field code that cannot name a folder is reported and leaves
// the list empty.
FieldChange ChangeField(Screening& s, int index, const FieldChangeContext& context, app::Prompter& prompter,
                        const grid::SheetGrid::TextMeasure& measure);

}  // namespace kestrova::screening
