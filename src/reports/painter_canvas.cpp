#include "reports/painter_canvas.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QString>

namespace kestrova::reports {

struct PainterCanvas::CachedFont {
  QFont font;
  QFontMetricsF metrics;
};

QColor QtColor(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

PainterCanvas::PainterCanvas(QPagedPaintDevice& device) : device_(device) {
  const QRectF paper = device.pageLayout().fullRect(QPageLayout::Millimeter);
  pageWidth_ = paper.width();
  pageHeight_ = paper.height();
  dotsPerMm_ = device.logicalDpiX() / 25.4;
  painter_.begin(&device);
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

PainterCanvas::~PainterCanvas() {
  if (painter_.isActive()) painter_.end();
}

bool PainterCanvas::Finish() { return painter_.isActive() && painter_.end(); }

const PainterCanvas::CachedFont& PainterCanvas::FontFor(const FontSpec& spec) const {
  std::string key = spec.name;
  key += '\0';
  key += std::to_string(spec.size);
  key += spec.bold ? 'B' : 'N';
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    QFont font(QString::fromStdString(spec.name));
    font.setPointSizeF(spec.size > 0 ? spec.size : 1);
    font.setBold(spec.bold);
    // Layouts rely on widths as measured, so no hinting may shift them.
    font.setHintingPreference(QFont::PreferNoHinting);
    auto cached = std::make_unique<CachedFont>(CachedFont{font, QFontMetricsF(font, &device_)});
    it = fonts_.emplace(std::move(key), std::move(cached)).first;
  }
  return *it->second;
}

double PainterCanvas::MeasureText(const FontSpec& font, std::string_view text) const {
  return FontFor(font).metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) /
         dotsPerMm_;
}

void PainterCanvas::DrawText(double x, double baseline, std::string_view text, const FontSpec& font) {
  const CachedFont& f = FontFor(font);
  painter_.setFont(f.font);
  painter_.setPen(QtColor(font.color));
  const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The Nanum fonts give the space the glyph of the control characters, so a
  // PDF reader would copy a drawn space as U+0001. Words are drawn one by one
  // at their measured places instead; readers put the spaces back from the
  // gaps.
  qsizetype start = 0;
  while (start < all.size()) {
    while (start < all.size() && all[start] == u' ') ++start;
    qsizetype end = start;
    while (end < all.size() && all[end] != u' ') ++end;
    if (end > start) {
      const double offset = start == 0 ? 0 : f.metrics.horizontalAdvance(all.left(start));
      painter_.drawText(QPointF(Dots(x) + offset, Dots(baseline)), all.mid(start, end - start));
    }
    start = end;
  }
}

QPen PainterCanvas::QtPen(const Pen& pen) const {
  if (pen.style == PenStyle::Clear) return QPen(Qt::NoPen);
  // Positive widths are device dots; -n is n hundredths of an inch.
  const double width = pen.width >= 0 ? pen.width : -pen.width * 0.254 * dotsPerMm_;
  QPen p(QtColor(pen.color));
  p.setWidthF(width);
  p.setCapStyle(Qt::SquareCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

void PainterCanvas::DrawRectangle(double x1, double y1, double x2, double y2, const Pen& pen, const Brush& brush) {
  painter_.setPen(QtPen(pen));
  painter_.setBrush(brush.clear ? QBrush(Qt::NoBrush) : QBrush(QtColor(brush.color)));
  painter_.drawRect(QRectF(QPointF(Dots(x1), Dots(y1)), QPointF(Dots(x2), Dots(y2))).normalized());
}

void PainterCanvas::DrawLine(double x1, double y1, double x2, double y2, const Pen& pen) {
  painter_.setPen(QtPen(pen));
  painter_.drawLine(QPointF(Dots(x1), Dots(y1)), QPointF(Dots(x2), Dots(y2)));
}

void PainterCanvas::DrawPicture(PictureKind, const ReportPicture& picture, double x1, double y1, double x2,
                                double y2) {
  painter_.drawImage(QRectF(QPointF(Dots(x1), Dots(y1)), QPointF(Dots(x2), Dots(y2))).normalized(), picture);
}

void PainterCanvas::StartPage() { device_.newPage(); }

}  // namespace kestrova::reports
