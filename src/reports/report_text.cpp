#include "reports/report_text.h"

#include <cmath>
#include <cstddef>

#include "text/number.h"

namespace kestrova::reports {
namespace {

// Length of the UTF-8 character starting at i; a byte that starts no valid
// character counts alone.
std::size_t CharLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (i + len > s.size()) return 1;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

}  // namespace

std::pair<std::string, std::string> SplitForTwoLines(std::string_view text) {
  // Code-page length: one byte per ASCII character, two for any other.
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i))
    n += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 2;
  const std::size_t k = n / 2;
  std::size_t pos = 1;  // code-page position (from 1) of the character at i
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = CharLength(text, i);
    const bool wide = static_cast<unsigned char>(text[i]) >= 0x80;
    if (pos > k) {
      // The first s bytes end with this character's first byte: a one-byte
      // character stays with the first part, a two-byte one goes to the second.
      const std::size_t cut = wide ? i : i + len;
      return {std::string(text.substr(0, cut)), std::string(text.substr(cut))};
    }
    pos += wide ? 2 : 1;
    i += len;
  }
  return {std::string(text), std::string()};
}

bool IsNumericText(std::string_view text) {
  if (text.empty()) return false;
  const double v = text::LeadingNumber(text);
  return std::isfinite(v) && text::FormatGeneral(v) == text;
}

}  // namespace kestrova::reports
