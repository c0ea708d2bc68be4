#include "ui/screening_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova::ui {
namespace {

QWidget* Shell(const QString& name, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  return page;
}

QToolButton* ToolButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

ScreeningPage::ScreeningPage(QWidget* parent) : QWidget(parent) {
  setObjectName("AdvTabSheet16");
  advPageControl1_ = new QTabWidget(this);
  advPageControl1_->setObjectName("AdvPageControl1");
  const char* captions[kTabCount] = {"응시생명렬", "채용분야", "서류전형 자료 입력", "서류전형 평가표 검색",
                                     "신체검사및서류전형", "최종점수", "imsiSheet", "환경설정"};
  const char* names[kTabCount] = {"RosterSheet", "FieldSheet", "EvaluationSheet", "SearchSheet",
                                  "DocPhysicalSheet", "DocFinalSheet", "imsiSheet", "SettingsSheet"};
  for (int i = 0; i < kTabCount; ++i)
    advPageControl1_->addTab(Shell(names[i], advPageControl1_), QString::fromUtf8(captions[i]));

  // The two score tabs of this page run the score commands for an
  // administrator: load, compute, export and close.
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
  connect(close, &QToolButton::clicked, this, &ScreeningPage::closeRequested);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(advPageControl1_);
}

}  // namespace kestrova::ui
