// Document pages: writing one scanned A4 page at 300 dpi (2480 × 3508
// pixels, colour) as the scan run writes it, a JPEG through a temporary file
// renamed into place; and showing such a JPEG in the viewer at 50 percent
// (loaded, scaled and framed, as the viewer page draws it).
//
// The page is drawn like a scanned form: lines of word-sized dark marks on a
// paper that is not quite white, a grey table frame and a coloured stamp,
// with a little sensor noise. Prints the median of nine runs:
//   BENCH scan_write_jpeg_a4_300dpi_ms <milliseconds> ms
//   BENCH viewer_page_ms <milliseconds> ms
//   BENCH scan_jpeg_a4_300dpi_kb <kilobytes> kB

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "capture/image_files.h"
#include "capture/page_view.h"

namespace {

namespace fs = std::filesystem;
namespace kc = kestrova::capture;

constexpr int kRuns = 9;
constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi

QImage ScannedPage() {
  QImage page(kWidth, kHeight, QImage::Format_RGB888);
  page.fill(QColor(246, 244, 238));
  QPainter p(&page);
  p.setPen(QPen(QColor(120, 120, 120), 4));
  p.drawRect(200, 600, kWidth - 400, 2200);
  for (int y = 800; y < 2800; y += 200) p.drawLine(200, y, kWidth - 200, y);
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int line = 0; line < 70; ++line) {
    const int y = 260 + line * 45;
    for (int x = 240; x < kWidth - 300;) {
      const int w = 30 + static_cast<int>(next() % 140);
      p.fillRect(x, y, w, 26, QColor(30, 30, 40));
      x += w + 25;
    }
  }
  p.setPen(QPen(QColor(200, 30, 30), 10));
  p.drawEllipse(1800, 3000, 400, 400);
  p.end();
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = page.scanLine(y);
    for (int x = 0; x < kWidth * 3; ++x) {
      const int noise = static_cast<int>(next() >> 29) - 4;  // -4 … 3
      row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + noise, 0, 255));
    }
  }
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  return page;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const fs::path folder = fs::temp_directory_path() / ("kestrova-capture-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "1001(001).JPG";
  const QImage page = ScannedPage();

  std::vector<double> writes;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::string error = kc::WritePageFile(page, file);
    writes.push_back(Seconds(start) * 1000);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  const double kb = static_cast<double>(fs::file_size(file)) / 1000;

  std::vector<double> views;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const kc::PageView view = kc::RenderPage(file, 50);
    views.push_back(Seconds(start) * 1000);
    if (view.result != kc::PageViewResult::Drawn || view.picture.size() != QSize(kWidth / 2, kHeight / 2)) {
      std::fprintf(stderr, "the page was not shown at half size\n");
      return 1;
    }
  }
  if (!std::getenv("KESTROVA_BENCH_KEEP")) fs::remove_all(folder);
  std::printf("BENCH scan_write_jpeg_a4_300dpi_ms %.1f ms\n", Median(writes));
  std::printf("BENCH viewer_page_ms %.1f ms\n", Median(views));
  std::printf("BENCH scan_jpeg_a4_300dpi_kb %.0f kB\n", kb);
  return 0;
}
