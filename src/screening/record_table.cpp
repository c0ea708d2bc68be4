#include "screening/record_table.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <set>
#include <system_error>
#include <unordered_map>

#include "app/workspace.h"
#include "record/digest.h"
#include "screening/applicant_list.h"
#include "screening/consolidation.h"
#include "screening/evaluation_records.h"
#include "screening/evaluation_sheet.h"
#include "text/atomic_file.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace fs = std::filesystem;
using text::Contains;

namespace {

constexpr int kFirstValueColumn = 3;

// --- the search page ---------------------------------------------------------------

void MergeHeaderRuns(grid::SheetGrid& table) {
  const int cols = table.ColCount();
  for (int first = 0; first < cols;) {
    int last = first;
    while (last + 1 < cols && table.CellView(last + 1, 0) == table.CellView(first, 0)) ++last;
    if (last > first) {
      table.MergeCells(first, 0, last - first + 1, 1);
    } else if (table.CellView(first, 0) == table.CellView(first, 1)) {
      table.MergeCells(first, 0, 1, 2);
    }
    first = last + 1;
  }
}

// --- merge-back --------------------------------------------------------------------

// One applicant of the table: a run of adjacent lines with the same number.
struct ApplicantLines {
  std::string number;
  int first = 0;
  int count = 0;
};

int NumberColumn(const grid::SheetGrid& table) {
  for (int c = 0; c < table.ColCount(); ++c)
    if (text::StartsWith(table.CellView(c, 0), "응시번호")) return c;
  return 0;
}

std::vector<ApplicantLines> GatherApplicants(const grid::SheetGrid& table, int numberCol) {
  std::vector<ApplicantLines> applicants;
  for (int r = 2; r < table.RowCount(); ++r) {
    const std::string_view number = table.CellView(numberCol, r);
    if (!applicants.empty() && applicants.back().number == number) {
      ++applicants.back().count;
    } else {
      applicants.push_back({std::string(number), r, 1});
    }
  }
  return applicants;
}

// The key of a table column or sheet row: blanks kept, letter case ignored.
std::string MergeKey(std::string_view item, std::string_view sub) {
  std::string key(item);
  key += '_';
  key += sub;
  return text::AsciiLower(key);
}

// The sheet row each table column fills, or -1. A row whose item label is
// merged over the sub-item column is found by "item_" and by "item_item",
// since a table may repeat the label in its second header row.
std::vector<int> MapTableColumns(const grid::SheetGrid& table, const grid::SheetGrid& sheet) {
  std::unordered_map<std::string, int> rows;
  for (int r = 0; r < sheet.RowCount(); ++r) {
    const std::string_view item = RowLabel(sheet, 1, r);
    rows.emplace(MergeKey(item, RowLabel(sheet, 2, r)), r);
    const grid::GridRect label = sheet.FullCell(1, r);
    if (label.left == 1 && label.right >= 2) rows.emplace(MergeKey(item, item), r);
  }
  std::vector<int> target(static_cast<std::size_t>(table.ColCount()), -1);
  std::string_view item;
  for (int c = 0; c < table.ColCount(); ++c) {
    // An empty title continues the one on its left: a title merged over the
    // columns of its item keeps its text in the first of them only.
    if (!table.CellView(c, 0).empty()) item = table.CellView(c, 0);
    const auto found = rows.find(MergeKey(item, table.CellView(c, 1)));
    if (found != rows.end() && found->second != 0) target[static_cast<std::size_t>(c)] = found->second;
  }
  return target;
}

std::string LocalStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// A backup folder that does not exist yet: a second merge within the same
// second must not mix its copies into the first one's.
fs::path FreeBackupFolder(const fs::path& fieldDir, const std::string& stamp) {
  const std::string base = std::string(kBackupPrefix) + stamp;
  std::error_code ec;
  fs::path folder = fieldDir / base;
  for (int n = 2; fs::exists(folder, ec); ++n) folder = fieldDir / (base + "-" + std::to_string(n));
  return folder;
}

// Copies the records the merge will replace; returns the folder, empty when
// none is replaced. Throws text::FileError when the copies cannot be made.
fs::path BackUpRecords(const std::vector<fs::path>& replaced, const MergeBackRequest& request) {
  if (replaced.empty()) return {};
  const fs::path folder = FreeBackupFolder(request.fieldDir, request.stamp.empty() ? LocalStamp() : request.stamp);
  text::WriteFolderAtomically(folder, [&](const fs::path& staging) {
    for (const fs::path& file : replaced) fs::copy_file(file, staging / file.filename());
  });
  return folder;
}

// Fills the emptied sheet with an applicant's lines; false when some lines
// did not fit into the value columns.
bool FillFromLines(grid::SheetGrid& sheet, int valueEnd, const grid::SheetGrid& table, const ApplicantLines& a,
                   const std::vector<int>& target) {
  for (int k = 0; k < a.count; ++k) {
    const int col = kFirstValueColumn + k;
    if (col >= valueEnd) return false;
    const int line = a.first + k;
    for (int c = 0; c < table.ColCount(); ++c) {
      const int row = target[static_cast<std::size_t>(c)];
      if (row < 0) continue;
      const grid::GridRect cell = sheet.FullCell(col, row);
      if (cell.left != cell.right) continue;  // the single-entry rows' grey cell
      sheet.SetCells(col, row, table.CellView(c, line));
    }
  }
  return true;
}

// Builds each applicant's record on the sheet and writes them all as one
// batch (one sync for thousands of files); marks the written ones blue in
// the list. Throws text::FileError when the batch cannot be started.
std::vector<record::FileItem> WriteRecords(Screening& s, const grid::SheetGrid& table, const std::vector<ApplicantLines>& applicants,
                                   const std::vector<fs::path>& files, const std::vector<int>& target,
                                   const fs::path& fieldDir, MergeBackResult& result, app::Prompter& prompter) {
  grid::SheetGrid& sheet = s.evaluation;
  const int valueEnd = FindSheetColumns(sheet).valueEnd;
  text::StagedFiles batch(fieldDir);
  struct Staged {
    std::string number;
    record::Digest digest;  // for the processing record, taken as the bytes go out
  };
  std::unordered_map<std::string, Staged> staged;  // by file name
  std::string bytes;
  {
    app::ProgressScope progress(prompter, static_cast<int>(applicants.size()), "처리중....");
    EmptyValueCells(sheet);
    for (std::size_t i = 0; i < applicants.size(); ++i) {
      progress.Step(static_cast<int>(i + 1));
      if (files[i].empty()) continue;
      if (!FillFromLines(sheet, valueEnd, table, applicants[i], target)) ++result.surplus;
      const std::string name = files[i].filename().string();
      try {
        bytes.clear();
        sheet.WriteCSV([&bytes](std::string_view piece) { bytes.append(piece); }, [&bytes] { bytes.clear(); });
        batch.Write(name, bytes);
        staged[name] = {applicants[i].number, record::DigestOf(bytes)};
      } catch (const std::exception&) {
        result.failed.push_back(applicants[i].number);
      }
      EmptyValueCells(sheet);
    }
  }
  const text::StagedFiles::Committed committed = batch.Commit();
  std::unordered_map<std::string_view, int> listRows;
  for (int r = s.applicants.RowCount() - 1; r >= 1; --r) listRows[s.applicants.CellView(1, r)] = r;
  std::vector<record::FileItem> written;
  for (const std::string& name : committed.moved) {
    const Staged& file = staged[name];
    written.push_back({std::string(kRecordRole), fieldDir / name, file.digest});
    const auto row = listRows.find(file.number);
    if (row != listRows.end()) s.applicants.SetFontColors(1, row->second, kMarkedColor);
    staged.erase(name);
  }
  for (const auto& [name, file] : staged) result.failed.push_back(file.number);
  result.written = static_cast<int>(written.size());
  return written;
}

void RecordMergeBack(const MergeBackRequest& request, const MergeBackResult& result,
                     std::vector<record::FileItem> written, app::Prompter& prompter) {
  if (!request.recorder.Enabled()) return;
  record::Entry entry{std::string(kMergeBackCommand)};
  entry.inputs.push_back({std::string(kTableRole), request.tableFile});
  entry.settings = {{"모집분야", request.fieldCode}};
  if (!result.backupFolder.empty()) entry.settings.emplace_back("백업 폴더", result.backupFolder.string());
  entry.counts = {{"기록", result.written},
                  {"넘친 응시자", result.surplus},
                  {"건너뛴 응시번호", static_cast<long long>(result.refused.size())},
                  {"실패", static_cast<long long>(result.failed.size())}};
  entry.outputs = std::move(written);
  request.recorder.Append(entry, prompter);
}

}  // namespace

// --- the search page ---------------------------------------------------------------

fs::path FindRecordTable(const app::Workspace& workspace, std::string_view fieldCode, const fs::path& mergeFile) {
  if (!mergeFile.empty() && text::IsRegularFile(mergeFile)) return mergeFile;
  if (fieldCode.empty() || workspace.DocDataDir().empty()) return {};
  const fs::path folder = workspace.FieldDir(fieldCode);
  for (const fs::path& file : {TDataFile(folder, fieldCode), folder / std::string(kTableFallbackName)})
    if (text::IsRegularFile(file)) return file;
  return {};
}

void ResetRecordTable(grid::SheetGrid& table, int rows) {
  table = grid::SheetGrid(2, rows);
}

bool LoadRecordTable(grid::SheetGrid& table, const fs::path& file, app::Prompter& prompter,
                     const grid::SheetGrid::TextMeasure& measure) {
  grid::SheetGrid loaded(2, 2);
  try {
    loaded.LoadFromCSV(file);
  } catch (const std::exception& e) {
    ResetRecordTable(table, 2);
    prompter.Message(std::string("통합파일을 읽을 수 없습니다: ") + file.filename().string() + "\n" + e.what(), "확인",
                     app::Prompter::Icon::Warning);
    return false;
  }
  table = std::move(loaded);
  table.AutoSizeColumns(true, 8, measure);
  if (table.RowCount() < 3) table.SetRowCount(3);
  table.SetFixedRows(2);
  StyleRecordTable(table);
  return true;
}

void StyleRecordTable(grid::SheetGrid& table) {
  for (int c = 0; c < table.ColCount(); ++c) {
    if (!Contains(table.CellView(c, 1), "적합")) continue;
    for (int r = 0; r < table.RowCount(); ++r) table.SetColors(c, r, grid::kClYellow);
  }
  MergeHeaderRuns(table);
}

// --- merge-back --------------------------------------------------------------------

MergeBackResult MergeBack(Screening& s, const grid::SheetGrid& table, const MergeBackRequest& request,
                          app::Prompter& prompter) {
  MergeBackResult result;
  grid::SheetGrid& sheet = s.evaluation;
  const std::vector<ApplicantLines> applicants = GatherApplicants(table, NumberColumn(table));
  const std::vector<int> target = MapTableColumns(table, sheet);
  const int valueEnd = FindSheetColumns(sheet).valueEnd;
  // A table that names no row of the sheet (another program's table, or no
  // sheet built) would write empty records over the field's.
  if (valueEnd <= kFirstValueColumn || std::all_of(target.begin(), target.end(), [](int row) { return row < 0; })) {
    result.stopped = true;
    prompter.Message(kNoMatchingRowsMessage, "확인", app::Prompter::Icon::Warning);
    return result;
  }

  // Which records the table will replace, copied away before any is.
  std::vector<fs::path> files(applicants.size());
  std::vector<fs::path> replaced;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < applicants.size(); ++i) {
    try {
      files[i] = RecordFilePath(request.fieldDir, applicants[i].number);
    } catch (const app::InvalidNameError&) {
      result.refused.push_back(applicants[i].number);
      continue;
    }
    if (seen.insert(applicants[i].number).second && text::IsRegularFile(files[i])) replaced.push_back(files[i]);
  }
  try {
    std::error_code ec;
    fs::create_directories(request.fieldDir, ec);
    result.backupFolder = BackUpRecords(replaced, request);
  } catch (const std::exception& e) {
    result.stopped = true;
    prompter.Message(std::string("바뀔 기록을 백업할 수 없어 병합하지 않았습니다.\n") + e.what(), "확인",
                     app::Prompter::Icon::Warning);
    return result;
  }

  std::vector<record::FileItem> written;
  try {
    written = WriteRecords(s, table, applicants, files, target, request.fieldDir, result, prompter);
  } catch (const std::exception& e) {
    result.stopped = true;
    prompter.Message(std::string("평가 자료를 저장할 수 없습니다.\n") + e.what(), "확인", app::Prompter::Icon::Warning);
    return result;
  }
  prompter.Message(MergeBackMessage(result), "확인", app::Prompter::Icon::Information);
  RecordMergeBack(request, result, std::move(written), prompter);
  return result;
}

std::string MergeBackMessage(const MergeBackResult& result) {
  std::string text = std::to_string(result.written) + std::string(kMergeDoneText);
  if (result.surplus > 0)
    text += "\n값 칸보다 줄이 많은 응시자 " + std::to_string(result.surplus) +
            "명: 넘친 줄은 기록하지 않았습니다.";
  auto list = [](const std::vector<std::string>& numbers) {
    std::string joined;
    for (std::size_t i = 0; i < numbers.size() && i < 5; ++i) {
      joined += (i ? ", " : "") + (numbers[i].empty() ? std::string("(빈 번호)") : app::ShownName(numbers[i]));
    }
    if (numbers.size() > 5) joined += " …";
    return joined;
  };
  if (!result.refused.empty())
    text += "\n파일 이름으로 쓸 수 없는 응시번호 " + std::to_string(result.refused.size()) +
            "개는 건너뛰었습니다: " + list(result.refused);
  if (!result.failed.empty())
    text += "\n저장하지 못한 기록 " + std::to_string(result.failed.size()) + "개: " + list(result.failed);
  if (!result.backupFolder.empty())
    text += "\n바뀌기 전의 기록은 다음 폴더에 복사해 두었습니다: " + result.backupFolder.string();
  return text;
}

}  // namespace kestrova::screening
