#pragma once

#include <QWidget>

class QTabWidget;
class QToolButton;

namespace kestrova::ui {

// Page 1 of the top-level pages: the document-screening work.
class ScreeningPage : public QWidget {
  Q_OBJECT

 public:
  // Page indexes of AdvPageControl1.
  enum Tab {
    kRoster = 0,        // 응시생명렬
    kFields = 1,        // 채용분야
    kEvaluation = 2,    // 서류전형 자료 입력
    kSearch = 3,        // 서류전형 평가표 검색
    kPhysical = 4,      // 신체검사및서류전형 (administrator)
    kFinal = 5,         // 최종점수 (administrator)
    kScratch = 6,       // imsiSheet (administrator)
    kSettings = 7,      // 환경설정 (administrator)
    kTabCount = 8,
  };

  explicit ScreeningPage(QWidget* parent = nullptr);

  QTabWidget* pages() const { return advPageControl1_; }

 signals:
  void closeRequested();

 private:
  QTabWidget* advPageControl1_;
};

}  // namespace kestrova::ui
