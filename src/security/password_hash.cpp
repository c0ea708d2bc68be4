/*
 * Makes and checks the hashed password form. HashPassword draws a random salt and joins the
 * scheme, the iteration count, the Base64 salt and the Base64 hash with "$". HashedPasswordMatches
 * splits a stored text with Parse, derives again with the stored salt and count, and compares in
 * constant time. Derive is the single PBKDF2-HMAC-SHA-256 step both use, applied to the UTF-8
 * bytes as given.
 */
#include "security/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "security/password_cipher.h"

namespace kestrova::security {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// A stored iteration count beyond this is refused: a hostile settings file
// must not keep a login busy for hours.
constexpr int kMostIterations = 10000000;

// Throws when the library fails, so an empty or partial result never reaches a caller as a hash.
std::string Derive(std::string_view plain, std::string_view salt, int iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(plain.data(), static_cast<int>(plain.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("암호 해시를 만들 수 없습니다.");
  return out;
}

struct Parsed {
  int iterations = 0;
  std::string salt, hash;
};

// Splits on every "$" and keeps empty pieces, so a trailing "$" adds a fifth piece and fails the
// count of four. For "pbkdf2-sha256$200000$s$h" the pieces are the scheme, "200000", "s" and "h".
std::optional<Parsed> Parse(std::string_view stored) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = stored.find('$', start);
    parts.push_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 4 || parts[0] != kHashScheme) return std::nullopt;
  Parsed p;
  // from_chars must consume the whole field and give 1 to kMostIterations, so "12x", "+5", "0" and
  // values beyond int are all refused.
  const auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), p.iterations);
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || p.iterations < 1 ||
      p.iterations > kMostIterations)
    return std::nullopt;
  auto salt = Base64Decode(parts[2]);
  auto hash = Base64Decode(parts[3]);
  // The salt may have any non-empty length, but the hash must be exactly 32 bytes, which the
  // fixed-length comparison below relies on.
  if (!salt || !hash || salt->empty() || hash->size() != kHashBytes) return std::nullopt;
  p.salt = std::move(*salt);
  p.hash = std::move(*hash);
  return p;
}

}  // namespace

std::string HashPassword(std::string_view plainUtf8, int iterations) {
  std::string salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("암호를 저장할 난수를 얻지 못했습니다.");
  // The iteration count is stored in the text, so a later check derives with the same count this
  // hash was made with.
  return std::string(kHashScheme) + "$" + std::to_string(iterations) + "$" + Base64Encode(salt) + "$" +
         Base64Encode(Derive(plainUtf8, salt, iterations));
}

bool IsHashedPassword(std::string_view stored) {
  // Compares the first scheme-length-plus-one characters with the scheme followed by "$". Because
  // substr clamps, a shorter text simply compares unequal.
  return stored.substr(0, kHashScheme.size() + 1) == std::string(kHashScheme) + "$";
}

bool HashedPasswordMatches(std::string_view typedUtf8, std::string_view stored) {
  const std::optional<Parsed> p = Parse(stored);
  if (!p) return false;
  const std::string derived = Derive(typedUtf8, p->salt, p->iterations);
  // Both sides are 32 bytes: Derive returns kHashBytes, and Parse required that length.
  return CRYPTO_memcmp(derived.data(), p->hash.data(), kHashBytes) == 0;
}

}  // namespace kestrova::security
