/*
 * Saves the shown evaluation sheet as one applicant's CSV record, and holds small grid helpers for
 * the document pages. A save reads the number from the sheet and turns it into a file path that
 * RecordFilePath has checked. If requested, the sheet is calculated first; then the folder is
 * made, the file is written, the applicant's list entry is marked and, with an enabled recorder, a
 * processing record entry is appended. The deletion, the column search and the department look-up
 * each work on the grid they are given and share no state.
 */
#include "screening/evaluation_records.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "app/workspace.h"
#include "screening/applicant_list.h"
#include "screening/evaluation_sheet.h"
#include "screening/sheet_calculation.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace fs = std::filesystem;

namespace {

// An out-of-range field index gives an empty code, so the processing record then carries an empty
// "모집분야".
std::string_view SelectedFieldCode(const Screening& s) {
  if (s.field < 0 || s.field >= static_cast<int>(s.fieldList.size())) return {};
  return s.fieldList[static_cast<std::size_t>(s.field)];
}

void RecordSaved(const RecordSaveContext& context, std::string_view field, std::string_view number,
                 const fs::path& file, app::Prompter& prompter) {
  // A disabled recorder makes the save silent; the file itself has already been written.
  if (!context.recorder.Enabled()) return;
  // Each entry names the save command, the field and the applicant number as settings, and the
  // record file as its single output.
  record::Entry entry{std::string(kSaveRecordCommand)};
  entry.settings = {{"모집분야", std::string(field)}, {"응시번호", std::string(number)}};
  entry.outputs.push_back({std::string(kRecordRole), file});
  context.recorder.Append(entry, prompter);
}

}  // namespace

fs::path RecordFilePath(const fs::path& fieldDir, std::string_view number) {
  // The number is checked before it is joined, so the result is a single file directly inside
  // fieldDir: number "1024" gives fieldDir/1024.csv.
  if (!app::IsSafeFileName(number))
    throw app::InvalidNameError("응시번호를 파일 이름으로 쓸 수 없습니다: \"" + app::ShownName(number) + "\"");
  return fieldDir / (std::string(number) + ".csv");
}

// Row 0 is the header and is skipped; with duplicate numbers the topmost row is returned.
int FindApplicantRow(const grid::SheetGrid& list, std::string_view number) {
  for (int r = 1; r < list.RowCount(); ++r)
    if (list.CellView(1, r) == number) return r;
  return -1;
}

RecordSave SaveShownRecord(Screening& s, const RecordSaveContext& context, app::Prompter& prompter) {
  grid::SheetGrid& sheet = s.evaluation;
  const std::string number = sheet.Cells(3, 2);
  // Nothing is checked, calculated or written when either the number cell (column 3, row 2) or the
  // field folder is empty.
  if (number.empty() || context.fieldDir.empty()) return RecordSave::NoNumber;
  fs::path file;
  try {
    file = RecordFilePath(context.fieldDir, number);
  } catch (const app::InvalidNameError& e) {
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return RecordSave::Refused;
  }
  // The calculation runs before the write, so the saved file holds the calculated values.
  if (context.autoData) CalculateSheet(s, context.examYear);
  try {
    std::error_code ec;
    // The error-code overload is used so that a failure to make the folder becomes the same
    // warning and Failed result as a failed write.
    fs::create_directories(context.fieldDir, ec);
    if (ec) throw std::runtime_error("폴더를 만들 수 없습니다: " + context.fieldDir.string());
    sheet.SaveToCSV(file);
  } catch (const std::exception& e) {
    prompter.Message(std::string("평가 자료를 저장할 수 없습니다.\n") + e.what(), "확인",
                     app::Prompter::Icon::Warning);
    return RecordSave::Failed;
  }
  // The mark belongs to the applicant whose record this is, which is the
  // current row unless the number on the sheet was typed over.
  const int row = FindApplicantRow(s.applicants, number);
  // A number not found in the list gives -1, so the record is saved but no entry is marked.
  if (row > 0) s.applicants.SetFontColors(1, row, kMarkedColor);
  // The processing record is written only after the file was written successfully.
  RecordSaved(context, SelectedFieldCode(s), number, file, prompter);
  return RecordSave::Saved;
}

bool DeleteSelectedValues(grid::SheetGrid& sheet) {
  const grid::GridRect sel = sheet.Selection();
  const SheetColumns cols = FindSheetColumns(sheet);
  // The entry counts ("인쇄여부") and the labels are the template's, not the
  // officer's: a selection reaching into them leaves them alone.
  const int left = std::max(sel.left, 3);
  // Example: a selection over columns 0..10 with the print flag in column 8 is cut to columns 3..7
  // and to rows from 1; without a print-flag column the right edge is the last column.
  const int right = std::min(sel.right, cols.valueEnd - 1);
  const int top = std::max(sel.top, 1);
  const int bottom = std::min(sel.bottom, sheet.RowCount() - 1);
  bool changed = false;
  // Cells that are already empty are left alone, so the result is true only when at least one cell
  // was actually cleared.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (!sheet.CellView(c, r).empty()) {
        sheet.SetCells(c, r, "");
        changed = true;
      }
  return changed;
}

int SearchColumn(grid::SheetGrid& g, int col, std::string_view text) {
  int first = -1;
  for (int r = 1; r < g.RowCount(); ++r) {
    // Every row from 1 is recoloured, so an empty text turns the whole column white and the
    // function returns -1.
    const bool hit = !text.empty() && text::Contains(g.CellView(col, r), text);
    g.SetColors(col, r, hit ? kSearchHitColor : kWhite);
    if (hit && first < 0) first = r;
  }
  // Only a hit moves the current cell and selection; with no hit the current position stays as it
  // was.
  if (first > 0) {
    g.SetRow(first);
    g.SetCol(col);
    g.SetSelection({col, first, col, first});
  }
  return first;
}

std::optional<DepartmentLookup> DepartmentLookupAt(const grid::SheetGrid& sheet, int col, int row) {
  if (row < 1 || row >= sheet.RowCount() || col < 0 || col >= sheet.ColCount()) return std::nullopt;
  // The sub-item label is taken through RowLabel, so a row inside a merged "학과…" block counts as
  // well.
  if (!text::StartsWith(RowLabel(sheet, 2, row), "학과")) return std::nullopt;
  // The school is read from the top row of the column-1 item block, clamped to the rows 0..row; an
  // unmerged row is its own top.
  const int blockTop = std::clamp(sheet.FullCell(1, row).top, 0, row);
  return DepartmentLookup{sheet.Cells(col, blockTop), sheet.Cells(col, row)};
}

}  // namespace kestrova::screening
