// Report tests paint text, which needs a GUI application: the offscreen
// platform, with the Korean font names mapped as in the program.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "reports/font_aliases.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kestrova::reports::InstallFontAliases(KESTROVA_SOURCE_RESOURCES);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
