/*
 * The export-options dialog, which also serves as the user interface of a workbook::ExcelSession.
 * The constructor builds tab pages whose headers are hidden, loads the saved options into the
 * controls, then creates the session and wires its hooks back to this dialog. Those hooks ask for
 * a sheet by running the dialog modally on the sheet page, update the progress label and bar,
 * close the window and open the saved file. Every export, import and save first copies the
 * controls into options_ through ReadControls, then delegates to the session. tag_ records how the
 * dialog was left: 1 for OK, -1 for Cancel, and 0 after a non-progress page is shown.
 */
#include "ui/xl_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/sheet_view.h"
#include "ui/web_launch.h"

namespace kestrova::ui {
namespace {

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(name);
  return box;
}

// Lets label and progress-bar changes paint during a long command. User input is excluded, so
// nothing can be clicked in the middle of the work.
void Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

XLForm::XLForm(const std::filesystem::path& settingsFile, app::Prompter& prompter, QWidget* parent)
    : QDialog(parent), settingsFile_(settingsFile), prompter_(prompter) {
  // Controls carry fixed object names so that tests can find them.
  setObjectName("TXLform");
  setWindowTitle(QStringLiteral("엑셀저장"));
  pages_ = new QTabWidget(this);
  pages_->setObjectName("xLadvPage1");

  // Options.
  auto* optionsPage = new QWidget(pages_);
  cmbSetEvent_ = new QComboBox(optionsPage);
  cmbSetEvent_->setObjectName("cmbSetEvent");
  // The item's index is what is stored as transferMode, so the order of these items fixes what
  // each stored number means.
  cmbSetEvent_->addItems({QStringLiteral("0:클립보드방식"), QStringLiteral("1:셀단위 입력+데이터"),
                          QStringLiteral("2:셀단위 입력+속성,데이터"), QStringLiteral("3:ExcelIO(97)")});
  chkExcelVisible_ = Check(optionsPage, "chkExcelVisible", "엑셀열기");
  chkLineDraw_ = Check(optionsPage, "chkLineDraw", "셀 선그리기");
  mergeCellsCheck_ = Check(optionsPage, "MergeCellsCheck", "셀 병합");
  chkAutoSize_ = Check(optionsPage, "chkAutoSize", "엑셀 속성:셀크기 자동");
  wrapTextCheck_ = Check(optionsPage, "WrapTextCheck", "텍스트 자동 줄바꿈");
  chkStrFormat_ = Check(optionsPage, "chkStrFormat", "엑셀 속성: TEXT포맷");
  chkCellFont_ = Check(optionsPage, "chkCellFont", "그리드 폰트속성 적용");
  chkCellColor_ = Check(optionsPage, "chkCellColor", "그리드 컬러 적용");
  chkAlignments_ = Check(optionsPage, "chkAlignments", "그리드 정렬 적용");
  // A workbook password cannot be written by our workbook writer; the box
  // stays hidden and unused.
  auto* pwd = new QLineEdit(optionsPage);
  pwd->setObjectName("xlPwdEdit1");
  pwd->setVisible(false);
  auto* optionsLayout = new QVBoxLayout(optionsPage);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(new QLabel(QStringLiteral("전송방식:"), optionsPage));
  modeRow->addWidget(cmbSetEvent_, 1);
  optionsLayout->addLayout(modeRow);
  for (QCheckBox* b : {chkExcelVisible_, chkLineDraw_, mergeCellsCheck_, chkAutoSize_, wrapTextCheck_, chkStrFormat_,
                       chkCellFont_, chkCellColor_, chkAlignments_})
    optionsLayout->addWidget(b);
  optionsLayout->addStretch(1);
  pages_->addTab(optionsPage, QStringLiteral("파일저장 옵션"));

  // SelectPage and CurrentPage use a Page value directly as the tab index. This empty page keeps
  // the tabs after it at their indexes.
  pages_->addTab(new QWidget(pages_), QStringLiteral("인쇄옵션"));

  auto* scratchPage = new QWidget(pages_);
  // This view shows scratchGrid_, which ImportSheet fills when it is given no grid.
  auto* scratchView = new SheetView(scratchGrid_, scratchPage);
  scratchView->setObjectName("xlGrid1");
  (new QVBoxLayout(scratchPage))->addWidget(scratchView);
  pages_->addTab(scratchPage, QStringLiteral("imsiSheet1"));

  auto* folderPage = new QWidget(pages_);
  cbFileExitCombo_ = new QComboBox(folderPage);
  cbFileExitCombo_->setObjectName("cbFileExitCombo");
  // XLSX and XLS sit at indexes 0 and 1, which are stored as fileExtension. A CSV item added later
  // lands at index 2.
  cbFileExitCombo_->addItems({QStringLiteral("XLSX"), QStringLiteral("XLS")});
  edSheetName_ = new QLineEdit(folderPage);
  edSheetName_->setObjectName("edSheetName");
  edSheetNum_ = new QSpinBox(folderPage);
  edSheetNum_->setObjectName("edSheetNum");
  // The range is 1 to 100, so ExportGrid writes only a positive sheet number back into this box.
  edSheetNum_->setRange(1, 100);
  advDirectoryEdit1_ = new QLineEdit(folderPage);
  advDirectoryEdit1_->setObjectName("AdvDirectoryEdit1");
  auto* folderForm = new QFormLayout(folderPage);
  folderForm->addRow(QStringLiteral("파일확장자:"), cbFileExitCombo_);
  folderForm->addRow(QStringLiteral("쉬트명:"), edSheetName_);
  folderForm->addRow(QStringLiteral("쉬트번호:"), edSheetNum_);
  folderForm->addRow(QStringLiteral("저장폴더:"), advDirectoryEdit1_);
  pages_->addTab(folderPage, QStringLiteral("imsiSheet2"));

  auto* progressPage = new QWidget(pages_);
  pgsPanel_ = new QLabel(QStringLiteral("처리중입니다......."), progressPage);
  pgsPanel_->setObjectName("pgsPanel");
  pgsPanel_->setAlignment(Qt::AlignCenter);
  progressBar1_ = new QProgressBar(progressPage);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setValue(0);
  auto* progressLayout = new QVBoxLayout(progressPage);
  progressLayout->addWidget(pgsPanel_);
  progressLayout->addWidget(progressBar1_);
  pages_->addTab(progressPage, QStringLiteral("처리중........."));

  auto* sheetPage = new QWidget(pages_);
  sheetAdvComboBox1_ = new QComboBox(sheetPage);
  sheetAdvComboBox1_->setObjectName("SheetAdvComboBox1");
  sheetAdvComboBox1_->addItems({QStringLiteral("XLSX"), QStringLiteral("XLS")});
  sheetAllCheckBox1_ = Check(sheetPage, "SheetAllCheckBox1", "전체 선택");
  auto* sheetList = new QListWidget(sheetPage);
  sheetList->setObjectName("SheetCheckList");
  sheetList->setVisible(false);
  auto* sheetLayout = new QVBoxLayout(sheetPage);
  sheetLayout->addWidget(new QLabel(QStringLiteral("쉬트를 선택 하세요."), sheetPage));
  sheetLayout->addWidget(sheetAdvComboBox1_);
  sheetLayout->addWidget(sheetAllCheckBox1_);
  sheetLayout->addWidget(sheetList);
  sheetLayout->addStretch(1);
  pages_->addTab(sheetPage, QStringLiteral("SelectSheetSheet"));

  // With every tab header hidden, pages change only through SelectPage.
  for (int i = 0; i < pages_->count(); ++i) pages_->setTabVisible(i, false);
  pages_->setCurrentIndex(kOptions);

  edXLFileName_ = new QLineEdit(this);
  edXLFileName_->setObjectName("edXLFileName");
  edXLFileName_->setVisible(false);
  auto* fileOpenBtn = new QPushButton(QStringLiteral("선택"), this);
  fileOpenBtn->setObjectName("FileOpenBtn");
  fileOpenBtn->setVisible(false);

  buttonPanel_ = new QWidget(this);
  okBtn_ = new QPushButton(QStringLiteral("확인"), buttonPanel_);
  okBtn_->setObjectName("OkBtn");
  okBtn_->setDefault(true);
  closeBtn_ = new QPushButton(QStringLiteral("취소"), buttonPanel_);
  closeBtn_->setObjectName("CloseBtn");
  auto* buttons = new QHBoxLayout(buttonPanel_);
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(closeBtn_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttonPanel_);

  connect(okBtn_, &QPushButton::clicked, this, &XLForm::OkBtnClick);
  connect(closeBtn_, &QPushButton::clicked, this, &XLForm::CloseBtnClick);
  // session_ is created further down in this constructor. The button is hidden here, so it cannot
  // be clicked before the session exists.
  connect(fileOpenBtn, &QPushButton::clicked, this, [this] {
    const std::string chosen = session_->ChooseWorkbookFile(session_->FileChoiceMode());
    if (!chosen.empty()) edXLFileName_->setText(QString::fromStdString(chosen));
  });
  // Checking or unchecking "all" sets the check state of every item in the sheet list.
  connect(sheetAllCheckBox1_, &QCheckBox::toggled, this, [sheetList](bool on) {
    for (int i = 0; i < sheetList->count(); ++i) sheetList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  });

  // The options are loaded before the session is created, so the session starts from the saved
  // settings. The controls then show those same values.
  options_ = workbook::LoadExportOptions(app::IniFile(settingsFile_));
  ApplyOptionsToControls();

  session_ = std::make_unique<workbook::ExcelSession>(prompter_, options_);
  auto& h = session_->hooks;
  // Returns the chosen sheet index, or -1 when the dialog was cancelled.
  h.chooseSheet = [this](const std::vector<std::string>& names) { return ChooseSheet(names); };
  h.progressText = [this](const std::string& text) {
    pgsPanel_->setText(QString::fromStdString(text));
    Repaint();
  };
  // std::max keeps the range non-empty. A maximum of 0 gives the range 0..1 rather than 0..0,
  // which QProgressBar would draw as a busy indicator.
  h.progressRange = [this](int maximum) { progressBar1_->setRange(0, std::max(1, maximum)); };
  h.progressPosition = [this](int position) {
    progressBar1_->setValue(position);
    Repaint();
  };
  h.showProgress = [this] { ShowProgressPage(); };
  h.closeWindow = [this] { close(); };
  // A saved file that is missing, or that has no program to open it, is reported through the same
  // prompter.
  h.openSavedFile = [this](const std::filesystem::path& file) { OpenLocalFile(file, prompter_); };
}

// A workbook still open in the session is closed when the dialog is destroyed.
XLForm::~XLForm() {
  if (session_ && session_->IsOpen()) session_->CloseWorkbook();
}

void XLForm::ApplyOptionsToControls() {
  // QComboBox ignores an index that is out of range. For example, a stored transferMode of 7
  // leaves the box unchanged, and ReadControls reads back whatever index the box then holds.
  cmbSetEvent_->setCurrentIndex(options_.transferMode);
  chkExcelVisible_->setChecked(options_.openAfterSave);
  chkLineDraw_->setChecked(options_.lineDraw);
  mergeCellsCheck_->setChecked(options_.mergeCells);
  chkAutoSize_->setChecked(options_.autoSize);
  wrapTextCheck_->setChecked(options_.wrapText);
  chkStrFormat_->setChecked(options_.textFormat);
  chkCellFont_->setChecked(options_.cellFont);
  chkCellColor_->setChecked(options_.cellColor);
  chkAlignments_->setChecked(options_.alignments);
  cbFileExitCombo_->setCurrentIndex(options_.fileExtension);
  sheetAdvComboBox1_->setCurrentIndex(options_.sheetFileType);
  sheetAllCheckBox1_->setChecked(options_.allSheets);
}

void XLForm::ReadControls() {
  options_.transferMode = std::max(0, cmbSetEvent_->currentIndex());
  options_.openAfterSave = chkExcelVisible_->isChecked();
  options_.lineDraw = chkLineDraw_->isChecked();
  options_.mergeCells = mergeCellsCheck_->isChecked();
  options_.autoSize = chkAutoSize_->isChecked();
  options_.wrapText = wrapTextCheck_->isChecked();
  options_.textFormat = chkStrFormat_->isChecked();
  options_.cellFont = chkCellFont_->isChecked();
  options_.cellColor = chkCellColor_->isChecked();
  options_.alignments = chkAlignments_->isChecked();
  // Only XLSX (0) and XLS (1) are stored. If CSV at index 2 is selected, the previous
  // fileExtension is kept. An index of -1, meaning nothing is selected, becomes 0.
  if (const int ext = cbFileExitCombo_->currentIndex(); ext <= 1) options_.fileExtension = std::max(0, ext);
  options_.sheetFileType = std::max(0, sheetAdvComboBox1_->currentIndex());
  options_.allSheets = sheetAllCheckBox1_->isChecked();
}

void XLForm::SelectPage(Page page) { pages_->setCurrentIndex(page); }

XLForm::Page XLForm::CurrentPage() const { return static_cast<Page>(pages_->currentIndex()); }

void XLForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The progress page hides the OK/Cancel panel and shows a busy title. Any other page resets tag_
  // to 0, so a result left over from an earlier OK or Cancel does not carry over.
  if (CurrentPage() == kProgress) {
    setWindowTitle(QStringLiteral("엑셀 처리중..."));
    buttonPanel_->setVisible(false);
  } else {
    setWindowTitle(QStringLiteral("엑셀저장"));
    buttonPanel_->setVisible(true);
    tag_ = 0;
  }
}

void XLForm::OkBtnClick() {
  ReadControls();
  try {
    // A failure to write the settings shows a warning, but the dialog is still accepted with tag_
    // 1.
    app::IniFile ini(settingsFile_);
    workbook::SaveExportOptions(ini, options_);
  } catch (const std::exception& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
  }
  tag_ = 1;
  accept();
}

void XLForm::CloseBtnClick() {
  tag_ = -1;
  reject();
}

int XLForm::ChooseSheet(const std::vector<std::string>& names) {
  sheetAdvComboBox1_->clear();
  for (const auto& n : names) sheetAdvComboBox1_->addItem(QString::fromStdString(n));
  // The first sheet is preselected. SelectPage runs before exec so that showEvent sees the sheet
  // page and shows the buttons. exec blocks until the dialog closes, and only Cancel's tag_ of -1
  // gives -1.
  sheetAdvComboBox1_->setCurrentIndex(0);
  SelectPage(kSelectSheet);
  exec();
  if (tag_ < 0) return -1;
  return sheetAdvComboBox1_->currentIndex();
}

void XLForm::ShowProgressPage() {
  SelectPage(kProgress);
  // show() is modeless, so the export keeps running. Repaint makes the page appear before the work
  // holds the event loop.
  show();
  Repaint();
}

int XLForm::ExportGrid(const grid::SheetGrid& g, const std::string& file, int number, const std::string& name) {
  ReadControls();
  // After the session runs, the sheet name and number it used are copied into the folder page. A
  // number of 0 or below leaves the spin box as it was.
  const int result = session_->ExportGrid(g, file, number, name);
  edSheetName_->setText(QString::fromStdString(session_->SheetNameField()));
  if (session_->SheetNumberField() > 0) edSheetNum_->setValue(session_->SheetNumberField());
  return result;
}

std::string XLForm::SaveWorkbook(const std::string& name, bool report) {
  ReadControls();
  return session_->SaveWorkbook(name, report);
}

std::string XLForm::SaveWorkbookViaTemp(const std::string& name, bool report) {
  ReadControls();
  return session_->SaveWorkbookViaTemp(name, report);
}

int XLForm::ImportSheet(grid::SheetGrid* g, const std::filesystem::path& path, int sheetNumber, std::string_view stopText) {
  ReadControls();
  // With no grid given, the sheet is read into scratchGrid_.
  const int result = session_->ImportSheet(g ? *g : scratchGrid_, path, sheetNumber, stopText);
  // A failed whole-sheet transfer cannot happen without the clipboard; the
  // window keeps the mode the user chose.
  return result;
}

QString XLForm::TargetFolder() const { return advDirectoryEdit1_->text(); }

void XLForm::SetTargetFolder(const QString& folder) { advDirectoryEdit1_->setText(folder); }

// Unlike the stored fileExtension, this returns 2 when CSV is selected.
int XLForm::FileExtensionIndex() const { return cbFileExitCombo_->currentIndex(); }

void XLForm::OfferCsvFileType() {
  // findText stops repeated calls from adding CSV more than once.
  if (cbFileExitCombo_->findText(QStringLiteral("CSV")) < 0) cbFileExitCombo_->addItem(QStringLiteral("CSV"));
}

QString XLForm::FileTypeText() const { return cbFileExitCombo_->currentText(); }

}  // namespace kestrova::ui
