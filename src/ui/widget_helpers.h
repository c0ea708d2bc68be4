// Small pieces every page builds with: named tool buttons and sheet views
// (tests find controls by their objectName), and the hourglass of a command.
#pragma once

#include <QApplication>
#include <QString>
#include <QToolButton>

#include "grid/sheet_grid.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {

inline QToolButton* ToolButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

inline SheetView* View(grid::SheetGrid& grid, const QString& name, QWidget* parent) {
  auto* v = new SheetView(grid, parent);
  v->setObjectName(name);
  return v;
}

// The hourglass for the length of a command, also when it stops by an error.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kestrova::ui
