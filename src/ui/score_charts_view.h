// The "분포" view of the adjusted-score page (a subject's raw and T-score
// histograms, the averages) and of the final-score tab (a recruitment
// group's totals with its passers and cut score). Each chart can be saved as
// PNG or PDF; "양식 인쇄" prints a form workbook whose "$TCHART_Chart1" …
// "$TCHART_Chart4" cells get the four charts.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>

#include "app/prompter.h"
#include "app/workspace.h"
#include "scores/score_book.h"
#include "ui/report_preview.h"

class QChartView;
class QComboBox;
class QToolButton;

namespace kestrova::ui {

class ScoreChartsView : public QWidget {
  Q_OBJECT

 public:
  enum class Kind {
    Subjects,  // Chart1, Chart2, Chart4, chosen by subject
    Groups,    // Chart3, chosen by recruitment group
  };

  ScoreChartsView(Kind kind, scores::ScoreBook& book, app::Workspace& workspace, app::Prompter& prompter,
                  QWidget* parent = nullptr);

  // The book's sheets changed: drawn again now when shown, else when next
  // shown.
  void DataChanged();

  // The view of chart n ("Chart<n>"); null when this view does not show it.
  QChartView* chartView(int number) const;
  // The subject or group box.
  QComboBox* choiceBox() const { return choiceBox_; }

  // "그림 저장" of chart n: PNG or PDF, written whole or not at all.
  void SaveChart(int number);
  // "양식 인쇄": a form workbook printed with the charts in its chart cells.
  void PrintForm();

  // Shows the print preview modally; tests replace the showing.
  std::function<void(ReportPreview&)> runPreview;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Refresh();
  void FillChoices();
  void DrawCharts();

  Kind kind_;
  scores::ScoreBook& book_;
  app::Workspace& workspace_;
  app::Prompter& prompter_;
  QComboBox* choiceBox_ = nullptr;
  std::map<int, QChartView*> views_;
  bool stale_ = true;
};

}  // namespace kestrova::ui
