/*
 * Runs the career-confirmation PDF command without windows. Parse turns the arguments into a table
 * path, an output folder and optional year and forms values. RunCareerPdfBatch then checks the
 * paths, fills in defaults, loads the CSV table and the career form, and runs
 * RunCareerConfirmations with a staging folder inside text::WriteFolderAtomically. Failures go to
 * err as Korean messages and map onto the shared batch exit codes; the closing summary goes to
 * out.
 */
#include "reports/confirmation_batch.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/workspace.h"
#include "reports/confirmations.h"
#include "reports/print_batch.h"
#include "scores/adjusted_batch.h"
#include "text/atomic_file.h"

namespace kestrova::reports {
namespace fs = std::filesystem;

namespace {

// The exit codes every batch command shares.
constexpr int kOk = scores::kBatchOk;
constexpr int kFailed = scores::kBatchFailed;
constexpr int kUsage = scores::kBatchUsage;

// An empty year or forms means the option was not given; RunCareerPdfBatch later puts the defaults
// there.
struct CareerPdfArgs {
  fs::path table, outDir, forms;
  std::string year;
};

// Options come as "--name=value" or "--name value"; any other word starting with "--" is refused.
// Everything else is positional, and exactly two positionals are required: the table, then the
// output folder. A repeated option keeps its last value.
std::optional<CareerPdfArgs> Parse(const std::vector<std::string>& args, std::ostream& err) {
  CareerPdfArgs a;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name;
    for (const char* option : {"--year", "--forms"}) {
      const std::string o = option;
      // The option must match whole or be followed by "=", so "--yearly" is not taken as --year
      // and ends in the unknown-option error.
      if (arg == o || arg.starts_with(o + "=")) name = o;
    }
    if (name.empty()) {
      if (arg.starts_with("--")) {
        err << "알 수 없는 옵션입니다: " << arg << '\n';
        return std::nullopt;
      }
      positional.push_back(arg);
      continue;
    }
    std::string value;
    // The match above allows only "=" after the name, so a longer argument is the "=value" form.
    // "--year=" leaves the year empty, and the default then applies.
    if (arg.size() > name.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      err << name << " 뒤에 값을 적으세요.\n";
      return std::nullopt;
    }
    if (name == "--year") {
      a.year = value;
    } else {
      a.forms = value;
    }
  }
  if (positional.size() != 2) {
    err << "사용법: kestrova-batch " << kCareerPdfBatchUsage << '\n';
    return std::nullopt;
  }
  // A given year must be exactly four ASCII digits; three digits or a sign are refused with exit
  // code 2.
  if (!a.year.empty() && (a.year.size() != 4 || a.year.find_first_not_of("0123456789") != std::string::npos)) {
    err << "--year 는 네 자리 연도입니다: " << a.year << '\n';
    return std::nullopt;
  }
  a.table = positional[0];
  a.outDir = positional[1];
  return a;
}

// Floors the system clock to whole days and takes the year of that day as a decimal string.
std::string ThisYear() {
  const auto today = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return std::to_string(static_cast<int>(today.year()));
}

}  // namespace

int RunCareerPdfBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<CareerPdfArgs> a = Parse(args, err);
  if (!a) return kUsage;
  if (!text::IsRegularFile(a->table)) {
    err << "통합 자료 파일이 없습니다: " << a->table.string() << '\n';
    return kFailed;
  }
  std::error_code ec;
  // An output folder that does not exist yet is accepted; only a path that exists as something
  // else is refused. The error_code overloads keep a failing status query from throwing.
  if (fs::exists(a->outDir, ec) && !fs::is_directory(a->outDir, ec)) {
    err << "저장 폴더가 폴더가 아닙니다: " << a->outDir.string() << '\n';
    return kFailed;
  }
  const fs::path exeFolder = ExecutableFolder();
  // Without --forms, PrintSettingsFolder gets the executable folder and an environment lookup that
  // reads an unset variable as empty text.
  if (a->forms.empty()) {
    a->forms = PrintSettingsFolder(exeFolder, [](const char* n) {
      const char* v = std::getenv(n);
      return std::string(v ? v : "");
    });
    // An installation whose window never ran has no forms yet: the bundled
    // ones are those it would get.
    if (FindFormTemplate(a->forms, kCareerFormName).empty())
      a->forms = app::Workspace::DefaultResourceDir(exeFolder) / "ini";
  }
  if (a->year.empty()) a->year = ThisYear();

  grid::SheetGrid table(2, 2);
  try {
    table.LoadFromCSV(a->table);
  } catch (const std::exception& e) {
    err << "통합 자료 파일을 읽지 못했습니다: " << a->table.string() << '\n' << e.what() << '\n';
    return kFailed;
  }
  const auto gui = EnsureGuiApplication(exeFolder);
  std::optional<ConfirmationForm> form;
  try {
    form = LoadConfirmationForm(a->forms, kCareerFormName, kCareerOptionsName);
  } catch (const std::exception& e) {
    err << "근무경력 확인서 양식을 읽지 못했습니다.\n" << e.what() << '\n';
    return kFailed;
  }
  // A null form means no template file was found at all; an unreadable one was caught just above
  // with its own message.
  if (!form) {
    err << "근무경력 확인서 양식(" << kCareerFormName << ")이 없습니다: " << a->forms.string() << '\n';
    return kFailed;
  }

  scores::StreamPrompter prompter(err);
  CareerRunResult result;
  try {
    // The PDFs go into the staging folder. Throwing from the callback abandons the run, which is
    // how the header's rule that the PDFs appear together or not at all is kept.
    text::WriteFolderAtomically(a->outDir, [&](const fs::path& staging) {
      result = RunCareerConfirmations(
          {.table = table, .form = *form, .year = a->year, .preview = false, .folder = staging, .offerFolder = false},
          prompter);
      if (result.failed) throw text::FileError("PDF 파일을 저장하지 못해 아무것도 바꾸지 않았습니다.");
      // No file written, for example no career column or no usable company name, also fails. The
      // empty message marks a case the prompter has already reported, so nothing more is written.
      if (result.files.empty()) throw text::FileError("");
    });
  } catch (const text::FileError& e) {
    if (e.what()[0] != '\0') err << e.what() << '\n';
    return kFailed;
  }
  out << "근무경력 확인서 저장 완료: 업체 " << result.groups << "곳, 확인서 " << result.documents << "건, "
      << result.pages << "쪽 -> " << a->outDir.string() << '\n';
  return kOk;
}

}  // namespace kestrova::reports
