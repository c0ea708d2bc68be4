/*
 * Implements the ASCII-only case and blank helpers. Only the letters A–Z and a–z are changed or
 * compared without case, and every byte from 0x80 up passes through untouched, so UTF-8 sequences
 * are never split or altered. EqualsNoCase reuses StartsWithNoCase after checking that the lengths
 * match.
 */
#include "text/strings.h"

namespace kestrova::text {
namespace {

// Matched only as a whole three-byte run, so a lone byte of it is kept.
constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";

char LowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerOf(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperOf(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (LowerOf(text[i]) != LowerOf(prefix[i])) return false;
  return true;
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v') continue;
    if (text.substr(i, kFullWidthSpace.size()) == kFullWidthSpace) {
      // Skips the other two bytes of the run; the loop's ++i skips the first.
      i += kFullWidthSpace.size() - 1;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace kestrova::text
