// The README's demo, done as a new user does it: the steps of "데모 자료" in
// the window give the result the README states, and its kestrova-batch
// example runs as written and prints what the README shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "scores/score_book.h"
#include "screening/screening.h"
#include "record/verification.h"
#include "support/run_program.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"
#include "ui/record_dialog.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/score_page.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
using kestrova::grid::SheetGrid;
using kestrova::test::ScriptedPrompter;
using kestrova::ui::MainWindow;

namespace {

// The project folder is the parent of the resources folder; the README and the demo files are
// found from it.
const fs::path kProject = fs::path(KESTROVA_SOURCE_RESOURCES).parent_path();
const fs::path kDemo = kProject / "resources" / "demo" / "2025";

std::string ReadAll(const fs::path& file) {
  // The file is read in binary mode, so its line endings are kept as they are.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The text between the first fence opening with `fence` after `from` and the
// fence that closes it.
std::string FencedBlock(const std::string& text, const std::string& from, const std::string& fence) {
  // Each step returns an empty string when its marker is missing: `from`, then the fence followed
  // by a newline, then the next ``` after it. Because the close is searched as plain ```, an
  // indented block opened by "   ```sh" is closed by its indented "   ```".
  const auto at = text.find(from);
  if (at == std::string::npos) return {};
  const auto open = text.find(fence + "\n", at);
  if (open == std::string::npos) return {};
  const auto body = open + fence.size() + 1;
  const auto close = text.find("```", body);
  return close == std::string::npos ? std::string() : text.substr(body, close - body);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // After each replacement the search resumes just past the inserted text, so a `to` containing
  // `from` is not replaced again; replacing "a" by "ab" in "aa" gives "aba", then "abab".
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Data rows of a sheet with a non-empty cell under the header `caption` of its
// last fixed row.
int FilledUnder(const SheetGrid& g, const std::string& caption) {
  // The caption is looked for only in the last fixed row, and only the first matching column is
  // counted; -1 tells a missing caption apart from a column with no filled cell.
  const int header = g.FixedRows() - 1;
  for (int c = 0; c < g.ColCount(); ++c) {
    if (g.CellView(c, header) != caption) continue;
    int n = 0;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) n += g.CellView(c, r).empty() ? 0 : 1;
    return n;
  }
  return -1;
}

void Screenshot(QWidget& w, const char* name) {
  // Saves a grab of the widget under the screenshot folder after 50 ms of event processing,
  // failing the test if the image cannot be written.
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  QTest::qWait(50);
  EXPECT_TRUE(w.grab().save(QString::fromStdString((shots / name).string())));
}

class DemoTest : public kestrova::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Every test here checks the window or the batch program against text in the README, so it is
    // read once per test and must not be empty.
    readme_ = ReadAll(kProject / "README.md");
    ASSERT_FALSE(readme_.empty());
  }
  void Load(const char* button, const char* file) { LoadDemo(button, file); }

  std::string readme_;
};

TEST_F(DemoTest, TheReadmeStepsInTheWindowGiveTheResultItStates) {
  // Step 1, with the test's base folder in place of build/.
  const std::string copy = FencedBlock(readme_, "### Final scores and the pass list", "   ```sh");
  // The README's copy command must be present; it is then done by hand with the test's folder as
  // base.
  ASSERT_NE(copy.find("cp -n resources/demo/2025/sunbalCnt.csv build/2025data/docData/"), std::string::npos) << copy;
  fs::create_directories(dir_ / "2025data" / "docData");
  fs::copy_file(kDemo / "sunbalCnt.csv", dir_ / "2025data" / "docData" / "sunbalCnt.csv");

  // Step 2: a fresh installation a year after the demo's, the score entry.
  workspace_ = std::make_unique<ka::Workspace>(dir_);
  settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
  window_ = std::make_unique<MainWindow>(*workspace_, *settings_, prompter_, screening_, scoreBook_, std::vector<std::string>{}, 2026);
  window_->resize(1280, 800);
  window_->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->startupStepDone(); }, 2000));
  window_->loginPage()->scoreButton()->click();
  ASSERT_TRUE(window_->loggedIn()) << prompter_.Transcript();

  // Step 3: the year 2025, no recruitment type.
  auto* year = Find<QComboBox>("yearCombo");
  ASSERT_GE(year->findText("2025"), 0);
  year->setCurrentText("2025");
  EXPECT_EQ(Find<QComboBox>("gubunComboBox")->currentText(), "");
  // Appending an empty element gives the expected path a trailing separator, which the workspace's
  // path must also have to compare equal.
  EXPECT_EQ(workspace_->DocDataDir(), dir_ / "2025data" / "docData" / "");

  // Step 4: the three files; the written test brings the sixteen groups with their places.
  Load("AdvToolButton9", "written.xlsx");
  Load("AdvToolButton13", "fitness.xlsx");
  Load("AdvToolButton17", "interview.xlsx");
  const SheetGrid& quota = window_->scoreBook().quota;
  // Seventeen rows are a header plus the sixteen groups; the loop skips row 0 and sums column 1,
  // whose cells must all be filled numbers.
  ASSERT_EQ(quota.RowCount(), 17);
  int places = 0;
  for (int r = 1; r < quota.RowCount(); ++r) {
    EXPECT_FALSE(quota.CellView(1, r).empty()) << quota.CellView(0, r);
    places += std::stoi(std::string(quota.CellView(1, r)));
  }
  EXPECT_EQ(places, 74);

  // Step 5: full marks of the written test 100, compute.
  Find<QLineEdit>("ManjumEdit1")->setText("100");
  Find<QToolButton>("AdvToolButton4")->click();
  const QString status = window_->statusPanel(1)->text();
  // The counts hang together: 74 passed plus 68 failed are the 142 ranked, and 142 plus the last
  // count's 158 make the 300.
  EXPECT_EQ(status, "최종점수 300명: 석차 142명, 합격 74명, 불합격 68명, 과락 158명");
  // The README must state this exact status in bold.
  EXPECT_NE(readme_.find("**" + status.toStdString() + "**"), std::string::npos)
      << "the README does not state " << status.toStdString();

  // The groups' distribution: 최종점수 → 분포 shows the first group's totals
  // with its passers and cut score, as the README says.
  Find<QTabWidget>("AdvPage1")->setCurrentIndex(kestrova::ui::ScorePage::kFinal);
  Find<QTabWidget>("FinalPages")->setCurrentIndex(1);
  EXPECT_EQ(Find<QComboBox>("ChartGroupBox")->count(), 16);
  // The chart's title, whatever its text, must appear in bold in the README, and a screenshot of
  // this tab is saved.
  const std::string groupTitle = Find<QChartView>("Chart3")->chart()->title().toStdString();
  EXPECT_NE(readme_.find("**" + groupTitle + "**"), std::string::npos) << "the README does not state " << groupTitle;
  Screenshot(*window_, "demo-final-distribution.png");

  // The run is in the year's record: 기타 → 처리기록, 검증.
  window_->recordDialogHook = [&](kestrova::ui::RecordDialog& dialog) {
    const SheetGrid& sheet = dialog.sheet();
    ASSERT_EQ(sheet.RowCount(), 2);
    EXPECT_EQ(sheet.CellView(2, 1), "최종점수 산출");
    dialog.verifyButton()->click();
    EXPECT_EQ(dialog.sheet().CellView(kestrova::record::kRecordSheetMarkColumn, 1), "일치");
    EXPECT_EQ(dialog.verdictLabel()->text(), "검증 결과: 이상 없음");
    const fs::path shots = KESTROVA_SCREENSHOT_DIR;
    fs::create_directories(shots);
    dialog.show();
    QTest::qWait(20);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((shots / "processing_record.png").string())));
  };
  Find<QAction>("RecordMenuItem")->trigger();
  // The verdict must also reach the prompter as a message.
  EXPECT_NE(prompter_.Find(kestrova::test::PromptCall::Kind::Message, "검증 결과: 이상 없음"), nullptr)
      << prompter_.Transcript();
  // The README's promise: the demo year's final run replays byte for byte.
  const std::string replayed =
      kestrova::test::RunProgram({KESTROVA_BATCH_EXE, "replay", (dir_ / "2025data").string(), "1"}).out;
  // The batch program replays record 1 of the year folder, and only the last line of its output is
  // checked.
  EXPECT_TRUE(replayed.ends_with("결과: 기록된 출력과 바이트 단위로 같습니다.\n")) << replayed;

  // The adjusted-score page with the raw file, as the README tells.
  Find<QAction>("N2")->trigger();
  Load("AdvToolButton1", "raw.xlsx");
  Find<QToolButton>("AdvToolButton2")->click();
  const auto& adjusted = window_->scoreBook().adjusted;
  // Only filled 석차 cells are counted on the first adjusted sheet, 137 of the 300 rows; the men's
  // and women's sheets hold 198 and 102 data rows, together the 300.
  EXPECT_EQ(FilledUnder(adjusted[1], "석차"), 137);
  EXPECT_EQ(adjusted[2].RowCount() - adjusted[2].FixedRows(), 198);
  EXPECT_EQ(adjusted[3].RowCount() - adjusted[3].FixedRows(), 102);
  for (const char* stated : {"137 of the 300 applicants get a 석차", "the 198 men and the 102 women"})
    EXPECT_NE(readme_.find(stated), std::string::npos) << stated;

  // Its 분포 tab: the first subject's raw scores and the averages.
  window_->scorePage()->adjustedPages()->setCurrentIndex(6);
  EXPECT_EQ(Find<QComboBox>("ChartSubjectBox")->currentText(), "국어");
  for (const char* chart : {"Chart1", "Chart4"}) {
    const std::string title = Find<QChartView>(chart)->chart()->title().toStdString();
    EXPECT_NE(readme_.find("**" + title + "**"), std::string::npos) << "the README does not state " << title;
  }
  Screenshot(*window_, "demo-adjusted-distribution.png");
}

TEST_F(DemoTest, TheReadmeBatchExampleRunsAsWrittenAndPrintsWhatItShows) {
  const std::string section = "## Without windows: `kestrova-batch`";
  const std::string commands = FencedBlock(readme_, section, "```sh");
  const std::string shown = FencedBlock(readme_, "run from the project folder after `./run`, print", "```");
  ASSERT_NE(commands.find("build/bin/kestrova-batch final"), std::string::npos) << commands;
  // As written, from the project folder; only the build folder is this test's own.
  const std::string build = (dir_ / "build").string();
  fs::create_directories(dir_ / "build");
  // Rewrites the README's paths into this test's build folder: the program path becomes a
  // placeholder first, the remaining "build/" prefixes are rewritten, then the placeholder becomes
  // the built program's path.
  auto here = [&](std::string text) {
    const std::string program = "\x01";  // so that the program's own path is not rewritten again
    text = ReplaceAll(ReplaceAll(text, "build/bin/kestrova-batch", program), "build/", build + "/");
    return ReplaceAll(text, program, KESTROVA_BATCH_EXE);
  };
  QProcess shell;
  shell.setWorkingDirectory(QString::fromStdString(kProject.string()));
  // With -e the shell stops at the first failing command, and it runs from the project folder so
  // that the README's relative paths to the demo files resolve.
  shell.start("/bin/sh", {"-e", "-c", QString::fromStdString(here(commands))});
  ASSERT_TRUE(shell.waitForFinished(120000));
  const std::string out = shell.readAllStandardOutput().toStdString();
  EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  ASSERT_FALSE(shown.empty());
  // The expected output goes through the same rewriting, so paths printed into build/ match this
  // test's folder.
  EXPECT_EQ(out, here(shown));
  EXPECT_TRUE(fs::exists(dir_ / "build" / "demo-final.xlsx"));
  EXPECT_TRUE(fs::exists(dir_ / "build" / "demo-adjusted" / "조정점수(남).csv"));

  // The record's example, after the batch example, prints what the README
  // shows, with the time of this run in place of the README's.
  const std::string recordSection = "### 처리기록 (processing record)";
  const std::string recordCommands = FencedBlock(readme_, recordSection, "```sh");
  const std::string recordShown = FencedBlock(readme_, "after the example above, print", "```");
  ASSERT_NE(recordCommands.find("kestrova-batch verify build"), std::string::npos) << recordCommands;
  QProcess record;
  record.setWorkingDirectory(QString::fromStdString(kProject.string()));
  record.start("/bin/sh", {"-e", "-c", QString::fromStdString(here(recordCommands))});
  ASSERT_TRUE(record.waitForFinished(120000));
  EXPECT_EQ(record.exitCode(), 0) << record.readAllStandardError().toStdString();
  // Timestamps with a UTC offset are replaced by TIME on both sides before comparing.
  const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}");
  const std::string recordOut =
      std::regex_replace(record.readAllStandardOutput().toStdString(), time, "TIME");
  ASSERT_FALSE(recordShown.empty());
  EXPECT_EQ(recordOut, std::regex_replace(here(recordShown), time, "TIME"));
}

TEST_F(DemoTest, TheReadmePeriodAndCareerExamplesRunAsWritten) {
  const std::string section = "### Periods and careers";
  const std::string commands = FencedBlock(readme_, section, "```sh");
  ASSERT_NE(commands.find("build/bin/kestrova-batch careers"), std::string::npos) << commands;
  // The commands end where the closing ``` begins, so adding their length plus four skips that
  // fence and the character after it, and the next search starts beyond the commands block.
  const std::string rest = readme_.substr(readme_.find(commands, readme_.find(section)) + commands.size() + 4);
  const std::string shown = FencedBlock(rest, "print", "```");
  ASSERT_FALSE(shown.empty());
  const std::string build = (dir_ / "build").string();
  fs::create_directories(dir_ / "build");
  auto here = [&](std::string text) {
    const std::string program = "\x01";
    text = ReplaceAll(ReplaceAll(text, "build/bin/kestrova-batch", program), "build/", build + "/");
    return ReplaceAll(text, program, KESTROVA_BATCH_EXE);
  };
  QProcess shell;
  shell.setWorkingDirectory(QString::fromStdString(kProject.string()));
  shell.start("/bin/sh", {"-e", "-c", QString::fromStdString(here(commands))});
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  EXPECT_EQ(shell.readAllStandardOutput().toStdString(), here(shown));

  // The table of the README is the file's last eight columns.
  SheetGrid careers;
  careers.LoadFromCSV(dir_ / "build" / "demo-careers.csv");
  std::istringstream table(rest.substr(rest.find("| 근무처")));
  std::string line;
  int row = 0;
  // Reads lines while they start with "|"; the separator line is not counted, so the README's
  // header is row 0 and matches row 0 of the file.
  for (; std::getline(table, line) && line.starts_with("|"); ++row) {
    if (line.starts_with("|---")) {
      --row;
      continue;
    }
    std::vector<std::string> cells;
    // Cells are the text between consecutive bars, trimmed of spaces; whatever follows the last
    // bar is dropped.
    for (std::size_t at = 1, next; (next = line.find('|', at)) != std::string::npos; at = next + 1) {
      std::string cell = line.substr(at, next - at);
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    ASSERT_EQ(cells.size(), 8u) << line;
    // Each README row is compared with the last eight columns of the same file row.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(careers.Cells(careers.ColCount() - 8 + c, row), cells[c]) << line;
  }
  // The README table must have as many rows as the file, header included.
  EXPECT_EQ(row, careers.RowCount());
}

}  // namespace

namespace {

TEST_F(DemoTest, TheReadmeServerArchiveExampleRunsAsWritten) {
  const std::string section = "### 서버데이터 불러오기 (records from the server)";
  const std::string make = FencedBlock(readme_, section, "```sh");
  ASSERT_NE(make.find("-m zipfile -c ../demo-server.zip"), std::string::npos) << make;
  // The rest of the README after the archive-making block, so that the extract block is searched
  // for only after it.
  const std::string rest = readme_.substr(readme_.find(make, readme_.find(section)) + make.size());
  const std::string extract = FencedBlock(rest, "for scripts:", "```sh");
  ASSERT_NE(extract.find("kestrova-batch extract build/demo-server.zip"), std::string::npos) << extract;
  const std::string firstLine = "2개의 파일 압축 풀기가 완료 되었습니다.";
  const std::string secondLine = "0개의 파일 압축 풀기가 완료 되었습니다.";
  const std::string kept = "이미 있어 그대로 둔 파일: 2개 (덮어쓰려면 --overwrite)";
  // Each expected line must appear in the README between backticks.
  for (const std::string& stated : {firstLine, secondLine, kept})
    EXPECT_NE(rest.find("`" + stated + "`"), std::string::npos) << "the README does not state " << stated;

  const std::string build = (dir_ / "build").string();
  fs::create_directories(dir_ / "build");
  auto here = [&](std::string text) {
    const std::string program = "\x01";
    text = ReplaceAll(ReplaceAll(text, "build/bin/kestrova-batch", program), "build/", build + "/");
    return ReplaceAll(text, program, KESTROVA_BATCH_EXE);
  };
  QProcess shell;
  shell.setWorkingDirectory(QString::fromStdString(kProject.string()));
  // Both blocks run as one script, the archive made first and then extracted.
  shell.start("/bin/sh", {"-e", "-c", QString::fromStdString(here(make + extract))});
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(shell.exitCode(), 0);
  // Two completion lines, the first for two files and the second for none, go to standard output,
  // and the note on kept files goes alone to standard error.
  EXPECT_EQ(shell.readAllStandardOutput().toStdString(), firstLine + "\n" + secondLine + "\n");
  EXPECT_EQ(shell.readAllStandardError().toStdString(), kept + "\n");
  // One of the unpacked files must be present under build/demo-unpacked.
  EXPECT_TRUE(fs::exists(dir_ / "build" / "demo-unpacked" / "251110300001.CSV"));
}

}  // namespace
