/*
 * Shows a year's processing record as a read-only sheet in a dialog and reruns its verification on
 * demand. Load finds the record file in the folder given at construction. It refuses a missing
 * file or one with foreign content, and otherwise fills sheet_ and shows it. Verify rebuilds
 * sheet_ from the verification result so its marks appear, then reports the verdict with every
 * damaged line and chain break. Both methods refresh the view through Show, and a text::FileError
 * from reading becomes a warning message instead of escaping.
 */
#include "ui/record_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "record/verification.h"
#include "text/atomic_file.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {

RecordDialog::RecordDialog(std::filesystem::path folder, app::Prompter& prompter, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), prompter_(prompter) {
  setObjectName("RecordDialog");
  setWindowTitle(QStringLiteral("처리기록"));
  // The view shows sheet_, so each reassignment of sheet_ in Load and Verify is followed by Show
  // to refresh it.
  view_ = new SheetView(sheet_, this);
  view_->setObjectName("RecordGrid");
  view_->SetEditable(false);
  verdict_ = new QLabel(this);
  verdict_->setObjectName("RecordVerdict");
  verdict_->setWordWrap(true);
  verifyButton_ = new QPushButton(QStringLiteral("검증"), this);
  verifyButton_->setObjectName("VerifyButton");
  verifyButton_->setToolTip(QStringLiteral("해시 사슬과 기록된 출력 파일의 체크섬을 확인합니다."));
  auto* close = new QPushButton(QStringLiteral("닫기"), this);
  close->setObjectName("CloseButton");
  connect(verifyButton_, &QPushButton::clicked, this, &RecordDialog::Verify);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  // Stretch 1 gives the verdict label the spare width and keeps both buttons at the right.
  buttons->addWidget(verdict_, 1);
  buttons->addWidget(verifyButton_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  resize(1100, 600);
}

// Refresh comes before sizing the columns, so the widths fit the new contents rather than the
// previous ones.
void RecordDialog::Show() {
  view_->Refresh();
  view_->AutoSizeColumns();
}

bool RecordDialog::Load() {
  const std::filesystem::path file = record::RecordFileIn(folder_);
  std::error_code ec;
  // The error_code overload keeps is_regular_file from throwing; any error counts as no record.
  if (folder_.empty() || !std::filesystem::is_regular_file(file, ec)) {
    prompter_.Message("처리기록이 없습니다.\n" + file.string(), "확인", app::Prompter::Icon::Information);
    return false;
  }
  try {
    const record::RecordContents contents = record::ReadRecord(file);
    // A non-empty foreign text means the file is not a record this code reads: that text becomes
    // the warning and sheet_ is left as it was.
    if (!contents.foreign.empty()) {
      prompter_.Message(contents.foreign + "\n" + file.string(), "확인", app::Prompter::Icon::Warning);
      return false;
    }
    sheet_ = record::RecordSheet(contents);
  } catch (const text::FileError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return false;
  }
  // After a load the label shows the file path until Verify replaces it with the verdict.
  verdict_->setText(QString::fromStdString(file.string()));
  Show();
  return true;
}

void RecordDialog::Verify() {
  try {
    const record::Verification v = record::VerifyRecord(folder_);
    // Passing &v makes RecordSheet fill the marks of each entry, while Load passes no
    // verification; Verify reads the folder itself, so it does not need Load first.
    sheet_ = record::RecordSheet(v.contents, &v);
    Show();
    const std::string verdict = record::VerificationVerdict(v);
    verdict_->setText(QString::fromStdString(verdict));
    std::string text = verdict;
    for (const record::LineProblem& p : v.contents.damaged)
      text += "\n손상된 줄: " + std::to_string(p.line) + "번째 줄 - " + p.text;
    for (const record::LineProblem& p : v.contents.breaks)
      text += "\n해시 사슬 끊김: " + std::to_string(p.line) + "번째 줄 - " + p.text;
    // The icon follows Passed(): information when it passed, warning otherwise.
    prompter_.Message(text, "검증", v.Passed() ? app::Prompter::Icon::Information : app::Prompter::Icon::Warning);
  } catch (const text::FileError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
  }
}

}  // namespace kestrova::ui
