/*
 * Builds the document-scan tab and drives a scan from it. Prepare must run first: without a
 * settings file both buttons return at once. The scan button turns the boxes into a ScanRequest,
 * stores the box choices, and names the files from the hidden file name and the local time. It
 * then runs the scanner made by factory_ on a worker thread behind a modal progress box, fills
 * scanImgGrid_ with the pages and reports the outcome. The settings button lists SANE devices and
 * stores the setup that the settings dialog returns.
 */
#include "ui/scan_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <ctime>
#include <memory>

#include "app/settings_keys.h"
#include "app/workspace.h"
#include "capture/sane_scanner.h"
#include "capture/scanner_setup.h"
#include "text/atomic_file.h"
#include "ui/scanner_settings_dialog.h"
#include "ui/sheet_view.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace fs = std::filesystem;
namespace keys = app::settings;

namespace {

// Item order matters: the index is stored under kRotateA and kRotateB, while the text goes to
// RotationOf.
const QStringList kRotations = {QStringLiteral("회전없음"), QStringLiteral("90도 회전"), QStringLiteral("180도 회전"),
                                QStringLiteral("270도 회전")};
// Starting value of imgSizeSpin2_, which each scan writes under kImgSizeSpin2.
constexpr int kImageSize = 100;  // the hidden size box; kept in the settings only

// Named combo box filled with the items in the given order and owned by parent.
QComboBox* Combo(const char* name, const QStringList& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(items);
  return box;
}

// The buddy takes focus when the label's mnemonic is used.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// Pages written so far, from the scanning thread.
class PageCounter : public capture::ScanProgress {
 public:
  // Written from the scanning thread while the progress timer reads Pages on the GUI thread; the
  // atomic keeps that exchange free of data races.
  void PageDone(int pages) override { pages_ = pages; }
  int Pages() const { return pages_; }

 private:
  std::atomic<int> pages_{0};
};

}  // namespace

ScanPage::ScanPage(app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), prompter_(prompter), factory_(capture::MakeSaneScanner) {
  setObjectName("ScanTabSheet");
  advToolButton26_ = ToolButton("AdvToolButton26", QStringLiteral("스캐너설정"), this);
  advToolButton25_ = ToolButton("AdvToolButton25", QStringLiteral("문서스캔"), this);

  auto* group = new QGroupBox(QStringLiteral("양면스캔 및 문서회전"), this);
  group->setObjectName("ScanOptionGroup");
  paperScanOptCombo1_ = Combo("PaperScanOptCombo1", {QStringLiteral("단면"), QStringLiteral("양면")}, group);
  paperScanOptCombo2_ = Combo("PaperScanOptCombo2", kRotations, group);
  paperScanOptCombo3_ = Combo("PaperScanOptCombo3", kRotations, group);
  // Disabled at the start because the sides box starts at 단면; PaperScanOptCombo1Change enables it
  // for 양면.
  paperScanOptCombo3_->setEnabled(false);
  auto* sides = new QHBoxLayout(group);
  sides->addWidget(paperScanOptCombo1_);
  sides->addSpacing(8);
  sides->addWidget(Caption(QStringLiteral("앞면:"), paperScanOptCombo2_, group));
  sides->addWidget(paperScanOptCombo2_);
  sides->addWidget(Caption(QStringLiteral("뒷면:"), paperScanOptCombo3_, group));
  sides->addWidget(paperScanOptCombo3_);
  sides->addStretch(1);

  advComboBox1_ = Combo("AdvComboBox1", {QStringLiteral("JPG 파일저장"), QStringLiteral("PDF 파일저장")}, this);
  multipageCheckBox_ = new QCheckBox(QStringLiteral("다중페이지 스캔"), this);
  multipageCheckBox_->setObjectName("MultipageCheckBox");
  multipageCheckBox_->setChecked(true);

  // The file name and the folder are the caller's: kept, not shown.
  auto* hidden = new QWidget(this);
  hidden->setObjectName("ScanFileBox");
  advEdit5_ = new QLineEdit(hidden);
  advEdit5_->setObjectName("AdvEdit5");
  imgSaveDirEdit_ = new QLineEdit(hidden);
  imgSaveDirEdit_->setObjectName("imgSaveDirEdit");
  imgSizeSpin2_ = new QSpinBox(hidden);
  imgSizeSpin2_->setObjectName("imgSizeSpin2");
  // Range 10 to 100, and kImageSize is its top.
  imgSizeSpin2_->setRange(10, 100);
  imgSizeSpin2_->setValue(kImageSize);
  auto* files = new QHBoxLayout(hidden);
  files->setContentsMargins(0, 0, 0, 0);
  files->addWidget(Caption(QStringLiteral("파일명:"), advEdit5_, hidden));
  files->addWidget(advEdit5_);
  files->addWidget(Caption(QStringLiteral("저장폴더:"), imgSaveDirEdit_, hidden));
  files->addWidget(imgSaveDirEdit_, 1);
  files->addWidget(imgSizeSpin2_);
  // Hidden but still read: BuildRequest takes the folder from imgSaveDirEdit_, the scan takes its
  // base name from advEdit5_, and WriteScanSettings stores the folder and the size.
  hidden->setVisible(false);

  // The list starts with the one-sided layout, matching the first item of the sides box; each scan
  // resets it for the chosen sides.
  capture::ResetScanList(scanImgGrid_, false);
  scanImgView_ = View(scanImgGrid_, "scanImgGrid", this);
  scanImgView_->SetEditable(false);

  auto* top = new QHBoxLayout;
  top->addWidget(advToolButton26_);
  top->addStretch(1);
  auto* run = new QHBoxLayout;
  run->addWidget(advToolButton25_);
  run->addSpacing(12);
  run->addWidget(Caption(QStringLiteral("저장방식:"), advComboBox1_, this));
  run->addWidget(advComboBox1_);
  run->addSpacing(12);
  run->addWidget(multipageCheckBox_);
  run->addStretch(1);
  auto* box = new QVBoxLayout(this);
  box->addLayout(top);
  box->addWidget(group);
  box->addLayout(run);
  box->addWidget(hidden);
  box->addWidget(scanImgView_, 1);

  connect(advToolButton26_, &QToolButton::clicked, this, &ScanPage::AdvToolButton26Click);
  connect(advToolButton25_, &QToolButton::clicked, this, &ScanPage::AdvToolButton25Click);
  // Only the sides box reacts to changes; the rotation and save-mode boxes are read when a scan
  // starts.
  connect(paperScanOptCombo1_, &QComboBox::currentIndexChanged, this, &ScanPage::PaperScanOptCombo1Change);
}

// Deleting the view here, before the members are destroyed, means no view outlives scanImgGrid_;
// otherwise Qt deletes child widgets only in ~QWidget, after the grid is gone.
ScanPage::~ScanPage() {
  // The view reads the grid, a member: the view goes first.
  delete scanImgView_;
}

void ScanPage::Prepare(app::IniFile& settings, capture::ScannerFactory factory, const fs::path& folder,
                       const QString& fileName) {
  // Only a pointer is kept, so the IniFile must outlive every click on this page.
  settings_ = &settings;
  // An empty factory keeps the current one, which starts as MakeSaneScanner.
  if (factory) factory_ = std::move(factory);
  std::string text = folder.string();
  // Adds one trailing slash, e.g. docs becomes docs/; an empty folder stays empty, and a scan
  // later refuses it.
  if (!text.empty() && text.back() != '/') text += '/';
  imgSaveDirEdit_->setText(QString::fromStdString(text));
  advEdit5_->setText(fileName);
}

void ScanPage::PaperScanOptCombo1Change() {
  // Compares the shown text, so the item text 양면 must match the one given in the constructor.
  const bool twoSided = paperScanOptCombo1_->currentText() == QStringLiteral("양면");
  paperScanOptCombo3_->setEnabled(twoSided);
  // Resets to 회전없음 so no back rotation is kept for one-sided scans.
  if (!twoSided) paperScanOptCombo3_->setCurrentIndex(0);
}

capture::ScanRequest ScanPage::BuildRequest() const {
  capture::ScanRequest r;
  r.folder = fs::path(imgSaveDirEdit_->text().toStdString());
  r.duplex = paperScanOptCombo1_->currentText() == QStringLiteral("양면");
  r.frontRotation = capture::RotationOf(paperScanOptCombo2_->currentText().toStdString());
  r.backRotation = capture::RotationOf(paperScanOptCombo3_->currentText().toStdString());
  // Any item whose text contains PDF, in any case, picks PDF; every other item means JPG.
  r.saveMode = advComboBox1_->currentText().toUpper().contains(QStringLiteral("PDF")) ? capture::SaveMode::Pdf
                                                                                      : capture::SaveMode::Jpg;
  r.multipage = multipageCheckBox_->isChecked();
  // Without settings the request keeps its default setup; both click handlers return before
  // reaching this without settings.
  if (settings_ != nullptr) r.setup = capture::ReadScannerSetup(*settings_);
  return r;
}

void ScanPage::WriteScanSettings() {
  try {
    // Indexes are stored, not texts, so reordering kRotations or the sides items changes what the
    // stored numbers mean.
    app::Write(*settings_, keys::kDuplex, paperScanOptCombo1_->currentIndex());
    app::Write(*settings_, keys::kRotateA, paperScanOptCombo2_->currentIndex());
    app::Write(*settings_, keys::kRotateB, paperScanOptCombo3_->currentIndex());
    app::Write(*settings_, keys::kImgSizeSpin2, imgSizeSpin2_->value());
    app::Write(*settings_, keys::kImgSaveDirEdit, imgSaveDirEdit_->text().toStdString());
  } catch (const text::FileError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
  }
}

void ScanPage::AdvToolButton26Click() {
  if (settings_ == nullptr) return;
  std::vector<capture::ScannerDevice> devices;
  {
    WaitCursor wait;
    devices = capture::ListSaneDevices();
  }
  if (devices.empty()) {
    prompter_.Message("스캐너를 찾을 수 없습니다. 스캐너의 연결과 전원을 확인하세요.", "확인",
                      app::Prompter::Icon::Warning);
    return;
  }
  const bool twoSided = paperScanOptCombo1_->currentText() == QStringLiteral("양면");
  // The remembered setup and the current sides choice let the dialog open the saved device with
  // duplex set to match.
  ScannerSettingsDialog dialog(std::move(devices), capture::ReadScannerSetup(*settings_), twoSided, factory_,
                               prompter_, this);
  // Cancel leaves the stored setup as it was.
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    capture::WriteScannerSetup(*settings_, dialog.Setup());
  } catch (const text::FileError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
  }
}

void ScanPage::AdvToolButton25Click() {
  if (settings_ == nullptr) return;
  capture::ScanRequest request = BuildRequest();
  // Clears the previous list before anything else, so the early return below leaves it empty.
  capture::ResetScanList(scanImgGrid_, request.duplex);
  scanImgView_->Refresh();
  // Stored before the name check, so the choices are kept even when the scan is refused.
  WriteScanSettings();

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  request.baseName = capture::ScanBaseName(advEdit5_->text().toStdString(), local);
  // Refused for an unsafe base name or for an empty folder; both cases get the file-name message.
  if (!app::IsSafeFileName(request.baseName) || request.folder.empty()) {
    prompter_.Message("파일명으로 쓸 수 없는 이름입니다: \"" + request.baseName + "\"", "확인",
                      app::Prompter::Icon::Warning);
    return;
  }
  capture::ScanOutcome outcome;
  {
    std::unique_ptr<capture::Scanner> scanner = factory_(request.setup.device);
    outcome = RunInBackground(*scanner, request);
  }
  capture::FillScanList(scanImgGrid_, outcome, request.folder);
  scanImgView_->Refresh();
  Tell(outcome, request.folder);
}

capture::ScanOutcome ScanPage::RunInBackground(capture::Scanner& scanner, const capture::ScanRequest& request) {
  // counter and outcome live on this stack frame and are written by the worker; worker->wait()
  // below keeps them alive until the thread has ended.
  PageCounter counter;
  capture::ScanOutcome outcome;
  // A range of 0 to 0 makes a busy bar with no percentage; with auto close and auto reset off, the
  // box stays until this function returns.
  QProgressDialog box(QStringLiteral("스캔 중입니다..."), QStringLiteral("취소"), 0, 0, this);
  box.setObjectName("ScanProgress");
  box.setWindowTitle(QStringLiteral("문서스캔"));
  box.setWindowModality(Qt::WindowModal);
  // A zero minimum duration shows the box at once instead of after the usual delay.
  box.setMinimumDuration(0);
  box.setAutoClose(false);
  box.setAutoReset(false);

  QEventLoop loop;
  // The lambda captures by reference, so nothing it touches may leave scope before wait returns.
  std::unique_ptr<QThread> worker(QThread::create([&] { outcome = capture::RunScan(scanner, request, &counter); }));
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  // The scanning thread looks at the cancel between reads and pages.
  connect(&box, &QProgressDialog::canceled, &loop, [&scanner] { scanner.Cancel(); });
  QTimer tick;
  // Every 100 ms the label shows the pages saved so far, read from the atomic counter.
  connect(&tick, &QTimer::timeout, &box, [&box, &counter] {
    box.setLabelText(QStringLiteral("스캔 중입니다... %1쪽 저장").arg(counter.Pages()));
  });
  tick.start(100);
  // finished is emitted on the worker thread and queued to the loop, so even a very quick scan
  // quits the loop once exec starts running it.
  worker->start();
  box.show();
  loop.exec();
  // wait joins the thread after finished, so outcome is fully written before it is returned.
  worker->wait();
  return outcome;
}

void ScanPage::Tell(const capture::ScanOutcome& outcome, const fs::path& folder) {
  // Notice and error are separate messages, notice first; either or both may be empty.
  if (!outcome.notice.empty()) prompter_.Message(outcome.notice, "확인", app::Prompter::Icon::Warning);
  if (!outcome.error.empty()) prompter_.Message(outcome.error, "에러", app::Prompter::Icon::Warning);
  // The folder is opened only when the outcome asks for it and the user answers yes.
  if (outcome.askFolder &&
      prompter_.AskYesNo("저장 폴더를 여시겠습니까?", "생성", app::Prompter::Icon::Information))
    prompter_.OpenFolder(folder);
}

}  // namespace kestrova::ui
