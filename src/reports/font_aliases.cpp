/*
 * Makes the Windows Korean font names resolve to Nanum families in two ways: it loads a fontconfig
 * file from the resource folder into the current fontconfig setup, and it registers the same pairs
 * as Qt font substitutions. A failure in either fontconfig step only logs a warning, and the Qt
 * substitutions are registered in every case.
 */
#include "reports/font_aliases.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QString>
#include <QtDebug>

namespace kestrova::reports {

void InstallFontAliases(const std::filesystem::path& resourceDir) {
  const std::filesystem::path conf = resourceDir / "fonts" / "kestrova-fonts.conf";
  // A failed FcInit skips loading the file but not the Qt substitutions below.
  if (!FcInit()) {
    qWarning("fontconfig could not be initialised; Korean font names are not mapped");
  } else if (!FcConfigParseAndLoad(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue)) {
    qWarning("could not load the font aliases %s", conf.c_str());
  }

  // Same mapping as the file, for Qt platforms that match fonts without
  // fontconfig. Keep the two in step.
  struct Alias {
    const char* name;
    const char* family;
  };
  // Each name is listed in both Hangul and Latin spelling. GulimChe and DotumChe go to
  // NanumGothicCoding, while BatangChe joins Batang on NanumMyeongjo.
  static constexpr Alias kAliases[] = {
      {"굴림체", "NanumGothicCoding"}, {"GulimChe", "NanumGothicCoding"},
      {"돋움체", "NanumGothicCoding"}, {"DotumChe", "NanumGothicCoding"},
      {"굴림", "NanumGothic"},         {"Gulim", "NanumGothic"},
      {"돋움", "NanumGothic"},         {"Dotum", "NanumGothic"},
      {"맑은 고딕", "NanumGothic"},    {"Malgun Gothic", "NanumGothic"},
      {"바탕", "NanumMyeongjo"},       {"Batang", "NanumMyeongjo"},
      {"바탕체", "NanumMyeongjo"},     {"BatangChe", "NanumMyeongjo"},
  };
  for (const Alias& alias : kAliases) {
    QFont::insertSubstitution(QString::fromUtf8(alias.name), QString::fromUtf8(alias.family));
  }
}

}  // namespace kestrova::reports
