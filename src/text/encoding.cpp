#include "text/encoding.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kestrova::text {
namespace {

// CP949 lead bytes are 0x81..0xFE; trail bytes 0x41..0x5A, 0x61..0x7A and
// 0x81..0xFE. The tables are built once from the system's iconv so that the
// hot loops are plain lookups.
struct Cp949Tables {
  // decode[(lead - 0x80) * 256 + trail] -> code point, 0 when invalid
  std::unique_ptr<std::uint16_t[]> decode;
  // encode[code point] -> (lead << 8) | trail, 0 when CP949 has no form
  std::unique_ptr<std::uint16_t[]> encode;

  Cp949Tables()
      : decode(new std::uint16_t[128 * 256]()), encode(new std::uint16_t[65536]()) {
    iconv_t cd = iconv_open("UTF-32LE", "CP949");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("CP949 conversion is not available (iconv)");
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x41; trail <= 0xFE; ++trail) {
        const bool trailOk = (trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A) || trail >= 0x81;
        if (!trailOk) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[8];
        char* inp = in;
        char* outp = out;
        size_t inLeft = 2, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
        if (inLeft != 0 || outLeft != 4) continue;
        std::uint32_t cp = static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
                           static_cast<unsigned char>(out[2]) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(out[3])) << 24;
        if (cp < 0x80 || cp > 0xFFFF) continue;
        decode[(lead - 0x80) * 256 + trail] = static_cast<std::uint16_t>(cp);
        if (encode[cp] == 0) encode[cp] = static_cast<std::uint16_t>(lead << 8 | trail);
      }
    }
    iconv_close(cd);
  }
};

const Cp949Tables& Tables() {
  static const Cp949Tables tables;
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

}  // namespace

void AppendCodePoint(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCp949AsUtf8(std::string& out, std::string_view in) {
  const auto& t = Tables();
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const std::size_t ascii = AsciiPrefix(in, i);
    if (ascii > i) {
      out.append(in.data() + i, ascii - i);
      i = ascii;
      if (i >= n) break;
    }
    const auto lead = static_cast<unsigned char>(in[i]);
    if (lead >= 0x81 && lead <= 0xFE && i + 1 < n) {
      const auto trail = static_cast<unsigned char>(in[i + 1]);
      const std::uint16_t cp = t.decode[(lead - 0x80) * 256 + trail];
      if (cp != 0) {
        AppendCodePoint(out, cp);
        i += 2;
        continue;
      }
    }
    AppendCodePoint(out, kReplacement);
    ++i;
  }
}

std::string Cp949ToUtf8(std::string_view cp949) {
  std::string out;
  out.reserve(cp949.size() + cp949.size() / 2);
  AppendCp949AsUtf8(out, cp949);
  return out;
}

bool AppendUtf8AsCp949(std::string& out, std::string_view in) {
  const auto& t = Tables();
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
  const auto& t = Tables();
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
