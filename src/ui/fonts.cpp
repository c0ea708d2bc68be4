#include "ui/fonts.h"

#include <QApplication>
#include <QFont>
#include <QString>

#include "reports/font_aliases.h"

namespace kestrova::ui {
namespace {

constexpr const char* kDefaultFamily = "NanumGothic";

}  // namespace

void InstallFontAliases(const std::filesystem::path& resourceDir) {
  // The printing side needs the same names without windows, so the mapping
  // lives with it.
  reports::InstallFontAliases(resourceDir);
}

void UseKoreanApplicationFont() {
  QFont font = QApplication::font();
  font.setFamilies({QString::fromLatin1(kDefaultFamily)});
  QApplication::setFont(font);
}

}  // namespace kestrova::ui
