#include "text/encoding.h"

#include <gtest/gtest.h>

namespace kt = kestrova::text;

namespace {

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
