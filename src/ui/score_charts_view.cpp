/*
 * Shows the score charts of one subject or one recruitment group, with a choice box, a save button
 * per chart and a form print. For the Subjects kind the constructor builds three chart views (raw,
 * T-score, averages); for the Groups kind it builds one. DataChanged only marks the view stale,
 * and the redraw waits until the view is visible. Refresh then rebuilds the choices from the book,
 * writes the settled choice back into book_.chartSubject or book_.chartGroup, and replaces every
 * chart. Saving and printing build fresh charts from the book, so they follow the current choice.
 */
#include "ui/score_charts_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/save_as.h"
#include "reports/form_sheet.h"
#include "reports/print_form.h"
#include "scores/score_charts.h"
#include "text/atomic_file.h"
#include "ui/score_charts.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A proposed file name from data: no separators or other characters a file
// name cannot hold.
std::string FileNamePart(std::string name) {
  // Each separator, wildcard, quote or control byte below 0x20 becomes '_', e.g. "a/b:c" becomes
  // "a_b_c". Bytes of 0x80 and above, as in UTF-8 Hangul, are kept because of the unsigned cast.
  for (char& c : name)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20)
      c = '_';
  return name;
}

}  // namespace

ScoreChartsView::ScoreChartsView(Kind kind, scores::ScoreBook& book, app::Workspace& workspace,
                                 app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), kind_(kind), book_(book), workspace_(workspace), prompter_(prompter) {
  const bool subjects = kind_ == Kind::Subjects;
  setObjectName(subjects ? QStringLiteral("SubjectCharts") : QStringLiteral("GroupCharts"));
  // By default the preview runs as a modal dialog.
  runPreview = [](ReportPreview& preview) { preview.exec(); };

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(subjects ? QStringLiteral("과목:") : QStringLiteral("모집단위:"), this));
  choiceBox_ = new QComboBox(this);
  choiceBox_->setObjectName(subjects ? QStringLiteral("ChartSubjectBox") : QStringLiteral("ChartGroupBox"));
  choiceBox_->setMinimumContentsLength(16);
  choiceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bar->addWidget(choiceBox_);
  bar->addStretch(1);
  auto* print = ToolButton(QStringLiteral("ChartFormPrint"), QStringLiteral("양식 인쇄"), this);
  print->setToolTip(QStringLiteral("\"$TCHART_Chart1\" … \"$TCHART_Chart4\" 칸에 분포 그래프를 넣어 양식을 인쇄합니다."));
  bar->addWidget(print);
  connect(print, &QToolButton::clicked, this, &ScoreChartsView::PrintForm);
  // Item data holds the key, which for the empty group is an empty string. Writing the key into
  // the book makes saving and printing use the same choice.
  connect(choiceBox_, &QComboBox::activated, this, [this](int index) {
    const std::string choice = choiceBox_->itemData(index).toString().toStdString();
    (kind_ == Kind::Subjects ? book_.chartSubject : book_.chartGroup) = choice;
    DrawCharts();
  });

  auto* grid = new QGridLayout;
  // place captures the grid by reference and runs only inside this constructor.
  const auto place = [&](int number, int row, int col, int colSpan) {
    auto* cell = new QVBoxLayout;
    auto* save = ToolButton(QStringLiteral("SaveChart%1").arg(number), QStringLiteral("그림 저장"), this);
    connect(save, &QToolButton::clicked, this, [this, number] { SaveChart(number); });
    auto* view = new QChartView(this);
    view->setObjectName(QStringLiteral("Chart%1").arg(number));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 240);
    cell->addWidget(save, 0, Qt::AlignRight);
    cell->addWidget(view, 1);
    grid->addLayout(cell, row, col, 1, colSpan);
    // views_ is keyed by chart number; DrawCharts walks it and chartView looks numbers up in it.
    views_[number] = view;
  };
  if (subjects) {
    place(kRawChart, 0, 0, 1);
    place(kStandardChart, 0, 1, 1);
    place(kAverageChart, 1, 0, 2);
  } else {
    place(kGroupChart, 0, 0, 1);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(bar);
  layout->addLayout(grid, 1);
}

QChartView* ScoreChartsView::chartView(int number) const {
  const auto it = views_.find(number);
  return it == views_.end() ? nullptr : it->second;
}

void ScoreChartsView::DataChanged() {
  // Set even when hidden, so the next showEvent redraws.
  stale_ = true;
  if (isVisible()) Refresh();
}

void ScoreChartsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) Refresh();
}

void ScoreChartsView::Refresh() {
  stale_ = false;
  // The choices come first, because DrawCharts reads the choice they settle in the book.
  FillChoices();
  DrawCharts();
}

void ScoreChartsView::FillChoices() {
  std::vector<std::pair<QString, std::string>> items;  // shown text, key
  if (kind_ == Kind::Subjects) {
    for (const scores::ChartSubject& s : scores::ChartSubjects(book_)) items.emplace_back(Q(s.name), s.name);
  } else {
    for (const std::string& g : scores::ChartGroups(book_.finalSheet))
      items.emplace_back(g.empty() ? QStringLiteral("(모집단위 없음)") : Q(g), g);
  }
  std::string& chosen = kind_ == Kind::Subjects ? book_.chartSubject : book_.chartGroup;
  // Signals stay blocked while the box is cleared and refilled.
  const QSignalBlocker quiet(choiceBox_);
  choiceBox_->clear();
  int current = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    choiceBox_->addItem(items[i].first, Q(items[i].second));
    // When the same key appears twice, the later item wins. With no match the first item is
    // chosen.
    if (items[i].second == chosen) current = static_cast<int>(i);
  }
  // A choice no longer there (another year, another file) falls back to the
  // first, for the print too.
  chosen = items.empty() ? std::string() : items[static_cast<std::size_t>(current)].second;
  // An empty list leaves nothing selected.
  choiceBox_->setCurrentIndex(items.empty() ? -1 : current);
}

void ScoreChartsView::DrawCharts() {
  for (auto& [number, view] : views_) {
    QChart* old = view->chart();
    // Each view takes over a new chart built from the current book.
    view->setChart(MakeScoreChart(book_, number).release());
    delete old;  // the view gives up the chart it showed before
  }
}

void ScoreChartsView::SaveChart(int number) {
  std::string name;
  switch (number) {
    // E.g. "국어_원점수분포". With no subject chosen the name starts with '_', which is stripped below.
    case kRawChart: name = book_.chartSubject + "_원점수분포"; break;
    case kStandardChart: name = book_.chartSubject + "_조정점수분포"; break;
    case kGroupChart: name = book_.chartGroup + "_총점분포"; break;
    // Any other number, in practice kAverageChart, gets the averages name.
    default: name = "조정점수_평균분포"; break;
  }
  if (name.starts_with('_')) name.erase(0, 1);
  name = FileNamePart(name);
  // Builds one write callback per format. The chart is made again at write time, and empty bytes
  // raise a FileError so nothing is written. The PDF title is the proposed name.
  const auto writer = [this, number, name](bool pdf) {
    return [this, number, name, pdf](const std::filesystem::path& file) {
      const std::string bytes = pdf ? ChartPdfBytes(MakeScoreChart(book_, number), name)
                                    : ChartPngBytes(MakeScoreChart(book_, number));
      if (bytes.empty()) throw text::FileError("그래프를 그리지 못했습니다.");
      text::WriteFileAtomically(file, bytes);
      return app::WriteOutcome::Written;
    };
  };
  app::SaveWriters writers;
  writers.png = writer(false);
  writers.pdf = writer(true);
  app::SaveFileAs(prompter_, app::ChartSaveStyle(), name, writers);
}

void ScoreChartsView::PrintForm() {
  app::FileDialogRequest request;
  request.title = "인쇄 양식 선택";
  request.filter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx";
  request.filterIndex = 2;
  request.initialDir = workspace_.PrintSettingsDir() / "documentInfo";
  const auto chosen = prompter_.OpenFile(request);
  if (!chosen) return;
  const std::filesystem::path file = chosen->path;

  // The sheet is loaded before the print settings, so a bad form is reported first.
  auto sheet = std::make_unique<grid::SheetGrid>(0, 0);
  try {
    reports::LoadFormSheet(*sheet, file);
  } catch (const std::exception& e) {
    prompter_.Message("양식 파일을 읽지 못했습니다: " + file.filename().string() + "\n" + e.what(), "확인",
                      app::Prompter::Icon::Warning);
    return;
  }
  // A sheet with no rows or no columns has nothing to print.
  if (sheet->RowCount() == 0 || sheet->ColCount() == 0) {
    prompter_.Message("양식 파일의 첫 시트에 인쇄할 내용이 없습니다: " + file.filename().string(), "확인",
                      app::Prompter::Icon::Warning);
    return;
  }
  auto form = std::make_unique<reports::TprintForm1>(workspace_.PrintSettingsDir());
  try {
    form->LoadPrintLayout("");
  } catch (const std::exception& e) {
    prompter_.Message(std::string("인쇄 설정 파일을 읽지 못했습니다.\n") + e.what(), "확인",
                      app::Prompter::Icon::Warning);
    return;
  }
  {
    // The wait cursor lasts only while the four charts are drawn.
    WaitCursor busy;
    OfferScoreCharts(*form, book_);
  }
  // The job captures form and sheet by reference, so the preview must run and finish before
  // PrintForm returns, as runPreview does here.
  ReportPreview preview([&form, &sheet](reports::ReportCanvas& job) { form->PrintSheet(job, *sheet); },
                        Q(file.stem().string()), this);
  runPreview(preview);
}

}  // namespace kestrova::ui
