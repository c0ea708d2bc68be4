// Commands run without windows (the kestrova-batch program). Each command
// takes its arguments (after its name), writes its result line to `out` and
// its messages to `err`, and returns the process exit code.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"

namespace kestrova::scores {

// Exit codes of the batch commands.
inline constexpr int kBatchOk = 0;
inline constexpr int kBatchFailed = 1;  // bad input: a message says why
inline constexpr int kBatchUsage = 2;   // wrong arguments

// The Prompter of a command without windows: messages go to a stream, every
// question is answered No, every dialog is cancelled, progress is silent.
class StreamPrompter : public app::Prompter {
 public:
  explicit StreamPrompter(std::ostream& err) : err_(err) {}
  void Message(std::string_view text, std::string_view caption, Icon icon) override;
  void PlainMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption, Icon icon) override;
  std::optional<app::FileDialogResult> OpenFile(const app::FileDialogRequest&) override { return std::nullopt; }
  std::optional<app::FileDialogResult> SaveFile(const app::FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> ChooseFolder(std::string_view, const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::string> InputText(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  void ProgressStart(int, std::string_view) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void OpenFolder(const std::filesystem::path&) override {}

  int Messages() const { return messages_; }

 private:
  std::ostream& err_;
  int messages_ = 0;
};

inline constexpr std::string_view kAdjustedBatchUsage = "adjusted RAWFILE OUTDIR [--decimals N] [--no-record]";

// adjusted RAWFILE OUTDIR [--decimals N]: loads the raw-score file with the
// automatic subject roles, computes the adjusted scores with N decimals
// (default 2, 0 to 10) and writes the five files of the hand-off folder into
// OUTDIR (made when missing), byte for byte as the window does. Unless
// --no-record, the run is appended to OUTDIR/처리기록.csv; a record that
// cannot be written is told and exits 1 (the results stay written).
int RunAdjustedBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::scores
