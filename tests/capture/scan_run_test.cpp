// The scan run on SANE's test device (and, for two-sided feeding, which the
// test device lacks, on prepared pages): file names, the page list, the
// turns, one PDF of several pages, what happens without a scanner, with an
// empty feeder, a jam, a cancel and a page that cannot be written.
#include "capture/scan_run.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "capture/image_files.h"
#include "support/run_program.h"
#include "support/sane_test_device.h"
#include "support/scratch_folder.h"

namespace kestrova::capture {
namespace {
namespace fs = std::filesystem;
using test::FakeScanner;
using test::FeederOf;
using test::SaneTestDevice;

// Names of everything in the folder, sorted, so comparisons do not depend on directory order.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// File names in the order RunScan reported them.
std::vector<std::string> Names(const ScanOutcome& out) {
  std::vector<std::string> names;
  for (const ScannedFile& f : out.files) names.push_back(f.name);
  return names;
}

// Builds a request with only the folder, base name and multi-page flag set; everything else keeps
// ScanRequest's defaults.
ScanRequest Request(const fs::path& folder, std::string base, bool multipage = false) {
  ScanRequest r;
  r.folder = folder;
  r.baseName = std::move(base);
  r.multipage = multipage;
  return r;
}

// Mean difference of two pictures of one size, per channel, 0 … 255.
double MeanDifference(const QImage& a, const QImage& b) {
  // Both pictures go to RGB32 first so their formats do not matter. Different sizes count as the
  // largest difference, 255.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 255;
  double sum = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  // The sum spans three channels of every pixel, hence the division by 3 × width × height.
  return sum / (3.0 * x.width() * x.height());
}

// A page whose corners differ: red top left, blue bottom right.
QImage MarkedPage(int w, int h, QColor fill) {
  // Each corner block is a quarter of the width and height, for example 10 × 15 on a 40 × 60 page,
  // so a 180° turn moves the blue block to the top left.
  QImage page(w, h, QImage::Format_RGB32);
  page.fill(fill);
  QPainter p(&page);
  p.fillRect(0, 0, w / 4, h / 4, Qt::red);
  p.fillRect(w - w / 4, h - h / 4, w / 4, h / 4, Qt::blue);
  return page;
}

// Every test writes under a fresh scratch folder. Folder() is a nested path that does not exist
// yet, so RunScan must create it.
class ScanRun : public ::testing::Test {
 protected:
  // In these tests, a scanner from Feeder(n) yields n pages.
  std::unique_ptr<Scanner> Feeder(int pages) { return std::make_unique<FeederOf>(MakeSaneScanner(""), pages); }
  fs::path Folder() const { return scratch_.Path() / "03-구급" / "docImage"; }

  test::ScratchFolder scratch_;
};

// In single-page mode, result counts the pages written, files are numbered from (001) upward with
// .JPG, and askFolder is set.
TEST_F(ScanRun, ThreeSinglePagesAreNumberedListedAndAskForTheFolderOnce) {
  SaneTestDevice device;
  auto scanner = Feeder(3);
  const ScanOutcome out = RunScan(*scanner, Request(Folder(), "1001"));
  EXPECT_EQ(out.result, 3);
  EXPECT_EQ(out.pages, 3);
  EXPECT_TRUE(out.askFolder);
  EXPECT_EQ(out.error, "");
  const std::vector<std::string> expected{"1001(001).JPG", "1001(002).JPG", "1001(003).JPG"};
  EXPECT_EQ(Names(out), expected);
  EXPECT_EQ(FilesIn(Folder()), expected);  // the folder was made; no temporary file is left
  // At the device's default 50 dpi, each page is 157 × 196 pixels.
  for (const std::string& name : expected) EXPECT_EQ(QImage(QString::fromStdString((Folder() / name).string())).size(), QSize(157, 196));

  grid::SheetGrid list;
  // ResetScanList(false) sets up a one-sided list. Row 0 holds the headers, and each later row
  // holds one page's number, file name and folder, the folder with a trailing separator.
  ResetScanList(list, false);
  FillScanList(list, out, Folder());
  ASSERT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.Cells(1, 0), "앞면");
  EXPECT_EQ(list.ColWidths(2), 0);  // one side: "뒷면" is not shown
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(list.Cells(0, row), std::to_string(row));
    EXPECT_EQ(list.Cells(1, row), expected[static_cast<std::size_t>(row - 1)]);
    EXPECT_EQ(list.Cells(kScanListFolderColumn, row), Folder().string() + "/");
  }
}

TEST_F(ScanRun, TheWholeFeederIsScannedAndAFlatbedGivesOnePage) {
  SaneTestDevice device;
  ScanRequest request = Request(Folder(), "2002");
  // Options in request.setup are applied before scanning, so one scanner switches from the feeder,
  // with its ten pages, to the flatbed between runs.
  request.setup.options = {{"source", "Automatic Document Feeder"}};
  auto scanner = MakeSaneScanner("");
  ScanOutcome out = RunScan(*scanner, request);
  EXPECT_EQ(out.result, 10);
  EXPECT_EQ(out.error, "");  // the feeder running empty ends the run quietly
  EXPECT_EQ(out.files.back().name, "2002(010).JPG");

  request.setup.options = {{"source", "Flatbed"}};
  request.baseName = "2003";
  out = RunScan(*scanner, request);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(Names(out), std::vector<std::string>{"2003(001).JPG"});
}

TEST_F(ScanRun, AnEmptyNameTakesTheTimeOfTheScan) {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // ScanBaseName turns an empty or blank name into yymmdd-hhmmss from the given time. tm_year
  // counts from 1900 and tm_mon from 0, so year 125 prints as 25 and month 2 as 03.
  EXPECT_EQ(ScanBaseName("", t), "250304-090507");
  EXPECT_EQ(ScanBaseName("  ", t), "250304-090507");
  EXPECT_EQ(ScanBaseName("1001", t), "1001");

  SaneTestDevice device;
  // The live run checks only the shape of the name, since the clock may move on between
  // ScanBaseName and the scan.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  auto scanner = Feeder(1);
  const ScanOutcome out = RunScan(*scanner, Request(Folder(), ScanBaseName("", local)));
  ASSERT_EQ(out.files.size(), 1u);
  EXPECT_TRUE(std::regex_match(out.files[0].name, std::regex(R"(\d{6}-\d{6}\(001\)\.JPG)"))) << out.files[0].name;
}

TEST_F(ScanRun, PagesAreTurnedAsTheFrontRotationSays) {
  SaneTestDevice device("mode Color\ntest-picture \"Color pattern\"\n");
  auto scanner = Feeder(1);
  ScanOutcome plain = RunScan(*scanner, Request(Folder(), "plain"));
  ASSERT_EQ(plain.pages, 1);
  const QImage upright(QString::fromStdString((Folder() / "plain(001).JPG").string()));
  ASSERT_EQ(upright.size(), QSize(157, 196));

  for (const char* text : {"90도 회전", "180도 회전", "270도 회전"}) {
    SCOPED_TRACE(text);
    // RotationOf reads the degree count from the rotation label; the no-rotation label gives 0.
    const int degrees = RotationOf(text);
    ScanRequest request = Request(Folder(), "turned" + std::to_string(degrees));
    request.frontRotation = degrees;
    // A new Feeder is made for each run, since each one holds a single page.
    scanner = Feeder(1);
    ASSERT_EQ(RunScan(*scanner, request).pages, 1);
    const QImage turned(QString::fromStdString((Folder() / (request.baseName + "(001).JPG")).string()));
    EXPECT_EQ(turned.size(), degrees == 180 ? QSize(157, 196) : QSize(196, 157));
    // The pixels are those of the upright page turned this way, not
    // another (JPEG blurs them a little).
    const double right = MeanDifference(turned, Rotated(upright, degrees));
    // The turned scan must be closer, by a factor of three, to the upright page turned by that
    // angle than to any other turn of the same size, which allows for JPEG loss.
    for (const int other : {0, 90, 180, 270}) {
      const QImage wrong = Rotated(upright, other);
      // Turns of a different shape are skipped, so 90 and 270 are compared only with each other,
      // and 180 only with 0.
      if (other != degrees && wrong.size() == turned.size()) {
        EXPECT_GT(MeanDifference(turned, wrong), 3 * right) << other;
      }
    }
  }
  EXPECT_EQ(RotationOf("회전없음"), 0);
}

TEST_F(ScanRun, MultiPagePdfHoldsEveryPageInOneFile) {
  SaneTestDevice device;
  ScanRequest request = Request(Folder(), "1001", true);
  // In multi-page PDF mode all pages go into one baseName.pdf; result is 0 while askFolder is
  // still set.
  request.saveMode = SaveMode::Pdf;
  auto scanner = Feeder(3);
  const ScanOutcome out = RunScan(*scanner, request);
  EXPECT_EQ(out.result, 0);  // multi-page mode asks for the folder itself
  EXPECT_TRUE(out.askFolder);
  EXPECT_EQ(out.pages, 3);
  EXPECT_EQ(Names(out), std::vector<std::string>{"1001.pdf"});
  EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{"1001.pdf"});

  const test::ProgramRun info = test::RunProgram({"/usr/bin/pdfinfo", (Folder() / "1001.pdf").string()});
  ASSERT_EQ(info.exitCode, 0) << "pdfinfo (poppler-utils) is needed: " << info.err;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Pages:\s+3\b)"))) << info.out;
  // 157 × 196 pixels at 50 dpi are 226.1 × 282.2 points.
  std::smatch size;
  ASSERT_TRUE(std::regex_search(info.out, size, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) << info.out;
  // 157 px at 50 dpi is 3.14 inches, 226.1 points, and 196 px is 3.92 inches, 282.2 points; 1.5
  // points of slack are allowed.
  EXPECT_NEAR(std::stod(size[1]), 226.1, 1.5);
  EXPECT_NEAR(std::stod(size[2]), 282.2, 1.5);
}

TEST_F(ScanRun, MultiPageJpegWritesOneFilePerPageUnderTheSinglePageNames) {
  SaneTestDevice device;
  auto scanner = Feeder(2);
  // Multi-page mode with the default save mode writes JPEG files named as in single-page mode,
  // still with result 0.
  const ScanOutcome out = RunScan(*scanner, Request(Folder(), "1001", true));
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(out.askFolder);
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"1001(001).JPG", "1001(002).JPG"}));
}

TEST_F(ScanRun, WithoutAScannerNothingIsScannedAndNoFolderQuestionIsDue) {
  test::NoSaneDevice none;
  // Without any device, result is -1 in both modes, with no files, no folder question and a
  // notice. A named device that is missing instead gives result 0, with a notice.
  for (const bool multipage : {false, true}) {
    auto scanner = MakeSaneScanner("");
    const ScanOutcome out = RunScan(*scanner, Request(Folder(), "1001", multipage));
    EXPECT_EQ(out.result, -1);
    EXPECT_FALSE(out.askFolder);
    EXPECT_TRUE(out.files.empty());
    EXPECT_FALSE(out.notice.empty());
  }
  // A chosen device that is gone: not ready.
  SaneTestDevice device;
  auto gone = MakeSaneScanner("test:9");
  const ScanOutcome out = RunScan(*gone, Request(Folder(), "1001", true));
  EXPECT_EQ(out.result, 0);
  EXPECT_FALSE(out.askFolder);
  EXPECT_FALSE(out.notice.empty());
}

TEST_F(ScanRun, DeviceTroubleIsReportedAndPagesAlreadyScannedStay) {
  struct Case {
    const char* status;  // what the device's reads return
    bool multipage;
    bool askFolder;
    const char* error;
  };
  for (const Case& c : {Case{"SANE_STATUS_JAMMED", false, false, "급지대에 용지가 걸렸습니다."},
                        Case{"SANE_STATUS_JAMMED", true, true, "급지대에 용지가 걸렸습니다."},
                        Case{"SANE_STATUS_NO_DOCS", false, false, "급지대에 문서가 없습니다."}}) {
    SCOPED_TRACE(std::string(c.status) + (c.multipage ? " multi-page" : " single pages"));
    SaneTestDevice device;
    ScanRequest request = Request(Folder(), "1001", c.multipage);
    // read-return-value makes the first read fail, so no page is scanned. A jam is an error in
    // both modes, but the folder question is due only in multi-page mode. An empty feeder before
    // the first page is an error, unlike a feeder running empty after pages.
    request.setup.options = {{"read-return-value", c.status}};
    auto scanner = MakeSaneScanner("");
    const ScanOutcome out = RunScan(*scanner, request);
    EXPECT_EQ(out.pages, 0);
    EXPECT_EQ(out.askFolder, c.askFolder);
    EXPECT_EQ(out.error, c.error);
  }
  // A jam after two pages: both are kept, and listed.
  FakeScanner jamming({MarkedPage(40, 60, Qt::white), MarkedPage(40, 60, Qt::white)});
  // The fake scanner hands out its two images and then reports a jam. Both files stay, and result
  // and askFolder are as after a normal run, with the jam as the error.
  jamming.endStatus = ScanStatus::Jammed;
  const ScanOutcome out = RunScan(jamming, Request(Folder(), "3003"));
  EXPECT_EQ(out.result, 2);
  EXPECT_TRUE(out.askFolder);
  EXPECT_EQ(out.error, "급지대에 용지가 걸렸습니다.");
  EXPECT_EQ(Names(out), (std::vector<std::string>{"3003(001).JPG", "3003(002).JPG"}));
}

// Stops the run once it has `after` pages, as the cancel button does.
class CancelAfter : public ScanProgress {
 public:
  // Keeps a reference, so the scanner must outlive this object.
  CancelAfter(Scanner& scanner, int after) : scanner_(scanner), after_(after) {}
  // Records each page count RunScan reports after a page, and cancels once the count reaches
  // after_.
  void PageDone(int pages) override {
    seen.push_back(pages);
    if (pages >= after_) scanner_.Cancel();
  }
  std::vector<int> seen;

 private:
  Scanner& scanner_;
  int after_;
};

TEST_F(ScanRun, ACancelKeepsThePagesScannedBeforeIt) {
  SaneTestDevice device;
  for (const SaveMode mode : {SaveMode::Jpg, SaveMode::Pdf}) {
    // A Cancel after the third page ends the feeder run with no error. In JPEG mode three files
    // remain, and in PDF mode the pages scanned so far are still written as one PDF.
    ScanRequest request = Request(Folder(), mode == SaveMode::Pdf ? "pdf" : "jpg", mode == SaveMode::Pdf);
    request.saveMode = mode;
    request.setup.options = {{"source", "Automatic Document Feeder"}};
    auto scanner = MakeSaneScanner("");
    CancelAfter cancel(*scanner, 3);
    const ScanOutcome out = RunScan(*scanner, request, &cancel);
    EXPECT_EQ(out.pages, 3);
    EXPECT_EQ(out.error, "");  // the officer's own cancel is no error
    EXPECT_EQ(cancel.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(out.askFolder);
  }
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"jpg(001).JPG", "jpg(002).JPG", "jpg(003).JPG", "pdf.pdf"}));
}

TEST_F(ScanRun, TwoSidedPagesAlternateTakeTheBackRotationAndFillTheBackColumn) {
  // Four images from a two-sided feeder: front, back, front, back.
  std::vector<QImage> images;
  for (int i = 0; i < 4; ++i) images.push_back(MarkedPage(40, 60, i % 2 ? Qt::white : Qt::yellow));
  // The second argument makes the fake report a two-sided feeder. With duplex requested, RunScan
  // must switch the scanner to duplex, mark odd-indexed pages as backs and turn them by
  // backRotation.
  FakeScanner scanner(images, true);
  ScanRequest request = Request(Folder(), "1001");
  request.duplex = true;
  request.frontRotation = 0;
  request.backRotation = 180;
  const ScanOutcome out = RunScan(scanner, request);
  EXPECT_TRUE(scanner.duplex);
  EXPECT_TRUE(out.twoSided);
  ASSERT_EQ(out.files.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.files[static_cast<std::size_t>(i)].back, i % 2 == 1);
    const QImage written(QString::fromStdString((Folder() / out.files[static_cast<std::size_t>(i)].name).string()));
    // The back pages are turned: their red corner is at the bottom right.
    const QRgb corner = written.pixel(2, 2);
    if (i % 2) {
      EXPECT_GT(qBlue(corner), 200) << std::hex << corner;
    } else {
      EXPECT_GT(qRed(corner), 200) << std::hex << corner;
    }
  }
  grid::SheetGrid list;
  ResetScanList(list, true);
  FillScanList(list, out, Folder());
  // Each list row is one sheet, with the front in column 1 and the back in column 2, so four files
  // give two rows plus the header.
  ASSERT_EQ(list.RowCount(), 3);  // two sheets
  EXPECT_EQ(list.Cells(2, 0), "뒷면");
  EXPECT_GT(list.ColWidths(2), 0);
  EXPECT_EQ(list.Rows(1).Items()[1], "1001(001).JPG");
  EXPECT_EQ(list.Rows(1).Items()[2], "1001(002).JPG");
  EXPECT_EQ(list.Rows(2).Items()[1], "1001(003).JPG");
  EXPECT_EQ(list.Rows(2).Items()[2], "1001(004).JPG");

  // Chosen, but the device scans one side: every page is a front page.
  FakeScanner oneSided(images, false);
  // Backs are marked only when the device can scan two sides.
  const ScanOutcome single = RunScan(oneSided, request);
  EXPECT_FALSE(single.twoSided);
  for (const ScannedFile& f : single.files) EXPECT_FALSE(f.back);
}

TEST_F(ScanRun, APageThatCannotBeWrittenIsNotCountedAndItsNumberIsUsedAgain) {
  // The second image cannot become a file.
  FakeScanner scanner({MarkedPage(40, 60, Qt::white), QImage(), MarkedPage(40, 60, Qt::white)});
  const ScanOutcome out = RunScan(scanner, Request(Folder(), "1001"));
  EXPECT_EQ(out.result, 2);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"1001(001).JPG", "1001(002).JPG"}));
  EXPECT_NE(out.error.find("1001(002).JPG"), std::string::npos) << out.error;
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"1001(001).JPG", "1001(002).JPG"}));
}

}  // namespace
}  // namespace kestrova::capture
