// The eligibility and period calculations.
//
// period_1m_s: one million periods in the text mode ("2년6월0일(총일수:912일)")
// from typed date texts, over a thousand different pairs.
// calc_sheet_us: one full calculation of the demo sheet of 03-구급 with the
// birth date, the service, 10 careers and 5 licences filled in, as it runs
// after every change of a cell (mean of 5,000 runs).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/prompter.h"
#include "app/workspace.h"
#include "screening/applicant_list.h"
#include "screening/evaluation_sheet.h"
#include "screening/field_sheet.h"
#include "screening/period.h"
#include "screening/roster.h"
#include "screening/screening.h"
#include "screening/sheet_calculation.h"
#include "text/dates.h"
#include "bench_support.h"
#include "silent_prompter.h"

namespace {

namespace fs = std::filesystem;
namespace ks = kestrova::screening;
namespace kt = kestrova::text;

// Rows of the sample template.
constexpr int kBirthRow = 4, kServiceStart = 10, kServiceEnd = 11;
// Licences take columns 3 to 7 of these rows and careers columns 3 to 12, as filled below.
constexpr int kLicenceIssued = 18, kLicenceMark = 19;
constexpr int kCareerForm = 22, kCareerHours = 23, kCareerStart = 24, kCareerEnd = 25, kCareerKind = 27;
constexpr int kCounted = 29, kCountedSum = 30;

// The fixed seed makes the same 1,000 date pairs on every run: starts between 1960-01-01 and
// 2030-12-31, ends 0 to 4,000 days later. A thousand rounds over them make one million PeriodText
// calls.
int PeriodBench() {
  std::mt19937 random(2025);
  std::uniform_int_distribution<long long> day(kt::DayNumber({1960, 1, 1}), kt::DayNumber({2030, 12, 31}));
  std::uniform_int_distribution<int> length(0, 4000);
  std::vector<std::pair<std::string, std::string>> pairs;
  // The date texts are formatted before the clock starts, so only the period calculation from
  // texts is timed.
  for (int i = 0; i < 1000; ++i) {
    const long long start = day(random);
    pairs.emplace_back(kt::FormatDate(kt::DateFromDayNumber(start)),
                       kt::FormatDate(kt::DateFromDayNumber(start + length(random))));
  }
  // The lengths are summed so the results are used; fewer than 1,000,000 bytes means under one
  // byte per period on average, so most periods came out empty.
  std::size_t bytes = 0;
  const auto t = std::chrono::steady_clock::now();
  for (int round = 0; round < 1000; ++round)
    for (const auto& [a, b] : pairs) bytes += ks::PeriodText(a, b, ks::PeriodMode::Text).size();
  const double seconds = Seconds(t);
  if (bytes < 1000000) {
    std::fprintf(stderr, "calculation bench: the periods came out empty\n");
    return 1;
  }
  std::printf("BENCH period_1m_s %.3f s\n", seconds);
  return 0;
}

int SheetBench() {
  // The process id in the name keeps benches run side by side from sharing a folder.
  const fs::path dir = fs::temp_directory_path() / ("kestrova-calculation-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "ini");
  kestrova::app::Workspace workspace(dir);
  workspace.InstallDefaults(fs::path(KESTROVA_SOURCE_RESOURCES) / "ini");
  workspace.SetYear(2025, 0);
  workspace.EnsureYearFolders();
  fs::copy_file(fs::path(KESTROVA_SOURCE_RESOURCES) / "demo/2025/sunbalInfo.csv", workspace.DocDataDir() / "sunbalInfo.csv");
  // The demo roster goes in under the name student.csv.
  fs::copy_file(fs::path(KESTROVA_SOURCE_RESOURCES) / "demo/2025/roster.csv", workspace.DocDataDir() / "student.csv");
  SilentPrompter prompter;
  ks::Screening s;
  ks::ChangeDocumentYear(s, workspace.DocFormFile(), ks::RosterFilesFor(dir, workspace.DocDataDir(), 2025), prompter);
  const auto field = std::find(s.fieldList.begin(), s.fieldList.end(), "03-구급");
  if (field == s.fieldList.end()) {
    std::fprintf(stderr, "calculation bench: the demo has no field 03-구급\n");
    fs::remove_all(dir);
    return 1;
  }
  const ks::FieldChangeContext context{workspace, workspace.DocFormFile(), true, 2025};
  ks::ChangeField(s, static_cast<int>(field - s.fieldList.begin()), context, prompter, ks::ApproxTextWidth);
  // The folder is removed here, so the timed calculations below work on the sheet already held in
  // s.
  fs::remove_all(dir);

  kestrova::grid::SheetGrid& sheet = s.evaluation;
  sheet.SetCells(3, kBirthRow, "1988-05-05");
  sheet.SetCells(3, kServiceStart, "2010-01-01");
  sheet.SetCells(3, kServiceEnd, "2011-02-04");
  // Issue years 2010 to 2014; the marks alternate O for even i and X for odd i.
  for (int i = 0; i < 5; ++i) {
    sheet.SetCells(3 + i, kLicenceIssued, "201" + std::to_string(i) + "-03-01");
    sheet.SetCells(3 + i, kLicenceMark, i % 2 ? "X" : "O");
  }
  // Ten careers: odd columns full time, even part time; hours 13 to 22; the month 1 + c % 9 is
  // always one digit, so "-0" is prefixed (c = 12 starts 2016-04-15, c = 9 starts 2013-01-15);
  // columns 3, 6, 9 and 12 are private.
  for (int c = 3; c <= 12; ++c) {
    sheet.SetCells(c, kCareerForm, c % 2 ? "상근" : "비상근");
    sheet.SetCells(c, kCareerHours, std::to_string(10 + c));
    sheet.SetCells(c, kCareerStart, std::to_string(2004 + c) + "-0" + std::to_string(1 + c % 9) + "-15");
    sheet.SetCells(c, kCareerEnd, "2024-12-31");
    sheet.SetCells(c, kCareerKind, c % 3 ? "공공" : "민간");
  }
  constexpr int kRuns = 5000;
  const auto t = std::chrono::steady_clock::now();
  // The same filled sheet is recalculated each time; the mean in microseconds is the total divided
  // by kRuns.
  for (int i = 0; i < kRuns; ++i) ks::CalculateSheet(s, 2025);
  const double us = Seconds(t) * 1e6 / kRuns;
  // Checked after the clock stops: the counted sum in column 3 and the counted value of the tenth
  // career, column 12, must not be empty.
  if (sheet.CellView(3, kCountedSum).empty() || sheet.CellView(12, kCounted).empty()) {
    std::fprintf(stderr, "calculation bench: the careers were not counted\n");
    return 1;
  }
  std::printf("BENCH calc_sheet_us %.1f us\n", us);
  return 0;
}

}  // namespace

int main() {
  // A failed period bench returns its status and the sheet bench is not run.
  if (const int failed = PeriodBench()) return failed;
  return SheetBench();
}
