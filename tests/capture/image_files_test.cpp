// Pages as files: the turns, JPEG pages and multi-page PDFs written whole or
// not at all.
#include "capture/image_files.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace kestrova::capture {
namespace {
namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string Content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry directly in the folder, subfolders included, without recursing.
int EntriesIn(const fs::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(ImageFiles, TurnsMovePixelsClockwise) {
  // 3 × 2: a b c / d e f, each pixel its own grey.
  QImage page(3, 2, QImage::Format_Grayscale8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) page.setPixel(x, y, qRgb(10 + 10 * (3 * y + x), 0, 0));
  const auto grey = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)); };
  const int a = grey(page, 0, 0), c = grey(page, 2, 0), d = grey(page, 0, 1), f = grey(page, 2, 1);
  struct Case {
    int degrees;
    QSize size;
    int topLeft, topRight, bottomLeft;
  };
  // A 90° turn moves the bottom-left d to the top left and swaps width and height. 45° is not a
  // quarter turn and leaves the image as it was, like 0°.
  for (const Case& k : {Case{90, {2, 3}, d, a, f}, Case{180, {3, 2}, f, d, c}, Case{270, {2, 3}, c, f, a},
                        Case{0, {3, 2}, a, c, d}, Case{45, {3, 2}, a, c, d}}) {
    SCOPED_TRACE(k.degrees);
    const QImage turned = Rotated(page, k.degrees);
    // ASSERT stops the case before pixels are read from a wrongly sized image.
    ASSERT_EQ(turned.size(), k.size);
    EXPECT_EQ(grey(turned, 0, 0), k.topLeft);
    EXPECT_EQ(grey(turned, turned.width() - 1, 0), k.topRight);
    EXPECT_EQ(grey(turned, 0, turned.height() - 1), k.bottomLeft);
  }
}

// WritePageFile returns an empty string on success and a message otherwise. The dots-per-metre
// value must survive a JPEG write and read back.
TEST(ImageFiles, APageIsWrittenWholeAndAFailedWriteKeepsTheOlderFile) {
  test::ScratchFolder folder;
  EXPECT_EQ(PageFormat(), "JPG");
  QImage page(300, 200, QImage::Format_RGB888);
  page.fill(Qt::darkCyan);
  page.setDotsPerMeterX(11811);  // 300 dpi
  page.setDotsPerMeterY(11811);
  ASSERT_EQ(WritePageFile(page, folder / "1001(001).JPG"), "");
  const QImage back(QString::fromStdString((folder / "1001(001).JPG").string()));
  EXPECT_EQ(back.size(), page.size());
  EXPECT_EQ(back.dotsPerMeterX(), 11811);

  std::ofstream(folder / "old.JPG") << "older scan";
  // A null image, an unknown extension and a missing folder must each fail, leave old.JPG
  // untouched, and leave only the two files in the folder.
  EXPECT_NE(WritePageFile(QImage(), folder / "old.JPG"), "");  // nothing to write
  EXPECT_NE(WritePageFile(page, folder / "old.xyz"), "");      // no such format
  EXPECT_NE(WritePageFile(page, folder / "missing" / "a.JPG"), "");
  EXPECT_EQ(Content(folder / "old.JPG"), "older scan");
  EXPECT_EQ(EntriesIn(folder.Path()), 2);  // no temporary file is left
}

// PdfFile collects pages and creates the file only on Commit. Each page takes its size from its
// pixels and dots per metre.
TEST(ImageFiles, APdfHasOnePagePerImageAtItsSizeAndIsOnlyThereWhenCommitted) {
  test::ScratchFolder folder;
  const fs::path file = folder / "1001.pdf";
  {
    PdfFile pdf(file);
    QImage a4(2480, 3508, QImage::Format_Grayscale8);  // A4 at 300 dpi
    a4.fill(255);
    a4.setDotsPerMeterX(11811);
    a4.setDotsPerMeterY(11811);
    QImage small(400, 200, QImage::Format_RGB32);  // 2 × 1 inches at 200 dpi
    small.fill(Qt::green);
    small.setDotsPerMeterX(7874);
    small.setDotsPerMeterY(7874);
    ASSERT_TRUE(pdf.AddPage(a4));
    ASSERT_TRUE(pdf.AddPage(small));
    ASSERT_TRUE(pdf.AddPage(a4));
    EXPECT_FALSE(fs::exists(file));  // nothing under the name until it is complete
    EXPECT_EQ(pdf.Commit(), "");
  }
  // pdfinfo must be at /usr/bin; with -f 1 -l 3 it prints a size line for each of the three pages.
  const test::ProgramRun info = test::RunProgram({"/usr/bin/pdfinfo", "-f", "1", "-l", "3", file.string()});
  ASSERT_EQ(info.exitCode, 0) << "pdfinfo (poppler-utils) is needed: " << info.err;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Pages:\s+3\b)"))) << info.out;
  // 2480 × 3508 pixels at 300 dpi are 8.27 × 11.69 inches, about 595 × 841.9 points at 72 per
  // inch, so the pattern allows 841 or 842. The small page is exactly 2 × 1 inches, which is 144 ×
  // 72 points.
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Page\s+1 size:\s+595(\.\d+)? x 84[12](\.\d+)? pts)"))) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Page\s+2 size:\s+144 x 72 pts)"))) << info.out;

  // Given up before the end, or with nothing in it: no file, the older one kept.
  std::ofstream(folder / "2002.pdf") << "older";
  {
    // Leaving this scope without Commit must discard the page and keep the older 2002.pdf. A
    // Commit with no pages must fail and create no file.
    PdfFile pdf(folder / "2002.pdf");
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(pdf.AddPage(page));
  }
  {
    PdfFile empty(folder / "3003.pdf");
    EXPECT_NE(empty.Commit(), "");
  }
  EXPECT_EQ(Content(folder / "2002.pdf"), "older");
  EXPECT_FALSE(fs::exists(folder / "3003.pdf"));
  // Only 1001.pdf and 2002.pdf remain.
  EXPECT_EQ(EntriesIn(folder.Path()), 2);
}

}  // namespace
}  // namespace kestrova::capture
