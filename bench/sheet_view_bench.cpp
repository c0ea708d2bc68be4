// The sheet view on a large sheet (100,000 rows x 30 columns, a frozen first
// row and column, some coloured cells and check boxes): set-up and first
// show, scrolling from top to bottom in 100 steps with a paint at each, a
// Refresh, and fitting the column widths.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <string>

#include "grid/sheet_grid.h"
#include "ui/sheet_view.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  constexpr int kRows = 100000;
  constexpr int kCols = 30;
  kestrova::grid::SheetGrid grid(kCols, kRows);
  grid.SetFixedCols(1);
  for (int c = 0; c < kCols; ++c) grid.SetCells(c, 0, "항목" + std::to_string(c));
  for (int r = 1; r < kRows; ++r) {
    grid.SetCells(0, r, std::to_string(r));
    grid.SetCells(1, r, "응시자" + std::to_string(r));
    for (int c = 2; c < kCols; ++c) grid.SetCells(c, r, std::to_string((r * 31 + c * 7) % 1000) + ".5");
  }
  for (int r = 1; r < kRows; r += 10) grid.SetColors(2, r, kestrova::grid::kClYellow);
  for (int r = 1; r < kRows; r += 7) grid.AddCheckBox(3, r, r % 2 == 0);

  QElapsedTimer timer;
  timer.start();
  kestrova::ui::SheetView view(grid);
  view.resize(1200, 800);
  view.show();
  QCoreApplication::processEvents();
  view.repaint();
  const double showMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  QScrollBar* bar = view.tableView()->verticalScrollBar();
  constexpr int kSteps = 100;
  timer.restart();
  for (int i = 1; i <= kSteps; ++i) {
    bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * i / kSteps));
    // The body paints now; the frozen column and the scroll bar follow in
    // the same turn of the event loop, as when the user drags the bar.
    view.tableView()->viewport()->repaint();
    QCoreApplication::processEvents();
  }
  const double scrollMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (bar->value() != bar->maximum()) {
    std::fprintf(stderr, "did not reach the bottom\n");
    return 1;
  }

  // What the program pays after each change of the sheet, and for fitting
  // the column widths to three million texts.
  timer.restart();
  view.Refresh();
  QCoreApplication::processEvents();
  const double refreshMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  timer.restart();
  view.AutoSizeColumns();
  const double autoSizeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  std::printf("BENCH sheet_view_100k_show_ms %.1f ms\n", showMs);
  std::printf("BENCH sheet_view_100k_scroll_ms %.1f ms\n", scrollMs);
  std::printf("BENCH sheet_view_100k_refresh_ms %.1f ms\n", refreshMs);
  std::printf("BENCH sheet_view_100k_autosize_ms %.1f ms\n", autoSizeMs);
  return 0;
}
