/*
 * Wires the final-score tab's buttons to two commands that take the final table out of the program
 * through the prompter's dialogs and the shared save routines. The constructor installs a
 * local-date clock for proposed export names, and Connect routes button clicks to the commands.
 * The pass-list command fills the helper dialog's two grids from the final table and saves the
 * page the user picked. It then caches the table and records the save, so the record can point at
 * both the cached table and the saved file.
 */
#include "ui/pass_list_commands.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QTabWidget>
#include <QWidget>

#include "scores/final_export.h"
#include "scores/pass_list.h"
#include "scores/score_record.h"
#include "ui/save_grid_as.h"
#include "ui/select_form.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {

PassListCommands::PassListCommands(grid::SheetGrid& finalSheet, const app::Workspace& workspace,
                                   app::Prompter& prompter, const QComboBox* typeBox, QWidget* window)
    : QObject(window),
      finalSheet_(finalSheet),
      workspace_(workspace),
      prompter_(prompter),
      typeBox_(typeBox),
      window_(window) {
  // The default clock turns the local QDate into a chrono date. A test can replace it to get a
  // fixed export name.
  today = [] {
    const QDate d = QDate::currentDate();
    return std::chrono::year_month_day{std::chrono::year{d.year()}, std::chrono::month{static_cast<unsigned>(d.month())},
                                       std::chrono::day{static_cast<unsigned>(d.day())}};
  };
}

void PassListCommands::Connect(QAbstractButton* exportButton, QAbstractButton* passListButton,
                               QAbstractButton* adminExportButton) {
  // Both export buttons run the same command, and a null button gets no connection.
  for (QAbstractButton* b : {exportButton, adminExportButton})
    if (b) connect(b, &QAbstractButton::clicked, this, [this] { AdvToolButton7Click(); });
  if (passListButton) connect(passListButton, &QAbstractButton::clicked, this, [this] { AdvToolButton33Click(); });
}

std::string PassListCommands::TypeText() const { return typeBox_ ? typeBox_->currentText().toStdString() : std::string(); }

app::SaveResult PassListCommands::AdvToolButton7Click() {
  return scores::ExportFinalSheet(
      prompter_, finalSheet_, workspace_.DocDataDir(), TypeText(), today(),
      ExportWindowWriter(finalSheet_, std::string(scores::kFinalExportSheetName), -1, prompter_, workspace_.XlsInfoPath(),
                         window_),
      recorder);
}

app::SaveResult PassListCommands::AdvToolButton33Click() {
  app::SaveResult result;
  std::string page;
  {
    // The dialog lives in this block, so it is destroyed before the table is cached and the save
    // is recorded.
    SelectForm form(prompter_, window_);
    // The dialog takes 0.8 of the window's size, for example 1000×700 becomes 800×560. Without a
    // window it falls back to 800×600.
    const int width = window_ ? static_cast<int>(window_->width() * 0.8) : 800;
    const int height = window_ ? static_cast<int>(window_->height() * 0.8) : 600;
    form.ShowPage(SelectForm::kAdvTabSheet2, width, height);
    form.SetTabVisible(SelectForm::kAdvTabSheet2, true, QStringLiteral("합격자 응시번호"));
    form.SetTabVisible(SelectForm::kAdvTabSheet3, true, QStringLiteral("합격자 리스트"));

    // Both grids are filled before their views are refreshed and sized, so the views show the
    // built lists.
    const scores::PassListResult list = scores::BuildPassList(finalSheet_, form.advGrid1(), form.advGrid2());
    for (SheetView* view : {form.advView1(), form.advView2()}) {
      view->Refresh();
      view->AutoSizeColumns();
    }
    form.exec();

    // Only a positive tag once the dialog has closed leads to a save. Otherwise no file is
    // offered.
    if (form.Tag() > 0) {
      // The number grid is saved only when the list has a number column and that page was the one
      // shown last. Without the column, the row grid is saved even if the number page was on
      // screen.
      const bool numberPage = list.HasNumberColumn() && form.pages()->currentIndex() == SelectForm::kAdvTabSheet2;
      const std::string type = TypeText();
      page = numberPage ? "합격자 응시번호" : "합격자 리스트";
      result = numberPage ? SaveGridAs(form.advGrid1(), scores::PassNumbersFileName(type), 0, prompter_,
                                       workspace_.XlsInfoPath(), window_)
                          : SaveGridAs(form.advGrid2(), scores::PassRowsFileName(type), 0, prompter_,
                                       workspace_.XlsInfoPath(), window_);
    }
  }
  // The cache is written however the dialog ended, because it runs before the check on the folder.
  // An empty data folder counts as not cached.
  const bool cached = scores::SaveFinalSheetCache(prompter_, finalSheet_, workspace_.DocDataDir()) &&
                      !workspace_.DocDataDir().empty();
  // Only a completed save is recorded. The cache path is left empty when caching failed, and "쪽"
  // names the page that was saved.
  if (result.status == app::SaveStatus::Saved)
    scores::RecordTableSave(recorder, prompter_, scores::kPassListCommand, finalSheet_,
                            cached ? scores::FinalSheetCachePath(workspace_.DocDataDir()) : std::filesystem::path(),
                            result.file, {{"쪽", page}});
  return result;
}

}  // namespace kestrova::ui
