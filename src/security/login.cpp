#include "security/login.h"

#include <openssl/crypto.h>

#include "security/password_cipher.h"
#include "security/password_hash.h"

namespace kestrova::security {
namespace {

// Compares without stopping at the first differing byte, so that the time a
// refusal takes says nothing about how much of the password was right.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

LoginDecision DecideLogin(std::string_view typed, std::string_view stored, std::string_view masterPassword,
                          std::string_view keyText) {
  const LoginDecision accepted{LoginVerdict::kAccepted, {}};
  if (typed.empty()) {
    if (!stored.empty()) return {LoginVerdict::kPasswordMissing, kEnterPasswordMessage};
    return accepted;
  }
  if (!masterPassword.empty() && SameText(typed, masterPassword)) return accepted;
  // With no password set only the empty entry gets in.
  if (stored.empty()) return {LoginVerdict::kPasswordWrong, kWrongPasswordMessage};
  if (IsHashedPassword(stored)) {
    if (HashedPasswordMatches(typed, stored)) return accepted;
  } else if (PasswordMatches(typed, stored, keyText)) {
    // The old form could be deciphered by anyone with the program: it is
    // replaced now that the password is known to be right.
    LoginDecision upgraded = accepted;
    upgraded.rehashed = HashPassword(typed);
    return upgraded;
  }
  return {LoginVerdict::kPasswordWrong, kWrongPasswordMessage};
}

PasswordChange DecidePasswordChange(int dialogTag, bool removeTicked, std::string_view entry1, std::string_view entry2) {
  using Kind = PasswordChange::Kind;
  if (dialogTag <= 0) return {Kind::kKeep, {}};
  if (removeTicked) return {Kind::kRemove, {}};
  if (entry1.empty() || !SameText(entry1, entry2)) return {Kind::kKeep, {}};
  return {Kind::kStore, HashPassword(entry1)};
}

}  // namespace kestrova::security
