/*
 * Drives the adjusted-score page widget from end to end, with a scripted prompter answering its
 * dialogs. Each test gets its own directory holding a settings file, whose DataDir points at a
 * data subfolder, and a written-test CSV with a header and four rows. The page is built over a
 * fresh ScoreBook, shown and sized so its views lay out. Tests find controls by object name, press
 * tool buttons, and check both the widgets and the ScoreBook grids behind them.
 */
#include "ui/adjusted_score_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "scores/adjusted_scores.h"
#include "support/scripted_prompter.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"
#include "ui/xl_form.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace sc = kestrova::scores;
using kestrova::test::PromptCall;
using kestrova::ui::AdjustedScorePage;
using kestrova::ui::SheetView;
using Kind = PromptCall::Kind;

namespace {

class AdjustedScorePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and consecutive tests apart, and remove_all
    // clears anything a failed run left behind.
    dir_ = fs::temp_directory_path() / ("kestrova-adjpage-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ini");
    fs::create_directories(dir_ / "data");
    workspace_ = std::make_unique<ka::Workspace>(dir_);
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
    // The data folder is stored with a trailing slash.
    settings_->WriteString("ProgramInfo", "DataDir", (dir_ / "data").string() + "/");
    book_ = std::make_unique<sc::ScoreBook>();
    page_ = std::make_unique<AdjustedScorePage>(*book_, *workspace_, *settings_, prompter_);
    page_->resize(1000, 700);
    page_->show();
    // A header and four rows: the raw view later shows 5 rows. Empty cells leave a subject
    // unanswered.
    std::ofstream(dir_ / "필기.csv") << "순번,성별,국어,한국사,영어,행정법_선택,소방학_선택,가산점\n"
                                        "1,남,80,70,60,40,,2\n"
                                        "2,여,90,85,39,50,,0\n"
                                        "3,남,70,75,80,60,55,1\n"
                                        "4,여,65,60,70,,65,0\n";
  }
  void TearDown() override {
    // The page is destroyed first, while the objects it was built over still exist and before its
    // files are deleted.
    page_.reset();
    fs::remove_all(dir_);
  }
  template <typename T>
  T* Find(const char* name) {
    auto* w = page_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void LoadWithButton() {
    // The open dialog's answer must be queued before the click that asks for it.
    prompter_.WillOpen(dir_ / "필기.csv", 3);
    Find<QToolButton>("AdvToolButton1")->click();
  }

  fs::path dir_;
  kestrova::test::ScriptedPrompter prompter_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  std::unique_ptr<sc::ScoreBook> book_;
  std::unique_ptr<AdjustedScorePage> page_;
};

TEST_F(AdjustedScorePageTest, HasTheNamedControlsAndPages) {
  EXPECT_EQ(page_->objectName(), "AdvTabSheet2");
  for (const char* name : {"WonJumGrid1", "HMinfoGrid", "JumGrid1", "JumGrid2", "JumGrid3", "JumGrid4", "PJumGrid1",
                           "PJumGrid2"})
    Find<SheetView>(name);
  for (const char* name : {"AdvToolButton1", "AdvToolButton2", "AdvToolButton3", "CloseBtn"}) Find<QToolButton>(name);
  EXPECT_EQ(Find<QSpinBox>("roundSpinEdit")->value(), 2);
  auto* pages = Find<QTabWidget>("AdvPage2");
  QStringList captions;
  for (int i = 0; i < pages->count(); ++i) captions << pages->tabText(i);
  EXPECT_EQ(captions, (QStringList{"원점수", "과락자 산출", "조정점수 산출", "조정점수(남)", "조정점수(여)", "imsiGrid2", "분포"}));
  // The view shows the book's own grid, not a copy.
  EXPECT_EQ(&Find<SheetView>("JumGrid3")->grid(), &book_->adjusted[2]);

  QSignalSpy closed(page_.get(), &AdjustedScorePage::closeRequested);
  Find<QToolButton>("CloseBtn")->click();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(AdjustedScorePageTest, LoadTickComputeAndSave) {
  // Starting on the adjusted tab shows that loading switches to the raw tab.
  page_->pages()->setCurrentIndex(sc::kAdjustedTab);
  LoadWithButton();
  const PromptCall open = prompter_.CallsOf(Kind::OpenFile).front();
  EXPECT_EQ(open.text, "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods");
  EXPECT_EQ(open.number, 1);
  EXPECT_EQ(page_->pages()->currentIndex(), sc::kRawTab);
  EXPECT_EQ(page_->rawFile(), dir_ / "필기.csv");
  // The header plus four data rows.
  EXPECT_EQ(page_->rawView()->tableView()->model()->rowCount(), 5);
  EXPECT_EQ(book_->subjectRoles.GetCheckBoxState(sc::kRoleElective, 6), true);

  // Ticking the header box of the basic role through the view ticks the whole role.
  auto* roles = page_->rolesView();
  QAbstractItemModel* model = roles->tableView()->model();
  // Row 0 holds the header boxes. Ticking it ticks every row of the role, which is seen as the red
  // font colour 0xFF0000 on each row.
  ASSERT_TRUE(model->setData(model->index(0, sc::kRoleBasic), Qt::Checked, Qt::CheckStateRole));
  for (int r = 1; r < book_->subjectRoles.RowCount(); ++r)
    EXPECT_EQ(book_->subjectRoles.FontColors(sc::kRoleBasic, r), 0xFF0000u) << r;
  ASSERT_TRUE(model->setData(model->index(0, sc::kRoleBasic), Qt::Unchecked, Qt::CheckStateRole));
  // Back to the automatic basic columns: 순번, 성별.
  for (int r : {1, 2}) model->setData(model->index(r, sc::kRoleBasic), Qt::Checked, Qt::CheckStateRole);
  // Gives the event loop a turn before the state is read back.
  QTest::qWait(1);
  EXPECT_EQ(model->data(model->index(3, sc::kRoleBasic), Qt::CheckStateRole).toInt(), Qt::Unchecked);

  int remaps = 0;
  // Replacing the hook lets the test count how often the compute step calls it.
  page_->remapWrittenTest = [&] { ++remaps; };
  // One decimal place instead of the default 2, which the "40.5" cell below reflects.
  page_->roundSpinEdit()->setValue(1);
  Find<QToolButton>("AdvToolButton2")->click();
  EXPECT_EQ(remaps, 1);
  EXPECT_NE(prompter_.Find(Kind::Message, "처리가 완료 되었습니다!"), nullptr) << prompter_.Transcript();
  EXPECT_EQ(book_->adjusted[1].Cells(10, 6), "40.5");  // 행정법 with bonus, one decimal, cut
  EXPECT_GT(book_->adjustedTag, 0);
  // Computed results are also written under the data folder, one CSV per result tab.
  EXPECT_TRUE(fs::exists(dir_ / "data" / "7.조정점수" / "조정점수(여).csv"));
  EXPECT_EQ(page_->resultView(1)->tableView()->model()->rowCount(), book_->adjusted[1].RowCount());

  // Saving a workbook shows the export window with fonts and colours ticked.
  bool shown = false;
  // Replacing the hook lets the test inspect the export form's ticks without showing it.
  page_->runExportWindow = [&](kestrova::ui::XLForm& form) {
    shown = true;
    EXPECT_TRUE(form.findChild<QCheckBox*>("chkCellFont")->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>("chkCellColor")->isChecked());
  };
  prompter_.WillSave(dir_ / "결과", sc::kTypeXlsx).WillAnswerNo();
  Find<QToolButton>("AdvToolButton3")->click();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(fs::exists(dir_ / "결과.xlsx")) << prompter_.Transcript();
  // The suggested name is "(조정점수)", then the raw file's full name, then ".xlsx".
  EXPECT_EQ(prompter_.CallsOf(Kind::SaveFile).front().detail, "(조정점수)필기.csv.xlsx");

  // CSV of the tab shown.
  page_->pages()->setCurrentIndex(sc::kMenTab);
  prompter_.WillSave(dir_ / "결과.csv", sc::kTypeCsv).WillAnswerNo();
  Find<QToolButton>("AdvToolButton3")->click();
  // A CSV save puts the current tab's caption in parentheses before the extension.
  EXPECT_TRUE(fs::exists(dir_ / "결과(조정점수(남)).csv")) << prompter_.Transcript();
}

TEST_F(AdjustedScorePageTest, CommandLineLoadDecidesByName) {
  EXPECT_TRUE(page_->LoadRawScores(dir_ / "필기.csv", sc::kTypeByName));
  EXPECT_EQ(book_->rawScores.Cells(8, 0), "과목과락");
  // A missing file returns false and leaves the earlier file and its loaded grid as they were.
  EXPECT_FALSE(page_->LoadRawScores(dir_ / "없음.csv", sc::kTypeByName));
  EXPECT_EQ(page_->rawFile(), dir_ / "필기.csv");
  EXPECT_EQ(book_->rawScores.Cells(8, 0), "과목과락");
}

}  // namespace
