#include "ui/score_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/sheet_view.h"

namespace kestrova::ui {
namespace {

QToolButton* ToolButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

SheetView* View(grid::SheetGrid& grid, const QString& name, QWidget* parent) {
  auto* v = new SheetView(grid, parent);
  v->setObjectName(name);
  return v;
}

}  // namespace

ScorePage::ScorePage(scores::ScoreBook& book, QWidget* parent) : QWidget(parent), book_(book) {
  setObjectName("AdvTabSheet17");
  advPage1_ = new QTabWidget(this);
  advPage1_->setObjectName("AdvPage1");

  // 0: adjusted scores, with its own inner pages.
  auto* adjusted = new QWidget(advPage1_);
  adjusted->setObjectName("AdvTabSheet2");
  auto* adjustedBar = new QHBoxLayout;
  adjustedBar->addWidget(ToolButton("AdvToolButton1", QStringLiteral("원점수 불러오기"), adjusted));
  adjustedBar->addWidget(ToolButton("AdvToolButton2", QStringLiteral("조정점수 산출"), adjusted));
  adjustedBar->addWidget(ToolButton("AdvToolButton3", QStringLiteral("결과 저장"), adjusted));
  adjustedBar->addStretch(1);
  auto* closeBtn = ToolButton("CloseBtn", QStringLiteral("닫기"), adjusted);
  adjustedBar->addWidget(closeBtn);
  connect(closeBtn, &QToolButton::clicked, this, &ScorePage::closeRequested);

  advPage2_ = new QTabWidget(adjusted);
  advPage2_->setObjectName("AdvPage2");
  auto* raw = new QWidget(advPage2_);
  auto* rawSplit = new QSplitter(Qt::Horizontal, raw);
  rawSplit->addWidget(View(book_.rawScores, "WonJumGrid1", rawSplit));
  rawSplit->addWidget(View(book_.subjectRoles, "HMinfoGrid", rawSplit));
  rawSplit->setStretchFactor(0, 3);
  auto* roundRow = new QHBoxLayout;
  roundRow->addWidget(new QLabel(QStringLiteral("소수점 자리수:"), raw));
  auto* roundSpin = new QSpinBox(raw);
  roundSpin->setObjectName("roundSpinEdit");
  roundSpin->setRange(0, 10);
  roundSpin->setValue(2);
  roundRow->addWidget(roundSpin);
  roundRow->addStretch(1);
  auto* rawLayout = new QVBoxLayout(raw);
  rawLayout->setContentsMargins(0, 0, 0, 0);
  rawLayout->addWidget(rawSplit, 1);
  rawLayout->addLayout(roundRow);
  advPage2_->addTab(raw, QStringLiteral("원점수"));
  const char* adjustedCaptions[4] = {"과락자 산출", "조정점수 산출", "조정점수(남)", "조정점수(여)"};
  for (int i = 0; i < 4; ++i)
    advPage2_->addTab(View(book_.adjusted[static_cast<std::size_t>(i)], QStringLiteral("JumGrid%1").arg(i + 1), advPage2_),
                      QString::fromUtf8(adjustedCaptions[i]));
  auto* workSplit = new QSplitter(Qt::Vertical, advPage2_);
  workSplit->addWidget(View(book_.work[0], "PJumGrid1", workSplit));
  workSplit->addWidget(View(book_.work[1], "PJumGrid2", workSplit));
  advPage2_->addTab(workSplit, QStringLiteral("imsiGrid2"));
  auto* adjustedLayout = new QVBoxLayout(adjusted);
  adjustedLayout->setContentsMargins(4, 4, 4, 4);
  adjustedLayout->addLayout(adjustedBar);
  adjustedLayout->addWidget(advPage2_, 1);
  advPage1_->addTab(adjusted, QStringLiteral("조정점수 산출"));

  // 1 … 5: the score sheets, each with its load button (tag = sheet number).
  const char* captions[scores::kScoreSheetCount] = {"필기점수", "체력점수", "면접점수", "가산점", "신체검사및서류전형"};
  const char* loadButtons[scores::kScoreSheetCount] = {"AdvToolButton9", "AdvToolButton13", "AdvToolButton17",
                                                       "AdvToolButton29", "AdvToolButton10"};
  for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    auto* page = new QWidget(advPage1_);
    page->setObjectName(QStringLiteral("ScoreSheet%1").arg(n));
    page->setProperty("tag", n);
    auto* bar = new QHBoxLayout;
    auto* load = ToolButton(loadButtons[i], QStringLiteral("%1 불러오기").arg(QString::fromUtf8(captions[i])), page);
    load->setProperty("tag", n);
    bar->addWidget(load);
    bar->addStretch(1);
    sheetViews_[i] = View(book_.sheets[i], QStringLiteral("AdvGrid%1").arg(n), page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(sheetViews_[i], 1);
    advPage1_->addTab(page, QString::fromUtf8(captions[i]));
  }

  // 6: the final scores.
  auto* final = new QWidget(advPage1_);
  final->setObjectName("FinalSheet");
  auto* sources = new QHBoxLayout;
  for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
    auto* box = new QComboBox(final);
    box->setObjectName(QStringLiteral("JumColComboBox%1").arg(n));
    box->setMinimumContentsLength(8);
    jumColComboBox_[static_cast<std::size_t>(n - 1)] = box;
    sources->addWidget(new QLabel(QString::fromUtf8(captions[n - 1]), final));
    sources->addWidget(box);
  }
  sources->addStretch(1);
  finalView_ = View(book_.finalSheet, "TJumGrid", final);
  auto* finalLayout = new QVBoxLayout(final);
  finalLayout->setContentsMargins(4, 4, 4, 4);
  finalLayout->addLayout(sources);
  finalLayout->addWidget(finalView_, 1);
  advPage1_->addTab(final, QStringLiteral("최종점수"));

  auto* scratch = new QWidget(advPage1_);
  scratch->setObjectName("imsiSheet");
  advPage1_->addTab(scratch, QStringLiteral("imsiSheet"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(advPage1_);
}

SheetView* ScorePage::sheetView(int tab) const {
  if (tab >= kWritten && tab <= kPhysical) return sheetViews_[static_cast<std::size_t>(tab - kWritten)];
  if (tab == kFinal) return finalView_;
  return nullptr;
}

void ScorePage::LoadRawScoreFile(const std::filesystem::path& file, int /*fileType*/) {
  pendingRawScoreFile_ = file;
}

}  // namespace kestrova::ui
