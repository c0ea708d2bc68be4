// A Prompter for tests: answers come from a script written before the
// command runs, and every call is recorded for the test to inspect.
//
//   test::ScriptedPrompter prompter;
//   prompter.WillAnswerYes().WillSave("/tmp/x/out.xlsx", 2);
//   RunCommand(prompter);
//   const auto* shown = prompter.Find(test::PromptCall::Kind::Message, "저장하였습니다.");
//   ASSERT_NE(shown, nullptr) << prompter.Transcript();
//   EXPECT_EQ(shown->caption, "확인");
//
// Answers are used in the order scripted, each by a question of its kind. A
// question without a fitting answer is a test failure (ADD_FAILURE, with the
// calls so far) and gets the cautious answer: No, or Cancel. Answers left
// over when the prompter is destroyed are a failure too, since the command
// then asked less than the test expected.
//
// This header uses GoogleTest on purpose: failing from inside the command
// through an exception would not do, because commands catch exceptions and
// report them (through this very prompter), which would hide the mistake.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"

namespace kestrova::test {

struct PromptCall {
  enum class Kind {
    Message,
    PlainMessage,
    AskYesNo,
    OpenFile,
    SaveFile,
    ChooseFolder,
    InputText,
    ProgressStart,
    ProgressStep,
    ProgressEnd,
    OpenFolder,
  };
  using Icon = app::Prompter::Icon;

  Kind kind = Kind::Message;
  std::string caption{};  // caption or dialog title
  std::string text{};     // message, prompt, or the filter of a file dialog
  Icon icon = Icon::None;
  int number = 0;              // progress maximum or position; filter index asked for
  std::filesystem::path path{};  // initial folder of a dialog; the folder opened
  std::string detail{};          // default text of InputText; proposed file name

  bool operator==(const PromptCall&) const = default;
};

inline const char* KindName(PromptCall::Kind kind) {
  using K = PromptCall::Kind;
  switch (kind) {
    case K::Message: return "Message";
    case K::PlainMessage: return "PlainMessage";
    case K::AskYesNo: return "AskYesNo";
    case K::OpenFile: return "OpenFile";
    case K::SaveFile: return "SaveFile";
    case K::ChooseFolder: return "ChooseFolder";
    case K::InputText: return "InputText";
    case K::ProgressStart: return "ProgressStart";
    case K::ProgressStep: return "ProgressStep";
    case K::ProgressEnd: return "ProgressEnd";
    case K::OpenFolder: return "OpenFolder";
  }
  return "?";
}

inline const char* IconName(app::Prompter::Icon icon) {
  using I = app::Prompter::Icon;
  switch (icon) {
    case I::None: return "None";
    case I::Information: return "Information";
    case I::Warning: return "Warning";
    case I::Error: return "Error";
    case I::Question: return "Question";
  }
  return "?";
}

inline std::ostream& operator<<(std::ostream& out, const PromptCall& call) {
  out << KindName(call.kind) << "(caption=\"" << call.caption << "\", text=\"" << call.text
      << "\", icon=" << IconName(call.icon) << ", number=" << call.number;
  if (!call.path.empty()) out << ", path=\"" << call.path.string() << '"';
  if (!call.detail.empty()) out << ", detail=\"" << call.detail << '"';
  return out << ')';
}

// GoogleTest prints values through this, so failed comparisons read well.
inline void PrintTo(const PromptCall& call, std::ostream* out) { *out << call; }

class ScriptedPrompter : public app::Prompter {
 public:
  using Kind = PromptCall::Kind;

  ScriptedPrompter() = default;
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;
  ~ScriptedPrompter() override {
    if (!answers_.empty()) {
      ADD_FAILURE() << answers_.size() << " scripted answer(s) never asked for, the first for "
                    << KindName(answers_.front().kind) << "\nCalls:\n"
                    << Transcript();
    }
  }

  // --- The script. Each returns *this so that answers can be chained.
  ScriptedPrompter& WillAnswerYes() { return Push({.kind = Kind::AskYesNo, .yes = true}); }
  ScriptedPrompter& WillAnswerNo() { return Push({.kind = Kind::AskYesNo, .yes = false}); }
  ScriptedPrompter& WillOpen(std::filesystem::path file, int filterIndex = 1) {
    return Push({.kind = Kind::OpenFile, .path = std::move(file), .filterIndex = filterIndex});
  }
  ScriptedPrompter& WillCancelOpen() { return Push({.kind = Kind::OpenFile, .cancel = true}); }
  ScriptedPrompter& WillSave(std::filesystem::path file, int filterIndex = 1) {
    return Push({.kind = Kind::SaveFile, .path = std::move(file), .filterIndex = filterIndex});
  }
  ScriptedPrompter& WillCancelSave() { return Push({.kind = Kind::SaveFile, .cancel = true}); }
  ScriptedPrompter& WillChooseFolder(std::filesystem::path folder) {
    return Push({.kind = Kind::ChooseFolder, .path = std::move(folder)});
  }
  ScriptedPrompter& WillCancelFolder() { return Push({.kind = Kind::ChooseFolder, .cancel = true}); }
  ScriptedPrompter& WillType(std::string text) { return Push({.kind = Kind::InputText, .text = std::move(text)}); }
  ScriptedPrompter& WillCancelInput() { return Push({.kind = Kind::InputText, .cancel = true}); }

  // --- What happened.
  const std::vector<PromptCall>& Calls() const { return calls_; }
  std::vector<PromptCall> CallsOf(Kind kind) const {
    std::vector<PromptCall> found;
    for (const PromptCall& call : calls_) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  // The first call of that kind with exactly that text; null when none.
  const PromptCall* Find(Kind kind, std::string_view text) const {
    for (const PromptCall& call : calls_) {
      if (call.kind == kind && call.text == text) return &call;
    }
    return nullptr;
  }
  // Texts of Message and PlainMessage, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const PromptCall& call : calls_) {
      if (call.kind == Kind::Message || call.kind == Kind::PlainMessage) texts.push_back(call.text);
    }
    return texts;
  }
  size_t PendingAnswers() const { return answers_.size(); }
  bool ProgressRunning() const { return progressMaximum_.has_value(); }
  // Every call but the progress steps, one a line, for failure messages.
  std::string Transcript() const {
    std::ostringstream out;
    for (const PromptCall& call : calls_) {
      if (call.kind != Kind::ProgressStep) out << "  " << call << '\n';
    }
    return out.str();
  }

  // --- Prompter.
  void Message(std::string_view text, std::string_view caption, Icon icon) override {
    Record({.kind = Kind::Message, .caption = std::string(caption), .text = std::string(text), .icon = icon});
  }
  void PlainMessage(std::string_view text) override {
    Record({.kind = Kind::PlainMessage, .text = std::string(text)});
  }
  bool AskYesNo(std::string_view text, std::string_view caption, Icon icon) override {
    Record({.kind = Kind::AskYesNo, .caption = std::string(caption), .text = std::string(text), .icon = icon});
    const std::optional<Answer> answer = Take(Kind::AskYesNo);
    return answer && answer->yes;
  }
  std::optional<app::FileDialogResult> OpenFile(const app::FileDialogRequest& request) override {
    return FileAnswer(Kind::OpenFile, request);
  }
  std::optional<app::FileDialogResult> SaveFile(const app::FileDialogRequest& request) override {
    return FileAnswer(Kind::SaveFile, request);
  }
  std::optional<std::filesystem::path> ChooseFolder(std::string_view title,
                                                    const std::filesystem::path& initialDir) override {
    Record({.kind = Kind::ChooseFolder, .caption = std::string(title), .path = initialDir});
    const std::optional<Answer> answer = Take(Kind::ChooseFolder);
    if (!answer || answer->cancel) return std::nullopt;
    return answer->path;
  }
  std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                       std::string_view defaultText) override {
    Record({.kind = Kind::InputText,
            .caption = std::string(caption),
            .text = std::string(prompt),
            .detail = std::string(defaultText)});
    const std::optional<Answer> answer = Take(Kind::InputText);
    if (!answer || answer->cancel) return std::nullopt;
    return answer->text;
  }
  void ProgressStart(int maximum, std::string_view caption) override {
    Record({.kind = Kind::ProgressStart, .caption = std::string(caption), .number = maximum});
    if (progressMaximum_) ADD_FAILURE() << "ProgressStart while a progress bar runs\nCalls:\n" << Transcript();
    progressMaximum_ = maximum;
  }
  void ProgressStep(int position) override {
    Record({.kind = Kind::ProgressStep, .number = position});
    if (!progressMaximum_) {
      ADD_FAILURE() << "ProgressStep(" << position << ") without ProgressStart\nCalls:\n" << Transcript();
    } else if (position < 0 || position > *progressMaximum_) {
      ADD_FAILURE() << "ProgressStep(" << position << ") outside 0.." << *progressMaximum_;
    }
  }
  void ProgressEnd() override {
    Record({.kind = Kind::ProgressEnd});
    if (!progressMaximum_) ADD_FAILURE() << "ProgressEnd without ProgressStart\nCalls:\n" << Transcript();
    progressMaximum_.reset();
  }
  void OpenFolder(const std::filesystem::path& folder) override {
    Record({.kind = Kind::OpenFolder, .path = folder});
  }

 private:
  struct Answer {
    Kind kind;
    bool yes = false;
    std::filesystem::path path{};
    int filterIndex = 1;
    std::string text{};
    bool cancel = false;
  };

  ScriptedPrompter& Push(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
  }

  void Record(PromptCall call) { calls_.push_back(std::move(call)); }

  // The next answer when it is for this kind of question; else a failure.
  std::optional<Answer> Take(Kind kind) {
    if (answers_.empty()) {
      ADD_FAILURE() << "No scripted answer for " << calls_.back() << "\nCalls:\n" << Transcript();
      return std::nullopt;
    }
    if (answers_.front().kind != kind) {
      ADD_FAILURE() << "The next scripted answer is for " << KindName(answers_.front().kind)
                    << ", but the command asked " << calls_.back() << "\nCalls:\n"
                    << Transcript();
      return std::nullopt;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  std::optional<app::FileDialogResult> FileAnswer(Kind kind, const app::FileDialogRequest& request) {
    Record({.kind = kind,
            .caption = request.title,
            .text = request.filter,
            .number = request.filterIndex,
            .path = request.initialDir,
            .detail = request.fileName});
    const std::optional<Answer> answer = Take(kind);
    if (!answer || answer->cancel) return std::nullopt;
    return app::FileDialogResult{answer->path, answer->filterIndex};
  }

  std::deque<Answer> answers_;
  std::vector<PromptCall> calls_;
  std::optional<int> progressMaximum_;
};

}  // namespace kestrova::test
