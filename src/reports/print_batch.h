// Proof printing of a form workbook without windows (kestrova-batch print).
#pragma once

#include <QGuiApplication>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/workspace.h"

namespace kestrova::reports {

inline constexpr std::string_view kPrintBatchUsage =
    "print FORM.xls|xlsx OUT.pdf [--options OPTIONS.xls|xlsx] [--fit] [--title TEXT] [--page-numbers] "
    "[--settings DIR]";

// The print settings folder of a program in exeFolder: its base folder's
// ini/ (the base folder as everywhere: cut before "bin", or the user's data
// folder, or $KESTROVA_HOME).
std::filesystem::path PrintSettingsFolder(const std::filesystem::path& exeFolder,
                                          const app::Workspace::EnvLookup& env);

// The folder of the running program.
std::filesystem::path ExecutableFolder();

// Painting text needs a GUI application; without a display the offscreen
// platform serves, and the batch never has windows, so it always takes that.
// Null when the process already has one.
std::unique_ptr<QGuiApplication> EnsureGuiApplication(const std::filesystem::path& exeFolder);

// print FORM OUT …: prints the first sheet of the form workbook, with the
// option workbook's first sheet as its options, through the layout engine
// into a PDF, with the print settings of the settings folder (--settings,
// else the installation's ini/). --fit scales the rows to fill the page,
// --title and --page-numbers set those settings. The PDF is written whole or
// not at all. Exit codes: 0 done, 1 bad input or the PDF not writable (a
// Korean message says why), 2 wrong arguments.
int RunPrintBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::reports
