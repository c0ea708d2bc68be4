/*
 * Builds the applicant list grid for the chosen recruitment field and keeps its record and image
 * marks in step with the field folder. ChangeField drives the whole path. It finds the roster's
 * key columns, builds the evaluation sheet and resolves the field folder. Then it either loads the
 * field's Studata.csv (roster tag below 1) or maps the roster columns and fills the list through
 * BuildApplicantList, using one FieldFiles listing. Each time the list grid is replaced, its
 * OnCheckBoxClick hook is moved onto the new grid so the hook survives.
 */
#include "screening/applicant_list.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "capture/document_files.h"
#include "screening/evaluation_sheet.h"
#include "screening/field_sheet.h"
#include "text/atomic_file.h"
#include "text/strings.h"
#include "tools/folder_helpers.h"

namespace kestrova::screening {
namespace fs = std::filesystem;
using text::Contains;
using text::StartsWith;

namespace {

std::string FolderText(const fs::path& folder) {
  std::string text = folder.string();
  // An empty path becomes "/", and a path already ending in '/' is left unchanged.
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::vector<std::string> SortedEntries(const fs::path& folder, std::string_view pattern) {
  std::vector<std::string> names;
  tools::ListFolderEntries(FolderText(folder), pattern, names);
  // Sorted so that FieldFiles::HasRecord can binary_search the record names.
  std::sort(names.begin(), names.end());
  return names;
}

// The field's prepared list, for a roster that has no field codes yet.
void LoadStudata(Screening& s, const fs::path& fieldDir, app::Prompter& prompter) {
  const fs::path file = fieldDir / kStudataFileName;
  // A missing file leaves the current list as it was.
  if (!text::IsRegularFile(file)) return;
  grid::SheetGrid loaded(2, 2);
  try {
    loaded.LoadFromCSV(file);
  } catch (const std::exception& e) {
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return;
  }
  // A file of one row has no data row, so it gets no fixed row.
  loaded.SetFixedRows(loaded.RowCount() > 1 ? 1 : 0);
  // Width 0 hides the copied roster columns from column 3 on, as a list built from the roster
  // does.
  for (int c = kRosterCopyColumn; c < loaded.ColCount(); ++c) loaded.SetColWidths(c, 0);
  // The hook is taken from the grid about to be replaced, so the loaded grid keeps it.
  loaded.OnCheckBoxClick = std::move(s.applicants.OnCheckBoxClick);
  s.applicants = std::move(loaded);
}

}  // namespace

RosterKeyColumns FindRosterKeyColumns(const grid::SheetGrid& roster) {
  RosterKeyColumns keys;
  for (int c = 0; c < roster.ColCount(); ++c) {
    const std::string_view header = roster.CellView(c, 0);
    if (keys.fieldCode < 0 && Contains(header, kFieldCodeHeader)) keys.fieldCode = c;
    // Because of the else, a header taken as the number column is never also taken as the name
    // column, though it can still be the field code column.
    if (keys.number < 0 && IsNumberHeader(header)) {
      keys.number = c;
    } else if (keys.name < 0 && (Contains(header, "성명") || Contains(header, "이름"))) {
      keys.name = c;
    }
  }
  return keys;
}

RosterColumnMap MapRosterColumns(const grid::SheetGrid& roster) {
  RosterColumnMap m;
  for (int c = 0; c < roster.ColCount(); ++c) {
    const std::string_view h = roster.CellView(c, 0);
    // Results are list columns: roster column c lies at c + 3, so roster column 0 maps to list
    // column 3. Unlike FindRosterKeyColumns, a later matching header overwrites an earlier one, so
    // the last match wins.
    const int col = c + kRosterCopyColumn;
    if (Contains(h, kFieldCodeHeader)) {
      m.fieldCode = col;
    } else if (Contains(h, "생년월일")) {
      m.birthDate = col;
    } else if (Contains(h, "주민번호")) {
      m.residentNumber = col;
    } else if (StartsWith(h, "성별")) {
      m.sex = col;
    } else if (StartsWith(h, "응시성별")) {
      m.appliedSex = col;
    } else if (StartsWith(h, "휴대전화")) {
      m.mobile = col;
    } else if (StartsWith(h, "계급")) {
      m.grade = col;
    }
  }
  return m;
}

bool FieldFiles::HasRecord(std::string_view number) const {
  // Records are file names, so "A001" is looked up as "A001.csv", exactly and with letter case.
  return std::binary_search(records.begin(), records.end(), std::string(number) + ".csv");
}

bool FieldFiles::HasImage(std::string_view number) const {
  // Owners are stored in lower case, so "A001" and "a001" both match. An empty number never
  // matches.
  return !number.empty() && imageOwners.contains(text::AsciiLower(number));
}

FieldFiles ListFieldFiles(const fs::path& fieldDir) {
  FieldFiles files;
  // An empty folder path gives no records and no images.
  if (fieldDir.empty()) return files;
  files.records = SortedEntries(fieldDir, "*.csv");
  // Every entry: the extension's letter case varies (scans are ".JPG").
  for (const std::string& name : SortedEntries(fieldDir / kImageFolderName, "*"))
    if (const auto owner = capture::DocumentOwner(name)) files.imageOwners.insert(text::AsciiLower(*owner));
  return files;
}

void RefreshImageFlags(grid::SheetGrid& list, const fs::path& fieldDir) {
  const FieldFiles files = ListFieldFiles(fieldDir);
  // Row 0 is the header. The number is read from column 1 and the mark goes on column 3.
  for (int row = 1; row < list.RowCount(); ++row)
    list.SetFontColors(kRosterCopyColumn, row, files.HasImage(list.CellView(1, row)) ? kMarkedColor : kUnmarkedColor);
}

int BuildApplicantList(Screening& s, std::string_view code, const RosterKeyColumns& keys, const FieldFiles& files) {
  const grid::SheetGrid& roster = s.roster;
  std::vector<int> taken;
  // Rows are taken in roster order by exact match. Without a field code column no row is taken,
  // and the list keeps only its header row.
  for (int r = 1; r < roster.RowCount(); ++r)
    if (keys.fieldCode >= 0 && roster.CellView(keys.fieldCode, r) == code) taken.push_back(r);

  const int cols = kRosterCopyColumn + roster.ColCount();
  grid::SheetGrid& list = s.applicants;
  auto clickHook = std::move(list.OnCheckBoxClick);
  // One header row plus one row per taken roster row. For example, 4 taken rows and a 10-column
  // roster give 13 columns by 5 rows.
  list = grid::SheetGrid(cols, static_cast<int>(taken.size()) + 1);
  list.OnCheckBoxClick = std::move(clickHook);
  list.SetFixedRows(1);
  list.SetFixedCols(1);
  std::vector<std::string> items = roster.Rows(0).Items();
  // The list number header and the roster's number and name headers go in front, shifting each
  // roster header right by 3.
  items.insert(items.begin(), {std::string(kListNumberHeader), roster.Cells(keys.number, 0), roster.Cells(keys.name, 0)});
  list.SetRows(0, items);
  list.AddCheckBox(0, 0, true);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const int src = taken[i];
    const int row = static_cast<int>(i) + 1;
    const std::string number = roster.Cells(keys.number, src);
    items = roster.Rows(src).Items();
    items.insert(items.begin(), {std::to_string(row), number, roster.Cells(keys.name, src)});
    list.SetRows(row, items);
    list.AddCheckBox(0, row, true);
    // Column 1 turns blue when the number's record file exists in the folder.
    list.SetFontColors(1, row, files.HasRecord(number) ? kMarkedColor : kUnmarkedColor);
    list.SetFontColors(kRosterCopyColumn, row, files.HasImage(number) ? kMarkedColor : kUnmarkedColor);
  }
  for (int c = kRosterCopyColumn; c < cols; ++c) list.SetColWidths(c, 0);
  list.SetCol(2);
  list.SetRow(1);
  list.SetSelection({2, 1, 2, 1});
  return static_cast<int>(taken.size());
}

void ApplicantCheckBoxClick(grid::SheetGrid& list, int col, int row, bool state) {
  // Only the boxes of column 0 are handled.
  if (col != 0) return;
  if (row == 0) {
    if (state) {
      list.CheckAll(0);
    } else {
      list.UnCheckAll(0);
    }
    return;
  }
  grid::GridRect sel = list.Selection();
  // A click on a row outside the selected rows acts on that row alone.
  if (row < sel.top || row > sel.bottom) sel = {col, row, col, row};
  // The range is clamped to rows 1 through the last row, so a range never sets the header box.
  // Rows without a box are skipped.
  const int bottom = std::min(sel.bottom, list.RowCount() - 1);
  for (int r = std::max(1, sel.top); r <= bottom; ++r)
    if (list.HasCheckBox(0, r)) list.SetCheckBoxState(0, r, state);
}

grid::Color ImageFlagColor(const grid::SheetGrid& list, int row) {
  // A row with no font colour set reads as unmarked.
  return list.FontColors(kRosterCopyColumn, row).value_or(kUnmarkedColor);
}

FieldChange ChangeField(Screening& s, int index, const FieldChangeContext& context, app::Prompter& prompter,
                        const grid::SheetGrid::TextMeasure& measure) {
  FieldChange result;
  // The field index is stored before any early return, so it changes even when nothing is built.
  s.field = index;
  const RosterKeyColumns keys = FindRosterKeyColumns(s.roster);
  // Without a field code column, every flag of the result stays false.
  if (keys.fieldCode < 0) return result;
  BuildEvaluationSheet(s, index + 2, context.docFormFile, prompter, measure);
  result.built = true;
  // The column map stays empty on each early return below and is refilled only for a processed
  // roster.
  s.columnMap = {};
  // An index outside the field list gives an empty code.
  const std::string code = index >= 0 && index < static_cast<int>(s.fieldList.size()) ? s.fieldList[index] : "";
  if (context.workspace.DocDataDir().empty()) return result;
  try {
    result.fieldDir = context.workspace.FieldDir(code);
  } catch (const app::InvalidNameError& e) {
    ClearToTwoRows(s.applicants);
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return result;
  }
  // The folder is created with errors ignored through ec, then Studata.csv is loaded if it is
  // present.
  if (s.rosterTag < 1) {
    std::error_code ec;
    fs::create_directories(result.fieldDir, ec);
    LoadStudata(s, result.fieldDir, prompter);
    return result;
  }
  s.columnMap = MapRosterColumns(s.roster);
  result.applicants = BuildApplicantList(s, code, keys, ListFieldFiles(result.fieldDir));
  result.listed = true;
  // The first applicant is shown only when at least one was listed.
  if (result.applicants > 0) {
    result.recordShown = ShowApplicant(s, 1, {result.fieldDir, context.autoData, context.examYear}, prompter, measure);
  }
  return result;
}

}  // namespace kestrova::screening
