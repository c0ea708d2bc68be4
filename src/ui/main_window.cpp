/*
 * Builds the main window: a top strip with the year and recruitment-type boxes, a tab widget
 * holding the login, screening and score pages, menus, a three-panel status bar and two floating
 * progress panels. The constructor wires the pages together and calls FormCreate, which hides
 * every tab and fills the year box. On the first show, a one-shot timer runs RunStartupStep, which
 * applies the start mode decided from the arguments. A successful login opens the tab whose index
 * equals the login tag and runs yearComboChange, which points the workspace at the chosen year and
 * reloads the open page. The destructor writes the view settings back.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/settings_keys.h"
#include "scores/score_mapping.h"
#include "security/login.h"
#include "tools/web_commands.h"
#include "ui/evaluation_page.h"
#include "ui/final_score_panel.h"
#include "ui/login_page.h"
#include "ui/pass_list_commands.h"
#include "ui/record_dialog.h"
#include "ui/score_page.h"
#include "ui/screening_page.h"
#include "ui/select_form.h"
#include "ui/sheet_view.h"
#include "ui/web_launch.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace {

namespace keys = app::settings;

// Put into the right-hand status panel on the first show.
constexpr const char* kVersionText = "Ver23.05.16.01  ";
// Pairs of a description and a pattern separated by '|'; FormCreate copies it into both the open
// and the save filter.
constexpr const char* kDialogFilter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|ODS파일(ODS)|*.ods";

// Hides the tabs from index from to the end; tabs before from are left as they are.
void HideAllTabs(QTabWidget* pages, int from = 0) {
  for (int i = from; i < pages->count(); ++i) pages->setTabVisible(i, false);
}

// Shown when the password menu is used on the login page of an installation
// that has a password: otherwise anyone at the login page could remove it.
constexpr std::string_view kLoginFirstMessage = "로그인한 뒤에 암호를 설정할 수 있습니다.";

}  // namespace

MainWindow::MainWindow(app::Workspace& workspace, app::IniFile& settings, app::Prompter& prompter,
                       screening::Screening& screening, scores::ScoreBook& scoreBook, std::vector<std::string> args,
                       int currentYear,
                       QWidget* parent)
    : QMainWindow(parent),
      workspace_(workspace),
      settings_(settings),
      prompter_(prompter),
      args_(std::move(args)),
      currentYear_(currentYear),
      screening_(screening),
      scoreBook_(scoreBook) {
  setObjectName("TFsForm1");
  setWindowTitle(QStringLiteral("소방공무원 점수 처리 프로그램"));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);

  BuildTopStrip();
  layout->addWidget(panel1_);

  advMenuPage_ = new QTabWidget(central);
  advMenuPage_->setObjectName("AdvMenuPage");
  advMenuPage_->setDocumentMode(true);
  // The order of addTab sets each page's tab index, and the login tag is later used directly as
  // such an index.
  loginPage_ = new LoginPage(advMenuPage_);
  screeningPage_ = new ScreeningPage(screening_, workspace_, settings_, prompter_, advMenuPage_);
  scorePage_ = new ScorePage(scoreBook_, workspace_, settings_, prompter_, advMenuPage_);
  advMenuPage_->addTab(loginPage_, QStringLiteral("소방공무원 채용시험"));
  advMenuPage_->addTab(screeningPage_, QStringLiteral("서류데이터 입력"));
  advMenuPage_->addTab(scorePage_, QStringLiteral("점 수 처 리"));
  layout->addWidget(advMenuPage_, 1);

  BuildMenus();
  BuildStatusBar();
  BuildProgressPanels();

  // setInterval(1) makes it fire after 1 ms. RunStartupStep stops it at once, so it acts as a
  // one-shot that lets the first show finish before the start-up work runs.
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(1);
  connect(timer1_, &QTimer::timeout, this, &MainWindow::RunStartupStep);

  connect(loginPage_, &LoginPage::closeRequested, this, &QWidget::close);
  connect(screeningPage_, &ScreeningPage::closeRequested, this, &QWidget::close);
  connect(scorePage_, &ScorePage::closeRequested, this, &QWidget::close);
  connect(speedButton1_, &QToolButton::clicked, this, &QWidget::close);
  // Toggling shows or hides the search bars of every SheetView under this window.
  connect(checkBox2_, &QCheckBox::toggled, this, [this](bool on) { SheetView::SetSearchBarsVisible(this, on); });
  // clicked fires only for the user's own clicks, not for setChecked, so restoring the box in
  // OnScoreYearChanged does not write the setting back.
  connect(syncCheckBox_, &QCheckBox::clicked, this,
          [this](bool on) { app::Write(settings_, keys::kSyncCheckBox, on); });

  const QFileInfo exe(QCoreApplication::applicationFilePath());
  // The site address is read only when the launcher runs, so a changed setting is still honoured
  // at that time.
  updaterLauncher = MakeUpdaterLauncher(exe.absolutePath().toStdString(), exe.fileName().toStdString(),
                                        [this] { return app::Read(settings_, keys::kSiteUrl); });

  FormCreate();
  // Connected after the pages were chosen above: the count belongs to a
  // sheet the user looks at, not to the login page.
  connect(scorePage_->pages(), &QTabWidget::currentChanged, this, &MainWindow::OnScorePageChanged);
  connect(screeningPage_->pages(), &QTabWidget::currentChanged, this, &MainWindow::OnScorePageChanged);

  connect(loginPage_, &LoginPage::loginRequested, this, &MainWindow::LoginButton1Click);
  // The document page's administrator load button runs the score loader
  // with its own tag.
  if (auto* load = screeningPage_->findChild<QToolButton*>("AdvToolButton22")) {
    // The button's own tag property chooses what the score loader loads, so this handler follows
    // whatever tag the button carries.
    connect(load, &QToolButton::clicked, this,
            [this, load] { scorePage_->AdvToolButton9Click(load->property("tag").toInt()); });
  }
  // Final scores: the score page's button and the document page's
  // administrator button run the same computation.
  auto* finalPanel = scorePage_->finalPanel();
  if (auto* compute = screeningPage_->findChild<QToolButton*>("AdvToolButton23"))
    connect(compute, &QToolButton::clicked, finalPanel, &FinalScorePanel::Compute);
  // Status panel 1 already exists here, because BuildStatusBar ran earlier in this constructor.
  connect(finalPanel, &FinalScorePanel::statusMessage, this, [this](const QString& text) { statusPanels_[1]->setText(text); });
  // Export and pass list of the final table.
  // Every score command records its runs in the year's processing record,
  // with the mode of the moment.
  const record::Recorder recorder([this] { return workspace_.YearDataDir(); }, [this] { return RecordMode(); });
  scorePage_->SetRecorder(recorder);
  screeningPage_->SetRecorder(recorder);
  // The pass list is given the recruitment-type box itself, not its value at construction.
  auto* passList = new PassListCommands(scoreBook_.finalSheet, workspace_, prompter_, gubunComboBox_, this);
  passList->recorder = recorder;
  passList->Connect(scorePage_->findChild<QToolButton*>("AdvToolButton7"),
                    scorePage_->findChild<QToolButton*>("AdvToolButton33"),
                    screeningPage_->findChild<QToolButton*>("AdvToolButton25"));
  for (int tab = ScorePage::kWritten; tab <= ScorePage::kFinal; ++tab) {
    SheetView* view = scorePage_->sheetView(tab);
    // A cell change in any score sheet from kWritten to kFinal updates the row text in status
    // panel 0.
    connect(view, &SheetView::CurrentCellChanged, this, [this, view](int, int row) { AdvGrid1SelectCell(view, row); });
  }
  // The year and type boxes belong to the work pages: on the login page (where
  // they are hidden anyway) a change of them means nothing yet.
  auto yearOrTypeChanged = [this] {
    if (advMenuPage_->currentIndex() != kLoginPage) yearComboChange();
  };
  // Connected only after FormCreate filled the year box and selected an item, so that first
  // filling does not run yearComboChange.
  connect(yearCombo_, &QComboBox::currentIndexChanged, this, yearOrTypeChanged);
  connect(gubunComboBox_, &QComboBox::currentIndexChanged, this, yearOrTypeChanged);
}

void MainWindow::BuildTopStrip() {
  panel1_ = new QFrame(this);
  panel1_->setObjectName("Panel1");
  panel1_->setFrameShape(QFrame::StyledPanel);
  auto* title = new QLabel(QStringLiteral("  소방공무원 채용 평가처리 프로그램"), panel1_);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  title->setFont(bold);

  auto* yearLabel = new QLabel(QStringLiteral("년도설정:"), panel1_);
  yearLabel->setObjectName("yearLabel");
  yearCombo_ = new QComboBox(panel1_);
  yearCombo_->setObjectName("yearCombo");
  yearLabel->setBuddy(yearCombo_);
  auto* typeLabel = new QLabel(QStringLiteral("모집구분"), panel1_);
  typeLabel->setObjectName("gubunLabel");
  gubunComboBox_ = new QComboBox(panel1_);
  gubunComboBox_->setObjectName("gubunComboBox");
  gubunComboBox_->addItems({QString(), QStringLiteral("공채"), QStringLiteral("경채")});
  typeLabel->setBuddy(gubunComboBox_);
  // The labels come and go with their boxes.
  yearLabel->setVisible(false);
  typeLabel->setVisible(false);
  yearCombo_->setVisible(false);
  gubunComboBox_->setVisible(false);
  yearCombo_->installEventFilter(this);
  gubunComboBox_->installEventFilter(this);

  syncCheckBox_ = new QCheckBox(QStringLiteral("최근자료 동기화"), panel1_);
  syncCheckBox_->setObjectName("SyncCheckBox");
  checkBox2_ = new QCheckBox(QStringLiteral("검색"), panel1_);
  checkBox2_->setObjectName("CheckBox2");
  speedButton1_ = new QToolButton(panel1_);
  speedButton1_->setObjectName("SpeedButton1");
  speedButton1_->setText(QStringLiteral("종료"));

  auto* row = new QHBoxLayout(panel1_);
  row->setContentsMargins(6, 4, 6, 4);
  row->addWidget(title);
  row->addStretch(1);
  row->addWidget(yearLabel);
  row->addWidget(yearCombo_);
  row->addWidget(typeLabel);
  row->addWidget(gubunComboBox_);
  row->addSpacing(12);
  row->addWidget(syncCheckBox_);
  row->addWidget(checkBox2_);
  row->addSpacing(12);
  row->addWidget(speedButton1_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Each box's label is shown and hidden with it.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      (watched == yearCombo_ || watched == gubunComboBox_)) {
    // Labels are found by object name, so the names set in BuildTopStrip must match these.
    if (auto* label = panel1_->findChild<QLabel*>(watched == yearCombo_ ? "yearLabel" : "gubunLabel"))
      label->setVisible(event->type() == QEvent::ShowToParent);
  }
  // The event is never consumed here; the base class decides.
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::BuildMenus() {
  auto add = [this](QMenu* menu, const char* name, const char* caption) {
    auto* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    return a;
  };
  auto* file = menuBar()->addMenu(QStringLiteral("파일"));
  file->setObjectName("FileMenu");
  auto* n2 = add(file, "N2", "조정점수 산출");
  file->addSeparator();
  auto* n10 = add(file, "N10", "필기점수 불러오기");
  auto* n3 = add(file, "N3", "체력점수 불러오기");
  auto* n4 = add(file, "N4", "면접점수 불러오기");
  file->addSeparator();
  auto* n13 = add(file, "N13", "암호설정");
  file->addSeparator();
  auto* n12 = add(file, "N12", "종료");
  auto* backup = add(file, "BackupMenuItem", "데이터 백업");
  backup->setVisible(false);  // kept for installations that look for it; does nothing

  auto* other = menuBar()->addMenu(QStringLiteral("기타"));
  other->setObjectName("EtcMenu");
  auto* n6 = add(other, "N6", "윈도우 탐색기 실행");
  auto* n7 = add(other, "N7", "홈페이지 연결");
  auto* n8 = add(other, "N8", "파일 다운로드");
  auto* n17 = add(other, "N17", "업그레이드 실행");
  auto* n18 = add(other, "N18", "파일업로드");
  other->addSeparator();
  auto* recordItem = add(other, "RecordMenuItem", "처리기록");

  // Numbers 1 to 3 select the written, physical and interview workbook sheets, in the order of the
  // menu captions.
  connect(n10, &QAction::triggered, this, [this] { scorePage_->LoadWorkbookSheet(1); });
  connect(n3, &QAction::triggered, this, [this] { scorePage_->LoadWorkbookSheet(2); });
  connect(n4, &QAction::triggered, this, [this] { scorePage_->LoadWorkbookSheet(3); });
  connect(n12, &QAction::triggered, this, &MainWindow::N12Click);
  connect(n13, &QAction::triggered, this, &MainWindow::N13Click);
  connect(n6, &QAction::triggered, this, [this] {
    prompter_.OpenFolder(tools::ExplorerFolder(workspace_.DocDataDir(), QDir::homePath().toStdString()));
  });
  // Each menu item reads the site setting when it is triggered, so a changed address takes effect
  // without a restart.
  auto site = [this] { return tools::SiteAddress(app::Read(settings_, keys::kSiteUrl)); };
  connect(n7, &QAction::triggered, this, [this, site] { OpenWebPage(tools::HomePageUrl(site()), prompter_, urlOpener); });
  connect(n8, &QAction::triggered, this,
          [this, site] { OpenWebPage(tools::DownloadPageUrl(site()), prompter_, urlOpener); });
  connect(n18, &QAction::triggered, this,
          [this, site] { OpenWebPage(tools::UploadPageUrl(site()), prompter_, urlOpener); });
  // The updater starts when the window is destroyed, whenever that is.
  connect(n17, &QAction::triggered, this, [this] {
    // SetTag stores the value the destructor compares before calling the updater; close still goes
    // through closeEvent's confirmation.
    SetTag(tools::kUpgradeTag);
    close();
  });
  connect(recordItem, &QAction::triggered, this, &MainWindow::ShowProcessingRecord);
  // The adjusted-score page can be chosen from the menu even while its tab is hidden.
  connect(n2, &QAction::triggered, this, [this] { scorePage_->pages()->setCurrentIndex(ScorePage::kAdjusted); });
}

std::string MainWindow::RecordMode() const {
  // For example, with no program version, start mode RawScores, userMode_ 2 and no admin mode,
  // this returns "창, PJUM, 입력용(UserMode=2)".
  std::string mode = "창";
  if (!record::ProgramVersion().empty()) mode += " " + record::ProgramVersion();
  if (command_.mode == app::CommandMode::WrittenTest) mode += ", TJUM";
  if (command_.mode == app::CommandMode::RawScores) mode += ", PJUM";
  if (command_.mode == app::CommandMode::DataFile) mode += ", 원점수파일";
  if (userMode_ > 0) mode += ", 입력용(UserMode=" + std::to_string(userMode_) + ")";
  if (adminMode_) mode += ", 관리자";
  return mode;
}

void MainWindow::ShowProcessingRecord() {
  RecordDialog dialog(workspace_.YearDataDir(), prompter_, this);
  // A record that cannot be loaded shows nothing.
  if (!dialog.Load()) return;
  // When a hook is set, it receives the loaded dialog instead of the dialog being run modally.
  if (recordDialogHook) {
    recordDialogHook(dialog);
    return;
  }
  dialog.exec();
}

void MainWindow::BuildStatusBar() {
  auto* bar = statusBar();
  bar->setObjectName("StatusBar1");
  bar->setSizeGripEnabled(false);
  // Panel 0 is centred, panel 1 left and panel 2 right. Only panel 2 stretches (factor 1); panels
  // 0 and 1 get fixed widths in PlacePanels.
  const Qt::Alignment align[3] = {Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter};
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setAlignment(align[i]);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    statusPanels_[static_cast<std::size_t>(i)] = panel;
    bar->addWidget(panel, i == 2 ? 1 : 0);
  }
  // Parented to the bar but not added to it, so PlacePanels places it by hand over panel 2.
  statusProgressBar_ = new QProgressBar(bar);
  statusProgressBar_->setObjectName("StatusProgressBar");
  statusProgressBar_->setValue(0);
  statusProgressBar_->setTextVisible(false);
  statusProgressBar_->setVisible(false);
}

void MainWindow::BuildProgressPanels() {
  // Both panels are children of the window outside any layout. PlacePanels puts them above the
  // login panel, and they start hidden.
  progressPanel_ = new QLabel(QStringLiteral("처리중...."), this);
  progressPanel_->setObjectName("ProgressPanel");
  progressPanel_->setAlignment(Qt::AlignCenter);
  progressPanel_->setFrameShape(QFrame::Box);
  progressPanel_->setAutoFillBackground(true);
  progressPanel_->setFixedSize(300, 40);
  progressPanel_->setVisible(false);

  pgsPanel1_ = new QFrame(this);
  pgsPanel1_->setObjectName("PgsPanel1");
  pgsPanel1_->setFrameShape(QFrame::Box);
  pgsPanel1_->setAutoFillBackground(true);
  auto* label = new QLabel(pgsPanel1_);
  label->setObjectName("PgsLabel1");
  auto* gauge = new QProgressBar(pgsPanel1_);
  gauge->setObjectName("PgsGauge1");
  auto* box = new QVBoxLayout(pgsPanel1_);
  box->addWidget(label);
  box->addWidget(gauge);
  pgsPanel1_->setFixedSize(360, 70);
  pgsPanel1_->setVisible(false);
}

void MainWindow::FormCreate() {
  userMode_ = 0;
  // With every tab hidden, the tab bar shows none; pages are reached only through setCurrentIndex.
  HideAllTabs(advMenuPage_);

  // Admin mode comes from the arguments together with the stored token. Outside it, the screening
  // tabs from kPhysical onwards and the scratch score tab stay hidden.
  adminMode_ = app::AdminTabsRequested(args_, app::Read(settings_, keys::kAdminToken));
  if (!adminMode_) {
    HideAllTabs(screeningPage_->pages(), ScreeningPage::kPhysical);
    scorePage_->pages()->setTabVisible(ScorePage::kScratch, false);
  }

  advMenuPage_->setCurrentIndex(kLoginPage);
  scorePage_->pages()->setCurrentIndex(ScorePage::kWritten);
  scorePage_->adjustedPages()->setCurrentIndex(0);
  scorePage_->pages()->setTabVisible(ScorePage::kAdjusted, false);

  // The working folders are not known before a year is chosen, so the quota
  // table comes with them (the year change restores the written-test sheet,
  // whose mapping rebuilds it with the stored places), never from wherever
  // the process happens to have been started.

  if (currentYear_ < app::kFirstExamYear) prompter_.PlainMessage(app::kWrongDateMessage);
  // The current year is the default when no year is stored.
  const int storedYear = app::Read(settings_, keys::kSysYear, currentYear_);
  userMode_ = app::Read(settings_, keys::kUserMode);
  // A positive user mode withdraws the score-merging entry from the login page.
  if (userMode_ > 0) loginPage_->scoreButton()->setVisible(false);
  const auto years = app::BuildYearList(currentYear_, storedYear, userMode_);
  for (int y : years.years) yearCombo_->addItem(QString::number(y));
  // Filled before the constructor connects the box, so this selection runs no year change.
  yearCombo_->setCurrentIndex(years.selected);

  openFilter_ = saveFilter_ = QString::fromUtf8(kDialogFilter);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show does this work; later shows skip it.
  if (shown_) return;
  shown_ = true;
  statusPanels_[2]->setText(QString::fromUtf8(kVersionText));
  PlacePanels();
  // Started only here, so the start-up step runs after the window is shown and its panels are
  // placed.
  timer1_->start();
}

void MainWindow::PlacePanels() {
  const int barWidth = statusBar()->width();
  // For example, a 1000-pixel status bar gives panels 0 and 1 a width of 400 pixels each.
  const int panelWidth = static_cast<int>(std::lround(barWidth * 0.4));
  statusPanels_[0]->setFixedWidth(panelWidth);
  statusPanels_[1]->setFixedWidth(panelWidth);

  // The login panel sits in the middle of the window, vertically in the
  // middle of the page area; the progress note sits right above it.
  auto* panel = loginPage_->panel();
  const QPoint pageOrigin = loginPage_->mapTo(this, QPoint(0, 0));
  // Centred on the window, then shifted into the page's coordinates because the panel is the
  // page's child. For example, a window 1200 wide, a panel 420 wide and the page at x 0 give x
  // 390. std::max keeps the panel's corner on the page when the window is smaller than the panel.
  const int x = (width() - panel->width()) / 2 - pageOrigin.x();
  // Vertical centring uses the tab widget's height, so the panel is centred within the page area
  // below the top strip.
  const int y = (advMenuPage_->height() - panel->height()) / 2;
  panel->move(std::max(0, x), std::max(0, y));
  const QPoint panelTop = panel->mapTo(this, QPoint(0, 0));
  // Both progress panels are centred horizontally, with their bottom edge on the login panel's
  // top.
  progressPanel_->move((width() - progressPanel_->width()) / 2, panelTop.y() - progressPanel_->height());
  pgsPanel1_->move((width() - pgsPanel1_->width()) / 2, panelTop.y() - pgsPanel1_->height());

  // The progress bar covers status panel 2, inside a 1-pixel margin.
  const QRect r = statusPanels_[2]->geometry();
  statusProgressBar_->setGeometry(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Before the first show the sizes are not final; showEvent does the first placing.
  if (shown_) PlacePanels();
}

void MainWindow::RunStartupStep() {
  timer1_->stop();
  // Runs at most once, even if the timer fires again.
  if (startupDone_) return;
  startupDone_ = true;
  // The file check passed in decides whether a named data file counts as present.
  command_ = app::DecideStartupCommand(args_, app::Read(settings_, keys::kAdminToken),
                                       app::Read(settings_, keys::kDataDir),
                                       [](const std::filesystem::path& p) {
                                         std::error_code ec;
                                         return std::filesystem::is_regular_file(p, ec);
                                       });
  // In admin mode, the program name, region and login offers are left untouched.
  if (command_.mode == app::CommandMode::Admin) return;

  app::Write(settings_, keys::kProgramName, app::kProgramNameValue);
  const std::string project = app::Read(settings_, keys::kProjectName);
  regionName_ = app::RegionNameFor(project);
  screeningPage_->SetRegionName(regionName_);
  const auto offer = app::LoginOfferFor(project, regionName_);
  loginPage_->documentButton()->setVisible(offer.documentLogin);
  loginPage_->scoreButton()->setVisible(offer.scoreLogin);

  // With no command, the window stays on the login page showing the offered buttons.
  if (command_.mode == app::CommandMode::None) return;
  advMenuPage_->setCurrentIndex(kScorePage);
  auto* pages = scorePage_->pages();
  if (command_.mode == app::CommandMode::WrittenTest) {
    pages->setCurrentIndex(ScorePage::kWritten);
    pages->setTabVisible(ScorePage::kAdjusted, false);
    return;
  }
  // RawScores shows the adjusted page and hides every tab after it, then falls through, so a data
  // file in command_ is still loaded below.
  if (command_.mode == app::CommandMode::RawScores) {
    pages->setCurrentIndex(ScorePage::kAdjusted);
    pages->setTabVisible(ScorePage::kAdjusted, true);
    for (int i = ScorePage::kAdjusted + 1; i < pages->count(); ++i) pages->setTabVisible(i, false);
  }
  // A file opened with the program (from the desktop) is shown where it is
  // loaded, the adjusted-score page, with the other score tabs still there.
  if (command_.mode == app::CommandMode::DataFile && command_.fileNamed) {
    pages->setTabVisible(ScorePage::kAdjusted, true);
    pages->setCurrentIndex(ScorePage::kAdjusted);
  }
  // Any mode that reaches this point loads the decided data file when there is one.
  if (!command_.dataFile.empty()) scorePage_->LoadRawScoreFile(command_.dataFile, 0);
}

void MainWindow::OnScorePageChanged() {
  statusPanels_[0]->clear();
  auto* pages = scorePage_->pages();
  const int index = pages->currentIndex();
  // Sheet views are named after the tab index; a tab whose caption holds the final-score text uses
  // the TJumGrid view instead.
  SheetView* view = findChild<SheetView*>(QStringLiteral("AdvGrid%1").arg(index));
  if (pages->tabText(index).contains(QStringLiteral("최종점수"))) view = findChild<SheetView*>("TJumGrid");
  if (!view) return;
  const auto& grid = view->grid();
  // Header rows are not counted: 11 rows with 1 fixed row show 10.
  statusPanels_[0]->setText(QString::number(grid.RowCount() - grid.FixedRows()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Declining ignores the event and the window stays open; every close path passes through here.
  if (prompter_.AskYesNo("종료 하시겠습니까?", "종료", app::Prompter::Icon::Information)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::N12Click() {
  if (prompter_.AskYesNo("종료 하시겠습니까?", "종료", app::Prompter::Icon::Information)) close();
}

void MainWindow::LoginButton1Click(int tag) {
  // The tag doubles as the index of the page to open, so only the screening and score pages are
  // accepted.
  if (tag != kScreeningPage && tag != kScorePage) return;
  QLineEdit* edit = loginPage_->passwordEdit();
  const security::LoginDecision decision =
      security::DecideLogin(edit->text().toStdString(), app::Read(settings_, keys::kUserpw),
                            app::Read(settings_, keys::kMasterPw), app::Read(settings_, keys::kPasswordKey));
  // A refused password shows the decision's message and returns focus to the field for another
  // try.
  if (!decision.accepted()) {
    prompter_.Message(decision.message, security::kLoginCaption, app::Prompter::Icon::Information);
    edit->setFocus();
    return;
  }
  // When DecideLogin produced a re-hashed form of the stored password, it replaces the old one.
  if (decision.rehashed) app::Write(settings_, keys::kUserpw, *decision.rehashed);

  WaitCursor wait;
  loggedIn_ = true;
  // The login page is not shown again; the password need not stay in it.
  edit->clear();
  yearCombo_->setVisible(true);
  // The type box appears only for the score login; a hidden box makes yearComboChange use type 0.
  if (tag == kScorePage) gubunComboBox_->setVisible(true);
  checkBox2_->setVisible(true);
  // Must come before yearComboChange, which chooses what to reload from the current tab.
  advMenuPage_->setCurrentIndex(tag);
  // The roster is loaded by the year change, so whether it is processed is
  // known only after it; asked before, the answer would always be no.
  yearComboChange();
  auto* documentPages = screeningPage_->pages();
  // A processed roster opens the evaluation tab, otherwise the roster tab; a positive user mode
  // always ends on evaluation.
  documentPages->setCurrentIndex(RosterProcessed() ? ScreeningPage::kEvaluation : ScreeningPage::kRoster);
  if (userMode_ > 0) documentPages->setCurrentIndex(ScreeningPage::kEvaluation);
  RestoreScreeningViewSettings();
}

void MainWindow::N13Click() {
  // With no password stored, the menu works even before login.
  if (!loggedIn_ && !app::Read(settings_, keys::kUserpw).empty()) {
    prompter_.Message(kLoginFirstMessage, "확인", app::Prompter::Icon::Information);
    return;
  }
  SelectForm form(prompter_, this);
  form.ShowPage(SelectForm::kPasswordSheet, 415, 350);
  form.exec();
  // The form's answers are read after exec returns, and the edits are cleared right after so the
  // typed passwords do not stay in them.
  const security::PasswordChange change = security::DecidePasswordChange(
      form.Tag(), form.pwCheckBox1()->isChecked(), form.pwAdvEdit1()->text().toStdString(),
      form.pwAdvEdit2()->text().toStdString());
  form.pwAdvEdit1()->clear();
  form.pwAdvEdit2()->clear();
  switch (change.kind) {
    // Removing and storing both write change.stored; kKeep leaves the setting alone.
    case security::PasswordChange::Kind::kRemove:
    case security::PasswordChange::Kind::kStore:
      app::Write(settings_, keys::kUserpw, change.stored);
      break;
    case security::PasswordChange::Kind::kKeep:
      break;
  }
}

void MainWindow::yearComboChange() {
  // An empty box (index -1) or text that is not a number leaves everything unchanged.
  if (yearCombo_->currentIndex() < 0) return;
  bool ok = false;
  const int year = yearCombo_->currentText().toInt(&ok);
  if (!ok) return;
  // A hidden type box (document login) means no recruitment type: docData/.
  const int typeIndex = gubunComboBox_->isHidden() ? 0 : gubunComboBox_->currentIndex();
  // The year is stored first. Then the workspace switches its folders to the year and type and
  // creates them, and the screening page starts the year before the open page reloads. On the
  // login page, nothing is reloaded.
  app::Write(settings_, keys::kSysYear, year);
  workspace_.SetYear(year, typeIndex);
  workspace_.EnsureYearFolders();
  screeningPage_->BeginYear(year);
  switch (advMenuPage_->currentIndex()) {
    case kScreeningPage:
      OnDocumentYearChanged(year);
      break;
    case kScorePage:
      OnScoreYearChanged();
      break;
    default:
      break;
  }
}

// Reloads the year's roster and rebuilds its recruitment-field sheet.
void MainWindow::OnDocumentYearChanged(int year) { screeningPage_->yearComboChange(year); }

// Restores the year's cached score sheets when the user keeps them in step
// ("최근자료 동기화"); otherwise the sheets start empty.
void MainWindow::OnScoreYearChanged() {
  syncCheckBox_->setVisible(true);
  // The stored sync flag both sets the check box and chooses whether the cached sheets come back.
  const bool sync = app::Read(settings_, keys::kSyncCheckBox);
  syncCheckBox_->setChecked(sync);
  scorePage_->RestoreCachedSheets(sync);
  if (sync) {
    for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
      QComboBox* box = scorePage_->sourceColumnBox(n);
      // Each source-column box gets its stored index, with its current index as the default when
      // none is stored.
      box->setCurrentIndex(app::Read(settings_, keys::kJumColComboBox[static_cast<std::size_t>(n - 1)], box->currentIndex()));
    }
  }
  scorePage_->RestoreFinalSheet(sync);
}

void MainWindow::AdvGrid1SelectCell(SheetView* view, int row) {
  const grid::SheetGrid& grid = view->grid();
  // RowStatusText builds the text from the selected row and the grid's total and fixed row counts.
  statusPanels_[0]->setText(QString::fromStdString(scores::RowStatusText(row, grid.RowCount(), grid.FixedRows())));
}

// The roster's tag: 1 once processing has built the field codes.
bool MainWindow::RosterProcessed() const { return screening_.rosterTag >= 1; }

MainWindow::ScreeningViewSettings MainWindow::RestoreScreeningViewSettings() {
  ScreeningViewSettings view;
  view.calendarCheck = app::Read(settings_, keys::kCalendarCheck);
  view.autoDataCheck = app::Read(settings_, keys::kAutoDataCheck);
  view.mojipComboBox = app::Read(settings_, keys::kMojipComboBox);
  view.stuGrid1Row = app::Read(settings_, keys::kStuGrid1Row);
  restoredView_ = view;
  EvaluationPage* page = screeningPage_->evaluationPage();
  page->RestoreChecks();
  QComboBox* fields = page->mojipComboBox();
  {
    // Blocked so setting the index does not rebuild the page by itself; the rebuild runs once
    // below, and only when an item ended up selected.
    const QSignalBlocker quiet(fields);
    fields->setCurrentIndex(view.mojipComboBox);  // an index the list lacks selects nothing
  }
  // The field change rebuilds StuGrid1; the row is restored after it, and
  // only when it is one of its data rows.
  const bool fieldChanged = fields->currentIndex() >= 0;
  if (fieldChanged) page->MojipComboBoxChange();
  // A negative stored index restores no row.
  if (view.mojipComboBox < 0) return view;
  grid::SheetGrid& applicants = screening_.applicants;
  // Only rows from 1 to RowCount - 1 are restored; for example, with 5 rows, a stored 4 is
  // selected and a stored 7 is ignored.
  if (view.stuGrid1Row > 0 && view.stuGrid1Row < applicants.RowCount()) {
    // The grid's row is set even without a field rebuild, but the page selects the applicant only
    // after one.
    applicants.SetRow(view.stuGrid1Row);
    if (fieldChanged) page->SelectApplicant(view.stuGrid1Row);
  }
  return view;
}

MainWindow::~MainWindow() {
  // Saving the view settings must not stop the program from ending.
  try {
    // The applicant row, the sync box and the column boxes saved here are read again at the next
    // start by RestoreScreeningViewSettings and OnScoreYearChanged.
    app::Write(settings_, keys::kStuGrid1Row, screening_.applicants.Row());
    app::Write(settings_, keys::kSyncCheckBox, syncCheckBox_->isChecked());
    for (int n = 1; n <= scores::kScoreSheetCount; ++n)
      app::Write(settings_, keys::kJumColComboBox[static_cast<std::size_t>(n - 1)],
                 scorePage_->sourceColumnBox(n)->currentIndex());
  } catch (const std::exception&) {
  }
  // The launcher is called only when tag_ holds exactly this value and a launcher was made.
  if (tag_ == -1000 && updaterLauncher) updaterLauncher();
}

}  // namespace kestrova::ui
