#pragma once

#include <QWidget>
#include <filesystem>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "app/save_as.h"
#include "app/workspace.h"
#include "record/processing_record.h"
#include "screening/roster.h"
#include "screening/screening.h"

class QComboBox;
class QAction;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;

namespace kestrova::ui {

class ConfirmationCommands;
class EvaluationPage;
class SheetView;

// Page 1 of the top-level pages: the document-screening work. The pages
// "응시생명렬" (roster) and "채용분야" (field sheet) are its own; the sheets
// live in the Screening, which outlives the page.
class ScreeningPage : public QWidget {
  Q_OBJECT

 public:
  // Page indexes of AdvPageControl1.
  enum Tab {
    kRoster = 0,        // 응시생명렬
    kFields = 1,        // 채용분야
    kEvaluation = 2,    // 서류전형 자료 입력
    kSearch = 3,        // 서류전형 평가표 검색
    kPhysical = 4,      // 신체검사및서류전형 (administrator)
    kFinal = 5,         // 최종점수 (administrator)
    kScratch = 6,       // imsiSheet (administrator)
    kSettings = 7,      // 환경설정 (administrator)
    kTabCount = 8,
  };

  ScreeningPage(screening::Screening& screening, app::Workspace& workspace, app::IniFile& settings,
                app::Prompter& prompter, QWidget* parent = nullptr);
  ~ScreeningPage() override;

  QTabWidget* pages() const { return advPageControl1_; }

  // --- the year change --------------------------------------------------------
  // Before anything else of a new year, whichever main page is open: its
  // number layout and empty roster and field sheets.
  void BeginYear(int year);
  // The document page's part: the period text, the template, the field
  // sheet's rows, and the roster reloaded and processed.
  void yearComboChange(int year);

  // --- handlers ----------------------------------------------------------------
  // The roster routine; the mode is the button's tag (0 import, 1 reload and
  // process, 2 process the grid as it is).
  void StuOpenButtonClick();
  // "저장하기" of the roster page.
  void AdvToolButton15Click();
  // "저장하기" of the field page.
  void AdvToolButton12Click();
  // "서버데이터 불러오기": the server's zip of records, unpacked through the
  // archive window and filed under the applicants' fields.
  void AdvToolButton31Click();

  // "입력용 배포파일": an input package of the programs, the settings, the
  // template, the roster and the field sheet, written into a chosen folder.
  void AdvToolButton11Click();
  // "서버 설정 불러오기": the server's requirement table applied to the field
  // sheet; saved when the user says so.
  void AdvToolButton32Click();
  // "서류전형 확인자료 저장": the table of the search page offered as a file.
  void AdvToolButton18Click();

  // Where the commands of the document pages are recorded (saves, merges,
  // consolidations, packages).
  void SetRecorder(const record::Recorder& recorder);
  // The folder the input package takes the programs from (the running
  // program's own by default).
  void SetProgramFolder(std::filesystem::path folder) { programFolder_ = std::move(folder); }

  // "서류검토결과" of the search page: the review summary of the year's
  // fields in the helper dialog, then offered for saving once confirmed.
  app::SaveResult AdvToolButton28Click();

  // The region of the installation's project (RegionName), for report titles.
  void SetRegionName(std::string name) { regionName_ = std::move(name); }

  // The pop-up menu AdvPopupMenu2 of the roster grids and the field sheet;
  // its target is the grid named by the hint of its item MenuName2.
  void N21Click();        // "복사하기"
  void PasteMenuClick();  // "붙여넣기"
  void N28Click();        // "검색": the input box and the column search
  SheetView* MenuTargetView() const;
  QMenu* advPopupMenu2() const { return advPopupMenu2_; }

  // A field chosen on "서류전형 평가표 검색": its consolidated table (or the
  // file the merge-back left in the box's hint) into docGrid2; the box's tag
  // becomes -1 when there is none.
  void MojipComboBox1Change();
  // The hidden "불러오기" buttons and the print menu's "통합파일 병합": a
  // consolidated table chosen and merged back into the field's records.
  void AdvToolButton19Click();


  // Runs the roster routine in a mode: sets the button's tag, calls the
  // routine and puts the tag back to 0.
  void RunRosterRoutine(screening::RosterMode mode);

  // Shows every sheet of the two pages as it is now.
  void RefreshSheets();

  SheetView* studentGrid() const { return studentGrid_; }
  SheetView* advGrid11() const { return advGrid11_; }
  SheetView* stuKeyNumnberGrid() const { return stuKeyNumnberGrid_; }
  EvaluationPage* evaluationPage() const { return evaluationPage_; }
  // The confirmation documents of the data-entry and search pages.
  ConfirmationCommands* confirmationCommands() const { return confirmationCommands_; }
  QComboBox* mojipComboBox() const;
  QComboBox* mojipComboBox1() const { return mojipComboBox1_; }
  SheetView* docGrid2() const { return docGrid2_; }
  QLineEdit* advEdit7() const;

 signals:
  void closeRequested();
  // A field was selected in MojipComboBox after a field-sheet save: the
  // evaluation page rebuilds its sheet.
  void fieldChangeRequested();

 private:
  QWidget* BuildRosterPage(QWidget* page);
  QWidget* BuildFieldPage(QWidget* page);
  void BuildEvaluationBars();
  void BuildAdministratorBars();
  screening::RosterFiles Files() const;
  grid::SheetGrid::TextMeasure Measure() const;
  void ImportRoster();
  void ProcessRoster(screening::RosterMode mode);
  void FillFieldLists();
  void RenameRosterHeader(int col);
  void BuildPopupMenu();
  void SetMenuTarget(screening::MenuTarget target);

  screening::Screening& screening_;
  app::Workspace& workspace_;
  app::IniFile& settings_;
  app::Prompter& prompter_;
  int year_ = 0;
  record::Recorder recorder_;
  std::filesystem::path programFolder_;
  std::string regionName_;

  QTabWidget* advPageControl1_ = nullptr;
  QToolButton* stuOpenButton_ = nullptr;
  SheetView* studentGrid_ = nullptr;
  SheetView* stuGridOpt_ = nullptr;
  SheetView* stuKeyNumnberGrid_ = nullptr;
  SheetView* advGrid11_ = nullptr;
  SheetView* docFormGrid_ = nullptr;
  SheetView* imsiGrid1_ = nullptr;
  EvaluationPage* evaluationPage_ = nullptr;
  QComboBox* mojipComboBox1_ = nullptr;
  ConfirmationCommands* confirmationCommands_ = nullptr;
  SheetView* docGrid2_ = nullptr;
  QMenu* advPopupMenu2_ = nullptr;
  QAction* menuName2_ = nullptr;
};

}  // namespace kestrova::ui
