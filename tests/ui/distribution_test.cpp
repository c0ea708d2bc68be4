// The data-moving commands of the document pages on the demo year: the
// consolidation and the search page's export (a refused overwrite leaves the
// old file), the server settings on the field page, and the input package,
// which is then started as a program of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "record/processing_record.h"
#include "screening/consolidation.h"
#include "screening/server_settings.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"
#include "text/atomic_file.h"
#include "ui/evaluation_page.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/screening_page.h"
#include "ui/sheet_view.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace ks = kestrova::screening;
using kestrova::grid::SheetGrid;
using kestrova::test::PromptCall;
using kestrova::ui::MainWindow;
using kestrova::ui::ScreeningPage;

namespace {

// Root of the source resources, fixed at build time; SetUp copies the default ini files and the
// demo year's two CSV files from here.
const fs::path kResources = KESTROVA_SOURCE_RESOURCES;
// Row of the evaluation sheet that carries the applicant number; the test writes the number there
// and later expects it in the exported table.
constexpr int kNumberRow = 2;

// Builds a workspace in dir_ with the default settings, a project name and the year 2025 docData
// folder, so each test can log in straight to the document pages with the demo roster.
class DistributionTest : public kestrova::test::WindowFixture {
 protected:
  void SetUp() override {
    // The base SetUp runs first because dir_, which every following step fills, comes from the
    // base fixture.
    WindowFixture::SetUp();
    ka::Workspace(dir_).InstallDefaults(kResources / "ini");
    ka::IniFile(dir_ / "ini/ZQwin.ini").WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
    const fs::path docData = dir_ / "2025data/docData";
    fs::create_directories(docData);
    fs::copy_file(kResources / "demo/2025/sunbalInfo.csv", docData / "sunbalInfo.csv");
    // The demo roster is installed under the name student.csv; sunbalInfo.csv is the field sheet
    // that the server settings test reloads from this folder to see what was saved.
    fs::copy_file(kResources / "demo/2025/roster.csv", docData / "student.csv");
  }
  // Starts the window and presses the document button, then expects rosterTag to be 1, printing
  // every prompt shown so far when it is not.
  MainWindow& LogIn() {
    MainWindow& w = Start();
    w.loginPage()->documentButton()->click();
    EXPECT_EQ(screening_.rosterTag, 1) << prompter_.Transcript();
    return w;
  }
  // Picks the entry whose text is the field code; ASSERT_GE only returns from this void helper, so
  // a missing code fails the test without stopping the caller.
  void ChooseField(QComboBox* box, const char* code) {
    const int index = box->findText(QString::fromUtf8(code));
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
  }
};

TEST_F(DistributionTest, ConsolidationWritesTheTableAndARefusedOverwriteLeavesTheOldFile) {
  MainWindow& w = LogIn();
  ChooseField(w.screeningPage()->mojipComboBox(), "03-구급");
  // The evaluation file is named after the first applicant's number and carries that number, which
  // gives the consolidation exactly one applicant to gather.
  const fs::path fieldDir = w.screeningPage()->evaluationPage()->fieldDir();
  const std::string number = screening_.applicants.Cells(1, 1);
  ASSERT_FALSE(number.empty());
  screening_.evaluation.SetCells(3, kNumberRow, number);
  screening_.evaluation.SaveToCSV(fieldDir / (number + ".csv"));

  // old.csv holds the text "old"; the prompter is scripted to hand it back from the save dialog
  // and then answer No, so the overwrite is refused.
  const fs::path old = dir_ / "old.csv";
  kestrova::text::WriteFileAtomically(old, "old");
  prompter_.WillSave(old, 3).WillAnswerNo();
  // The consolidation button, the one that records the command "통합파일생성".
  Find<QToolButton>("AdvToolButton20")->click();
  EXPECT_EQ(kestrova::text::ReadWholeFile(old), "old");
  // Exactly one save dialog opens, offering the field code plus "_통합파일.xlsx" as the file name.
  const auto asked = prompter_.CallsOf(PromptCall::Kind::SaveFile);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].detail, "03-구급_통합파일.xlsx");
  EXPECT_EQ(asked[0].number, 2);  // XLSX preselected
  // The table was written all the same, and docGrid2 emptied afterwards.
  SheetGrid table(2, 2);
  // The consolidated table is read back from the field folder, not from the refused file: three
  // rows, with "1" in column 0 of row 2.
  table.LoadFromCSV(ks::TDataFile(fieldDir, "03-구급"));
  ASSERT_EQ(table.RowCount(), 3);
  EXPECT_EQ(table.Cells(0, 2), "1");
  // After the emptying, records is two columns by three rows, not zero by zero.
  EXPECT_EQ(screening_.records.RowCount(), 3);
  EXPECT_EQ(screening_.records.ColCount(), 2);
  // The year's record file gets an entry, and the newest one is the consolidation.
  const auto recorded = kestrova::record::ReadRecord(kestrova::record::RecordFileIn(dir_ / "2025data"));
  ASSERT_FALSE(recorded.entries.empty());
  EXPECT_EQ(recorded.entries.back().command, "통합파일생성");

  // The search page's export: the table it shows, under the search field's name.
  screening_.records = table;
  // MojipComboBox1 is the search page's field box; its text gives the suggested file name.
  ChooseField(Find<QComboBox>("MojipComboBox1"), "03-구급");
  // The first export goes to old.csv and is refused, leaving "old" as it was.
  prompter_.WillSave(old, 3).WillAnswerNo();
  Find<QToolButton>("AdvToolButton18")->click();
  EXPECT_EQ(kestrova::text::ReadWholeFile(old), "old");
  const fs::path fresh = dir_ / "fresh.csv";
  // The second export goes to a path that does not exist yet, so it is written.
  prompter_.WillSave(fresh, 3).WillAnswerNo();
  Find<QToolButton>("AdvToolButton18")->click();
  SheetGrid exported(2, 2);
  exported.LoadFromCSV(fresh);
  EXPECT_EQ(exported.RowCount(), 3);
  // The applicant number survives the round trip from the evaluation file through the
  // consolidation and the export.
  EXPECT_EQ(exported.Cells(kNumberRow, 2), number);
  EXPECT_EQ(prompter_.CallsOf(PromptCall::Kind::SaveFile).back().detail, "03-구급_통합파일.xlsx");

  // The search page showing a longer table: after "통합파일생성" its view
  // has the emptied table's rows, not the old ones.
  auto* docGrid2 = Find<kestrova::ui::SheetView>("docGrid2");
  // A 4 × 7 table makes the view show seven rows first, so the count of three afterwards proves
  // the view was refreshed from the emptied table.
  screening_.records = SheetGrid(4, 7);
  docGrid2->Refresh();
  ASSERT_EQ(docGrid2->tableView()->verticalHeader()->count(), 7);
  prompter_.WillSave(old, 3).WillAnswerNo();
  Find<QToolButton>("AdvToolButton20")->click();
  EXPECT_EQ(docGrid2->tableView()->verticalHeader()->count(), 3);
}

TEST_F(DistributionTest, ServerSettingsTickTheFieldSheetAndAreSavedOnYes) {
  MainWindow& w = LogIn();
  const fs::path server = dir_ / "server.csv";
  // A header row, then one Y or N per requirement for 구급; the label "경력 사항 (년)" differs from the
  // sheet's "경력사항" by spaces and a unit, and the checks below expect it to be matched all the
  // same.
  kestrova::text::WriteFileAtomically(server, "요건,구급\r\n경력 사항 (년),N\r\n학력사항,Y\r\n");
  // The open dialog returns server.csv and the save question is answered Yes.
  prompter_.WillOpen(server).WillAnswerYes();
  Find<QToolButton>("AdvToolButton32")->click();
  const SheetGrid& fields = screening_.fields;
  // The field's column is the one whose row 0 holds the field code, searched from column 2;
  // requirement rows are found by the label in column 1, and -1 is left when nothing matches, so
  // the ASSERT catches a changed sheet layout.
  int col = -1, careers = -1, schools = -1;
  for (int c = 2; c < fields.ColCount(); ++c)
    if (fields.CellView(c, 0) == "03-구급") col = c;
  for (int r = 1; r < fields.RowCount(); ++r) {
    if (fields.CellView(1, r) == "경력사항") careers = r;
    if (fields.CellView(1, r) == "학력사항") schools = r;
  }
  ASSERT_TRUE(col > 0 && careers > 0 && schools > 0);
  EXPECT_EQ(fields.GetCheckBoxState(col, careers), false);
  EXPECT_EQ(fields.GetCheckBoxState(col, schools), true);
  // The N row still takes the server mark colour, so the colour marks rows the server file set,
  // not only ticked ones.
  EXPECT_EQ(fields.Colors(col, careers), ks::kServerMarkColor);
  EXPECT_NE(prompter_.Find(PromptCall::Kind::Message, "저장되었습니다."), nullptr) << prompter_.Transcript();
  // Reloaded from disk, the field sheet holds Y and N in the very cells that were ticked and
  // unticked.
  SheetGrid saved(2, 2);
  saved.LoadFromCSV(dir_ / "2025data/docData/sunbalInfo.csv");
  EXPECT_EQ(saved.Cells(col, schools), "Y");
  EXPECT_EQ(saved.Cells(col, careers), "N");

  w.screeningPage()->pages()->setCurrentIndex(ScreeningPage::kFields);
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  // The short wait lets the field page lay out and paint before it is grabbed.
  QTest::qWait(50);
  EXPECT_TRUE(w.grab().save(QString::fromStdString((shots / "field_page_server_settings.png").string())));
}

// Sets an environment variable for one scope, or unsets it.
class ScopedEnv {
 public:
  // The old value is copied into old_ before the variable changes; a null value unsets it. Only
  // the name pointer is kept, so the name must outlive the object, which string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Puts back the remembered value, or unsets the variable when it had none before.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  // Empty when the variable was not set on construction.
  std::optional<std::string> old_;
};

TEST_F(DistributionTest, TheInputPackageStartsOnItsOwnSettingsWithoutAPassword) {
  MainWindow& w = LogIn();
  // The installation has a password; its settings must come out unchanged.
  ka::IniFile(dir_ / "ini/ZQwin.ini").WriteString("ProgramInfo", "Userpw", "c2FsdA==$aGFzaA==");
  // The whole settings file is kept as text and compared byte for byte after packaging, after the
  // packaged program runs and after a second window starts.
  const std::string settingsBefore = kestrova::text::ReadWholeFile(dir_ / "ini/ZQwin.ini");
  // Points the program folder at the folder of the built executable, so the package gets the built
  // binaries.
  w.screeningPage()->SetProgramFolder(fs::path(KESTROVA_EXE).parent_path());
  // The package goes into a separate scratch folder, which also stands in for HOME below.
  kestrova::test::ScratchFolder elsewhere;
  const fs::path package = elsewhere / "package";
  prompter_.WillChooseFolder(package);
  Find<QToolButton>("AdvToolButton11")->click();
  EXPECT_EQ(kestrova::text::ReadWholeFile(dir_ / "ini/ZQwin.ini"), settingsBefore);
  const auto reports = prompter_.CallsOf(PromptCall::Kind::Message);
  ASSERT_FALSE(reports.empty());
  // The last message reports the count of copied files and holds no text about files that could
  // not be copied.
  EXPECT_NE(reports.back().text.find(" 개의 파일 복사가 완료 되었습니다."), std::string::npos);
  EXPECT_EQ(reports.back().text.find("복사하지 못한"), std::string::npos) << reports.back().text;
  // Binaries, the package list, the settings and the year's form and data files must all be in the
  // package.
  for (const char* file : {"bin/kestrova", "bin/kestrova-batch", "debian-packages.txt", "ini/ZQwin.ini",
                           "2025data/documentForm01.xls", "2025data/docData/student.csv",
                           "2025data/docData/sunbalInfo.csv"})
    EXPECT_TRUE(fs::exists(package / file)) << file;
  EXPECT_NE(kestrova::text::ReadWholeFile(package / "debian-packages.txt").find("qt6-base-dev"), std::string::npos);

  // Started without KESTROVA_HOME, the packaged program takes the package
  // as its base folder (not the home folder's).
  {
    // With KESTROVA_HOME and XDG_DATA_HOME unset and HOME pointed at the scratch folder, a program
    // that fell back to a home data folder would create elsewhere/.local/share/kestrova, which is
    // checked to be absent.
    const ScopedEnv noHome("KESTROVA_HOME", nullptr);
    const ScopedEnv home("HOME", elsewhere.Path().c_str());
    const ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
    // With KESTROVA_REPORT_SHOWN set, the program prints KESTROVA_SHOWN, which the run's output is
    // checked for; the offscreen platform needs no display.
    const ScopedEnv shown("KESTROVA_REPORT_SHOWN", "1");
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    // From the bin folder the base resolves to the package root, written with a trailing
    // separator.
    EXPECT_EQ(ka::Workspace::ResolveAppDir(package / "bin"), package / "");
    const auto run = kestrova::test::RunProgram({(package / "bin/kestrova").string()}, true);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("KESTROVA_SHOWN"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(elsewhere / ".local/share/kestrova"));
  }
  EXPECT_EQ(kestrova::text::ReadWholeFile(dir_ / "ini/ZQwin.ini"), settingsBefore);

  // Its settings open the document page with an empty password, in input mode.
  ka::Workspace packaged(package);
  ka::IniFile packagedSettings(packaged.SettingsFilePath());
  EXPECT_EQ(ka::Read(packagedSettings, ka::settings::kUserMode), 1);
  // The second window gets its own prompter, screening and score book, so nothing it does reaches
  // the fixture's objects.
  kestrova::test::ScriptedPrompter prompter;
  kestrova::screening::Screening screening;
  kestrova::scores::ScoreBook book;
  MainWindow input(packaged, packagedSettings, prompter, screening, book, {}, 2025);
  input.resize(1280, 800);
  input.show();
  // Waits up to two seconds for the window's startup step to finish before its buttons are used.
  ASSERT_TRUE(QTest::qWaitFor([&] { return input.startupStepDone(); }, 2000));
  // Input mode hides the score button on the login page.
  EXPECT_FALSE(input.loginPage()->scoreButton()->isVisible());
  input.loginPage()->documentButton()->click();
  // Not a single message is shown on entering, so no password was asked for.
  EXPECT_TRUE(prompter.Messages().empty()) << prompter.Transcript();
  EXPECT_EQ(input.menuPages()->currentIndex(), MainWindow::kScreeningPage);
  // Entering the document pages lands on the evaluation page.
  EXPECT_EQ(input.screeningPage()->pages()->currentIndex(), ScreeningPage::kEvaluation);
  EXPECT_EQ(screening.rosterTag, 1) << prompter.Transcript();
  EXPECT_EQ(kestrova::text::ReadWholeFile(dir_ / "ini/ZQwin.ini"), settingsBefore);
}

}  // namespace
