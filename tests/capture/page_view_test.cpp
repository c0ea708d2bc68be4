// A document page in the viewer: the size at a zoom, the red one-pixel
// frame, and files that are missing or no images.
#include "capture/page_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "support/scratch_folder.h"

namespace kestrova::capture {
namespace {
namespace fs = std::filesystem;

// Pure red with no green or blue is the frame colour; the grey pages in these tests never match
// it.
bool IsFrameRed(QRgb p) { return qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0; }

// The frame runs along all four edges and nowhere inside.
void ExpectFramed(const QImage& picture) {
  const int w = picture.width(), h = picture.height();
  // The four corners and the middle of each edge must all be red.
  for (const QPoint& p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, 0),
                          QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
    EXPECT_TRUE(IsFrameRed(picture.pixel(p))) << p.x() << "," << p.y();
  // One pixel inward from an edge, and the centre, must not be red, so the frame is exactly one
  // pixel wide.
  for (const QPoint& p : {QPoint(1, 1), QPoint(w - 2, h - 2), QPoint(w / 2, 1), QPoint(1, h / 2), QPoint(w / 2, h / 2)})
    EXPECT_FALSE(IsFrameRed(picture.pixel(p))) << p.x() << "," << p.y();
}

// ZoomedSize clamps the zoom to 10–100 percent and rounds each side to the nearest pixel. So 5
// acts as 10 and 150 as 100. At 10%, 15 × 25 gives 1.5 → 2 and 2.5 → 3, and at 33%, 157 × 196
// gives 51.81 → 52 and 64.68 → 65.
TEST(PageView, TheZoomScalesBothSidesRoundedAndStaysWithinTenToAHundred) {
  struct Case {
    QSize image;
    int zoom;
    QSize shown;
  };
  for (const Case& c : {Case{{2000, 3000}, 50, {1000, 1500}}, Case{{2000, 3000}, 100, {2000, 3000}},
                        Case{{2000, 3000}, 5, {200, 300}}, Case{{2000, 3000}, 150, {2000, 3000}},
                        Case{{15, 25}, 10, {2, 3}}, Case{{157, 196}, 33, {52, 65}}}) {
    EXPECT_EQ(ZoomedSize(c.image, c.zoom), c.shown) << c.image.width() << "x" << c.image.height() << " " << c.zoom;
  }
}

TEST(PageView, A2000By3000PageAtHalfZoomIs1000By1500WithARedFrame) {
  test::ScratchFolder folder;
  // Both a JPEG and a PNG must load. imageSize keeps the file's own size, while picture is the
  // zoomed one.
  for (const char* name : {"page.jpg", "page.png"}) {
    SCOPED_TRACE(name);
    QImage page(2000, 3000, QImage::Format_Grayscale8);
    page.fill(200);
    const fs::path file = folder / name;
    ASSERT_TRUE(page.save(QString::fromStdString(file.string())));
    const PageView view = RenderPage(file, 50);
    ASSERT_EQ(view.result, PageViewResult::Drawn);
    EXPECT_EQ(view.imageSize, QSize(2000, 3000));
    EXPECT_EQ(view.picture.size(), QSize(1000, 1500));
    ExpectFramed(view.picture);
    // A point well inside keeps the fill level 200 within 3, which allows for JPEG loss and
    // scaling.
    EXPECT_NEAR(qGray(view.picture.pixel(500, 700)), 200, 3);
  }
}

// A missing path and a path that is a folder both give NoFile. Files that exist but do not decode
// give LoadFailed with a null picture; these include an empty one and one whose header claims an
// oversized image.
TEST(PageView, AMissingFileShowsNothingAndAFileThatIsNoImageFailsToLoad) {
  test::ScratchFolder folder;
  EXPECT_EQ(RenderPage(folder / "none.jpg", 100).result, PageViewResult::NoFile);
  EXPECT_EQ(RenderPage(folder.Path(), 100).result, PageViewResult::NoFile);
  std::ofstream(folder / "text.jpg") << "not a picture";
  std::ofstream(folder / "empty.jpg");
  // A JPEG start whose header claims a picture of 65500 × 65500 pixels.
  std::ofstream(folder / "huge.jpg", std::ios::binary)
      << std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xDC\xFF\xDC\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23);
  for (const char* name : {"text.jpg", "empty.jpg", "huge.jpg"}) {
    const PageView view = RenderPage(folder / name, 100);
    EXPECT_EQ(view.result, PageViewResult::LoadFailed) << name;
    EXPECT_TRUE(view.picture.isNull()) << name;
  }
}

}  // namespace
}  // namespace kestrova::capture
