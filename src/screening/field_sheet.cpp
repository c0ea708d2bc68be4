/*
 * Builds and maintains the recruitment-field sheet from the imported evaluation template, and
 * carries the document page's part of a year change. TemplateItems turns the template's numbered
 * blocks into requirement rows. BuildFieldRows lays those rows out, with the certificate and
 * degree sections after them. FindSectionRows later finds those sections by the column-0 markers
 * that TitleRow writes. A year change runs BeginDocumentYear first and then ChangeDocumentYear,
 * which empties the evaluation sheet and the template, imports the template again, rebuilds the
 * rows and reloads the roster.
 */
#include "screening/field_sheet.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "text/atomic_file.h"
#include "workbook/grid_import.h"

namespace kestrova::screening {
namespace fs = std::filesystem;

namespace {

// Column 0 takes the marker FindSectionRows looks for: "자격증" matches exactly, and "학력사항" matches
// because it contains "학력". Both cells turn green.
void TitleRow(grid::SheetGrid& g, int row, std::string_view marker, std::string_view label) {
  g.SetCells(0, row, marker);
  g.SetCells(1, row, label);
  g.SetColors(0, row, kTitleRowColor);
  g.SetColors(1, row, kTitleRowColor);
}

}  // namespace

void ClearToTwoRows(grid::SheetGrid& g) {
  g.Clear();
  g.SetRowCount(2);
}

std::vector<TemplateItem> TemplateItems(const grid::SheetGrid& docForm) {
  std::vector<TemplateItem> items;
  for (int r = 1; r < docForm.RowCount(); ++r) {
    // A row without a whole number of at least 1 in column 0 (blank, text, zero or negative) is
    // not an item and is skipped.
    const auto number = ParseWholeInteger(docForm.CellView(0, r));
    if (!number || *number < 1) continue;
    items.push_back({*number, docForm.Cells(1, r), r});
    // Jumps to the bottom of the merged column-1 cell, so the loop's ++r lands on the row after
    // the block. An unmerged cell's bottom is its own row, and max keeps r from moving back.
    r = std::max(r, docForm.FullCell(1, r).bottom);
  }
  return items;
}

void BuildFieldRows(Screening& s) {
  const std::vector<TemplateItem> items = TemplateItems(s.docForm);
  grid::SheetGrid& g = s.fields;
  g.Clear();
  g.SetColCount(2);
  // Two header rows, one row per item, then a title with 25 certificate rows and a title with 10
  // degree rows. With 12 items this gives 2 + 12 + 1 + 25 + 1 + 10 = 51 rows. Only two columns
  // remain, so every field column is dropped here.
  g.SetRowCount(2 + static_cast<int>(items.size()) + 1 + kCertificateRows + 1 + kDegreeRows);
  g.SetFixedRows(1);
  g.SetFixedCols(1);
  g.SetCells(1, 0, "응시분야");
  g.SetCells(1, 1, "응시기준연령");
  int row = 2;
  for (const TemplateItem& item : items) {
    g.SetCells(0, row, std::to_string(item.number));
    g.SetCells(1, row, item.label);
    ++row;
  }
  TitleRow(g, row++, "자격증", "자격증사항");
  for (int i = 1; i <= kCertificateRows; ++i) g.SetCells(1, row++, "자격증" + std::to_string(i));
  // The degree title's row depends on the item count, so it is stored before TitleRow moves row
  // on.
  s.degreeTitleRow = row;
  TitleRow(g, row++, "학력사항", "학위");
  for (int i = 1; i <= kDegreeRows; ++i) g.SetCells(1, row++, "학위" + std::to_string(i));
  ApplyFieldSheetLook(g);
}

bool IsCheckBoxRow(const grid::SheetGrid& fields, int row) {
  const auto number = ParseWholeInteger(fields.CellView(0, row));
  return number && *number >= 1;
}

SectionRows FindSectionRows(const grid::SheetGrid& fields) {
  SectionRows rows;
  for (int r = 0; r < fields.RowCount(); ++r) {
    const std::string_view marker = fields.CellView(0, r);
    if (rows.certificate < 0 && marker == "자격증") {
      rows.certificate = r;
    } else if (rows.degree < 0 && marker.find("학력") != std::string_view::npos) {
      rows.degree = r;
    }
  }
  return rows;
}

void FieldSheetCheckBoxClick(grid::SheetGrid& fields, int col, int row, bool state) {
  grid::GridRect sel = fields.Selection();
  // A click outside the current selection acts on the clicked cell alone.
  if (!sel.Contains(col, row)) sel = {col, row, col, row};
  // The selection is clamped to the sheet, and cells without a check box are left untouched.
  const int right = std::min(sel.right, fields.ColCount() - 1);
  const int bottom = std::min(sel.bottom, fields.RowCount() - 1);
  for (int r = std::max(0, sel.top); r <= bottom; ++r)
    for (int c = std::max(0, sel.left); c <= right; ++c)
      if (fields.HasCheckBox(c, r)) fields.SetCheckBoxState(c, r, state);
}

grid::Alignment FieldSheetAlignment(const grid::SheetGrid& fields, int, int row) {
  const grid::GridRect label = fields.FullCell(1, row);
  // Only the row is read, so every cell of a row gets the same alignment. For example, a label
  // merged over columns 1 to 3 spans 3 and reads from the left.
  return label.right - label.left + 1 >= 3 ? grid::Alignment::Left : grid::Alignment::Center;
}

void ApplyFieldSheetLook(grid::SheetGrid& fields) {
  for (int r = 0; r < fields.RowCount(); ++r) {
    const grid::Alignment a = FieldSheetAlignment(fields, 1, r);
    for (int c = 0; c < fields.ColCount(); ++c) fields.SetAlignments(c, r, a);
  }
  fields.SetColWidths(0, kCodeColumnWidth);
}

bool SaveFieldSheet(Screening& s, const fs::path& fieldSheetFile, app::Prompter& prompter,
                    const grid::SheetGrid::TextMeasure& measure) {
  try {
    // An empty path means no year has been chosen. Its message takes the same path as a failed
    // save and is shown as a warning.
    if (fieldSheetFile.empty()) throw std::runtime_error("년도를 먼저 선택하세요.");
    s.fields.SaveToCSV(fieldSheetFile);
  } catch (const std::exception& e) {
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return false;
  }
  // Columns are fitted only after a successful save, and column 0 keeps the width
  // ApplyFieldSheetLook gave it.
  for (int c = 1; c < s.fields.ColCount(); ++c) s.fields.AutoSizeCol(c, measure, c >= 2 ? 24 : 4);
  return true;
}

void BeginDocumentYear(Screening& s, const fs::path& layoutFile, app::Prompter& prompter) {
  if (text::IsRegularFile(layoutFile)) {
    grid::SheetGrid loaded;
    // Loading into a separate sheet means a layout that fails to load leaves the previous layout
    // in place.
    try {
      loaded.LoadFromCSV(layoutFile);
      s.numberLayout = std::move(loaded);
      s.numberLayout.SetFixedRows(1);
      s.numberLayout.SetFixedCols(1);
    } catch (const std::exception& e) {
      prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    }
  }
  ClearToTwoRows(s.roster);
  ClearToTwoRows(s.fields);
  s.rosterTag = 0;
}

ProcessResult ChangeDocumentYear(Screening& s, const fs::path& docFormFile, const RosterFiles& files,
                                 app::Prompter& prompter, const grid::SheetGrid::TextMeasure& measure) {
  ClearToTwoRows(s.evaluation);
  s.evaluation.SetColCount(2);
  ClearToTwoRows(s.docForm);
  if (text::IsRegularFile(docFormFile)) {
    try {
      workbook::XLSImport(s.docForm, docFormFile, 1, {});
    } catch (const std::exception& e) {
      // A failed import may have left part of the workbook behind. Clearing again means
      // BuildFieldRows produces only the header rows and the two sections.
      ClearToTwoRows(s.docForm);
      prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    }
  }
  BuildFieldRows(s);
  return ProcessRoster(s, RosterMode::Reload, files, prompter, measure);
}

}  // namespace kestrova::screening
