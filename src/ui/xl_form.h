#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "workbook/excel_session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace kestrova::ui {

class SheetView;

// The export window "엑셀저장": its options (kept in xlsInfo.ini), the sheet
// choice, the folder and file-type page and the progress page, around the
// workbook session that does the work.
class XLForm : public QDialog {
  Q_OBJECT

 public:
  enum Page { kOptions = 0, kPrintOptions, kScratch, kFolder, kProgress, kSelectSheet, kPageCount };

  XLForm(const std::filesystem::path& settingsFile, app::Prompter& prompter, QWidget* parent = nullptr);
  ~XLForm() override;

  // -1 at creation and after "취소", 0 when shown on any page but the
  // progress page, 1 after "확인".
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  void SelectPage(Page page);
  Page CurrentPage() const;

  workbook::ExcelSession& session() { return *session_; }
  workbook::ExportOptions& options() { return options_; }
  // The options as the controls show them / the controls from the options.
  void ReadControls();
  void ApplyOptionsToControls();

  // Shortcuts to the session's operations.
  int OpenWorkbook(const std::string& fileName, int sheetNumber) { return session_->OpenWorkbook(fileName, sheetNumber); }
  int ExportGrid(const grid::SheetGrid& g, const std::string& file, int number, const std::string& name);
  std::string SaveWorkbook(const std::string& name, bool report);
  std::string SaveWorkbookViaTemp(const std::string& name, bool report);
  void CloseWorkbook() { session_->CloseWorkbook(); }
  int ImportSheet(grid::SheetGrid* g, const std::filesystem::path& path, int sheetNumber, std::string_view stopText);

  // The folder and file-type page.
  QString TargetFolder() const;
  void SetTargetFolder(const QString& folder);
  int FileExtensionIndex() const;
  // A caller that can also write CSV offers it as a further file type; the
  // stored extension choice stays one of the workbook types.
  void OfferCsvFileType();
  QString FileTypeText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OkBtnClick();
  void CloseBtnClick();
  int ChooseSheet(const std::vector<std::string>& names);
  void ShowProgressPage();

  std::filesystem::path settingsFile_;
  app::Prompter& prompter_;
  workbook::ExportOptions options_;
  std::unique_ptr<workbook::ExcelSession> session_;
  int tag_ = -1;
  grid::SheetGrid scratchGrid_;

  QTabWidget* pages_ = nullptr;
  QWidget* buttonPanel_ = nullptr;
  QComboBox* cmbSetEvent_ = nullptr;
  QCheckBox* chkExcelVisible_ = nullptr;
  QCheckBox* chkLineDraw_ = nullptr;
  QCheckBox* mergeCellsCheck_ = nullptr;
  QCheckBox* chkAutoSize_ = nullptr;
  QCheckBox* wrapTextCheck_ = nullptr;
  QCheckBox* chkStrFormat_ = nullptr;
  QCheckBox* chkCellFont_ = nullptr;
  QCheckBox* chkCellColor_ = nullptr;
  QCheckBox* chkAlignments_ = nullptr;
  QComboBox* cbFileExitCombo_ = nullptr;
  QLineEdit* edSheetName_ = nullptr;
  QSpinBox* edSheetNum_ = nullptr;
  QLineEdit* advDirectoryEdit1_ = nullptr;
  QLabel* pgsPanel_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;
  QComboBox* sheetAdvComboBox1_ = nullptr;
  QCheckBox* sheetAllCheckBox1_ = nullptr;
  QLineEdit* edXLFileName_ = nullptr;
  QPushButton* okBtn_ = nullptr;
  QPushButton* closeBtn_ = nullptr;
};

}  // namespace kestrova::ui
