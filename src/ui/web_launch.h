// Handing web addresses and the updater to the desktop: the browser through
// the desktop's URL opener, the updater as a detached process started with an
// argument list (no shell, so no text from outside can become a command).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kestrova::ui {

// Opens the address in the desktop's default browser. As with any shell
// hand-over, a missing browser or an unreachable site is not reported.
void OpenWebPage(const std::string& url);

// Starts the updater found in exeFolder, detached, with the address of the
// new program file as its one argument (the executable's file name below the
// site given by configuredSite, see tools::PlanUpdaterLaunch). False when
// there is no updater or it could not be started; nothing is shown.
bool StartUpdater(const std::filesystem::path& exeFolder, std::string_view exeFileName,
                  std::string_view configuredSite);

// The main window's updater launcher: StartUpdater with the site setting
// read when the launcher runs.
std::function<void()> MakeUpdaterLauncher(std::filesystem::path exeFolder, std::string exeFileName,
                                          std::function<std::string()> configuredSite);

}  // namespace kestrova::ui
