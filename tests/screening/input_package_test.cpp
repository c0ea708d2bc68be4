// The input package: what it holds, what it leaves, what it says.
#include "screening/input_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ini_file.h"
#include "app/settings_keys.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;

// Checks WriteInputPackage and MakeInputPackage against a scratch installation. SetUp lays out
// program files, resources, the installation's settings file and the 2025 year's template and
// roster, then points InputPackageSource at them, leaving the field sheet absent. Each test writes
// a package into folder_/package and inspects the copied files, the copy count and failure list in
// InputPackageResult, and the text from InputPackageMessage. The packaged settings must be
// switched to input mode with an empty password, while the installation's own settings stay byte
// for byte as they were. The command tests script the folder choice with a ScriptedPrompter and
// read back what it showed and recorded.
void Put(const fs::path& file, std::string_view bytes) {
  // Creates any absent parent folders first, so nested fixture paths such as res/fonts/ take a
  // single call.
  fs::create_directories(file.parent_path());
  text::WriteFileAtomically(file, bytes);
}

class InputPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // app_ must be set before the Put calls below, which build paths from it.
    app_ = folder_ / "app";
    Put(folder_ / "bin/kestrova", "program");
    Put(folder_ / "bin/kestrova-batch", "batch");
    // The package list is stored at the package's top as debian-packages.txt, as the first test
    // checks.
    Put(folder_ / "res" / kPackageListName, "qt6-base-dev\n");
    Put(folder_ / "res/fonts/aliases.conf", "fonts");
    Put(folder_ / "res/ini/ZQwin.ini", "[ProgramInfo]\r\n");
    // Starts in user mode 0 with a non-empty password and year 2025; the package must change the
    // first two in its own copy only.
    Put(app_ / "ini/ZQwin.ini", "[ProgramInfo]\r\nUserMode=0\r\nUserpw=c2FsdA==$aGFzaA==\r\nSysYear=2025\r\n");
    Put(app_ / "ini/documentInfo/documentForm01.xls", "template");
    Put(app_ / "2025data/docData/student.csv", "roster");
    source_.appDir = app_;
    source_.programFolder = folder_ / "bin";
    source_.resourceDir = folder_ / "res";
    source_.year = 2025;
    source_.docFormFile = app_ / "ini/documentInfo/documentForm01.xls";
    source_.rosterFile = app_ / "2025data/docData/student.csv";
    // Absent on purpose: the first test expects it to be neither copied nor listed as failed.
    source_.fieldSheetFile = app_ / "2025data/docData/sunbalInfo.csv";  // missing
  }

  // gtest builds a new fixture for each test, so each test starts from a fresh scratch folder.
  test::ScratchFolder folder_;
  fs::path app_;
  InputPackageSource source_;
};

TEST_F(InputPackageTest, ThePackageHoldsProgramsSettingsAndTheYearsFiles) {
  // Read before writing so that the check at the end proves the installation's settings were left
  // alone.
  const std::string settingsBefore = text::ReadWholeFile(app_ / "ini/ZQwin.ini");
  const fs::path p = folder_ / "package";
  const InputPackageResult result = WriteInputPackage(source_, p);
  ASSERT_TRUE(result.written);
  EXPECT_TRUE(result.failed.empty()) << InputPackageMessage(result);
  // 2 programs, the list, 2 resources, 2 ini files, template, roster; no field sheet.
  EXPECT_EQ(result.copied, 9);
  EXPECT_EQ(text::ReadWholeFile(p / "bin/kestrova"), "program");
  EXPECT_EQ(text::ReadWholeFile(p / "bin/kestrova-batch"), "batch");
  EXPECT_EQ(text::ReadWholeFile(p / "debian-packages.txt"), "qt6-base-dev\n");
  EXPECT_TRUE(fs::exists(p / "bin/resources/fonts/aliases.conf"));
  EXPECT_EQ(text::ReadWholeFile(p / "2025data/documentForm01.xls"), "template");
  EXPECT_EQ(text::ReadWholeFile(p / "2025data/docData/student.csv"), "roster");
  EXPECT_FALSE(fs::exists(p / "2025data/docData/sunbalInfo.csv"));
  EXPECT_TRUE(fs::exists(p / "ini/documentInfo/documentForm01.xls"));
  // Only the package's settings say input mode without a password.
  app::IniFile packaged(p / "ini/ZQwin.ini");
  EXPECT_EQ(app::Read(packaged, app::settings::kUserMode), 1);
  EXPECT_EQ(app::Read(packaged, app::settings::kUserpw), "");
  // The year is carried over unchanged from the installation.
  EXPECT_EQ(packaged.ReadInteger("ProgramInfo", "SysYear", 0), 2025);
  EXPECT_EQ(text::ReadWholeFile(app_ / "ini/ZQwin.ini"), settingsBefore);
  // With no failures, the message is only the count sentence.
  EXPECT_EQ(InputPackageMessage(result), "9 개의 파일 복사가 완료 되었습니다.");
}

TEST_F(InputPackageTest, AnEarlierPackageKeepsItsIniFilesAndTheCountSaysWhatWasCopied) {
  const fs::path p = folder_ / "package";
  // A template already in the package's ini folder marks an earlier package; it must survive, so
  // the count drops from 9 to 8.
  Put(p / "ini/documentInfo/documentForm01.xls", "the office's own");
  const InputPackageResult result = WriteInputPackage(source_, p);
  EXPECT_EQ(result.copied, 8);
  EXPECT_EQ(text::ReadWholeFile(p / "ini/documentInfo/documentForm01.xls"), "the office's own");
  // The settings file was still copied and set.
  EXPECT_EQ(app::Read(app::IniFile(p / "ini/ZQwin.ini"), app::settings::kUserMode), 1);
}

TEST_F(InputPackageTest, ACopyThatFailsIsNamed) {
  const fs::path p = folder_ / "package";
  // A plain file named bin blocks the program folder, so the 4 copies that go below bin/ fail and
  // the other 5 of the 9 still go through.
  Put(p / "bin", "a file where the program folder would go");
  const InputPackageResult result = WriteInputPackage(source_, p);
  EXPECT_EQ(result.copied, 5);  // the programs and their resources all go below bin/
  ASSERT_EQ(result.failed.size(), 4u);
  const std::string message = InputPackageMessage(result);
  // rfind at position 0 checks that the message opens with the count; the failed source paths
  // follow it.
  EXPECT_EQ(message.rfind("5 개의 파일 복사가 완료 되었습니다.", 0), 0u) << message;
  EXPECT_NE(message.find((folder_ / "bin/kestrova").string()), std::string::npos) << message;
  EXPECT_NE(message.find((folder_ / "bin/kestrova-batch").string()), std::string::npos) << message;
}

TEST_F(InputPackageTest, TheCommandAsksForTheFolderReportsAndRecords) {
  test::ScriptedPrompter prompter;
  // With a recorder set, a written package adds one entry to the year folder's record.
  source_.recorder = record::Recorder(app_ / "2025data", "창");
  prompter.WillChooseFolder(folder_ / "package");
  MakeInputPackage(source_, prompter);
  const auto shown = prompter.CallsOf(PromptCall::Kind::Message);
  ASSERT_EQ(shown.size(), 1u) << prompter.Transcript();
  EXPECT_EQ(shown[0].text, "9 개의 파일 복사가 완료 되었습니다.");
  EXPECT_EQ(shown[0].caption, "확인");
  EXPECT_EQ(shown[0].icon, PromptCall::Icon::Warning);
  const record::RecordContents contents = record::ReadRecord(record::RecordFileIn(app_ / "2025data"));
  ASSERT_EQ(contents.entries.size(), 1u);
  EXPECT_EQ(contents.entries[0].command, "입력용 배포파일");
  EXPECT_EQ(contents.entries[0].outputs.size(), 3u);  // settings, template, roster

  // Cancel writes nothing.
  prompter.WillCancelFolder();
  MakeInputPackage(source_, prompter);
  // Still one message, so the cancelled run showed nothing new.
  EXPECT_EQ(prompter.CallsOf(PromptCall::Kind::Message).size(), 1u);
}

TEST_F(InputPackageTest, TheInstallationsOwnFolderIsRefused) {
  const std::string settingsBefore = text::ReadWholeFile(app_ / "ini/ZQwin.ini");
  test::ScriptedPrompter prompter;
  // Choosing the installation folder itself must be refused before any copy, or the rewritten
  // settings would land on the installation's own.
  prompter.WillChooseFolder(app_);
  const InputPackageResult result = MakeInputPackage(source_, prompter);
  EXPECT_FALSE(result.written);
  // The refusal is reported in exactly one message.
  EXPECT_EQ(prompter.Messages().size(), 1u);
  EXPECT_EQ(text::ReadWholeFile(app_ / "ini/ZQwin.ini"), settingsBefore);
  // No bin/ appeared inside app_, so not even the programs were copied.
  EXPECT_FALSE(fs::exists(app_ / "bin"));
}

}  // namespace
}  // namespace kestrova::screening
