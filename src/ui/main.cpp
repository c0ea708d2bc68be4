#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/workspace.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kestrova");
  try {
    const std::filesystem::path exeFolder = QCoreApplication::applicationDirPath().toStdString();
    kestrova::app::Workspace workspace(kestrova::app::Workspace::ResolveAppDir(exeFolder));
    workspace.InstallDefaults(kestrova::app::Workspace::DefaultResourceDir(exeFolder) / "ini");
  } catch (const std::exception& e) {
    QMessageBox::warning(nullptr, QStringLiteral("확인"), QString::fromStdString(e.what()));
  }
  kestrova::ui::MainWindow window;
  window.showMaximized();
  return QApplication::exec();
}
