// "서류검토결과" on the demo year: consolidated tables of two fields written
// in their stored layout, the summary shown on the helper dialog's list page
// at 0.9 of the window, confirmed and saved through the export window preset
// to mode 1; the workbook read back with openpyxl. A screenshot of the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "scores/score_book.h"
#include "screening/review_report.h"
#include "screening/screening.h"
#include "support/on_modal.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/screening_page.h"
#include "ui/select_form.h"
#include "workbook/python_probe.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using test::OnModal;
using test::PromptCall;
using workbook::probe::Check;
using workbook::probe::kXlsxProbe;

const fs::path kResources = KESTROVA_SOURCE_RESOURCES;
constexpr const char* kTitle2025 = "2025년도 Aldren도 소방공무원 신규채용 제출서류 조회 결과";

class ReviewReportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The workspace is built first because the settings file path, the field folders and the
    // export info file all come from it.
    workspace_ = std::make_unique<app::Workspace>(folder_.Path());
    workspace_->InstallDefaults(kResources / "ini");
    settings_ = std::make_unique<app::IniFile>(workspace_->SettingsFilePath());
    settings_->WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
    // The demo roster goes in as student.csv under 2025data/docData before the window is built.
    // The document button then has a roster to load.
    const fs::path docData = folder_.Path() / "2025data" / "docData";
    fs::create_directories(docData);
    fs::copy_file(kResources / "demo/2025/sunbalInfo.csv", docData / "sunbalInfo.csv");
    fs::copy_file(kResources / "demo/2025/roster.csv", docData / "student.csv");

    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, prompter_, screening_, scoreBook_,
                                           std::vector<std::string>{}, 2025);
    window_->resize(1400, 850);
    window_->show();
    // Waits at most two seconds for the startup step. An ASSERT in SetUp stops the test before its
    // body runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->startupStepDone(); }, 2000));
    window_->loginPage()->documentButton()->click();
    // rosterTag 1 means the roster was loaded into screening_. On failure the prompter's
    // transcript shows which prompts got in the way.
    ASSERT_EQ(screening_.rosterTag, 1) << prompter_.Transcript();
    page_ = window_->screeningPage();
    page_->pages()->setCurrentIndex(ScreeningPage::kSearch);
  }
  // Destroys the window at the end of each test, while the members passed to its constructor still
  // exist.
  void TearDown() override { window_.reset(); }

  // The field's consolidated table as the sample evaluation template makes
  // it: the first `reviewed` applicants of the field in the roster, every
  // fourth with a second line for a further career.
  void WriteTable(const std::string& code, int reviewed) {
    const grid::SheetGrid& roster = screening_.roster;
    // Row 0 of the roster holds the headers, and Cells takes the column first. If no header reads
    // 응시번호, column 1 is used. With several matches, the last one wins.
    int numberCol = 1;
    for (int c = 1; c < roster.ColCount(); ++c)
      if (roster.Cells(c, 0) == "응시번호") numberCol = c;
    std::vector<int> rows;
    // Keeps the roster rows whose column 0 is the field code, in roster order.
    for (int r = 1; r < roster.RowCount(); ++r)
      if (roster.Cells(0, r) == code) rows.push_back(r);
    // Ten columns and two header rows. In row 0, repeated labels stand over the sub-labels of row
    // 1.
    grid::SheetGrid t(10, 2);
    t.SetRows(0, {"순번", "응시분야", "응시번호", "성명", "응시연령", "응시연령", "경력사항", "경력사항",
                  "최종 평가 결과", "최종 평가 결과"});
    // The first cell of row 1 holds the count of the field's applicants in the roster, not the
    // number reviewed.
    t.SetRows(1, {std::to_string(rows.size()), "응시분야", "응시번호", "성명", "연장연수(년)", "적합", "근무처", "적합",
                  "판정(합격/불합격)", "사유"});
    // Stops at `reviewed` or at the end of the field's rows, whichever comes first.
    for (int i = 0; i < reviewed && i < static_cast<int>(rows.size()); ++i) {
      const std::string number = roster.Cells(numberCol, rows[static_cast<std::size_t>(i)]);
      // For 12 reviewed (i = 0..11), 응시연령 is X at i = 4 and 9, the 5th and 10th applicants.
      const std::string age = i % 5 == 4 ? "X" : "O";
      // Every third is empty (i = 2, 5, 8, 11), which takes precedence over X. So X falls only on
      // i = 1 and 9.
      const std::string career = i % 3 == 2 ? "" : (i % 4 == 1 ? "X" : "O 3년 2월");
      // A verdict of fail comes from any X, so i = 1, 4 and 9 fail. i = 6 gets no verdict. The
      // other 8 pass. These are the 12, 8 and 3 the summary test expects.
      const std::string result = age == "X" || career == "X" ? "불합격(요건 미충족)" : (i % 7 == 6 ? "" : "합격");
      // The grid grows one row at a time, and `line` is the new row's index.
      const int line = t.RowCount();
      t.SetRowCount(line + 1);
      t.SetRows(line, {std::to_string(i + 1), code, number, "응시자" + std::to_string(i + 1), "", age, "가람병원",
                       career, result, ""});
      // i = 3, 7 and 11 get a second line with the same number and name. That line has a further
      // workplace with career X and empty age and verdict cells.
      if (i % 4 == 3) {
        t.SetRowCount(line + 2);
        t.SetRows(line + 1, {std::to_string(i + 1), code, number, "응시자" + std::to_string(i + 1), "", "", "나래의원",
                             "X", "", ""});
      }
    }
    // The table is stored as <code>_TData.csv in the workspace's folder for the field.
    const fs::path dir = workspace_->FieldDir(code);
    fs::create_directories(dir);
    t.SaveToCSV(dir / (code + "_TData.csv"));
  }

  test::ScratchFolder folder_;
  std::unique_ptr<app::Workspace> workspace_;
  std::unique_ptr<app::IniFile> settings_;
  test::ScriptedPrompter prompter_;
  screening::Screening screening_;
  scores::ScoreBook scoreBook_;
  std::unique_ptr<MainWindow> window_;
  // Non-owning pointer into the window, set in SetUp.
  ScreeningPage* page_ = nullptr;
};

TEST_F(ReviewReportCommandTest, TheSummaryIsShownAndSavedWithItsTitleAndMergedHeaders) {
  // Skips the test when openpyxl is missing, since the saved workbook is read back with it.
  KESTROVA_REQUIRE_ORACLE(workbook::probe::HaveOpenpyxl(), "openpyxl is not installed");
  // The tables are written in reverse order. The summary must still list 03-구급 first.
  WriteTable("04-화학", 9);
  WriteTable("03-구급", 12);
  {
    // Scoped so the stored choice of 3 is written before the command runs. The later check on
    // seen.mode then shows that the export window is set by the command, not by the stored value.
    app::IniFile ini(workspace_->XlsInfoPath());
    ini.WriteInteger("XLSave", "cmbSetEvent", 3);
  }
  const fs::path target = folder_.Path() / "summary";
  // Answers the save dialog with a path without extension and choice 2, then answers No to the
  // next question.
  prompter_.WillSave(target, 2).WillAnswerNo();
  // The dialogs are modal, so their state is copied here inside the handlers and checked after the
  // command returns.
  struct Seen {
    int page = -1;
    QSize size;
    int fixedRows = -1, rows = 0;
    std::string title;
    std::vector<std::string> line1, line2;
    int mode = -1;
  } seen;
  OnModal("TSelectForm", [&](QWidget* w) {
    auto* form = static_cast<SelectForm*>(w);
    seen.page = form->pages()->currentIndex();
    seen.size = form->size();
    const grid::SheetGrid& g = form->advGrid1();
    seen.fixedRows = g.FixedRows();
    seen.rows = g.RowCount();
    seen.title = g.Cells(0, 0);
    seen.line1 = g.Rows(6).Items();
    seen.line2 = g.Rows(7).Items();
    form->findChild<QPushButton*>("OKButton")->click();
    // Registered before OK is clicked, so it is waiting when the export window opens from within
    // the first dialog.
    OnModal("TXLform", [&seen](QWidget* x) {
      seen.mode = x->findChild<QComboBox*>("cmbSetEvent")->currentIndex();
      x->findChild<QPushButton*>("OkBtn")->click();
    });
  });

  // The click handler is called directly so its SaveResult can be checked.
  const app::SaveResult result = page_->AdvToolButton28Click();

  EXPECT_EQ(seen.page, SelectForm::kAdvTabSheet2);
  // Each side is truncated to an int: 1400×850 gives 1260×765.
  EXPECT_EQ(seen.size, QSize(static_cast<int>(window_->width() * 0.9), static_cast<int>(window_->height() * 0.9)));
  EXPECT_EQ(seen.fixedRows, 0);
  EXPECT_EQ(seen.title, kTitle2025);
  // Fields in list order, only those with a table. 03-구급: 12 applicants
  // reviewed (three of them with a second line, which says X), 응시연령 X
  // for the 5th and 10th, 경력사항 X for the 2nd and 10th and empty for every
  // third; the 7th without a verdict.
  EXPECT_EQ(seen.rows, 8);
  // Each summary line has 19 cells, with the field code in the first.
  ASSERT_EQ(seen.line1.size(), 19u);
  EXPECT_EQ(seen.line1[0], "03-구급");
  EXPECT_EQ(std::vector<std::string>(seen.line1.begin() + 2, seen.line1.begin() + 8),
            (std::vector<std::string>{"12", "8", "3", "10", "2", "0"}));
  EXPECT_EQ(std::vector<std::string>(seen.line1.begin() + 16, seen.line1.end()),
            (std::vector<std::string>{"6", "2", "4"}));
  EXPECT_EQ(seen.line2[0], "04-화학");
  EXPECT_EQ(seen.mode, screening::kReviewReportExportMethod);
  ASSERT_EQ(result.status, app::SaveStatus::Saved) << prompter_.Transcript();
  EXPECT_EQ(prompter_.CallsOf(PromptCall::Kind::SaveFile).at(0).detail, "제출서류조회결과.xlsx");
  // .xlsx is appended to the path chosen in the save dialog.
  EXPECT_EQ(result.file, folder_.Path() / "summary.xlsx");
  // Merged ranges are compared only for rows 1 to 4, which hold the title and headers.
  EXPECT_PROBE(kXlsxProbe, result.file,
               (std::vector<Check>{
                   {"wb.sheetnames", "['Sheet1']"},
                   {"wb['Sheet1']['A1'].value", "'" + std::string(kTitle2025) + "'"},
                   {"sorted(str(r) for r in wb['Sheet1'].merged_cells.ranges if r.min_row <= 4)",
                    "['A1:S1', 'A3:A6', 'B3:B6', 'C3:C6', 'D3:D6', 'E3:E6', 'F3:S3', 'F4:H4', 'I4:J4', 'K4:M4', "
                    "'O4:P4', 'P2:S2', 'Q4:S4']"},
                   {"[c.value for c in wb['Sheet1'][4]][5:]",
                    "['응시연령', None, None, '운전면허', None, '신체검사', None, None, '가산특전자격', '취업지원가산', "
                    "None, '경력사항', None, None]"},
                   {"wb['Sheet1']['A7'].value", "'03-구급'"},
                   {"wb['Sheet1']['A8'].value", "'04-화학'"},
               }));
}

// The README's demo: the demo year's tables of 03-구급 and 04-화학 copied
// into the document folder give the lines it states.
TEST_F(ReviewReportCommandTest, TheDemoTablesGiveTheLinesTheReadmeStates) {
  // Copies both fields' demo tables into the document folder, keeping their subfolders.
  fs::copy(kResources / "demo/2025/review", workspace_->DocDataDir(), fs::copy_options::recursive);
  std::vector<std::vector<std::string>> lines;
  OnModal("TSelectForm", [&](QWidget* w) {
    auto* form = static_cast<SelectForm*>(w);
    for (int r = screening::kReviewReportFirstLine; r < form->advGrid1().RowCount(); ++r)
      lines.push_back(form->advGrid1().Rows(r).Items());
    const fs::path shots = KESTROVA_SCREENSHOT_DIR;
    fs::create_directories(shots);
    QTest::qWait(50);
    EXPECT_TRUE(form->grab().save(QString::fromStdString((shots / "review_report.png").string())));
    // AdvToolButton5 closes the dialog without saving.
    form->findChild<QToolButton*>("AdvToolButton5")->click();
  });
  page_->findChild<QToolButton*>("AdvToolButton28")->click();
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{
                       {"03-구급", "52", "24", "7", "15", "24", "0", "0", "0", "0", "0", "0", "24", "0", "0", "0", "8",
                        "13", "3"},
                       {"04-화학", "27", "12", "6", "5", "12", "0", "0", "0", "0", "0", "0", "12", "0", "0", "0", "0",
                        "0", "12"},
                   }));
}

TEST_F(ReviewReportCommandTest, WithoutTheTemplateTheButtonDoesNothing) {
  WriteTable("03-구급", 3);
  // Without the evaluation template, the command must neither open a dialog nor prompt.
  fs::remove(screening::ReviewReportTemplate(workspace_->AppDir()));
  const std::size_t before = prompter_.Calls().size();
  // A dialog that opens anyway is noted and closed, so the test cannot hang.
  bool dialog = false;
  QTimer watch;
  // Polls every 20 ms. Any modal widget is recorded and closed, so a dialog that opens anyway
  // cannot block the click.
  QObject::connect(&watch, &QTimer::timeout, [&dialog] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialog = true;
      modal->close();
    }
  });
  watch.start(20);
  page_->findChild<QToolButton*>("AdvToolButton28")->click();
  watch.stop();
  EXPECT_FALSE(dialog);
  // An unchanged call count means no prompt of any kind was shown.
  EXPECT_EQ(prompter_.Calls().size(), before) << prompter_.Transcript();
}

TEST_F(ReviewReportCommandTest, ClosingTheDialogSavesNothing) {
  WriteTable("03-구급", 3);
  OnModal("TSelectForm", [](QWidget* w) { w->findChild<QToolButton*>("AdvToolButton5")->click(); });
  // Closing the list dialog gives Cancelled and opens no save dialog.
  EXPECT_EQ(page_->AdvToolButton28Click().status, app::SaveStatus::Cancelled);
  EXPECT_TRUE(prompter_.CallsOf(PromptCall::Kind::SaveFile).empty()) << prompter_.Transcript();
}

}  // namespace
}  // namespace kestrova::ui
