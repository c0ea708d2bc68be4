#include "security/login.h"

#include <openssl/crypto.h>

#include "security/password_cipher.h"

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
  // No stored text equals a cipher text by accident: the cipher is never
  // empty, so with no password set only the empty entry gets in.
  if (!stored.empty() && PasswordMatches(typed, stored, keyText)) return accepted;
  return {LoginVerdict::kPasswordWrong, kWrongPasswordMessage};
}

PasswordChange DecidePasswordChange(int dialogTag, bool removeTicked, std::string_view entry1, std::string_view entry2,
                                    std::string_view keyText) {
  using Kind = PasswordChange::Kind;
  if (dialogTag <= 0) return {Kind::kKeep, {}};
  if (removeTicked) return {Kind::kRemove, {}};
  if (entry1.empty() || !SameText(entry1, entry2)) return {Kind::kKeep, {}};
  std::optional<std::string> stored = EncryptPassword(entry1, keyText);
  if (!stored) return {Kind::kUnusable, {}};
  return {Kind::kStore, std::move(*stored)};
}

}  // namespace kestrova::security
