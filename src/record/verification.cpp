/*
 * Checks a record against the files it names and lays the result out as text or a sheet.
 * VerifyRecord reads the record, finds for each output path the newest entry that wrote it, then
 * marks each entry's outputs superseded, missing, same or changed by rehashing the file.
 * EntryCheck::Mark folds those states into one mark per entry, Passed and VerificationVerdict
 * judge the whole, and VerificationReport and RecordSheet show entries, damaged lines and chain
 * breaks.
 */
#include "record/verification.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "text/atomic_file.h"

namespace kestrova::record {
namespace {

namespace fs = std::filesystem;

constexpr grid::Color kChangedBackground = 0xC8C8FF;  // light red
constexpr grid::Color kSameBackground = 0xC8FFC8;     // light green

// The file's key for "the same output": its full, normal path.
std::string KeyOf(const fs::path& folder, const std::string& stored) {
  // Stored paths are resolved against the folder first, so a relative and an absolute spelling of
  // one file give the same key.
  std::error_code ec;
  return fs::absolute(ResolvePath(folder, stored), ec).lexically_normal().string();
}

std::string MarkText(const OutputCheck& o) {
  switch (o.state) {
    case OutputState::Same: return std::string(kSameMark);
    case OutputState::Changed: return std::string(kChangedMark);
    case OutputState::Missing: return std::string(kMissingMark);
    case OutputState::Superseded: return std::string(kSupersededMark) + "(" + std::to_string(o.supersededBy) + "번)";
  }
  return {};
}

// Only the first 12 of the 64 hex digits are shown; the full hash stays in the record.
std::string Short(const std::string& sha) { return sha.substr(0, 12); }

std::string FilesText(const std::vector<FileFact>& files) {
  std::string out;
  for (const FileFact& f : files) {
    if (!out.empty()) out += " / ";
    // An empty path is a result kept in the window only and is shown as such; size in bytes and
    // the short hash follow each file.
    out += f.role + ": " + (f.path.empty() ? std::string("(화면)") : f.path) + " (" + std::to_string(f.digest.size) +
           " B, " + Short(f.digest.sha256) + "…)";
  }
  return out;
}

std::string PairsText(const Pairs& pairs, std::string_view between) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += ", ";
    out += k;
    out += between;
    out += v;
  }
  return out;
}

}  // namespace

// The worst state wins: any changed output, then any missing, then any still the same; an entry
// whose file outputs were all rewritten later shows superseded, and one with none shows the
// no-files mark.
std::string_view EntryCheck::Mark() const {
  bool anyChanged = false, anyMissing = false, anySame = false;
  for (const OutputCheck& o : outputs) {
    anyChanged |= o.state == OutputState::Changed;
    anyMissing |= o.state == OutputState::Missing;
    anySame |= o.state == OutputState::Same;
  }
  if (anyChanged) return kChangedMark;
  if (anyMissing) return kMissingMark;
  if (anySame) return kSameMark;
  if (!outputs.empty()) return kSupersededMark;
  return kNoFilesMark;
}

bool Verification::Passed() const {
  // Missing outputs do not fail the check; foreign content, a changed output, a damaged line or a
  // chain break does.
  return contents.foreign.empty() && changed == 0 && contents.damaged.empty() && contents.breaks.empty();
}

Verification VerifyRecord(const fs::path& folder) {
  Verification v;
  v.file = RecordFileIn(folder);
  std::error_code ec;
  if (!fs::is_regular_file(v.file, ec)) throw text::FileError("처리기록이 없습니다: " + v.file.string());
  v.contents = ReadRecord(v.file);

  // The newest entry that wrote each file.
  std::map<std::string, int> newest;
  // Entries are in file order, so a later writer overwrites an earlier one: if entries 2 and 5
  // both wrote out/a.csv, its key maps to 5.
  for (const StoredEntry& e : v.contents.entries)
    for (const FileFact& f : e.outputs)
      if (!f.path.empty()) newest[KeyOf(folder, f.path)] = e.number;

  for (const StoredEntry& e : v.contents.entries) {
    EntryCheck& check = v.entries.emplace_back();
    check.entry = &e;
    for (const FileFact& f : e.outputs) {
      if (f.path.empty()) continue;
      OutputCheck o{f};
      const int writer = newest[KeyOf(folder, f.path)];
      const fs::path file = ResolvePath(folder, f.path);
      // Only the newest writer compares hashes, so a file rewritten by a later entry never counts
      // as changed for the older one.
      if (writer != e.number) {
        o.state = OutputState::Superseded;
        o.supersededBy = writer;
        ++v.superseded;
      } else if (!fs::is_regular_file(file, ec)) {
        o.state = OutputState::Missing;
        ++v.missing;
      } else {
        std::optional<Digest> now;
        try {
          now = DigestOfFile(file);
        } catch (const text::FileError&) {
          // A file that can no longer be read cannot vouch for itself.
        }
        // Size and hash are compared together; a read error leaves now empty, which counts as
        // changed.
        o.state = now && *now == f.digest ? OutputState::Same : OutputState::Changed;
        ++(o.state == OutputState::Same ? v.same : v.changed);
      }
      check.outputs.push_back(std::move(o));
    }
  }
  return v;
}

std::string VerificationVerdict(const Verification& v) {
  // A foreign file gives its own message; a pass notes missing outputs, and a failure lists only
  // the problem counts above zero.
  if (!v.contents.foreign.empty()) return "검증 결과: " + v.contents.foreign;
  if (v.Passed()) {
    std::string text = "검증 결과: 이상 없음";
    if (v.missing > 0) text += " (지금 없는 출력 " + std::to_string(v.missing) + "개)";
    return text;
  }
  std::string text = "검증 결과: 이상 있음 -";
  if (v.changed > 0) text += " 변경된 출력 " + std::to_string(v.changed) + "개";
  if (!v.contents.breaks.empty()) text += " 해시 사슬 끊김 " + std::to_string(v.contents.breaks.size()) + "곳";
  if (!v.contents.damaged.empty()) text += " 손상된 줄 " + std::to_string(v.contents.damaged.size()) + "줄";
  return text;
}

std::string VerificationReport(const Verification& v, std::string_view shownFile) {
  std::string out = "처리기록: " + std::string(shownFile) + " (기록 " + std::to_string(v.contents.entries.size()) +
                    "개)\n";
  for (const EntryCheck& check : v.entries) {
    const StoredEntry& e = *check.entry;
    out += std::to_string(e.number) + "번 " + e.time + " " + e.command + ": " + std::string(check.Mark()) + "\n";
    for (const OutputCheck& o : check.outputs) out += "  " + MarkText(o) + " " + o.fact.role + " " + o.fact.path + "\n";
  }
  for (const LineProblem& p : v.contents.damaged)
    out += "손상된 줄: " + std::to_string(p.line) + "번째 줄 - " + p.text + "\n";
  // Chain status is shown only for a record file, since no chain is checked in a foreign one.
  if (v.contents.foreign.empty()) {
    if (v.contents.breaks.empty()) {
      out += "해시 사슬: 이어짐\n";
    } else {
      for (const LineProblem& p : v.contents.breaks)
        out += "해시 사슬 끊김: " + std::to_string(p.line) + "번째 줄 - " + p.text + "\n";
    }
  }
  out += VerificationVerdict(v) + "\n";
  return out;
}

grid::SheetGrid RecordSheet(const RecordContents& contents, const Verification* verification) {
  struct Row {
    int line;
    const StoredEntry* entry;
    const LineProblem* problem;
  };
  std::vector<Row> rows;
  for (const StoredEntry& e : contents.entries) rows.push_back({e.line, &e, nullptr});
  for (const LineProblem& p : contents.damaged) rows.push_back({p.line, nullptr, &p});
  // Entries and damaged lines share one list sorted by line number downward, so the newest line is
  // the first data row; without a verification the mark column stays empty.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.line > b.line; });

  std::map<int, const EntryCheck*> checks;
  if (verification)
    for (const EntryCheck& c : verification->entries) checks[c.entry->line] = &c;

  const int columns = static_cast<int>(kRecordColumns.size());
  // At least two rows, so the sheet keeps one data row even when the record is empty.
  grid::SheetGrid sheet(columns, std::max<int>(2, static_cast<int>(rows.size()) + 1));
  sheet.SetFixedRows(1);
  sheet.SetFixedCols(0);
  // The marks and counts next to the command, the long lists after them.
  static constexpr std::string_view kHeaders[] = {"번호", "시각", "명령", "검증", "건수",
                                                   "모드", "출력", "입력", "설정", "해시"};
  for (int c = 0; c < columns; ++c) sheet.SetCells(c, 0, kHeaders[c]);
  int r = 1;
  for (const Row& row : rows) {
    if (row.problem) {
      sheet.SetCells(2, r, "손상된 줄(" + std::to_string(row.line) + "번째 줄): " + row.problem->text);
      sheet.SetColors(2, r, kChangedBackground);
    } else {
      const StoredEntry& e = *row.entry;
      sheet.SetCells(0, r, std::to_string(e.number));
      sheet.SetCells(1, r, e.time);
      sheet.SetCells(2, r, e.command);
      sheet.SetCells(4, r, PairsText(e.counts, " "));
      sheet.SetCells(5, r, e.mode);
      sheet.SetCells(6, r, FilesText(e.outputs));
      sheet.SetCells(7, r, FilesText(e.inputs));
      sheet.SetCells(8, r, PairsText(e.settings, "="));
      sheet.SetCells(9, r, e.hash);
      // Checks are matched by line number; the mark cell adds each output not the same with its
      // state and path, and a chain break at this line, and is coloured red for changed or broken,
      // green for same.
      if (const auto it = checks.find(e.line); it != checks.end()) {
        const std::string_view mark = it->second->Mark();
        std::string text(mark);
        for (const OutputCheck& o : it->second->outputs)
          if (o.state != OutputState::Same) text += " / " + MarkText(o) + " " + o.fact.path;
        const bool broken = std::any_of(contents.breaks.begin(), contents.breaks.end(),
                                        [&](const LineProblem& p) { return p.line == e.line; });
        if (broken) text += " / 해시 사슬 끊김";
        sheet.SetCells(kRecordSheetMarkColumn, r, text);
        if (mark == kChangedMark || broken) sheet.SetColors(kRecordSheetMarkColumn, r, kChangedBackground);
        else if (mark == kSameMark) sheet.SetColors(kRecordSheetMarkColumn, r, kSameBackground);
      }
    }
    ++r;
  }
  return sheet;
}

}  // namespace kestrova::record
