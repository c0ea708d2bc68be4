// The login, the year change it runs, and the password menu, driven offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_keys.h"
#include "security/password_cipher.h"
#include "security/password_hash.h"
#include "support/scripted_prompter.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/screening_page.h"
#include "ui/select_form.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace ks = kestrova::security;
using kestrova::test::PromptCall;
using kestrova::ui::MainWindow;
using kestrova::ui::ScreeningPage;
using kestrova::ui::SelectForm;

namespace {

// Fixture that gives each test its own temporary folder, named by process id and test name, with
// an ini folder inside. It builds a Workspace rooted there and an IniFile at the workspace's
// settings path. window_ is declared last, so the window is destroyed before the screening data
// and score book it uses.
class MainWindowLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrova-login-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name before the folders are made again.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ini");
    workspace_ = std::make_unique<ka::Workspace>(dir_);
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
  }
  void TearDown() override {
    // The window goes before the prompter it refers to, and both go before the folder is deleted.
    window_.reset();
    prompter_.reset();
    fs::remove_all(dir_);
  }
  // A fresh window (and prompter), shown, after its start-up step. No project
  // title is set, so the score entry (LoginButton2) is the one offered.
  MainWindow& Start() {
    // The old window is destroyed before a new prompter replaces the one it refers to.
    window_.reset();
    prompter_ = std::make_unique<kestrova::test::ScriptedPrompter>();
    // The tests below expect the year change after login to create folders under 2025data with
    // these arguments.
    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, *prompter_, screening_, scoreBook_, std::vector<std::string>{}, 2025);
    window_->resize(1280, 800);
    window_->show();
    // Processes events for up to two seconds until the start-up step is done, and fails the test
    // if it never finishes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->startupStepDone(); }, 2000));
    return *window_;
  }
  // Closes the window first: it writes its view settings when it goes.
  void ClearSettings() {
    // The reset must come first: the window writes its view settings as it closes, which would
    // recreate the file just removed.
    window_.reset();
    fs::remove(workspace_->SettingsFilePath());
  }
  void SetPassword(const std::string& password) {
    // Stores the enciphered form under ProgramInfo/Userpw. value() relies on the enciphering
    // succeeding.
    settings_->WriteString("ProgramInfo", "Userpw", ks::EncryptPassword(password).value());
  }
  std::string StoredPassword() const { return settings_->ReadString("ProgramInfo", "Userpw", "<none>"); }
  // Types the password and presses the entry of that tag.
  void LogIn(MainWindow& w, const QString& typed, int tag) {
    // Tag 1 presses the document entry; any other tag presses the score entry.
    w.loginPage()->passwordEdit()->setText(typed);
    (tag == 1 ? w.loginPage()->documentButton() : w.loginPage()->scoreButton())->click();
  }
  // Keeps only message prompts, so other prompter calls are not counted.
  std::vector<PromptCall> Messages() const { return prompter_->CallsOf(PromptCall::Kind::Message); }

  fs::path dir_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  std::unique_ptr<kestrova::test::ScriptedPrompter> prompter_;
  kestrova::screening::Screening screening_;
  kestrova::scores::ScoreBook scoreBook_;  // outlives the window, as in the program
  std::unique_ptr<MainWindow> window_;
};

// Each refusal shows exactly one information message captioned 암호확인. It gives the focus back to
// the password box without clearing it, keeps the login page and the hidden year box, and creates
// no year folder. With no password stored, typing anything is still refused.
TEST_F(MainWindowLoginTest, ARefusalSaysWhyAndGivesTheFocusBackToThePassword) {
  struct Case {
    const char* name;
    std::optional<std::string> password;  // stored, enciphered
    QString typed;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"nothing typed", "소방2025", "", "암호를 입력 하세요!"},
      {"wrong password", "소방2025", "소방2024", "암호가 일치하지 않습니다!"},
      {"no password set, something typed", std::nullopt, "abc", "암호가 일치하지 않습니다!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettings();
    if (c.password) SetPassword(*c.password);
    auto& w = Start();
    // The window must be active for the focus checks below to mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 2000));
    QPushButton* button = w.loginPage()->scoreButton();
    w.loginPage()->passwordEdit()->setText(c.typed);
    QTest::mouseClick(button, Qt::LeftButton);  // the click takes the focus to the button

    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 1u) << prompter_->Transcript();
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(shown[0].caption, "암호확인");
    EXPECT_EQ(shown[0].icon, ka::Prompter::Icon::Information);
    EXPECT_TRUE(w.loginPage()->passwordEdit()->hasFocus());
    EXPECT_EQ(w.loginPage()->passwordEdit()->text(), c.typed);
    EXPECT_EQ(w.menuPages()->currentIndex(), MainWindow::kLoginPage);
    EXPECT_TRUE(w.yearCombo()->isHidden());
    EXPECT_FALSE(w.loggedIn());
    EXPECT_FALSE(fs::exists(dir_ / "2025data"));
  }
}

// An accepted login shows the page of its tag, the year box and CheckBox2, and shows the type box
// only for the score entry. It clears the typed password and runs the year change, which creates
// 2025data/docData and stores SysYear. With UserMode 1 the document page opens on its evaluation
// tab instead of the roster, and the master password is accepted like the stored one.
TEST_F(MainWindowLoginTest, AnAcceptedLoginOpensItsPageAndRunsTheYearChange) {
  struct Case {
    const char* name;
    QString typed;
    int tag;
    int userMode;
    bool typeBoxShown;
    int documentTab;
  };
  const std::vector<Case> cases = {
      {"document entry", "소방2025", 1, 0, false, ScreeningPage::kRoster},
      {"score entry", "소방2025", 2, 0, true, ScreeningPage::kRoster},
      {"master password", "kqwvx", 2, 0, true, ScreeningPage::kRoster},
      {"single-year installation", "소방2025", 1, 1, false, ScreeningPage::kEvaluation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettings();
    fs::remove_all(dir_ / "2025data");
    SetPassword("소방2025");
    // Written before Start so that the new window reads it.
    settings_->WriteInteger("ProgramInfo", "UserMode", c.userMode);
    auto& w = Start();
    LogIn(w, c.typed, c.tag);

    EXPECT_TRUE(Messages().empty()) << prompter_->Transcript();
    EXPECT_TRUE(w.loggedIn());
    // The page index equals the tag: 1 for documents, 2 for scores.
    EXPECT_EQ(w.menuPages()->currentIndex(), c.tag);
    EXPECT_FALSE(w.yearCombo()->isHidden());
    EXPECT_EQ(w.typeCombo()->isHidden(), !c.typeBoxShown);
    EXPECT_FALSE(w.findChild<QCheckBox*>("CheckBox2")->isHidden());
    EXPECT_EQ(w.screeningPage()->pages()->currentIndex(), c.documentTab);
    EXPECT_TRUE(w.loginPage()->passwordEdit()->text().isEmpty());
    // The year change: the working folders of the selected year, created.
    EXPECT_TRUE(fs::is_directory(dir_ / "2025data" / "docData"));
    // DocDataDir ends with a separator, hence the empty last component.
    EXPECT_EQ(workspace_->DocDataDir(), dir_ / "2025data" / "docData" / "");
    EXPECT_EQ(settings_->ReadString("ProgramInfo", "SysYear", ""), "2025");
  }
}

// Before the login, changing the year or type moves nothing: no folder, no SysYear, no DocDataDir.
// The login applies the current choices, so 2024 with type 1 gives 2024data/docData1. After the
// login each change applies at once: type 2 gives docData2, then year 2026 gives 2026data/docData2
// and updates SysYear.
TEST_F(MainWindowLoginTest, YearAndTypeChangesMoveTheWorkingFoldersOnlyAfterTheLogin) {
  auto& w = Start();
  w.yearCombo()->setCurrentText("2024");
  w.typeCombo()->setCurrentIndex(1);
  EXPECT_FALSE(fs::exists(dir_ / "2024data"));
  EXPECT_EQ(settings_->ReadString("ProgramInfo", "SysYear", ""), "");
  EXPECT_TRUE(workspace_->DocDataDir().empty());

  // An empty entry is accepted because no password is stored.
  LogIn(w, "", MainWindow::kScorePage);  // no password set
  ASSERT_TRUE(w.loggedIn()) << prompter_->Transcript();
  EXPECT_TRUE(fs::is_directory(dir_ / "2024data" / "docData1"));

  w.typeCombo()->setCurrentIndex(2);
  EXPECT_TRUE(fs::is_directory(dir_ / "2024data" / "docData2"));
  EXPECT_EQ(workspace_->DocDataDir(), dir_ / "2024data" / "docData2" / "");

  w.yearCombo()->setCurrentText("2026");
  EXPECT_TRUE(fs::is_directory(dir_ / "2026data" / "docData2"));
  EXPECT_EQ(settings_->ReadString("ProgramInfo", "SysYear", ""), "2026");
}

// The document login uses plain docData whatever the type box holds, and makes no type-numbered
// folder.
TEST_F(MainWindowLoginTest, TheDocumentLoginIgnoresTheTypeBox) {
  auto& w = Start();
  w.typeCombo()->setCurrentIndex(2);  // left over, but hidden on the document page
  LogIn(w, "", MainWindow::kScreeningPage);
  ASSERT_TRUE(w.loggedIn()) << prompter_->Transcript();
  EXPECT_EQ(workspace_->DocDataDir(), dir_ / "2025data" / "docData" / "");
  EXPECT_FALSE(fs::exists(dir_ / "2025data" / "docData2"));
}

// The saved JumsuView values are restored at login. The stored row is applied to the applicants
// grid only when a field is selected and 0 < row < row count; otherwise row 1, set before the
// login, stays. The restored settings echo the stored values even when the row is not applied, and
// flags that were never stored read false.
TEST_F(MainWindowLoginTest, TheLoginRestoresTheEvaluationView) {
  struct Case {
    const char* name;
    int field;  // JumsuView/MojipComboBox; -1: none selected
    int row;    // JumsuView/StuGrid1Row
    int expectedRow;
  };
  // StuGrid1 has 10 rows; its current row is 1 before the login.
  const std::vector<Case> cases = {
      {"row inside the sheet", 0, 5, 5},
      {"last row", 3, 9, 9},
      {"row 0 leaves it alone", 0, 0, 1},
      {"row equal to the row count", 0, 10, 1},
      {"row beyond the sheet", 0, 25, 1},
      {"negative row", 0, -3, 1},
      {"no field selected", -1, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettings();
    settings_->WriteInteger("JumsuView", "MojipComboBox", c.field);
    settings_->WriteInteger("JumsuView", "StuGrid1Row", c.row);
    settings_->WriteBool("JumsuView", "CalendarCheck", true);
    auto& w = Start();
    // Sized and positioned after Start but before the login, since the restore runs at login.
    w.screening().applicants.SetRowCount(10);
    w.screening().applicants.SetRow(1);
    LogIn(w, "", MainWindow::kScorePage);
    ASSERT_TRUE(w.loggedIn()) << prompter_->Transcript();
    EXPECT_EQ(w.screening().applicants.Row(), c.expectedRow);
    const auto& view = w.restoredViewSettings();
    EXPECT_TRUE(view.calendarCheck);
    EXPECT_FALSE(view.autoDataCheck);
    EXPECT_EQ(view.mojipComboBox, c.field);
    EXPECT_EQ(view.stuGrid1Row, c.row);
  }
}

// Answers the password dialog that the next N13Click opens: fills it and
// presses a button ("OKButton" or "AdvToolButton5"). Records what was shown.
struct PasswordDialog {
  bool opened = false;
  int page = -1;
  QSize size;

  // Queues a zero-delay timer, so the answer runs inside the modal dialog's own event loop once
  // N13Click opens it. If no SelectForm is the active modal widget at that point, it does nothing
  // and opened stays false. The object is captured by this, so it must still exist when the timer
  // fires.
  void AnswerNext(bool noPassword, const QString& first, const QString& second, const char* button) {
    QTimer::singleShot(0, [=, this] {
      auto* form = qobject_cast<SelectForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      opened = true;
      page = form->pages()->currentIndex();
      size = form->size();
      form->pwCheckBox1()->setChecked(noPassword);
      form->pwAdvEdit1()->setText(first);
      form->pwAdvEdit2()->setText(second);
      form->findChild<QAbstractButton*>(button)->click();
      // Closing ends the modal loop when the pressed button left the form open, so the test cannot
      // hang.
      if (form->isVisible()) form->close();
    });
  }
};

// After a login with "old", the N13 action opens the password sheet at 415 by 350, and the stored
// value follows the answer. Equal entries are stored hashed and the no-password tick empties the
// value. Differing entries show one message and keep the old value, while empty entries or a
// cancel change nothing and show nothing. An entry with an emoji is stored too.
TEST_F(MainWindowLoginTest, ThePasswordMenuStoresWhatTheDialogAnswers) {
  struct Case {
    const char* name;
    bool noPassword;
    QString first, second;
    const char* button;
    std::optional<std::string> newPassword;  // nullopt: the old one stays; "": removed
    std::vector<std::pair<std::string, std::string>> messages;  // text, caption
  };
  const std::vector<Case> cases = {
      {"two equal entries", false, "새암호12", "새암호12", "OKButton", "새암호12", {}},
      {"twelve bytes", false, "abcdefghijkl", "abcdefghijkl", "OKButton", "abcdefghijkl", {}},
      {"no password ticked", true, "새암호12", "새암호12", "OKButton", "", {}},
      {"entries differ", false, "새암호12", "새암호13", "OKButton", std::nullopt, {{"암호가 일치 하지 않습니다.", "Lumeta"}}},
      {"entries empty", false, "", "", "OKButton", std::nullopt, {}},
      {"cancelled", false, "새암호12", "새암호12", "AdvToolButton5", std::nullopt, {}},
      {"beyond the code page", false, "암호😀", "암호😀", "OKButton", "암호😀", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettings();
    SetPassword("old");
    auto& w = Start();
    LogIn(w, "old", MainWindow::kScorePage);
    ASSERT_TRUE(w.loggedIn()) << prompter_->Transcript();
    const std::string before = StoredPassword();

    PasswordDialog dialog;
    dialog.AnswerNext(c.noPassword, c.first, c.second, c.button);
    // The dialog is modal, so its loop lets the queued answer run before trigger returns.
    w.findChild<QAction*>("N13")->trigger();
    EXPECT_TRUE(dialog.opened);
    EXPECT_EQ(dialog.page, SelectForm::kPasswordSheet);
    EXPECT_EQ(dialog.size, QSize(415, 350));

    if (!c.newPassword) {
      EXPECT_EQ(StoredPassword(), before);
    } else if (c.newPassword->empty()) {
      EXPECT_EQ(StoredPassword(), "");
    } else {
      // A new password is stored as a hash, so it is checked by matching rather than by comparing
      // text.
      EXPECT_TRUE(ks::HashedPasswordMatches(*c.newPassword, StoredPassword())) << StoredPassword();
    }
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& m : Messages()) shown.emplace_back(m.text, m.caption);
    EXPECT_EQ(shown, c.messages);
  }
}

// With no password stored, the menu works before any login. The new password is stored hashed, and
// it is the one a fresh window then accepts; ProgramInfo/PasswordKey holds a value throughout.
TEST_F(MainWindowLoginTest, ANewPasswordIsTheOneTheNextLoginAsksFor) {
  settings_->WriteString("ProgramInfo", "PasswordKey", "이 설치의 키");
  auto& w = Start();  // no password yet: the menu works before a login
  PasswordDialog dialog;
  dialog.AnswerNext(false, "새암호12", "새암호12", "OKButton");
  w.N13Click();
  ASSERT_TRUE(dialog.opened);
  EXPECT_TRUE(ks::HashedPasswordMatches("새암호12", StoredPassword())) << StoredPassword();

  // Start replaces the window and the prompter, while the workspace and settings carry the new
  // hash over.
  auto& next = Start();
  LogIn(next, "새암호12", MainWindow::kScorePage);
  EXPECT_TRUE(next.loggedIn()) << prompter_->Transcript();
}

// A password stored in the enciphered form survives a wrong login unchanged and is rewritten as a
// pbkdf2-sha256 hash at the first right login. Typing the stored hash text itself does not log in,
// and a right login against a hash leaves it as it is.
TEST_F(MainWindowLoginTest, AnOldCipherPasswordIsReplacedByItsHashAtTheRightLogin) {
  SetPassword("소방2025");
  const std::string cipher = StoredPassword();
  auto& w = Start();
  LogIn(w, "소방2024", MainWindow::kScorePage);
  EXPECT_FALSE(w.loggedIn());
  EXPECT_EQ(StoredPassword(), cipher);
  LogIn(w, "소방2025", MainWindow::kScorePage);
  ASSERT_TRUE(w.loggedIn()) << prompter_->Transcript();
  const std::string hashed = StoredPassword();
  // rfind starting at 0 checks only the prefix.
  EXPECT_EQ(hashed.rfind("pbkdf2-sha256$", 0), 0u) << hashed;
  EXPECT_TRUE(ks::HashedPasswordMatches("소방2025", hashed));

  auto& next = Start();
  LogIn(next, QString::fromStdString(hashed), MainWindow::kScorePage);  // the stored text is no password
  EXPECT_FALSE(next.loggedIn());
  LogIn(next, "소방2025", MainWindow::kScorePage);
  EXPECT_TRUE(next.loggedIn()) << prompter_->Transcript();
  EXPECT_EQ(StoredPassword(), hashed);  // a hash is not rewritten
}

// With a password stored and no login yet, N13Click refuses with one message and opens no dialog,
// so the queued answer finds nothing. A login with the master password then makes the menu work,
// and the ticked no-password answer empties the stored value.
TEST_F(MainWindowLoginTest, APasswordCannotBeChangedFromTheLoginPage) {
  SetPassword("old");
  const std::string before = StoredPassword();
  auto& w = Start();
  PasswordDialog dialog;
  dialog.AnswerNext(true, "", "", "OKButton");  // would remove the password
  w.N13Click();
  QTest::qWait(0);  // the answer's turn comes, and finds no dialog
  EXPECT_FALSE(dialog.opened);
  EXPECT_EQ(StoredPassword(), before);
  ASSERT_EQ(Messages().size(), 1u) << prompter_->Transcript();
  EXPECT_EQ(Messages()[0].text, "로그인한 뒤에 암호를 설정할 수 있습니다.");

  // The master password is no password to be changed: it logs in, and after
  // that the menu works.
  LogIn(w, "kqwvx", MainWindow::kScorePage);
  ASSERT_TRUE(w.loggedIn());
  dialog.AnswerNext(true, "", "", "OKButton");
  w.N13Click();
  EXPECT_TRUE(dialog.opened);
  EXPECT_EQ(StoredPassword(), "");
}

// An empty ProgramInfo/MasterPw turns the master password off, so typing it is refused with the
// same message as any wrong password.
TEST_F(MainWindowLoginTest, AnEmptyMasterPasswordSettingTurnsItOff) {
  SetPassword("old");
  settings_->WriteString("ProgramInfo", "MasterPw", "");
  auto& w = Start();
  LogIn(w, "kqwvx", MainWindow::kScorePage);
  EXPECT_FALSE(w.loggedIn());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "암호가 일치하지 않습니다!");
}

}  // namespace
