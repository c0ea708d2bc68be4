// The canvas on a paged Qt device: a QPdfWriter for PDF files, a QPrinter
// for paper and the print preview. Millimetres become device units, fonts
// are chosen by name (the Windows Korean names resolve to Nanum through the
// font aliases) and embedded by the PDF writer as subsets.
#pragma once

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <string>
#include <unordered_map>

#include "reports/report_canvas.h"

namespace kestrova::reports {

class PainterCanvas : public ReportCanvas {
 public:
  // Paints on the device from its paper's top-left corner: the device's page
  // margins must be 0 (QPdfWriter) or its full page used (QPrinter). Begins
  // painting; false from Active() when the device refused.
  explicit PainterCanvas(QPagedPaintDevice& device);
  ~PainterCanvas() override;

  bool Active() const { return painter_.isActive(); }
  // Ends painting (a PDF is complete only after this); false on failure.
  bool Finish();

  double PageWidth() const override { return pageWidth_; }
  double PageHeight() const override { return pageHeight_; }

 protected:
  double MeasureText(const FontSpec& font, std::string_view text) const override;
  void DrawText(double x, double baseline, std::string_view text, const FontSpec& font) override;
  void DrawRectangle(double x1, double y1, double x2, double y2, const Pen& pen, const Brush& brush) override;
  void DrawLine(double x1, double y1, double x2, double y2, const Pen& pen) override;
  void DrawPicture(PictureKind kind, const ReportPicture& picture, double x1, double y1, double x2,
                   double y2) override;
  void StartPage() override;

 private:
  struct CachedFont;
  const CachedFont& FontFor(const FontSpec& font) const;
  QPen QtPen(const Pen& pen) const;
  double Dots(double mm) const { return mm * dotsPerMm_; }
  // Lines in a row with the same pen are stroked as one path, joined where
  // one ends at the next one's start (a box's four edges become one
  // outline): the same marks in a fraction of the PDF's bytes. Flushed
  // before anything else is drawn, so that the order of marks stays.
  void FlushLines();

  QPainterPath lines_;
  Pen linePen_;

  QPagedPaintDevice& device_;
  QPainter painter_;
  double dotsPerMm_ = 1;
  double pageWidth_ = 210, pageHeight_ = 297;
  mutable std::unordered_map<std::string, std::unique_ptr<CachedFont>> fonts_;
};

// The colour of a sheet (blue-green-red) for Qt.
QColor QtColor(Color c);

}  // namespace kestrova::reports
