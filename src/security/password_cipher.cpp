/*
 * Implements the stored-password cipher and its helpers. RunAria drives the library's ARIA in ECB
 * mode with padding off, over whole 16-byte blocks. TAriaCrypt wraps it with a 4-byte
 * little-endian length prefix, zero fill up to the block boundary and optional Base64. The key is
 * the ASCII hex MD5 of the key text, and AriaKey takes its first KeySize/8 characters. The
 * password functions convert UTF-8 to CP949, put the default key text in place of an empty one,
 * and build a fresh TAriaCrypt per call. Buffers that held plain text are wiped with
 * OPENSSL_cleanse before they are released.
 */
#include "security/password_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "text/encoding.h"

namespace kestrova::security {
namespace {

// Bytes of the length field at the front of every buffer that Crypt enciphers and Decrypt reads
// back.
constexpr std::size_t kLengthPrefixSize = 4;
// The length prefix is a signed 32-bit number and the cipher library counts
// in int: keep the whole buffer below both.
constexpr std::size_t kMaxPlainSize = INT_MAX - kLengthPrefixSize - kAriaBlockSize;

// Deleter so that the unique_ptr in RunAria frees the cipher context on every return path, the
// failure paths included.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Wipes a buffer that held plain text when it goes out of scope.
struct Wiped {
  std::string bytes;
  ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Picks the ARIA variant by key length. The 128, 192 and 256 bits that TAriaCrypt allows map to
// 16, 24 and 32 bytes; any other length gives nullptr, which RunAria turns into nothing.
const EVP_CIPHER* AriaEcb(std::size_t keyBytes) {
  switch (keyBytes) {
    case 16: return EVP_aria_128_ecb();
    case 24: return EVP_aria_192_ecb();
    case 32: return EVP_aria_256_ecb();
    default: return nullptr;
  }
}

// One Update/Final pass in either direction. The input must be whole blocks and fit the library's
// int count: 20 bytes is refused, while 32 bytes gives two blocks handled independently.
std::optional<std::string> RunAria(std::span<const unsigned char> key, std::string_view blocks,
                                   bool encrypt) {
  const EVP_CIPHER* cipher = AriaEcb(key.size());
  if (cipher == nullptr || blocks.size() % kAriaBlockSize != 0 || blocks.size() > INT_MAX) {
    return std::nullopt;
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // Our own length prefix and zero fill make whole blocks; the library's
  // padding would add a block other installations do not write.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // With padding off, ECB maps each 16-byte block to exactly one block, so the output has the
  // input's size.
  std::string out(blocks.size(), '\0');
  int written = 0;
  int tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  // Final adds nothing when padding is off, so written plus tail must equal the input size; any
  // other total counts as failure.
  if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(blocks.data()),
                       static_cast<int>(blocks.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) != 1 ||
      static_cast<std::size_t>(written) + static_cast<std::size_t>(tail) != blocks.size()) {
    // After a failed decrypt the partial output may be plain text, so it is wiped before the
    // string is dropped.
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

// The CP949 bytes of a UTF-8 text, or nothing when CP949 cannot hold it.
std::optional<std::string> ToCp949(std::string_view utf8) {
  std::string out;
  if (!text::AppendUtf8AsCp949(out, utf8)) return std::nullopt;
  return out;
}

// An empty key text stands for the default. The password functions apply this before the CP949
// conversion, so the default goes through the same conversion as any given key.
std::string_view KeyOrDefault(std::string_view keyText) {
  return keyText.empty() ? kDefaultKeyText : keyText;
}

}  // namespace

std::optional<std::string> AriaEncryptBlocks(std::span<const unsigned char> key,
                                             std::string_view blocks) {
  return RunAria(key, blocks, true);
}

std::optional<std::string> AriaDecryptBlocks(std::span<const unsigned char> key,
                                             std::string_view blocks) {
  return RunAria(key, blocks, false);
}

// Builds the hex digits by hand, high nibble first, so byte 0xA5 becomes "a5". On library failure
// it returns empty, which SetKey detects through its length test.
std::string MD5String(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1 || size != 16) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  // Empty input gives the empty string without calling the library. The upper limit keeps the
  // output (4 characters per 3 bytes, rounded up) within the library's int result.
  if (bytes.empty() || bytes.size() > (INT_MAX / 4) * 3 - 3) return {};
  // One extra byte holds the NUL that EVP_EncodeBlock writes, and the resize drops it. For 5
  // bytes: 4*((5+2)/3)+1 = 9, and n comes back as 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Empty text decodes to empty bytes, matching Base64Encode's empty result for empty input; the
  // round-trip check is never reached for it.
  if (text.empty()) return std::string();
  if (text.size() % 4 != 0 || text.size() > INT_MAX) return std::nullopt;
  // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included, so this buffer is
  // filled exactly on success.
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts the bytes of the "=" padding as data; drop them.
  const std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // For valid input the count always equals the buffer size. For 8 characters ending in a single
  // "=", n is 6 and 5 bytes are kept.
  if (static_cast<std::size_t>(n) != out.size()) return std::nullopt;
  out.resize(out.size() - pad);
  // The decoder also skips white space and ignores stray bits; the one
  // canonical spelling of these bytes is the only one accepted.
  if (Base64Encode(out) != text) return std::nullopt;
  return out;
}

// Both members are wiped because either one yields the ARIA key.
TAriaCrypt::~TAriaCrypt() {
  OPENSSL_cleanse(keyMaterial_.data(), keyMaterial_.size());
  OPENSSL_cleanse(keyText_.data(), keyText_.size());
}

void TAriaCrypt::SetKey(std::string_view keyText) {
  // A repeated key text skips the digest, so keyValid_ and keyMaterial_ keep what the last real
  // derivation left.
  if (keyText == keyText_) return;
  keyText_.assign(keyText);
  const std::string hex = MD5String(keyText);
  // Only a full 32-character digest counts as valid. An empty result from MD5String leaves the key
  // invalid, and Crypt and Decrypt then return nothing. The 32 characters fill keyMaterial_
  // exactly.
  keyValid_ = hex.size() == keyMaterial_.size();
  keyMaterial_.fill(0);
  if (keyValid_) std::copy(hex.begin(), hex.end(), keyMaterial_.begin());
}

void TAriaCrypt::SetKeySize(int bits) {
  if (bits == 128 || bits == 192 || bits == 256) keySize_ = bits;
}

// The first keySize_/8 of the 32 hex characters: 24 at the default 192 bits, all 32 at 256 bits.
std::span<const unsigned char> TAriaCrypt::AriaKey() const {
  return std::span<const unsigned char>(keyMaterial_).first(static_cast<std::size_t>(keySize_ / 8));
}

std::string TAriaCrypt::Crypt(std::string_view plain) const {
  // An invalid key or oversized input gives the empty string, which callers read as failure.
  if (!keyValid_ || plain.size() > kMaxPlainSize) return {};
  const auto n = static_cast<std::uint32_t>(plain.size());
  const std::size_t used = kLengthPrefixSize + plain.size();
  Wiped buffer;
  // Rounds the prefix plus the data up to whole blocks. With 5 plain bytes, used is 9 and the
  // buffer is 16 bytes; 12 bytes give exactly 16; 13 bytes give 32. The zero fill is the tail.
  buffer.bytes.assign((used + kAriaBlockSize - 1) / kAriaBlockSize * kAriaBlockSize, '\0');
  for (std::size_t i = 0; i < kLengthPrefixSize; ++i) {
    // Little-endian: byte i holds bits 8i to 8i+7 of n, so n = 5 is written as 05 00 00 00.
    buffer.bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  }
  std::copy(plain.begin(), plain.end(), buffer.bytes.begin() + kLengthPrefixSize);
  std::optional<std::string> cipher = AriaEncryptBlocks(AriaKey(), buffer.bytes);
  if (!cipher) return {};
  return base64_ ? Base64Encode(*cipher) : std::move(*cipher);
}

std::optional<std::string> TAriaCrypt::Decrypt(std::string_view cipherText) const {
  if (!keyValid_) return std::nullopt;
  std::optional<std::string> decoded;
  if (base64_) {
    decoded = Base64Decode(cipherText);
    if (!decoded) return std::nullopt;
    cipherText = *decoded;
  }
  // Refusing empty data here also guarantees that b holds at least one 16-byte block below, so
  // b.size() minus the prefix cannot wrap.
  if (cipherText.empty()) return std::nullopt;
  std::optional<std::string> plainBlocks = AriaDecryptBlocks(AriaKey(), cipherText);
  if (!plainBlocks) return std::nullopt;
  Wiped buffer{std::move(*plainBlocks)};
  const std::string& b = buffer.bytes;
  std::uint32_t raw = 0;
  for (std::size_t i = 0; i < kLengthPrefixSize; ++i) {
    raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  }
  // A negative length reads as a huge one here and fails the same test.
  const std::size_t n = raw;
  if (n > b.size() - kLengthPrefixSize) return std::nullopt;
  const std::size_t used = kLengthPrefixSize + n;
  // The padding must be shorter than a block. A 32-byte buffer with n = 5 has used = 9 and 23
  // bytes left over, so it is refused: Crypt would have written one block for it.
  if (b.size() - used >= kAriaBlockSize) return std::nullopt;  // a block Crypt would not write
  // Every byte after the data must be zero, as Crypt's fill leaves it.
  if (std::any_of(b.begin() + static_cast<std::ptrdiff_t>(used), b.end(), [](char c) { return c != 0; })) {
    return std::nullopt;
  }
  return b.substr(kLengthPrefixSize, n);
}

// A fresh object carries the defaults, ARIA-192 with Base64 output, so the result is always Base64
// text.
std::string CryptAria(std::string_view keyText, std::string_view plain) {
  TAriaCrypt crypt;
  crypt.SetKey(KeyOrDefault(keyText));
  return crypt.Crypt(plain);
}

// The key and the password are both turned into CP949 before keying and enciphering, so the stored
// bytes agree with those of other installations. A text that CP949 cannot hold gives nothing
// rather than a lossy form.
std::optional<std::string> EncryptPassword(std::string_view plainUtf8, std::string_view keyTextUtf8) {
  const std::optional<std::string> key = ToCp949(KeyOrDefault(keyTextUtf8));
  std::optional<std::string> plain = ToCp949(plainUtf8);
  if (!key || !plain) return std::nullopt;
  Wiped wipe{std::move(*plain)};
  std::string stored = CryptAria(*key, wipe.bytes);
  // Crypt is never empty on success, so an empty result means the cipher failed.
  if (stored.empty()) return std::nullopt;
  return stored;
}

bool PasswordMatches(std::string_view typedUtf8, std::string_view stored, std::string_view keyTextUtf8) {
  const std::optional<std::string> mine = EncryptPassword(typedUtf8, keyTextUtf8);
  // Compares stored forms, never plain texts. The size test comes first because CRYPTO_memcmp
  // compares a fixed count; over that count it takes the same time whatever the content.
  return mine && mine->size() == stored.size() &&
         CRYPTO_memcmp(mine->data(), stored.data(), stored.size()) == 0;
}

std::optional<std::string> DecryptPassword(std::string_view stored, std::string_view keyTextUtf8) {
  const std::optional<std::string> key = ToCp949(KeyOrDefault(keyTextUtf8));
  if (!key) return std::nullopt;
  TAriaCrypt crypt;
  crypt.SetKey(*key);
  std::optional<std::string> plain = crypt.Decrypt(stored);
  if (!plain) return std::nullopt;
  Wiped wipe{std::move(*plain)};
  std::string utf8 = text::Cp949ToUtf8(wipe.bytes);
  // Bytes that are not CP949 text would come back as replacement characters;
  // such a password was not made by any installation.
  std::string again;
  // Re-encoding the UTF-8 must give back the exact deciphered bytes. Otherwise the bytes were not
  // CP949 text, and both copies are wiped before nothing is returned.
  if (!text::AppendUtf8AsCp949(again, utf8) || again != wipe.bytes) {
    OPENSSL_cleanse(utf8.data(), utf8.size());
    OPENSSL_cleanse(again.data(), again.size());
    return std::nullopt;
  }
  OPENSSL_cleanse(again.data(), again.size());
  return utf8;
}

}  // namespace kestrova::security
