/*
 * Turns the remembered scanner setup into settings-file text and back, and applies it to an open
 * device. The options are stored as one escaped name=value list that EncodeOptions and
 * DecodeOptions read and write. ApplyScannerSetup sets source and mode first, then the other saved
 * options except the scan-area corners, and last derives those corners from the chosen paper size,
 * clipped to the device's range. The corner names decide both what the settings dialog hides and
 * what the paper size sets.
 */
#include "capture/scanner_setup.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/settings_keys.h"
#include "text/strings.h"

namespace kestrova::capture {
namespace keys = app::settings;

namespace {

// The first entry, with 0×0, stands for the device's whole area. Letter and Legal keep exact
// millimetres while their labels are rounded.
constexpr std::array<PaperSize, 6> kPaperSizes{{
    {"Max", "최대 (스캐너 전체)", 0, 0},
    {"A4", "A4 (210×297mm)", 210, 297},
    {"B5", "B5 (182×257mm)", 182, 257},
    {"A5", "A5 (148×210mm)", 148, 210},
    {"Letter", "Letter (216×279mm)", 215.9, 279.4},
    {"Legal", "Legal (216×356mm)", 215.9, 355.6},
}};

// The top-left and bottom-right corners of the scan area; only the paper size sets them.
constexpr std::array<std::string_view, 4> kGeometry{"tl-x", "tl-y", "br-x", "br-y"};

bool IsGeometry(std::string_view name) {
  return std::find(kGeometry.begin(), kGeometry.end(), name) != kGeometry.end();
}

// '%' is escaped as well, so Unescape can tell an escape from a literal percent: "a=b;c" becomes
// "a%3Db%3Bc".
std::string Escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '%') out += "%25";
    else if (c == ';') out += "%3B";
    else if (c == '=') out += "%3D";
    else out += c;
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Hex digits may be lower case. An unknown code such as "%41" is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string code = text::AsciiUpper(s.substr(i + 1, 2));
      const char c = code == "25" ? '%' : code == "3B" ? ';' : code == "3D" ? '=' : '\0';
      if (c != '\0') {
        out += c;
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Returns the first option with that name, or null; the pointer lives only as long as the vector.
const ScannerOption* Find(const std::vector<ScannerOption>& options, std::string_view name) {
  for (const ScannerOption& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

std::string Millimetres(double v) {
  char buf[32];
  // Two decimals: 215.9 becomes "215.90".
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

std::span<const PaperSize> PaperSizes() { return kPaperSizes; }

std::string EncodeOptions(const std::vector<std::pair<std::string, std::string>>& options) {
  std::string text;
  for (const auto& [name, value] : options) {
    // An empty name is dropped because DecodeOptions skips an item whose '=' comes first, so it
    // could not be read back; empty values are kept.
    if (name.empty()) continue;
    if (!text.empty()) text += ';';
    text += Escape(name) + '=' + Escape(value);
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> DecodeOptions(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> options;
  while (!text.empty()) {
    // With no ';' left, find gives npos and min clips it to the end; the min in remove_prefix
    // keeps it from going past the end. "mode=Color;;x" yields one pair.
    const std::size_t end = std::min(text.find(';'), text.size());
    const std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    options.emplace_back(Unescape(item.substr(0, eq)), Unescape(item.substr(eq + 1)));
  }
  return options;
}

ScannerSetup ReadScannerSetup(const app::IniFile& settings) {
  ScannerSetup setup;
  setup.device = app::Read(settings, keys::kScanDevice);
  setup.options = DecodeOptions(app::Read(settings, keys::kScanOptions));
  setup.paperSize = app::Read(settings, keys::kScanPaperSize);
  return setup;
}

void WriteScannerSetup(app::IniFile& settings, const ScannerSetup& setup) {
  app::Write(settings, keys::kScanDevice, setup.device);
  app::Write(settings, keys::kScanOptions, EncodeOptions(setup.options));
  app::Write(settings, keys::kScanPaperSize, setup.paperSize);
}

bool ShownInSettings(const ScannerOption& option) { return !IsGeometry(option.name); }

bool TakesPaperSize(const std::vector<ScannerOption>& options) {
  for (std::string_view name : kGeometry) {
    const ScannerOption* o = Find(options, name);
    if (o == nullptr || o->unit != "mm" || !o->hasRange) return false;
  }
  return true;
}

std::vector<std::string> ApplyScannerSetup(Scanner& scanner, const ScannerSetup& setup) {
  std::vector<std::string> refused;
  auto apply = [&](const std::pair<std::string, std::string>& option) {
    if (!scanner.SetOption(option.first, option.second)) refused.push_back(option.first);
  };
  // The outer loop over the two names puts source before mode whatever their stored order.
  for (std::string_view first : {"source", "mode"})
    for (const auto& option : setup.options)
      if (option.first == first) apply(option);
  for (const auto& option : setup.options)
    if (option.first != "source" && option.first != "mode" && !IsGeometry(option.first)) apply(option);

  const auto paper = std::find_if(kPaperSizes.begin(), kPaperSizes.end(),
                                  [&](const PaperSize& p) { return p.name == setup.paperSize; });
  // An empty or unknown paper size leaves the area as the device has it, and nothing is reported.
  if (paper == kPaperSizes.end()) return refused;
  const std::vector<ScannerOption> options = scanner.Options();
  if (!TakesPaperSize(options)) {
    refused.emplace_back("paper-size");
    return refused;
  }
  // Not null: TakesPaperSize found all four corners.
  const ScannerOption& brX = *Find(options, "br-x");
  const ScannerOption& brY = *Find(options, "br-y");
  // A4 on a device whose br-x max is 215.9 gives width 210; Legal on one whose br-y max is 297
  // gives height 297.
  const double width = paper->widthMm > 0 ? std::min(paper->widthMm, brX.max) : brX.max;
  const double height = paper->heightMm > 0 ? std::min(paper->heightMm, brY.max) : brY.max;
  // The top-left corner goes to its range minimum, but never below 0.
  const std::pair<std::string, std::string> area[] = {{"tl-x", Millimetres(std::max(0.0, Find(options, "tl-x")->min))},
                                                      {"tl-y", Millimetres(std::max(0.0, Find(options, "tl-y")->min))},
                                                      {"br-x", Millimetres(width)},
                                                      {"br-y", Millimetres(height)}};
  for (const auto& option : area) apply(option);
  return refused;
}

}  // namespace kestrova::capture
