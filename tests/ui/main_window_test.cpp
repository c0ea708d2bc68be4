/*
 * Drives the main window through a fixture that builds a fresh temporary workspace and settings
 * file for each test, then constructs the window with an injected prompter, screening, score book,
 * argument list and year. Open only constructs the window. Start also sizes and shows it, then
 * waits for the deferred start-up step that picks a mode from the arguments, writes the program
 * name and sets tab visibility. The scripted prompter answers in place of message boxes, so each
 * test queues its answers before the call that asks. Teardown destroys the window before removing
 * the folder, because destruction writes view settings into it.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/settings_keys.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"
#include "ui/login_page.h"
#include "ui/score_page.h"
#include "ui/screening_page.h"
#include "ui/sheet_view.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace keys = kestrova::app::settings;
using kestrova::ui::MainWindow;
using kestrova::ui::ScorePage;
using kestrova::ui::ScreeningPage;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test name, so concurrent runs and consecutive tests
    // get separate workspaces. remove_all clears anything left by an earlier run that stopped
    // early.
    dir_ = fs::temp_directory_path() / ("kestrova-mw-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ini");
    workspace_ = std::make_unique<ka::Workspace>(dir_);
    // The settings object is bound to the workspace's settings path, so the window and the test
    // read and write one ini file.
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
  }
  void TearDown() override {
    // The window goes first: its destructor writes view settings into the ini file under dir_,
    // which must still exist at that point.
    window_.reset();
    fs::remove_all(dir_);
  }
  MainWindow& Open(std::vector<std::string> args = {}, int year = 2025) {
    // The year is a parameter rather than read from the clock, so the year list and the early-date
    // warning come out the same on every run.
    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, prompter_, screening_, scoreBook_, std::move(args), year);
    return *window_;
  }
  // Shows the window and waits for the deferred start-up step.
  MainWindow& Start(std::vector<std::string> args = {}, int year = 2025) {
    auto& w = Open(std::move(args), year);
    w.resize(1280, 800);
    w.show();
    // qWaitFor spins the event loop for up to 2000 ms. EXPECT rather than ASSERT lets the test
    // continue and fail on its own checks if the step never finishes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.startupStepDone(); }, 2000));
    return w;
  }
  // Copies the combo entries in display order, so a whole list can be compared in one expectation.
  static QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  fs::path dir_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  kestrova::test::ScriptedPrompter prompter_;
  kestrova::screening::Screening screening_;
  kestrova::scores::ScoreBook scoreBook_;  // outlives the window, as in the program
  // Reset explicitly in TearDown. Members are destroyed in reverse order anyway, so the window
  // would still go before scoreBook_ and settings_.
  std::unique_ptr<MainWindow> window_;
};

// The pages let go of the sheets they show when the window goes, as at the
// program's end: the sheets belong to main and are still there then.
TEST_F(MainWindowTest, ClosingTheWindowLeavesTheSheetsItShowedWhole) {
  Start();
  // Start wires the adjusted-score page to the sheet's checkbox callback. Destroying the window
  // must clear that callback and leave the sheet usable.
  ASSERT_TRUE(static_cast<bool>(scoreBook_.subjectRoles.OnCheckBoxClick)) << "the adjusted-score page listens";
  window_.reset();
  EXPECT_FALSE(static_cast<bool>(scoreBook_.subjectRoles.OnCheckBoxClick));
  scoreBook_.subjectRoles.SetCells(0, 0, "still here");
  EXPECT_EQ(scoreBook_.subjectRoles.Cells(0, 0), "still here");
}

TEST_F(MainWindowTest, YearListRunsFromNextYearWithTheStoredYearSelected) {
  auto& w = Open({}, 2025);
  // For 2025 the list begins one year ahead (2026) and runs down five entries to 2022. With no
  // stored year, the given year is selected and nothing is asked.
  EXPECT_EQ(Items(w.yearCombo()), (QStringList{"2026", "2025", "2024", "2023", "2022"}));
  EXPECT_EQ(w.yearCombo()->currentText(), "2025");
  EXPECT_TRUE(prompter_.Calls().empty());
  window_.reset();

  // A stored SysYear overrides the given year as the selection.
  settings_->WriteInteger("ProgramInfo", "SysYear", 2023);
  EXPECT_EQ(Open({}, 2025).yearCombo()->currentText(), "2023");
}

TEST_F(MainWindowTest, ADateBeforeTheFirstExamYearIsReported) {
  // A year of 2021 makes the constructor report the date once, as a plain message, before any show
  // or start-up step.
  Open({}, 2021);
  ASSERT_EQ(prompter_.Messages(), (std::vector<std::string>{"시스템 날짜를 오늘 날짜로 변경 하세요"}));
  EXPECT_EQ(prompter_.Calls()[0].kind, kestrova::test::PromptCall::Kind::PlainMessage);
}

TEST_F(MainWindowTest, SingleYearInstallationOffersOnlyThisYear) {
  // UserMode 1 narrows the year list to the given year alone and hides score merging at
  // construction.
  settings_->WriteInteger("ProgramInfo", "UserMode", 1);
  auto& w = Open({}, 2025);
  EXPECT_EQ(Items(w.yearCombo()), (QStringList{"2025"}));
  EXPECT_TRUE(w.loginPage()->scoreButton()->isHidden());
  // The start-up step decides again from the project title: no fire-service
  // project of a regional edition, so score merging is offered after all.
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.startupStepDone(); }, 2000));
  // Button visibility is decided twice: once in the constructor and again in the start-up step,
  // and the later decision wins.
  EXPECT_FALSE(w.loginPage()->scoreButton()->isHidden());
  EXPECT_TRUE(w.loginPage()->documentButton()->isHidden());
}

TEST_F(MainWindowTest, StartupOnTheLoginPageWritesTheProgramNameAndOffersTheRightEntry) {
  // From this project title the window derives the region name and shows the document entry
  // instead of score merging.
  settings_->WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
  auto& w = Start();
  EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kLoginPage);
  EXPECT_EQ(settings_->ReadString("ProgramInfo", "ProgramName", ""), "Kestrova.exe");
  EXPECT_EQ(w.regionName(), "Aldren도");
  EXPECT_FALSE(w.loginPage()->documentButton()->isHidden());
  EXPECT_TRUE(w.loginPage()->scoreButton()->isHidden());
  // Without arguments, the first three menu tabs and the year combo stay hidden after start-up.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.menuPages()->isTabVisible(i));
  EXPECT_EQ(w.statusPanel(2)->text(), "Ver23.05.16.01  ");
  EXPECT_TRUE(w.yearCombo()->isHidden());
}

TEST_F(MainWindowTest, WrittenTestModeOpensTheScorePageWithoutLoading) {
  // TJUM as the only argument opens the written-test tab and queues no raw-score file.
  auto& w = Start({"TJUM"});
  EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kScorePage);
  EXPECT_EQ(w.scorePage()->pages()->currentIndex(), ScorePage::kWritten);
  EXPECT_FALSE(w.scorePage()->pages()->isTabVisible(ScorePage::kAdjusted));
  EXPECT_FALSE(w.scorePage()->pendingRawScoreFile());
}

TEST_F(MainWindowTest, RawScoreModeShowsOnlyTheAdjustedPageAndLoadsTheDataFile) {
  fs::create_directories(dir_ / "exam");
  // The data file exists so that PJUM mode has something to queue. DataDir is stored with a
  // trailing slash.
  std::ofstream(dir_ / "exam" / "KestrovaData.csv") << "a,b\r\n";
  settings_->WriteString("ProgramInfo", "DataDir", (dir_ / "exam").string() + "/");
  auto& w = Start({"PJUM"});
  auto* pages = w.scorePage()->pages();
  EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kScorePage);
  EXPECT_EQ(pages->currentIndex(), ScorePage::kAdjusted);
  EXPECT_TRUE(pages->isTabVisible(ScorePage::kAdjusted));
  // The loop starts at 1, which treats the adjusted tab as index 0; every tab after it must be
  // hidden.
  for (int i = 1; i < pages->count(); ++i) EXPECT_FALSE(pages->isTabVisible(i)) << i;
  ASSERT_TRUE(w.scorePage()->pendingRawScoreFile());
  EXPECT_EQ(*w.scorePage()->pendingRawScoreFile(), dir_ / "exam" / "KestrovaData.csv");
}

TEST_F(MainWindowTest, AFilePathOnTheCommandLineIsLoadedOnTheScorePage) {
  const auto file = dir_ / "raw.csv";
  std::ofstream(file) << "a,b\r\n";
  // An existing path as the only argument is queued for loading instead of being read as a mode.
  auto& w = Start({file.string()});
  EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kScorePage);
  ASSERT_TRUE(w.scorePage()->pendingRawScoreFile());
  EXPECT_EQ(*w.scorePage()->pendingRawScoreFile(), file);
}

// A score file opened with the program (the desktop passes its path): the
// adjusted-score page comes up with the file loaded, the other score tabs
// stay. A text that names no file keeps its meaning: the DataDir file is
// loaded behind the written-test sheet.
TEST_F(MainWindowTest, AScoreFileOpenedWithTheProgramIsShownLoadedOnTheAdjustedPage) {
  fs::create_directories(dir_ / "exam");
  // The DataDir file holds the same demo data, so the fallback case must show the same rows as the
  // direct cases.
  fs::copy_file(kestrova::test::kDemoYear / "raw.csv", dir_ / "exam" / "KestrovaData.csv");
  settings_->WriteString("ProgramInfo", "DataDir", (dir_ / "exam").string() + "/");
  const struct {
    std::string arg;
    int tab;
  } cases[] = {
      {(kestrova::test::kDemoYear / "raw.csv").string(), ScorePage::kAdjusted},
      {(kestrova::test::kDemoYear / "raw.xlsx").string(), ScorePage::kAdjusted},
      {"no-such-file.xlsx", ScorePage::kWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    // rawScores lives in the fixture and outlives each window, so it is cleared per case;
    // otherwise a row count could carry over from an earlier case.
    scoreBook_.rawScores.Clear();
    auto& w = Start({c.arg});
    auto* pages = w.scorePage()->pages();
    EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kScorePage);
    EXPECT_EQ(pages->currentIndex(), c.tab);
    EXPECT_EQ(pages->isTabVisible(ScorePage::kAdjusted), c.tab == ScorePage::kAdjusted);
    EXPECT_TRUE(pages->isTabVisible(ScorePage::kWritten));
    // The 300 demo applicants, first one on the first data row.
    EXPECT_EQ(scoreBook_.rawScores.RowCount(), 301);
    EXPECT_EQ(scoreBook_.rawScores.Cells(1, 1), "251110100001");
    EXPECT_TRUE(prompter_.Messages().empty());
    // The old window is destroyed before the next Start builds a new one.
    window_.reset();
  }
}

TEST_F(MainWindowTest, AdminTokenInTheFirstArgumentShowsTheHiddenTabs) {
  const struct {
    std::vector<std::string> args;
    bool tabsShown;
  } cases[] = {
      {{}, false},
      {{"x-vapo37"}, true},
      {{"x", "vapo37"}, false},
  };
  // Only the token inside the first argument reveals the hidden tabs. The same token as a second
  // argument does not, yet any argument at all skips the start-up step.
  for (const auto& c : cases) {
    auto& w = Start(c.args);
    auto* doc = w.screeningPage()->pages();
    for (int i = ScreeningPage::kPhysical; i < ScreeningPage::kTabCount; ++i)
      EXPECT_EQ(doc->isTabVisible(i), c.tabsShown) << i;
    EXPECT_TRUE(doc->isTabVisible(ScreeningPage::kRoster));
    EXPECT_EQ(w.scorePage()->pages()->isTabVisible(ScorePage::kScratch), c.tabsShown);
    // The token anywhere suppresses the start-up step: no mode, no write.
    const bool tokenAnywhere = !c.args.empty();
    EXPECT_EQ(settings_->ReadString("ProgramInfo", "ProgramName", "") == "Kestrova.exe", !tokenAnywhere);
    EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kLoginPage);
    window_.reset();
    // Removing the settings file keeps a ProgramName written by one case from satisfying the next
    // case's check.
    fs::remove(workspace_->SettingsFilePath());
  }
}

TEST_F(MainWindowTest, AnotherAdminTokenCanBeSet) {
  // A stored AdminToken takes the place of the built-in token.
  settings_->WriteString("ProgramInfo", "AdminToken", "other-key");
  auto& w = Start({"other-key"});
  EXPECT_TRUE(w.screeningPage()->pages()->isTabVisible(ScreeningPage::kSettings));
}

TEST_F(MainWindowTest, ClosingAsksAndNoKeepsTheWindowOpen) {
  auto& w = Start();
  // Close asks once. A No makes close() return false and leaves the window visible.
  prompter_.WillAnswerNo();
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  const auto* asked = prompter_.Find(kestrova::test::PromptCall::Kind::AskYesNo, "종료 하시겠습니까?");
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->caption, "종료");
  EXPECT_EQ(asked->icon, ka::Prompter::Icon::Information);
  prompter_.WillAnswerYes();
  EXPECT_TRUE(w.close());
}

TEST_F(MainWindowTest, MenuExitAsksTwice) {
  auto& w = Start();
  // Menu exit asks two questions. Yes followed by No asks both and still leaves the window open.
  prompter_.WillAnswerYes().WillAnswerNo();
  w.N12Click();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(prompter_.CallsOf(kestrova::test::PromptCall::Kind::AskYesNo).size(), 2u);
  prompter_.WillAnswerNo();
  w.N12Click();  // No to the first question: no close request at all
  EXPECT_EQ(prompter_.CallsOf(kestrova::test::PromptCall::Kind::AskYesNo).size(), 3u);
  // Yes to both questions reaches a close request, which the earlier close test answers with Yes,
  // and the window hides.
  prompter_.WillAnswerYes().WillAnswerYes();
  w.N12Click();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, DestructionWritesTheViewSettings) {
  auto& w = Open();
  // Destruction stores the applicant row, the sync checkbox and every source-column combo index.
  // Combos without a selection store -1, and box 2 is written under the key numbered 2.
  w.screening().applicants.SetRow(7);
  w.findChild<QCheckBox*>("SyncCheckBox")->setChecked(true);
  w.scorePage()->sourceColumnBox(2)->addItems({"a", "b"});
  w.scorePage()->sourceColumnBox(2)->setCurrentIndex(1);
  window_.reset();
  EXPECT_EQ(settings_->ReadInteger("JumsuView", "StuGrid1Row", 0), 7);
  EXPECT_TRUE(settings_->ReadBool("JumsuView", "SyncCheckBox", false));
  EXPECT_EQ(settings_->ReadInteger("JumsuView", "JumColComboBox1", 0), -1);
  EXPECT_EQ(settings_->ReadInteger("JumsuView", "JumColComboBox2", 0), 1);
  EXPECT_EQ(settings_->ReadInteger("JumsuView", "JumColComboBox5", 0), -1);
}

TEST_F(MainWindowTest, ScorePageChangeShowsTheSheetsRowCount) {
  auto& w = Start({"TJUM"});
  // sheets[1] backs the fitness tab. The status panel shows the row count minus the fixed rows: 11
  // - 1 = 10, and for the final sheet 4 rows give 3.
  auto& sheet = w.scoreBook().sheets[1];
  sheet.SetRowCount(11);
  sheet.SetFixedRows(1);
  w.scorePage()->pages()->setCurrentIndex(ScorePage::kFitness);
  EXPECT_EQ(w.statusPanel(0)->text(), "10");
  w.scoreBook().finalSheet.SetRowCount(4);
  w.scorePage()->pages()->setCurrentIndex(ScorePage::kFinal);
  EXPECT_EQ(w.statusPanel(0)->text(), "3");
  w.scorePage()->pages()->setCurrentIndex(ScorePage::kScratch);
  // The scratch tab has no sheet count, so the panel is cleared.
  EXPECT_EQ(w.statusPanel(0)->text(), "");
}

TEST_F(MainWindowTest, SearchCheckBoxShowsTheSearchBarOfEverySheet) {
  auto& w = Start({"TJUM"});
  w.findChild<QCheckBox*>("CheckBox2")->setChecked(true);
  // findChildren searches the whole widget tree, so sheet views on tabs not currently shown are
  // checked too.
  const auto views = w.findChildren<kestrova::ui::SheetView*>();
  ASSERT_FALSE(views.isEmpty());
  for (auto* v : views) EXPECT_TRUE(v->SearchBarVisible()) << v->objectName().toStdString();
}

TEST_F(MainWindowTest, Screenshots) {
  const fs::path out = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(out);
  auto& w = Start();
  // The short wait lets pending paint events run before the grab.
  QTest::qWait(50);
  EXPECT_TRUE(w.grab().save(QString::fromStdString((out / "login_page.png").string())));
  window_.reset();

  auto& s = Start({"TJUM"});
  auto& sheet = s.scoreBook().sheets[0];
  sheet.SetColCount(6);
  sheet.SetRowCount(6);
  sheet.SetRows(0, {"응시번호", "성명", "성별", "응시지역", "응시분야", "총점"});
  sheet.SetRows(1, {"10001", "홍길동", "남", "Aldren도", "소방", "87.5"});
  sheet.SetRows(2, {"10002", "김영희", "여", "Mirevo도", "구급", "91.25"});
  // Refresh pushes the new sheet contents into the view, so the screenshot shows them.
  s.scorePage()->sheetView(ScorePage::kWritten)->Refresh();
  QTest::qWait(50);
  EXPECT_TRUE(s.grab().save(QString::fromStdString((out / "score_page.png").string())));
  s.scorePage()->pages()->setCurrentIndex(ScorePage::kFinal);
  QTest::qWait(50);
  EXPECT_TRUE(s.grab().save(QString::fromStdString((out / "final_page.png").string())));
}

}  // namespace
