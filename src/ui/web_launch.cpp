/*
 * Hands addresses to the desktop and starts the updater. OpenWebPage, OpenLocalFolder and
 * OpenLocalFile all go through a caller-supplied UrlOpener and report any failure through the
 * Prompter as a warning that includes the address or path. The folder and file variants first
 * check that the target exists, so a missing target gets its own message. StartUpdater asks
 * tools::PlanUpdaterLaunch for a program and arguments, then starts that program detached.
 * MakeUpdaterLauncher wraps StartUpdater in a closure that reads the site setting each time it
 * runs.
 */
#include "ui/web_launch.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "tools/web_commands.h"

namespace kestrova::ui {

namespace {

// The caption shared by every warning in this file.
constexpr std::string_view kCaption = "확인";

// The path's narrow string is decoded with Qt's local file-name encoding before it becomes a file
// URL, so non-ASCII folder and file names reach the opener intact.
QUrl LocalUrl(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

}  // namespace

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool OpenWebPage(const std::string& url, app::Prompter& prompter, const UrlOpener& open) {
  // StrictMode makes a malformed address fail isValid, so it goes straight to the warning. An
  // empty opener also falls through to the warning instead of being called.
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  if (address.isValid() && open && open(address)) return true;
  prompter.Message("웹 페이지를 열 수 없습니다. 웹 브라우저가 설치되어 있는지 확인하세요.\n주소: " + url, kCaption,
                   app::Prompter::Icon::Warning);
  return false;
}

bool OpenLocalFolder(const std::filesystem::path& folder, app::Prompter& prompter, const UrlOpener& open) {
  // The error_code overload turns a path that cannot be inspected into "not a directory" rather
  // than an exception, so it gets the missing-folder message.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    prompter.Message("폴더가 없습니다.\n" + folder.string(), kCaption, app::Prompter::Icon::Warning);
    return false;
  }
  if (open && open(LocalUrl(folder))) return true;
  prompter.Message("폴더를 열 수 없습니다. 파일 관리자가 설치되어 있는지 확인하세요.\n" + folder.string(), kCaption,
                   app::Prompter::Icon::Warning);
  return false;
}

bool OpenLocalFile(const std::filesystem::path& file, app::Prompter& prompter, const UrlOpener& open) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    prompter.Message("파일이 없습니다.\n" + file.string(), kCaption, app::Prompter::Icon::Warning);
    return false;
  }
  if (open && open(LocalUrl(file))) return true;
  prompter.Message("파일을 열 수 없습니다. 이 파일을 여는 프로그램이 설치되어 있는지 확인하세요.\n" + file.string(),
                   kCaption, app::Prompter::Icon::Warning);
  return false;
}

bool StartUpdater(const std::filesystem::path& exeFolder, std::string_view exeFileName,
                  std::string_view configuredSite) {
  // An empty plan means there is no updater to start; this returns false without any message.
  const auto launch = tools::PlanUpdaterLaunch(exeFolder, exeFileName, configuredSite);
  if (!launch) return false;
  QStringList arguments;
  for (const std::string& argument : launch->arguments) arguments << QString::fromStdString(argument);
  // The updater runs with exeFolder as its working directory. False comes back when the process
  // could not be started.
  return QProcess::startDetached(QString::fromStdString(launch->program.string()), arguments,
                                 QString::fromStdString(exeFolder.string()));
}

std::function<void()> MakeUpdaterLauncher(std::filesystem::path exeFolder, std::string exeFileName,
                                          std::function<std::string()> configuredSite) {
  // The folder, name and site function are moved into the closure. The site is read only when the
  // launcher runs, and a null site function gives an empty string. StartUpdater's result is
  // dropped.
  return [exeFolder = std::move(exeFolder), exeFileName = std::move(exeFileName),
          configuredSite = std::move(configuredSite)] {
    StartUpdater(exeFolder, exeFileName, configuredSite ? configuredSite() : std::string());
  };
}

}  // namespace kestrova::ui
