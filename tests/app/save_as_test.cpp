/*
 * Tests SaveFileAs, which shows a save dialog built from a SaveAsStyle and picks a writer from the
 * chosen filter entry. It adds that format's extension when the name lacks it, asks before
 * overwriting, runs the writer, and reports success or failure through the prompter. The fixture's
 * writers record "format:file name" and write the format's name as the file's content. Each test
 * can therefore check which writer ran, on which file, and whether the file on disk changed. The
 * scripted prompter supplies the dialog choice and each yes/no answer in order.
 */
#include "app/save_as.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"
#include "text/atomic_file.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;
using Kind = PromptCall::Kind;

class SaveAsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and any folder left over from an earlier run is
    // removed first.
    dir_ = fs::temp_directory_path() / ("kestrova-saveas-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writers that write their format's name into the file, and remember calls.
  SaveWriters Recording() {
    // writer makes one lambda per format, each capturing its name and the fixture, so the returned
    // functions are valid only while the fixture lives.
    auto writer = [this](const char* what) {
      return [this, what](const fs::path& file) {
        written_.push_back(std::string(what) + ":" + file.filename().string());
        text::WriteFileAtomically(file, what);
        return WriteOutcome::Written;
      };
    };
    // The order follows the fields of SaveWriters; a test can then replace a single field, as
    // writers.xlsx below.
    return {writer("xls"), writer("xlsx"), writer("csv"), writer("ods"), writer("png"), writer("pdf")};
  }

  fs::path dir_;
  std::vector<std::string> written_;
  test::ScriptedPrompter prompter_;
};

TEST_F(SaveAsTest, TheDialogOffersTheStylesFiltersWithXlsxPreselected) {
  struct Case {
    SaveAsStyle style;
    std::string filter;
  };
  // The final export has no CSV entry while the grid save puts CSV third, and in both the XLSX
  // entry at index 2 is preselected.
  const Case cases[] = {
      {FinalExportStyle(), "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|ODS파일(ODS)|*.ods"},
      {GridSaveAsStyle(), "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods"},
  };
  for (const Case& c : cases) {
    test::ScriptedPrompter prompter;
    prompter.WillCancelSave();
    const SaveResult result = SaveFileAs(prompter, c.style, "공채(합격자리스트)", Recording());
    EXPECT_EQ(result.status, SaveStatus::Cancelled);
    ASSERT_EQ(prompter.Calls().size(), 1u) << prompter.Transcript();
    const PromptCall& dialog = prompter.Calls()[0];
    EXPECT_EQ(dialog.kind, Kind::SaveFile);
    EXPECT_EQ(dialog.text, c.filter);
    // number carries the preselected filter index and detail the suggested file name.
    EXPECT_EQ(dialog.number, 2);
    EXPECT_EQ(dialog.detail, "공채(합격자리스트)");
  }
  EXPECT_TRUE(written_.empty());
}

TEST_F(SaveAsTest, TheChosenEntryPicksTheWriterAndWorkbookNamesGetTheirExtension) {
  struct Case {
    std::string chosen;
    int filterIndex;
    std::string written;  // writer:file name
  };
  // A name already ending in the entry's extension, in any case, is kept; the XLS entry also keeps
  // ".xlsx", whereas the ODS entry appends ".ods" to it, "list.v2" gets ".xlsx" because ".v2" is
  // not a workbook extension, and the CSV entry never adds one.
  const Case cases[] = {
      {"list", 2, "xlsx:list.xlsx"},    {"list.XLSX", 2, "xlsx:list.XLSX"}, {"list.v2", 2, "xlsx:list.v2.xlsx"},
      {"list", 1, "xls:list.xls"},      {"list.xls", 1, "xls:list.xls"},    {"list.xlsx", 1, "xls:list.xlsx"},
      {"list.csv", 3, "csv:list.csv"},  {"list", 3, "csv:list"},
      // the ODS entry comes last, so every other entry keeps its index
      {"list", 4, "ods:list.ods"},      {"list.ODS", 4, "ods:list.ODS"},    {"list.xlsx", 4, "ods:list.xlsx.ods"},
  };
  for (const Case& c : cases) {
    written_.clear();
    test::ScriptedPrompter prompter;
    // The No answers the after-save question about opening the folder; no overwrite question
    // arises because the folder is emptied after each case.
    prompter.WillSave(dir_ / c.chosen, c.filterIndex).WillAnswerNo();
    const SaveResult result = SaveFileAs(prompter, GridSaveAsStyle(), "x", Recording());
    EXPECT_EQ(result.status, SaveStatus::Saved) << c.chosen;
    EXPECT_EQ(written_, std::vector<std::string>{c.written}) << c.chosen;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(SaveAsTest, ChartsAreSavedAsPngOrPdfWithTheirExtension) {
  struct Case {
    std::string chosen;
    int filterIndex;
    std::string written;  // writer:file name
  };
  // Only the last extension counts: "분포.png.v2" under PNG gets ".png", and a ".png" name saved
  // under PDF gets ".pdf" added.
  const Case cases[] = {
      {"분포", 1, "png:분포.png"},     {"분포.PNG", 1, "png:분포.PNG"},     {"분포.png.v2", 1, "png:분포.png.v2.png"},
      {"분포", 2, "pdf:분포.pdf"},     {"분포.Pdf", 2, "pdf:분포.Pdf"},     {"분포.png", 2, "pdf:분포.png.pdf"},
  };
  for (const Case& c : cases) {
    written_.clear();
    test::ScriptedPrompter prompter;
    prompter.WillSave(dir_ / c.chosen, c.filterIndex).WillAnswerNo();
    const SaveResult result = SaveFileAs(prompter, ChartSaveStyle(), "x", Recording());
    EXPECT_EQ(result.status, SaveStatus::Saved) << c.chosen;
    EXPECT_EQ(written_, std::vector<std::string>{c.written}) << c.chosen;
    EXPECT_EQ(prompter.Calls()[0].text, "PNG 그림(PNG)|*.png|PDF 문서(PDF)|*.pdf");
    // For charts the PNG entry is preselected.
    EXPECT_EQ(prompter.Calls()[0].number, 1);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(SaveAsTest, RefusingToOverwriteLeavesTheOldFileByteForByte) {
  // The file asked about is the one the extension makes of the chosen name.
  const std::string old = std::string("old\0bytes\xff", 10);
  text::WriteFileAtomically(dir_ / "list.xlsx", old);
  const auto before = fs::last_write_time(dir_ / "list.xlsx");
  // Under entry 2 the chosen "list" becomes "list.xlsx", which already exists, so the overwrite
  // question is asked and No ends the save.
  prompter_.WillSave(dir_ / "list", 2).WillAnswerNo();

  const SaveResult result = SaveFileAs(prompter_, GridSaveAsStyle(), "list", Recording());

  EXPECT_EQ(result.status, SaveStatus::Cancelled);
  EXPECT_TRUE(written_.empty());
  EXPECT_EQ(text::ReadWholeFile(dir_ / "list.xlsx"), old);
  // An unchanged timestamp shows the file was not even rewritten with the same bytes.
  EXPECT_EQ(fs::last_write_time(dir_ / "list.xlsx"), before);
  const PromptCall* asked = prompter_.Find(Kind::AskYesNo, "파일이 존재 합니다. 덮어 쓰시겠습니까?");
  ASSERT_NE(asked, nullptr) << prompter_.Transcript();
  EXPECT_EQ(asked->caption, "확인");
  EXPECT_EQ(asked->icon, Prompter::Icon::Question);
  // Declining counts as a cancel, not an error, so no message is shown.
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(SaveAsTest, OverwritingReplacesTheFileAndOffersTheFolder) {
  text::WriteFileAtomically(dir_ / "out.xlsx", "old");
  // The first yes allows the overwrite, the second opens the folder after saving.
  prompter_.WillSave(dir_ / "out.xlsx", 2).WillAnswerYes().WillAnswerYes();

  const SaveResult result = SaveFileAs(prompter_, FinalExportStyle(), "out.xlsx", Recording());

  EXPECT_EQ(result.status, SaveStatus::Saved);
  EXPECT_EQ(result.file, dir_ / "out.xlsx");
  EXPECT_EQ(text::ReadWholeFile(dir_ / "out.xlsx"), "xlsx");
  const PromptCall* saved = prompter_.Find(Kind::AskYesNo, "저장 되었습니다.\n저장 경로의 탐색기를 여시겠습니까?");
  ASSERT_NE(saved, nullptr) << prompter_.Transcript();
  EXPECT_EQ(saved->caption, "탐색기 열기");
  const auto opened = prompter_.CallsOf(Kind::OpenFolder);
  ASSERT_EQ(opened.size(), 1u);
  // The folder opened is the saved file's parent folder.
  EXPECT_EQ(opened[0].path, dir_);
}

TEST_F(SaveAsTest, TheSharedRoutineAsksItsOwnQuestionAndNoLeavesTheFolderClosed) {
  prompter_.WillSave(dir_ / "a.csv", 3).WillAnswerNo();
  EXPECT_EQ(SaveFileAs(prompter_, GridSaveAsStyle(), "a", Recording()).status, SaveStatus::Saved);
  const PromptCall* saved = prompter_.Find(Kind::AskYesNo, "저장되었습니다. 저장위치의 탐색기 실행 하시겠습니까?");
  ASSERT_NE(saved, nullptr) << prompter_.Transcript();
  // The grid style asks with no caption and the information icon, and the No means OpenFolder is
  // never called.
  EXPECT_EQ(saved->caption, "");
  EXPECT_EQ(saved->icon, Prompter::Icon::Information);
  EXPECT_TRUE(prompter_.CallsOf(Kind::OpenFolder).empty());
}

TEST_F(SaveAsTest, AFailedWriteIsReportedAsAFailureEvenWhenAnOldFileIsThere) {
  struct Case {
    const char* name;
    FileWriter writer;
    std::vector<std::string> messages;
  };
  const std::string failed = std::string(kSaveFailedMessage);
  // Failed shows the save failure message; a throw shows the exception's text and then that
  // message; Written with no file on disk is still a failure; Cancelled shows nothing and counts
  // as a cancel.
  const Case cases[] = {
      {"failed", [](const fs::path&) { return WriteOutcome::Failed; }, {failed}},
      {"threw",
       [](const fs::path&) -> WriteOutcome { throw std::runtime_error("시트 이름으로 쓸 수 없습니다"); },
       {"시트 이름으로 쓸 수 없습니다", failed}},
      {"written but no file", [](const fs::path&) { return WriteOutcome::Written; }, {failed}},
      {"cancelled", [](const fs::path&) { return WriteOutcome::Cancelled; }, {}},
  };
  for (const Case& c : cases) {
    // The "written but no file" case needs the path empty so that nothing exists after the writer
    // claims success; the others start from an old file, which must survive and must not make the
    // failure look like a save.
    const bool keepOld = std::string(c.name) != "written but no file";
    fs::remove(dir_ / "out.xlsx");
    if (keepOld) text::WriteFileAtomically(dir_ / "out.xlsx", "old");
    test::ScriptedPrompter prompter;
    prompter.WillSave(dir_ / "out.xlsx", 2);
    // The yes answers the overwrite question; no folder question is queued because none of these
    // cases saves.
    if (keepOld) prompter.WillAnswerYes();
    SaveWriters writers = Recording();
    writers.xlsx = c.writer;

    const SaveResult result = SaveFileAs(prompter, FinalExportStyle(), "out.xlsx", writers);

    EXPECT_EQ(prompter.Messages(), c.messages) << c.name;
    // Any message means Failed and no message means Cancelled.
    EXPECT_EQ(result.status, c.messages.empty() ? SaveStatus::Cancelled : SaveStatus::Failed) << c.name;
    for (const PromptCall& m : prompter.CallsOf(Kind::Message)) {
      EXPECT_EQ(m.caption, "확인") << c.name;
      EXPECT_EQ(m.icon, Prompter::Icon::Warning) << c.name;
    }
    if (keepOld) {
      EXPECT_EQ(text::ReadWholeFile(dir_ / "out.xlsx"), "old") << c.name;
    }
    EXPECT_TRUE(prompter.CallsOf(Kind::OpenFolder).empty()) << c.name;
  }
}

}  // namespace
}  // namespace kestrova::app
