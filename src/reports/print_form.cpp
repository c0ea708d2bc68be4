/*
 * Holds the print settings form: an option grid of labelled setting rows, an options grid and two
 * approval-box grids. LoadPrintLayout resets the layout and fills the option grid from a settings
 * CSV if one exists. It then reads each row into the layout by the words its label contains,
 * writing defaults back for non-positive numbers. Finally it reloads the approval grids from their
 * CSVs, and the first of these can override the approver count.
 */
#include "reports/print_form.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "text/atomic_file.h"
#include "text/number.h"
#include "text/strings.h"

namespace kestrova::reports {
namespace fs = std::filesystem;

namespace {

// One label per option-grid row, in row order.
constexpr const char* kOptionLabels[] = {"항목",     "인쇄제목", "상단여백", "하단여백", "좌측여백",
                                         "우측여백", "줄간격",   "글자크기", "결재박스"};
constexpr int kOptionRows = 9;
// Columns 2 and 3 carry the title's font name and size and, like any column past 1, are shown at
// width 0.
constexpr int kOptionCols = 5;

// Whole numbers as the settings take them: halves to even, kept in range.
int RoundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(v);
  // Clamps to ±1e9 so the cast stays in int range. nearbyint rounds halves to even in the default
  // mode: 2.5 → 2 and 3.5 → 4.
  if (r > 1e9) return 1'000'000'000;
  if (r < -1e9) return -1'000'000'000;
  return static_cast<int>(r);
}

// The number at the start of a settings value; a value that is no finite
// number counts as 0.
double SettingNumber(std::string_view text) {
  const double v = text::LeadingNumber(text);
  return std::isfinite(v) ? v : 0.0;
}

void DesignApprovalSheet(grid::SheetGrid& sheet, std::initializer_list<const char*> titles) {
  sheet.SetColCount(static_cast<int>(titles.size()));
  sheet.SetRowCount(3);
  int c = 0;
  for (const char* t : titles) sheet.SetCells(c++, 0, t);
  ShapeApprovalSheet(sheet);
}

// The six numeric settings in the order their words are matched.
struct NumericSetting {
  const char* word;
  double PrintLayout::*field;  // null: the body font size
};
// A label is matched against these words in order, and the first word it contains wins.
constexpr NumericSetting kNumericSettings[] = {
    {"상단여백", &PrintLayout::topMargin},  {"하단여백", &PrintLayout::bottomMargin},
    {"좌측여백", &PrintLayout::leftMargin}, {"우측여백", &PrintLayout::rightMargin},
    {"줄간격", &PrintLayout::rowHeight},    {"글자크기", nullptr},
};

}  // namespace

void ShapeApprovalSheet(grid::SheetGrid& sheet) {
  sheet.SetFixedRows(0);
  sheet.SetFixedCols(0);
  const int rows = sheet.RowCount(), cols = sheet.ColCount();
  if (rows <= 0 || cols <= 0) return;
  // Column 0 is the label column, at half the default width.
  sheet.SetColWidths(0, sheet.DefaultColWidth() / 2);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) {
      sheet.SetAlignments(c, r, grid::Alignment::Center);
      if (r == 0 && c > 0) sheet.SetFontStyles(c, r, grid::kBold);
    }
  }
  // The label cell spans all rows, and in each approver column the rows under the bold title merge
  // into one signing cell.
  if (rows > 1) sheet.MergeCells(0, 0, 1, rows);
  if (rows > 2)
    for (int c = 1; c < cols; ++c) sheet.MergeCells(c, 1, 1, rows - 1);
}

// The first grid argument counts columns, as SetCells(column, row) shows: printOptGrid has 2
// columns of 9 label rows, and SignGrid1 has 4 columns for its 4 titles.
TprintForm1::TprintForm1(fs::path settingsDir)
    : printOptGrid(2, kOptionRows), OptGrid1(2, 2), SignGrid1(4, 3), SignGrid2(3, 3),
      settingsDir_(std::move(settingsDir)) {
  for (int r = 0; r < kOptionRows; ++r) printOptGrid.SetCells(0, r, kOptionLabels[r]);
  printOptGrid.SetCells(1, 0, "설정");
  OptGrid1.SetFixedRows(0);
  OptGrid1.SetFixedCols(0);
  DesignApprovalSheet(SignGrid1, {"결재", "담당", "팀장", "과장"});
  DesignApprovalSheet(SignGrid2, {"합의", "담당", "과장"});
}

// Matches by identity, not content; any other grid gives an empty name.
std::string TprintForm1::ComponentName(const grid::SheetGrid& sheet) const {
  if (&sheet == &SignGrid1) return "SignGrid1";
  if (&sheet == &SignGrid2) return "SignGrid2";
  if (&sheet == &OptGrid1) return "OptGrid1";
  if (&sheet == &printOptGrid) return "printOptGrid";
  return {};
}

void TprintForm1::LoadPrintLayout(std::string_view name) {
  // Resetting means missing files leave defaults rather than values from an earlier load.
  layout = PrintLayout{};
  layout.settingsName = std::string(name);
  const std::string& ext = layout.fileExtension;

  const fs::path options = settingsDir_ / (std::string(name) + "PrintOpt" + ext);
  if (text::IsRegularFile(options)) {
    printOptGrid.LoadFromCSV(options);
    // Whatever the file holds, the grid keeps exactly one row per label.
    printOptGrid.SetRowCount(kOptionRows);
  }

  for (int r = 0; r < printOptGrid.RowCount(); ++r) {
    const std::string key = printOptGrid.Cells(0, r);
    const double value = SettingNumber(printOptGrid.CellView(1, r));
    // The title row takes its text whole, not as a number.
    if (text::Contains(key, "인쇄제목")) {
      layout.title = printOptGrid.Cells(1, r);
      if (!printOptGrid.CellView(2, r).empty()) layout.titleFontName = printOptGrid.Cells(2, r);
      // A size that is no positive number keeps the default: a title in a
      // font of no size would vanish.
      if (const int size = RoundToInt(SettingNumber(printOptGrid.CellView(3, r)));
          !printOptGrid.CellView(3, r).empty() && size > 0)
        layout.titleFontSize = size;
      continue;
    }
    if (text::Contains(key, "결재박스")) {
      // Rounded as is; a loaded SignGrid1 may replace it below.
      layout.approvers = RoundToInt(value);
      continue;
    }
    for (const NumericSetting& s : kNumericSettings) {
      if (!text::Contains(key, s.word)) continue;
      if (value > 0) {
        if (s.field)
          layout.*s.field = value;
        else
          layout.bodyFontSize = RoundToInt(value);
      } else {
        printOptGrid.SetCells(1, r, s.field ? text::FormatGeneral(layout.*s.field)
                                            : std::to_string(layout.bodyFontSize));
      }
      break;
    }
  }
  printOptGrid.SetColCount(kOptionCols);
  for (int c = 2; c < kOptionCols; ++c) printOptGrid.SetColWidths(c, 0);

  // A loaded approval sheet has the file's columns (a grid never narrows
  // while loading), so it starts from the label column alone.
  const auto loadApproval = [&](grid::SheetGrid& sheet, const char* file) {
    const fs::path path = settingsDir_ / (std::string(file) + ext);
    if (!text::IsRegularFile(path)) return false;
    sheet.Clear();
    sheet.SetColCount(1);
    sheet.SetRowCount(1);
    sheet.LoadFromCSV(path);
    ShapeApprovalSheet(sheet);
    return true;
  };
  // With a SignGrid1 file, the approvers are its columns minus the label column (4 columns → 3),
  // overriding the settings row.
  if (loadApproval(SignGrid1, "SignGrid1") && SignGrid1.ColCount() > 1) layout.approvers = SignGrid1.ColCount() - 1;
  loadApproval(SignGrid2, "SignGrid2");
}

}  // namespace kestrova::reports
