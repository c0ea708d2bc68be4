// The Windows Korean font names of the templates and settings (굴림체, 굴림,
// 바탕체, 바탕, …) resolve to the Nanum fonts, for the windows and for
// printing alike.
#pragma once

#include <filesystem>

namespace kestrova::reports {

// Loads resourceDir/fonts/kestrova-fonts.conf into fontconfig and registers
// the same names as Qt font substitutions (for platforms that do not ask
// fontconfig). Call before the Q(Gui)Application exists, so that its font
// database is built with the aliases. A missing or broken file only gives a
// warning.
void InstallFontAliases(const std::filesystem::path& resourceDir);

}  // namespace kestrova::reports
