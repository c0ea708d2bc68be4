/*
 * Keeps the shared drawing state and turns each high-level call into at most one protected
 * primitive of the back end. Calls that would draw nothing are skipped: empty text, a font size of
 * zero or less, a rectangle with a clear pen and a clear brush, a line with a clear pen, or a null
 * picture. The text and pen positions still move when a mark is skipped.
 */
#include "reports/report_canvas.h"

namespace kestrova::reports {

void ReportCanvas::SetFont(std::string_view name, int size) {
  SetFontName(name);
  font_.size = size;
}

void ReportCanvas::SetFontName(std::string_view name) {
  if (!name.empty()) font_.name = std::string(name);
}

double ReportCanvas::TextWidth(std::string_view text) const {
  return text.empty() || font_.size <= 0 ? 0.0 : MeasureText(font_, text);
}

void ReportCanvas::PrintLeft(std::string_view text, double x) {
  if (!text.empty() && font_.size > 0) DrawText(x, y_, text, font_);
  x_ = x + TextWidth(text);
}

void ReportCanvas::PrintCenter(std::string_view text, double x) {
  const double w = TextWidth(text);
  if (!text.empty() && font_.size > 0) DrawText(x - w / 2, y_, text, font_);
  // Centred on x = 100 with a width of 20, the text is drawn from 90 and the current x becomes
  // 110.
  x_ = x + w / 2;
}

void ReportCanvas::PrintRight(std::string_view text, double x) {
  const double w = TextWidth(text);
  if (!text.empty() && font_.size > 0) DrawText(x - w, y_, text, font_);
  // The current x stays at the right edge the text was aligned to.
  x_ = x;
}

void ReportCanvas::PrintXY(double x, double y, std::string_view text) {
  y_ = y;
  PrintLeft(text, x);
}

void ReportCanvas::Rectangle(double x1, double y1, double x2, double y2) {
  if (pen_.style == PenStyle::Clear && brush_.clear) return;
  DrawRectangle(x1, y1, x2, y2, pen_, brush_);
}

void ReportCanvas::LineTo(double x, double y) {
  if (pen_.style != PenStyle::Clear) DrawLine(penX_, penY_, x, y, pen_);
  penX_ = x, penY_ = y;
}

void ReportCanvas::StretchDraw(const ReportPicture& picture, double x1, double y1, double x2, double y2) {
  if (!picture.isNull()) DrawPicture(PictureKind::Picture, picture, x1, y1, x2, y2);
}

void ReportCanvas::DrawChart(const ReportPicture& chart, double x1, double y1, double x2, double y2) {
  if (!chart.isNull()) DrawPicture(PictureKind::Chart, chart, x1, y1, x2, y2);
}

void ReportCanvas::NewPage() {
  // The back end learns of the page first; pages_ starts at 1, so it counts the first page too.
  StartPage();
  ++pages_;
  y_ = 0;
  x_ = 0;
}

}  // namespace kestrova::reports
