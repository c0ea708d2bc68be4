/*
 * Turns an image file into the viewer's picture. ZoomedSize scales the file's own dimensions by a
 * clamped zoom. RenderPage reads the size from the file header, decodes at the zoomed size,
 * converts to 32-bit RGB and draws the frame. The PageViewResult tells which step stopped it.
 */
#include "capture/page_view.h"

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <system_error>

namespace kestrova::capture {
namespace fs = std::filesystem;

QSize ZoomedSize(QSize image, int zoomPercent) {
  const int zoom = std::clamp(zoomPercent, kMinZoom, kMaxZoom);
  // For 2480 × 3508 at 25%, the result is 620 × 877. A zoom of 5 is held to 10 first.
  auto scaled = [zoom](int v) { return static_cast<int>(std::lround(v * static_cast<double>(zoom) / 100.0)); };
  return {scaled(image.width()), scaled(image.height())};
}

PageView RenderPage(const fs::path& file, int zoomPercent) {
  PageView view;
  std::error_code ec;
  // A missing path, or a path that is not a regular file, leaves result as NoFile.
  if (!fs::is_regular_file(file, ec)) return view;

  QImageReader reader(QString::fromStdString(file.string()));
  // The stored orientation is ignored, so the size read here matches the decoded image.
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
    view.result = PageViewResult::LoadFailed;
    return view;
  }
  view.imageSize = size;
  const QSize target = ZoomedSize(size, zoomPercent);
  // A tiny image at low zoom can round to zero: width 4 at 10% is 0.4, which rounds to 0.
  if (target.isEmpty()) {
    view.result = PageViewResult::DrawFailed;
    return view;
  }
  if (target != size) reader.setScaledSize(target);
  QImage image = reader.read();
  if (image.isNull()) {
    view.result = PageViewResult::LoadFailed;
    return view;
  }
  // Readers that ignore setScaledSize return the full size, so it is scaled here instead.
  if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Grey and one-bit pages take no red: the frame needs colour.
  image = std::move(image).convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) {
    view.result = PageViewResult::DrawFailed;
    return view;
  }
  QPainter painter(&image);
  if (!painter.isActive()) {
    view.result = PageViewResult::DrawFailed;
    return view;
  }
  painter.setPen(QPen(QColor::fromRgba(kFrameColor), 0));  // cosmetic: one pixel
  painter.setBrush(Qt::NoBrush);
  // The rectangle is one pixel smaller than the image, so its right and bottom edges land on the
  // last pixel column and row.
  painter.drawRect(QRect(0, 0, image.width() - 1, image.height() - 1));
  painter.end();
  view.picture = std::move(image);
  view.result = PageViewResult::Drawn;
  return view;
}

}  // namespace kestrova::capture
