/*
 * Implements the program's prompter with Qt dialogs: message boxes, yes/no questions, file and
 * folder choosers, text input and a progress display, each with Korean button and label texts.
 * Text arrives as UTF-8 string views, and paths pass through Qt's local file-name encoding.
 * Progress goes either to hooks the window installs or to a window-modal progress dialog tracked
 * by a QPointer. ProgressStart first ends any running progress, ProgressStep repaints at most once
 * per percent, and ProgressEnd removes the display. File dialogs turn the '|'-separated filter
 * into Qt name filters and report the chosen filter as a 1-based index.
 */
#include "ui/qt_prompter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QUrl>
#include <vector>

namespace kestrova::ui {
namespace {

// The explicit length is needed because a string_view need not end in a null character.
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The path goes through Qt's local file-name decoding, and ToPath below is its inverse.
QString PathToQ(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

std::filesystem::path ToPath(const QString& text) { return std::filesystem::path(QFile::encodeName(text).toStdString()); }

QMessageBox::Icon ToQtIcon(app::Prompter::Icon icon) {
  using Icon = app::Prompter::Icon;
  switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
  }
  // This return covers an icon value outside the enumerators.
  return QMessageBox::NoIcon;
}

// Qt shows its button texts in English unless its translations are loaded;
// the program's boxes read Korean either way.
void ShowOkBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
  box.exec();
}

// "xlsx" for a first pattern "*.xlsx"; empty when the pattern names no single
// extension ("*", "*.*", "data?.csv").
QString SuffixOf(const app::FileFilter& filter) {
  // Only the first pattern counts. "*.xlsx" passes both checks and gives "xlsx", "*.*" leaves "*"
  // and so gives nothing, and "*" is too short.
  const std::string& pattern = filter.patterns.front();
  if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
  const std::string suffix = pattern.substr(2);
  if (suffix.find_first_of("*?[") != std::string::npos) return {};
  return ToQ(suffix);
}

}  // namespace

QtPrompter::QtPrompter(QWidget* parent) : parent_(parent) {}

// The QPointer is null when no dialog is alive, so the delete then does nothing.
QtPrompter::~QtPrompter() { delete progressDialog_.data(); }

void QtPrompter::SetProgressHooks(ProgressHooks hooks) {
  // Hooks are taken only as a full set. A partial set clears them all, so progress falls back to
  // the dialog.
  if (hooks.start && hooks.step && hooks.end) {
    hooks_ = std::move(hooks);
  } else {
    hooks_ = {};
  }
}

void QtPrompter::Message(std::string_view text, std::string_view caption, Icon icon) {
  ShowOkBox(parent_, ToQtIcon(icon), ToQ(caption), ToQ(text));
}

void QtPrompter::PlainMessage(std::string_view text) {
  const QString caption =
      parent_ ? parent_->window()->windowTitle() : QGuiApplication::applicationDisplayName();
  ShowOkBox(parent_, QMessageBox::NoIcon, caption, ToQ(text));
}

bool QtPrompter::AskYesNo(std::string_view text, std::string_view caption, Icon icon) {
  QMessageBox box(ToQtIcon(icon), ToQ(caption), ToQ(text), QMessageBox::Yes | QMessageBox::No, parent_);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("예"));
  box.button(QMessageBox::No)->setText(QStringLiteral("아니요"));
  // Enter answers Yes, and Escape or closing the box answers No. Only Yes returns true.
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QStringList QtPrompter::ToQtNameFilters(std::string_view filter) {
  // The patterns are always appended in parentheses, even when the description
  // already ends with some ("엑셀파일(XLS)"): Qt reads the last parentheses of
  // a name filter as its patterns.
  QStringList filters;
  for (const app::FileFilter& entry : app::ParseFileFilter(filter)) {
    QStringList patterns;
    for (const std::string& pattern : entry.patterns) patterns << ToQ(pattern);
    filters << ToQ(entry.description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

std::optional<app::FileDialogResult> QtPrompter::OpenFile(const app::FileDialogRequest& request) {
  return RunFileDialog(request, false);
}

std::optional<app::FileDialogResult> QtPrompter::SaveFile(const app::FileDialogRequest& request) {
  return RunFileDialog(request, true);
}

std::optional<app::FileDialogResult> QtPrompter::RunFileDialog(const app::FileDialogRequest& request, bool save) {
  QFileDialog dialog(parent_, ToQ(request.title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("찾는 위치:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("파일 이름:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("파일 형식:"));
  dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("저장") : QStringLiteral("열기"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("취소"));

  const std::vector<app::FileFilter> entries = app::ParseFileFilter(request.filter);
  const QStringList filters = ToQtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // The request's index is 1-based. Out of range it falls back to the first filter: asking for 3
    // of 2 filters selects filter 1.
    const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
    dialog.selectNameFilter(filters[index - 1]);
    if (save) {
      // Entries and name filters come from the same filter string one for one, so an index into
      // one matches the other. The lambda captures locals by reference, which works because exec()
      // returns before they go out of scope.
      dialog.setDefaultSuffix(SuffixOf(entries[index - 1]));
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& selected) {
        const qsizetype i = filters.indexOf(selected);
        if (i >= 0) dialog.setDefaultSuffix(SuffixOf(entries[i]));
      });
    }
  }
  if (!request.initialDir.empty()) dialog.setDirectory(PathToQ(request.initialDir));
  if (!request.fileName.empty()) dialog.selectFile(ToQ(request.fileName));

  // A cancelled dialog returns no result.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  app::FileDialogResult result;
  result.path = ToPath(files.front());
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  // The filter index goes back 1-based, and it is 1 when the selected filter is not in the list,
  // for example when there were no filters.
  result.filterIndex = chosen >= 0 ? static_cast<int>(chosen) + 1 : 1;
  return result;
}

std::optional<std::filesystem::path> QtPrompter::ChooseFolder(std::string_view title,
                                                              const std::filesystem::path& initialDir) {
  QString folder = QFileDialog::getExistingDirectory(parent_, ToQ(title), PathToQ(initialDir));
  // An empty result means the dialog was cancelled. Trailing slashes are then stripped while more
  // than one character is left, so "/data/" gives "/data" and "/" stays.
  if (folder.isEmpty()) return std::nullopt;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return ToPath(folder);
}

std::optional<std::string> QtPrompter::InputText(std::string_view caption, std::string_view prompt,
                                                 std::string_view defaultText) {
  QInputDialog dialog(parent_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(ToQ(caption));
  dialog.setLabelText(ToQ(prompt));
  dialog.setTextValue(ToQ(defaultText));
  dialog.setOkButtonText(QStringLiteral("확인"));
  dialog.setCancelButtonText(QStringLiteral("취소"));
  // Cancel gives no value, while an accepted empty field gives an empty string.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

void QtPrompter::ProgressStart(int maximum, std::string_view caption) {
  // Ending first keeps a second start from leaving an older dialog or hook session running.
  ProgressEnd();
  progressRunning_ = true;
  progressMaximum_ = maximum;
  // Resetting to -1 makes the ProgressStep(0) below always display.
  progressShownPercent_ = -1;
  if (hooks_.start) {
    hooks_.start(maximum, ToQ(caption));
  } else {
    // No cancel button: the loops behind it cannot stop half-way.
    progressDialog_ = new QProgressDialog(ToQ(caption), QString(), 0, maximum, parent_);
    progressDialog_->setWindowTitle(ToQ(caption));
    progressDialog_->setWindowModality(Qt::WindowModal);
    // The dialog appears only if the work lasts longer than half a second. Without auto close and
    // reset, reaching the maximum leaves it in place until ProgressEnd.
    progressDialog_->setMinimumDuration(500);
    progressDialog_->setAutoClose(false);
    progressDialog_->setAutoReset(false);
  }
  ProgressStep(0);
}

void QtPrompter::ProgressStep(int position) {
  if (!progressRunning_) return;
  // One repaint per percent is smooth enough, and a loop over a hundred
  // thousand rows does not spend its time in the event loop.
  const int percent = progressMaximum_ > 0 ? static_cast<int>(100LL * position / progressMaximum_) : position;
  if (percent == progressShownPercent_) return;
  progressShownPercent_ = percent;
  if (hooks_.step) {
    hooks_.step(position);
  } else if (progressDialog_) {
    progressDialog_->setValue(position);
  }
  // The loop runs on the UI thread: let the windows repaint, but take no
  // clicks or keys that could start another command in the middle of this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPrompter::ProgressEnd() {
  if (!progressRunning_) return;
  progressRunning_ = false;
  if (hooks_.end) hooks_.end();
  // The QPointer is null if no dialog was made or it is already gone, and deleting null is
  // harmless.
  delete progressDialog_.data();
}

void QtPrompter::OpenFolder(const std::filesystem::path& folder) { OpenLocalFolder(folder, *this, urlOpener); }

}  // namespace kestrova::ui
