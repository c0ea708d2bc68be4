// The print window: never shown, it holds what a printed document is laid
// out with (the layout settings, the options and approval sheets, the logo
// picture and the charts) and the engine that prints a form-like sheet.
//
//   TprintForm1 form(workspace.PrintSettingsDir());
//   form.LoadPrintLayout("");
//   form.layout.uniformRows = false;          // callers adjust fields
//   XLSImport(form.OptGrid1, optionsFile, 1, {});
//   form.PrintSheet(canvas, printGrid);        // once per document
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "grid/sheet_grid.h"
#include "reports/print_layout.h"
#include "reports/report_canvas.h"

namespace kestrova::reports {

// A picture box: the picture counts only when its Tag is above 0.
struct PictureBox {
  ReportPicture picture;
  int Tag = 0;
};

class TprintForm1 {
 public:
  // settingsDir: the print settings folder (the program's ini/ folder).
  explicit TprintForm1(std::filesystem::path settingsDir);

  // Resets `layout` to its defaults and applies the stored settings of the
  // settings folder: name + "PrintOpt.csv" into printOptGrid (non-positive
  // values get the current setting written back), "SignGrid1.csv" and
  // "SignGrid2.csv" into the approval sheets (SignGrid1 with n > 1 columns
  // means n - 1 approvers). Missing files leave the defaults; a file that
  // cannot be read throws (text::FileError, grid::CsvError).
  void LoadPrintLayout(std::string_view name);

  // Prints the sheet on the canvas from its current y onward, with the
  // header sheet's fixed rows as the header (the sheet's own when none).
  // May start new pages; callers start a new page between documents.
  // Returns the number of pages this sheet took.
  int PrintSheet(ReportCanvas& job, const grid::SheetGrid& sheet, const grid::SheetGrid* header = nullptr);

  // The settings folder as given.
  const std::filesystem::path& SettingsDir() const { return settingsDir_; }
  // The design name of a sheet of this window ("SignGrid1", "OptGrid1", …);
  // empty for a sheet of someone else. Names containing "SIGN" mark approval
  // sheets.
  std::string ComponentName(const grid::SheetGrid& sheet) const;

  PrintLayout layout;
  // Stored settings: labels in column 0, values in column 1, the title's
  // font name, size and bold flag in the hidden columns 2 to 4.
  grid::SheetGrid printOptGrid;
  // Options for the printed sheet, cell by cell ("Name=Value^…", "Line_…").
  grid::SheetGrid OptGrid1;
  grid::SheetGrid SignGrid1;  // approval box
  grid::SheetGrid SignGrid2;  // second approval box
  PictureBox SignImage1;      // the logo
  ReportPicture Chart1, Chart2, Chart3, Chart4;

 private:
  std::filesystem::path settingsDir_;
};

// The design of an approval sheet over its current size: a label column half
// the default width with its rows merged, approver titles bold in row 0, rows
// 1 and 2 of every approver merged as the signing space, all centred.
void ShapeApprovalSheet(grid::SheetGrid& sheet);

}  // namespace kestrova::reports
