// Menu 기타 → "처리기록": the processing record of the chosen year as a
// sheet, newest entry first, with "검증", which checks the hash chain and
// the recorded output files and marks every entry.
#pragma once

#include <QDialog>
#include <filesystem>

#include "app/prompter.h"
#include "grid/sheet_grid.h"

class QLabel;
class QPushButton;

namespace kestrova::ui {

class SheetView;

class RecordDialog : public QDialog {
  Q_OBJECT

 public:
  // folder: the folder of the record (YearDataDir).
  RecordDialog(std::filesystem::path folder, app::Prompter& prompter, QWidget* parent = nullptr);

  // Reads the record into the sheet; false (the user told) when there is
  // none or it cannot be read.
  bool Load();
  // The "검증" button: the marks go into the sheet's "검증" column and the
  // verdict is told.
  void Verify();

  const grid::SheetGrid& sheet() const { return sheet_; }
  QPushButton* verifyButton() const { return verifyButton_; }
  QLabel* verdictLabel() const { return verdict_; }

 private:
  void Show();

  std::filesystem::path folder_;
  app::Prompter& prompter_;
  grid::SheetGrid sheet_;
  SheetView* view_ = nullptr;
  QLabel* verdict_ = nullptr;
  QPushButton* verifyButton_ = nullptr;
};

}  // namespace kestrova::ui
