/*
 * Runs the final-score computation from the command line. Parse turns the arguments into an
 * Arguments value; RunBatchFinal then loads each given score file into a fresh ScoreBook and
 * settles each sheet's source and pass/fail column from the options or the file's mapping. It then
 * loads the quota file, builds the final table and writes it as CSV, and as a workbook when asked.
 * Arguments::settings is shared by every step, and the per-sheet columns must be fixed in it
 * before BuildFinalTable runs. Every failure is written to err and ends the run with a usage or
 * failure code; only the closing summary goes to out.
 */
#include "scores/batch_final.h"

#include <array>
#include <charconv>
#include <cctype>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <tuple>

#include "scores/adjusted_batch.h"
#include "scores/final_scores.h"
#include "scores/score_files.h"
#include "scores/score_mapping.h"
#include "scores/score_record.h"
#include "workbook/grid_export.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

// Score-file options in sheet order.
constexpr std::array<std::string_view, kScoreSheetCount> kSheetOptions{"--written", "--fitness", "--interview",
                                                                       "--bonus", "--physical"};
constexpr std::string_view kFinalSheetTitle = "최종점수";

// Splits on every comma with no trimming and keeps empty pieces: "3,,-" gives {"3", "", "-"}, "a,"
// gives {"a", ""}, and an empty text gives one empty piece, so callers always get at least one
// element.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    parts.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

// Accepts only text that from_chars reads completely as a double, so trailing characters, spaces
// or a leading '+' make it fail: "60 " and "+60" give nothing.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Like Number, but the whole text must be an int within [low, high] inclusive; values out of
// range, and values too large for int, both give nothing.
std::optional<int> Integer(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// n is the 1-based sheet number, so n = 1 gives the first caption.
std::string SheetName(int n) { return std::string(kScoreSheetCaptions[static_cast<std::size_t>(n - 1)]); }

// An entry of the mapped column list, as the box would show it selected.
std::optional<ColumnChoice> EntryForColumn(const ScoreMapping& mapping, int column) {
  // Matches on each item's column field and returns the item's position in the list, not the
  // column number; the first matching item wins, and a column that is not listed gives nothing.
  for (std::size_t i = 0; i < mapping.source.items.size(); ++i)
    if (mapping.source.items[i].column == column)
      return ColumnChoice{static_cast<int>(i), mapping.source.items[i].caption};
  return std::nullopt;
}

// files is indexed by sheet number minus one, and an empty path means that sheet was not given.
struct Arguments {
  std::array<fs::path, kScoreSheetCount> files;
  fs::path quota, out, xlsx;
  bool record = true;
  FinalScoreSettings settings;
  // Per sheet: nothing = the mapping's choice; -1 = none; else a column.
  std::array<std::optional<int>, kScoreSheetCount> columns;
  // Uses the same convention as columns, except that an empty entry on the command line already
  // becomes -1 during parsing.
  std::array<std::optional<int>, kScoreSheetCount> passColumns;
};

// Parses the arguments; a Korean message on error.
std::optional<std::string> Parse(const std::vector<std::string>& args, Arguments& a) {
  // First pass: every option is stored by name so that duplicates can be refused and later lookups
  // can remove what they use; std::less<> allows lookups by string_view.
  std::map<std::string, std::string, std::less<>> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    // The four switches take no value; any other option takes its value after '=' or from the next
    // argument, so "--out=a.csv" and "--out a.csv" mean the same.
    const bool flag = name == "--round" || name == "--cut" || name == "--written-only" || name == "--no-record";
    if (!name.starts_with("--")) return "옵션이 아닌 인수가 있습니다: " + name;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (!flag) {
      if (i + 1 >= args.size()) return name + " 뒤에 값을 적으세요.";
      value = args[++i];
    }
    // An option given twice, in either form, is an error; the last one does not win.
    if (values.contains(name)) return "옵션이 두 번 있습니다: " + name;
    values[name] = value;
  }
  // take removes each option it returns, so whatever is left in values at the end was never asked
  // for and is reported as unknown.
  auto take = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    std::string v = it->second;
    values.erase(it);
    return v;
  };

  for (int n = 1; n <= kScoreSheetCount; ++n)
    if (auto f = take(kSheetOptions[static_cast<std::size_t>(n - 1)])) a.files[static_cast<std::size_t>(n - 1)] = *f;
  if (auto f = take("--quota")) a.quota = *f;
  if (auto f = take("--out")) a.out = *f;
  if (auto f = take("--xlsx")) a.xlsx = *f;
  // The required files are checked before any setting is parsed, so a missing --written is
  // reported ahead of a malformed --weights.
  if (a.files[0].empty()) return std::string("필기점수 파일(--written)을 지정하세요.");
  if (a.quota.empty()) return std::string("모집인원 파일(--quota)을 지정하세요.");
  if (a.out.empty()) return std::string("결과 CSV 파일(--out)을 지정하세요.");

  FinalScoreSettings& s = a.settings;
  // The three parts fill fullMarks[0..2] in order; any invalid part ends the run with an error.
  if (auto v = take("--full-marks")) {
    const auto parts = SplitList(*v);
    if (parts.size() != 3) return "--full-marks에는 필기, 체력, 면접 만점 세 개를 쉼표로 적으세요: " + *v;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto number = Number(parts[i]);
      if (!number || *number < 0) return "만점은 0 이상의 숫자여야 합니다: " + parts[i];
      s.fullMarks[i] = *number;
    }
  }
  if (auto v = take("--weights")) {
    const auto parts = SplitList(*v);
    if (parts.size() != 3) return "--weights에는 필기, 체력, 면접 비율 세 개를 쉼표로 적으세요: " + *v;
    for (std::size_t i = 0; i < 3; ++i) {
      // Weights are whole percents from 0 to 100 each; their sum is not checked here.
      const auto weight = Integer(parts[i], 0, 100);
      if (!weight) return "비율은 0에서 100 사이의 정수여야 합니다: " + parts[i];
      s.weights[i] = *weight;
    }
  }
  if (auto v = take("--subjects")) {
    const auto subjects = Integer(*v, 0, 99);
    if (!subjects) return "과목수는 0에서 99 사이의 정수여야 합니다: " + *v;
    s.subjects = *subjects;
  }
  // One part sets only the converted-score decimals and keeps totalDecimals as it is: "3" gives 3
  // and the current total, "3,5" gives 3 and 5, and an empty value fails because its single part
  // is empty.
  if (auto v = take("--decimals")) {
    const auto parts = SplitList(*v);
    if (parts.size() > 2) return "--decimals에는 환산점수와 최종점수 소수자리를 적으세요: " + *v;
    const auto score = Integer(parts[0], 0, kMaxDecimals);
    const auto total = parts.size() == 2 ? Integer(parts[1], 0, kMaxDecimals) : std::optional<int>(s.totalDecimals);
    if (!score || !total) return "소수자리는 0에서 12 사이의 정수여야 합니다: " + *v;
    s.scoreDecimals = *score;
    s.totalDecimals = *total;
  }
  // Both switches are taken before the check so neither is left over as unknown; only --round
  // changes the settings, and --cut leaves both rounding fields as they are.
  const bool round = take("--round").has_value(), cut = take("--cut").has_value();
  if (round && cut) return std::string("--round와 --cut은 함께 쓸 수 없습니다.");
  if (round) s.scoreRounding = s.totalRounding = Rounding::HalfUp;
  if (take("--written-only")) s.writtenOnly = true;
  if (take("--no-record")) a.record = false;
  if (auto v = take("--add-new")) {
    const auto parts = SplitList(*v);
    // The pointers map the three parts, in order, to the fitness, interview and physical flags.
    std::array<bool*, 3> flags{&s.addFromFitness, &s.addFromInterview, &s.addFromPhysical};
    if (parts.size() != 3) return "--add-new에는 체력, 면접, 신체검사 값 세 개(1 또는 0)를 적으세요: " + *v;
    for (std::size_t i = 0; i < 3; ++i) {
      if (parts[i] != "0" && parts[i] != "1") return "--add-new의 값은 1 또는 0입니다: " + parts[i];
      *flags[i] = parts[i] == "1";
    }
  }
  // Both column lists share one parser; the third tuple field decides whether an empty entry means
  // none (-1) or keeps the mapping's choice (left unset). "--columns 3,,-" gives sheet 1 column 3,
  // leaves sheet 2 unset and gives sheet 3 -1; "--pass-columns 3,,-" gives 3, -1, -1. Entries past
  // the list stay unset.
  for (const auto& [name, list, emptyMeansNone] :
       {std::tuple{"--columns", &a.columns, false}, std::tuple{"--pass-columns", &a.passColumns, true}}) {
    const auto v = take(name);
    if (!v) continue;
    const auto parts = SplitList(*v);
    if (parts.size() > kScoreSheetCount) return std::string(name) + "에는 시트 다섯 개까지 적을 수 있습니다: " + *v;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i] == "-" || (parts[i].empty() && emptyMeansNone)) {
        (*list)[i] = -1;
      } else if (!parts[i].empty()) {
        // Column numbers are only range-checked here; whether the sheet has that column is checked
        // after the file is loaded.
        const auto column = Integer(parts[i], 0, 16383);
        if (!column) return "컬럼 번호는 0 이상의 정수여야 합니다: " + parts[i];
        (*list)[i] = *column;
      }
    }
  }
  // Only the first leftover option in name order is reported.
  if (!values.empty()) return "알 수 없는 옵션입니다: " + values.begin()->first;
  return std::nullopt;
}

}  // namespace

// Lower-cases the extension so that ".XLS" also selects the legacy filter; every other extension,
// including ".csv" or none, gets the xlsx filter index.
int FilterIndexFor(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".xls" ? kXlsFilterIndex : kXlsxFilterIndex;
}

int RunBatchFinal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Arguments a;
  // A parsing problem prints its message with the usage line and returns before any file is read.
  if (auto problem = Parse(args, a)) {
    err << *problem << "\n사용법: kestrova-batch " << kFinalBatchUsage << '\n';
    return kBatchUsage;
  }
  StreamPrompter prompter(err);
  auto book = std::make_unique<ScoreBook>();
  FinalScoreSettings& s = a.settings;
  // The batch keeps no working folder: nothing stored is read or written.
  const fs::path noWorkingFolder;
  std::error_code ec;
  for (int n = 1; n <= kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    if (a.files[i].empty()) {
      // A sheet without a file may still get "-" or an empty entry, since value_or(-1) only flags
      // a real column number; a real number without a file is an argument error.
      if (a.columns[i].value_or(-1) >= 0 || a.passColumns[i].value_or(-1) >= 0) {
        err << SheetName(n) << " 파일 없이 컬럼을 지정했습니다.\n";
        return kBatchUsage;
      }
      continue;
    }
    // The error_code overload keeps a missing or unreadable path from throwing; such a path simply
    // counts as not a regular file.
    if (!fs::is_regular_file(a.files[i], ec)) {
      err << SheetName(n) << " 파일이 없습니다: " << a.files[i].string() << '\n';
      return kBatchFailed;
    }
    const ScoreFileLoad load = LoadAndCacheScoreFile(*book, a.files[i], n, FilterIndexFor(a.files[i]),
                                                     noWorkingFolder, SessionWorkbookImport(prompter), prompter);
    // A load counts only when the file was read and a column mapping came back; without the
    // mapping no column can be chosen.
    if (!load.read || !load.mapping) {
      err << SheetName(n) << " 파일을 읽지 못했습니다: " << a.files[i].string() << '\n';
      return kBatchFailed;
    }
    const ScoreMapping& m = *load.mapping;
    // An explicit -1 leaves s.source[i] untouched; an unset entry falls back to the mapping's
    // selected item, used only when that index lies within the item list.
    if (a.columns[i]) {
      if (*a.columns[i] >= 0) {
        const auto entry = EntryForColumn(m, *a.columns[i]);
        if (!entry) {
          err << SheetName(n) << " 시트에 " << *a.columns[i] << "번 컬럼이 없습니다.\n";
          return kBatchFailed;
        }
        s.source[i] = *entry;
      }
    } else if (m.source.selected >= 0 && m.source.selected < static_cast<int>(m.source.items.size())) {
      s.source[i] = {m.source.selected, m.source.items[static_cast<std::size_t>(m.source.selected)].caption};
    }
    // Pass/fail columns come only from the command line; the mapping is not consulted for them.
    if (a.passColumns[i].value_or(-1) >= 0) {
      const auto entry = EntryForColumn(m, *a.passColumns[i]);
      if (!entry) {
        err << SheetName(n) << " 시트에 " << *a.passColumns[i] << "번 컬럼이 없습니다.\n";
        return kBatchFailed;
      }
      s.passFail[i] = *entry;
    }
    // A sheet with neither column only gets a warning and the loop goes on, so the table is built
    // without that sheet.
    if (!s.source[i].Chosen() && !s.passFail[i].Chosen())
      err << SheetName(n) << " 시트에서 점수 컬럼을 찾지 못해 반영하지 않습니다. --columns로 지정할 수 있습니다.\n";
  }

  if (!fs::is_regular_file(a.quota, ec)) {
    err << "모집인원 파일이 없습니다: " << a.quota.string() << '\n';
    return kBatchFailed;
  }
  try {
    // Clearing first makes the quota come only from this file; load warnings are printed and do
    // not stop the run, while an exception does.
    book->quota.Clear();
    for (const std::string& warning : book->quota.LoadFromCSV(a.quota).warnings) err << "경고: " << warning << '\n';
  } catch (const std::exception& e) {
    err << "모집인원 파일을 읽지 못했습니다: " << a.quota.string() << '\n' << e.what() << '\n';
    return kBatchFailed;
  }

  // BuildFinalTable fills book->finalSheet in place; an error text means nothing is written.
  const FinalTableResult built = BuildFinalTable(*book, s, book->finalSheet);
  if (!built.error.empty()) {
    err << built.error << '\n';
    return kBatchFailed;
  }
  // No one to ask: the warnings are told and the work goes on.
  for (const std::string& warning : built.warnings) err << "경고: " << warning << '\n';
  try {
    // The CSV is written before the workbook, so a failed workbook export leaves the CSV written
    // even though the run returns kBatchFailed.
    book->finalSheet.SaveToCSV(a.out);
  } catch (const std::exception& e) {
    err << "결과 파일을 저장할 수 없습니다.\n" << e.what() << '\n';
    return kBatchFailed;
  }
  if (!a.xlsx.empty()) {
    try {
      workbook::XLSExport(book->finalSheet, a.xlsx, kFinalSheetTitle, {.cellFormats = true, .cellProperties = true});
    } catch (const std::exception& e) {
      err << "엑셀 파일을 저장할 수 없습니다.\n" << e.what() << '\n';
      return kBatchFailed;
    }
  }
  const FinalTableSummary& sum = built.summary;
  out << "최종점수 산출 완료: 응시자 " << sum.applicants << "명(석차 " << sum.ranked << "명, 합격 " << sum.passed
      << "명, 불합격 " << sum.failedCut << "명, 과락 " << sum.eliminated << "명) -> " << a.out.string();
  if (!a.xlsx.empty()) out << ", " << a.xlsx.string();
  out << '\n';
  // The summary is printed before the record is appended, so a record that fails still follows a
  // reported success and files already written.
  if (!a.record) return kBatchOk;

  // The record goes beside the result, in the output folder.
  record::Entry entry{std::string(kFinalCommand)};
  for (int n = 1; n <= kScoreSheetCount; ++n)
    if (const fs::path& f = a.files[static_cast<std::size_t>(n - 1)]; !f.empty()) entry.inputs.push_back({SheetName(n), f});
  entry.inputs.push_back({std::string(kQuotaFileRole), a.quota});
  entry.settings = FinalSettingsPairs(s, book->quota);
  entry.counts = FinalCounts(sum);
  entry.outputs.push_back({std::string(kFinalTableRole), a.out});
  if (!a.xlsx.empty()) entry.outputs.push_back({std::string(kFinalWorkbookRole), a.xlsx});
  // A bare name such as "out.csv" has no parent path, so its record goes to the current folder.
  const fs::path folder = a.out.has_parent_path() ? a.out.parent_path() : fs::path(".");
  const record::Recorder recorder(folder, BatchMode());
  // For a recorded run, Append alone decides the exit code.
  return recorder.Append(entry, prompter) ? kBatchOk : kBatchFailed;
}

}  // namespace kestrova::scores
