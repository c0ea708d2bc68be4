// Handing web addresses and the updater to the desktop: the browser through
// the desktop's URL opener, the updater as a detached process started with an
// argument list (no shell, so no text from outside can become a command).
#pragma once

#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/prompter.h"

namespace kestrova::ui {

// Hands an address (a web page, a local file or folder) to the desktop:
// true when a program took it. The windows keep one as a member so that
// tests can stand in for the desktop.
using UrlOpener = std::function<bool(const QUrl&)>;

// The desktop's own opener (QDesktopServices). False when there is no
// browser or file manager to start; what a started program then does with
// the address (an unreachable site) is beyond what the program can know.
bool OpenWithDesktop(const QUrl& url);

// Opens the address in the desktop's default browser; when nothing can open
// it, says so in Korean with the address, so that it can be typed by hand.
// True when the browser took it.
bool OpenWebPage(const std::string& url, app::Prompter& prompter, const UrlOpener& open = OpenWithDesktop);

// Shows a local folder in the file manager, or opens a local file in the
// program the desktop has for it; a folder or file that is missing, or no
// program to show it, is said in Korean. True when it was handed over.
bool OpenLocalFolder(const std::filesystem::path& folder, app::Prompter& prompter,
                     const UrlOpener& open = OpenWithDesktop);
bool OpenLocalFile(const std::filesystem::path& file, app::Prompter& prompter,
                   const UrlOpener& open = OpenWithDesktop);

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
