// A prompter for benchmarks of commands that talk to the user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/prompter.h"

// Answers nothing and shows nothing: a benchmark measures the routine.
class SilentPrompter : public kestrova::app::Prompter {
 public:
  // Message and PlainMessage drop the text rather than collecting it, so a benchmark using this
  // prompter cannot see whether the routine reported a problem.
  void Message(std::string_view, std::string_view, Icon) override {}
  void PlainMessage(std::string_view) override {}
  // Every yes/no question is answered no, so the routine always takes its "no" branch.
  bool AskYesNo(std::string_view, std::string_view, Icon) override { return false; }
  // Each file or folder dialog returns an empty optional, as if the user cancelled.
  std::optional<kestrova::app::FileDialogResult> OpenFile(const kestrova::app::FileDialogRequest&) override { return {}; }
  std::optional<kestrova::app::FileDialogResult> SaveFile(const kestrova::app::FileDialogRequest&) override { return {}; }
  std::optional<std::filesystem::path> ChooseFolder(std::string_view, const std::filesystem::path&) override {
    return {};
  }
  std::optional<std::string> InputText(std::string_view, std::string_view, std::string_view) override { return {}; }
  // Progress calls do nothing, so no progress display is added to the routine's timing.
  void ProgressStart(int, std::string_view) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void OpenFolder(const std::filesystem::path&) override {}
};
