// ReportCanvas: what the layout engine needs from a page-description back end,
// in millimetres. The base class keeps the drawing state (current position,
// font, pen, brush, line height) so that every back end behaves alike; a back
// end supplies only measuring and the primitive marks.
//
// Colours are 24-bit blue-green-red values as the sheets keep them (0x0000FF
// is red). Pen widths follow the print platform's convention: a positive
// width is in device dots, -n is n hundredths of an inch.
#pragma once

#include <QImage>

#include <string>
#include <string_view>

#include "grid/sheet_grid.h"

namespace kestrova::reports {

using Color = grid::Color;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kRed = 0x0000FF;
inline constexpr Color kGreen = 0x008000;
inline constexpr Color kBlue = 0xFF0000;
// "No colour": a cell colour of this value counts as white, and as the
// no-print colour it switches that rule off.
inline constexpr Color kNoColor = 0x1FFFFFFF;

// Pictures (the logo, charts) are images; a null image is "none".
using ReportPicture = QImage;

enum class PenStyle { Solid, Clear };

struct Pen {
  Color color = kBlack;
  PenStyle style = PenStyle::Solid;
  int width = -1;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  Color color = kWhite;
  bool clear = false;
  bool operator==(const Brush&) const = default;
};

struct FontSpec {
  std::string name = "굴림체";
  int size = 9;  // points; 0 or less prints nothing
  bool bold = false;
  Color color = kBlack;
  bool operator==(const FontSpec&) const = default;
};

// Height of a font of `points` in millimetres: the em, as the platform
// reports a font's height.
inline double FontHeightMm(int points) { return points > 0 ? points * 25.4 / 72.0 : 0.0; }

class ReportCanvas {
 public:
  virtual ~ReportCanvas() = default;

  // The engine works in millimetres only; kept so that the calls read as the
  // platform's.
  void SetUnitsMillimetres() {}

  // Full paper size in the job's orientation.
  virtual double PageWidth() const = 0;
  virtual double PageHeight() const = 0;

  // Text is printed with its baseline at the current y; after printing, the
  // current x is the end of the printed text.
  double YPos() const { return y_; }
  void SetYPos(double y) { y_ = y; }
  double XPos() const { return x_; }
  void SetXPos(double x) { x_ = x; }
  double LineHeight() const { return lineHeight_; }
  void SetLineHeight(double h) { lineHeight_ = h; }

  // An empty name keeps the current one.
  void SetFont(std::string_view name, int size);
  void SetFontName(std::string_view name);
  void SetFontSize(int size) { font_.size = size; }
  void SetFontColor(Color c) { font_.color = c; }
  void SetBold(bool bold) { font_.bold = bold; }
  const FontSpec& Font() const { return font_; }
  int FontSize() const { return font_.size; }
  const std::string& FontName() const { return font_.name; }
  double FontHeight() const { return FontHeightMm(font_.size); }
  double TextWidth(std::string_view text) const;

  void PrintLeft(std::string_view text, double x);
  void PrintCenter(std::string_view text, double x);
  void PrintRight(std::string_view text, double x);
  void PrintXY(double x, double y, std::string_view text);

  void SetPen(Color color, PenStyle style, int width) { pen_ = {color, style, width}; }
  void SetPenWidth(int width) { pen_.width = width; }
  const Pen& CurrentPen() const { return pen_; }
  void SetBrushColor(Color c) { brush_ = {c, false}; }
  void SetBrushClear() { brush_.clear = true; }
  const Brush& CurrentBrush() const { return brush_; }

  // Filled with the brush and outlined with the pen.
  void Rectangle(double x1, double y1, double x2, double y2);
  void MoveTo(double x, double y) { penX_ = x, penY_ = y; }
  void LineTo(double x, double y);
  void StretchDraw(const ReportPicture& picture, double x1, double y1, double x2, double y2);
  void DrawChart(const ReportPicture& chart, double x1, double y1, double x2, double y2);

  // The current y returns to the top of the paper.
  void NewPage();
  void ClearTabs() {}  // no tab stops are ever set

  // Pages started so far, the first one included.
  int PageCount() const { return pages_; }

 protected:
  enum class PictureKind { Picture, Chart };
  virtual double MeasureText(const FontSpec& font, std::string_view text) const = 0;
  virtual void DrawText(double x, double baseline, std::string_view text, const FontSpec& font) = 0;
  virtual void DrawRectangle(double x1, double y1, double x2, double y2, const Pen& pen, const Brush& brush) = 0;
  virtual void DrawLine(double x1, double y1, double x2, double y2, const Pen& pen) = 0;
  virtual void DrawPicture(PictureKind kind, const ReportPicture& picture, double x1, double y1, double x2,
                           double y2) = 0;
  virtual void StartPage() = 0;

 private:
  double x_ = 0, y_ = 0, lineHeight_ = 0;
  double penX_ = 0, penY_ = 0;
  FontSpec font_;
  Pen pen_;
  Brush brush_;
  int pages_ = 1;
};

}  // namespace kestrova::reports
