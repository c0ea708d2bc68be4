// What "스캐너설정" remembers in the settings file, section PaperScanInfo:
// the chosen device ("Device"; empty: the first one found), the device's
// settings ("Options", name=value pairs separated by ';', with '%', ';' and
// '=' written as %25, %3B and %3D) and the paper size ("PaperSize"). Every
// scan applies them to the device it opens; a setting that device does not
// have, or a value it refuses, is passed over.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ini_file.h"
#include "capture/scanner.h"

namespace kestrova::capture {

struct PaperSize {
  std::string_view name;   // kept in the settings
  std::string_view label;  // shown
  double widthMm = 0, heightMm = 0;  // 0: the device's whole area
};

// The paper sizes offered, the whole scan area first.
std::span<const PaperSize> PaperSizes();

struct ScannerSetup {
  std::string device;
  std::vector<std::pair<std::string, std::string>> options;  // in the order chosen
  std::string paperSize;  // a PaperSize name; empty: as the device has it
};

ScannerSetup ReadScannerSetup(const app::IniFile& settings);
// Throws text::FileError when the settings file cannot be written.
void WriteScannerSetup(app::IniFile& settings, const ScannerSetup& setup);

std::string EncodeOptions(const std::vector<std::pair<std::string, std::string>>& options);
std::vector<std::pair<std::string, std::string>> DecodeOptions(std::string_view text);

// The device's settings the dialog shows: every one but the scan area,
// which the paper size stands for.
bool ShownInSettings(const ScannerOption& option);
// Whether the device's scan area is set in millimetres, so that a paper
// size can be applied.
bool TakesPaperSize(const std::vector<ScannerOption>& options);

// Applies the remembered settings to an open device: "source" and "mode"
// first (other settings depend on them), then the others, then the paper
// size. Returns the names the device refused.
std::vector<std::string> ApplyScannerSetup(Scanner& scanner, const ScannerSetup& setup);

}  // namespace kestrova::capture
