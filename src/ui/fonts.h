// Korean fonts on Linux: the Windows font names the program and its templates
// use (굴림체, 굴림, 바탕체, 바탕, …) resolve to the Nanum fonts, and the
// windows use a font that has Hangul.
#pragma once

#include <filesystem>

namespace kestrova::ui {

// Loads resourceDir/fonts/kestrova-fonts.conf into fontconfig and registers
// the same names as Qt font substitutions (for platforms that do not ask
// fontconfig). Call before the QApplication exists, so that its font database
// is built with the aliases. A missing or broken file only gives a warning.
void InstallFontAliases(const std::filesystem::path& resourceDir);

// Makes NanumGothic, at the platform's size, the application font, so that
// Hangul renders in every widget whatever the desktop's default font covers.
// Call once the QApplication exists.
void UseKoreanApplicationFont();

}  // namespace kestrova::ui
