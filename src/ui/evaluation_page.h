#pragma once

#include <QWidget>
#include <filesystem>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "app/workspace.h"
#include "capture/scanner.h"
#include "record/processing_record.h"
#include "screening/screening.h"
#include "ui/sheet_view.h"

class QCheckBox;
class QComboBox;
class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

namespace kestrova::ui {

// The page "서류전형 자료 입력": the applicant list of the chosen
// recruitment field (StuGrid1, left), the evaluation sheet of the selected
// applicant (docGrid1), and the hidden printGrid. The sheets live in the
// Screening, which outlives the page.
class EvaluationPage : public QWidget {
  Q_OBJECT

 public:
  EvaluationPage(screening::Screening& screening, app::Workspace& workspace, app::IniFile& settings,
                 app::Prompter& prompter, QWidget* parent = nullptr);
  ~EvaluationPage() override;

  // The exam year the calculations use.
  void SetYear(int year) { year_ = year; }
  // New items for MojipComboBox, none selected; the field is forgotten.
  void FillFieldList(const QStringList& items);
  // CalendarCheck and AutoDataCheck as the settings hold them (at login).
  void RestoreChecks();
  // Shows the three sheets as they are now.
  void Refresh();

  // --- handlers ------------------------------------------------------------
  // The field change: setting written, sheet built for the field, applicant
  // list built and its first applicant shown.
  void MojipComboBoxChange();
  // A cell of StuGrid1 selected: the scan button takes the row's image
  // colour and the applicant is shown.
  void StuGrid1SelectCell(int col, int row);
  // Makes row the current row of StuGrid1 and shows that applicant.
  void SelectApplicant(int row);
  void StuGrid1CheckBoxClick(int col, int row, bool state);
  // The editor a cell of docGrid1 or printGrid takes.
  CellEditor docGrid1GetEditorType(SheetView* view, int col, int row);
  // Enter in docGrid1 or printGrid (the view that got the key).
  void docGrid1KeyDown(SheetView* view);
  void docGrid1CellsChanged();
  void CalendarCheckClick();
  void AutoDataCheckClick();
  // "문서스캔": the scan page for the current applicant, into the field's
  // document folder; the image marks follow what it wrote.
  void ScanImageButtonClick();
  // A double click in StuGrid1: the current applicant's scanned pages in the
  // viewer; nothing opens when there are none.
  void StuGrid1DblClickCell(int col, int row);

  // "저장하기" (and the menu's "저장하기", Ctrl+S): InputDate written, the
  // shown sheet saved as the applicant's record, the list's mark repainted.
  void dataSaveButtonClick();
  // The pop-up menu AdvPopupMenu1 of StuGrid1, docGrid1 and printGrid; its
  // target is the grid named by the hint of its item GridName.
  void N14Click() { dataSaveButtonClick(); }
  void N20Click();  // "복사하기"
  void N15Click();  // "붙여넣기"
  // "검색하기": on a department row of docGrid1 the department search (when
  // the university list exists), else the input box and the column search.
  void N27Click();
  // "삭제": the selected value cells of docGrid1 emptied, then the calculation.
  void N16Click();
  // The grid the menu works on: StuGrid1 or docGrid1 (also for printGrid).
  SheetView* MenuTargetView() const;
  QMenu* advPopupMenu1() const { return advPopupMenu1_; }

  // "통합파일생성": the field's records consolidated into docGrid2 and its
  // TData file, then offered as a workbook; docGrid2 is emptied afterwards.
  void AdvToolButton20Click();

  // The year's processing record, where saved records and consolidations
  // are entered.
  void SetRecorder(const record::Recorder& recorder) { recorder_ = recorder; }

  // The scanner the scan page uses (the SANE device by default).
  void SetScannerFactory(capture::ScannerFactory factory) { scannerFactory_ = std::move(factory); }

  QComboBox* mojipComboBox() const { return mojipComboBox_; }
  QLineEdit* advEdit7() const { return advEdit7_; }
  QCheckBox* calendarCheck() const { return calendarCheck_; }
  QCheckBox* autoDataCheck() const { return autoDataCheck_; }
  QToolButton* scanImageButton() const { return scanImageButton_; }
  QToolButton* dataSaveButton() const { return dataSaveButton_; }
  QToolButton* advToolButton20() const { return advToolButton20_; }
  SheetView* stuGrid1() const { return stuGrid1_; }
  SheetView* docGrid1() const { return docGrid1_; }
  SheetView* printGrid() const { return printGrid_; }
  // The folder of the selected field (empty before a field change).
  const std::filesystem::path& fieldDir() const { return fieldDir_; }

 signals:
  // docGrid2 (the records table the search page shows) was rebuilt here.
  void recordsReplaced();

 private:
  void BuildBar();
  void ConnectSheets();
  void FitApplicantList();
  void PaintScanCaption(int row);
  void BuildPopupMenu();
  void SetMenuTarget(screening::SheetMenuTarget target);
  void OpenDepartmentSearch(const std::string& university, const std::string& department);
  // The document folder (docImage) of the selected field; empty, after a
  // message, when the field code cannot name a folder.
  std::filesystem::path DocumentFolder();

  screening::Screening& screening_;
  app::Workspace& workspace_;
  app::IniFile& settings_;
  app::Prompter& prompter_;
  int year_ = 0;
  std::filesystem::path fieldDir_;
  capture::ScannerFactory scannerFactory_;
  record::Recorder recorder_;

  QComboBox* mojipComboBox_ = nullptr;
  QLineEdit* advEdit7_ = nullptr;
  QCheckBox* calendarCheck_ = nullptr;
  QCheckBox* autoDataCheck_ = nullptr;
  QToolButton* scanImageButton_ = nullptr;
  QToolButton* dataSaveButton_ = nullptr;
  QToolButton* advToolButton20_ = nullptr;
  SheetView* stuGrid1_ = nullptr;
  SheetView* docGrid1_ = nullptr;
  SheetView* printGrid_ = nullptr;
  QMenu* advPopupMenu1_ = nullptr;
  QAction* gridName_ = nullptr;
};

}  // namespace kestrova::ui
