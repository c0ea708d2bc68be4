#include "text/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace kt = kestrova::text;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The system's iconv, from which the decoding table was made, as the oracle:
// the UTF-8 of the bytes, or nothing when iconv refuses them.
std::optional<std::string> IconvCp949(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes), out(16, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

struct RoundTrip {
  const char* utf8;
  const char* cp949;
};

TEST(Cp949, ConvertsBothWaysByteExact) {
  const RoundTrip cases[] = {
      {"", ""},
      {"abc,123", "abc,123"},
      {"홍길동", "\xC8\xAB\xB1\xE6\xB5\xBF"},
      {"가", "\xB0\xA1"},
      {"똠", "\x8C\x63"},  // extension area: the trail byte is an ASCII letter
      {"점수 95.5점", "\xC1\xA1\xBC\xF6 95.5\xC1\xA1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kt::Cp949ToUtf8(c.cp949), c.utf8);
    std::string out;
    EXPECT_TRUE(kt::AppendUtf8AsCp949(out, c.utf8));
    EXPECT_EQ(out, c.cp949);
    EXPECT_TRUE(kt::FitsCp949(c.utf8));
  }
}

TEST(Cp949, InvalidBytesBecomeReplacementCharacters) {
  // A lone lead byte at the end, an invalid trail, and 0x80/0xFF.
  EXPECT_EQ(kt::Cp949ToUtf8("a\xB0"), "a\xEF\xBF\xBD");
  EXPECT_EQ(kt::Cp949ToUtf8("\xB0\x20x"), "\xEF\xBF\xBD x");
  EXPECT_EQ(kt::Cp949ToUtf8("\x80\xFF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(kt::Cp949ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp949, EverySequenceDecodesAsIconvDoesOrAsReplacement) {
  // A byte iconv refuses on its own is one U+FFFD.
  auto single = [](unsigned char b) {
    const auto oracle = IconvCp949(std::string(1, static_cast<char>(b)));
    return oracle ? *oracle : std::string(kReplacement);
  };
  for (int b = 0; b < 0x100; ++b)
    ASSERT_EQ(kt::Cp949ToUtf8(std::string(1, static_cast<char>(b))), single(static_cast<unsigned char>(b))) << b;
  int characters = 0;
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const auto oracle = IconvCp949(pair);
      if (oracle) {
        ++characters;
        ASSERT_EQ(kt::Cp949ToUtf8(pair), *oracle) << std::hex << lead << ' ' << trail;
        // ...and the same character is written back as the same two bytes.
        std::string back;
        ASSERT_TRUE(kt::AppendUtf8AsCp949(back, *oracle)) << std::hex << lead << ' ' << trail;
        ASSERT_EQ(back, pair);
      } else {
        // Refused: the lead byte alone is replaced, the trail read on its own.
        ASSERT_EQ(kt::Cp949ToUtf8(pair), std::string(kReplacement) + single(static_cast<unsigned char>(trail)))
            << std::hex << lead << ' ' << trail;
      }
    }
  }
  EXPECT_EQ(characters, 17048);  // every two-byte character of the code page
}

TEST(Cp949, LongTextsDecodeAcrossWorkingBlocks) {
  // Five bytes a round, so sequences fall across every kind of block edge.
  std::string cp949, utf8;
  for (int k = 0; k < 3000; ++k) {
    cp949 += "\xB0\xA1\xFFx\x80";
    utf8 += "가\xEF\xBF\xBDx\xEF\xBF\xBD";
  }
  cp949 += std::string(20, 'z') + "\xB0";
  utf8 += std::string(20, 'z') + "\xEF\xBF\xBD";
  EXPECT_EQ(kt::Cp949ToUtf8(cp949), utf8);
  std::string appended = "head";
  kt::AppendCp949AsUtf8(appended, cp949);
  EXPECT_EQ(appended, "head" + utf8);
}

TEST(Cp949, TextsCp949CannotHoldAreReported) {
  std::string out;
  EXPECT_FALSE(kt::AppendUtf8AsCp949(out, "a😀b"));
  EXPECT_EQ(out, "a?b");
  EXPECT_FALSE(kt::FitsCp949("é"));  // not in the Korean code page
  EXPECT_FALSE(kt::FitsCp949("\xC3"));  // broken UTF-8
}

TEST(FileText, ReadingRuleDecidesTheEncoding) {
  EXPECT_EQ(kt::DecodeFileBytes("\xEF\xBB\xBF가"), "가");
  EXPECT_EQ(kt::DecodeFileBytes("가나"), "가나");  // valid UTF-8, not ASCII
  EXPECT_EQ(kt::DecodeFileBytes("\xB0\xA1"), "가");  // CP949
  EXPECT_EQ(kt::DecodeFileBytes("plain"), "plain");
}

TEST(FileText, WritingRuleFallsBackToUtf8WithMark) {
  EXPECT_EQ(kt::EncodeFileText("가=1"), "\xB0\xA1=1");
  EXPECT_EQ(kt::EncodeFileText("가😀"), "\xEF\xBB\xBF가😀");
}

TEST(FileText, SnifferAcceptsSequencesSplitAcrossPieces) {
  const std::string text = "abc 가나다";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    kt::EncodingSniffer s;
    s.Feed(std::string_view(text).substr(0, cut));
    s.Feed(std::string_view(text).substr(cut));
    EXPECT_EQ(s.Result(), kt::FileEncoding::Utf8) << cut;
  }
  kt::EncodingSniffer cut;
  cut.Feed("abc \xEA\xB0");  // file ends inside a sequence
  EXPECT_EQ(cut.Result(), kt::FileEncoding::Cp949);
}

TEST(Utf8, StrictValidation) {
  EXPECT_TRUE(kt::IsValidUtf8("가😀"));
  EXPECT_FALSE(kt::IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(kt::IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(kt::IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  std::string out;
  kt::AppendUtf8Sanitized(out, "a\xC0z");
  EXPECT_EQ(out, "a\xEF\xBF\xBDz");
}

TEST(Cp949Length, CountsTwoBytesPerKoreanCharacter) {
  EXPECT_EQ(kt::Cp949Length(""), 0u);
  EXPECT_EQ(kt::Cp949Length("abc"), 3u);
  EXPECT_EQ(kt::Cp949Length("홍길동"), 6u);
  EXPECT_EQ(kt::Cp949Length("A반 1"), 5u);
}

}  // namespace
