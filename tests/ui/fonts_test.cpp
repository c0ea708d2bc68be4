#include "ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <string>
#include <vector>

// test_main.cpp installs the aliases from the source tree's resources before
// the application starts, as main() does.

namespace kestrova::ui {
namespace {

struct Case {
  std::string name;
  std::string family;
};

const std::vector<Case> kCases = {
    {"굴림체", "NanumGothicCoding"},
    {"굴림", "NanumGothic"},
    {"바탕체", "NanumMyeongjo"},
    {"바탕", "NanumMyeongjo"},
    {"GulimChe", "NanumGothicCoding"},
    {"맑은 고딕", "NanumGothic"},
};

TEST(Fonts, WindowsNamesResolveToNanumInQt) {
  for (const Case& c : kCases) {
    const QFont font(QString::fromStdString(c.name), 10);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family) << c.name;
  }
}

// Qt also has its own substitution table; this checks the fontconfig file by
// itself, which is what printing and the other fontconfig users see.
TEST(Fonts, FontconfigAliasesResolveToNanum) {
  for (const Case& c : kCases) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(c.name.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    ASSERT_NE(match, nullptr) << c.name;
    FcChar8* family = nullptr;
    ASSERT_EQ(FcPatternGetString(match, FC_FAMILY, 0, &family), FcResultMatch) << c.name;
    EXPECT_EQ(reinterpret_cast<const char*>(family), c.family) << c.name;
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
}

TEST(Fonts, ApplicationFontHasHangul) {
  const QFont font = QApplication::font();
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("NanumGothic"));
  const QFontMetrics metrics(font);
  for (const char32_t ch : {U'소', U'방', U'점', U'힣'}) {
    EXPECT_TRUE(metrics.inFontUcs4(ch)) << static_cast<unsigned>(ch);
  }
}

}  // namespace
}  // namespace kestrova::ui
