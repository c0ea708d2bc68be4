#include "reports/painter_canvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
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
  if (!painter_.isActive()) return;
  FlushLines();
  painter_.end();
}

bool PainterCanvas::Finish() {
  if (!painter_.isActive()) return false;
  FlushLines();
  return painter_.end();
}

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
  FlushLines();
  const CachedFont& f = FontFor(font);
  painter_.setFont(f.font);
  // Text takes only the pen's colour; keeping the rest of the line pen
  // spares the PDF a change of line state before and after every text.
  QPen pen = painter_.pen();
  if (pen.style() == Qt::NoPen) pen = QtPen(Pen{});
  pen.setColor(QtColor(font.color));
  painter_.setPen(pen);
  // The Nanum fonts give the space the glyph of the control characters, so a
  // PDF reader would copy a drawn space as U+0001. The text is laid out
  // whole and drawn without its space glyphs; readers put the spaces back
  // from the gaps.
  QTextLayout layout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), f.font, &device_);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e6);
  layout.endLayout();
  const QPointF origin(Dots(x), Dots(baseline) - line.ascent());
  for (QGlyphRun run : layout.glyphRuns()) {
    const QList<quint32> spaces = run.rawFont().glyphIndexesForString(QStringLiteral(" "));
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    QList<quint32> keptGlyphs;
    QList<QPointF> keptPositions;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      if (spaces.contains(glyphs[i])) continue;
      keptGlyphs.push_back(glyphs[i]);
      keptPositions.push_back(positions[i]);
    }
    if (keptGlyphs.isEmpty()) continue;
    run.setGlyphIndexes(keptGlyphs);
    run.setPositions(keptPositions);
    painter_.drawGlyphRun(origin, run);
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
  FlushLines();
  painter_.setPen(QtPen(pen));
  painter_.setBrush(brush.clear ? QBrush(Qt::NoBrush) : QBrush(QtColor(brush.color)));
  painter_.drawRect(QRectF(QPointF(Dots(x1), Dots(y1)), QPointF(Dots(x2), Dots(y2))).normalized());
}

void PainterCanvas::DrawLine(double x1, double y1, double x2, double y2, const Pen& pen) {
  if (!lines_.isEmpty() && !(pen == linePen_)) FlushLines();
  linePen_ = pen;
  const QPointF from(Dots(x1), Dots(y1)), to(Dots(x2), Dots(y2));
  if (lines_.isEmpty() || lines_.currentPosition() != from) lines_.moveTo(from);
  lines_.lineTo(to);
}

void PainterCanvas::FlushLines() {
  if (lines_.isEmpty()) return;
  painter_.setPen(QtPen(linePen_));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPath(lines_);
  lines_.clear();
}

void PainterCanvas::DrawPicture(PictureKind, const ReportPicture& picture, double x1, double y1, double x2,
                                double y2) {
  FlushLines();
  painter_.drawImage(QRectF(QPointF(Dots(x1), Dots(y1)), QPointF(Dots(x2), Dots(y2))).normalized(), picture);
}

void PainterCanvas::StartPage() {
  FlushLines();
  device_.newPage();
}

}  // namespace kestrova::reports
