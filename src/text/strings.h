// Small text helpers every layer uses on UTF-8 cell and settings texts.
#pragma once

#include <string>
#include <string_view>

namespace kestrova::text {

// Control characters and spaces cut at both ends, as a trim of the office's
// spreadsheets does (every byte up to 0x20).
std::string_view Trim(std::string_view text);

inline bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}
inline bool StartsWith(std::string_view text, std::string_view word) { return text.starts_with(word); }

// ASCII letters changed in case; other bytes (Korean included) as they are.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
// Equal, or starting with, ASCII letter case ignored.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The text without blanks (space, tab, line breaks, vertical tab and the
// full-width space U+3000): header words are compared this way, so that
// "응시 번호" is "응시번호".
std::string RemoveBlanks(std::string_view text);

}  // namespace kestrova::text
