#include "ui/web_launch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "tools/web_commands.h"

namespace kestrova::ui {

void OpenWebPage(const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

bool StartUpdater(const std::filesystem::path& exeFolder, std::string_view exeFileName,
                  std::string_view configuredSite) {
  const auto launch = tools::PlanUpdaterLaunch(exeFolder, exeFileName, configuredSite);
  if (!launch) return false;
  QStringList arguments;
  for (const std::string& argument : launch->arguments) arguments << QString::fromStdString(argument);
  return QProcess::startDetached(QString::fromStdString(launch->program.string()), arguments,
                                 QString::fromStdString(exeFolder.string()));
}

std::function<void()> MakeUpdaterLauncher(std::filesystem::path exeFolder, std::string exeFileName,
                                          std::function<std::string()> configuredSite) {
  return [exeFolder = std::move(exeFolder), exeFileName = std::move(exeFileName),
          configuredSite = std::move(configuredSite)] {
    StartUpdater(exeFolder, exeFileName, configuredSite ? configuredSite() : std::string());
  };
}

}  // namespace kestrova::ui
