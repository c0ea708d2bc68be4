// The cipher in which the installation password is stored.
//
// A stored password is Base64 text of ARIA blocks (electronic-codebook
// fashion, no IV) over this buffer, for plain bytes of length n:
//
//   offset 0      4 bytes   n, 32-bit signed, little-endian
//   offset 4      n bytes   the plain bytes
//   offset 4 + n  0..15     zero bytes up to the next multiple of 16
//
// The ARIA key is the first keySize/8 characters of the lower-case hex MD5 of
// the key text, taken as their ASCII codes. Texts are enciphered in their
// CP949 form, because that is what other installations write into the
// settings files they exchange with us; the stored text must match theirs
// byte for byte, so none of this may change.
//
// The scheme is deterministic and unsalted: it hides the password from a
// casual look at the settings file, it does not resist anyone who has the
// key text. It is kept only for compatibility with existing settings files.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::security {

// The key text used when a caller passes an empty one. Every stored password
// of every installation is enciphered under it; it is the default of the
// setting that holds the password key, not to be used as a literal elsewhere.
inline constexpr std::string_view kDefaultKeyText = "wolf#Orchard.";

// Block size of ARIA in bytes.
inline constexpr std::size_t kAriaBlockSize = 16;

// ARIA on whole 16-byte blocks, each block on its own. The key is 16, 24 or
// 32 bytes (ARIA-128/192/256). Returns nothing when the key length is wrong,
// the data is not a whole number of blocks, or the cipher library fails.
std::optional<std::string> AriaEncryptBlocks(std::span<const unsigned char> key,
                                             std::string_view blocks);
std::optional<std::string> AriaDecryptBlocks(std::span<const unsigned char> key,
                                             std::string_view blocks);

// MD5 of the bytes as 32 lower-case hex digits, high half of each byte first.
std::string MD5String(std::string_view bytes);

// Base64 with the standard alphabet, "=" padding and no line breaks.
std::string Base64Encode(std::string_view bytes);
// Strict inverse of Base64Encode: anything Base64Encode could not have
// written (other characters, white space, a length that is not a multiple of
// four, misplaced "=", stray bits in the last group) gives nothing.
std::optional<std::string> Base64Decode(std::string_view text);

// The cipher object. All texts here are byte strings (CP949 for anything
// that is not ASCII); the password functions below take UTF-8.
class TAriaCrypt {
 public:
  TAriaCrypt() = default;
  ~TAriaCrypt();
  TAriaCrypt(const TAriaCrypt&) = delete;
  TAriaCrypt& operator=(const TAriaCrypt&) = delete;

  // Derives the key material from the key text. Giving the same text again
  // does nothing. A new object has an empty key text and all-zero material,
  // so SetKey("") on it keeps the all-zero key.
  void SetKey(std::string_view keyText);
  // 128, 192 or 256; any other value leaves the size as it was (192 at first).
  void SetKeySize(int bits);
  int KeySize() const { return keySize_; }
  // On (the default): Crypt delivers Base64 text and Decrypt takes it. Off:
  // the raw cipher bytes.
  void SetBase64(bool on) { base64_ = on; }
  bool Base64() const { return base64_; }

  // The cipher text of the plain bytes. Never empty on success (even the
  // empty text gives one block); empty only when the cipher library fails.
  std::string Crypt(std::string_view plain) const;
  // The plain bytes of a cipher text. Nothing unless the text is exactly
  // what Crypt delivers for some plain bytes under this key: well-formed
  // Base64 (when on), whole blocks, a length prefix that fits the data and
  // needs every block, and zero padding.
  std::optional<std::string> Decrypt(std::string_view cipherText) const;

 private:
  std::span<const unsigned char> AriaKey() const;

  bool base64_ = true;
  std::string keyText_;
  int keySize_ = 192;
  std::array<unsigned char, 32> keyMaterial_{};
  bool keyValid_ = true;  // false when the digest of the key text failed
};

// Base64 cipher text of the plain bytes under the key text (bytes as well);
// an empty key text means kDefaultKeyText. Always ARIA-192.
std::string CryptAria(std::string_view keyText, std::string_view plain);

// --- The password store ---
// Both texts are UTF-8; an empty key text means kDefaultKeyText.

// The text to store for a password. Nothing when the password or the key text
// has a character that CP949 cannot hold: other installations could not type
// it, and no substitute would keep the stored form unique.
std::optional<std::string> EncryptPassword(std::string_view plainUtf8,
                                           std::string_view keyTextUtf8 = {});

// Whether the typed password enciphers to the stored text. This is the
// comparison the login makes; it never deciphers what is stored.
bool PasswordMatches(std::string_view typedUtf8, std::string_view stored,
                     std::string_view keyTextUtf8 = {});

// The password behind a stored text, as UTF-8. Nothing when the stored text
// is malformed, was made under another key, or does not hold CP949 text.
// The login does not need this; it serves checks and repair tools.
std::optional<std::string> DecryptPassword(std::string_view stored,
                                           std::string_view keyTextUtf8 = {});

}  // namespace kestrova::security
