// The confirmation commands behind their controls: the print menu, the
// evaluation forms in the preview, the career confirmations from the search
// page (files or preview), and the education lists through the export
// window's folder page (read back with openpyxl).
#include "ui/confirmation_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/workspace.h"
#include "scores/score_book.h"
#include "reports/recording_canvas.h"
#include "support/on_modal.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "ui/evaluation_page.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/report_preview.h"
#include "ui/screening_page.h"
#include "workbook/python_probe.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;
using Kind = PromptCall::Kind;
using workbook::probe::Check;
using test::OnModal;
using workbook::probe::kXlsxProbe;

const fs::path kForms = fs::path(KESTROVA_SOURCE_RESOURCES) / "ini" / "documentInfo";

// Lists every regular file under dir, recursively, as a path relative to dir, sorted so that tests
// can compare whole lists; the error code absorbs a missing folder, which gives an empty list.
std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

class ConfirmationCommandsTest : public ::testing::Test {
 protected:
  // Builds a 2025 workspace in a scratch folder, copies the four report forms into its print
  // settings and gives each tab a layout before the commands are made; the tests later find the
  // commands' buttons as children of these tabs.
  ConfirmationCommandsTest() : workspace_(dir_.Path()) {
    workspace_.SetYear(2025, 0);
    fs::create_directories(workspace_.PrintSettingsDir() / "documentInfo");
    for (const char* name : {"Report01.xls", "Report01_Opt.xls", "Report02.xls", "Report02_Opt.xls"})
      fs::copy_file(kForms / name, workspace_.PrintSettingsDir() / "documentInfo" / name);
    for (QWidget* tab : {&entryTab_, &searchTab_}) new QVBoxLayout(tab);
    // The entry page selects 03-구급 and the search page 04-화학, so the folder a command writes into
    // shows which page's field it used: career files go under 04-화학, education lists under 03-구급.
    entryField_.addItems({QStringLiteral("03-구급"), QStringLiteral("04-화학")});
    entryField_.setCurrentIndex(0);
    searchField_.addItems({QStringLiteral("03-구급"), QStringLiteral("04-화학")});
    searchField_.setCurrentIndex(1);
    period_.setText(QStringLiteral("2025-03-01 ~ 2025-03-31"));
    commands_ = std::make_unique<ConfirmationCommands>(
        screening_, workspace_, prompter_,
        ConfirmationCommands::Controls{&entryTab_, &searchTab_, &entryField_, &period_, &searchField_,
                                       [] { return std::string("2025"); }});
    // A stand-in preview: the job laid out on a recording canvas.
    commands_->previewRunner = [this](const reports::ReportJob& job) {
      // Each preview job is printed onto a new recording canvas kept in previews_, so
      // previews_.size() counts the jobs run and every canvas can be searched for text; the runner
      // returns that canvas's page count.
      auto canvas = std::make_unique<reports::RecordingCanvas>();
      job.OnPrint(*canvas);
      previews_.push_back(std::move(canvas));
      return previews_.back()->PageCount();
    };
  }

  template <typename T>
  T* Find(QWidget& tab, const char* name) {
    // A missing child records a failure naming it, and the null pointer is handed back to the
    // caller.
    T* w = tab.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  void CheckApplicants(const std::vector<bool>& checked) {
    // Replaces the applicant list with a three-column sheet: row 0 stays as header and row r gets
    // a check box from checked[r-1], number "100"+r and name "응시자"+r; {true, false, true} gives
    // 1001 to 1003 with only 1001 and 1003 ticked.
    grid::SheetGrid& list = screening_.applicants;
    list = grid::SheetGrid(3, static_cast<int>(checked.size()) + 1);
    for (std::size_t i = 0; i < checked.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      list.AddCheckBox(0, r, checked[i]);
      list.SetCells(1, r, "100" + std::to_string(r));
      list.SetCells(2, r, "응시자" + std::to_string(r));
    }
  }

  test::ScratchFolder dir_;
  app::Workspace workspace_;
  test::ScriptedPrompter prompter_;
  screening::Screening screening_;
  QWidget entryTab_, searchTab_;
  QComboBox entryField_, searchField_;
  QLineEdit period_;
  std::unique_ptr<ConfirmationCommands> commands_;
  std::vector<std::unique_ptr<reports::RecordingCanvas>> previews_;
};

TEST_F(ConfirmationCommandsTest, ThePrintMenuOffersTheFourCommands) {
  QMenu* menu = commands_->printPopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "PrintPopupMenu");
  EXPECT_EQ(Find<QToolButton>(entryTab_, "PrintMenuButton")->text(), "확인서 인쇄");
  std::vector<std::pair<QString, QString>> items;
  for (QAction* a : menu->actions()) items.emplace_back(a->objectName(), a->text());
  // The four actions must come in this order, since the test triggers them by index below.
  EXPECT_EQ(items, (std::vector<std::pair<QString, QString>>{{"N22", "서류전형 평가표"},
                                                            {"N23", "근무경력 확인서"},
                                                            {"N24", "학력사항 확인서"},
                                                            {"N25", "통합파일 병합"}}));
  QSignalSpy merge(commands_.get(), &ConfirmationCommands::mergeBackRequested);
  // Triggering index 3, N25, must emit mergeBackRequested exactly once.
  menu->actions().at(3)->trigger();
  EXPECT_EQ(merge.count(), 1);
  // N22 runs the evaluation forms.
  CheckApplicants({true});
  // With one ticked applicant, N22 at index 0 must run one preview job through previewRunner.
  menu->actions().at(0)->trigger();
  EXPECT_EQ(previews_.size(), 1u);
  EXPECT_EQ(Find<QToolButton>(searchTab_, "AdvToolButton27")->text(), "근무경력 확인서 저장");
  EXPECT_EQ(commands_->checkBox1()->text(), "인쇄미리보기");
}

TEST_F(ConfirmationCommandsTest, EvaluationFormsPreviewOnePagePerCheckedApplicant) {
  CheckApplicants({true, false, true});
  Find<QToolButton>(entryTab_, "printButton1")->click();
  ASSERT_EQ(previews_.size(), 1u);
  // Two of the three applicants are ticked, so the single job has two pages, and the third row's
  // number 1003 appears on them.
  EXPECT_EQ(previews_[0]->PageCount(), 2);
  EXPECT_TRUE(previews_[0]->FindText("□분 야 : 03-구급  □응시번호 : 1003  □성 명 : 응시자3"));
  EXPECT_TRUE(previews_[0]->FindText("□기 간 : 2025-03-01 ~ 2025-03-31"));

  // With nobody ticked the click builds no job and asks the prompter nothing, so previews_ keeps
  // only its canvas from the first click.
  CheckApplicants({false, false});
  Find<QToolButton>(entryTab_, "printButton1")->click();
  EXPECT_EQ(previews_.size(), 1u);  // no job at all
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
}

TEST_F(ConfirmationCommandsTest, TheEvaluationPreviewShowsTheFormsPages) {
  // Commands of their own, with the window's print preview.
  commands_ = std::make_unique<ConfirmationCommands>(
      screening_, workspace_, prompter_,
      ConfirmationCommands::Controls{&entryTab_, &searchTab_, &entryField_, &period_, &searchField_, {}});
  // The commands made just above get an empty year function and no previewRunner, so the preview
  // comes up as a modal widget named ReportPreview; the handler waits 50 ms, reads its page count
  // and rejects it.
  CheckApplicants({true, true});
  int pages = -1;
  OnModal("ReportPreview", [&pages](QWidget* w) {
    auto* preview = static_cast<ReportPreview*>(w);
    QTest::qWait(50);
    pages = preview->PageCount();
    preview->reject();
  });
  commands_->printButton1Click();
  EXPECT_EQ(pages, 2);
}

test::Rows CareerRows() {
  // Two header rows, then three applicants: 1001 works at "A/B", 1002 at "C", 1003 has no company;
  // their universities are U2, U1 and U2. So careers give two files, A_B and C, and education
  // lists give U1 with 1002 and U2 with 1001 and 1003.
  return {{"순번", "응시번호", "성명", "생년월일", "나이(만)", "경력사항", "경력사항", "경력사항", "학력사항", "학력사항"},
          {"3", "응시번호", "성명", "생년월일", "나이(만)", "업체명", "근무부서", "근무형태", "대학명", "학과"},
          {"1", "1001", "가", "1990-01-01", "35", "A/B", "부서1", "상근", "U2", "화학과"},
          {"2", "1002", "나", "1991-01-01", "34", "C", "부서2", "상근", "U1", "화학공학과"},
          {"3", "1003", "다", "1992-01-01", "33", "", "", "", "U2", "응용화학과"}};
}

TEST_F(ConfirmationCommandsTest, TheSearchPageSavesOnePdfPerCompanyInItsFieldsFolder) {
  screening_.records = test::MakeSheet(CareerRows(), 2);
  prompter_.WillAnswerNo();
  Find<QToolButton>(searchTab_, "AdvToolButton27")->click();
  // The search page's field (04-화학), the "/" of "A/B" kept inside it.
  EXPECT_EQ(Files(dir_.Path() / "2025data"),
            (std::vector<std::string>{"docData/04-화학/근무경력확인서(A_B).pdf", "docData/04-화학/근무경력확인서(C).pdf"}))
      << prompter_.Transcript();
  EXPECT_TRUE(previews_.empty());

  // With "인쇄미리보기": one preview per company, nothing written.
  fs::remove_all(dir_.Path() / "2025data");
  // The year folder was removed just before, so its absence afterwards shows that the preview run
  // wrote nothing.
  commands_->checkBox1()->setChecked(true);
  Find<QToolButton>(searchTab_, "AdvToolButton27")->click();
  EXPECT_EQ(previews_.size(), 2u);
  EXPECT_FALSE(fs::exists(dir_.Path() / "2025data"));
}

TEST_F(ConfirmationCommandsTest, WithoutAFieldOnTheDataEntryPageNothingHappens) {
  screening_.records = test::MakeSheet(CareerRows(), 2);
  // Index -1 leaves the entry page with no field selected; the career and education buttons must
  // then both do nothing, with no prompt and no folder.
  entryField_.setCurrentIndex(-1);
  Find<QToolButton>(entryTab_, "AdvToolButton14")->click();
  Find<QToolButton>(entryTab_, "AdvToolButton26")->click();
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
  EXPECT_FALSE(fs::exists(dir_.Path() / "2025data"));
}

TEST_F(ConfirmationCommandsTest, EducationListsOneWorkbookPerUniversityNumberedFromOne) {
  // The test is skipped where openpyxl is missing, since the saved workbooks are read back through
  // it.
  KESTROVA_REQUIRE_ORACLE(workbook::probe::HaveOpenpyxl(), "openpyxl is not installed");
  screening_.records = test::MakeSheet(CareerRows(), 2);
  QString folderShown;
  // The export window is answered when it opens: its folder field is recorded, XLSX is chosen and
  // OK pressed.
  OnModal("TXLform", [&folderShown](QWidget* w) {
    folderShown = w->findChild<QLineEdit*>("AdvDirectoryEdit1")->text();
    w->findChild<QComboBox*>("cbFileExitCombo")->setCurrentText(QStringLiteral("XLSX"));
    w->findChild<QPushButton*>("OkBtn")->click();
  });
  prompter_.WillAnswerYes();
  // The return value counts the files written, here one per university.
  EXPECT_EQ(commands_->AdvToolButton26Click(), 2) << prompter_.Transcript();

  const fs::path folder = workspace_.DocDataDir() / "03-구급";
  EXPECT_EQ(folderShown.toStdString(), folder.string());
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"U1.xlsx", "U2.xlsx"}));
  // U1 holds only 1002, numbered 1; U2 holds 1001 and 1003 numbered 1 and 2 in source order, and
  // the numbers come back from the workbook as integers while the header row stays text.
  EXPECT_PROBE(kXlsxProbe, folder / "U1.xlsx",
               (std::vector<Check>{{"wb.sheetnames", "['Sheet1']"},
                                   {"[[c.value for c in r] for r in wb['Sheet1'].iter_rows()]",
                                    "[['연번', '응시번호', '성명', '생년월일', '대학명', '학과'], "
                                    "[1, 1002, '나', '1991-01-01', 'U1', '화학공학과']]"}}));
  EXPECT_PROBE(kXlsxProbe, folder / "U2.xlsx",
               (std::vector<Check>{{"[r[0].value for r in wb['Sheet1'].iter_rows()]", "['연번', 1, 2]"},
                                   {"[r[1].value for r in wb['Sheet1'].iter_rows()]", "['응시번호', 1001, 1003]"}}));
  // The yes answer to the saved-folder question must lead to exactly one folder opening, on the
  // field's folder.
  const PromptCall* question = prompter_.Find(Kind::AskYesNo, reports::kSavedOpenFolderQuestion);
  ASSERT_NE(question, nullptr) << prompter_.Transcript();
  ASSERT_EQ(prompter_.CallsOf(Kind::OpenFolder).size(), 1u);
  EXPECT_EQ(prompter_.CallsOf(Kind::OpenFolder)[0].path, folder);
}

TEST_F(ConfirmationCommandsTest, EducationListsAsCsvFiles) {
  screening_.records = test::MakeSheet(CareerRows(), 2);
  OnModal("TXLform", [](QWidget* w) {
    w->findChild<QComboBox*>("cbFileExitCombo")->setCurrentText(QStringLiteral("CSV"));
    w->findChild<QPushButton*>("OkBtn")->click();
  });
  prompter_.WillAnswerNo();
  EXPECT_EQ(commands_->AdvToolButton26Click(), 2) << prompter_.Transcript();
  const fs::path folder = workspace_.DocDataDir() / "03-구급";
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"U1.csv", "U2.csv"}));
  // The grid starts small and is filled by LoadFromCSV; column 0 reads back the header and 1, 2,
  // and row 2 is 1003's, numbered 2.
  grid::SheetGrid back(2, 2);
  back.LoadFromCSV(folder / "U2.csv");
  EXPECT_EQ(back.Cols(0).Items(), (std::vector<std::string>{"연번", "1", "2"}));
  EXPECT_EQ(back.Rows(2).Items(), (std::vector<std::string>{"2", "1003", "다", "1992-01-01", "U2", "응용화학과"}));
}

TEST_F(ConfirmationCommandsTest, CancellingTheExportWindowWritesNothingAndSaysNothing) {
  screening_.records = test::MakeSheet(CareerRows(), 2);
  // Closing instead of pressing OK returns 0 and must leave no prompt and no folder behind.
  OnModal("TXLform", [](QWidget* w) { w->findChild<QPushButton*>("CloseBtn")->click(); });
  EXPECT_EQ(commands_->AdvToolButton26Click(), 0);
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
  EXPECT_FALSE(fs::exists(workspace_.DocDataDir() / "03-구급"));
}

TEST_F(ConfirmationCommandsTest, NoUniversityRecordIsTold) {
  test::Rows rows = CareerRows();
  // Blanking column 8, the university name, in every data row leaves no university to list, so the
  // command returns 0 and tells the no-data message captioned 확인.
  for (std::size_t r = 2; r < rows.size(); ++r) rows[r][8] = "";
  screening_.records = test::MakeSheet(rows, 2);
  OnModal("TXLform", [](QWidget* w) { w->findChild<QPushButton*>("OkBtn")->click(); });
  EXPECT_EQ(commands_->AdvToolButton26Click(), 0);
  const PromptCall* told = prompter_.Find(Kind::Message, reports::kNoDataMessage);
  ASSERT_NE(told, nullptr) << prompter_.Transcript();
  EXPECT_EQ(told->caption, "확인");
  EXPECT_FALSE(fs::exists(workspace_.DocDataDir() / "03-구급"));
}

// The README's evaluation-form step on the demo year, in the window.
TEST(ConfirmationDemo, TheEvaluationFormsOfTheTickedApplicantsOfAField) {
  const fs::path resources = KESTROVA_SOURCE_RESOURCES;
  test::ScratchFolder dir;
  app::Workspace workspace(dir.Path());
  // A fresh workspace gets the default settings, a project name and the demo year's sunbalInfo.csv
  // and roster, the roster saved as student.csv.
  workspace.InstallDefaults(resources / "ini");
  app::IniFile settings(workspace.SettingsFilePath());
  settings.WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
  const fs::path docData = dir.Path() / "2025data" / "docData";
  fs::create_directories(docData);
  fs::copy_file(resources / "demo/2025/sunbalInfo.csv", docData / "sunbalInfo.csv");
  fs::copy_file(resources / "demo/2025/roster.csv", docData / "student.csv");
  test::ScriptedPrompter prompter;
  screening::Screening screening;
  scores::ScoreBook scoreBook;
  {
    // The inner block ends the window before the prompter, screening and score book it was given,
    // which outlive it.
    MainWindow window(workspace, settings, prompter, screening, scoreBook, {}, 2025);
    window.resize(1400, 850);
    window.show();
    // The window gets up to two seconds to finish its startup step before the login page is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.startupStepDone(); }, 2000));
    window.loginPage()->documentButton()->click();
    EvaluationPage* page = window.screeningPage()->evaluationPage();
    page->mojipComboBox()->setCurrentIndex(page->mojipComboBox()->findText(QStringLiteral("03-구급")));
    page->advEdit7()->setText(QStringLiteral("2025-03-01 ~ 2025-03-31"));
    ConfirmationCommands* commands = window.screeningPage()->confirmationCommands();
    ASSERT_NE(commands, nullptr);
    std::unique_ptr<reports::RecordingCanvas> shown;
    // Only the last job's canvas is kept in shown, and its page count is returned as the
    // preview's.
    commands->previewRunner = [&shown](const reports::ReportJob& job) {
      shown = std::make_unique<reports::RecordingCanvas>();
      job.OnPrint(*shown);
      return shown->PageCount();
    };
    QToolButton* button = window.findChild<QToolButton*>("printButton1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "서류전형 평가표 인쇄");
    button->click();
    ASSERT_TRUE(shown);
    // The ticked demo applicants of 03-구급 give 52 pages, and the first applicant's header lies on
    // page 1.
    EXPECT_EQ(shown->PageCount(), 52);
    const reports::CanvasCall* first =
        shown->FindText("□분 야 : 03-구급  □응시번호 : 251110300001  □성 명 : 우희호");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page, 1);
    EXPECT_TRUE(shown->FindText("□기 간 : 2025-03-01 ~ 2025-03-31"));

    // The career command builds the field's consolidated table again first
    // (saved as its TData); the sample template's table has no career block.
    const fs::path table = workspace.FieldDir("03-구급") / "03-구급_TData.csv";
    // The table must not exist before the click, so its presence afterwards shows that the career
    // command wrote it; the records then start with the 순번 header and the no-career message is
    // told.
    ASSERT_FALSE(fs::exists(table));
    window.findChild<QToolButton*>("AdvToolButton14")->click();
    EXPECT_TRUE(fs::exists(table));
    EXPECT_EQ(screening.records.Cells(0, 0), "순번");
    const PromptCall* told = prompter.Find(Kind::Message, reports::kNoCareerMessage);
    EXPECT_NE(told, nullptr) << prompter.Transcript();
  }
}

}  // namespace
}  // namespace kestrova::ui
