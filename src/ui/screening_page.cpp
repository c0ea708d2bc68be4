/*
 * Builds and drives the document-screening tab set: eight tab shells are made, the roster, field
 * and search pages are filled here, and the data-entry tab is handed to an EvaluationPage. Button
 * and menu handlers mostly pass the shared screening_ model, the prompter and the year's file set
 * from Files() to screening:: routines, then refresh the sheet views. year_ and
 * screening_.menuTarget are shared by many handlers. mojipComboBox1_'s "tag" and "hint" properties
 * carry a chosen file and a load failure between AdvToolButton19Click and MojipComboBox1Change.
 * Construction order matters, because later builders and RefreshSheets use views made by earlier
 * ones.
 */
#include "ui/screening_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <array>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings_keys.h"
#include "screening/evaluation_records.h"
#include "screening/field_sheet.h"
#include "screening/server_import.h"
#include "screening/consolidation.h"
#include "screening/input_package.h"
#include "screening/record_table.h"
#include "screening/review_report.h"
#include "screening/server_settings.h"
#include "ui/confirmation_commands.h"
#include "ui/evaluation_page.h"
#include "ui/save_grid_as.h"
#include "ui/select_form.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"
#include "ui/xl_form.h"
#include "ui/zip_file_form.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
namespace keys = app::settings;
using screening::RosterMode;

// Makes an empty named tab page with a vertical layout and small margins; the Build* methods later
// static_cast page->layout() to QVBoxLayout, which holds only because every tab page comes from
// here.
QWidget* Shell(const QString& name, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  return page;
}

// Passes the explicit size, so a string_view that is not null-terminated converts without reading
// past its end.
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

ScreeningPage::ScreeningPage(screening::Screening& screening, app::Workspace& workspace, app::IniFile& settings,
                             app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), screening_(screening), workspace_(workspace), settings_(settings), prompter_(prompter) {
  setObjectName("AdvTabSheet16");
  programFolder_ = QCoreApplication::applicationDirPath().toStdString();
  advPageControl1_ = new QTabWidget(this);
  advPageControl1_->setObjectName("AdvPageControl1");
  // Both arrays are in tab-index order: widget(kRoster), widget(kSearch) and the others look tabs
  // up by their position in this loop.
  const char* captions[kTabCount] = {"응시생명렬", "채용분야", "서류전형 자료 입력", "서류전형 평가표 검색",
                                     "신체검사및서류전형", "최종점수", "imsiSheet", "환경설정"};
  const char* names[kTabCount] = {"RosterSheet", "FieldSheet", "EvaluationSheet", "SearchSheet",
                                  "DocPhysicalSheet", "DocFinalSheet", "imsiSheet", "SettingsSheet"};
  for (int i = 0; i < kTabCount; ++i)
    advPageControl1_->addTab(Shell(names[i], advPageControl1_), QString::fromUtf8(captions[i]));
  // The roster page must come first: Measure() reads studentGrid_'s model font, and RefreshSheets
  // below calls Measure().
  BuildRosterPage(advPageControl1_->widget(kRoster));
  BuildFieldPage(advPageControl1_->widget(kFields));
  // Must run before RefreshSheets and the ConfirmationCommands below, which use evaluationPage_,
  // mojipComboBox1_ and docGrid2_ made in it.
  BuildEvaluationBars();
  BuildAdministratorBars();
  // Comes after both grid pages, because it hooks the context menu of studentGrid_, stuGridOpt_,
  // stuKeyNumnberGrid_ and advGrid11_.
  BuildPopupMenu();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(advPageControl1_);
  RefreshSheets();
  confirmationCommands_ = new ConfirmationCommands(
      screening_, workspace_, prompter_,
      {.entryTab = advPageControl1_->widget(kEvaluation),
       .searchTab = advPageControl1_->widget(kSearch),
       .entryField = evaluationPage_->mojipComboBox(),
       .period = evaluationPage_->advEdit7(),
       .searchField = mojipComboBox1_,
       .year = [this] { return year_ > 0 ? std::to_string(year_) : std::string(); }});
  // The data-entry page's documents are made from the field's records as
  // they are now: its consolidated table is built again (and saved) first.
  confirmationCommands_->consolidate = [this] {
    // The field code is read when the command runs, so the consolidated table is always for the
    // field selected at that moment.
    const std::string code = evaluationPage_->mojipComboBox()->currentText().toStdString();
    WaitCursor wait;
    // Only the saved flag of the consolidation result is returned to the commands; the search grid
    // is refreshed whether or not the save succeeded.
    const bool saved =
        screening::ConsolidateField(
            {screening_.evaluation, screening_.applicants, evaluationPage_->fieldDir(), code, recorder_},
            screening_.records, prompter_)
            .saved;
    docGrid2_->Refresh();  // the search page shows the rebuilt table
    return saved;
  };
  // The commands' merge-back request takes the same path as the hidden load buttons of the search
  // page.
  connect(confirmationCommands_, &ConfirmationCommands::mergeBackRequested, this, &ScreeningPage::AdvToolButton19Click);
}

ScreeningPage::~ScreeningPage() {
  // The sheets outlive the page; their click hook must not call into it.
  screening_.fields.OnCheckBoxClick = nullptr;
}

QWidget* ScreeningPage::BuildRosterPage(QWidget* page) {
  auto* bar = new QHBoxLayout;
  stuOpenButton_ = ToolButton("StuOpenButton", QStringLiteral("불러오기"), page);
  // Tag 0 is the resting mode that StuOpenButtonClick reads on a plain click; other modes are set
  // only for the length of RunRosterRoutine or a roster save.
  stuOpenButton_->setProperty("tag", 0);
  auto* save = ToolButton("AdvToolButton15", QStringLiteral("저장하기"), page);
  auto* server = ToolButton("AdvToolButton31", QStringLiteral("서버데이터 불러오기"), page);
  bar->addWidget(stuOpenButton_);
  bar->addWidget(save);
  bar->addWidget(server);
  auto* hint = new QLabel(QStringLiteral("채용분야 컬럼은 제목을 \"분야\"로 시작하게 바꾼 뒤 저장하세요 (제목 더블클릭)."), page);
  hint->setObjectName("StuHintLabel");
  bar->addSpacing(12);
  bar->addWidget(hint);
  bar->addStretch(1);

  studentGrid_ = View(screening_.roster, "studentGrid", page);
  stuGridOpt_ = View(screening_.rosterOptions, "StuGridOpt", page);
  // Hidden, yet it is still refreshed with the other sheets and still makes the roster the menu's
  // target.
  stuGridOpt_->setVisible(false);
  stuKeyNumnberGrid_ = View(screening_.numberLayout, "StuKeyNumnberGrid", page);
  stuKeyNumnberGrid_->setMinimumWidth(250);
  stuKeyNumnberGrid_->setMaximumHeight(220);

  auto* side = new QWidget(page);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  auto* layoutTitle = new QLabel(QStringLiteral("응시번호 구성"), side);
  sideLayout->addWidget(layoutTitle);
  sideLayout->addWidget(stuKeyNumnberGrid_);
  sideLayout->addWidget(stuGridOpt_);
  sideLayout->addStretch(1);

  auto* split = new QSplitter(Qt::Horizontal, page);
  split->addWidget(studentGrid_);
  split->addWidget(side);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  // Safe to cast only because the page was made by Shell.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  connect(stuOpenButton_, &QToolButton::clicked, this, &ScreeningPage::StuOpenButtonClick);
  connect(save, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton15Click);
  connect(server, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton31Click);
  // The roster and the two small grids make the roster the pop-up menu's sheet.
  for (SheetView* v : {studentGrid_, stuGridOpt_, stuKeyNumnberGrid_}) {
    connect(v, &SheetView::CurrentCellChanged, this, [this] { SetMenuTarget(screening::MenuTarget::Roster); });
    connect(v, &SheetView::CellClicked, this, [this] { SetMenuTarget(screening::MenuTarget::Roster); });
  }
  // A header cannot be typed over in the sheet: a double click renames it,
  // which is how a column becomes a field column ("분야…").
  connect(studentGrid_, &SheetView::CellDoubleClicked, this, [this](int col, int row) {
    // The signal gives the column first; row 0 is the header row, so a double click on a body cell
    // does nothing here.
    if (row == 0) RenameRosterHeader(col);
  });
  return page;
}

QWidget* ScreeningPage::BuildFieldPage(QWidget* page) {
  auto* bar = new QHBoxLayout;
  auto* save = ToolButton("AdvToolButton12", QStringLiteral("저장하기"), page);
  auto* package = ToolButton("AdvToolButton11", QStringLiteral("입력용 배포파일"), page);
  auto* server = ToolButton("AdvToolButton32", QStringLiteral("서버 설정 불러오기"), page);
  bar->addWidget(save);
  bar->addSpacing(12);
  bar->addWidget(package);
  bar->addWidget(server);
  bar->addStretch(1);
  advGrid11_ = View(screening_.fields, "AdvGrid11", page);
  docFormGrid_ = View(screening_.docForm, "docFormGrid", page);
  // docFormGrid_ and imsiGrid1_ stay hidden but are refreshed with the other sheets; imsiGrid1_ is
  // also refreshed after the server settings load.
  docFormGrid_->setVisible(false);
  imsiGrid1_ = View(screening_.scratch, "imsiGrid1", page);
  imsiGrid1_->setVisible(false);
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addLayout(bar);
  layout->addWidget(advGrid11_, 1);
  layout->addWidget(docFormGrid_);
  layout->addWidget(imsiGrid1_);

  connect(save, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton12Click);
  connect(package, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton11Click);
  connect(server, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton32Click);
  connect(advGrid11_, &SheetView::CurrentCellChanged, this, [this] { SetMenuTarget(screening::MenuTarget::Fields); });
  connect(advGrid11_, &SheetView::CellClicked, this, [this] { SetMenuTarget(screening::MenuTarget::Fields); });
  // The hook is stored on the field sheet model and captures this, so the destructor clears it.
  // The view is refreshed after the sheet's own click handling has changed the cells.
  screening_.fields.OnCheckBoxClick = [this](int col, int row, bool state) {
    screening::FieldSheetCheckBoxClick(screening_.fields, col, row, state);
    advGrid11_->Refresh();
  };
  return page;
}

// The evaluation page and the search page's field selector.
void ScreeningPage::BuildEvaluationBars() {
  auto* evaluation = advPageControl1_->widget(kEvaluation);
  evaluationPage_ = new EvaluationPage(screening_, workspace_, settings_, prompter_, evaluation);
  connect(evaluationPage_, &EvaluationPage::recordsReplaced, this, [this] {
    // docGrid2_ is created further down in this function, so a records signal sent before then is
    // ignored rather than followed through a null view.
    if (docGrid2_ != nullptr) docGrid2_->Refresh();
  });
  static_cast<QVBoxLayout*>(evaluation->layout())->addWidget(evaluationPage_, 1);
  // A field-sheet save with a field selected rebuilds the evaluation sheet.
  connect(this, &ScreeningPage::fieldChangeRequested, evaluationPage_, &EvaluationPage::MojipComboBoxChange);

  auto* search = advPageControl1_->widget(kSearch);
  auto* searchBar = new QHBoxLayout;
  auto* searchLabel = new QLabel(QStringLiteral("모집분야:"), search);
  mojipComboBox1_ = new QComboBox(search);
  mojipComboBox1_->setObjectName("MojipComboBox1");
  mojipComboBox1_->setMinimumContentsLength(14);
  // Tag 1 marks a merge-back load in progress, -1 a failed table load, and 0 rest. The hint holds
  // a table path chosen by the merge-back and is used once, by the next MojipComboBox1Change.
  mojipComboBox1_->setProperty("tag", 0);
  mojipComboBox1_->setProperty("hint", QString());
  searchLabel->setBuddy(mojipComboBox1_);
  searchBar->addWidget(searchLabel);
  searchBar->addWidget(mojipComboBox1_);
  auto* saveSearch = ToolButton("AdvToolButton18", QStringLiteral("서류전형 확인자료 저장"), search);
  searchBar->addSpacing(12);
  searchBar->addWidget(saveSearch);
  connect(saveSearch, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton18Click);
  auto* report = ToolButton("AdvToolButton28", QStringLiteral("서류검토결과"), search);
  searchBar->addWidget(report);
  // Wrapped in a lambda because the handler returns a SaveResult, which the button click discards.
  connect(report, &QToolButton::clicked, this, [this] { AdvToolButton28Click(); });
  // The merge-back's own buttons stay hidden; the print menu offers it.
  for (const char* name : {"AdvToolButton19", "AdvToolButton21"}) {
    auto* load = ToolButton(name, QStringLiteral("불러오기"), search);
    load->setVisible(false);
    searchBar->addWidget(load);
    // Both hidden buttons run the same merge-back handler.
    connect(load, &QToolButton::clicked, this, &ScreeningPage::AdvToolButton19Click);
  }
  searchBar->addStretch(1);
  docGrid2_ = View(screening_.records, "docGrid2", search);
  docGrid2_->SetCellsCentred(true);  // docGrid2GetAlignment
  docGrid2_->SetEditable(false);
  static_cast<QVBoxLayout*>(search->layout())->addLayout(searchBar);
  static_cast<QVBoxLayout*>(search->layout())->addWidget(docGrid2_, 1);
  // FillFieldLists blocks this signal while it refills the box, so refilling the list never loads
  // a record table.
  connect(mojipComboBox1_, &QComboBox::currentIndexChanged, this, [this] { MojipComboBox1Change(); });
}

// The two score tabs of this page run the score commands for an
// administrator: load, compute, export and close.
void ScreeningPage::BuildAdministratorBars() {
  auto* physical = advPageControl1_->widget(kPhysical);
  auto* loadBar = new QHBoxLayout;
  auto* load = ToolButton("AdvToolButton22", QStringLiteral("불러오기"), physical);
  load->setProperty("tag", 4);
  loadBar->addWidget(load);
  loadBar->addStretch(1);
  static_cast<QVBoxLayout*>(physical->layout())->addLayout(loadBar);
  static_cast<QVBoxLayout*>(physical->layout())->addStretch(1);

  auto* final = advPageControl1_->widget(kFinal);
  auto* finalBar = new QHBoxLayout;
  finalBar->addWidget(ToolButton("AdvToolButton23", QStringLiteral("최종점수 산출"), final));
  finalBar->addWidget(ToolButton("AdvToolButton25", QStringLiteral("엑셀 저장"), final));
  finalBar->addStretch(1);
  auto* close = ToolButton("AdvToolButton24", QStringLiteral("닫기"), final);
  finalBar->addWidget(close);
  static_cast<QVBoxLayout*>(final->layout())->addLayout(finalBar);
  static_cast<QVBoxLayout*>(final->layout())->addStretch(1);
  // Forwards the close button straight to the page's own signal; the owner decides what closing
  // means.
  connect(close, &QToolButton::clicked, this, &ScreeningPage::closeRequested);
}

screening::RosterFiles ScreeningPage::Files() const {
  // Built again on each call, so the file paths always follow the current year_.
  return screening::RosterFilesFor(workspace_.AppDir(), workspace_.DocDataDir(), year_);
}

// Widths in the font the sheets draw with; short ASCII texts (numbers,
// codes) by a table of advances, since a roster has many.
grid::SheetGrid::TextMeasure ScreeningPage::Measure() const {
  // The font is read when Measure() is called; the returned lambda keeps a copy of the metrics, so
  // a later font change needs a new Measure().
  const QFontMetrics metrics(studentGrid_->model()->BaseFont());
  std::array<int, 128> advance{};
  // Only printable ASCII (32 to 126) gets a cached advance; the rest of the array stays 0 and is
  // never read.
  for (int c = 32; c < 127; ++c) advance[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c));
  return [metrics, advance](std::string_view text, int, int) {
    int width = 0;
    for (const char ch : text) {
      const auto u = static_cast<unsigned char>(ch);
      // Any byte outside that range, such as a UTF-8 lead byte of Hangul, makes the whole text be
      // measured as a QString, not just the rest. For "12", the width is advance['1'] +
      // advance['2'] + 8.
      if (u < 32 || u >= 127) return metrics.horizontalAdvance(ToQ(text)) + 8;
      width += advance[u];
    }
    return width + 8;
  };
}

void ScreeningPage::RefreshSheets() {
  // The label column fits its labels; the number column stays narrow.
  screening_.fields.AutoSizeCol(1, Measure(), 8);
  // Every view is refreshed, hidden ones included, because the routines may have changed any of
  // their sheets.
  for (SheetView* v : {studentGrid_, stuGridOpt_, stuKeyNumnberGrid_, advGrid11_, docFormGrid_, imsiGrid1_, docGrid2_})
    v->Refresh();
  evaluationPage_->Refresh();
}

QComboBox* ScreeningPage::mojipComboBox() const { return evaluationPage_->mojipComboBox(); }

QLineEdit* ScreeningPage::advEdit7() const { return evaluationPage_->advEdit7(); }

// Fills both field selectors from screening_.fieldList. The search box is left with no selection
// and its record table is reset, so a stale table never stays shown next to a new list.
void ScreeningPage::FillFieldLists() {
  QStringList items;
  for (const std::string& code : screening_.fieldList) items << QString::fromStdString(code);
  evaluationPage_->FillFieldList(items);
  const QSignalBlocker quiet(mojipComboBox1_);
  mojipComboBox1_->clear();
  mojipComboBox1_->addItems(items);
  mojipComboBox1_->setCurrentIndex(-1);
  screening::ResetRecordTable(screening_.records, 2);
}

// --- the year change ------------------------------------------------------------

void ScreeningPage::BeginYear(int year) {
  // Unlike yearComboChange, this only starts the year's document layout; it neither reads the
  // input date nor refills the field lists.
  year_ = year;
  evaluationPage_->SetYear(year);
  screening::BeginDocumentYear(screening_, Files().layout, prompter_);
  RefreshSheets();
}

void ScreeningPage::yearComboChange(int year) {
  year_ = year;
  evaluationPage_->SetYear(year);
  WaitCursor wait;
  // The input-date edit is reloaded from the settings on every year change.
  advEdit7()->setText(QString::fromStdString(app::Read(settings_, keys::kInputDate)));
  screening::ChangeDocumentYear(screening_, workspace_.DocFormFile(), Files(), prompter_, Measure());
  FillFieldLists();
  RefreshSheets();
}

// --- the roster routine -----------------------------------------------------------

void ScreeningPage::RunRosterRoutine(RosterMode mode) {
  // The mode travels through the button's tag because StuOpenButtonClick reads it from there; it
  // is set back to 0 so a later plain click imports again.
  stuOpenButton_->setProperty("tag", static_cast<int>(mode));
  StuOpenButtonClick();
  stuOpenButton_->setProperty("tag", 0);
}

void ScreeningPage::StuOpenButtonClick() {
  const auto mode = static_cast<RosterMode>(stuOpenButton_->property("tag").toInt());
  if (mode == RosterMode::Import) {
    ImportRoster();
  } else {
    ProcessRoster(mode);
  }
}

void ScreeningPage::ImportRoster() {
  app::FileDialogRequest request;
  request.filter = std::string(screening::kRosterFileFilter);
  request.filterIndex = 1;
  // A cancelled dialog returns before any form is built.
  const auto chosen = prompter_.OpenFile(request);
  if (!chosen) return;
  SelectForm form(prompter_, window());
  // The preview dialog takes 80% of the main window's width and height.
  form.ShowPage(SelectForm::kAdvTabSheet2, static_cast<int>(window()->width() * 0.8),
                static_cast<int>(window()->height() * 0.8));
  // Each workbook read opens its own XLForm with transferMode 0 pushed into its controls before
  // the sheet is imported, and closes the workbook before returning the row count.
  const screening::RosterWorkbookImport importWorkbook = [this](grid::SheetGrid& g, const fs::path& file) {
    XLForm xl(workspace_.XlsInfoPath(), prompter_, this);
    xl.options().transferMode = 0;
    xl.ApplyOptionsToControls();
    const int rows = xl.ImportSheet(&g, file, 0, "");
    xl.CloseWorkbook();
    return rows;
  };
  {
    // Scoped so the wait cursor is restored before the modal dialog opens; a failed read returns
    // without showing the dialog.
    WaitCursor wait;
    if (!screening::ReadRosterFile(form.advGrid1(), chosen->path, chosen->filterIndex, importWorkbook, prompter_))
      return;
    form.advView1()->Refresh();
    form.advView1()->AutoSizeColumns();
  }
  form.exec();
  // Only a form Tag of 1 takes the chosen columns into the roster; any other close leaves the
  // roster as it was.
  if (form.Tag() != 1) return;
  screening::TakeImportedColumns(form.advGrid1(), screening_);
  studentGrid_->Refresh();
  studentGrid_->AutoSizeColumns();
}

void ScreeningPage::ProcessRoster(RosterMode mode) {
  WaitCursor wait;
  screening::ProcessRoster(screening_, mode, Files(), prompter_, Measure());
  FillFieldLists();
  RefreshSheets();
}

void ScreeningPage::RenameRosterHeader(int col) {
  grid::SheetGrid& roster = screening_.roster;
  // Guards against a column outside the roster; a cancelled prompt leaves the header unchanged.
  if (col < 0 || col >= roster.ColCount()) return;
  const auto typed = prompter_.InputText("확인", "열 제목:", roster.Cells(col, 0));
  if (!typed) return;
  roster.SetCells(col, 0, *typed);
  studentGrid_->Refresh();
}

void ScreeningPage::AdvToolButton15Click() {
  {
    WaitCursor wait;
    // The routine processes in the roster button's mode 2 when the roster
    // has a field column.
    stuOpenButton_->setProperty("tag", static_cast<int>(RosterMode::Process));
    // The tag is set back to 0 once the save returns, so the roster button's next plain click
    // imports.
    screening::SaveRoster(screening_, Files(), prompter_, Measure());
    stuOpenButton_->setProperty("tag", 0);
    FillFieldLists();
  }
  RefreshSheets();
}

app::SaveResult ScreeningPage::AdvToolButton28Click() {
  screening::ReviewReportInputs inputs;
  inputs.templateFile = screening::ReviewReportTemplate(workspace_.AppDir());
  inputs.docDataDir = workspace_.DocDataDir();
  inputs.yearText = year_ > 0 ? std::to_string(year_) : std::string();
  inputs.regionName = regionName_;
  // Every item of the search field box is passed to the report, whichever one is selected.
  for (int i = 0; i < mojipComboBox1_->count(); ++i) inputs.fieldCodes.push_back(mojipComboBox1_->itemText(i).toStdString());

  SelectForm form(prompter_, window());
  form.ShowPage(SelectForm::kAdvTabSheet2, static_cast<int>(window()->width() * 0.9),
                static_cast<int>(window()->height() * 0.9));
  {
    WaitCursor wait;
    // Returns an empty SaveResult when the report is not built or the dialog is not confirmed with
    // Tag 1.
    if (screening::BuildReviewReport(form.advGrid1(), inputs, prompter_).status != screening::ReviewReportStatus::Built)
      return {};
    form.advView1()->Refresh();
    form.advView1()->AutoSizeColumns();
  }
  form.exec();
  if (form.Tag() != 1) return {};
  return SaveGridAs(form.advGrid1(), screening::kReviewReportFileName, screening::kReviewReportExportMethod, prompter_,
                    workspace_.XlsInfoPath(), window());
}

void ScreeningPage::AdvToolButton12Click() {
  if (!screening::SaveFieldSheet(screening_, Files().fieldSheet, prompter_, Measure())) {
    // The view is refreshed on both outcomes, since a failed save may still have changed the
    // sheet.
    advGrid11_->Refresh();
    return;
  }
  advGrid11_->Refresh();
  // The evaluation sheet is rebuilt only when a field is selected on the data-entry page.
  if (mojipComboBox()->currentIndex() >= 0) emit fieldChangeRequested();
  prompter_.Message(screening::kSavedMessage, "확인", app::Prompter::Icon::Information);
}

void ScreeningPage::AdvToolButton31Click() {
  tools::ExtractLimits limits;
  // The setting is in megabytes; a value of 0 or below leaves the extractor's default limits.
  const int mb = app::Read(settings_, keys::kZipMaxTotalMb);
  // Widened before the shift so large values cannot overflow int: 50 becomes 50 << 20 = 52,428,800
  // bytes.
  if (mb > 0) limits.maxTotalBytes = static_cast<std::uint64_t>(mb) << 20;
  const screening::ServerExtract extract = [this, limits](const fs::path& archive, const fs::path& folder) {
    // Each archive gets its own attached ZipFileForm carrying the limits; its last outcome is
    // returned to the import routine.
    ZipFileForm form(prompter_, this);
    form.extractor().SetLimits(limits);
    form.SetAttachedMode(true);
    form.ExtractArchive(archive, folder);
    return form.lastOutcome();
  };
  screening::ImportServerData(screening_, workspace_, prompter_, extract, recorder_);
}

// --- the pop-up menu of the roster pages --------------------------------------------

void ScreeningPage::BuildPopupMenu() {
  advPopupMenu2_ = new QMenu(this);
  advPopupMenu2_->setObjectName("AdvPopupMenu2");
  auto add = [this](const char* name, const char* caption, const QKeySequence& keys, void (ScreeningPage::*handler)()) {
    auto* a = advPopupMenu2_->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    a->setShortcut(keys);
    // Each action is added to both the roster and field tabs with this context, so Ctrl+C, Ctrl+V
    // and Ctrl+F act only while focus is inside one of those tabs.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    for (Tab tab : {kRoster, kFields}) advPageControl1_->widget(tab)->addAction(a);
    connect(a, &QAction::triggered, this, handler);
  };
  add("N21", "복사하기", QKeySequence(Qt::CTRL | Qt::Key_C), &ScreeningPage::N21Click);
  add("PasteMenu", "붙여넣기", QKeySequence(Qt::CTRL | Qt::Key_V), &ScreeningPage::PasteMenuClick);
  // The separator is kept so SetMenuTarget can show the target grid's name as its tooltip.
  menuName2_ = advPopupMenu2_->addSeparator();
  menuName2_->setObjectName("MenuName2");
  add("N28", "검색", QKeySequence(Qt::CTRL | Qt::Key_F), &ScreeningPage::N28Click);
  // Starts from the model's stored target, so the menu and the model agree from the first click.
  SetMenuTarget(screening_.menuTarget);
  for (SheetView* v : {studentGrid_, stuGridOpt_, stuKeyNumnberGrid_, advGrid11_}) {
    QTableView* body = v->tableView();
    body->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(body, &QWidget::customContextMenuRequested, this,
            [this, body](const QPoint& at) { advPopupMenu2_->popup(body->viewport()->mapToGlobal(at)); });
  }
}

void ScreeningPage::SetMenuTarget(screening::MenuTarget target) {
  screening_.menuTarget = target;
  // The roster page's cell signals are connected before BuildPopupMenu makes the separator, so
  // those early calls only update the model.
  if (menuName2_ != nullptr)
    menuName2_->setToolTip(target == screening::MenuTarget::Fields ? QStringLiteral("AdvGrid11")
                                                                   : QStringLiteral("studentGrid"));
}

SheetView* ScreeningPage::MenuTargetView() const {
  // Any target other than Fields falls back to the roster grid.
  return screening_.menuTarget == screening::MenuTarget::Fields ? advGrid11_ : studentGrid_;
}

void ScreeningPage::N21Click() { MenuTargetView()->CopySelection(); }

void ScreeningPage::PasteMenuClick() { MenuTargetView()->PasteClipboard(); }

void ScreeningPage::N28Click() {
  SheetView* view = MenuTargetView();
  const auto typed = prompter_.InputText(screening::kSearchCaption, screening::kSearchPrompt, "");
  if (!typed) return;
  grid::SheetGrid& g = view->grid();
  // A current column out of range, such as -1 when no cell is current, ends the search after the
  // prompt without changing the sheet.
  if (g.Col() < 0 || g.Col() >= g.ColCount()) return;
  screening::SearchColumn(g, g.Col(), *typed);
  view->Refresh();
}

// --- the search page and the merge-back ---------------------------------------------

void ScreeningPage::SetRecorder(const record::Recorder& recorder) {
  // The recorder is kept for consolidation, server import, merge-back and the input package, and
  // is shared with the evaluation page.
  recorder_ = recorder;
  evaluationPage_->SetRecorder(recorder);
}

void ScreeningPage::MojipComboBox1Change() {
  grid::SheetGrid& table = screening_.records;
  // The table is emptied first, so a failed lookup or load never leaves the previous field's rows
  // on screen.
  screening::ResetRecordTable(table, 3);
  const fs::path hint = mojipComboBox1_->property("hint").toString().toStdString();
  // The hint is cleared right after reading, so only this one change uses the merge-back's chosen
  // file.
  mojipComboBox1_->setProperty("hint", QString());
  const std::string code = mojipComboBox1_->currentText().toStdString();
  fs::path file;
  try {
    // With no field selected the code is passed empty and only the hint can name the table. An
    // invalid name is reported, and file stays empty.
    file = screening::FindRecordTable(workspace_, mojipComboBox1_->currentIndex() >= 0 ? code : std::string(), hint);
  } catch (const app::InvalidNameError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
  }
  // Nothing was asked for, so the emptied table is shown.
  if (hint.empty() && mojipComboBox1_->currentIndex() < 0) {
    docGrid2_->Refresh();
    return;
  }
  WaitCursor wait;
  if (file.empty() || !screening::LoadRecordTable(table, file, prompter_, docGrid2_->Measure())) {
    screening::ResetRecordTable(table, 2);
    // Tag -1 tells AdvToolButton19Click that the table did not load.
    mojipComboBox1_->setProperty("tag", -1);
  }
  docGrid2_->Refresh();
}

void ScreeningPage::AdvToolButton19Click() {
  QComboBox* field = mojipComboBox();
  // The merge-back needs a field selected on the data-entry page, not on the search page.
  if (field->currentIndex() < 0) return;
  app::FileDialogRequest request;
  request.filter = std::string(screening::kTableFilter);
  request.initialDir = workspace_.DocDataDir();
  const auto chosen = prompter_.OpenFile(request);
  if (!chosen) return;
  mojipComboBox1_->setProperty("tag", 1);
  mojipComboBox1_->setProperty("hint", QString::fromStdString(chosen->path.string()));
  // Loads the chosen table into screening_.records through the search page's own path, using the
  // tag and hint set just above.
  MojipComboBox1Change();
  if (mojipComboBox1_->property("tag").toInt() == -1) {
    mojipComboBox1_->setProperty("tag", 0);
    return;
  }
  screening::MergeBackRequest merge;
  merge.fieldDir = evaluationPage_->fieldDir();
  merge.fieldCode = field->currentText().toStdString();
  merge.tableFile = chosen->path;
  merge.recorder = recorder_;
  // The table is already shown in the search grid at this point, even when the field folder is
  // empty and the merge stops.
  if (merge.fieldDir.empty()) return;
  {
    WaitCursor wait;
    screening::MergeBack(screening_, screening_.records, merge, prompter_);
  }
  evaluationPage_->Refresh();
}

void ScreeningPage::AdvToolButton11Click() {
  screening::InputPackageSource source;
  source.appDir = workspace_.AppDir();
  source.programFolder = programFolder_;
  // The resource folder is worked out from the program folder rather than from the workspace.
  source.resourceDir = app::Workspace::DefaultResourceDir(programFolder_);
  source.year = year_;
  source.docFormFile = workspace_.DocFormFile();
  source.rosterFile = workspace_.RosterFile();
  source.fieldSheetFile = Files().fieldSheet;
  source.recorder = recorder_;
  screening::MakeInputPackage(source, prompter_);
}

void ScreeningPage::AdvToolButton32Click() {
  const screening::ServerSettingsOutcome outcome = screening::LoadServerSettings(screening_, prompter_);
  advGrid11_->Refresh();
  imsiGrid1_->Refresh();
  // When the loaded settings ask for a save, the full field-sheet save runs, including its
  // field-change signal and message.
  if (outcome == screening::ServerSettingsOutcome::SaveRequested) AdvToolButton12Click();
}

void ScreeningPage::AdvToolButton18Click() {
  // The file name is the selected field code with the consolidated suffix; when no field is
  // selected the code is empty.
  const std::string code = mojipComboBox1_->currentText().toStdString();
  SaveGridAs(screening_.records, code + std::string(screening::kConsolidatedFileSuffix), 0, prompter_,
             workspace_.XlsInfoPath(), window());
}

}  // namespace kestrova::ui
