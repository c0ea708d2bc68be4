// The roster and field pages driven offscreen: the demo roster imported
// through the helper dialog, saved and processed into the field list and the
// field sheet; a new start reloads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "screening/field_sheet.h"
#include "scores/score_book.h"
#include "screening/roster.h"
#include "support/scripted_prompter.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/screening_page.h"
#include "ui/select_form.h"
#include "ui/sheet_view.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace ks = kestrova::screening;
using kestrova::test::PromptCall;
using kestrova::ui::MainWindow;
using kestrova::ui::ScreeningPage;
using kestrova::ui::SelectForm;

namespace {

const fs::path kResources = KESTROVA_SOURCE_RESOURCES;

class ScreeningPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrova-screening-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ini");
    workspace_ = std::make_unique<ka::Workspace>(dir_);
    // A new installation: the sample templates, and a fire-service project
    // of a regional edition, which offers the document entry.
    workspace_->InstallDefaults(kResources / "ini");
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
    settings_->WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
  }
  void TearDown() override {
    window_.reset();
    prompter_.reset();
    fs::remove_all(dir_);
  }
  // A fresh window, logged in with the document entry (year 2025).
  MainWindow& StartAndLogIn() {
    window_.reset();
    prompter_ = std::make_unique<kestrova::test::ScriptedPrompter>();
    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, *prompter_, screening_, scoreBook_, std::vector<std::string>{},
                                           2025);
    window_->resize(1280, 800);
    window_->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->startupStepDone(); }, 2000));
    EXPECT_TRUE(window_->loginPage()->documentButton()->isVisible());
    window_->loginPage()->documentButton()->click();
    return *window_;
  }
  static QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  void Shot(QWidget* w, const char* name) {
    const fs::path out = KESTROVA_SCREENSHOT_DIR;
    fs::create_directories(out);
    QTest::qWait(50);
    EXPECT_TRUE(w->grab().save(QString::fromStdString((out / name).string())));
  }

  fs::path dir_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  std::unique_ptr<kestrova::test::ScriptedPrompter> prompter_;
  ks::Screening screening_;
  kestrova::scores::ScoreBook scoreBook_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ScreeningPageTest, DemoRosterImportedSavedAndProcessedIntoTheFieldSheet) {
  auto& w = StartAndLogIn();
  ScreeningPage* page = w.screeningPage();
  ASSERT_EQ(w.menuPages()->currentIndex(), MainWindow::kScreeningPage);
  EXPECT_EQ(page->pages()->currentIndex(), ScreeningPage::kRoster);
  // The year change built the field sheet's rows from the sample template.
  const auto items = ks::TemplateItems(screening_.docForm);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(screening_.fields.Cells(1, 2), "복무기간");
  EXPECT_EQ(screening_.fields.Cells(1, 8), "최종 평가 결과");
  const fs::path docData = workspace_->DocDataDir();
  fs::copy_file(kResources / "demo/2025/sunbalInfo.csv", docData / "sunbalInfo.csv");

  // 불러오기: the demo roster, the XLSX entry; the list page confirmed.
  prompter_->WillOpen(kResources / "demo/2025/roster.xlsx", 2);
  int previewRows = 0;
  QSize previewSize;
  // The reading lets events through before the dialog opens: wait for it.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* form = qobject_cast<SelectForm*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    answer.stop();
    previewRows = form->advGrid1().RowCount();
    previewSize = form->size();
    form->findChild<QAbstractButton*>("OKButton")->click();
  });
  answer.start(10);
  page->findChild<QToolButton*>("StuOpenButton")->click();
  answer.stop();
  EXPECT_EQ(previewRows, 301);
  EXPECT_EQ(previewSize, QSize(static_cast<int>(w.width() * 0.8), static_cast<int>(w.height() * 0.8)));
  ASSERT_EQ(screening_.roster.RowCount(), 301);
  EXPECT_EQ(screening_.roster.Cells(8, 0), "분야");
  EXPECT_EQ(screening_.rosterTag, 0);

  // 저장하기: the three files, then processing.
  page->findChild<QToolButton*>("AdvToolButton15")->click();
  EXPECT_TRUE(fs::exists(docData / "student.csv"));
  EXPECT_TRUE(fs::exists(dir_ / "ini/StuGridOpt.csv"));
  EXPECT_TRUE(fs::exists(dir_ / "ini/2025StuKeyNumber.csv"));
  EXPECT_EQ(screening_.rosterTag, 1);
  const QStringList fields = {"01-공채(남)", "02-공채(여)", "03-구급", "04-화학"};
  EXPECT_EQ(Items(page->mojipComboBox()), fields);
  EXPECT_EQ(Items(page->mojipComboBox1()), fields);
  EXPECT_EQ(screening_.roster.Cells(0, 1), "01-공채(남)");
  // Field columns from the demo field sheet, found by the field names.
  const auto& f = screening_.fields;
  ASSERT_EQ(f.ColCount(), 6);
  EXPECT_EQ(f.Cells(5, 0), "04-화학");
  EXPECT_EQ(f.Cells(5, 1), "1985-01-01~2007-12-31");
  EXPECT_EQ(f.GetCheckBoxState(5, 7), true);   // 학력사항 for 화학
  EXPECT_EQ(f.GetCheckBoxState(2, 7), false);  // not for 공채(남)
  EXPECT_EQ(f.Cells(4, 10), "응급구조사 1급");
  EXPECT_EQ(f.FullCell(1, 9), (kestrova::grid::GridRect{1, 9, 5, 9}));

  page->pages()->setCurrentIndex(ScreeningPage::kRoster);
  Shot(&w, "screening_roster_page.png");
  page->pages()->setCurrentIndex(ScreeningPage::kFields);
  Shot(&w, "screening_field_page.png");

  // 저장하기 of the field page: a box ticked there is kept.
  screening_.fields.SetSelection({2, 7, 2, 7});
  screening_.fields.ClickCheckBox(2, 7);
  page->findChild<QToolButton*>("AdvToolButton12")->click();
  ASSERT_NE(prompter_->Find(PromptCall::Kind::Message, ks::kSavedMessage), nullptr) << prompter_->Transcript();

  // The next start reloads and processes the roster at the login, which then
  // opens the evaluation page.
  auto& again = StartAndLogIn();
  EXPECT_EQ(screening_.rosterTag, 1);
  EXPECT_EQ(again.screeningPage()->pages()->currentIndex(), ScreeningPage::kEvaluation);
  EXPECT_EQ(Items(again.screeningPage()->mojipComboBox()), fields);
  EXPECT_EQ(screening_.fields.GetCheckBoxState(2, 7), true);
  EXPECT_EQ(screening_.roster.ColCount(), 10);
}

TEST_F(ScreeningPageTest, SavingWithoutFieldColumnAsksToMarkOne) {
  auto& w = StartAndLogIn();
  ScreeningPage* page = w.screeningPage();
  screening_.roster = kestrova::grid::SheetGrid(2, 2);
  screening_.roster.SetRows(0, {"응시번호", "성명"});
  screening_.roster.SetRows(1, {"251110300001", "가"});
  page->findChild<QToolButton*>("AdvToolButton15")->click();
  const auto* shown = prompter_->Find(PromptCall::Kind::Message, ks::kNoFieldColumnMessage);
  ASSERT_NE(shown, nullptr) << prompter_->Transcript();
  EXPECT_EQ(screening_.rosterTag, 0);
  EXPECT_EQ(page->mojipComboBox()->count(), 0);
  EXPECT_TRUE(fs::exists(workspace_->DocDataDir() / "student.csv"));
}

}  // namespace
