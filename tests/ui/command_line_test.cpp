// The command lines of both programs: --help and --version answer on
// standard output without a display; wrong arguments fail with a Korean
// message on standard error.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace {

// Its defaults, exit code -1 with crashed set, are what a caller gets when the program does not
// finish in time, so a hang fails both the crash check and the exit-code check.
struct ProgramRun {
  int exitCode = -1;
  bool crashed = true;
  QString out, err;
};

// Runs a program as a desktop-less shell would: no display of any kind.
ProgramRun RunProgram(const QString& program, const QStringList& arguments) {
  // Starting from the full environment and removing the display variables and the Qt platform
  // override leaves the program no display to open, so help and version must answer before any
  // window code needs one.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  ProgramRun run;
  // After 30 seconds without finishing, the process is killed and waited for again so that it is
  // reaped before the default result is returned.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  run.crashed = p.exitStatus() != QProcess::NormalExit;
  run.exitCode = p.exitCode();
  run.out = QString::fromUtf8(p.readAllStandardOutput());
  run.err = QString::fromUtf8(p.readAllStandardError());
  return run;
}

const QString kWindowProgram = QStringLiteral(KESTROVA_EXE);
const QString kBatchProgram = QStringLiteral(KESTROVA_BATCH_EXE);
const QString kVersion = QStringLiteral(KESTROVA_VERSION);

// The subcommands the batch program lists in its own usage, so that a new
// one is covered without touching this test.
QStringList BatchSubcommands() {
  const ProgramRun run = RunProgram(kBatchProgram, {"--help"});
  QStringList names;
  // With MultilineOption, ^ matches at every line start, so each usage line indented by exactly
  // two spaces yields the lowercase, hyphenated word before the next space; a line "  final
  // --written ..." gives "final".
  const QRegularExpression line(QStringLiteral("^  ([a-z][a-z-]*) "), QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(run.out); it.hasNext();) names << it.next().captured(1);
  return names;
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
  const struct {
    const char* name;
    QString program;
    QStringList arguments;
    QString expected;  // at the start of standard output
  } cases[] = {
      {"window help", kWindowProgram, {"--help"}, "사용법: kestrova "},
      {"window version", kWindowProgram, {"--version"}, "kestrova " + kVersion + "\n"},
      {"batch help", kBatchProgram, {"--help"}, "사용법: kestrova-batch <명령>"},
      {"batch version", kBatchProgram, {"--version"}, "kestrova-batch " + kVersion + "\n"},
      {"help after other options", kBatchProgram, {"final", "--written", "x.csv", "--help"},
       "사용법: kestrova-batch final "},
      {"help as a command", kBatchProgram, {"help", "adjusted"}, "사용법: kestrova-batch adjusted "},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.program, c.arguments);
    EXPECT_FALSE(run.crashed) << c.name << ": " << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(c.expected)) << c.name << ": " << run.out.toStdString();
    // Each case must also leave standard error empty, so a warning printed next to the help text
    // fails it.
    EXPECT_TRUE(run.err.isEmpty()) << c.name << ": " << run.err.toStdString();
  }
}

TEST(CommandLineTest, EverySubcommandTakesHelp) {
  // Requiring two known names first keeps the loop from passing with nothing to check when the
  // usage text changes form and the pattern captures no name.
  const QStringList names = BatchSubcommands();
  ASSERT_TRUE(names.contains("final")) << names.join(',').toStdString();
  ASSERT_TRUE(names.contains("adjusted")) << names.join(',').toStdString();
  for (const QString& name : names) {
    // Both the long and the short help flag are tried after every subcommand, and each must print
    // that subcommand's own usage line.
    for (const char* help : {"--help", "-h"}) {
      const ProgramRun run = RunProgram(kBatchProgram, {name, help});
      EXPECT_EQ(run.exitCode, 0) << name.toStdString() << ' ' << help << ": " << run.err.toStdString();
      EXPECT_TRUE(run.out.startsWith("사용법: kestrova-batch " + name + " ")) << run.out.toStdString();
      EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
  }
}

TEST(CommandLineTest, WrongArgumentsFailWithAKoreanMessageOnStandardError) {
  const struct {
    QStringList arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {{}, 2, "사용법: kestrova-batch"},
      {{"passlist"}, 2, "알 수 없는 명령입니다: passlist"},
      {{"help", "passlist"}, 2, "알 수 없는 명령입니다: passlist"},
      {{"final", "--written"}, 2, "--written 뒤에 값을 적으세요."},
      {{"adjusted", "only-one"}, 2, "사용법: kestrova-batch adjusted"},
  };
  // Every wrong invocation here must exit with code 2, put the message somewhere in standard error
  // and print nothing on standard output; an empty argument list counts as wrong and gets the
  // usage text.
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(kBatchProgram, c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << shown;
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << shown << ": " << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << shown << ": " << run.out.toStdString();
  }
}

}  // namespace
