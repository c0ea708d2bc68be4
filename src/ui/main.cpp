#include <QDate>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/ini_file.h"
#include "app/workspace.h"
#include "record/processing_record.h"
#include "screening/screening.h"
#include "text/diagnostics.h"
#include "ui/application.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/qt_prompter.h"

namespace {

constexpr const char* kUsage =
    "사용법: kestrova [TJUM | PJUM | 원점수파일]\n"
    "  (인수 없음)   로그인 화면으로 시작합니다.\n"
    "  TJUM          로그인 없이 점수 처리 화면(필기점수)으로 시작합니다.\n"
    "  PJUM          로그인 없이 조정점수 산출 화면으로 시작하고, 설정 DataDir 폴더의\n"
    "                KestrovaData.csv가 있으면 불러옵니다.\n"
    "  원점수파일    (.xlsx, .xls, .csv) 로그인 없이 점수 처리 화면의 조정점수 산출\n"
    "                탭으로 시작하고, 그 파일을 원점수로 불러옵니다.\n"
    "  --help        이 도움말을 보여 줍니다.\n"
    "  --version     판 번호를 보여 줍니다.\n"
    "화면 없이 점수를 처리하려면 kestrova-batch --help 를 보세요.\n";

// --help and --version answer before any window exists, so they work
// without a display. -1: neither was asked.
int AnswerInformationRequest(int argc, char* argv[]) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::cout << kUsage;
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << "kestrova " << KESTROVA_VERSION << '\n';
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const int code = AnswerInformationRequest(argc, argv); code >= 0) return code;
  kestrova::record::SetProgramVersion(KESTROVA_VERSION);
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
  // The menu entry and the icon of an installation (kestrova.desktop); a
  // build without one keeps the platform's default icon.
  QGuiApplication::setDesktopFileName("kestrova");
  QApplication::setWindowIcon(QIcon::fromTheme("kestrova"));
  kestrova::ui::UseKoreanApplicationFont();
  // Qt's own dialog texts in Korean, like the rest of the program.
  QTranslator qtKorean;
  if (qtKorean.load("qtbase_ko", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtKorean);

  const std::filesystem::path exeFolder = QCoreApplication::applicationDirPath().toStdString();
  ka::Workspace workspace(ka::Workspace::ResolveAppDir(exeFolder));
  kestrova::text::SetDiagnosticsLog(workspace.AppDir() / ka::kDiagnosticsLogName);
  try {
    std::filesystem::create_directories(workspace.AppDir() / "ini");
    workspace.InstallDefaults(ka::Workspace::DefaultResourceDir(exeFolder) / "ini");
  } catch (const std::exception& e) {
    QMessageBox::warning(nullptr, QStringLiteral("확인"), QString::fromUtf8(e.what()));
  }
  ka::IniFile settings(workspace.SettingsFilePath());
  // A settings file that cannot be used: the program runs on its defaults.
  if (const std::string problem = settings.Problem(); !problem.empty())
    QMessageBox::warning(nullptr, QStringLiteral("확인"), QString::fromStdString(problem));
  kestrova::ui::QtPrompter prompter;

  std::vector<std::string> args;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());

  // The screening and score sheets outlive the window and its pages, which
  // refer to them.
  kestrova::screening::Screening screening;
  auto scoreBook = std::make_unique<kestrova::scores::ScoreBook>();
  kestrova::ui::MainWindow window(workspace, settings, prompter, screening, *scoreBook, args,
                                  QDate::currentDate().year());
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
