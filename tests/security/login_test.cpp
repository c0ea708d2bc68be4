/*
 * Tests how a login attempt and the password dialog are decided, using stored passwords in two
 * forms: the older ARIA cipher text made by EncryptPassword, and the salted pbkdf2 hash made by
 * HashPassword. DecideLogin takes the typed text, the stored text, the master password setting and
 * a key text, and returns a verdict, a message and, sometimes, a fresh hash to store in place of a
 * cipher text. DecidePasswordChange turns the dialog's answer into keep, remove or store. Each
 * test is a case table run under SCOPED_TRACE, so a failure names its case.
 */
#include "security/login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/password_cipher.h"
#include "security/password_hash.h"

namespace kestrova::security {
namespace {

// The master password setting for most cases; it is compared with exact letter case.
constexpr const char* kMaster = "kqwvx";

TEST(Login, DecidesInTheOrderOfItsChecks) {
  const std::string stored = EncryptPassword("소방2025").value();
  // Four bytes of length prefix plus twelve bytes of text fill exactly one 16-byte block, the
  // boundary case of the cipher form.
  const std::string twelveBytes = EncryptPassword("abcdefghijkl").value();  // length and text fill one block
  // The same password enciphered under another key text, which is accepted only when that key is
  // passed to DecideLogin.
  const std::string otherKey = EncryptPassword("소방2025", "another key").value();
  struct Case {
    const char* name;
    std::string typed, stored, master, key;
    LoginVerdict verdict;
    std::string message;
  };
  // An empty stored password accepts only an empty entry or the master password. A non-empty
  // master setting matching exactly is accepted before any stored value is checked. With a stored
  // password, an empty entry is kPasswordMissing, not wrong. The stored string itself, plain text
  // put in the settings, or text outside CP949 never passes. An empty key means the default key.
  const std::vector<Case> cases = {
      {"no password set, nothing typed", "", "", kMaster, "", LoginVerdict::kAccepted, ""},
      {"no password set, something typed", "소방2025", "", kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"no password set, master password", kMaster, "", kMaster, "", LoginVerdict::kAccepted, ""},
      {"password set, nothing typed", "", stored, kMaster, "", LoginVerdict::kPasswordMissing,
       "암호를 입력 하세요!"},
      {"right password", "소방2025", stored, kMaster, "", LoginVerdict::kAccepted, ""},
      {"wrong password", "소방2024", stored, kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"password of twelve bytes", "abcdefghijkl", twelveBytes, kMaster, "", LoginVerdict::kAccepted, ""},
      {"master password", kMaster, stored, kMaster, "", LoginVerdict::kAccepted, ""},
      {"master password in other letter case", "KQWVX", stored, kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"another master password set", "새마스터", stored, "새마스터", "", LoginVerdict::kAccepted, ""},
      {"master password setting empty", kMaster, stored, "", "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"master setting empty, no password set", "", "", "", "", LoginVerdict::kAccepted, ""},
      {"master setting empty, password set, nothing typed", "", stored, "", "",
       LoginVerdict::kPasswordMissing, "암호를 입력 하세요!"},
      // The settings file is readable: its content must not be a password.
      {"stored text typed as it stands", stored, stored, kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"plain text put into the settings file", "secret", "secret", kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"the default key named explicitly", "소방2025", stored, kMaster, "wolf#Orchard.", LoginVerdict::kAccepted,
       ""},
      {"stored under another key, default key", "소방2025", otherKey, kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
      {"stored under another key, that key", "소방2025", otherKey, kMaster, "another key",
       LoginVerdict::kAccepted, ""},
      {"typed text the code page cannot hold", "소방2025🔥", stored, kMaster, "", LoginVerdict::kPasswordWrong,
       "암호가 일치하지 않습니다!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoginDecision d = DecideLogin(c.typed, c.stored, c.master, c.key);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.accepted(), c.verdict == LoginVerdict::kAccepted);
    EXPECT_EQ(std::string(d.message), c.message);
    // An accepted password in the old cipher form comes back hashed.
    const bool viaCipher = d.accepted() && !c.stored.empty() && c.typed != c.master;
    ASSERT_EQ(d.rehashed.has_value(), viaCipher);
    // The new hash must verify against the typed password, so storing it keeps the same login
    // working.
    if (viaCipher) EXPECT_TRUE(HashedPasswordMatches(c.typed, *d.rehashed)) << *d.rehashed;
  }
  EXPECT_EQ(std::string(kLoginCaption), "암호확인");
}

TEST(Login, HashedPasswordsLogInAndAreNeverRehashed) {
  // The 1000 iterations are written into the stored string, after the algorithm name.
  const std::string stored = HashPassword("소방2025", 1000);
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u) << stored;
  EXPECT_NE(HashPassword("소방2025", 1000), stored) << "every hash has its own salt";
  struct Case {
    const char* name;
    std::string typed, stored;
    bool accepted;
  };
  const std::string otherSalt = HashPassword("소방2025", 1000);
  std::string flipped = stored;
  // Changes one character near the end of the stored string between 'A' and 'B', so the stored
  // digest no longer matches.
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  // A malformed iteration count, an oversized one, or missing `$` parts are rejected instead of
  // accepted. Unlike the cipher form, the hash form takes an emoji password.
  const std::vector<Case> cases = {
      {"right password", "소방2025", stored, true},
      {"wrong password", "소방2024", stored, false},
      {"another salt, same password", "소방2025", otherSalt, true},
      {"the stored hash typed as it stands", stored, stored, false},
      {"a changed hash", "소방2025", flipped, false},
      {"iterations not a number", "소방2025", "pbkdf2-sha256$x$AAAA$AAAA", false},
      {"too many iterations", "소방2025", "pbkdf2-sha256$999999999$AAAAAAAAAAAAAAAAAAAAAA==$" + std::string(44, 'A'), false},
      {"parts missing", "소방2025", "pbkdf2-sha256$1000", false},
      {"an emoji password", "암호😀", HashPassword("암호😀", 1000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoginDecision d = DecideLogin(c.typed, c.stored, kMaster, "");
    EXPECT_EQ(d.accepted(), c.accepted);
    // A password already in hash form is never rehashed, whether or not it is accepted.
    EXPECT_FALSE(d.rehashed.has_value());
  }
}

// Tag 0 means the dialog was cancelled: kKeep whatever was entered. With tag 1 and removal ticked,
// the entries are ignored and the result is kRemove. Otherwise only two equal, non-empty entries
// give kStore.
TEST(Login, PasswordDialogAnswerDecidesWhatIsStored) {
  using Kind = PasswordChange::Kind;
  struct Case {
    const char* name;
    int tag;
    bool removeTicked;
    std::string first, second, key;
    Kind kind;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"cancelled", 0, false, "새암호", "새암호", "", Kind::kKeep, ""},
      {"cancelled with no password ticked", 0, true, "", "", "", Kind::kKeep, ""},
      {"no password, entries ignored", 1, true, "새암호", "다른암호", "", Kind::kRemove, ""},
      {"two equal entries", 1, false, "새암호", "새암호", "", Kind::kStore, "새암호"},
      {"entries differ", 1, false, "새암호", "새암호1", "", Kind::kKeep, ""},
      {"both empty", 1, false, "", "", "", Kind::kKeep, ""},
      {"second empty", 1, false, "새암호", "", "", Kind::kKeep, ""},
      {"beyond the code page", 1, false, "암호😀", "암호😀", "", Kind::kStore, "암호😀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PasswordChange change = DecidePasswordChange(c.tag, c.removeTicked, c.first, c.second);
    EXPECT_EQ(change.kind, c.kind);
    // kStore carries a hash of the entry, never the entry or its cipher text. Every other kind
    // carries an empty string.
    if (c.kind == Kind::kStore) {
      // Stored as a hash of the entry, never as the entry or its cipher.
      EXPECT_TRUE(IsHashedPassword(change.stored)) << change.stored;
      EXPECT_TRUE(HashedPasswordMatches(c.stored, change.stored));
    } else {
      EXPECT_EQ(change.stored, c.stored);
    }
  }
  // What is stored is what the login accepts.
  const PasswordChange set = DecidePasswordChange(1, false, "abcdefghijkl", "abcdefghijkl");
  EXPECT_TRUE(DecideLogin("abcdefghijkl", set.stored, "", "").accepted());
}

}  // namespace
}  // namespace kestrova::security
