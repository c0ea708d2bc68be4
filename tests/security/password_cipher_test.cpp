#include "security/password_cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::security {
namespace {

std::vector<unsigned char> FromHex(std::string_view hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string BytesFromHex(std::string_view hex) {
  const std::vector<unsigned char> v = FromHex(hex);
  return std::string(v.begin(), v.end());
}

// The ARIA-192 key of the default key text, worked out with the openssl
// command line (the first 24 hex digits of its MD5, as ASCII):
//   printf '%s' 'wolf#Orchard.' | openssl md5 -r | cut -c1-24 | tr -d '\n' | xxd -p
const std::vector<unsigned char> kDefaultAriaKey =
    FromHex("653835613034363835663265323338356139666437656365");

// A stored text built by hand: length prefix, payload, zero fill to `blocks`
// blocks, then non-zero bytes in the fill when `dirtyFill` is set.
std::string Stored(std::int32_t prefix, std::string_view payload, std::size_t blocks,
                   bool dirtyFill = false) {
  std::string buf(blocks * kAriaBlockSize, '\0');
  const auto raw = static_cast<std::uint32_t>(prefix);
  for (int i = 0; i < 4; ++i) buf[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
  buf.replace(4, payload.size(), payload);
  if (dirtyFill) buf.back() = '\x01';
  return Base64Encode(AriaEncryptBlocks(kDefaultAriaKey, buf).value());
}

TEST(Aria, MatchesPublishedSingleBlockVectors) {
  // RFC 5794, appendix A.
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "d718fbd6ab644c739da95f3be6451778"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "26449c1805dbe7aa25a468ce263a9e79"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "f92bd7c79fb72e2f2b8f80c1972d24fc"},
  };
  const std::string plain = BytesFromHex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<unsigned char> key = FromHex(c.key);
    EXPECT_EQ(AriaEncryptBlocks(key, plain), BytesFromHex(c.cipher));
    EXPECT_EQ(AriaDecryptBlocks(key, BytesFromHex(c.cipher)), plain);
  }
}

TEST(Aria, RefusesOddKeysAndPartialBlocks) {
  const std::string block(16, 'x');
  EXPECT_EQ(AriaEncryptBlocks(std::vector<unsigned char>(20, 1), block), std::nullopt);
  EXPECT_EQ(AriaEncryptBlocks(kDefaultAriaKey, std::string(15, 'x')), std::nullopt);
  EXPECT_EQ(AriaDecryptBlocks(kDefaultAriaKey, std::string(17, 'x')), std::nullopt);
}

TEST(Md5, MatchesPublishedSuite) {
  // RFC 1321, appendix A.5.
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5String(c.text), c.hex) << c.text;
}

TEST(Base64, MatchesPublishedVectorsBothWays) {
  // RFC 4648, section 10.
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
  // All 256 byte values, including the two characters past the letters and digits.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
  EXPECT_EQ(Base64Encode("\xFB\xFF"), "+/8=");
}

TEST(Base64, DecodeRefusesWhatTheEncoderNeverWrites) {
  const char* cases[] = {
      "Zg=",       // length not a multiple of four
      "Zg===",     // too much padding
      "Z===",      // a single character in the last group
      "Zm=v",      // padding in the middle
      "Zm9v!A==",  // outside the alphabet
      "Zh==",      // stray bits in the last group
      " Zm9v",     // white space
      "Zm9v\n",
      "Zm9v-_==",  // the URL alphabet
  };
  for (const char* c : cases) EXPECT_EQ(Base64Decode(c), std::nullopt) << c;
}

TEST(PasswordCipher, MatchesTextsMadeWithTheOpensslCommandLine) {
  // Each expected text: the buffer (4-byte little-endian length, bytes, zero
  // fill) through `openssl enc -aria-<bits>-ecb -nopad -K <hex of the first
  // bits/8 MD5 hex digits of the key text>`, then `base64 -w0`.
  struct Case {
    const char* keyText;
    int bits;
    std::string plain;
    const char* stored;
  };
  const Case cases[] = {
      {"wolf#Orchard.", 192, "", "44uPE+6rVIPQWhgo+E714Q=="},
      {"wolf#Orchard.", 192, "1234", "Pu5nMLyu7ubZlxLVVaFjSw=="},
      {"wolf#Orchard.", 192, "abcdefghijkl", "XK5HFm3B/maKq54+a1Txhg=="},
      {"wolf#Orchard.", 192, "abcdefghijklm", "I5zNiB3vwqL7U6qj1r4nHhuElia+C9jHWp2eiFyTcZ8="},
      {"wolf#Orchard.", 192, "\xC8\xAB\xB1\xE6\xB5\xBF", "+sEgSUoATAc+ebbmxuvcTQ=="},  // 홍길동, CP949
      {"wolf#Orchard.", 128, "1234", "mpmuglC5yvLw7THT+WhUBQ=="},
      {"wolf#Orchard.", 256, "1234", "2LL4FgEzI8aL/NMJ3AE8hA=="},
      {"Wolf#Orchard.", 192, "1234", "EdFZG3ZLvO7Hj1LZtxdhJw=="},  // letter case makes another key
      {"wolf#orchard.", 192, "1234", "LLzPAqrk+rWyDcZgyWYy+g=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyText) + " " + std::to_string(c.bits) + " " + c.stored);
    TAriaCrypt crypt;
    crypt.SetKey(c.keyText);
    crypt.SetKeySize(c.bits);
    EXPECT_EQ(crypt.Crypt(c.plain), c.stored);
    EXPECT_EQ(crypt.Crypt(c.plain), c.stored);  // no state carried between calls
    EXPECT_EQ(crypt.Decrypt(c.stored), c.plain);
  }
}

TEST(PasswordCipher, EmptyKeyTextMeansTheDefaultKey) {
  EXPECT_EQ(CryptAria("", "1234"), "Pu5nMLyu7ubZlxLVVaFjSw==");
  EXPECT_EQ(CryptAria(kDefaultKeyText, "1234"), "Pu5nMLyu7ubZlxLVVaFjSw==");
  EXPECT_EQ(EncryptPassword("1234"), "Pu5nMLyu7ubZlxLVVaFjSw==");
  // The password store enciphers the CP949 form of Hangul.
  EXPECT_EQ(EncryptPassword("홍길동"), "+sEgSUoATAc+ebbmxuvcTQ==");
}

TEST(PasswordCipher, NewObjectWithoutKeyUsesTheAllZeroKey) {
  // openssl enc -aria-192-ecb -nopad -K <48 zeros> over the buffer of "1234".
  TAriaCrypt fresh;
  EXPECT_EQ(fresh.Crypt("1234"), "VLy4l9AL9EJ5QGsgvOT+RA==");
  fresh.SetKey("");  // same text as before: nothing is derived
  EXPECT_EQ(fresh.Crypt("1234"), "VLy4l9AL9EJ5QGsgvOT+RA==");
}

TEST(PasswordCipher, LengthGrowsByWholeBlocks) {
  // Four bytes of length plus the text, rounded up to 16-byte blocks.
  struct Case {
    std::size_t plainBytes;
    std::size_t base64Chars;
    std::size_t rawBytes;
  };
  const Case cases[] = {
      {0, 24, 16},  {1, 24, 16},  {12, 24, 16}, {13, 44, 32}, {28, 44, 32},
      {29, 64, 48}, {44, 64, 48}, {45, 88, 64}, {1000, 1344, 1008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plainBytes);
    const std::string plain(c.plainBytes, 'p');
    TAriaCrypt crypt;
    crypt.SetKey(kDefaultKeyText);
    EXPECT_EQ(crypt.Crypt(plain).size(), c.base64Chars);
    crypt.SetBase64(false);
    const std::string raw = crypt.Crypt(plain);
    EXPECT_EQ(raw.size(), c.rawBytes);
    EXPECT_EQ(crypt.Decrypt(raw), plain);
  }
}

TEST(PasswordCipher, KeySizeTakesOnlyAriaSizes) {
  struct Case {
    int first;
    int second;
    int expected;
  };
  const Case cases[] = {
      {100, 100, 192}, {128, 100, 128}, {256, 0, 256}, {256, 192, 192}, {-1, 512, 192},
  };
  for (const auto& c : cases) {
    TAriaCrypt crypt;
    crypt.SetKeySize(c.first);
    crypt.SetKeySize(c.second);
    EXPECT_EQ(crypt.KeySize(), c.expected) << c.first << " then " << c.second;
  }
}

TEST(PasswordStore, RoundTripsAndMatches) {
  const std::string longText = std::string(300, 'x') + "소방" + std::string(700, '9');
  const std::string texts[] = {
      "", "a", "kqwvx1234567", "kqwvx12345678", "Pass Word!@#", "소방공무원 채용시험", "똠방각하",
      longText,
  };
  const char* keys[] = {"", "다른 열쇠"};
  for (const char* key : keys) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(key) + " / " + text.substr(0, 20));
      const std::optional<std::string> stored = EncryptPassword(text, key);
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(EncryptPassword(text, key), stored);
      EXPECT_EQ(DecryptPassword(*stored, key), text);
      EXPECT_TRUE(PasswordMatches(text, *stored, key));
    }
  }
}

TEST(PasswordStore, ComparesExactly) {
  const std::string stored = EncryptPassword("Secret12").value();
  struct Case {
    const char* typed;
    std::string stored;
    bool matches;
  };
  const Case cases[] = {
      {"Secret12", stored, true},
      {"secret12", stored, false},
      {"Secret12 ", stored, false},
      {"Secret1", stored, false},
      {"", stored, false},
      {"", "", false},  // the enciphered empty text is a block, never ""
      {"Secret12", stored + "=", false},
      {"Secret12", "not base64", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PasswordMatches(c.typed, c.stored), c.matches) << c.typed << " vs " << c.stored;
  }
  EXPECT_FALSE(PasswordMatches("Secret12", stored, "another key"));
}

TEST(PasswordStore, RefusesTextsCp949CannotHold) {
  const char* texts[] = {"a😀b", "café", "\xC3"};
  for (const char* t : texts) {
    EXPECT_EQ(EncryptPassword(t), std::nullopt) << t;
    EXPECT_EQ(EncryptPassword("1234", t), std::nullopt) << t;
  }
  // The converter's '?' stand-in must not let one password pass for another.
  EXPECT_FALSE(PasswordMatches("a😀b", EncryptPassword("a?b").value()));
}

TEST(PasswordStore, MalformedStoredTextsGiveNothing) {
  // Guards that the hand-built texts below are what Crypt writes when valid.
  ASSERT_EQ(Stored(4, "1234", 1), "Pu5nMLyu7ubZlxLVVaFjSw==");
  ASSERT_EQ(DecryptPassword(Stored(13, "abcdefghijklm", 2)), "abcdefghijklm");

  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not Base64", "!!!!!!!!!!!!!!!!!!!!!!!!"},
      {"Base64 cut short", "Pu5nMLyu7ubZlxLVVaFjSw="},
      {"three bytes", "Zm9v"},
      {"fifteen bytes", Base64Encode(std::string(15, 'a'))},
      {"seventeen bytes", Base64Encode(std::string(17, 'a'))},
      {"length beyond the data", Stored(100, "1234", 1)},
      {"length one past the block", Stored(13, "abcdefghijkl", 1)},
      {"negative length", Stored(-1, "", 1)},
      {"a block more than the length needs", Stored(4, "1234", 2)},
      {"non-zero fill", Stored(4, "1234", 1, true)},
      {"made under another key", "EdFZG3ZLvO7Hj1LZtxdhJw=="},
  };
  TAriaCrypt crypt;
  crypt.SetKey(kDefaultKeyText);
  for (const auto& c : cases) {
    EXPECT_EQ(DecryptPassword(c.stored), std::nullopt) << c.what;
    EXPECT_EQ(crypt.Decrypt(c.stored), std::nullopt) << c.what;
  }
  // Well-formed bytes that are not CP949 text: the cipher gives them back,
  // the password store does not take them for a password.
  EXPECT_EQ(crypt.Decrypt(Stored(1, "\x80", 1)), "\x80");
  EXPECT_EQ(DecryptPassword(Stored(1, "\x80", 1)), std::nullopt);
}

}  // namespace
}  // namespace kestrova::security
