// The final-score tab's commands that take the results out: the export of
// the final table (AdvToolButton7; the document page's AdvToolButton25 runs
// the same) and the pass list (AdvToolButton33 "합격자목록").
//
// The main window creates one, gives it the final table, the workspace, the
// type box and itself, and connects the buttons (Connect).
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

#include "app/prompter.h"
#include "app/save_as.h"
#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"

class QAbstractButton;
class QComboBox;
class QWidget;

namespace kestrova::ui {

class PassListCommands : public QObject {
 public:
  // window: parent of the dialogs, and the size the pass list is measured
  // against. typeBox: gubunComboBox, whose text starts the proposed names
  // (may be null: no text).
  PassListCommands(grid::SheetGrid& finalSheet, const app::Workspace& workspace, app::Prompter& prompter,
                   const QComboBox* typeBox, QWidget* window);

  // Today's date for the proposed export name; the local date unless a test
  // sets another.
  std::function<std::chrono::year_month_day()> today;
  // Where saved exports and pass lists are recorded (nothing unless set).
  record::Recorder recorder;

  // Runs the export on exportButton's and adminExportButton's clicks and the
  // pass list on passListButton's; a null button is skipped.
  void Connect(QAbstractButton* exportButton, QAbstractButton* passListButton, QAbstractButton* adminExportButton);

  // Export: the table is cached as DocDataDir/Temp/TJumGrid.csv, then offered
  // as "<type>_최종점수(YYYYMMDD).xlsx": XLSX through the export window, XLS
  // through the grid's writer, both as the sheet "최종점수".
  app::SaveResult AdvToolButton7Click();

  // Pass list: the helper dialog on its pages "합격자 응시번호" (AdvGrid1)
  // and "합격자 리스트" (AdvGrid2) at 0.8 of the window's size; "확인" offers
  // the page shown last through the save-as routine (export method 0) as
  // "<type>(합격자리스트)" or "<type>(합격자 점수일람표)". Without a number
  // column the number page says so and the row page is offered. The table is
  // cached at the end, however the dialog was closed.
  app::SaveResult AdvToolButton33Click();

 private:
  std::string TypeText() const;

  grid::SheetGrid& finalSheet_;
  const app::Workspace& workspace_;
  app::Prompter& prompter_;
  const QComboBox* typeBox_;
  QWidget* window_;
};

}  // namespace kestrova::ui
