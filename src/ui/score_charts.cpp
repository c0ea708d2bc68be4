/*
 * Builds the four score charts with Qt Charts from figures that scores:: computes, and turns a
 * chart into a picture, PNG bytes or a one-page PDF. MakeScoreChart picks a builder by chart
 * number; each builder makes a titled chart with NewChart, adds stacked area bars with AddBars and
 * vertical marks with AddMark, and calls AddAxes last, because AddAxes binds only the series
 * already added. ChartStage lays a chart out off screen in a QChartView so ChartPicture and
 * ChartPdfBytes can render it at a fixed size. A chart is held by a unique_ptr until a view takes
 * it over.
 */
#include "ui/score_charts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "reports/print_form.h"
#include "scores/score_charts.h"
#include "text/number.h"

namespace kestrova::ui {
namespace {

using scores::Histogram;

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Rounds to two decimals before formatting, e.g. 71.236 becomes 7123.6, rounds to 7124 and prints
// as 71.24.
QString Number(double v) { return Q(text::FormatGeneral(std::round(v * 100) / 100)); }

// A bar's sides stay this share of its width inside its bin, so that
// neighbouring bars stand apart.
constexpr double kBarGap = 0.06;

// One histogram of a stack; bins must stay alive for the AddBars call that reads it.
struct Layer {
  const Histogram* bins;
  QString name;
  QColor color;
};

// Histograms stacked bin by bin, each an area between its own tops and the
// tops of the layers below it.
void AddBars(QChart& chart, const std::vector<Layer>& layers) {
  // The first layer's histogram gives the edges and the bin count for every layer, so each later
  // layer must have at least as many counts as the first has bins.
  if (layers.empty() || layers.front().bins->counts.empty()) return;
  const Histogram& shape = *layers.front().bins;
  // Running top of each bin over the layers drawn so far; a layer starts where the layers below it
  // end.
  std::vector<int> base(shape.counts.size(), 0);
  for (const Layer& layer : layers) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    QList<QPointF> up, down;
    for (int i = 0; i < shape.Bins(); ++i) {
      // With a bin width of 5, each side is pulled in by 5 × 0.06 = 0.3, so a bar covers 4.4 of
      // its bin.
      const double a = shape.Edge(i) + shape.width * kBarGap, b = shape.Edge(i + 1) - shape.width * kBarGap;
      const double y0 = base[static_cast<std::size_t>(i)];
      const double y1 = y0 + layer.bins->counts[static_cast<std::size_t>(i)];
      // The upper edge goes up the bar's left side, across its top and down its right side; the
      // lower edge runs along the base. Between two bars both edges join the same points, so the
      // gaps enclose no area.
      up << QPointF(a, y0) << QPointF(a, y1) << QPointF(b, y1) << QPointF(b, y0);
      down << QPointF(a, y0) << QPointF(b, y0);
      // Counts are whole, so y1 is whole and the cast keeps it exactly.
      base[static_cast<std::size_t>(i)] = static_cast<int>(y1);
    }
    upper->replace(up);
    lower->replace(down);
    auto* area = new QAreaSeries(upper, lower);
    // The area series does not own its edges: they go with it.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(layer.name);
    area->setColor(layer.color);
    // No outline: the bars stand apart by their gaps, and a layer's empty
    // bins leave no line behind.
    area->setPen(Qt::NoPen);
    // The chart takes ownership of the area series, and through the parents set above, of both
    // edges.
    chart.addSeries(area);
  }
}

// x is in axis units, width is the pen width, and inLegend set to false hides the mark's legend
// entry.
struct Mark {
  double x;
  QString name;
  QColor color;
  Qt::PenStyle style;
  int width;
  bool inLegend = true;
};

// A vertical line over the whole height of the plot.
void AddMark(QChart& chart, const Mark& m, double top) {
  // The line runs from 0 to the top the caller passes, which is the same value AddAxes gives the y
  // axis, so it reaches the plot's top.
  auto* line = new QLineSeries;
  line->append(m.x, 0);
  line->append(m.x, top);
  line->setName(m.name);
  QPen pen(m.color);
  pen.setStyle(m.style);
  pen.setWidth(m.width);
  line->setPen(pen);
  chart.addSeries(line);
  // Used for the second standard-deviation line, so that the pair shares a single legend entry.
  if (!m.inLegend)
    for (QLegendMarker* marker : chart.legend()->markers(line)) marker->setVisible(false);
}

// The mean and one standard deviation either side of it.
std::vector<Mark> SpreadMarks(const scores::Spread& s) {
  // No people means no mean to mark.
  if (s.count == 0) return {};
  const QColor colour(150, 20, 20);
  std::vector<Mark> marks{{s.mean, QStringLiteral("평균 %1").arg(Number(s.mean)), colour, Qt::SolidLine, 2}};
  // With sd 0 both dashed lines would lie on the mean, so they are left out. For mean 62.5 and sd
  // 8.25 they fall at 54.25 and 70.75.
  if (s.sd > 0) {
    const QString name = QStringLiteral("±1 표준편차 (%1)").arg(Number(s.sd));
    marks.push_back({s.mean - s.sd, name, colour, Qt::DashLine, 1});
    marks.push_back({s.mean + s.sd, name, colour, Qt::DashLine, 1, false});
  }
  return marks;
}

// The failing lines sit at the fixed limits from scores, and their legend text names the limit.
Mark SubjectFailLine() {
  return {scores::kSubjectFailLine, QStringLiteral("과목과락 %1").arg(scores::kSubjectFailLine), QColor(230, 120, 0),
          Qt::DashDotLine, 2};
}
Mark AverageFailLine() {
  return {scores::kAverageFailLine, QStringLiteral("평균과락 %1").arg(scores::kAverageFailLine), QColor(210, 0, 0),
          Qt::DashDotLine, 2};
}

// Axes over the bins and every mark; counts start at 0.
void AddAxes(QChart& chart, const Histogram& bins, int peak, const std::vector<Mark>& marks, const QString& xTitle) {
  // An empty histogram gets a 0 to 100 axis. Marks outside the bins widen it: bins from 50 to 90
  // with a fail line at 40 give 40 to 90, padded by 2% of 50 to 39 to 91.
  double low = bins.counts.empty() ? 0 : bins.low, high = bins.counts.empty() ? 100 : bins.High();
  for (const Mark& m : marks) {
    low = std::min(low, m.x);
    high = std::max(high, m.x);
  }
  const double pad = (high - low) * 0.02;
  auto* x = new QValueAxis;
  x->setRange(low - pad, high + pad);
  x->setTitleText(xTitle);
  x->setLabelFormat("%.4g");
  // Ticks on the bins' edges, about ten of them.
  const double step = bins.counts.empty() ? 10 : bins.width * std::ceil(bins.Bins() / 10.0);
  x->setTickType(QValueAxis::TicksDynamic);
  x->setTickAnchor(bins.counts.empty() ? 0 : bins.low);
  x->setTickInterval(step);
  auto* y = new QValueAxis;
  // Leaves 10% headroom, e.g. a peak of 17 gives ceil(18.7) = 19. A peak of 0 still gives a top of
  // 1, so the range never collapses.
  const double top = std::max(1.0, std::ceil(peak * 1.1));
  y->setRange(0, top);
  y->setTitleText(QStringLiteral("인원(명)"));
  y->setLabelFormat("%d");
  // Whole people only.
  y->setTickType(QValueAxis::TicksDynamic);
  y->setTickAnchor(0);
  // The interval from BinWidthFor is rounded up and kept at 1 or more, so the labels are always
  // whole people.
  y->setTickInterval(std::max(1.0, std::ceil(scores::BinWidthFor(0, top, 6))));
  chart.addAxis(x, Qt::AlignBottom);
  chart.addAxis(y, Qt::AlignLeft);
  // Only the series already on the chart get the axes, so bars and marks must be added before this
  // call.
  for (QAbstractSeries* s : chart.series()) {
    s->attachAxis(x);
    s->attachAxis(y);
  }
}

// Every chart is bold-titled one point above the default, drawn without animation, with its legend
// below.
std::unique_ptr<QChart> NewChart(const QString& title) {
  auto chart = std::make_unique<QChart>();
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  QFont font = chart->titleFont();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 1);
  chart->setTitleFont(font);
  return chart;
}

// One histogram with its spread and failing lines.
std::unique_ptr<QChart> HistogramChart(const QString& what, const Histogram& bins, const scores::Spread& spread,
                                       std::vector<Mark> lines, const QString& xTitle, const QString& empty) {
  // With no data the chart keeps only its title and axes. A peak of 0 gives a y axis from 0 to 1,
  // and the failing lines still widen the x range even though they are not drawn.
  if (spread.count == 0) {
    auto chart = NewChart(what + QStringLiteral(": ") + empty);
    AddAxes(*chart, bins, 0, lines, xTitle);
    return chart;
  }
  auto chart = NewChart(QStringLiteral("%1 — %2명, 평균 %3, 표준편차 %4")
                            .arg(what)
                            .arg(spread.count)
                            .arg(Number(spread.mean), Number(spread.sd)));
  AddBars(*chart, {{&bins, QStringLiteral("인원"), QColor(70, 120, 190)}});
  std::vector<Mark> marks = SpreadMarks(spread);
  // Spread marks come before the failing lines, and the legend lists them in that order.
  marks.insert(marks.end(), lines.begin(), lines.end());
  // Computed the same way as in AddAxes, so the marks end exactly at the axis top.
  const double top = std::max(1.0, std::ceil(bins.Peak() * 1.1));
  for (const Mark& m : marks) AddMark(*chart, m, top);
  AddAxes(*chart, bins, bins.Peak(), marks, xTitle);
  return chart;
}

// figures is empty when the book has no subject to chart; the placeholder then uses an empty
// histogram and a default spread.
std::unique_ptr<QChart> SubjectChart(const scores::ScoreBook& book, bool standard) {
  const auto figures = scores::SubjectChartOf(book, book.chartSubject);
  const std::vector<Mark> lines{SubjectFailLine(), AverageFailLine()};
  if (!figures) {
    const QString what = standard ? QStringLiteral("과목별 조정점수 분포") : QStringLiteral("과목별 원점수 분포");
    return HistogramChart(what, {}, {}, lines, {}, QStringLiteral("원점수를 불러오세요"));
  }
  const QString name = Q(figures->subject.name);
  if (!standard)
    return HistogramChart(name + QStringLiteral(" 원점수"), figures->raw, figures->rawSpread, lines,
                          QStringLiteral("원점수"), QStringLiteral("점수가 없습니다"));
  // Without T-scores, the title tells an elective subject to compute them and says a required
  // subject has none.
  return HistogramChart(name + QStringLiteral(" 조정점수(T점수)"), figures->standard, figures->standardSpread, lines,
                        QStringLiteral("조정점수(T점수)"),
                        figures->subject.elective ? QStringLiteral("조정점수를 산출하세요")
                                                  : QStringLiteral("필수과목은 조정점수가 없습니다"));
}

std::unique_ptr<QChart> AverageChart(const scores::ScoreBook& book) {
  const scores::AverageChart figures = scores::AverageChartOf(book);
  return HistogramChart(QStringLiteral("조정점수 평균"), figures.bins, figures.spread, {AverageFailLine()},
                        QStringLiteral("평균"), QStringLiteral("조정점수를 산출하세요"));
}

// The empty group, which holds rows with no recruitment unit, gets a readable placeholder name.
QString GroupName(const std::string& group) { return group.empty() ? QStringLiteral("(모집단위 없음)") : Q(group); }

std::unique_ptr<QChart> GroupChart(const scores::ScoreBook& book) {
  // The chosen group, or else the final sheet's first group. It stays empty when the sheet has no
  // groups.
  std::string group = book.chartGroup;
  if (group.empty()) {
    const auto groups = scores::ChartGroups(book.finalSheet);
    if (!groups.empty()) group = groups.front();
  }
  const scores::GroupChart g = scores::GroupChartOf(book.finalSheet, book.quota, group);
  const QString what = GroupName(group) + QStringLiteral(" 총점");
  if (g.applicants == 0) {
    auto chart = NewChart(what + QStringLiteral(": 최종점수를 산출하세요"));
    AddAxes(*chart, {}, 0, {}, QStringLiteral("총점"));
    return chart;
  }
  // The number of places goes through Number, so a fractional quota prints with at most two
  // decimals.
  QString title = QStringLiteral("%1 — %2명, 모집 %3명, 합격 %4명").arg(what).arg(g.applicants).arg(Number(g.places)).arg(g.passers);
  if (g.cut) title += QStringLiteral(", 합격선 %1").arg(Number(*g.cut));
  auto chart = NewChart(title);
  // Stacked from the bottom as passed, failed, eliminated. The passed histogram gives the shape,
  // so the other two must have at least as many bins.
  AddBars(*chart, {{&g.passed, QStringLiteral("합격"), QColor(60, 160, 80)},
                   {&g.failed, QStringLiteral("불합격"), QColor(160, 160, 170)},
                   {&g.eliminated, QStringLiteral("불합격(과락)"), QColor(220, 150, 150)}});
  std::vector<Mark> marks = SpreadMarks(g.spread);
  if (g.cut) marks.push_back({*g.cut, QStringLiteral("합격선 %1").arg(Number(*g.cut)), QColor(0, 70, 200), Qt::SolidLine, 3});
  // Bars stack, so the peak is the largest per-bin total, e.g. 5 passed + 3 failed + 1 eliminated
  // = 9.
  int peak = 0;
  for (int i = 0; i < g.passed.Bins(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    peak = std::max(peak, g.passed.counts[k] + g.failed.counts[k] + g.eliminated.counts[k]);
  }
  const double top = std::max(1.0, std::ceil(peak * 1.1));
  for (const Mark& m : marks) AddMark(*chart, m, top);
  AddAxes(*chart, g.passed, peak, marks, QStringLiteral("총점"));
  return chart;
}

// A view that lays the chart out at the size asked, never on screen.
class ChartStage {
 public:
  // WA_DontShowOnScreen lets show() lay the view out without a window appearing.
  ChartStage(std::unique_ptr<QChart> chart, QSize size) {
    view_.setAttribute(Qt::WA_DontShowOnScreen);
    view_.setRenderHint(QPainter::Antialiasing);
    QChart* blank = view_.chart();
    view_.setChart(chart.release());  // the view owns it now
    delete blank;                     // and gives up the one it made itself
    view_.resize(size);
    view_.show();
    // The chart lays itself out on posted requests; take them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  QChart& chart() { return *view_.chart(); }
  QChartView& view() { return view_; }

 private:
  QChartView view_;
};

}  // namespace

// Numbers 1 to 4 pick a chart. Any other number gives null, which ChartPicture, ChartPngBytes and
// ChartPdfBytes turn into an empty result.
std::unique_ptr<QChart> MakeScoreChart(const scores::ScoreBook& book, int number) {
  switch (number) {
    case kRawChart: return SubjectChart(book, false);
    case kStandardChart: return SubjectChart(book, true);
    case kGroupChart: return GroupChart(book);
    case kAverageChart: return AverageChart(book);
    default: return nullptr;
  }
}

// A null chart gives a null image. The picture is filled white first because a new RGB32 image has
// no set contents.
QImage ChartPicture(std::unique_ptr<QChart> chart, QSize size) {
  if (!chart) return {};
  ChartStage stage(std::move(chart), size);
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  stage.view().render(&painter);
  return picture;
}

std::string ChartPngBytes(std::unique_ptr<QChart> chart) {
  const QImage picture = ChartPicture(std::move(chart));
  // A null picture or a failed PNG encoding both give an empty string, which callers treat as
  // failure.
  if (picture.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return {};
  return bytes.toStdString();
}

std::string ChartPdfBytes(std::unique_ptr<QChart> chart, const std::string& title) {
  if (!chart) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
    writer.setCreator(QStringLiteral("Kestrova"));
    writer.setTitle(Q(title));
    // At 300 dpi, the landscape A4 page less 10 mm margins is about 3272 × 2244 device pixels.
    writer.setResolution(300);
    // Laid out at the picture size, so the PDF shows the same arrangement as the PNG.
    ChartStage stage(std::move(chart), kChartPictureSize);
    QPainter painter;
    // If painting cannot begin, the result is empty rather than a partial file.
    if (!painter.begin(&writer)) return {};
    painter.setRenderHint(QPainter::Antialiasing);
    // The chart as drawn on screen, scaled into the page: lines and texts
    // stay vector drawing.
    const QRect page = painter.viewport();
    const QRectF source = stage.chart().geometry();
    // A 1600 × 1000 chart scaled into about 3272 × 2244 is bounded by the width, giving about 3272
    // × 2045.
    const QSizeF fit = source.size().scaled(page.size(), Qt::KeepAspectRatio);
    // Anchored at the page's top left; any space left over stays below.
    const QRectF target(page.left(), page.top(), fit.width(), fit.height());
    stage.chart().scene()->render(&painter, target, source);
    if (!painter.end()) return {};
  }
  buffer.close();
  return bytes.toStdString();
}

void OfferScoreCharts(reports::TprintForm1& form, const scores::ScoreBook& book) {
  // Index n − 1 holds the picture for chart n, matching the form's Chart1 to Chart4.
  QImage* pictures[kChartCount] = {&form.Chart1, &form.Chart2, &form.Chart3, &form.Chart4};
  for (int n = 1; n <= kChartCount; ++n) *pictures[n - 1] = ChartPicture(MakeScoreChart(book, n));
}

}  // namespace kestrova::ui
