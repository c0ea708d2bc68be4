#include <QDate>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <exception>

#include "app/ini_file.h"
#include "app/workspace.h"
#include "screening/screening.h"
#include "ui/application.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/qt_prompter.h"

int main(int argc, char* argv[]) {
  namespace ka = kestrova::app;
  {
    // The font aliases must be in place before QApplication builds its font
    // database, so the executable's folder comes from /proc here.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    kestrova::ui::InstallFontAliases(ka::Workspace::DefaultResourceDir(exe.parent_path()));
  }
  kestrova::ui::Application app(argc, argv);
  QApplication::setApplicationName("kestrova");
  kestrova::ui::UseKoreanApplicationFont();
  // Qt's own dialog texts in Korean, like the rest of the program.
  QTranslator qtKorean;
  if (qtKorean.load("qtbase_ko", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtKorean);

  const std::filesystem::path exeFolder = QCoreApplication::applicationDirPath().toStdString();
  ka::Workspace workspace(ka::Workspace::ResolveAppDir(exeFolder));
  try {
    std::filesystem::create_directories(workspace.AppDir() / "ini");
    workspace.InstallDefaults(ka::Workspace::DefaultResourceDir(exeFolder) / "ini");
  } catch (const std::exception& e) {
    QMessageBox::warning(nullptr, QStringLiteral("확인"), QString::fromUtf8(e.what()));
  }
  ka::IniFile settings(workspace.SettingsFilePath());
  kestrova::ui::QtPrompter prompter;

  std::vector<std::string> args;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());

  // The screening sheets outlive the window and its pages, which refer to them.
  kestrova::screening::Screening screening;
  kestrova::ui::MainWindow window(workspace, settings, prompter, screening, args, QDate::currentDate().year());
  prompter.SetParent(&window);
  window.showMaximized();

  // For the start-up benchmark: say when the window is up and leave.
  QTimer shownProbe;
  if (qEnvironmentVariableIsSet("KESTROVA_REPORT_SHOWN")) {
    QObject::connect(&shownProbe, &QTimer::timeout, [&] {
      if (!window.startupStepDone()) return;
      std::puts("KESTROVA_SHOWN");
      std::fflush(stdout);
      std::_Exit(0);
    });
    shownProbe.start(1);
  }
  return QApplication::exec();
}
