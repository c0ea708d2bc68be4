/*
 * Builds the extraction window and drives one extraction. ExtractArchive fills the archive and
 * folder fields, lists the destination's files, then hands the paths, the prompter and a Listener
 * to the extractor. The Listener writes the extractor's log lines to the memo and its percentages
 * to the bar, and passes its entry listing to ShowListing, which fills the listing grid and checks
 * the file-list boxes whose names the archive holds. The file list is read again once the
 * extraction returns. In attached mode the window shows itself before the work and closes after
 * it.
 */
#include "ui/zip_file_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/sheet_view.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

// Builds the QString from the view's pointer and length, so a view that is not null-terminated is
// still read correctly.
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// toStdString yields UTF-8 bytes, the same encoding ToQ reads back.
fs::path ToPath(const QString& text) { return fs::path(text.toStdString()); }

}  // namespace

// The log, the bar and the listing follow the extraction; the window
// repaints between lines (at most every 50 ms, so that ten thousand entries
// do not wait for ten thousand repaints).
class ZipFileForm::Listener : public tools::ExtractListener {
 public:
  // The clock starts with the listener, so the first repaint comes only after 50 ms of work.
  explicit Listener(ZipFileForm& form) : form_(form) { clock_.start(); }
  void Log(std::string_view line) override {
    form_.memo1_->appendPlainText(ToQ(line));
    Repaint();
  }
  void Progress(int percent) override {
    form_.progressBar1_->setValue(percent);
    Repaint();
  }
  void Listing(const std::vector<tools::ZipEntry>& entries) override { form_.ShowListing(entries); }

 private:
  // User input events are excluded, so a click cannot reach the window while the extraction is
  // still running inside this call; only painting and other events are handled.
  void Repaint() {
    if (clock_.elapsed() < 50) return;
    clock_.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ZipFileForm& form_;
  QElapsedTimer clock_;
};

ZipFileForm::ZipFileForm(app::Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setObjectName("TzipFileForm1");
  setWindowTitle(QStringLiteral("압축 풀기"));
  resize(640, 520);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  auto* filePage = new QWidget(pages_);
  filePage->setObjectName("FileZipSheet");
  auto* listPage = new QWidget(pages_);
  listPage->setObjectName("ListSheet");
  pages_->addTab(filePage, QStringLiteral("FileZipSheet"));
  pages_->addTab(listPage, QStringLiteral("ListSheet"));
  pages_->tabBar()->hide();  // every page tab hidden; the first page shown
  pages_->setCurrentIndex(0);

  auto* fileLabel = new QLabel(QStringLiteral("파일명:"), filePage);
  zipFileNameEdit_ = new QLineEdit(filePage);
  zipFileNameEdit_->setObjectName("zipFileNameEdit");
  fileLabel->setBuddy(zipFileNameEdit_);
  auto* folderLabel = new QLabel(QStringLiteral("폴더:"), filePage);
  advDirectoryEdit1_ = new QLineEdit(filePage);
  advDirectoryEdit1_->setObjectName("AdvDirectoryEdit1");
  folderLabel->setBuddy(advDirectoryEdit1_);
  auto* browse = new QToolButton(filePage);
  browse->setObjectName("AdvDirectoryButton1");
  browse->setText(QStringLiteral("..."));
  checkFileListBoxEx1_ = new QListWidget(filePage);
  checkFileListBoxEx1_->setObjectName("CheckFileListBoxEx1");
  memo1_ = new QPlainTextEdit(filePage);
  memo1_->setObjectName("Memo1");
  memo1_->setReadOnly(true);
  progressBar1_ = new QProgressBar(filePage);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);

  auto* grid = new QGridLayout(filePage);
  grid->addWidget(fileLabel, 0, 0);
  grid->addWidget(zipFileNameEdit_, 0, 1, 1, 2);
  grid->addWidget(folderLabel, 1, 0);
  grid->addWidget(advDirectoryEdit1_, 1, 1);
  grid->addWidget(browse, 1, 2);
  grid->addWidget(checkFileListBoxEx1_, 2, 0, 1, 3);
  grid->addWidget(memo1_, 3, 0, 1, 3);
  grid->addWidget(progressBar1_, 4, 0, 1, 3);
  grid->setRowStretch(2, 1);
  grid->setRowStretch(3, 2);

  // advGrid1_ shows listing_; ShowListing refreshes it after changing the grid.
  advGrid1_ = View(listing_, "AdvGrid1", listPage);
  auto* listLayout = new QVBoxLayout(listPage);
  listLayout->addWidget(advGrid1_);

  // Archive creation is not offered: no command of the program uses it.
  auto* close = new QPushButton(QStringLiteral("닫기"), this);
  close->setObjectName("CANCELBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  connect(close, &QPushButton::clicked, this, &ZipFileForm::CANCELBtnClick);
  connect(browse, &QToolButton::clicked, this, [this] {
    const auto chosen = prompter_.ChooseFolder("폴더 선택", ToPath(advDirectoryEdit1_->text()));
    if (chosen) {
      advDirectoryEdit1_->setText(QString::fromStdString(chosen->string()));
      FillFileList(*chosen);
    }
  });
}

ZipFileForm::~ZipFileForm() = default;

void ZipFileForm::CANCELBtnClick() {
  tag_ = 0;
  close();
}

void ZipFileForm::FillFileList(const fs::path& folder) {
  // The list is rebuilt from scratch, so checks set by an earlier ShowListing are dropped.
  checkFileListBoxEx1_->clear();
  const QDir dir(QString::fromStdString(folder.string()));
  // Hidden and system files are listed too, sorted by name; subfolders are not listed.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    auto* item = new QListWidgetItem(name, checkFileListBoxEx1_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void ZipFileForm::ShowListing(const std::vector<tools::ZipEntry>& entries) {
  QSet<QString> names;
  listing_.Clear();
  listing_.SetColCount(4);
  // One row more than the entries, for the header row; an empty archive gives a grid with the
  // header alone.
  listing_.SetRowCount(static_cast<int>(entries.size()) + 1);
  listing_.SetRows(0, {"파일명", "압축 크기", "크기", "날짜"});
  int row = 1;
  for (const tools::ZipEntry& e : entries) {
    listing_.SetRows(row++, {e.name, std::to_string(e.compressedSize), std::to_string(e.size),
                             tools::EntryTimeText(e.modified)});
    names.insert(ToQ(e.name));
  }
  // Only a whole entry name equal to an item's text checks it; no item is unchecked here.
  for (int i = 0; i < checkFileListBoxEx1_->count(); ++i) {
    QListWidgetItem* item = checkFileListBoxEx1_->item(i);
    if (names.contains(item->text())) item->setCheckState(Qt::Checked);
  }
  advGrid1_->Refresh();
}

int ZipFileForm::ExtractArchive(const fs::path& archive, const fs::path& destination) {
  setWindowTitle(ToQ(tools::kExtractingCaption));
  if (attached_) show();
  // Empty arguments fall back to the fields, and the fields are then set to the paths actually
  // used.
  const fs::path file = archive.empty() ? ToPath(zipFileNameEdit_->text()) : archive;
  const fs::path folder = destination.empty() ? ToPath(advDirectoryEdit1_->text()) : destination;
  zipFileNameEdit_->setText(QString::fromStdString(file.string()));
  advDirectoryEdit1_->setText(QString::fromStdString(folder.string()));
  // Filled before the extraction so that ShowListing, called back during it, has items to check.
  FillFileList(folder);
  progressBar1_->setValue(0);
  Listener listener(*this);
  const int count = extractor_.ExtractArchive(file, folder, prompter_, listener);
  // Refilled afterwards to show the new files, which also clears the checks made during the
  // extraction.
  FillFileList(folder);
  if (attached_) close();
  return count;
}

}  // namespace kestrova::ui
