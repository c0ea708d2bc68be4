/*
 * Builds the document-evaluation page. A bar holds the field combo box, the period, two option
 * check boxes and the commands. Below it a splitter puts the applicant list beside the evaluation
 * sheet, with a hidden print sheet under them; all views are built over the shared Screening's
 * grids. Choosing a field loads its applicants and sets fieldDir_, which selection, saving and
 * consolidation use afterwards, and selecting an applicant fills the evaluation sheet through the
 * screening code. Edits are recalculated only while the automatic-calculation box is checked. One
 * popup menu with shortcuts acts on the grid recorded in the screening's sheetMenuTarget.
 */
#include "ui/evaluation_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <system_error>

#include "app/settings_keys.h"
#include "capture/document_files.h"
#include "screening/applicant_list.h"
#include "screening/evaluation_records.h"
#include "screening/consolidation.h"
#include "screening/evaluation_sheet.h"
#include "screening/sheet_calculation.h"
#include "text/atomic_file.h"
#include "ui/image_view_page.h"
#include "ui/save_grid_as.h"
#include "ui/scan_page.h"
#include "ui/select_form.h"
#include "ui/sheet_model.h"
#include "ui/widget_helpers.h"
#include "workbook/grid_import.h"

namespace kestrova::ui {
namespace {

namespace keys = app::settings;
namespace fs = std::filesystem;

// The length is passed explicitly, so the view needs no terminating null.
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

EvaluationPage::EvaluationPage(screening::Screening& screening, app::Workspace& workspace, app::IniFile& settings,
                               app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), screening_(screening), workspace_(workspace), settings_(settings), prompter_(prompter) {
  setObjectName("EvaluationPage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // BuildBar takes the layout just set on the page and adds the bar first, so the bar sits above
  // the splitter.
  BuildBar();

  stuGrid1_ = View(screening_.applicants, "StuGrid1", this);
  docGrid1_ = View(screening_.evaluation, "docGrid1", this);
  printGrid_ = View(screening_.print, "printGrid", this);
  // The print sheet stays hidden, but it still gets editors, the Enter handling and the context
  // menu below.
  printGrid_->setVisible(false);
  docGrid1_->SetCellsCentred(true);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("EvaluationSplitter");
  split->addWidget(stuGrid1_);
  split->addWidget(docGrid1_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // The list starts at 300 and the sheet at 900. With stretch factor 0, the list keeps its width
  // when the window grows.
  split->setSizes({300, 900});
  layout->addWidget(split, 1);
  layout->addWidget(printGrid_);
  ConnectSheets();
  // This must run before anything calls SetMenuTarget, which writes to the separator created
  // there.
  BuildPopupMenu();
  Refresh();
}

EvaluationPage::~EvaluationPage() {
  // The sheets outlive the page; their click hook must not call into it.
  screening_.applicants.OnCheckBoxClick = nullptr;
}

void EvaluationPage::BuildBar() {
  auto* bar = new QHBoxLayout;
  auto* fieldLabel = new QLabel(QStringLiteral("모집분야:"), this);
  mojipComboBox_ = new QComboBox(this);
  mojipComboBox_->setObjectName("MojipComboBox");
  mojipComboBox_->setMinimumContentsLength(14);
  fieldLabel->setBuddy(mojipComboBox_);
  auto* periodLabel = new QLabel(QStringLiteral("기간:"), this);
  advEdit7_ = new QLineEdit(this);
  advEdit7_->setObjectName("AdvEdit7");
  periodLabel->setBuddy(advEdit7_);
  calendarCheck_ = new QCheckBox(QStringLiteral("달력입력"), this);
  calendarCheck_->setObjectName("CalendarCheck");
  autoDataCheck_ = new QCheckBox(QStringLiteral("데이터 자동계산"), this);
  autoDataCheck_->setObjectName("AutoDataCheck");
  scanImageButton_ = ToolButton("ScanImageButton", QStringLiteral("문서스캔"), this);
  dataSaveButton_ = ToolButton("dataSaveButton", QStringLiteral("저장하기"), this);
  advToolButton20_ = ToolButton("AdvToolButton20", QStringLiteral("통합파일생성"), this);
  bar->addWidget(fieldLabel);
  bar->addWidget(mojipComboBox_);
  bar->addSpacing(12);
  bar->addWidget(periodLabel);
  bar->addWidget(advEdit7_);
  bar->addSpacing(12);
  bar->addWidget(calendarCheck_);
  bar->addWidget(autoDataCheck_);
  bar->addSpacing(12);
  bar->addWidget(scanImageButton_);
  bar->addWidget(dataSaveButton_);
  bar->addSpacing(12);
  bar->addWidget(advToolButton20_);
  bar->addStretch(1);
  // This is the QVBoxLayout set in the constructor.
  static_cast<QVBoxLayout*>(layout())->addLayout(bar);

  // FillFieldList blocks this signal, so only a selection the user makes loads a field.
  connect(mojipComboBox_, &QComboBox::currentIndexChanged, this, [this] { MojipComboBoxChange(); });
  connect(scanImageButton_, &QToolButton::clicked, this, &EvaluationPage::ScanImageButtonClick);
  connect(dataSaveButton_, &QToolButton::clicked, this, &EvaluationPage::dataSaveButtonClick);
  connect(calendarCheck_, &QCheckBox::clicked, this, &EvaluationPage::CalendarCheckClick);
  connect(advToolButton20_, &QToolButton::clicked, this, &EvaluationPage::AdvToolButton20Click);
  connect(autoDataCheck_, &QCheckBox::clicked, this, &EvaluationPage::AutoDataCheckClick);
}

void EvaluationPage::ConnectSheets() {
  connect(stuGrid1_, &SheetView::CurrentCellChanged, this, &EvaluationPage::StuGrid1SelectCell);
  // The list comes from the roster: a double click shows the applicant's
  // scanned pages instead of editing a cell.
  stuGrid1_->SetEditable(false);
  connect(stuGrid1_, &SheetView::CellDoubleClicked, this, &EvaluationPage::StuGrid1DblClickCell);
  connect(stuGrid1_, &SheetView::CellClicked, this, [this] { SetMenuTarget(screening::SheetMenuTarget::Applicants); });
  // The hook captures this; the destructor clears it.
  screening_.applicants.OnCheckBoxClick = [this](int col, int row, bool state) { StuGrid1CheckBoxClick(col, row, state); };
  for (SheetView* v : {docGrid1_, printGrid_}) {
    // Each grid asks with its own view, so the editor choice reads the grid that is being edited.
    v->SetEditorProvider([this, v](int col, int row) { return docGrid1GetEditorType(v, col, row); });
    v->SetEnterHandler([this, v] { docGrid1KeyDown(v); });
    connect(v, &SheetView::CurrentCellChanged, this, [this] { SetMenuTarget(screening::SheetMenuTarget::Sheet); });
    connect(v, &SheetView::CellClicked, this, [this] { SetMenuTarget(screening::SheetMenuTarget::Sheet); });
  }
  // The hint depends only on the row of the evaluation sheet.
  docGrid1_->SetHintProvider(
      [this](int, int row) { return ToQ(screening::SheetHint(screening_.evaluation, row)); });
  // After the edit has been committed and its editor closed.
  connect(docGrid1_, &SheetView::CellsEdited, this, &EvaluationPage::docGrid1CellsChanged, Qt::QueuedConnection);
}

// AdvPopupMenu1: its shortcuts work wherever the focus is on the page; the
// sheet's own Ctrl+C and Ctrl+V win while a grid has the focus, on that grid,
// which is the menu's target then anyway.
void EvaluationPage::BuildPopupMenu() {
  advPopupMenu1_ = new QMenu(this);
  advPopupMenu1_->setObjectName("AdvPopupMenu1");
  // Each action is added to the page as well as to the menu, so its shortcut fires through the
  // page while the menu is closed.
  auto add = [this](const char* name, const char* caption, const QKeySequence& keys, void (EvaluationPage::*handler)()) {
    auto* a = advPopupMenu1_->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    connect(a, &QAction::triggered, this, handler);
  };
  add("N14", "저장하기", QKeySequence(Qt::CTRL | Qt::Key_S), &EvaluationPage::N14Click);
  add("N20", "복사하기", QKeySequence(Qt::CTRL | Qt::Key_C), &EvaluationPage::N20Click);
  add("N15", "붙여넣기", QKeySequence(Qt::CTRL | Qt::Key_V), &EvaluationPage::N15Click);
  // The separator has no command; its tooltip carries the name of the current target grid.
  gridName_ = advPopupMenu1_->addSeparator();
  gridName_->setObjectName("GridName");
  add("N27", "검색하기", QKeySequence(Qt::CTRL | Qt::Key_F), &EvaluationPage::N27Click);
  add("N16", "삭제", QKeySequence(Qt::CTRL | Qt::Key_Delete), &EvaluationPage::N16Click);
  // The target is restored from the screening state, so the menu acts on the grid chosen before
  // the page was built.
  SetMenuTarget(screening_.sheetMenuTarget);
  for (SheetView* v : {stuGrid1_, docGrid1_, printGrid_}) {
    QTableView* body = v->tableView();
    body->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(body, &QWidget::customContextMenuRequested, this,
            [this, body](const QPoint& at) { advPopupMenu1_->popup(body->viewport()->mapToGlobal(at)); });
  }
}

void EvaluationPage::SetMenuTarget(screening::SheetMenuTarget target) {
  screening_.sheetMenuTarget = target;
  // The print sheet also sets the Sheet target, so it too shows docGrid1.
  gridName_->setToolTip(target == screening::SheetMenuTarget::Applicants ? QStringLiteral("StuGrid1")
                                                                          : QStringLiteral("docGrid1"));
}

SheetView* EvaluationPage::MenuTargetView() const {
  // The Sheet target always maps to docGrid1_, even when the print sheet set it.
  return screening_.sheetMenuTarget == screening::SheetMenuTarget::Applicants ? stuGrid1_ : docGrid1_;
}

void EvaluationPage::Refresh() {
  for (SheetView* v : {stuGrid1_, docGrid1_, printGrid_}) v->Refresh();
}

void EvaluationPage::FillFieldList(const QStringList& items) {
  // With signals blocked, clearing and refilling the box does not reach MojipComboBoxChange. The
  // field, its column map and fieldDir_ are reset by hand, and nothing is selected until the user
  // picks a field.
  const QSignalBlocker quiet(mojipComboBox_);
  mojipComboBox_->clear();
  mojipComboBox_->addItems(items);
  mojipComboBox_->setCurrentIndex(-1);
  screening_.field = -1;
  screening_.columnMap = {};
  fieldDir_.clear();
}

void EvaluationPage::RestoreChecks() {
  calendarCheck_->setChecked(app::Read(settings_, keys::kCalendarCheck));
  autoDataCheck_->setChecked(app::Read(settings_, keys::kAutoDataCheck));
}

// --- handlers -------------------------------------------------------------------

void EvaluationPage::MojipComboBoxChange() {
  const int index = mojipComboBox_->currentIndex();
  // The index and the period are stored even when the box is cleared to -1; only the loading is
  // skipped.
  app::Write(settings_, keys::kMojipComboBox, index);
  app::Write(settings_, keys::kInputDate, advEdit7_->text().toStdString());
  if (index < 0) return;
  WaitCursor wait;
  const screening::FieldChangeContext context{workspace_, workspace_.DocFormFile(), autoDataCheck_->isChecked(), year_};
  const screening::FieldChange change =
      screening::ChangeField(screening_, index, context, prompter_, docGrid1_->Measure());
  fieldDir_ = change.fieldDir;
  FitApplicantList();
  Refresh();
  // With at least one applicant the caption takes the colour of row 1; otherwise -1 gives the
  // unmarked colour.
  PaintScanCaption(change.applicants > 0 ? 1 : -1);
}

void EvaluationPage::FitApplicantList() {
  grid::SheetGrid& list = screening_.applicants;
  const grid::SheetGrid::TextMeasure measure = stuGrid1_->Measure();
  // Up to the first three columns are fitted; a list with two columns fits columns 0 and 1 only.
  for (int c = 0; c < std::min(3, list.ColCount()); ++c) list.AutoSizeCol(c, measure, 8);
}

void EvaluationPage::PaintScanCaption(int row) {
  const grid::SheetGrid& list = screening_.applicants;
  // Row 0 is the header; rows 1 to RowCount()-1 count as applicants.
  const bool listed = row >= 1 && row < list.RowCount();
  const grid::Color colour = listed ? screening::ImageFlagColor(list, row) : screening::kUnmarkedColor;
  QPalette p = scanImageButton_->palette();
  p.setColor(QPalette::ButtonText, SheetModel::ToQColor(colour));
  scanImageButton_->setPalette(p);
}

void EvaluationPage::StuGrid1SelectCell(int, int row) {
  // The header row and rows past the end are ignored.
  if (row < 1 || row >= screening_.applicants.RowCount()) return;
  SetMenuTarget(screening::SheetMenuTarget::Applicants);
  PaintScanCaption(row);
  WaitCursor wait;
  screening::ShowApplicant(screening_, row, {fieldDir_, autoDataCheck_->isChecked(), year_}, prompter_,
                           docGrid1_->Measure());
  docGrid1_->Refresh();
}

void EvaluationPage::SelectApplicant(int row) {
  grid::SheetGrid& list = screening_.applicants;
  if (row < 1 || row >= list.RowCount()) return;
  // The current column is kept but never left inside the fixed columns. With one fixed column and
  // the cursor in column 0, column 1 is used.
  const int col = std::max(list.FixedCols(), list.Col());
  list.SetRow(row);
  list.SetCol(col);
  list.SetSelection({col, row, col, row});
  stuGrid1_->Refresh();
  // Moving the grid's cursor does not go through the view's cell signal here, so the handler is
  // called directly for the sheet to follow.
  StuGrid1SelectCell(col, row);
}

void EvaluationPage::StuGrid1CheckBoxClick(int col, int row, bool state) {
  screening::ApplicantCheckBoxClick(screening_.applicants, col, row, state);
  stuGrid1_->RepaintCells();
}

CellEditor EvaluationPage::docGrid1GetEditorType(SheetView* view, int col, int row) {
  grid::SheetGrid& sheet = view->grid();
  const std::string before = sheet.Cells(col, row);
  const screening::EditorChoice choice =
      screening::ChooseEditor(screening_, sheet, col, row, calendarCheck_->isChecked());
  // Choosing the editor may rewrite the cell. If what the cell shows changed, the model is told so
  // that cell repaints.
  if (sheet.CellView(col, row) != before) view->model()->CellsChanged({col, row, col, row});
  CellEditor editor;
  switch (choice.kind) {
    case screening::EditorKind::List:
      editor.kind = CellEditor::Kind::List;
      for (const std::string& item : choice.items) editor.items << QString::fromStdString(item);
      break;
    case screening::EditorKind::Date:
      editor.kind = CellEditor::Kind::Date;
      break;
    // Text keeps the default editor.
    case screening::EditorKind::Text:
      break;
  }
  return editor;
}

void EvaluationPage::docGrid1KeyDown(SheetView* view) {
  grid::SheetGrid& sheet = screening_.evaluation;
  // The position is taken from the evaluation sheet, whichever view received the key.
  const int col = sheet.Col(), row = sheet.Row();
  const std::string before = sheet.Cells(col, row);
  screening::EvaluationEnterKey(screening_, view->grid(), prompter_);
  // A date the key rewrote is a changed cell like a typed one: the edit's
  // own calculation ran on the text as typed.
  if (sheet.CellView(col, row) != before) docGrid1CellsChanged();
  // A key on the print sheet can change the evaluation sheet too, so that view is repainted as
  // well.
  if (view != docGrid1_) docGrid1_->RepaintCells();
  view->Refresh();
}

void EvaluationPage::docGrid1CellsChanged() {
  // Nothing is recalculated while automatic calculation is off.
  if (!autoDataCheck_->isChecked()) return;
  screening::CalculateSheet(screening_, year_);
  docGrid1_->RepaintCells();
}

std::filesystem::path EvaluationPage::DocumentFolder() {
  const fs::path docData = workspace_.DocDataDir();
  // No document data folder gives an empty path, and callers then do nothing.
  if (docData.empty()) return {};
  const std::string field = mojipComboBox_->currentText().toStdString();
  // Without a field the folder is the year's own, as the documents always were.
  if (field.empty()) return docData / screening::kImageFolderName;
  try {
    return workspace_.FieldDir(field) / screening::kImageFolderName;
  } catch (const app::InvalidNameError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    // A field that cannot name a folder is warned about and gives an empty path.
    return {};
  }
}

void EvaluationPage::ScanImageButtonClick() {
  const fs::path folder = DocumentFolder();
  if (folder.empty()) return;
  std::error_code ec;
  // Errors are taken into ec and not checked.
  fs::create_directories(folder, ec);
  const grid::SheetGrid& list = screening_.applicants;
  SelectForm form(prompter_, window());
  // The scan page is given the applicant's value in column 1 of the current row.
  form.scanPage()->Prepare(settings_, scannerFactory_, folder, ToQ(list.CellView(1, list.Row())));
  // The window is 560 wide and 60% of the main window's height.
  form.ShowPage(SelectForm::kScanTabSheet, 560, static_cast<int>(window()->height() * 0.6));
  form.okButton()->hide();
  form.exec();
  // The flags are recomputed from the folder above the image folder once the scan window closes.
  screening::RefreshImageFlags(screening_.applicants, folder.parent_path());
  stuGrid1_->RepaintCells();
  PaintScanCaption(list.Row());
}

void EvaluationPage::StuGrid1DblClickCell(int, int) {
  const grid::SheetGrid& list = screening_.applicants;
  const int row = list.Row();
  // Rows inside the fixed header, or past the end, open nothing.
  if (row < list.FixedRows() || row >= list.RowCount()) return;
  const fs::path folder = DocumentFolder();
  if (folder.empty()) return;
  // Documents are found by the applicant's value in column 1; with none found, no window opens.
  const std::vector<fs::path> files = capture::ApplicantDocuments(folder, list.CellView(1, row));
  if (files.empty()) return;
  SelectForm form(prompter_, window());
  form.ShowPage(SelectForm::kImageViewSheet, static_cast<int>(window()->width() * 0.9),
                static_cast<int>(window()->height() * 0.9));
  form.imageViewPage()->ShowFiles(files);
  form.exec();
}

void EvaluationPage::dataSaveButtonClick() {
  // Ctrl+S while a cell is still being typed saves that text too.
  docGrid1_->CommitEdit();
  app::Write(settings_, keys::kInputDate, advEdit7_->text().toStdString());
  const screening::RecordSaveContext context{fieldDir_, autoDataCheck_->isChecked(), year_, recorder_};
  // Views are repainted only when the record was actually saved.
  if (screening::SaveShownRecord(screening_, context, prompter_) != screening::RecordSave::Saved) return;
  docGrid1_->RepaintCells();
  stuGrid1_->RepaintCells();
}

void EvaluationPage::N20Click() { MenuTargetView()->CopySelection(); }

void EvaluationPage::N15Click() { MenuTargetView()->PasteClipboard(); }

void EvaluationPage::N16Click() {
  // Recalculation follows only when values were deleted, and then only if automatic calculation is
  // on.
  if (screening::DeleteSelectedValues(screening_.evaluation)) docGrid1CellsChanged();
  docGrid1_->RepaintCells();
}

void EvaluationPage::N27Click() {
  SheetView* view = MenuTargetView();
  grid::SheetGrid& g = view->grid();
  if (view == docGrid1_) {
    // A cell that holds a department look-up opens the department search instead of asking for
    // text.
    if (const auto lookup = screening::DepartmentLookupAt(g, g.Col(), g.Row())) {
      // Only a look-up: nothing comes back into the sheet.
      OpenDepartmentSearch(lookup->university, lookup->department);
      return;
    }
  }
  const auto typed = prompter_.InputText(screening::kSearchCaption, screening::kSearchPrompt, "");
  if (!typed) return;
  const int col = g.Col();
  // A current column outside the grid ends the search after the prompt.
  if (col < 0 || col >= g.ColCount()) return;
  const int found = screening::SearchColumn(g, col, *typed);
  view->Refresh();
  // The current applicant of the list is the one the sheet shows.
  if (view == stuGrid1_ && found > 0) StuGrid1SelectCell(col, found);
}

void EvaluationPage::OpenDepartmentSearch(const std::string& university, const std::string& department) {
  const fs::path list = workspace_.AppDir() / "ini" / "documentInfo" / screening::kDepartmentListFile;
  // If the department list file is missing, nothing opens and nothing is said.
  if (!text::IsRegularFile(list)) return;
  SelectForm form(prompter_, window());
  try {
    // Any standard exception during the import is shown, and the window does not open.
    workbook::XLSImport(form.hakgwaGrid1(), list, 1, {});
  } catch (const std::exception& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return;
  }
  form.ShowPage(SelectForm::kHakgwaSheet, static_cast<int>(window()->width() * 0.8),
                static_cast<int>(window()->height() * 0.8));
  form.advEdit1()->setText(ToQ(university));
  form.advEdit2()->setText(ToQ(department));
  form.exec();
}

void EvaluationPage::AdvToolButton20Click() {
  const std::string code = mojipComboBox_->currentText().toStdString();
  screening::ConsolidationResult result;
  {
    // The block releases the wait cursor before the save dialog opens.
    WaitCursor wait;
    result = screening::ConsolidateField({screening_.evaluation, screening_.applicants, fieldDir_, code, recorder_},
                                         screening_.records, prompter_);
  }
  // A table left unsaved (the user has been told why) is not offered either.
  if (result.saved || fieldDir_.empty()) {
    SaveGridAs(screening_.records, code + std::string(screening::kConsolidatedFileSuffix), 0, prompter_,
               workspace_.XlsInfoPath(), window());
    // After the dialog, whether or not a file was written, the records are replaced by a new
    // SheetGrid(2, 3).
    screening_.records = grid::SheetGrid(2, 3);
  }
  // The search page shows the same table: its view must not keep the old size.
  emit recordsReplaced();
}

// Each check box writes its state to the settings on every click; RestoreChecks reads them back.
void EvaluationPage::CalendarCheckClick() { app::Write(settings_, keys::kCalendarCheck, calendarCheck_->isChecked()); }

void EvaluationPage::AutoDataCheckClick() { app::Write(settings_, keys::kAutoDataCheck, autoDataCheck_->isChecked()); }

}  // namespace kestrova::ui
