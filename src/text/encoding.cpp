#include "text/encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kestrova::text {
namespace {

#include "text/cp949_table.inc"

constexpr int kFirstLead = 0x81, kFirstTrail = 0x41, kTrails = 0xFF - kFirstTrail;

// Where a two-byte sequence stands in the tables; -1 when no CP949 sequence
// starts with these bytes.
inline int Cp949Slot(unsigned char lead, unsigned char trail) {
  const unsigned l = lead - kFirstLead, t = trail - kFirstTrail;
  return l < 0xFF - kFirstLead && t < kTrails ? static_cast<int>(l * kTrails + t) : -1;
}

// The code point of a two-byte sequence, 0 when it is not CP949.
inline std::uint16_t Cp949Pair(unsigned char lead, unsigned char trail) {
  const int slot = Cp949Slot(lead, trail);
  return slot < 0 ? 0 : kCp949Decode[slot];
}

static_assert(std::endian::native == std::endian::little, "the UTF-8 table is stored as little-endian words");

// The UTF-8 form of each entry of the decoding table: its bytes from the
// lowest, its length in the top byte, 0 where the sequence is not CP949.
// Made while compiling, so that decoding writes a character with one store.
constexpr auto kCp949Utf8 = [] {
  std::array<std::uint32_t, std::size(kCp949Decode)> utf8{};
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    const std::uint32_t cp = kCp949Decode[k];
    if (cp == 0) continue;
    utf8[k] = cp < 0x800 ? (0xC0 | cp >> 6) | (0x80 | (cp & 0x3F)) << 8 | 2u << 24
                         : (0xE0 | cp >> 12) | (0x80 | (cp >> 6 & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16 | 3u << 24;
  }
  return utf8;
}();

// encode[code point] -> (lead << 8) | trail, 0 when CP949 has no form. Built
// from the decoding table on first use; where two sequences gave the same
// character, the first one is written.
struct Cp949Encoder {
  std::unique_ptr<std::uint16_t[]> encode;

  Cp949Encoder() : encode(new std::uint16_t[65536]()) {
    for (int lead = kFirstLead; lead <= 0xFE; ++lead) {
      for (int trail = kFirstTrail; trail <= 0xFE; ++trail) {
        const std::uint16_t cp = Cp949Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        if (cp != 0 && encode[cp] == 0) encode[cp] = static_cast<std::uint16_t>(lead << 8 | trail);
      }
    }
  }
};

const Cp949Encoder& Encoder() {
  static const Cp949Encoder tables;
  return tables;
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid or
// incomplete (cp is then unset).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  std::uint32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::size_t AsciiPrefix(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Writes one code point in UTF-8 at o; returns the end of what was written.
char* PutUtf8(char* o, std::uint32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (cp >> 18));
    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

}  // namespace

void AppendCodePoint(std::string& out, std::uint32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(PutUtf8(buf, cp) - buf));
}

void AppendCp949AsUtf8(std::string& out, std::string_view in) {
  // Written in blocks through a pointer into room made beforehand: a byte
  // gives at most three (U+FFFD for a stray byte), and a character is stored
  // as a four-byte word, so one byte more is made room for.
  constexpr std::size_t kBlock = 4096;
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t stop = std::min(n, i + kBlock);
    const std::size_t at = out.size();
    out.resize(at + 3 * (stop - i) + 1);
    char* const begin = out.data();
    char* o = begin + at;
    while (i < stop) {
      const auto b = static_cast<unsigned char>(in[i]);
      if (b < 0x80) {
        std::uint64_t w;
        if (i + 8 <= stop && (std::memcpy(&w, in.data() + i, 8), (w & 0x8080808080808080ULL) == 0)) {
          std::memcpy(o, &w, 8);
          o += 8, i += 8;
        } else {
          *o++ = static_cast<char>(b);
          ++i;
        }
        continue;
      }
      // A sequence may end just past the block: its trail is still read.
      const int slot = i + 1 < n ? Cp949Slot(b, static_cast<unsigned char>(in[i + 1])) : -1;
      const std::uint32_t utf8 = slot < 0 ? 0 : kCp949Utf8[static_cast<std::size_t>(slot)];
      if (utf8 != 0) {
        std::memcpy(o, &utf8, 4);
        o += utf8 >> 24;
        i += 2;
      } else {
        o = PutUtf8(o, kReplacement);
        ++i;
      }
    }
    out.resize(static_cast<std::size_t>(o - begin));
  }
}

std::string Cp949ToUtf8(std::string_view cp949) {
  std::string out;
  AppendCp949AsUtf8(out, cp949);
  return out;
}

bool AppendUtf8AsCp949(std::string& out, std::string_view in) {
  const auto& t = Encoder();
  bool ok = true;
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const std::size_t ascii = AsciiPrefix(in, i);
    if (ascii > i) {
      out.append(in.data() + i, ascii - i);
      i = ascii;
      if (i >= n) break;
    }
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(in, i, cp);
    if (len == 0) {
      out.push_back('?');
      ok = false;
      ++i;
      continue;
    }
    i += len;
    const std::uint16_t code = cp <= 0xFFFF ? t.encode[cp] : 0;
    if (code == 0) {
      out.push_back('?');
      ok = false;
    } else {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    }
  }
  return ok;
}

bool FitsCp949(std::string_view in) {
  const auto& t = Encoder();
  std::size_t i = 0;
  while (i < in.size()) {
    i = AsciiPrefix(in, i);
    if (i >= in.size()) break;
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(in, i, cp);
    if (len == 0 || cp > 0xFFFF || t.encode[cp] == 0) return false;
    i += len;
  }
  return true;
}

void AppendUtf8Sanitized(std::string& out, std::string_view in) {
  std::size_t i = 0;
  while (i < in.size()) {
    const std::size_t ascii = AsciiPrefix(in, i);
    out.append(in.data() + i, ascii - i);
    i = ascii;
    if (i >= in.size()) break;
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(in, i, cp);
    if (len == 0) {
      AppendCodePoint(out, kReplacement);
      ++i;
    } else {
      out.append(in.data() + i, len);
      i += len;
    }
  }
}

bool IsAscii(std::string_view bytes) { return AsciiPrefix(bytes, 0) == bytes.size(); }

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    i = AsciiPrefix(s, i);
    if (i >= s.size()) break;
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void EncodingSniffer::Feed(std::string_view piece) {
  if (first_ && !piece.empty()) {
    first_ = false;
    if (piece.substr(0, 3) == kUtf8Bom) {
      bom_ = true;
      return;  // with a byte-order mark the rest is not examined
    }
    // A mark split over pieces is not worth handling: the first piece is a
    // whole buffer of the reader.
  }
  if (bom_ || !valid_) return;
  std::string joined;
  std::string_view s = piece;
  if (!carry_.empty()) {
    joined = carry_;
    joined.append(piece);
    s = joined;
    carry_.clear();
  }
  std::size_t i = 0;
  while (i < s.size()) {
    i = AsciiPrefix(s, i);
    if (i >= s.size()) break;
    ascii_ = false;
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(s, i, cp);
    if (len == 0) {
      // An incomplete sequence at the end may continue in the next piece.
      if (s.size() - i < 4) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        const std::size_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        if (b0 >= 0xC2 && b0 <= 0xF4 && s.size() - i < need) {
          bool prefixOk = true;
          for (std::size_t k = i + 1; k < s.size(); ++k)
            prefixOk = prefixOk && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
          if (prefixOk) {
            carry_.assign(s.substr(i));
            return;
          }
        }
      }
      valid_ = false;
      return;
    }
    i += len;
  }
}

FileEncoding EncodingSniffer::Result() const {
  if (bom_) return FileEncoding::Utf8;
  if (!valid_ || !carry_.empty() || ascii_) return FileEncoding::Cp949;
  return FileEncoding::Utf8;
}

std::string DecodeFileBytes(std::string_view bytes) {
  EncodingSniffer sniffer;
  sniffer.Feed(bytes);
  if (sniffer.HasBom()) return std::string(bytes.substr(kUtf8Bom.size()));
  if (sniffer.Result() == FileEncoding::Utf8) return std::string(bytes);
  return Cp949ToUtf8(bytes);
}

std::string EncodeFileText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  if (AppendUtf8AsCp949(out, utf8)) return out;
  out.assign(kUtf8Bom);
  out.append(utf8);
  return out;
}

std::size_t Cp949Length(std::string_view s) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++n, ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(s, i, cp);
    n += 2;
    i += len == 0 ? 1 : len;
  }
  return n;
}

}  // namespace kestrova::text
