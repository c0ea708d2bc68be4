/*
 * Imports server records. The user picks an archive, and it is unpacked into the year folder's
 * server folder. A refused or damaged archive is reported, and in that case nothing is filed. Each
 * extracted file whose name stem matches an applicant number in the roster is copied into the
 * folder of that applicant's field, and any file that cannot be filed is collected with its
 * reason. Filing reads the roster and needs it processed (rosterTag 1), since only then does
 * column 0 hold the field code. The run ends with one processing-record entry and a count message.
 */
#include "screening/server_import.h"

#include <system_error>
#include <unordered_map>

#include "screening/roster.h"
#include "text/atomic_file.h"
#include "text/strings.h"
#include "tools/folder_helpers.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;

// Caps the lines one message lists. For example, 25 refused entries show 20 lines and then a final
// line counting the other 5.
constexpr std::size_t kListedAtMost = 20;

// The roster's applicants by lower-cased number (the first row of a number).
std::unordered_map<std::string, int> RowsByNumber(const grid::SheetGrid& roster, int numberCol) {
  std::unordered_map<std::string, int> rows;
  // Starts at row 1 because row 0 holds the headers. emplace leaves an existing key alone, which
  // is what keeps the earliest row of a repeated number.
  for (int r = 1; r < roster.RowCount(); ++r) {
    const std::string number = text::AsciiLower(roster.CellView(numberCol, r));
    if (!number.empty()) rows.emplace(number, r);
  }
  return rows;
}

// Column 0 is skipped because processing puts the field code there. A result of -1 stops the
// import right after unpacking.
int NumberColumn(const grid::SheetGrid& roster) {
  for (int c = 1; c < roster.ColCount(); ++c)
    if (IsNumberHeader(roster.CellView(c, 0))) return c;
  return -1;
}

// The title and up to kListedAtMost lines; nothing without lines unless always.
void TellList(app::Prompter& prompter, std::string_view title, const std::vector<std::string>& lines,
              bool always = false) {
  // The always flag is used for the archive error, whose title must appear even when no entries
  // were refused.
  if (lines.empty() && !always) return;
  std::string text(title);
  for (std::size_t i = 0; i < lines.size() && i < kListedAtMost; ++i) text += "\n" + lines[i];
  if (lines.size() > kListedAtMost) text += "\n… 외 " + std::to_string(lines.size() - kListedAtMost) + "개";
  prompter.Message(text, "확인", app::Prompter::Icon::Warning);
}

// Files one server file; the record written, or a reason it was not.
struct Filed {
  fs::path record;
  std::string problem;
};

// Returns either the written path or a problem text prefixed with the file name. When there is a
// problem, record stays empty.
Filed FileRecord(const fs::path& file, const std::string& lowered, const std::string& code,
                 const app::Workspace& workspace) {
  Filed f;
  // The lower-cased name becomes the destination file name, so it is checked before any folder is
  // resolved or created.
  if (!app::IsSafeFileName(lowered)) {
    f.problem = file.filename().string() + ": 파일 이름으로 쓸 수 없는 이름입니다";
    return f;
  }
  fs::path folder;
  try {
    folder = workspace.FieldDir(code);
  } catch (const app::InvalidNameError&) {
    f.problem = file.filename().string() + ": 채용분야 코드 '" + code + "'는 폴더 이름으로 쓸 수 없습니다";
    return f;
  }
  std::error_code ec;
  // The error_code overload does not throw, and a folder that already exists is not an error.
  fs::create_directories(folder, ec);
  try {
    // The copy is written under the lower-cased name. Two server files that differ only in letter
    // case therefore go to the same record.
    text::WriteFileAtomically(folder / lowered, text::ReadWholeFile(file));
  } catch (const text::FileError& e) {
    f.problem = file.filename().string() + ": " + e.what();
    return f;
  }
  f.record = folder / lowered;
  return f;
}

}  // namespace

ServerImportResult ImportServerData(const Screening& s, const app::Workspace& workspace, app::Prompter& prompter,
                                    const ServerExtract& extract, const record::Recorder& recorder) {
  ServerImportResult result;
  // Returns before asking for a file, with ran still false.
  if (workspace.YearDataDir().empty()) return result;  // no year chosen yet
  app::FileDialogRequest request;
  request.filter = std::string(kServerZipFilter);
  const auto chosen = prompter.OpenFile(request);
  if (!chosen) return result;

  const fs::path folder = workspace.YearDataDir() / kServerFolderName;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Checking is_directory catches both a failed creation and a plain file that already has this
  // name.
  if (!fs::is_directory(folder, ec)) {
    prompter.Message("폴더를 만들 수 없습니다: " + folder.string(), "확인", app::Prompter::Icon::Warning);
    return result;
  }
  const tools::ExtractOutcome unpacked = extract(chosen->path, folder);
  // A user cancel without an error returns silently, leaving ran false and the record untouched.
  if (unpacked.cancelled && unpacked.error.empty()) return result;
  std::vector<std::string> refused;
  for (const tools::RefusedEntry& r : unpacked.refused) refused.push_back(r.name + " - " + r.reason);
  if (!unpacked.error.empty()) {
    // A damaged or hostile archive: nothing of it is filed.
    TellList(prompter, unpacked.error, refused, true);
    return result;
  }
  TellList(prompter, "압축 파일에서 풀지 않은 항목이 있습니다:", refused);
  // ran is set before the roster check. A result can therefore report ran with zero copied when
  // the roster is unprocessed.
  result.ran = true;

  const int numberCol = NumberColumn(s.roster);
  // Without the processed roster there is no field code to choose the destination folder.
  if (numberCol < 0 || s.rosterTag != 1) return result;
  const auto rows = RowsByNumber(s.roster, numberCol);

  std::vector<std::string> files;
  tools::ListFilesRecursive(folder.string(), files);
  {
    // The block limits the progress scope's life to the copy loop, before the skipped list is
    // shown.
    app::ProgressScope progress(prompter, static_cast<int>(files.size()), kProgressCaption);
    int step = 0;
    for (const std::string& path : files) {
      progress.Step(++step);
      const fs::path file(path);
      const std::string lowered = text::AsciiLower(file.filename().string());
      // ".csv" may appear anywhere in the name. For example, "X12.CSV" lowers to "x12.csv" and its
      // stem "x12" matches roster number "X12", and "a.csv.bak" also gives the stem "a".
      const std::size_t csv = lowered.find(".csv");
      if (csv == std::string::npos) continue;
      const auto row = rows.find(lowered.substr(0, csv));
      if (row == rows.end()) continue;
      // Column 0 of the matched roster row supplies the field code that picks the folder.
      Filed f = FileRecord(file, lowered, std::string(s.roster.CellView(0, row->second)), workspace);
      if (!f.problem.empty()) {
        result.skipped.push_back(std::move(f.problem));
        continue;
      }
      result.records.push_back(std::move(f.record));
      ++result.copied;
    }
  }
  TellList(prompter, "옮기지 못한 서버데이터가 있습니다:", result.skipped);

  record::Entry entry;
  entry.command = std::string(kServerImportCommand);
  entry.inputs.push_back({"서버 압축파일", chosen->path});
  // The roster file is listed as an input only when it exists as a regular file.
  if (text::IsRegularFile(workspace.RosterFile())) entry.inputs.push_back({"응시생명렬", workspace.RosterFile()});
  entry.settings.push_back({"압축해제폴더", folder.string()});
  entry.counts = {{"압축 푼 파일", unpacked.extracted},
                  {"풀지 않은 항목", static_cast<long long>(unpacked.refused.size())},
                  {"복사한 기록", result.copied},
                  {"옮기지 못한 파일", static_cast<long long>(result.skipped.size())}};
  // Each written record is listed as its own output of the entry.
  for (const fs::path& r : result.records) entry.outputs.push_back({"평가기록", r});
  recorder.Append(entry, prompter);

  prompter.Message(std::to_string(result.copied) + std::string(kServerImportSuffix), "확인",
                   app::Prompter::Icon::Warning);
  return result;
}

}  // namespace kestrova::screening
