// The installation password as it is stored from now on: a salted, slow hash
// that cannot be turned back into the password, unlike the older cipher form
// (password_cipher.h), which anyone holding the program's key could decipher.
//
//   pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>
//
// PBKDF2 with HMAC-SHA-256 over the password's UTF-8 bytes, a random 16-byte
// salt and a 32-byte result.
#pragma once

#include <string>
#include <string_view>

namespace kestrova::security {

inline constexpr std::string_view kHashScheme = "pbkdf2-sha256";
inline constexpr int kHashIterations = 200000;

// The stored form of a new password, with a fresh random salt. Throws
// std::runtime_error when the system gives no random bytes.
std::string HashPassword(std::string_view plainUtf8, int iterations = kHashIterations);

// Whether a stored text is in the hashed form (well formed or not).
bool IsHashedPassword(std::string_view stored);

// Whether the typed password gives the stored hash; false for a malformed
// stored text. The comparison takes the same time however much agrees.
bool HashedPasswordMatches(std::string_view typedUtf8, std::string_view stored);

}  // namespace kestrova::security
