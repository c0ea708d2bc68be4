// The score page driven offscreen: a demo file loaded with its button, the
// status text of a chosen cell, the document page's load button, the restore
// after a restart, the adjusted-score choice and the menu loader.
#include "ui/score_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace ks = kestrova::scores;
using kestrova::grid::SheetGrid;
using kestrova::test::PromptCall;
using kestrova::test::ScriptedPrompter;
using kestrova::ui::MainWindow;
using kestrova::ui::ScorePage;
using kestrova::ui::SheetView;

namespace {

// The demo workbooks for year 2025 are read from the source resources folder. Every load in these
// tests answers the open-file prompt with one of them through the scripted prompter.
const fs::path kDemo = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025";

// Copies each row's texts, row 0 first, into plain string vectors. Two sheets can then be compared
// with one EXPECT_EQ that prints the cells on failure. The strings are copied, so a snapshot stays
// usable after the window that filled the grid is destroyed.
std::vector<std::vector<std::string>> Cells(const SheetGrid& g) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < g.RowCount(); ++r) rows.push_back(g.Rows(r).Items());
  return rows;
}

// Each test gets its own temporary workspace folder, named by process id and test name, so
// concurrent runs and leftovers of a failed run never share cache or settings files. The window is
// built only when a test calls Open.
class ScorePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrova-scorepage-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing the folder first means that a check such as fs::exists(Cache(...)) sees only files
    // written by this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ini");
    workspace_ = std::make_unique<ka::Workspace>(dir_);
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
  }
  // The window goes first because it was given references to the prompter, workspace and settings,
  // and it writes its view settings as it is destroyed. Both of those must happen while the
  // prompter and the folder still exist.
  void TearDown() override {
    window_.reset();
    prompter_.reset();
    fs::remove_all(dir_);
  }
  // A fresh window logged in with the score entry (no password is set), so
  // that the year change has run on the score page.
  MainWindow& Open() {
    // The old window is destroyed before its prompter is replaced, so no window outlives the
    // prompter it was built with.
    window_.reset();
    prompter_ = std::make_unique<ScriptedPrompter>();
    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, *prompter_, screening_, scoreBook_, std::vector<std::string>{}, 2025);
    window_->resize(1280, 800);
    window_->show();
    // Startup runs through the event loop. Waiting up to two seconds for startupStepDone keeps the
    // test from clicking the login page before it is ready.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->startupStepDone(); }, 2000));
    window_->loginPage()->scoreButton()->click();
    EXPECT_TRUE(window_->loggedIn()) << prompter_->Transcript();
    return *window_;
  }
  template <typename T>
  T* Find(const char* name) {
    // Looks the widget up by object name anywhere under the window. A missing widget is reported
    // by name, and nullptr is still returned.
    T* w = window_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A grid's cache is a CSV named after the grid, in the Temp folder of the document data
  // directory. For example, AdvGrid1 gives DocDataDir()/Temp/AdvGrid1.csv.
  fs::path Cache(const char* grid) const { return workspace_->DocDataDir() / "Temp" / (std::string(grid) + ".csv"); }

  fs::path dir_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  std::unique_ptr<ScriptedPrompter> prompter_;
  kestrova::screening::Screening screening_;
  kestrova::scores::ScoreBook scoreBook_;  // outlives the window, as in the program
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ScorePageTest, ADemoFileLoadedWithItsButtonIsMappedShownAndCached) {
  auto& w = Open();
  // The next open-file prompt is answered with written.xlsx and filter index 2. Counting from 1 in
  // the filter string checked below, index 2 is the XLSX entry; index 3, used later, is CSV.
  prompter_->WillOpen(kDemo / "written.xlsx", 2);
  Find<QToolButton>("AdvToolButton9")->click();

  const auto opens = prompter_->CallsOf(PromptCall::Kind::OpenFile);
  ASSERT_EQ(opens.size(), 1u);
  // The four formats must stay in this order, because the index returned with the file chooses
  // among them.
  EXPECT_EQ(opens[0].text, "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods");
  EXPECT_EQ(opens[0].number, 2);
  // No message box means the load ran through without an error or warning.
  EXPECT_TRUE(prompter_->Messages().empty()) << prompter_->Transcript();

  EXPECT_EQ(w.scorePage()->pages()->currentIndex(), ScorePage::kWritten);
  // The written sheet holds 304 rows, 4 of them fixed. That leaves 300 data rows, the total shown
  // in the status text below.
  const SheetGrid& sheet = w.scoreBook().sheets[0];
  EXPECT_EQ(sheet.RowCount(), 304);
  EXPECT_EQ(sheet.FixedRows(), 4);
  auto* source = Find<QComboBox>("JumColComboBox1");
  ASSERT_EQ(source->count(), 18);
  // The source column is mapped to column 15. Its item data carries the number 15, and its caption
  // carries the column's header text.
  EXPECT_EQ(source->currentText(), "15번 컬럼(평균)");
  EXPECT_EQ(source->currentData().toInt(), 15);
  auto* passFail = Find<QComboBox>("JumColComboBox11");
  EXPECT_EQ(passFail->count(), 18);
  // The pass/fail combo is filled with the same 18 entries but starts with no choice (-1).
  EXPECT_EQ(passFail->currentIndex(), -1);
  auto* part = Find<QComboBox>("PartAdvComboBox");
  EXPECT_EQ(part->count(), 18);
  EXPECT_TRUE(part->isHidden());
  // The data-start spin box follows the sheet's 4 fixed rows.
  EXPECT_EQ(Find<QSpinBox>("DataStartSpin")->value(), 4);
  EXPECT_EQ(Find<SheetView>("sunbalGrid1")->model()->rowCount(), 17);
  EXPECT_EQ(Find<SheetView>("columntGrid")->model()->rowCount(), 19);
  EXPECT_TRUE(fs::exists(Cache("AdvGrid1")));

  // A chosen cell: its data row of all data rows.
  auto* view = Find<SheetView>("AdvGrid1");
  // Model row 10 lies below the 4 fixed rows, so it is data row 10 − 4 + 1 = 7. The 300 is 304 −
  // 4.
  view->tableView()->setCurrentIndex(view->model()->index(10, 2));
  EXPECT_EQ(w.statusPanel(0)->text(), "7 / 300");

  // The document page's administrator button loads with its tag, 4.
  prompter_->WillOpen(kDemo / "bonus.csv", 3);
  // The bonus file goes to sheets[3], the fourth sheet, and only that sheet's grid, AdvGrid4, gets
  // a cache file.
  Find<QToolButton>("AdvToolButton22")->click();
  EXPECT_EQ(w.scorePage()->pages()->currentIndex(), ScorePage::kBonus);
  EXPECT_EQ(w.scoreBook().sheets[3].RowCount(), 53);
  EXPECT_EQ(Find<QComboBox>("JumColComboBox4")->currentText(), "4번 컬럼(산정결과)");
  EXPECT_TRUE(fs::exists(Cache("AdvGrid4")));
}

TEST_F(ScorePageTest, TheCachedSheetsAndChosenColumnsComeBackAfterARestart) {
  auto& first = Open();
  // The sync check box is visible after a fresh login, before any load.
  EXPECT_FALSE(Find<QCheckBox>("SyncCheckBox")->isHidden());
  // The two answers are queued in click order. The first button takes written.csv (CSV, index 3),
  // and the second takes interview.xlsx (XLSX, index 2).
  prompter_->WillOpen(kDemo / "written.csv", 3).WillOpen(kDemo / "interview.xlsx", 2);
  Find<QToolButton>("AdvToolButton9")->click();
  Find<QToolButton>("AdvToolButton17")->click();
  ASSERT_TRUE(prompter_->Messages().empty()) << prompter_->Transcript();
  // A column picked by hand, which the kept-in-step restart must bring back.
  Find<QComboBox>("JumColComboBox1")->setCurrentIndex(14);
  // These snapshots are copies, so they stay valid when the window that filled the sheets is
  // reset.
  const auto written = Cells(first.scoreBook().sheets[0]);
  const auto interview = Cells(first.scoreBook().sheets[2]);
  const auto quota = Cells(first.scoreBook().quota);
  first.scoreBook().finalSheet.SetCells(0, 1, "중부권_공채(남)");
  // The change is written straight into TJumGrid's cache file, so the kept-in-step restart is
  // expected to read it back from there.
  first.scoreBook().finalSheet.SaveToCSV(Cache("TJumGrid"));

  struct Case {
    const char* name;
    bool sync;
  };
  // Both cases reuse the same workspace, so the cache files from the first window are still on
  // disk when sync is off. The second case therefore shows that those files are left unread.
  for (const Case c : {Case{"kept in step", true}, Case{"not kept", false}}) {
    SCOPED_TRACE(c.name);
    // Destroying the window first lets its own settings writes finish. Only then is SyncCheckBox
    // set, so the next window reads this value.
    window_.reset();  // it writes its view settings as it goes
    settings_->WriteBool("JumsuView", "SyncCheckBox", c.sync);
    auto& w = Open();
    EXPECT_EQ(Find<QCheckBox>("SyncCheckBox")->isChecked(), c.sync);
    if (c.sync) {
      EXPECT_EQ(Cells(w.scoreBook().sheets[0]), written);
      EXPECT_EQ(Cells(w.scoreBook().sheets[2]), interview);
      EXPECT_EQ(Cells(w.scoreBook().quota), quota);
      EXPECT_EQ(Find<QComboBox>("JumColComboBox1")->currentIndex(), 14);
      EXPECT_EQ(Find<QComboBox>("JumColComboBox3")->currentText(), "5번 컬럼(취득점수)");
      EXPECT_EQ(w.scoreBook().finalSheet.Cells(0, 1), "중부권_공채(남)");
      EXPECT_GT(Find<SheetView>("AdvGrid1")->grid().ColWidths(0), 64);  // fitted to the 12-digit numbers
    } else {
      // With sync off, each sheet is left at two rows instead of its cached contents.
      EXPECT_EQ(w.scoreBook().sheets[0].RowCount(), 2);
      EXPECT_EQ(w.scoreBook().sheets[2].RowCount(), 2);
      EXPECT_EQ(w.scoreBook().finalSheet.RowCount(), 2);
    }
    EXPECT_TRUE(prompter_->Messages().empty()) << prompter_->Transcript();
  }
}

TEST_F(ScorePageTest, OnceAdjustedScoresExistTheWrittenTestCanTakeThePageForWomen) {
  auto& w = Open();
  auto& book = w.scoreBook();
  // Setting adjustedTag to 1 makes adjusted scores present, and adjusted[3] is filled as the
  // women's table. The written load button then asks for a source in a dialog instead of prompting
  // for a file.
  book.adjustedTag = 1;
  SheetGrid& women = book.adjusted[3];
  women.SetColCount(3);
  women.SetRowCount(3);
  // One fixed header row, leaving two data rows.
  women.SetFixedRows(1);
  women.SetRows(0, {"응시번호", "총점", "평균"});
  women.SetRows(1, {"2001", "350", "70"});
  women.SetRows(2, {"2002", "300", "60"});

  QString label;
  // Clicking the button blocks in the modal dialog. A 10 ms timer therefore polls for the active
  // modal widget and answers it from inside that loop.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Ticks that fire before the dialog is up find nothing and wait for the next tick.
    if (!dialog) return;
    // The timer is stopped at once, so a later tick cannot act on some other modal dialog.
    answer.stop();
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->text().contains(QStringLiteral("선택"))) label = l->text();
    auto* choices = dialog->findChild<QComboBox*>("SheetAdvComboBox1");
    EXPECT_EQ(choices->count(), 3);
    // The first of the three choices, the file, is preselected.
    EXPECT_EQ(choices->currentText(), "엑셀파일");
    choices->setCurrentIndex(2);  // 여
    dialog->findChild<QPushButton*>("OkBtn")->click();
  });
  answer.start(10);
  Find<QToolButton>("AdvToolButton9")->click();
  // Stopped again in case the dialog never appeared, so the timer cannot fire after the test.
  answer.stop();

  EXPECT_EQ(label, "불러올 자료를 선택 하세요!");
  // No open-file prompt: the data came from the adjusted table.
  EXPECT_TRUE(prompter_->CallsOf(PromptCall::Kind::OpenFile).empty());
  EXPECT_EQ(Cells(book.sheets[0]), Cells(women));
  // The 평균 header sits at column 2 of the women's table, counting from 0, so the source combo
  // points at column 2.
  EXPECT_EQ(Find<QComboBox>("JumColComboBox1")->currentText(), "2번 컬럼(평균)");
  // A sheet taken from the adjusted scores is not cached.
  EXPECT_FALSE(fs::exists(Cache("AdvGrid1")));
}

TEST_F(ScorePageTest, TheMenuLoaderShowsTheWorkbookAsItIs) {
  auto& w = Open();
  prompter_->WillOpen(kDemo / "fitness.xlsx", 2);
  // The menu action loads straight into the fitness page, sheets[1].
  Find<QAction>("N3")->trigger();
  EXPECT_EQ(w.scorePage()->pages()->currentIndex(), ScorePage::kFitness);
  EXPECT_EQ(w.scoreBook().sheets[1].RowCount(), 151);
  EXPECT_EQ(w.scoreBook().sheets[1].Cells(0, 2), "응시 번호");  // not mapped
  // No mapping is done, so the column combo stays empty and no cache is written.
  EXPECT_EQ(Find<QComboBox>("JumColComboBox2")->count(), 0);
  EXPECT_FALSE(fs::exists(Cache("AdvGrid2")));
}

}  // namespace
