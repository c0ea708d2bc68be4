// The SANE scanner on SANE's virtual test device: finding and opening it,
// its settings, pages in grey, one bit and colour, the flatbed and the
// feeder, two-sidedness, device errors and the cancel.
#include "capture/sane_scanner.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/sane_test_device.h"

namespace kestrova::capture {
namespace {

using test::NoSaneDevice;
using test::SaneTestDevice;

// Returns the first option with that name, or nullptr; the pointer is valid only while options
// lives.
const ScannerOption* Find(const std::vector<ScannerOption>& options, std::string_view name) {
  for (const ScannerOption& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

// With a SaneTestDevice in scope, ListSaneDevices must see exactly one device. An empty name opens
// the device that was found, reported as test:0.
TEST(SaneScanner, FindsOnlyTheConfiguredTestDeviceAndOpensIt) {
  SaneTestDevice device;
  const std::vector<ScannerDevice> devices = ListSaneDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "test:0");
  EXPECT_FALSE(devices[0].label.empty());

  auto scanner = MakeSaneScanner("");
  EXPECT_TRUE(scanner->Available());
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  EXPECT_EQ(scanner->DeviceName(), "test:0");
  EXPECT_FALSE(scanner->CanDuplex());  // the test device has no two-sided feeder
  EXPECT_FALSE(scanner->HasFeeder());  // a flatbed at first
}

// With NoSaneDevice in scope, the list is empty, and Available, Open and ScanPage all report
// failure.
TEST(SaneScanner, WithoutDevicesNothingIsAvailable) {
  NoSaneDevice none;
  EXPECT_TRUE(ListSaneDevices().empty());
  auto scanner = MakeSaneScanner("");
  EXPECT_FALSE(scanner->Available());
  EXPECT_NE(scanner->Open(), ScanStatus::Good);
  QImage page;
  EXPECT_NE(scanner->ScanPage(page), ScanStatus::Good);
}

// A name that matches no device fails to open even though test:0 exists.
TEST(SaneScanner, ANamedDeviceThatIsNotThereDoesNotOpen) {
  SaneTestDevice device;
  auto scanner = MakeSaneScanner("test:7");
  EXPECT_NE(scanner->Open(), ScanStatus::Good);
}

// Options reports each setting's unit, range flag, current value and choices as strings; the
// device starts at 50 dpi.
TEST(SaneScanner, ShowsTheSettingsADocumentScanNeedsAndTakesNewValues) {
  SaneTestDevice device;
  auto scanner = MakeSaneScanner("test:0");
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  const std::vector<ScannerOption> options = scanner->Options();
  const ScannerOption* resolution = Find(options, "resolution");
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->unit, "dpi");
  EXPECT_TRUE(resolution->hasRange);
  EXPECT_EQ(resolution->value, "50");
  const ScannerOption* mode = Find(options, "mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->choices, (std::vector<std::string>{"Gray", "Color"}));
  const ScannerOption* source = Find(options, "source");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->choices, (std::vector<std::string>{"Flatbed", "Automatic Document Feeder"}));
  const ScannerOption* depth = Find(options, "depth");
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->choices, (std::vector<std::string>{"1", "8", "16"}));
  for (const char* area : {"tl-x", "tl-y", "br-x", "br-y"}) {
    ASSERT_NE(Find(options, area), nullptr) << area;
    EXPECT_EQ(Find(options, area)->unit, "mm");
  }

  struct Case {
    const char* name;
    const char* value;
    bool taken;
  };
  // SetOption returns false for a value outside the choices, a number that does not parse, or an
  // unknown name. The rejected values leave resolution at 100 and mode at Color.
  for (const Case& c : {Case{"resolution", "100", true}, Case{"mode", "Color", true}, Case{"mode", "Purple", false},
                        Case{"hand-scanner", "0", true}, Case{"resolution", "abc", false},
                        Case{"no-such-setting", "1", false}}) {
    EXPECT_EQ(scanner->SetOption(c.name, c.value), c.taken) << c.name << "=" << c.value;
  }
  const std::vector<ScannerOption> after = scanner->Options();
  EXPECT_EQ(Find(after, "resolution")->value, "100");
  EXPECT_EQ(Find(after, "mode")->value, "Color");
}

TEST(SaneScanner, APageHasTheDevicesSizeFormatAndResolution) {
  // The string given to SaneTestDevice selects the solid black test picture for every scan here.
  SaneTestDevice device("test-picture \"Solid black\"\n");
  auto scanner = MakeSaneScanner("");
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  struct Case {
    const char* mode;
    const char* depth;
    const char* resolution;
    QSize size;
    QImage::Format format;
  };
  // 80 × 100 mm: 157 × 196 pixels at 50 dpi, 314 × 393 at 100.
  for (const Case& c : {Case{"Gray", "8", "50", {157, 196}, QImage::Format_Grayscale8},
                        Case{"Gray", "1", "50", {157, 196}, QImage::Format_Mono},
                        Case{"Gray", "16", "50", {157, 196}, QImage::Format_Grayscale8},
                        Case{"Color", "8", "100", {314, 393}, QImage::Format_RGB888},
                        Case{"Color", "16", "50", {157, 196}, QImage::Format_RGB888}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.depth + " bits " + c.resolution + " dpi");
    // All three options are set before each scan, and EndBatch follows each single page.
    ASSERT_TRUE(scanner->SetOption("mode", c.mode));
    ASSERT_TRUE(scanner->SetOption("depth", c.depth));
    ASSERT_TRUE(scanner->SetOption("resolution", c.resolution));
    QImage page;
    ASSERT_EQ(scanner->ScanPage(page), ScanStatus::Good);
    scanner->EndBatch();
    EXPECT_EQ(page.size(), c.size);
    // 16-bit grey and colour arrive as 8-bit Qt formats, while one bit stays Format_Mono.
    EXPECT_EQ(page.format(), c.format);
    // The solid black picture is black in every format, one bit included
    // (where SANE's set bit means black).
    EXPECT_EQ(page.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(c.size.width() - 1, c.size.height() - 1), qRgb(0, 0, 0));
    // dotsPerMeter × 0.0254 converts back to dots per inch, which must match the chosen resolution
    // within 0.05.
    EXPECT_NEAR(page.dotsPerMeterX() * 0.0254, std::stod(c.resolution), 0.05);
  }
}

// A three-pass device sends red, green and blue as separate frames. The assembled page must equal
// the one-pass page pixel for pixel once both are RGB32.
TEST(SaneScanner, ColourPagesKeepTheirColoursAlsoFromAThreePassDevice) {
  SaneTestDevice device("mode Color\ntest-picture \"Color pattern\"\n");
  auto scanner = MakeSaneScanner("");
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  QImage onePass;
  ASSERT_EQ(scanner->ScanPage(onePass), ScanStatus::Good);
  scanner->EndBatch();
  // allGray being false shows that the colour pattern survived the scan.
  EXPECT_FALSE(onePass.allGray());
  ASSERT_TRUE(scanner->SetOption("three-pass", "1"));
  QImage threePass;
  ASSERT_EQ(scanner->ScanPage(threePass), ScanStatus::Good);
  scanner->EndBatch();
  EXPECT_EQ(threePass.convertToFormat(QImage::Format_RGB32), onePass.convertToFormat(QImage::Format_RGB32));
}

// HasFeeder follows the source setting. ScanPage returns Good for each sheet until the feeder runs
// out, then NoDocuments; the 50-page cap only keeps a broken loop from running forever.
TEST(SaneScanner, AFlatbedGivesOnePageAFeederGivesPagesUntilItIsEmpty) {
  SaneTestDevice device;
  auto scanner = MakeSaneScanner("");
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  EXPECT_FALSE(scanner->HasFeeder());
  ASSERT_TRUE(scanner->SetOption("source", "Automatic Document Feeder"));
  EXPECT_TRUE(scanner->HasFeeder());
  int pages = 0;
  QImage page;
  ScanStatus status;
  while ((status = scanner->ScanPage(page)) == ScanStatus::Good && pages < 50) ++pages;
  scanner->EndBatch();
  EXPECT_EQ(pages, 10);  // the test device's feeder holds ten
  EXPECT_EQ(status, ScanStatus::NoDocuments);
}

// The read-return-value option makes the device's reads fail with the given SANE status. ScanPage
// must map it to the matching ScanStatus and leave the page null, and StatusText must have a
// message for each. Each case gets a fresh device and scanner.
TEST(SaneScanner, DeviceErrorsAreReportedAsTheirStatus) {
  struct Case {
    const char* deviceStatus;
    ScanStatus expected;
  };
  for (const Case& c : {Case{"SANE_STATUS_JAMMED", ScanStatus::Jammed},
                        Case{"SANE_STATUS_COVER_OPEN", ScanStatus::CoverOpen},
                        Case{"SANE_STATUS_IO_ERROR", ScanStatus::IoError},
                        Case{"SANE_STATUS_NO_DOCS", ScanStatus::NoDocuments}}) {
    SCOPED_TRACE(c.deviceStatus);
    SaneTestDevice device;
    auto scanner = MakeSaneScanner("");
    ASSERT_EQ(scanner->Open(), ScanStatus::Good);
    ASSERT_TRUE(scanner->SetOption("read-return-value", c.deviceStatus));
    QImage page;
    EXPECT_EQ(scanner->ScanPage(page), c.expected);
    EXPECT_TRUE(page.isNull());
    EXPECT_FALSE(StatusText(c.expected).empty());
  }
}

TEST(SaneScanner, ACancelStopsThePageAndEveryLaterOne) {
  // The device delivers data in pieces of at most 64 bytes.
  SaneTestDevice device("read-limit true\nread-limit-size 64\n");
  auto scanner = MakeSaneScanner("");
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  // A Cancel before scanning makes this and every later ScanPage return Cancelled; only a new Open
  // clears it.
  scanner->Cancel();
  QImage page;
  EXPECT_EQ(scanner->ScanPage(page), ScanStatus::Cancelled);
  EXPECT_TRUE(page.isNull());
  EXPECT_EQ(scanner->ScanPage(page), ScanStatus::Cancelled);
  // A fresh opening scans again.
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  EXPECT_EQ(scanner->ScanPage(page), ScanStatus::Good);
}

// ScanPage runs on another thread while this one calls Cancel 300 ms in. status and page are read
// only after join, so that thread's writes are visible here.
TEST(SaneScanner, ACancelFromAnotherThreadStopsThePageBeingScanned) {
  SaneTestDevice device;
  auto scanner = MakeSaneScanner("");
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  // A pause of 0.2 s after every piece of data: the page would take seconds.
  for (const auto& [name, value] : {std::pair{"resolution", "300"}, std::pair{"read-delay", "1"},
                                    std::pair{"read-delay-duration", "200000"}})
    ASSERT_TRUE(scanner->SetOption(name, value)) << name;
  QImage page;
  ScanStatus status = ScanStatus::Good;
  std::thread scanning([&] { status = scanner->ScanPage(page); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  scanner->Cancel();
  scanning.join();
  EXPECT_EQ(status, ScanStatus::Cancelled);
  EXPECT_TRUE(page.isNull());
}

}  // namespace
}  // namespace kestrova::capture
