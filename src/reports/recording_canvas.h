// A canvas that draws nothing and keeps every mark with its coordinates, so
// that tests can state where the engine put each line, box and text. Text
// widths follow a fixed-width font: half the font height per CP949 byte (a
// Hangul syllable is as wide as it is high, a digit half that).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_canvas.h"

namespace kestrova::reports {

struct CanvasCall {
  enum class Kind { Text, Rectangle, Line, Picture, Chart, NewPage };
  Kind kind = Kind::Text;
  int page = 1;  // the page the mark is on
  // Text: x1 the left end, x2 the right end, y1 = y2 the baseline.
  // Rectangle, picture, chart: the corners. Line: from (x1, y1) to (x2, y2).
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
  FontSpec font;
  Pen pen;
  Brush brush;
  std::int64_t picture = 0;  // QImage::cacheKey() of the picture drawn
};

class RecordingCanvas : public ReportCanvas {
 public:
  explicit RecordingCanvas(double pageWidth = 210, double pageHeight = 297)
      : pageWidth_(pageWidth), pageHeight_(pageHeight) {}

  double PageWidth() const override { return pageWidth_; }
  double PageHeight() const override { return pageHeight_; }

  const std::vector<CanvasCall>& Calls() const { return calls_; }
  std::vector<CanvasCall> CallsOf(CanvasCall::Kind kind) const;
  // The text marks, in the order printed.
  std::vector<CanvasCall> Texts() const { return CallsOf(CanvasCall::Kind::Text); }
  // The first text mark with exactly this text; null when none.
  const CanvasCall* FindText(std::string_view text) const;

 protected:
  double MeasureText(const FontSpec& font, std::string_view text) const override;
  void DrawText(double x, double baseline, std::string_view text, const FontSpec& font) override;
  void DrawRectangle(double x1, double y1, double x2, double y2, const Pen& pen, const Brush& brush) override;
  void DrawLine(double x1, double y1, double x2, double y2, const Pen& pen) override;
  void DrawPicture(PictureKind kind, const ReportPicture& picture, double x1, double y1, double x2,
                   double y2) override;
  void StartPage() override;

 private:
  CanvasCall Mark(CanvasCall::Kind kind, double x1, double y1, double x2, double y2) const;
  double pageWidth_, pageHeight_;
  int page_ = 1;
  std::vector<CanvasCall> calls_;
};

}  // namespace kestrova::reports
