/*
 * Tests the helpers around Prompter and the scripted double used in place of it. ParseFileFilter
 * splits a dialog filter string, and ProgressScope ends its progress bar even while unwinding.
 * ScriptedPrompter replays queued answers in order and records every call. It fails the test,
 * while still giving the cautious answer, whenever a call does not match the script or a queued
 * answer is left over.
 */
#include "app/prompter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"

namespace kestrova::app {
namespace {

using test::PromptCall;
using test::ScriptedPrompter;
using Kind = PromptCall::Kind;

TEST(ParseFileFilter, SplitsDescriptionsAndPatterns) {
  struct Case {
    std::string filter;
    std::vector<FileFilter> expected;
  };
  // Entries alternate description and patterns separated by "|"; patterns split on ";" with blanks
  // trimmed and empty pieces dropped; a description without patterns gets "*", and an empty
  // description takes the pattern text.
  const std::vector<Case> cases = {
      {"엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx",
       {{"엑셀파일(XLS)", {"*.xls"}}, {"엑셀호환파일(XLSX)", {"*.xlsx"}}}},
      {"엑셀파일|*.xls;*.xlsx", {{"엑셀파일", {"*.xls", "*.xlsx"}}}},
      {" CSV 파일 | *.csv ; *.txt ;", {{"CSV 파일", {"*.csv", "*.txt"}}}},
      {"모든파일", {{"모든파일", {"*"}}}},                 // no patterns: every file
      {"텍스트|*.txt|모든파일", {{"텍스트", {"*.txt"}}, {"모든파일", {"*"}}}},
      {"|*.csv", {{"*.csv", {"*.csv"}}}},                  // no description
      {"텍스트|*.txt|", {{"텍스트", {"*.txt"}}}},          // trailing separator
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFileFilter(c.filter), c.expected) << c.filter;
  }
}

TEST(ProgressScope, EndsTheBarWhenTheLoopThrows) {
  ScriptedPrompter prompter;
  // The throw leaves the scope after one step; its destructor must still send ProgressEnd so the
  // bar is not left running.
  EXPECT_THROW(
      {
        ProgressScope progress(prompter, 10, "읽는 중");
        progress.Step(3);
        throw std::runtime_error("broken file");
      },
      std::runtime_error);
  EXPECT_FALSE(prompter.ProgressRunning());
  const std::vector<PromptCall> expected = {
      {.kind = Kind::ProgressStart, .caption = "읽는 중", .number = 10},
      {.kind = Kind::ProgressStep, .number = 3},
      {.kind = Kind::ProgressEnd},
  };
  EXPECT_EQ(prompter.Calls(), expected);
}

// The scripted prompter must make a test fail when the command asks what the
// test did not foresee, and then give the cautious answer.

TEST(ScriptedPrompter, AnswersInOrderAndRecordsTheQuestions) {
  ScriptedPrompter prompter;
  // Answers are queued in the order the questions will come, and each is taken by the call of the
  // matching kind.
  prompter.WillAnswerNo().WillSave("/tmp/out.xlsx", 2).WillType("2024");
  Prompter& asked = prompter;
  EXPECT_FALSE(asked.AskYesNo("종료 하시겠습니까?", "종료", Prompter::Icon::Information));
  const auto saved = asked.SaveFile({.title = "저장", .filter = "A|*.xls|B|*.xlsx", .fileName = "out"});
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->path, "/tmp/out.xlsx");
  EXPECT_EQ(saved->filterIndex, 2);
  EXPECT_EQ(asked.InputText("연도", "연도를 입력하세요", "2023"), "2024");
  asked.Message("저장하였습니다.");

  const PromptCall* question = prompter.Find(Kind::AskYesNo, "종료 하시겠습니까?");
  ASSERT_NE(question, nullptr) << prompter.Transcript();
  EXPECT_EQ(question->caption, "종료");
  EXPECT_EQ(question->icon, Prompter::Icon::Information);
  const PromptCall* message = prompter.Find(Kind::Message, "저장하였습니다.");
  ASSERT_NE(message, nullptr);
  // Message called with only text gets the caption "확인" and the information icon.
  EXPECT_EQ(message->caption, "확인");
  EXPECT_EQ(message->icon, Prompter::Icon::Information);
  EXPECT_EQ(prompter.CallsOf(Kind::SaveFile).at(0).detail, "out");
  // Every queued answer was used; a leftover one fails the test, as the "never asked for" case
  // below shows.
  EXPECT_EQ(prompter.PendingAnswers(), 0u);
}

TEST(ScriptedPrompter, UnforeseenQuestionsFailTheTest) {
  {
    ScriptedPrompter prompter;
    bool yes = true;
    // With nothing queued, AskYesNo records a nonfatal failure and returns false.
    EXPECT_NONFATAL_FAILURE(yes = prompter.AskYesNo("덮어쓰시겠습니까?", "확인", Prompter::Icon::Question),
                            "No scripted answer");
    EXPECT_FALSE(yes);
  }
  {
    ScriptedPrompter prompter;
    prompter.WillAnswerYes();
    std::optional<FileDialogResult> opened;
    // An answer queued for another kind fails this call and yields no file, but it stays queued:
    // the next AskYesNo still receives it.
    EXPECT_NONFATAL_FAILURE(opened = prompter.OpenFile({.title = "열기"}), "is for AskYesNo");
    EXPECT_FALSE(opened.has_value());
    EXPECT_TRUE(prompter.AskYesNo("계속?", "확인", Prompter::Icon::Question));
  }
  // The leftover answer is reported when the prompter is destroyed, so it must go out of scope
  // inside the macro.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter prompter;
        prompter.WillChooseFolder("/tmp");
      },
      "never asked for");
  // A step past the total given to ProgressScope is reported as a failure naming the allowed
  // range.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter prompter;
        ProgressScope progress(prompter, 5, "처리 중");
        progress.Step(6);
      },
      "outside 0..5");
}

}  // namespace
}  // namespace kestrova::app
