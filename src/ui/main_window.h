#pragma once

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "app/startup.h"
#include "app/workspace.h"
#include "record/processing_record.h"
#include "scores/score_book.h"
#include "screening/screening.h"
#include "ui/web_launch.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kestrova::ui {

class LoginPage;
class RecordDialog;
class ScorePage;
class ScreeningPage;
class SheetView;

// The program's single window (TFsForm1): the top strip, the three top-level
// pages (login, document screening, scores), the status bar and the menus.
// It assembles the pages and runs the start-up and exit steps; the work
// itself lives in the pages and the domain.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Page indexes of AdvMenuPage.
  enum MenuPage { kLoginPage = 0, kScreeningPage = 1, kScorePage = 2 };

  // args are the command-line arguments without the program name;
  // currentYear is today's year (tests pass a fixed one). The screening
  // and score sheets belong to the caller: they must outlive the pages that
  // show them.
  MainWindow(app::Workspace& workspace, app::IniFile& settings, app::Prompter& prompter,
             screening::Screening& screening, scores::ScoreBook& scoreBook, std::vector<std::string> args,
             int currentYear, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The evaluation page's view settings as the login read them (JumsuView).
  struct ScreeningViewSettings {
    bool calendarCheck = false;  // CalendarCheck: dates entered with the calendar
    bool autoDataCheck = false;  // AutoDataCheck: automatic calculation
    int mojipComboBox = -1;      // MojipComboBox: the selected recruitment field
    int stuGrid1Row = 0;         // StuGrid1Row: the current applicant row
  };

  // The deferred start-up step; runs once, shortly after the first showing.
  void RunStartupStep();
  // Menu 종료: asks first, then requests the close (which asks again).
  void N12Click();

  // Both login buttons: checks the typed password and, when it is accepted,
  // opens page tag (1 document screening, 2 scores) and restores the last
  // working view. A refusal says why and leaves everything as it was.
  void LoginButton1Click(int tag);
  // Menu 기타 → 처리기록: the year's processing record with its "검증".
  void ShowProcessingRecord();
  // Run instead of the record dialog's exec() (tests look at it and close it).
  std::function<void(RecordDialog&)> recordDialogHook;
  // The "모드" of the record: the window, the version, the start-up mode.
  std::string RecordMode() const;

  // Menu 암호설정: sets or removes the installation password. Before a
  // successful login only an installation without a password may set one.
  void N13Click();
  // The year change: working folders of the year and type chosen, the year
  // remembered, then the active page's own part. Nothing while no year is
  // selected.
  void yearComboChange();

  bool loggedIn() const { return loggedIn_; }
  // What the last login read for the evaluation page's view.
  const ScreeningViewSettings& restoredViewSettings() const { return restoredView_; }

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  // Started at destruction when the tag asks for the updater.
  std::function<void()> updaterLauncher;
  // How the web pages of menu 기타 reach the browser (tests stand in for it).
  UrlOpener urlOpener = OpenWithDesktop;

  int userMode() const { return userMode_; }
  bool adminMode() const { return adminMode_; }
  const std::string& regionName() const { return regionName_; }
  const app::StartupCommand& startupCommand() const { return command_; }
  bool startupStepDone() const { return startupDone_; }
  const QString& openFilter() const { return openFilter_; }
  const QString& saveFilter() const { return saveFilter_; }

  QTabWidget* menuPages() const { return advMenuPage_; }
  LoginPage* loginPage() const { return loginPage_; }
  ScreeningPage* screeningPage() const { return screeningPage_; }
  ScorePage* scorePage() const { return scorePage_; }
  QComboBox* yearCombo() const { return yearCombo_; }
  QComboBox* typeCombo() const { return gubunComboBox_; }
  QLabel* statusPanel(int i) const { return statusPanels_[static_cast<std::size_t>(i)]; }
  QProgressBar* statusProgressBar() const { return statusProgressBar_; }

  scores::ScoreBook& scoreBook() { return scoreBook_; }
  screening::Screening& screening() { return screening_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTopStrip();
  void BuildMenus();
  void BuildStatusBar();
  void BuildProgressPanels();
  void FormCreate();
  void PlacePanels();
  void OnScorePageChanged();
  // Reads the evaluation page's view settings and applies what exists of the
  // page; returns what it read.
  ScreeningViewSettings RestoreScreeningViewSettings();
  // The year change's part for the document page (roster, recruitment fields).
  void OnDocumentYearChanged(int year);
  // The year change's part for the score page (the cached score sheets).
  void OnScoreYearChanged();
  // A cell chosen on a score sheet or the final sheet: status panel 0 shows
  // the data row and the number of data rows.
  void AdvGrid1SelectCell(SheetView* view, int row);
  // Whether the applicant roster has been processed (field codes built).
  bool RosterProcessed() const;

  app::Workspace& workspace_;
  app::IniFile& settings_;
  app::Prompter& prompter_;
  std::vector<std::string> args_;
  int currentYear_;

  screening::Screening& screening_;
  // Owned by main, like the screening sheets: the pages that refer to it are
  // destroyed after this window's members, by the QWidget destructor.
  scores::ScoreBook& scoreBook_;

  int tag_ = 0;
  int userMode_ = 0;
  bool adminMode_ = false;
  bool shown_ = false;
  bool startupDone_ = false;
  bool loggedIn_ = false;
  ScreeningViewSettings restoredView_;
  std::string regionName_;
  app::StartupCommand command_;
  QString openFilter_;
  QString saveFilter_;

  QFrame* panel1_ = nullptr;
  QComboBox* yearCombo_ = nullptr;
  QComboBox* gubunComboBox_ = nullptr;
  QCheckBox* syncCheckBox_ = nullptr;
  QCheckBox* checkBox2_ = nullptr;
  QToolButton* speedButton1_ = nullptr;
  QTabWidget* advMenuPage_ = nullptr;
  LoginPage* loginPage_ = nullptr;
  ScreeningPage* screeningPage_ = nullptr;
  ScorePage* scorePage_ = nullptr;
  std::array<QLabel*, 3> statusPanels_{};
  QProgressBar* statusProgressBar_ = nullptr;
  QLabel* progressPanel_ = nullptr;
  QFrame* pgsPanel1_ = nullptr;
  QTimer* timer1_ = nullptr;
};

}  // namespace kestrova::ui
