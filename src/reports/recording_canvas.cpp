/*
 * Implements the recording back end. Each primitive that the ReportCanvas base forwards becomes a
 * CanvasCall built by Mark. The call is stamped with the current page and appended to calls_ in
 * drawing order. StartPage raises the page counter before it records its own marker, so the
 * NewPage call and every mark after it carry the new page number. The query methods only scan
 * calls_ and never change it.
 */
#include "reports/recording_canvas.h"

#include "text/encoding.h"

namespace kestrova::reports {

std::vector<CanvasCall> RecordingCanvas::CallsOf(CanvasCall::Kind kind) const {
  std::vector<CanvasCall> found;
  for (const CanvasCall& call : calls_)
    if (call.kind == kind) found.push_back(call);
  return found;
}

// The result points into calls_, so a later draw call that makes the vector grow can invalidate
// it.
const CanvasCall* RecordingCanvas::FindText(std::string_view text) const {
  for (const CanvasCall& call : calls_)
    if (call.kind == CanvasCall::Kind::Text && call.text == text) return &call;
  return nullptr;
}

double RecordingCanvas::MeasureText(const FontSpec& font, std::string_view text) const {
  // For a 9-point font the height is 9 × 25.4 / 72 = 3.175 mm, so each byte is 1.5875 mm wide and
  // "abc" measures 4.7625 mm.
  return static_cast<double>(text::Cp949Length(text)) * FontHeightMm(font.size) / 2;
}

CanvasCall RecordingCanvas::Mark(CanvasCall::Kind kind, double x1, double y1, double x2, double y2) const {
  CanvasCall call;
  call.kind = kind;
  call.page = page_;
  call.x1 = x1, call.y1 = y1, call.x2 = x2, call.y2 = y2;
  return call;
}

void RecordingCanvas::DrawText(double x, double baseline, std::string_view text, const FontSpec& font) {
  CanvasCall call = Mark(CanvasCall::Kind::Text, x, baseline, x + MeasureText(font, text), baseline);
  call.text = std::string(text);
  call.font = font;
  calls_.push_back(std::move(call));
}

void RecordingCanvas::DrawRectangle(double x1, double y1, double x2, double y2, const Pen& pen, const Brush& brush) {
  CanvasCall call = Mark(CanvasCall::Kind::Rectangle, x1, y1, x2, y2);
  call.pen = pen;
  call.brush = brush;
  calls_.push_back(std::move(call));
}

void RecordingCanvas::DrawLine(double x1, double y1, double x2, double y2, const Pen& pen) {
  CanvasCall call = Mark(CanvasCall::Kind::Line, x1, y1, x2, y2);
  call.pen = pen;
  calls_.push_back(std::move(call));
}

void RecordingCanvas::DrawPicture(PictureKind kind, const ReportPicture& picture, double x1, double y1, double x2,
                                  double y2) {
  CanvasCall call =
      Mark(kind == PictureKind::Chart ? CanvasCall::Kind::Chart : CanvasCall::Kind::Picture, x1, y1, x2, y2);
  call.picture = picture.cacheKey();
  calls_.push_back(std::move(call));
}

void RecordingCanvas::StartPage() {
  ++page_;
  calls_.push_back(Mark(CanvasCall::Kind::NewPage, 0, 0, 0, 0));
}

}  // namespace kestrova::reports
