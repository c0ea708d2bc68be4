// What "스캐너설정" remembers: kept in the settings file, and applied to the
// device of the next scan (SANE's test device).
#include "capture/scanner_setup.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "capture/sane_scanner.h"
#include "support/sane_test_device.h"
#include "support/scratch_folder.h"

namespace kestrova::capture {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// An empty settings file reads back as no device and no options; writing then stores device,
// options and paper size as three keys of "PaperScanInfo".
TEST(ScannerSetup, IsKeptInPaperScanInfoAndReadBackAsItWas) {
  test::ScratchFolder folder;
  app::IniFile settings(folder / "ZQwin.ini");
  EXPECT_EQ(ReadScannerSetup(settings).device, "");
  EXPECT_TRUE(ReadScannerSetup(settings).options.empty());

  // These values hold ';', '=' and '%' so the encoding is tested: each is escaped as %3B, %3D or
  // %25, and pieces are joined by ';' with '=' between name and value.
  const ScannerSetup setup{"test:0", {{"source", "ADF; Duplex"}, {"mode", "50%=half"}, {"resolution", "300"}}, "A4"};
  WriteScannerSetup(settings, setup);
  EXPECT_EQ(settings.ReadString("PaperScanInfo", "Device", ""), "test:0");
  EXPECT_EQ(settings.ReadString("PaperScanInfo", "Options", ""), "source=ADF%3B Duplex;mode=50%25%3Dhalf;resolution=300");
  EXPECT_EQ(settings.ReadString("PaperScanInfo", "PaperSize", ""), "A4");
  // A second IniFile opened on the same path must return the values that were written.
  const ScannerSetup back = ReadScannerSetup(app::IniFile(folder / "ZQwin.ini"));
  EXPECT_EQ(back.device, setup.device);
  EXPECT_EQ(back.options, setup.options);
  EXPECT_EQ(back.paperSize, "A4");
  // Pieces without a name or '=' are passed over.
  EXPECT_EQ(DecodeOptions("=x;;mode;depth=8;%3b=%3d%"), (Options{{"depth", "8"}, {";", "=%"}}));
}

TEST(ScannerSetup, RememberedSettingsAndPaperSizeShapeTheNextPage) {
  test::SaneTestDevice device;
  auto scanner = MakeSaneScanner("");
  // Open must succeed before Options, ApplyScannerSetup or ScanPage are used.
  ASSERT_EQ(scanner->Open(), ScanStatus::Good);
  const std::vector<ScannerOption> options = scanner->Options();
  // Only the four scan-area corner options are hidden from the settings; every other option is
  // shown.
  EXPECT_TRUE(TakesPaperSize(options));
  for (const ScannerOption& o : options)
    EXPECT_EQ(ShownInSettings(o), o.name != "tl-x" && o.name != "tl-y" && o.name != "br-x" && o.name != "br-y")
        << o.name;

  // The device's area is 200 mm at most: A5 fits (148 × 210 → 148 × 200).
  const ScannerSetup setup{"", {{"resolution", "100"}, {"mode", "Color"}, {"no-such", "1"}, {"source", "Tray 9"}}, "A5"};
  // The names that could not be applied come back in setup order: "source" has an unknown value
  // and "no-such" is no option.
  EXPECT_EQ(ApplyScannerSetup(*scanner, setup), (std::vector<std::string>{"source", "no-such"}));
  QImage page;
  ASSERT_EQ(scanner->ScanPage(page), ScanStatus::Good);
  scanner->EndBatch();
  EXPECT_EQ(page.format(), QImage::Format_RGB888);
  // At 100 dpi, 148 mm gives 148 / 25.4 × 100 ≈ 582.7 pixels; the tolerance of 2 covers rounding.
  EXPECT_NEAR(page.width(), 148 / 25.4 * 100, 2);
  EXPECT_NEAR(page.height(), 200 / 25.4 * 100, 2);

  // "Max": the whole area.
  ApplyScannerSetup(*scanner, {"", {}, "Max"});
  // This setup names no options, so the 100 dpi set earlier still holds: 200 mm gives about 787
  // pixels.
  ASSERT_EQ(scanner->ScanPage(page), ScanStatus::Good);
  EXPECT_NEAR(page.width(), 200 / 25.4 * 100, 2);
}

}  // namespace
}  // namespace kestrova::capture
