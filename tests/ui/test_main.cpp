// Window tests run offscreen inside one application object.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/fonts.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kestrova::ui::InstallFontAliases(KESTROVA_SOURCE_RESOURCES);
  QApplication app(argc, argv);
  kestrova::ui::UseKoreanApplicationFont();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
