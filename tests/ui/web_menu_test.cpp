// Menu 기타 of the main window: the explorer, the web pages and the upgrade.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/settings_keys.h"
#include "support/scripted_prompter.h"
#include "tools/web_commands.h"
#include "ui/main_window.h"
#include "ui/web_launch.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace keys = kestrova::app::settings;
using kestrova::test::PromptCall;
using kestrova::ui::MainWindow;

// Takes the addresses the desktop would open in the browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Filled in arrival order, so the tests index it by the order in which they trigger actions.
  QList<QUrl> urls;
 public slots:
  // QDesktopServices calls this slot by the name "Open" given in SetUp, which is why the class has
  // Q_OBJECT and the file includes its moc output.
  void Open(const QUrl& url) { urls << url; }
};

namespace {

// Gives each test a fresh temporary tree: app/ini for the workspace and settings, and exe for a
// fake updater. http and https links go to catcher_ instead of a real browser.
class WebMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer; a
    // null result fails the test before anything is created.
    std::string name = (fs::temp_directory_path() / "kestrova-web-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
    fs::create_directories(dir_ / "app" / "ini");
    // exeFolder_ is assigned inside the call and is used by later steps.
    fs::create_directories(exeFolder_ = dir_ / "exe");
    workspace_ = std::make_unique<ka::Workspace>(dir_ / "app");
    // The settings file is the workspace's own, so values the test writes are the ones the window
    // reads.
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
    QDesktopServices::setUrlHandler("https", &catcher_, "Open");
    QDesktopServices::setUrlHandler("http", &catcher_, "Open");
  }
  // The window is reset before the folder is removed, because destroying it can start the updater
  // in exeFolder_.
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    window_.reset();
    fs::remove_all(dir_);
  }

  // Waits until the window is exposed so its actions and isVisible() checks act on a shown window.
  // EXPECT is used because ASSERT cannot return from a function that returns a reference.
  MainWindow& Open() {
    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, prompter_, screening_, scoreBook_, std::vector<std::string>{}, 2025);
    window_->resize(1024, 700);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }
  // Actions are found by object name; a failed ASSERT ends only this helper, so the test continues
  // and fails later with the name logged.
  void Trigger(const char* action) {
    auto* a = window_->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }

  // A stand-in updater in the executable's folder: it writes its argument
  // count and arguments, one a line, into started.txt.
  void WriteFakeUpdater() {
    const fs::path script = exeFolder_ / "UrlDownload";
    // The script writes to a .tmp file and then moves it, so started.txt appears only when
    // complete and WaitForUpdater never reads half a file.
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/started.txt\"\n"
                             "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";
    // owner_all includes the execute bit that the shebang script needs.
    fs::permissions(script, fs::perms::owner_all);
  }
  fs::path StartedFile() const { return exeFolder_ / "started.txt"; }
  // Polls for up to 10000 ms, since the updater runs as a separate process and writes after the
  // window is gone.
  bool WaitForUpdater() {
    return QTest::qWaitFor([&] { return fs::exists(StartedFile()); }, 10000);
  }
  std::string Started() const {
    std::ifstream in(StartedFile());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The updater as the window starts it, looked for in our own folder.
  void UseTestExecutableFolder() {
    // Points the window's launcher at exeFolder_ with the name "kestrova". The lambda reads
    // SiteUrl from settings_ when it is called, and it captures this, so it must not outlive the
    // fixture.
    window_->updaterLauncher = kestrova::ui::MakeUpdaterLauncher(
        exeFolder_, "kestrova", [this] { return ka::Read(*settings_, keys::kSiteUrl); });
  }

  fs::path dir_;
  fs::path exeFolder_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  kestrova::test::ScriptedPrompter prompter_;
  UrlCatcher catcher_;
  kestrova::screening::Screening screening_;
  kestrova::scores::ScoreBook scoreBook_;  // outlives the window, as in the program
  // Declared last so that, even without TearDown, it is destroyed before the objects it was given
  // references to.
  std::unique_ptr<MainWindow> window_;
};

// Before SetYear the folder asked for is the home path; after SetYear(2025, 0) it is DocDataDir.
// Both requests go to the prompter as OpenFolder calls.
TEST_F(WebMenuTest, ExplorerOpensTheDocumentFolderOrHomeBeforeAYearIsChosen) {
  Open();
  Trigger("N6");
  workspace_->SetYear(2025, 0);
  Trigger("N6");
  const auto opened = prompter_.CallsOf(PromptCall::Kind::OpenFolder);
  ASSERT_EQ(opened.size(), 2u) << prompter_.Transcript();
  EXPECT_EQ(opened[0].path, fs::path(QDir::homePath().toStdString()));
  EXPECT_EQ(opened[1].path, workspace_->DocDataDir());
  EXPECT_FALSE(workspace_->DocDataDir().empty());
}

// The first three triggers use the default site. An https SiteUrl replaces it for N7, while an
// http SiteUrl is ignored and N7 falls back to the default.
TEST_F(WebMenuTest, WebPagesOpenInTheBrowserAtTheSite) {
  Open();
  Trigger("N7");
  Trigger("N8");
  Trigger("N18");
  settings_->WriteString("ProgramInfo", "SiteUrl", "https://maker.example/");
  Trigger("N7");
  settings_->WriteString("ProgramInfo", "SiteUrl", "http://plain.example");  // not taken
  Trigger("N7");
  ASSERT_EQ(catcher_.urls.size(), 5);
  EXPECT_EQ(catcher_.urls[0].toString(), "https://www.kestrova.example/");
  EXPECT_EQ(catcher_.urls[1].toString(QUrl::FullyEncoded),
            "https://www.kestrova.example/fold_file.php?dir_path=Quendra/Trassel&&proj_no=1");
  EXPECT_EQ(catcher_.urls[2].toString(QUrl::FullyEncoded),
            "https://www.kestrova.example/Quendra/upload.php?set_dir=Trassel&&username=KRV");
  EXPECT_EQ(catcher_.urls[3].toString(), "https://maker.example/");
  EXPECT_EQ(catcher_.urls[4].toString(), "https://www.kestrova.example/");
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
}

// With urlOpener returning false, each action tries its address once and shows one Message
// containing it. catcher_ stays empty because the replaced opener never reaches QDesktopServices.
TEST_F(WebMenuTest, WithoutABrowserTheWebPagesSaySoWithTheirAddress) {
  Open();
  QList<QUrl> tried;
  window_->urlOpener = [&](const QUrl& url) {
    tried << url;
    return false;  // no browser on this desktop
  };
  const struct {
    const char* action;
    const char* address;
  } cases[] = {
      {"N7", "https://www.kestrova.example/"},
      {"N8", "https://www.kestrova.example/fold_file.php?dir_path=Quendra/Trassel&&proj_no=1"},
      {"N18", "https://www.kestrova.example/Quendra/upload.php?set_dir=Trassel&&username=KRV"},
  };
  for (const auto& c : cases) Trigger(c.action);
  ASSERT_EQ(tried.size(), 3);
  const auto messages = prompter_.CallsOf(PromptCall::Kind::Message);
  ASSERT_EQ(messages.size(), 3u) << prompter_.Transcript();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tried[static_cast<qsizetype>(i)].toString(QUrl::FullyEncoded), cases[i].address);
    EXPECT_EQ(messages[i].text, std::string("웹 페이지를 열 수 없습니다. 웹 브라우저가 설치되어 있는지 확인하세요.\n주소: ") +
                                    cases[i].address);
    EXPECT_EQ(messages[i].caption, "확인");
  }
  EXPECT_TRUE(catcher_.urls.isEmpty());
}

// Answering yes sets the tag and hides the window, but started.txt appears only after destruction.
// It holds the argument count 1, then the default site followed by Quendra/Trassel/kestrova.
TEST_F(WebMenuTest, UpgradeWithYesStartsTheUpdaterAtExit) {
  WriteFakeUpdater();
  auto& w = Open();
  EXPECT_TRUE(static_cast<bool>(w.updaterLauncher)) << "the window has its own launcher";
  UseTestExecutableFolder();
  prompter_.WillAnswerYes();
  Trigger("N17");
  EXPECT_EQ(w.Tag(), kestrova::tools::kUpgradeTag);
  EXPECT_FALSE(w.isVisible());
  ASSERT_NE(prompter_.Find(PromptCall::Kind::AskYesNo, "종료 하시겠습니까?"), nullptr);
  EXPECT_FALSE(fs::exists(StartedFile())) << "nothing starts before the window is destroyed";

  window_.reset();
  ASSERT_TRUE(WaitForUpdater());
  EXPECT_EQ(Started(), "1\nhttps://www.kestrova.example/Quendra/Trassel/kestrova\n");
}

// Answering no keeps the window open with the tag set. A later close answered yes starts the
// updater with the SiteUrl, which has no trailing slash, so one "/" joins it to
// Quendra/Trassel/kestrova.
TEST_F(WebMenuTest, UpgradeWithNoStartsTheUpdaterAtALaterExit) {
  WriteFakeUpdater();
  settings_->WriteString("ProgramInfo", "SiteUrl", "https://maker.example");
  auto& w = Open();
  UseTestExecutableFolder();
  prompter_.WillAnswerNo();
  Trigger("N17");
  EXPECT_TRUE(w.isVisible()) << "the program keeps running";
  EXPECT_EQ(w.Tag(), kestrova::tools::kUpgradeTag);

  prompter_.WillAnswerYes();
  EXPECT_TRUE(w.close());
  window_.reset();
  ASSERT_TRUE(WaitForUpdater());
  EXPECT_EQ(Started(), "1\nhttps://maker.example/Quendra/Trassel/kestrova\n");
}

// No script is written, so StartUpdater returns false and the folder stays empty. The only prompt
// is the exit question.
TEST_F(WebMenuTest, WithoutAnUpdaterNothingStarts) {
  auto& w = Open();
  UseTestExecutableFolder();
  prompter_.WillAnswerYes();
  Trigger("N17");
  EXPECT_FALSE(w.isVisible());
  window_.reset();
  EXPECT_FALSE(kestrova::ui::StartUpdater(exeFolder_, "kestrova", ""));
  EXPECT_TRUE(fs::is_empty(exeFolder_));
  EXPECT_EQ(prompter_.Calls().size(), 1u) << "no message at exit\n" << prompter_.Transcript();
}

}  // namespace

#include "web_menu_test.moc"
