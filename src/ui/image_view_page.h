// The viewer page "문서" of the helper dialog (ImageViewSheet): an
// applicant's scanned pages one at a time in viewImage1, with the zoom
// AdvSpinEdit1 ("이미지크기:", 10 to 100 percent), the page box PageEdit
// ("페이지:"), "이전" and "다음". The files are the rows of the dialog's list
// sheet AdvGrid1 (row i: i, the full path), which is not shown.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"

class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace kestrova::ui {

class ImageViewPage : public QWidget {
  Q_OBJECT

 public:
  // Pixels the picture moves for one wheel step.
  static constexpr int kWheelStep = 50;

  ImageViewPage(grid::SheetGrid& fileList, app::Prompter& prompter, QWidget* parent = nullptr);

  // Fills the list with the files, sets the page box to 1 … their number and
  // shows the first at 100 percent.
  void ShowFiles(const std::vector<std::filesystem::path>& files);

  // Shows one file at a zoom: "성공" when it is shown, "실패" when it was
  // read but could not be drawn, "" when it is missing or cannot be read
  // ("이미지로드 실패!" is told). The picture is emptied first.
  QString ShowImage(const std::filesystem::path& file, int zoomPercent);

  // --- handlers ------------------------------------------------------------
  void AdvSpinEdit1Change();
  void PageEditChange();
  void AdvToolButton3Click();  // "다음"
  void AdvToolButton2Click();  // "이전"
  // The wheel over the dialog: one step down when turned towards the user
  // (a negative delta), else one step up.
  void WheelScroll(int angleDelta);

  QSpinBox* advSpinEdit1() const { return advSpinEdit1_; }
  QSpinBox* pageEdit() const { return pageEdit_; }
  QToolButton* advToolButton2() const { return advToolButton2_; }
  QToolButton* advToolButton3() const { return advToolButton3_; }
  QLabel* viewImage1() const { return viewImage1_; }
  QScrollArea* scrollBox() const { return scrollBox_; }
  // What the last showing returned.
  const QString& lastResult() const { return lastResult_; }

 private:
  void ShowCurrent();

  grid::SheetGrid& fileList_;
  app::Prompter& prompter_;
  QString lastResult_;

  QSpinBox* advSpinEdit1_ = nullptr;
  QSpinBox* pageEdit_ = nullptr;
  QToolButton* advToolButton2_ = nullptr;
  QToolButton* advToolButton3_ = nullptr;
  QScrollArea* scrollBox_ = nullptr;
  QLabel* viewImage1_ = nullptr;
};

}  // namespace kestrova::ui
