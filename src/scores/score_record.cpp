/*
 * Turns the settings of the two score commands into record pairs and reads them back, and
 * recomputes a recorded run to compare its outputs with the record. SettingReader reads keys into
 * one shared problem string and keeps only the first failure, so FinalSettingsFromRecord and
 * QuotaFromRecord can share it in ReplayFinal. ReplayEntry first marks every input with
 * CheckInputs and stops on any difference. Only then does ReplayFinal or ReplayAdjusted load the
 * inputs into a fresh ScoreBook, recompute, and digest the outputs again. ReplayReport prints the
 * result.
 */
#include "scores/score_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <memory>
#include <system_error>

#include "record/digest.h"
#include "scores/batch_final.h"
#include "scores/score_files.h"
#include "text/atomic_file.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using record::Pairs;

// The index i here matches the index of fullMarks and weights, giving keys such as "필기 만점" and "체력
// 비율".
constexpr std::array<std::string_view, 3> kElementNames = {"필기", "체력", "면접"};
constexpr std::string_view kRoundText = "반올림";
constexpr std::string_view kCutText = "버림";

// Shortest text that reads back as the same double.
std::string NumberText(double value) {
  // std::to_chars without a precision writes the shortest text that parses back to the same
  // double, so a recorded full mark reads back exactly; a conversion error writes "0".
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// SettingReader::Bool reads these back as nonzero or zero.
std::string Flag(bool on) { return on ? "1" : "0"; }
// RoundingOf reads only kRoundText as HalfUp; any other text gives Cut.
std::string_view RoundingText(Rounding r) { return r == Rounding::HalfUp ? kRoundText : kCutText; }

// sheet counts from 1, so sheet 1 takes caption index 0.
std::string Caption(int sheet) { return std::string(kScoreSheetCaptions[static_cast<std::size_t>(sheet - 1)]); }

// {3, 7, 12} gives "3,7,12"; an empty list gives "", which SettingReader::Columns reads back as an
// empty list without a problem.
std::string JoinColumns(const std::vector<int>& columns) {
  std::string out;
  for (int c : columns) {
    if (!out.empty()) out.push_back(',');
    out += std::to_string(c);
  }
  return out;
}

// The header is the last fixed row, or row 0 when there are none: FixedRows 2 takes names from row
// 1.
std::string JoinNames(const std::vector<int>& columns, const grid::SheetGrid& raw) {
  const int header = std::max(0, raw.FixedRows() - 1);
  std::string out;
  for (int c : columns) {
    if (!out.empty()) out += ", ";
    out += std::string(raw.CellView(c, header));
  }
  return out;
}

// The whole text must be consumed: "12a", "" and " 12" all give nothing, because std::from_chars
// skips no blanks and stops at the first non-digit.
template <typename T>
std::optional<T> Parse(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads settings by key, remembering the first that is missing or bad.
class SettingReader {
 public:
  // The problem string is held by reference and may be shared by several readers, so Ok and Fail
  // see failures of earlier readers too; it must outlive the reader.
  SettingReader(const record::StoredEntry& entry, std::string& problem) : entry_(entry), problem_(problem) {}

  std::optional<std::string> Text(const std::string& key) {
    auto v = entry_.Setting(key);
    if (!v) Fail("설정이 기록에 없습니다: " + key);
    return v;
  }
  // A missing or bad value returns the fallback but still records a problem, so callers must check
  // Ok; the fallback never hides a failure.
  template <typename T>
  T Number(const std::string& key, T fallback = {}) {
    const auto text = Text(key);
    if (!text) return fallback;
    const auto value = Parse<T>(*text);
    if (!value) {
      Fail("설정 값을 읽을 수 없습니다: " + key + "=" + *text);
      return fallback;
    }
    return *value;
  }
  // A missing key reads as false and records a problem.
  bool Bool(const std::string& key) { return Number<int>(key) != 0; }
  // Both a missing key and an unknown word give Cut; each records a problem.
  Rounding RoundingOf(const std::string& key) {
    const auto text = Text(key);
    if (text && *text != kRoundText && *text != kCutText) Fail("설정 값을 읽을 수 없습니다: " + key + "=" + *text);
    return text && *text == kRoundText ? Rounding::HalfUp : Rounding::Cut;
  }
  // "3,7" gives {3, 7}; "3,,7" fails on the empty part and "3,-1" on the negative value, and
  // either returns an empty list with a problem.
  std::vector<int> Columns(const std::string& key) {
    std::vector<int> columns;
    const auto text = Text(key);
    if (!text || text->empty()) return columns;
    std::size_t start = 0;
    for (;;) {
      const auto comma = text->find(',', start);
      const std::string part = text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const auto value = Parse<int>(part);
      if (!value || *value < 0) {
        Fail("설정 값을 읽을 수 없습니다: " + key + "=" + *text);
        return {};
      }
      columns.push_back(*value);
      if (comma == std::string::npos) return columns;
      start = comma + 1;
    }
  }
  bool Ok() const { return problem_.empty(); }

 private:
  void Fail(std::string text) {
    if (problem_.empty()) problem_ = std::move(text);
  }
  const record::StoredEntry& entry_;
  std::string& problem_;
};

// Maps a file role back to its sheet number, 1 … kScoreSheetCount; 0 means the role names no score
// sheet.
int SheetOfRole(std::string_view role) {
  for (int n = 1; n <= kScoreSheetCount; ++n)
    if (kScoreSheetCaptions[static_cast<std::size_t>(n - 1)] == role) return n;
  return 0;
}

// Gives the adjusted-score tab whose caption equals the role, or -1.
int AdjustedTabOfRole(std::string_view role) {
  for (int tab = kRawTab; tab <= kWomenTab; ++tab)
    if (kAdjustedTabCaptions[static_cast<std::size_t>(tab)] == role) return tab;
  return -1;
}

// Inputs still as recorded: each marked, and the first difference as error.
std::string CheckInputs(const fs::path& folder, const record::StoredEntry& entry, Replay& replay) {
  // A missing file is marked "없음"; a digest that differs, or a read that throws, is marked "변경됨".
  // Every input is marked, but only the first difference becomes the error. Inputs with an empty
  // path are not listed.
  std::string error;
  for (const record::FileFact& f : entry.inputs) {
    if (f.path.empty()) continue;
    const fs::path file = record::ResolvePath(folder, f.path);
    std::error_code ec;
    std::string mark;
    if (!fs::is_regular_file(file, ec)) {
      mark = "없음";
    } else {
      try {
        mark = record::DigestOfFile(file) == f.digest ? "일치" : "변경됨";
      } catch (const std::exception&) {
        mark = "변경됨";
      }
    }
    if (mark != "일치" && error.empty())
      error = "입력 파일이 기록과 다릅니다(" + mark + "): " + f.path + "\n다시 계산하지 않았습니다.";
    replay.inputs.emplace_back(f, mark);
  }
  return error;
}

void ReplayFinal(const fs::path& folder, const record::StoredEntry& entry, app::Prompter& prompter, Replay& replay) {
  // Both readers run before either result is checked, so problem holds the first failure of the
  // two.
  std::string problem;
  const auto settings = FinalSettingsFromRecord(entry, problem);
  auto quota = QuotaFromRecord(entry, problem);
  if (!settings || !quota) {
    replay.error = problem;
    return;
  }
  auto book = std::make_unique<ScoreBook>();
  for (const record::FileFact& f : entry.inputs) {
    const int n = SheetOfRole(f.role);
    // Only inputs whose role is a score sheet caption are loaded; the raw-file and quota-file
    // inputs are skipped here.
    if (n == 0 || f.path.empty()) continue;
    const fs::path file = record::ResolvePath(folder, f.path);
    // As the batch reads a file, which for the window's cached CSV copies is
    // what the restore after a restart does.
    const ScoreFileLoad load =
        LoadAndCacheScoreFile(*book, file, n, FilterIndexFor(file), fs::path(), SessionWorkbookImport(prompter), prompter);
    if (!load.read) {
      replay.error = "입력 파일을 읽지 못했습니다: " + f.path;
      return;
    }
  }
  // The recorded quota table replaces whatever the loads left in the book, so the table is built
  // with the places of the recorded run.
  book->quota = std::move(*quota);
  grid::SheetGrid table;
  const FinalTableResult built = BuildFinalTable(*book, *settings, table);
  if (!built.error.empty()) {
    replay.error = built.error;
    return;
  }
  // Only the final table and the quota table are digested again. Any other output gets a note and
  // no digest.
  for (const record::FileFact& f : entry.outputs) {
    ReplayedOutput out{f};
    if (f.role == kFinalTableRole) {
      out.again = record::DigestOfSheet(table);
    } else if (f.role == kQuotaTableRole) {
      out.again = record::DigestOfSheet(book->quota);
    } else {
      out.note = "엑셀 파일은 만든 시각을 담고 있어 비교하지 않습니다";
    }
    replay.outputs.push_back(std::move(out));
  }
}

void ReplayAdjusted(const fs::path& folder, const record::StoredEntry& entry, app::Prompter& prompter,
                    Replay& replay) {
  std::string problem;
  // The same problem string collects failures from every setting read below, and from the raw-file
  // lookup.
  SettingReader read(entry, problem);
  RawScoreSource raw;
  raw.fileType = read.Number<int>("원점수 파일 형식");
  raw.transferMode = read.Number<int>("불러오기 방식");
  const int decimals = read.Number<int>("소수자리", 2);
  // The order basic, required, elective, bonus must follow kRoleBasic … kRoleBonus, because each
  // role is looked up at role - kRoleBasic below.
  const std::array<std::vector<int>, 4> roles = {read.Columns("기본정보 열"), read.Columns("필수과목 열"),
                                                 read.Columns("선택과목 열"), read.Columns("가산점 열")};
  const record::FileFact* input = nullptr;
  // When more than one raw-file input is recorded, the last one with a path is used.
  for (const record::FileFact& f : entry.inputs)
    if (f.role == kRawFileRole && !f.path.empty()) input = &f;
  // The role name is not a setting key, so this read only records a problem that names the missing
  // raw file, unless an earlier problem is already held.
  if (!input) read.Text(std::string(kRawFileRole));  // names what is missing
  if (!read.Ok() || !input) {
    replay.error = problem.empty() ? "원점수 파일이 기록에 없습니다." : problem;
    return;
  }
  raw.file = record::ResolvePath(folder, input->path);

  auto book = std::make_unique<ScoreBook>();
  workbook::ExportOptions importOptions;
  importOptions.transferMode = raw.transferMode;
  if (!LoadRawScores(*book, raw.file, raw.fileType, prompter, importOptions)) {
    replay.error = "원점수 파일을 읽지 못했습니다: " + input->path;
    return;
  }
  // Row 0 of the role table is skipped, and column 0 of each row holds a raw column number; rows
  // where it is not an integer are left alone. Each check box is set from the recorded lists, and
  // HMinfoGridCheckBoxClick is then called with the new state, as after a click.
  grid::SheetGrid& table = book->subjectRoles;
  for (int r = 1; r < table.RowCount(); ++r) {
    const auto column = Parse<int>(table.CellView(0, r));
    if (!column) continue;
    for (int role = kRoleBasic; role <= kRoleBonus; ++role) {
      if (!table.HasCheckBox(role, r)) continue;
      const auto& list = roles[static_cast<std::size_t>(role - kRoleBasic)];
      const bool ticked = std::find(list.begin(), list.end(), *column) != list.end();
      table.SetCheckBoxState(role, r, ticked);
      HMinfoGridCheckBoxClick(table, role, r, ticked);
    }
  }
  const AdjustedOutcome outcome = ComputeAdjustedScores(*book, prompter, decimals);
  if (!outcome.computed) {
    replay.error = "조정점수를 다시 산출하지 못했습니다.";
    return;
  }
  // Outputs whose role is one of the adjusted tab captions are digested again from that tab.
  // Others are noted as not recomputed.
  for (const record::FileFact& f : entry.outputs) {
    ReplayedOutput out{f};
    const int tab = AdjustedTabOfRole(f.role);
    if (tab >= 0) {
      out.again = record::DigestOfSheet(*TabSheet(*book, tab));
    } else {
      out.note = "다시 계산하지 않는 출력입니다";
    }
    replay.outputs.push_back(std::move(out));
  }
}

}  // namespace

// With an empty program version the mode is just "kestrova-batch".
std::string BatchMode() {
  const std::string& version = record::ProgramVersion();
  return version.empty() ? std::string("kestrova-batch") : "kestrova-batch " + version;
}

// The keys written here must match those FinalSettingsFromRecord reads, character for character.
// The quota pairs are appended, so one record entry holds everything ReplayFinal needs.
Pairs FinalSettingsPairs(const FinalScoreSettings& s, const grid::SheetGrid& quota) {
  Pairs p;
  for (std::size_t i = 0; i < 3; ++i) p.emplace_back(std::string(kElementNames[i]) + " 만점", NumberText(s.fullMarks[i]));
  for (std::size_t i = 0; i < 3; ++i) p.emplace_back(std::string(kElementNames[i]) + " 비율", std::to_string(s.weights[i]));
  p.emplace_back("과목수", std::to_string(s.subjects));
  p.emplace_back("체력 추가", Flag(s.addFromFitness));
  p.emplace_back("면접 추가", Flag(s.addFromInterview));
  p.emplace_back("신체검사 추가", Flag(s.addFromPhysical));
  for (int n = 1; n <= kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    p.emplace_back(Caption(n) + " 점수항목 번호", std::to_string(s.source[i].index));
    p.emplace_back(Caption(n) + " 점수항목", s.source[i].caption);
    p.emplace_back(Caption(n) + " 합격여부 번호", std::to_string(s.passFail[i].index));
    p.emplace_back(Caption(n) + " 합격여부", s.passFail[i].caption);
  }
  p.emplace_back("환산점수 소수자리", std::to_string(s.scoreDecimals));
  p.emplace_back("환산점수 처리", std::string(RoundingText(s.scoreRounding)));
  p.emplace_back("최종점수 소수자리", std::to_string(s.totalDecimals));
  p.emplace_back("최종점수 처리", std::string(RoundingText(s.totalRounding)));
  p.emplace_back("응시생기준 필기점수", Flag(s.writtenOnly));
  for (auto& pair : QuotaPairs(quota)) p.push_back(std::move(pair));
  return p;
}

// The row count comes first so QuotaFromRecord knows how many indexed keys to read; row 0, the
// header, is included. Three rows give keys [0], [1] and [2].
Pairs QuotaPairs(const grid::SheetGrid& quota) {
  Pairs p;
  p.emplace_back("모집인원 행수", std::to_string(quota.RowCount()));
  for (int r = 0; r < quota.RowCount(); ++r) {
    p.emplace_back("응시분야[" + std::to_string(r) + "]", std::string(quota.CellView(0, r)));
    p.emplace_back("모집인원[" + std::to_string(r) + "]", std::string(quota.CellView(1, r)));
  }
  return p;
}

// Reading goes on after a failure, but only the first problem is kept. Any failure gives nothing
// back.
std::optional<FinalScoreSettings> FinalSettingsFromRecord(const record::StoredEntry& entry, std::string& problem) {
  SettingReader read(entry, problem);
  FinalScoreSettings s;
  for (std::size_t i = 0; i < 3; ++i) {
    s.fullMarks[i] = read.Number<double>(std::string(kElementNames[i]) + " 만점");
    s.weights[i] = read.Number<int>(std::string(kElementNames[i]) + " 비율");
  }
  s.subjects = read.Number<int>("과목수");
  s.addFromFitness = read.Bool("체력 추가");
  s.addFromInterview = read.Bool("면접 추가");
  s.addFromPhysical = read.Bool("신체검사 추가");
  for (int n = 1; n <= kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    s.source[i].index = read.Number<int>(Caption(n) + " 점수항목 번호", -1);
    s.source[i].caption = read.Text(Caption(n) + " 점수항목").value_or("");
    s.passFail[i].index = read.Number<int>(Caption(n) + " 합격여부 번호", -1);
    s.passFail[i].caption = read.Text(Caption(n) + " 합격여부").value_or("");
  }
  s.scoreDecimals = read.Number<int>("환산점수 소수자리");
  s.scoreRounding = read.RoundingOf("환산점수 처리");
  s.totalDecimals = read.Number<int>("최종점수 소수자리");
  s.totalRounding = read.RoundingOf("최종점수 처리");
  s.writtenOnly = read.Bool("응시생기준 필기점수");
  if (!read.Ok()) return std::nullopt;
  return s;
}

std::optional<grid::SheetGrid> QuotaFromRecord(const record::StoredEntry& entry, std::string& problem) {
  SettingReader read(entry, problem);
  const int rows = read.Number<int>("모집인원 행수");
  if (!read.Ok()) return std::nullopt;
  // The count is bounded (1 << 22 is 4,194,304 rows) before a grid of that size is allocated.
  if (rows < 0 || rows > (1 << 22)) {
    problem = "설정 값을 읽을 수 없습니다: 모집인원 행수";
    return std::nullopt;
  }
  grid::SheetGrid quota(2, rows);
  quota.SetFixedCols(1);
  // One fixed row only when there is a header and data; a single-row table gets none.
  quota.SetFixedRows(rows > 1 ? 1 : 0);
  for (int r = 0; r < rows; ++r) {
    quota.SetCells(0, r, read.Text("응시분야[" + std::to_string(r) + "]").value_or(""));
    quota.SetCells(1, r, read.Text("모집인원[" + std::to_string(r) + "]").value_or(""));
  }
  if (!read.Ok()) return std::nullopt;
  return quota;
}

// The "… 열" keys hold column numbers, and ReplayAdjusted reads only those. The name keys, and the
// rounding (always kCutText), are written for the reader of the record.
Pairs AdjustedSettingsPairs(const RawScoreSource& raw, int decimals, const SubjectRoles& roles,
                            const grid::SheetGrid& rawSheet) {
  Pairs p;
  p.emplace_back("원점수 파일 형식", std::to_string(raw.fileType));
  p.emplace_back("불러오기 방식", std::to_string(raw.transferMode));
  p.emplace_back("소수자리", std::to_string(decimals));
  p.emplace_back("조정점수 처리", std::string(kCutText));
  p.emplace_back("기본정보 열", JoinColumns(roles.basic));
  p.emplace_back("필수과목 열", JoinColumns(roles.required));
  p.emplace_back("선택과목 열", JoinColumns(roles.elective));
  p.emplace_back("가산점 열", JoinColumns(roles.bonus));
  p.emplace_back("필수과목", JoinNames(roles.required, rawSheet));
  p.emplace_back("선택과목", JoinNames(roles.elective, rawSheet));
  p.emplace_back("가산점", JoinNames(roles.bonus, rawSheet));
  return p;
}

std::vector<std::pair<std::string, long long>> FinalCounts(const FinalTableSummary& s) {
  return {{"응시자", s.applicants}, {"석차", s.ranked}, {"합격", s.passed}, {"불합격", s.failedCut}, {"과락", s.eliminated}};
}

std::vector<std::pair<std::string, long long>> AdjustedCounts(const AdjustedOutcome& o) {
  return {{"응시자", o.applicants}, {"석차", o.ranked}, {"과락", o.failing}};
}

// With a folder each page is recorded by the hand-off file path; without one, by the digest of its
// sheet as it is now.
std::vector<record::FileItem> AdjustedOutputs(const ScoreBook& book, const fs::path& folder) {
  std::vector<record::FileItem> items;
  for (int tab = kRawTab; tab <= kWomenTab; ++tab) {
    const auto i = static_cast<std::size_t>(tab);
    record::FileItem item{std::string(kAdjustedTabCaptions[i])};
    if (!folder.empty()) {
      item.path = folder / std::string(kHandOffFileNames[i]);
    } else {
      item.digest = record::DigestOfSheet(*TabSheet(book, tab));
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Outputs not computed again are skipped. If none was computed, for example only workbooks, the
// result is false.
bool Replay::Identical() const {
  if (!error.empty()) return false;
  bool any = false;
  for (const ReplayedOutput& o : outputs) {
    if (!o.again) continue;
    if (!o.Identical()) return false;
    any = true;
  }
  return any;
}

Replay ReplayEntry(const fs::path& recordFolder, const record::StoredEntry& entry, app::Prompter& prompter) {
  Replay replay;
  // Only the two computing commands can be replayed; any other command gives an error naming the
  // entry.
  const bool final = entry.command == kFinalCommand;
  if (!final && entry.command != kAdjustedCommand) {
    replay.error = "다시 계산할 수 있는 기록은 \"" + std::string(kAdjustedCommand) + "\"과 \"" +
                   std::string(kFinalCommand) + "\"입니다: " + std::to_string(entry.number) + "번 기록은 \"" +
                   entry.command + "\"입니다.";
    return replay;
  }
  // Inputs are checked before anything is loaded, so a changed input stops the replay before any
  // recomputation.
  replay.error = CheckInputs(recordFolder, entry, replay);
  if (!replay.error.empty()) return replay;
  if (final) {
    ReplayFinal(recordFolder, entry, prompter, replay);
  } else {
    ReplayAdjusted(recordFolder, entry, prompter, replay);
  }
  return replay;
}

// Each input is listed with its mark. After an error only the error follows; otherwise each output
// is shown as not compared (with its note), same or different, and an empty recorded path shows as
// "(화면)".
std::string ReplayReport(const record::StoredEntry& e, const Replay& replay) {
  std::string out = std::to_string(e.number) + "번 기록 다시 계산: " + e.command + " (" + e.time + ", " + e.mode + ")\n";
  if (!replay.inputs.empty()) out += "입력:\n";
  for (const auto& [fact, mark] : replay.inputs) out += "  " + mark + " " + fact.role + " " + fact.path + "\n";
  if (!replay.error.empty()) return out + "결과: 다시 계산하지 못했습니다.\n" + replay.error + "\n";
  out += "출력:\n";
  for (const ReplayedOutput& o : replay.outputs) {
    const std::string shown = o.recorded.role + " " + (o.recorded.path.empty() ? std::string("(화면)") : o.recorded.path);
    if (!o.again) {
      out += "  비교하지 않음 " + shown + ": " + o.note + "\n";
    } else {
      out += std::string("  ") + (o.Identical() ? "동일 " : "다름 ") + shown + "\n";
    }
  }
  out += replay.Identical() ? "결과: 기록된 출력과 바이트 단위로 같습니다.\n" : "결과: 기록된 출력과 다릅니다.\n";
  return out;
}

}  // namespace kestrova::scores
