/*
 * Runs the review summary without windows. It parses the arguments into a year folder, an output
 * file and an optional region and template. From the year folder it derives the base folder,
 * template, docData folder, year text, region and the sorted field codes that have a table, then
 * hands them to BuildReviewReport. Only a built report is exported to the output file. Every
 * problem is written to err as a Korean message and ends with the usage or failure exit code.
 */
#include "screening/review_batch.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/ini_file.h"
#include "app/settings_keys.h"
#include "app/workspace.h"
#include "app/startup.h"
#include "scores/adjusted_batch.h"
#include "screening/review_report.h"
#include "text/atomic_file.h"
#include "text/strings.h"
#include "workbook/grid_export.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using scores::kBatchFailed;
using scores::kBatchOk;
using scores::kBatchUsage;

// The two positional paths and the two options; region is optional so that a given but empty
// --region is kept apart from none at all.
struct Arguments {
  fs::path yearFolder, out, templateFile;
  std::optional<std::string> region;
};

// Options and positionals may come in any order, and a repeated option keeps its last value. An
// option as the last argument, an unknown "--" word, or anything but exactly two non-empty
// positionals prints a message and yields nullopt.
std::optional<Arguments> Parse(const std::vector<std::string>& args, std::ostream& err) {
  Arguments a;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--region" || arg == "--template") {
      if (i + 1 >= args.size()) {
        err << arg << " 뒤에 값을 적으세요.\n";
        return std::nullopt;
      }
      if (arg == "--region") {
        a.region = args[++i];
      } else {
        a.templateFile = args[++i];
      }
    } else if (arg.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << arg << '\n';
      return std::nullopt;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2 || files[0].empty() || files[1].empty()) {
    err << "년도 폴더와 저장할 엑셀 파일을 적으세요.\n사용법: kestrova-batch " << kReviewBatchUsage << '\n';
    return std::nullopt;
  }
  a.yearFolder = files[0];
  a.out = files[1];
  return a;
}

// The field codes with a table, in the field list's order.
std::vector<std::string> FieldCodes(const fs::path& docDataDir) {
  std::vector<std::string> codes;
  std::error_code ec;
  // The error_code overloads end the walk quietly, so an unreadable docData folder gives an empty
  // list instead of an exception.
  for (fs::directory_iterator it(docDataDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string code = it->path().filename().string();
    // FieldTDataFile gives an empty path for names that cannot be a file name, so such entries are
    // skipped along with those lacking a table.
    const fs::path table = FieldTDataFile(docDataDir, code);
    if (!table.empty() && text::IsRegularFile(table)) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end(),
            [](const std::string& a, const std::string& b) { return text::AsciiLower(a) < text::AsciiLower(b); });
  return codes;
}

}  // namespace

int RunReviewReportBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> a = Parse(args, err);
  if (!a) return kBatchUsage;
  std::error_code ec;
  // The year folder with a trailing separator, so that its parent is the
  // installation's base folder whatever way it was typed.
  const fs::path year = a->yearFolder / "";
  if (!fs::is_directory(year, ec)) {
    err << "년도 폴더가 없습니다: " << a->yearFolder.string() << '\n';
    return kBatchFailed;
  }
  // With the trailing separator, "base/2025data/" has parent "base/2025data", whose parent is
  // "base".
  const fs::path base = year.parent_path().parent_path();

  ReviewReportInputs inputs;
  // An empty --template value counts as none and falls back to the installation's template.
  inputs.templateFile = a->templateFile.empty() ? ReviewReportTemplate(base) : a->templateFile;
  inputs.docDataDir = year / "docData";
  const int yearNumber = app::YearOfDataFolder(year);
  // YearOfDataFolder gives 0 when the folder name does not start with a year; this is checked
  // before the ini file is read.
  if (yearNumber == 0) {
    err << "년도 폴더의 이름이 년도로 시작하지 않습니다 (예: 2025data): " << a->yearFolder.string() << '\n';
    return kBatchFailed;
  }
  inputs.yearText = std::to_string(yearNumber);
  inputs.regionName = a->region ? *a->region
                                : app::RegionNameFor(app::Read(app::IniFile(base / "ini" / "ZQwin.ini"),
                                                               app::settings::kProjectName));
  inputs.fieldCodes = FieldCodes(inputs.docDataDir);
  // BuildReviewReport returns without a message on a missing template, so the check here supplies
  // the message.
  if (!text::IsRegularFile(inputs.templateFile)) {
    err << "서류검토결과 서식 파일이 없습니다: " << inputs.templateFile.string() << '\n';
    return kBatchFailed;
  }

  grid::SheetGrid report;
  scores::StreamPrompter prompter(err);
  const ReviewReportResult result = BuildReviewReport(report, inputs, prompter);
  // A failed build has already been reported through the prompter, which writes to err.
  if (result.status != ReviewReportStatus::Built) return kBatchFailed;
  try {
    workbook::XLSExport(report, a->out, "Sheet1", {.cellFormats = true, .cellProperties = true});
  } catch (const std::exception& e) {
    err << "서류검토결과를 저장하지 못했습니다: " << a->out.string() << '\n' << e.what() << '\n';
    return kBatchFailed;
  }
  out << "서류검토결과 완료: 채용분야 " << result.lines << "개 -> " << a->out.string() << '\n';
  return kBatchOk;
}

}  // namespace kestrova::screening
