/*
 * Builds the adjusted-score page. A bar holds three command buttons and a close button above a tab
 * widget. The tabs hold the raw sheet with its role table and decimals box, four result sheets,
 * the two work sheets and the charts. Each sheet view is built over a grid of the shared
 * ScoreBook, so loading and computing change the book and ShowSheets then refreshes every view and
 * the charts. A successful load records the raw file and how it was read: the computation passes
 * the source on, and the save passes the file name. The export window is built only if the save
 * asks for an xlsx session.
 */
#include "ui/adjusted_score_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/settings_keys.h"
#include "scores/adjusted_scores.h"
#include "ui/score_charts_view.h"
#include "ui/sheet_view.h"
#include "ui/xl_form.h"
#include "ui/widget_helpers.h"
#include "workbook/excel_session.h"

namespace kestrova::ui {
namespace {

namespace keys = app::settings;

// The caption is looked up by index, so tab must be a valid index into kAdjustedTabCaptions. The
// text is passed as a bare pointer, so it is taken up to its first null.
QString Caption(int tab) { return QString::fromUtf8(scores::kAdjustedTabCaptions[static_cast<std::size_t>(tab)].data()); }

}  // namespace

AdjustedScorePage::AdjustedScorePage(scores::ScoreBook& book, app::Workspace& workspace, app::IniFile& settings,
                                     app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), book_(book), workspace_(workspace), settings_(settings), prompter_(prompter) {
  setObjectName("AdvTabSheet2");
  // By default the export window runs modally: the save waits inside exec until the window is
  // closed.
  runExportWindow = [](XLForm& form) { form.exec(); };

  auto* bar = new QHBoxLayout;
  auto* load = ToolButton("AdvToolButton1", QStringLiteral("원점수 불러오기"), this);
  auto* compute = ToolButton("AdvToolButton2", QStringLiteral("조정점수 산출"), this);
  auto* save = ToolButton("AdvToolButton3", QStringLiteral("결과 저장"), this);
  auto* close = ToolButton("CloseBtn", QStringLiteral("닫기"), this);
  bar->addWidget(load);
  bar->addWidget(compute);
  bar->addWidget(save);
  bar->addStretch(1);
  bar->addWidget(close);
  connect(load, &QToolButton::clicked, this, &AdjustedScorePage::AdvToolButton1Click);
  connect(compute, &QToolButton::clicked, this, &AdjustedScorePage::AdvToolButton2Click);
  connect(save, &QToolButton::clicked, this, &AdjustedScorePage::AdvToolButton3Click);
  // The click is forwarded as the page's own closeRequested signal; the page does not close
  // itself.
  connect(close, &QToolButton::clicked, this, &AdjustedScorePage::closeRequested);

  advPage2_ = new QTabWidget(this);
  advPage2_->setObjectName("AdvPage2");

  // 0: the raw sheet beside the role table, the decimals below.
  auto* raw = new QWidget(advPage2_);
  auto* split = new QSplitter(Qt::Horizontal, raw);
  // The views are built over the book's grids. ShowSheets refreshes them after each load or
  // computation.
  rawView_ = View(book_.rawScores, "WonJumGrid1", split);
  rolesView_ = View(book_.subjectRoles, "HMinfoGrid", split);
  rolesView_->SetEditable(false);  // only its boxes change
  split->addWidget(rawView_);
  split->addWidget(rolesView_);
  // Only the raw sheet gets a stretch factor, so it takes the larger share when the splitter
  // grows.
  split->setStretchFactor(0, 3);
  auto* roundRow = new QHBoxLayout;
  roundRow->addWidget(new QLabel(QStringLiteral("소수점 자리수:"), raw));
  roundSpinEdit_ = new QSpinBox(raw);
  roundSpinEdit_->setObjectName("roundSpinEdit");
  // The value is read only when the computation starts, so a change made afterwards shows only on
  // the next computation.
  roundSpinEdit_->setRange(0, 10);
  roundSpinEdit_->setValue(2);
  roundRow->addWidget(roundSpinEdit_);
  roundRow->addStretch(1);
  auto* rawLayout = new QVBoxLayout(raw);
  rawLayout->setContentsMargins(0, 0, 0, 0);
  rawLayout->addWidget(split, 1);
  rawLayout->addLayout(roundRow);
  advPage2_->addTab(raw, Caption(scores::kRawTab));

  // 1 … 4: the results.
  for (int i = 0; i < 4; ++i) {
    // The captions are taken from kFailTab onward, so the captions at kFailTab … kFailTab + 3 must
    // follow the order of book_.adjusted.
    resultViews_[static_cast<std::size_t>(i)] =
        View(book_.adjusted[static_cast<std::size_t>(i)], QStringLiteral("JumGrid%1").arg(i + 1), advPage2_);
    advPage2_->addTab(resultViews_[static_cast<std::size_t>(i)], Caption(scores::kFailTab + i));
  }

  // 5: the work sheets without and with bonus.
  auto* workSplit = new QSplitter(Qt::Vertical, advPage2_);
  for (int i = 0; i < 2; ++i) {
    workViews_[static_cast<std::size_t>(i)] =
        View(book_.work[static_cast<std::size_t>(i)], QStringLiteral("PJumGrid%1").arg(i + 1), workSplit);
    workSplit->addWidget(workViews_[static_cast<std::size_t>(i)]);
  }
  advPage2_->addTab(workSplit, Caption(scores::kWorkTab));

  // 6: the distributions of the subjects and of the averages.
  chartsView_ = new ScoreChartsView(ScoreChartsView::Kind::Subjects, book_, workspace_, prompter_, advPage2_);
  advPage2_->addTab(chartsView_, QStringLiteral("분포"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(bar);
  layout->addWidget(advPage2_, 1);

  // The hook captures this, which is why the destructor clears it.
  book_.subjectRoles.OnCheckBoxClick = [this](int col, int row, bool state) { OnRoleBoxClicked(col, row, state); };
}

AdjustedScorePage::~AdjustedScorePage() {
  // The book outlives the page.
  book_.subjectRoles.OnCheckBoxClick = nullptr;
}

// The click is applied to the role table at once, but at most one refresh of its view is queued. A
// second click before the event loop runs again sets no second timer, and the flag is cleared just
// before the refresh, so a later click queues a new one.
void AdjustedScorePage::OnRoleBoxClicked(int col, int row, bool state) {
  scores::HMinfoGridCheckBoxClick(book_.subjectRoles, col, row, state);
  // The click arrives inside the view's own update of that cell: the other
  // boxes a header box changed are shown once it is done.
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // The page is the timer's context object, so the refresh is dropped if the page is destroyed
  // first.
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    rolesView_->Refresh();
  });
}

// Every view and the charts are refreshed. The raw and role sheets are always fitted; the result
// and work sheets are fitted only when fitResults is set, which the computation asks for and a
// load does not.
void AdjustedScorePage::ShowSheets(bool fitResults) {
  for (SheetView* v : {rawView_, rolesView_}) v->Refresh();
  for (SheetView* v : resultViews_) v->Refresh();
  for (SheetView* v : workViews_) v->Refresh();
  chartsView_->DataChanged();
  // Loaded and computed sheets show their texts whole.
  for (SheetView* v : {rawView_, rolesView_}) v->AutoSizeColumns();
  if (!fitResults) return;
  for (SheetView* v : resultViews_) v->AutoSizeColumns();
  for (SheetView* v : workViews_) v->AutoSizeColumns();
}

bool AdjustedScorePage::LoadRawScores(const std::filesystem::path& file, int fileType) {
  advPage2_->setCurrentIndex(scores::kRawTab);
  // The import options are read afresh from the export settings file on each load, so changes made
  // in the export window apply to the next load.
  const workbook::ExportOptions importOptions = workbook::LoadExportOptions(app::IniFile(workspace_.XlsInfoPath()));
  const bool loaded = scores::LoadRawScores(book_, file, fileType, prompter_, importOptions);
  // On failure the previous file and source are kept, but the sheets are still refreshed below to
  // show whatever the book now holds.
  if (loaded) {
    rawFile_ = file;
    rawSource_ = {file, fileType, importOptions.transferMode};
  }
  ShowSheets(false);
  return loaded;
}

void AdjustedScorePage::AdvToolButton1Click() {
  app::FileDialogRequest request;
  request.filter = std::string(scores::kAdjustedFileFilter);
  request.filterIndex = scores::kTypeXls;
  // Before any load the dialog starts in its default folder.
  if (!rawFile_.empty()) request.initialDir = rawFile_.parent_path();
  const auto chosen = prompter_.OpenFile(request);
  if (!chosen) return;
  // The chosen filter index becomes the file type; the dialog offers XLS first.
  LoadRawScores(chosen->path, chosen->filterIndex);
}

void AdjustedScorePage::AdvToolButton2Click() {
  scores::AdjustedCommandOptions options;
  options.decimals = roundSpinEdit_->value();
  options.dataDir = app::Read(settings_, keys::kDataDir);
  // The computation calls back into the page, so the result and work columns are fitted as well.
  options.showResults = [this] { ShowSheets(true); };
  options.remapWrittenTest = remapWrittenTest;
  // This stays default-constructed until a load has succeeded.
  options.raw = rawSource_;
  options.recorder = recorder;
  scores::RunAdjustedScores(book_, prompter_, options);
}

void AdjustedScorePage::AdvToolButton3Click() {
  // The form lives outside the lambda, so the session pointer it returns stays valid until
  // SaveAdjustedResults returns. It is created only when the save asks for it.
  std::unique_ptr<XLForm> form;
  scores::SaveRequest request;
  request.rawFile = rawFile_;
  request.activeTab = advPage2_->currentIndex();
  request.xlsxSession = [&]() -> workbook::ExcelSession* {
    form = std::make_unique<XLForm>(workspace_.XlsInfoPath(), prompter_, this);
    // Font and colour output are forced on before the options are pushed into the controls. The
    // user can still change them in the window.
    form->options().cellFont = true;
    form->options().cellColor = true;
    form->ApplyOptionsToControls();
    form->SelectPage(XLForm::kOptions);
    runExportWindow(*form);
    // The controls are read back after the window closes, so the user's choices win over the
    // defaults set above.
    form->ReadControls();
    return &form->session();
  };
  request.recorder = recorder;
  scores::SaveAdjustedResults(book_, prompter_, request);
}

}  // namespace kestrova::ui
