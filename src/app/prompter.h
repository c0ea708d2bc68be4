// How a command talks to the user: messages, Yes/No questions, file and
// folder choices, a line of text, a progress bar, a folder shown in the file
// manager. Commands take a Prompter& and never open a window themselves, so
// the windows supply dialogs and the tests supply scripted answers.
//
// Texts are UTF-8. Captions follow the program's habit: "확인" unless the
// place calls for another one ("종료", "저장", …).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::app {

// One entry of a file-dialog filter: "엑셀파일(XLS)" with {"*.xls"}.
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;

  bool operator==(const FileFilter&) const = default;
};

// Splits a filter written the program's way, description and patterns taking
// turns and separated by '|', several patterns of one entry separated by ';':
//   "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|모든파일|*.xls;*.xlsx"
// Blanks around parts are dropped. A description without patterns gets "*";
// patterns without a description are described by themselves. An empty text
// gives no entries (the dialog then shows every file).
std::vector<FileFilter> ParseFileFilter(std::string_view filter);

struct FileDialogRequest {
  std::string title{};
  std::string filter{};  // '|'-separated, see ParseFileFilter
  int filterIndex = 1;  // the entry selected at first, 1-based
  std::filesystem::path initialDir{};
  std::string fileName{};  // proposed name, without folder
};

struct FileDialogResult {
  std::filesystem::path path{};
  int filterIndex = 1;  // the entry the user had selected, 1-based
};

class Prompter {
 public:
  enum class Icon { None, Information, Warning, Error, Question };

  virtual ~Prompter() = default;

  // Overrides declare no default arguments: the defaults here are the only
  // ones, so a call reads the same through any type.

  // A message box with an OK button.
  virtual void Message(std::string_view text, std::string_view caption = "확인", Icon icon = Icon::Information) = 0;
  // A message with no icon and the program's title as caption.
  virtual void PlainMessage(std::string_view text) = 0;
  // Yes/No; true for Yes. Closing the box counts as No.
  virtual bool AskYesNo(std::string_view text, std::string_view caption, Icon icon) = 0;

  // Nothing when the user cancels. A name typed without extension in the save
  // dialog gets the extension of the selected entry ("*.xlsx" -> ".xlsx").
  virtual std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<FileDialogResult> SaveFile(const FileDialogRequest& request) = 0;
  // The chosen folder, without a trailing separator.
  virtual std::optional<std::filesystem::path> ChooseFolder(std::string_view title,
                                                            const std::filesystem::path& initialDir) = 0;
  virtual std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                               std::string_view defaultText) = 0;

  // A progress bar for a long loop on the UI thread: each step also lets the
  // windows repaint. Positions run from 0 to maximum. Prefer ProgressScope,
  // which ends the bar however the loop ends.
  virtual void ProgressStart(int maximum, std::string_view caption) = 0;
  virtual void ProgressStep(int position) = 0;
  virtual void ProgressEnd() = 0;

  // Shows the folder in the desktop's file manager.
  virtual void OpenFolder(const std::filesystem::path& folder) = 0;
};

// What the user is told when memory runs out in the middle of a command.
inline constexpr std::string_view kOutOfMemoryMessage = "메모리가 부족합니다. 작업을 멈췄습니다.";

// Starts a progress bar and ends it when leaving the scope, also by an
// exception, so that no bar stays on screen after a failed command.
class ProgressScope {
 public:
  ProgressScope(Prompter& prompter, int maximum, std::string_view caption) : prompter_(prompter) {
    prompter_.ProgressStart(maximum, caption);
  }
  ~ProgressScope() { prompter_.ProgressEnd(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  void Step(int position) { prompter_.ProgressStep(position); }

 private:
  Prompter& prompter_;
};

}  // namespace kestrova::app
