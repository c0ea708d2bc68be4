// A PDF document built in memory and written whole: nothing is on disk until
// Save, and Save goes through a temporary file renamed over the target, so a
// failed print never leaves a half-written PDF. Needs a QGuiApplication (the
// offscreen platform will do) for the fonts.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfWriter>

#include <filesystem>
#include <memory>
#include <string_view>

#include "reports/painter_canvas.h"

namespace kestrova::reports {

class PdfDocument {
 public:
  // A4 portrait, no page margins (the layout has its own).
  explicit PdfDocument(std::string_view title = {});
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  ReportCanvas& Canvas() { return *canvas_; }
  // Ends the document and writes it; throws text::FileError when the file
  // cannot be written (the old file, if any, stays). Once only.
  void Save(const std::filesystem::path& file);

 private:
  QByteArray bytes_;
  QBuffer buffer_;
  QPdfWriter writer_;
  std::unique_ptr<PainterCanvas> canvas_;
};

}  // namespace kestrova::reports
