// Text encodings of the working files.
//
// In memory every text is UTF-8. Files exchanged with other installations are
// in the Korean code page CP949; our own reader also takes UTF-8 (with or
// without a byte-order mark) so that nothing is lost when CP949 cannot hold a
// text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::text {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Appends the UTF-8 form of CP949 bytes to out. A byte sequence that is not
// CP949 becomes U+FFFD, one per offending byte, so decoding never fails.
void AppendCp949AsUtf8(std::string& out, std::string_view cp949);
std::string Cp949ToUtf8(std::string_view cp949);

// Appends the CP949 form of a UTF-8 text to out. Returns false when some
// character has no CP949 form (it is written as '?') or the UTF-8 is invalid.
bool AppendUtf8AsCp949(std::string& out, std::string_view utf8);
// Whether every character of the UTF-8 text has a CP949 form.
bool FitsCp949(std::string_view utf8);

// Appends UTF-8 text, with each byte that is not part of a valid sequence
// replaced by U+FFFD (for files that claim to be UTF-8 and are not).
void AppendUtf8Sanitized(std::string& out, std::string_view utf8);

// Appends one code point in UTF-8.
void AppendCodePoint(std::string& out, std::uint32_t cp);

bool IsAscii(std::string_view bytes);
// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

enum class FileEncoding { Cp949, Utf8 };

// Incremental version of the reading rule, for files read in pieces: feed every
// piece, then ask. A file that starts with a UTF-8 byte-order mark, or is valid
// UTF-8 and not pure ASCII, is UTF-8; anything else is CP949.
class EncodingSniffer {
 public:
  void Feed(std::string_view piece);
  FileEncoding Result() const;
  bool HasBom() const { return bom_; }
  // True once more input cannot change the result.
  bool Decided() const { return bom_ || !valid_; }

 private:
  bool first_ = true;
  bool bom_ = false;
  bool ascii_ = true;
  bool valid_ = true;
  std::string carry_;  // an incomplete UTF-8 sequence at the end of a piece
};

// Whole-file helpers for small files (settings): decode by the reading rule
// (the byte-order mark is dropped), encode by the writing rule (CP949, or
// UTF-8 with a byte-order mark when CP949 cannot hold the text).
std::string DecodeFileBytes(std::string_view bytes);
std::string EncodeFileText(std::string_view utf8);

// Length of a text in CP949 bytes: one per ASCII character, two per other
// character. Rules that split texts by width count this way.
std::size_t Cp949Length(std::string_view utf8);

}  // namespace kestrova::text
