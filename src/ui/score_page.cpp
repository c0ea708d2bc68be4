/*
 * Builds the score page: an outer tab widget with the adjusted-score page at index 0, the five
 * score sheets at indexes 1 to 5 (a sheet's number is its tab index), the final scores next and a
 * scratch tab last. Every way of loading a sheet calls a scores:: function that fills the book,
 * then ApplyMapping fills the column boxes from the mapping it returns, and ShowLoadedSheet
 * refreshes and fits the sheet's view. The final panel's signals refresh the final and quota views
 * and mark the group charts stale, so they redraw when they are next shown.
 */
#include "ui/score_page.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/adjusted_score_page.h"
#include "ui/final_score_panel.h"
#include "ui/score_charts_view.h"
#include "ui/sheet_view.h"
#include "ui/xl_form.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace {

QComboBox* ColumnCombo(const QString& name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setMinimumContentsLength(8);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

// The entries carry their column index as item data.
void FillBox(QComboBox* box, const scores::ColumnBox& content) {
  // Box contents are replaced whole, and the selection is the mapping's selected index.
  box->clear();
  for (const auto& item : content.items) box->addItem(QString::fromStdString(item.caption), item.column);
  box->setCurrentIndex(content.selected);
}

}  // namespace

ScorePage::ScorePage(scores::ScoreBook& book, app::Workspace& workspace, app::IniFile& settings,
                     app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), book_(book), workspace_(workspace), prompter_(prompter) {
  setObjectName("AdvTabSheet17");
  advPage1_ = new QTabWidget(this);
  advPage1_->setObjectName("AdvPage1");

  // 0: adjusted scores, with its own inner pages.
  adjustedPage_ = new AdjustedScorePage(book_, workspace_, settings, prompter_, advPage1_);
  advPage2_ = adjustedPage_->pages();
  // A computation may leave a sheet by sex in the written-test sheet's place:
  // its columns are mapped again.
  adjustedPage_->remapWrittenTest = [this] { LoadScoreFile({}, 1); };
  connect(adjustedPage_, &AdjustedScorePage::closeRequested, this, &ScorePage::closeRequested);
  advPage1_->addTab(adjustedPage_, QStringLiteral("조정점수 산출"));

  // 1 … 5: the score sheets, each with its load button (tag = sheet number).
  const char* captions[scores::kScoreSheetCount] = {"필기점수", "체력점수", "면접점수", "가산점", "신체검사및서류전형"};
  const char* loadButtons[scores::kScoreSheetCount] = {"AdvToolButton9", "AdvToolButton13", "AdvToolButton17",
                                                       "AdvToolButton29", "AdvToolButton10"};
  for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    auto* page = new QWidget(advPage1_);
    page->setObjectName(QStringLiteral("ScoreSheet%1").arg(n));
    // The tag carries the sheet number on both the page and its button.
    page->setProperty("tag", n);
    auto* bar = new QHBoxLayout;
    auto* load = ToolButton(loadButtons[i], QStringLiteral("%1 불러오기").arg(QString::fromUtf8(captions[i])), page);
    load->setProperty("tag", n);
    connect(load, &QToolButton::clicked, this, [this, n] { AdvToolButton9Click(n); });
    bar->addWidget(load);
    // View i shows book_.sheets[i], the sheet with number i + 1.
    sheetViews_[i] = View(book_.sheets[i], QStringLiteral("AdvGrid%1").arg(n), page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    if (n == 1) {
      // The written test also shows where its data start and which of its
      // columns may form the recruitment groups.
      bar->addSpacing(12);
      bar->addWidget(new QLabel(QStringLiteral("데이터 시작행:"), page));
      dataStartSpin_ = new QSpinBox(page);
      dataStartSpin_->setObjectName("DataStartSpin");
      // Any start row from 0 up to 2^24 = 16,777,216.
      dataStartSpin_->setRange(0, 1 << 24);
      bar->addWidget(dataStartSpin_);
      auto* split = new QSplitter(Qt::Horizontal, page);
      split->addWidget(sheetViews_[i]);
      columnView_ = View(book_.columns, "columntGrid", split);
      split->addWidget(columnView_);
      split->setStretchFactor(0, 4);
      split->setStretchFactor(1, 1);
      layout->addWidget(split, 1);
    } else {
      layout->addWidget(sheetViews_[i], 1);
    }
    bar->addStretch(1);
    advPage1_->addTab(page, QString::fromUtf8(captions[i]));
  }

  // 6: the final scores.
  auto* final = new QWidget(advPage1_);
  final->setObjectName("FinalSheet");
  for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    jumColComboBox_[i] = ColumnCombo(QStringLiteral("JumColComboBox%1").arg(n), final);
    // Pass/fail boxes are named with n + 10, e.g. sheet 3 gets "JumColComboBox13".
    passFailBox_[i] = ColumnCombo(QStringLiteral("JumColComboBox%1").arg(n + 10), final);
  }
  // The written test's columns for later choices; never shown.
  partAdvComboBox_ = ColumnCombo("PartAdvComboBox", final);
  partAdvComboBox_->setVisible(false);
  // The element boxes with their full marks, weights and choices; the
  // source and pass/fail boxes above move into them.
  finalPanel_ = new FinalScorePanel(
      book_, prompter_, [this] { return DocDataDir(); }, jumColComboBox_, passFailBox_, final);
  auto* finalBar = new QHBoxLayout;
  auto* exportButton = new QToolButton(final);
  exportButton->setObjectName("AdvToolButton7");
  exportButton->setText(QStringLiteral("엑셀 저장"));
  auto* passListButton = new QToolButton(final);
  passListButton->setObjectName("AdvToolButton33");
  passListButton->setText(QStringLiteral("합격자목록"));
  finalBar->addWidget(exportButton);
  finalBar->addWidget(passListButton);
  finalBar->addStretch(1);
  finalView_ = View(book_.finalSheet, "TJumGrid", final);
  auto* finalSplit = new QSplitter(Qt::Horizontal, final);
  finalSplit->addWidget(finalView_);
  quotaView_ = View(book_.quota, "sunbalGrid1", finalSplit);
  finalSplit->addWidget(quotaView_);
  finalSplit->setStretchFactor(0, 4);
  finalSplit->setStretchFactor(1, 1);
  auto* finalLayout = new QVBoxLayout(final);
  finalLayout->setContentsMargins(4, 4, 4, 4);
  finalLayout->addWidget(finalPanel_);
  finalLayout->addLayout(finalBar);
  // The table with the quota beside it, and the groups' distributions.
  auto* finalPages = new QTabWidget(final);
  finalPages->setObjectName("FinalPages");
  finalPages->addTab(finalSplit, QStringLiteral("점수표"));
  groupCharts_ = new ScoreChartsView(ScoreChartsView::Kind::Groups, book_, workspace_, prompter_, finalPages);
  finalPages->addTab(groupCharts_, QStringLiteral("분포"));
  finalLayout->addWidget(finalPages, 1);
  connect(finalPanel_, &FinalScorePanel::computeRequested, finalPanel_, &FinalScorePanel::Compute);
  // A new final table is shown with fitted columns, and the group charts become stale.
  connect(finalPanel_, &FinalScorePanel::finalTableChanged, this, [this] {
    finalView_->Refresh();
    finalView_->AutoSizeColumns();
    groupCharts_->DataChanged();
  });
  connect(finalPanel_, &FinalScorePanel::quotaChanged, this, [this] {
    quotaView_->Refresh();
    groupCharts_->DataChanged();
  });
  advPage1_->addTab(final, QStringLiteral("최종점수"));

  auto* scratch = new QWidget(advPage1_);
  scratch->setObjectName("imsiSheet");
  advPage1_->addTab(scratch, QStringLiteral("imsiSheet"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(advPage1_);
}

// The five sheet tabs map onto sheetViews_ by offset from kWritten. Tabs without a sheet view give
// null.
SheetView* ScorePage::sheetView(int tab) const {
  if (tab >= kWritten && tab <= kPhysical) return sheetViews_[static_cast<std::size_t>(tab - kWritten)];
  if (tab == kFinal) return finalView_;
  return nullptr;
}

void ScorePage::LoadRawScoreFile(const std::filesystem::path& file, int fileType) {
  // The file is remembered before the adjusted page loads it.
  pendingRawScoreFile_ = file;
  adjustedPage_->LoadRawScores(file, fileType);
}

void ScorePage::RefreshSheet(int n) {
  if (SheetView* v = sheetView(n)) v->Refresh();
}

void ScorePage::ShowLoadedSheet(int n) {
  // New contents get columns that show them whole (a 12-digit applicant
  // number must never be cut).
  if (SheetView* v = sheetView(n)) {
    v->Refresh();
    v->AutoSizeColumns();
  }
}

// The data-start box is shared, so any sheet's mapping sets it. When fillsPart is set, the hidden
// part box also gets the pass/fail choices.
void ScorePage::ApplyMapping(int n, const scores::ScoreMapping& mapping) {
  FillBox(sourceColumnBox(n), mapping.source);
  FillBox(passFailColumnBox(n), mapping.passFail);
  if (mapping.fillsPart) FillBox(partAdvComboBox_, mapping.passFail);
  dataStartSpin_->setValue(mapping.dataStart);
  RefreshSheet(n);
  // The written test also drives the quota and column views, so both are refreshed and fitted.
  if (n == 1) {
    quotaView_->Refresh();
    quotaView_->AutoSizeColumns();
    columnView_->Refresh();
    columnView_->AutoSizeColumns();
    // The check boxes have no text for the fitting to measure.
    book_.columns.SetColWidths(0, 28);
    columnView_->Refresh();
  }
}

scores::WorkbookImport ScorePage::WindowWorkbookImport() {
  // The returned import captures this, so it must not outlive the page.
  return [this](grid::SheetGrid& grid, const std::filesystem::path& file) {
    // The import window asks for the sheet when the workbook has several
    // and shows the progress; whole-sheet transfer is what the score files
    // need, whatever the window was last set to.
    XLForm form(workspace_.XlsInfoPath(), prompter_, this);
    form.options().transferMode = 0;
    form.ApplyOptionsToControls();
    return form.ImportSheet(&grid, file, -1, scores::kXlsxStopText);
  };
}

// Reuses the sheet-selection page of the import window to ask which adjusted sheet to take. It
// returns the men's or women's choice, and 0 for any other choice, a cancelled window (Tag not 1)
// or a missing box.
int ScorePage::AskAdjustedChoice() {
  XLForm form(workspace_.XlsInfoPath(), prompter_, this);
  form.SelectPage(XLForm::kSelectSheet);
  for (QLabel* label : form.findChildren<QLabel*>()) {
    // The prompt label is found by its exact text and retitled.
    if (label->text() == QStringLiteral("쉬트를 선택 하세요."))
      label->setText(QString::fromUtf8(scores::kAdjustedChoicePrompt.data(),
                                       static_cast<qsizetype>(scores::kAdjustedChoicePrompt.size())));
  }
  auto* choices = form.findChild<QComboBox*>("SheetAdvComboBox1");
  if (!choices) return 0;
  choices->clear();
  for (std::string_view c : scores::kAdjustedChoices)
    choices->addItem(QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size())));
  choices->setCurrentIndex(0);
  form.exec();
  if (form.Tag() != 1) return 0;
  const int chosen = choices->currentIndex();
  return chosen == scores::kAdjustedMen || chosen == scores::kAdjustedWomen ? chosen : 0;
}

void ScorePage::AdvToolButton9Click(int tag) {
  // No loading while the adjusted-score tab is current, nor for a tag outside 1 to 5.
  if (advPage1_->currentIndex() == kAdjusted) return;
  if (tag < 1 || tag > scores::kScoreSheetCount) return;
  // Once adjusted scores exist, the written test may be copied from them instead of a file.
  // Answering 0 falls through to the file dialog.
  if (tag == 1 && book_.adjustedTag > 0) {
    if (const int choice = AskAdjustedChoice(); choice != 0) {
      const scores::ColumnBox box = scores::CopyAdjustedSheet(book_, choice);
      FillBox(sourceColumnBox(1), box);
      ShowLoadedSheet(1);
      return;
    }
  }
  // The sheet's tab is shown while the file is chosen.
  advPage1_->setCurrentIndex(tag);
  app::FileDialogRequest request;
  request.filter = std::string(scores::kScoreFileFilter);
  request.filterIndex = scores::kXlsxFilterIndex;
  const auto chosen = prompter_.OpenFile(request);
  if (!chosen) return;
  WaitCursor wait;
  const scores::ScoreFileLoad load = scores::LoadAndCacheScoreFile(
      book_, chosen->path, tag, chosen->filterIndex, DocDataDir(), WindowWorkbookImport(), prompter_);
  // A load without a mapping still shows the sheet.
  if (load.mapping) ApplyMapping(tag, *load.mapping);
  ShowLoadedSheet(tag);
}

int ScorePage::LoadScoreFile(const std::filesystem::path& file, int n, int filterIndex) {
  // Gives 0 for a sheet number outside 1 to 5, otherwise the row count of the load.
  if (n < 1 || n > scores::kScoreSheetCount) return 0;
  WaitCursor wait;
  const scores::ScoreFileLoad load =
      scores::LoadScoreFile(book_, file, n, filterIndex, DocDataDir(), WindowWorkbookImport(), prompter_);
  if (load.mapping) ApplyMapping(n, *load.mapping);
  ShowLoadedSheet(n);
  return load.rowCount;
}

void ScorePage::MapScoreColumns(int n) {
  if (n < 1 || n > scores::kScoreSheetCount) return;
  const scores::ScoreMapping mapping = scores::MapScoreColumns(book_, n, DocDataDir());
  // Each problem is shown as its own warning before the mapping is applied.
  for (const std::string& problem : mapping.problems) prompter_.Message(problem, "확인", app::Prompter::Icon::Warning);
  ApplyMapping(n, mapping);
}

void ScorePage::LoadWorkbookSheet(int n) {
  if (n < 1 || n > scores::kScoreSheetCount) return;
  advPage1_->setCurrentIndex(n);
  app::FileDialogRequest request;
  request.filter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|ODS파일(ODS)|*.ods";
  request.filterIndex = scores::kXlsxFilterIndex;
  const auto chosen = prompter_.OpenFile(request);
  if (!chosen) return;
  WaitCursor wait;
  // Only the sheet's values are loaded, with no column mapping.
  scores::LoadWorkbookValues(book_.sheets[static_cast<std::size_t>(n - 1)], chosen->path, prompter_);
  ShowLoadedSheet(n);
}

void ScorePage::RestoreCachedSheets(bool sync) {
  WaitCursor wait;
  const scores::RestoredSheets restored = scores::RestoreScoreSheets(book_, DocDataDir(), sync, prompter_);
  quotaView_->Refresh();
  // All five sheets are shown; only those that came back with a mapping have it applied.
  for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
    const auto& mapping = restored.mappings[static_cast<std::size_t>(n - 1)];
    if (mapping) ApplyMapping(n, *mapping);
    ShowLoadedSheet(n);
  }
}

void ScorePage::SetRecorder(const record::Recorder& recorder) {
  // Both panels get their own copy of the same recorder.
  finalPanel_->recorder = recorder;
  adjustedPage_->recorder = recorder;
}

void ScorePage::RestoreFinalSheet(bool sync) {
  scores::RestoreFinalSheet(book_, DocDataDir(), sync, prompter_);
  ShowLoadedSheet(kFinal);
  // The restored final table makes the group charts stale.
  groupCharts_->DataChanged();
}

}  // namespace kestrova::ui
