// The login decision and the password setting, without windows.
//
// One password per installation, kept in ProgramInfo/Userpw as a salted hash
// (password_hash.h); an empty Userpw means no password is set. A password
// stored by earlier versions in the cipher form (password_cipher.h) still
// logs in, and that login replaces it by the hashed form. The stored text
// typed as it stands is never a password.
//
// All texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::security {

// Caption of both refusal messages.
inline constexpr std::string_view kLoginCaption = "암호확인";
inline constexpr std::string_view kEnterPasswordMessage = "암호를 입력 하세요!";
inline constexpr std::string_view kWrongPasswordMessage = "암호가 일치하지 않습니다!";

enum class LoginVerdict {
  kAccepted,
  kPasswordMissing,  // a password is set and nothing was typed
  kPasswordWrong,
};

struct LoginDecision {
  LoginVerdict verdict = LoginVerdict::kPasswordWrong;
  // The refusal message (shown with kLoginCaption); empty when accepted.
  std::string_view message{};
  // Set when the password was accepted in the old cipher form: the text to
  // store in its place (the hashed form).
  std::optional<std::string> rehashed{};

  bool accepted() const { return verdict == LoginVerdict::kAccepted; }
};

// Decides a login, in this order:
//   1. a password is set and nothing was typed: refused, kEnterPasswordMessage;
//   2. no password is set and nothing was typed: accepted;
//   3. typed equals the master password (when that setting is not empty):
//      accepted;
//   4. the stored text is a hash and typed gives it, or the stored text is in
//      the old cipher form and typed, enciphered under keyText (empty: the
//      default key), equals it: accepted (the latter with `rehashed`);
//   5. otherwise refused, kWrongPasswordMessage.
// With no password set, anything typed other than the master password is
// refused, as a wrong password would be.
LoginDecision DecideLogin(std::string_view typed, std::string_view stored, std::string_view masterPassword,
                          std::string_view keyText);

// What the password dialog's answer does to the stored password.
struct PasswordChange {
  enum class Kind {
    kKeep,      // nothing is written
    kRemove,    // Userpw := "" (no password from now on)
    kStore,     // Userpw := stored
  };
  Kind kind = Kind::kKeep;
  std::string stored{};  // the text to write for kRemove ("") and kStore
};

// dialogTag: the dialog's Tag (above 0 after "확인"). removeTicked: "암호설정
// 안함". entry1/entry2: the two entries. Cancel keeps the password; "no
// password" removes it whatever was typed; two equal non-empty entries store
// the entry's hash; anything else keeps the old password.
PasswordChange DecidePasswordChange(int dialogTag, bool removeTicked, std::string_view entry1, std::string_view entry2);

}  // namespace kestrova::security
