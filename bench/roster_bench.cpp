// Processing a roster of 50,000 applicants (the routine behind "저장하기" of
// the roster page): two field columns whose values combine into 40 fields,
// a field sheet of 12 requirements with the stored sheet of the fields.
// Each run codes every applicant, sorts the distinct codes and builds the
// field sheet's columns.
//
// Prints the best of three runs: BENCH roster_process_50k_s <seconds> s.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/prompter.h"
#include "bench_support.h"
#include "grid/sheet_grid.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "screening/screening.h"
#include "silent_prompter.h"

namespace {

namespace fs = std::filesystem;
namespace ks = kestrova::screening;
using kestrova::grid::SheetGrid;

constexpr int kApplicants = 50000;
constexpr int kRuns = 3;

const char* const kKinds[] = {"공채", "구급", "구조", "화학", "정보통신", "운전", "항공", "건축", "전기", "의무소방"};
const char* const kTerms[] = {"일반", "경력"};

// 응시번호 (12 characters; characters 6-7 the field digits), 성명, 생년월일,
// 분야1, 분야2: 2 field digits x 10 kinds x 2 terms = 40 fields.
SheetGrid MakeRoster() {
  SheetGrid roster(5, kApplicants + 1);
  roster.SetRows(0, {"응시번호", "성명", "생년월일", "분야1", "분야2"});
  std::uint64_t state = 0x4B455354524F5641ULL;
  for (int i = 1; i <= kApplicants; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int kind = static_cast<int>((state >> 33) % 10);
    const int term = static_cast<int>((state >> 40) % 2);
    const int digits = 1 + static_cast<int>((state >> 50) % 2);
    char number[16];
    std::snprintf(number, sizeof number, "25111%02d%05d", digits, i);
    roster.SetRows(i, {number, "홍길동", "1995-05-05", kKinds[kind], kTerms[term]});
  }
  return roster;
}

// The field sheet's rows as a template of 12 requirements gives them, and a
// stored sheet with a column for every other field, headed by its code.
void PrepareFieldSheet(ks::Screening& s, const fs::path& stored) {
  SheetGrid form(5, 13);
  form.SetRows(0, {"번호", "항목", "세부항목", "데이터1", "인쇄여부"});
  for (int i = 1; i <= 12; ++i) form.SetRows(i, {std::to_string(i), "요건" + std::to_string(i), "", "", "1"});
  s.docForm = form;
  ks::BuildFieldRows(s);
  SheetGrid sheet(2 + 20, s.fields.RowCount());
  for (int r = 0; r < s.fields.RowCount(); ++r) {
    sheet.SetCells(0, r, s.fields.CellView(0, r));
    sheet.SetCells(1, r, s.fields.CellView(1, r));
  }
  int c = 2;
  for (int digits = 1; digits <= 2; ++digits)
    for (const char* kind : kKinds) {
        sheet.SetCells(c, 0, "0" + std::to_string(digits) + "-" + kind + "-" + kTerms[0]);
        sheet.SetCells(c, 1, "1985-01-01~2007-12-31");
        for (int r = 2; r < 14; ++r) sheet.SetCells(c, r, r % 3 == 0 ? "N" : "Y");
        ++c;
      }
  sheet.SaveToCSV(stored);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("kestrova-roster-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "ini");
  fs::create_directories(dir / "docData");
  const ks::RosterFiles files = ks::RosterFilesFor(dir, dir / "docData", 2025);
  SilentPrompter prompter;
  ks::Screening s;
  PrepareFieldSheet(s, files.fieldSheet);
  const SheetGrid roster = MakeRoster();

  double best = 1e9;
  int fields = 0;
  for (int run = 0; run < kRuns; ++run) {
    s.roster = roster;
    const auto start = std::chrono::steady_clock::now();
    const ks::ProcessResult result = ks::ProcessRoster(s, ks::RosterMode::Process, files, prompter);
    best = std::min(best, Seconds(start));
    fields = result.fields;
  }
  fs::remove_all(dir);
  if (fields != 40) {
    std::fprintf(stderr, "roster bench: %d fields instead of 40\n", fields);
    return 1;
  }
  std::printf("BENCH roster_process_50k_s %.3f s\n", best);
  return 0;
}
