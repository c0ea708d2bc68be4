// One document page as the viewer shows it: the image file loaded, scaled to
// a zoom of 10 to 100 percent, and framed by a red line one pixel wide.
#pragma once

#include <QImage>
#include <QSize>
#include <filesystem>

namespace kestrova::capture {

inline constexpr int kMinZoom = 10;
inline constexpr int kMaxZoom = 100;
inline constexpr QRgb kFrameColor = 0xFFFF0000;

enum class PageViewResult {
  NoFile,      // the file does not exist
  LoadFailed,  // not an image we can read (or too large to hold)
  Drawn,
  DrawFailed,  // read, but no picture could be made of it
};

struct PageView {
  PageViewResult result = PageViewResult::NoFile;
  QImage picture;   // the scaled, framed page when Drawn
  QSize imageSize;  // the file's own size when it could be read
};

// The image's width and height times zoom / 100, each rounded; the zoom is
// held to 10 … 100.
QSize ZoomedSize(QSize image, int zoomPercent);

// Loads and draws the file at the zoom. A JPEG is decoded straight at the
// smaller size, so that a large page shows quickly.
PageView RenderPage(const std::filesystem::path& file, int zoomPercent);

}  // namespace kestrova::capture
