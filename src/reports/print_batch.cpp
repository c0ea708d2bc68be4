/*
 * Runs the print batch command. It parses the arguments, checks the input paths and the settings
 * folder, and starts an offscreen GUI application after installing the font aliases. It then loads
 * the print settings, the form sheet and an optional options sheet into a TprintForm1, lays the
 * form out into an in-memory PdfDocument and saves it. Each failure writes a Korean message to err
 * and returns the shared failure code, except argument errors, which return the usage code. Qt
 * messages below critical level are dropped.
 */
#include "reports/print_batch.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include "reports/font_aliases.h"
#include "reports/form_sheet.h"
#include "reports/pdf_document.h"
#include "reports/print_form.h"
#include "scores/adjusted_batch.h"
#include "text/atomic_file.h"
#include "workbook/grid_import.h"

namespace kestrova::reports {
namespace fs = std::filesystem;

namespace {

// The exit codes every batch command shares.
constexpr int kOk = scores::kBatchOk;
constexpr int kFailed = scores::kBatchFailed;
constexpr int kUsage = scores::kBatchUsage;

struct PrintArgs {
  fs::path form, pdf, options, settings;
  bool fit = false, pageNumbers = false;
  std::optional<std::string> title;
};

// Reads "--name VALUE" or "--name=VALUE"; false after a message when the
// value is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name, std::string& value,
               std::ostream& err) {
  const std::string& a = args[i];
  // The "=" form is recognised by the character right after the name, so "--title=A" gives "A" and
  // "--title=" gives an empty value.
  if (a.size() > name.size() && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= args.size()) {
    err << name << " 뒤에 값을 적으세요.\n";
    return false;
  }
  // The next argument is consumed as the value even if it starts with "--", and i moves past it so
  // that Parse skips it.
  value = args[++i];
  return true;
}

std::optional<PrintArgs> Parse(const std::vector<std::string>& args, std::ostream& err) {
  PrintArgs p;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Matches only the exact name or the name followed by "=", so "--optionsX" falls through to
    // the unknown-option branch.
    const auto is = [&](std::string_view name) {
      return a == name || (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=');
    };
    std::string value;
    if (a == "--fit") {
      p.fit = true;
    } else if (a == "--page-numbers") {
      p.pageNumbers = true;
    } else if (is("--options")) {
      if (!TakeValue(args, i, "--options", value, err)) return std::nullopt;
      p.options = value;
    } else if (is("--title")) {
      if (!TakeValue(args, i, "--title", value, err)) return std::nullopt;
      p.title = value;
    } else if (is("--settings")) {
      if (!TakeValue(args, i, "--settings", value, err)) return std::nullopt;
      p.settings = value;
    } else if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << '\n';
      return std::nullopt;
    } else {
      positional.push_back(a);
    }
  }
  // Exactly two positional arguments are needed, the form workbook and then the output PDF; flags
  // may come anywhere.
  if (positional.size() != 2) {
    err << "사용법: kestrova-batch " << kPrintBatchUsage << '\n';
    return std::nullopt;
  }
  p.form = positional[0];
  p.pdf = positional[1];
  return p;
}

// The batch tells its own failures in Korean; Qt's notes about the desktop
// it does not use (no runtime folder, no display) are not for its user.
void KeepSeriousQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

fs::path ExecutableFolder() {
  std::error_code ec;
  // Reads the Linux /proc link. If that fails, the working directory is used, and if that also
  // fails the result is an empty path.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

std::unique_ptr<QGuiApplication> EnsureGuiApplication(const fs::path& exeFolder) {
  // When an application already exists, neither the message handler nor the aliases are installed,
  // since the aliases must precede the application.
  if (QGuiApplication::instance()) return nullptr;
  qInstallMessageHandler(KeepSeriousQtMessages);
  InstallFontAliases(app::Workspace::DefaultResourceDir(exeFolder));
  // Static because QGuiApplication keeps references to argc and argv for its whole lifetime.
  static int argc = 3;
  static char name[] = "kestrova-batch", platform[] = "-platform", offscreen[] = "offscreen";
  static char* argv[] = {name, platform, offscreen, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

fs::path PrintSettingsFolder(const fs::path& exeFolder, const app::Workspace::EnvLookup& env) {
  return app::Workspace(app::Workspace::ResolveAppDir(exeFolder, env)).PrintSettingsDir();
}

int RunPrintBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<PrintArgs> a = Parse(args, err);
  if (!a) return kUsage;
  // These input checks run before Qt is started, so bad paths fail cheaply.
  if (!text::IsRegularFile(a->form)) {
    err << "양식 파일이 없습니다: " << a->form.string() << '\n';
    return kFailed;
  }
  if (!a->options.empty() && !text::IsRegularFile(a->options)) {
    err << "옵션 파일이 없습니다: " << a->options.string() << '\n';
    return kFailed;
  }
  std::error_code ec;
  // Only an existing directory is rejected here; an unwritable location shows up when Save runs.
  if (fs::is_directory(a->pdf, ec)) {
    err << "PDF 파일 이름이 폴더입니다: " << a->pdf.string() << '\n';
    return kFailed;
  }
  const fs::path exeFolder = ExecutableFolder();
  fs::path settings = a->settings;
  // A derived settings folder is not checked for existence, but an explicit --settings must be an
  // existing directory.
  if (settings.empty()) {
    // An unset environment variable reads as an empty string.
    settings = PrintSettingsFolder(exeFolder, [](const char* n) {
      const char* v = std::getenv(n);
      return std::string(v ? v : "");
    });
  } else if (!fs::is_directory(settings, ec)) {
    err << "인쇄 설정 폴더가 없습니다: " << settings.string() << '\n';
    return kFailed;
  }

  // Held until return so the application outlives the drawing; it is null if one already existed.
  const auto gui = EnsureGuiApplication(exeFolder);
  TprintForm1 form(settings);
  try {
    form.LoadPrintLayout("");
  } catch (const std::exception& e) {
    err << "인쇄 설정 파일을 읽지 못했습니다: " << settings.string() << '\n' << e.what() << '\n';
    return kFailed;
  }
  // Flags override what was loaded from the settings: --fit turns uniform rows off, and
  // --page-numbers can only turn page numbers on.
  form.layout.uniformRows = !a->fit;
  if (a->title) form.layout.title = *a->title;
  if (a->pageNumbers) form.layout.pageNumbers = true;

  grid::SheetGrid printGrid(0, 0);
  try {
    LoadFormSheet(printGrid, a->form);
  } catch (const std::exception& e) {
    err << "양식 파일을 읽지 못했습니다: " << a->form.string() << '\n' << e.what() << '\n';
    return kFailed;
  }
  if (printGrid.RowCount() == 0 || printGrid.ColCount() == 0) {
    err << "양식 파일의 첫 시트에 인쇄할 내용이 없습니다: " << a->form.string() << '\n';
    return kFailed;
  }
  if (!a->options.empty()) {
    form.OptGrid1.SetFixedRows(0);
    form.OptGrid1.SetFixedCols(0);
    try {
      // Only the options workbook's texts are taken, without cell formats or properties.
      workbook::XLSImport(form.OptGrid1, a->options, 1, {.importCellFormats = false, .importCellProperties = false});
    } catch (const std::exception& e) {
      err << "옵션 파일을 읽지 못했습니다: " << a->options.string() << '\n' << e.what() << '\n';
      return kFailed;
    }
  }

  // The title is --title, or else the form file's name without its extension: "report.xlsx" gives
  // "report".
  PdfDocument pdf(a->title ? *a->title : a->form.stem().string());
  const int pages = form.PrintSheet(pdf.Canvas(), printGrid);
  try {
    pdf.Save(a->pdf);
  } catch (const std::exception& e) {
    err << "PDF 파일을 저장할 수 없습니다: " << a->pdf.string() << '\n' << e.what() << '\n';
    return kFailed;
  }
  // The page count is reported only after the PDF has been saved.
  out << "인쇄 완료: " << pages << "쪽 -> " << a->pdf.string() << '\n';
  return kOk;
}

}  // namespace kestrova::reports
