// The scan page "문서스캔" of the helper dialog (ScanTabSheet): "스캐너설정",
// the sides and rotation boxes of "양면스캔 및 문서회전", "문서스캔", the save
// mode "저장방식:", "다중페이지 스캔", the hidden "파일명:" and "저장폴더:",
// and the list scanImgGrid of the pages written.
//
// The scan runs on a worker thread while a progress box with "취소" keeps
// the window alive; what the run has to tell is told once it is over.
#pragma once

#include <QWidget>
#include <filesystem>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "capture/scan_run.h"
#include "capture/scanner.h"
#include "grid/sheet_grid.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kestrova::ui {

class SheetView;

class ScanPage : public QWidget {
  Q_OBJECT

 public:
  explicit ScanPage(app::Prompter& prompter, QWidget* parent = nullptr);
  ~ScanPage() override;

  // What the caller fills before showing the page: the settings file, the
  // scanner maker, the document folder and the file name (the applicant
  // number).
  void Prepare(app::IniFile& settings, capture::ScannerFactory factory, const std::filesystem::path& folder,
               const QString& fileName);

  // --- handlers ------------------------------------------------------------
  void AdvToolButton26Click();  // "스캐너설정"
  void AdvToolButton25Click();  // "문서스캔"
  // The sides box: the back rotation applies only to two-sided scanning.
  void PaperScanOptCombo1Change();

  QToolButton* advToolButton25() const { return advToolButton25_; }
  QToolButton* advToolButton26() const { return advToolButton26_; }
  QComboBox* paperScanOptCombo1() const { return paperScanOptCombo1_; }
  QComboBox* paperScanOptCombo2() const { return paperScanOptCombo2_; }
  QComboBox* paperScanOptCombo3() const { return paperScanOptCombo3_; }
  QComboBox* advComboBox1() const { return advComboBox1_; }
  QCheckBox* multipageCheckBox() const { return multipageCheckBox_; }
  QLineEdit* advEdit5() const { return advEdit5_; }
  QLineEdit* imgSaveDirEdit() const { return imgSaveDirEdit_; }
  grid::SheetGrid& scanImgGrid() { return scanImgGrid_; }
  SheetView* scanImgView() const { return scanImgView_; }

 private:
  capture::ScanRequest BuildRequest() const;
  void WriteScanSettings();
  capture::ScanOutcome RunInBackground(capture::Scanner& scanner, const capture::ScanRequest& request);
  void Tell(const capture::ScanOutcome& outcome, const std::filesystem::path& folder);

  app::Prompter& prompter_;
  app::IniFile* settings_ = nullptr;
  capture::ScannerFactory factory_;
  grid::SheetGrid scanImgGrid_;

  QToolButton* advToolButton26_ = nullptr;
  QToolButton* advToolButton25_ = nullptr;
  QComboBox* paperScanOptCombo1_ = nullptr;
  QComboBox* paperScanOptCombo2_ = nullptr;
  QComboBox* paperScanOptCombo3_ = nullptr;
  QComboBox* advComboBox1_ = nullptr;
  QCheckBox* multipageCheckBox_ = nullptr;
  QLineEdit* advEdit5_ = nullptr;
  QLineEdit* imgSaveDirEdit_ = nullptr;
  QSpinBox* imgSizeSpin2_ = nullptr;
  SheetView* scanImgView_ = nullptr;
};

}  // namespace kestrova::ui
