/*
 * Runs the consolidate command without a window, from an argument list, and writes its summary to
 * out and its complaints to err. It parses the options, turns the year folder into an installation
 * directory and a year, and reads that year's roster and template into a fresh Screening. It then
 * builds the evaluation sheet for the requested field and hands the sheet, the applicant list and
 * an optional recorder to ConsolidateField. Bad arguments return kBatchUsage, any failed step
 * returns kBatchFailed with no summary line, and only a saved file returns kBatchOk.
 */
#include "screening/consolidation_batch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "scores/adjusted_batch.h"
#include "scores/score_record.h"
#include "screening/applicant_list.h"
#include "screening/consolidation.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "screening/screening.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using scores::kBatchFailed;
using scores::kBatchOk;
using scores::kBatchUsage;

}  // namespace

// Options may come in any order among the positionals; the first bad option stops the parse with
// kBatchUsage.
int RunConsolidateBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  int type = 0;
  bool record = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--type") {
      // Only the exact texts "0", "1" and "2" are accepted, so "--type 3", "--type 01" and a
      // trailing "--type" are all usage errors.
      if (i + 1 >= args.size() || (args[i + 1] != "0" && args[i + 1] != "1" && args[i + 1] != "2")) {
        err << "--type 뒤에 모집구분 번호(0, 1, 2)를 적으세요.\n";
        return kBatchUsage;
      }
      // The value is one checked digit, so subtracting '0' gives the number directly: "2" gives
      // type 2.
      type = args[++i][0] - '0';
    } else if (a == "--no-record") {
      record = false;
    } else if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << '\n';
      return kBatchUsage;
    } else {
      positional.push_back(a);
    }
  }
  // Exactly two positionals are needed, the year folder and the field code; one or three both
  // print the usage line.
  if (positional.size() != 2) {
    err << "사용법: kestrova-batch " << kConsolidateBatchUsage << '\n';
    return kBatchUsage;
  }
  // The loop below strips trailing separators: "x/2025data/" has an empty filename, so it becomes
  // "x/2025data" before the year is read from its name.
  fs::path yearFolder = positional[0];
  while (yearFolder.has_parent_path() && yearFolder.filename().empty()) yearFolder = yearFolder.parent_path();
  const std::string& code = positional[1];
  const int year = app::YearOfDataFolder(yearFolder);
  std::error_code ec;
  // A year of 0 means the folder name was not recognised; a name that parses but is not an
  // existing directory fails the same way.
  if (year == 0 || !fs::is_directory(yearFolder, ec)) {
    err << "년도 폴더가 아닙니다 (예: 2025data): " << positional[0] << '\n';
    return kBatchFailed;
  }

  // Paths stay as given, so that the output line names the file as the user would.
  const fs::path appDir = yearFolder.has_parent_path() ? yearFolder.parent_path() : fs::path(".");
  // The workspace is rooted at the year folder's parent, and the year and recruitment type are set
  // before any of its file paths are asked for.
  app::Workspace workspace(appDir);
  workspace.SetYear(year, type);
  scores::StreamPrompter prompter(err);
  Screening s;
  const RosterFiles files = RosterFilesFor(appDir, workspace.DocDataDir(), year);
  BeginDocumentYear(s, files.layout, prompter);
  // BeginDocumentYear must run before the year change; a year change that reports nothing
  // processed ends the run before any field is looked at.
  if (!ChangeDocumentYear(s, workspace.DocFormFile(), files, prompter).processed) {
    err << "채용분야 코드가 있는 응시생명렬이 없습니다: " << files.roster.string() << '\n';
    return kBatchFailed;
  }
  // The field code must equal an entry of the field list exactly, and its position is the index
  // that ChangeField takes.
  const auto found = std::find(s.fieldList.begin(), s.fieldList.end(), code);
  if (found == s.fieldList.end()) {
    err << "채용분야가 없습니다: " << code << "\n채용분야:";
    for (const std::string& f : s.fieldList) err << ' ' << f;
    err << '\n';
    return kBatchFailed;
  }
  const FieldChangeContext context{workspace, workspace.DocFormFile(), false, year};
  const FieldChange change = ChangeField(s, static_cast<int>(found - s.fieldList.begin()), context, prompter, ApproxTextWidth);
  // The consolidation needs both a built sheet and the field's folder, so a missing folder counts
  // as a failed build.
  if (!change.built || change.fieldDir.empty()) {
    err << "평가표 양식을 읽을 수 없습니다: " << workspace.DocFormFile().string() << '\n';
    return kBatchFailed;
  }
  // With --no-record the recorder stays default-constructed; otherwise it is bound to the year's
  // data directory in batch mode.
  record::Recorder recorder;
  if (record) recorder = record::Recorder(workspace.YearDataDir(), scores::BatchMode());
  grid::SheetGrid table;
  const ConsolidationResult result =
      ConsolidateField({s.evaluation, s.applicants, change.fieldDir, code, recorder}, table, prompter);
  if (!result.saved) return kBatchFailed;
  out << "통합파일 생성 완료: " << code << " 응시자 " << result.applicants << "명, 평가기록 " << result.records << "건, "
      << result.lines << "줄 -> " << result.file.string() << '\n';
  return kBatchOk;
}

}  // namespace kestrova::screening
