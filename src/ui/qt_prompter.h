// The Prompter of the windows: Qt dialogs with Korean buttons, and a progress
// bar the main window may take over (its status bar) instead of the default
// progress dialog.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/prompter.h"
#include "ui/web_launch.h"

class QProgressDialog;

namespace kestrova::ui {

class QtPrompter : public app::Prompter {
 public:
  // Where the window shows progress instead of a progress dialog.
  struct ProgressHooks {
    std::function<void(int maximum, const QString& caption)> start;
    std::function<void(int position)> step;
    std::function<void()> end;
  };

  // Dialogs are modal to parent (may be null).
  explicit QtPrompter(QWidget* parent = nullptr);
  ~QtPrompter() override;

  // Dialogs become modal to this window from now on.
  void SetParent(QWidget* parent) { parent_ = parent; }

  // All three hooks, or none to go back to the progress dialog.
  void SetProgressHooks(ProgressHooks hooks);

  void Message(std::string_view text, std::string_view caption, Icon icon) override;
  void PlainMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption, Icon icon) override;
  std::optional<app::FileDialogResult> OpenFile(const app::FileDialogRequest& request) override;
  std::optional<app::FileDialogResult> SaveFile(const app::FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(std::string_view title,
                                                    const std::filesystem::path& initialDir) override;
  std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                       std::string_view defaultText) override;
  void ProgressStart(int maximum, std::string_view caption) override;
  void ProgressStep(int position) override;
  void ProgressEnd() override;
  // In the file manager, through urlOpener; says so when it cannot.
  void OpenFolder(const std::filesystem::path& folder) override;

  // How folders reach the desktop (tests stand in for it).
  UrlOpener urlOpener = OpenWithDesktop;

  // A '|'-separated filter in the name filters of QFileDialog:
  // "엑셀파일(XLS)|*.xls" -> {"엑셀파일(XLS) (*.xls)"}.
  static QStringList ToQtNameFilters(std::string_view filter);

 private:
  std::optional<app::FileDialogResult> RunFileDialog(const app::FileDialogRequest& request, bool save);

  QPointer<QWidget> parent_;
  ProgressHooks hooks_;
  QPointer<QProgressDialog> progressDialog_;  // the default progress display
  bool progressRunning_ = false;
  int progressMaximum_ = 0;
  int progressShownPercent_ = -1;
};

}  // namespace kestrova::ui
