// The consolidation of a large field: 5,000 applicants of 03-구급, each with
// a record of the sample template, a third of them with two or three
// licences and careers (several lines each).
//
// consolidate_5k_s: "통합파일생성" without the export: the records read,
// the table built and saved as the field's TData (best of three).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "screening/applicant_list.h"
#include "screening/consolidation.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "screening/screening.h"
#include "text/number.h"
#include "bench_support.h"
#include "silent_prompter.h"

namespace {

namespace fs = std::filesystem;
namespace ks = kestrova::screening;
using kestrova::grid::SheetGrid;

constexpr int kApplicants = 5000;

// 응시번호 (characters 6-7 the field digits), 성명, 생년월일, 성별, 응시성별,
// 휴대전화, 계급, 분야.
SheetGrid MakeRoster() {
  SheetGrid roster(8, kApplicants + 1);
  roster.SetRows(0, {"응시번호", "성명", "생년월일", "성별", "응시성별", "휴대전화", "계급", "분야"});
  for (int i = 1; i <= kApplicants; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "2511103%05d", i);
    roster.SetRows(i, {number, "홍길동", "1995-05-" + std::to_string(10 + i % 18), i % 2 ? "남" : "여", "양성",
                       "010-1234-5678", "소방사", "구급"});
  }
  return roster;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("kestrova-consolidation-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "ini");
  kestrova::app::Workspace workspace(dir);
  workspace.InstallDefaults(fs::path(KESTROVA_SOURCE_RESOURCES) / "ini");
  workspace.SetYear(2025, 0);
  workspace.EnsureYearFolders();
  fs::copy_file(fs::path(KESTROVA_SOURCE_RESOURCES) / "demo/2025/sunbalInfo.csv", workspace.DocDataDir() / "sunbalInfo.csv");
  MakeRoster().SaveToCSV(workspace.DocDataDir() / "student.csv");

  SilentPrompter prompter;
  ks::Screening s;
  const ks::RosterFiles files = ks::RosterFilesFor(dir, workspace.DocDataDir(), 2025);
  ks::ChangeDocumentYear(s, workspace.DocFormFile(), files, prompter);
  const auto found = std::find(s.fieldList.begin(), s.fieldList.end(), "03-구급");
  if (found == s.fieldList.end()) {
    std::fprintf(stderr, "consolidation bench: no field 03-구급\n");
    return 1;
  }
  const ks::FieldChangeContext context{workspace, workspace.DocFormFile(), false, 2025};
  const ks::FieldChange change =
      ks::ChangeField(s, static_cast<int>(found - s.fieldList.begin()), context, prompter, ks::ApproxTextWidth);
  if (change.applicants != kApplicants) {
    std::fprintf(stderr, "consolidation bench: %d applicants instead of %d\n", change.applicants, kApplicants);
    return 1;
  }

  // Every record fills column 3 of every row; every third also the next one
  // or two entries of the rows that take several.
  const SheetGrid base = s.evaluation;
  const int countCol = base.ColCount() - 1;
  for (int a = 1; a <= kApplicants; ++a) {
    SheetGrid record = base;
    const int extra = a % 3 == 0 ? 1 + a % 2 : 0;
    for (int r = 1; r < record.RowCount(); ++r) {
      record.SetCells(3, r, "값" + std::to_string(r));
      if (kestrova::text::LeadingNumber(record.CellView(countCol, r)) > 1)
        for (int e = 1; e <= extra; ++e) record.SetCells(3 + e, r, "추가" + std::to_string(e));
    }
    record.SetCells(3, 2, s.applicants.Cells(1, a));
    record.SaveToCSV(change.fieldDir / (s.applicants.Cells(1, a) + ".csv"));
  }

  double best = 1e9;
  int lines = 0;
  for (int run = 0; run < 3; ++run) {
    SheetGrid table;
    const auto start = std::chrono::steady_clock::now();
    const ks::ConsolidationResult result =
        ks::ConsolidateField({s.evaluation, s.applicants, change.fieldDir, "03-구급"}, table, prompter);
    best = std::min(best, Seconds(start));
    if (!result.saved || result.records != kApplicants) {
      std::fprintf(stderr, "consolidation bench: %d records consolidated\n", result.records);
      return 1;
    }
    lines = result.lines;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::fprintf(stderr, "consolidation bench: %d applicants, %d lines\n", kApplicants, lines);
  std::printf("BENCH consolidate_5k_s %.3f s\n", best);
  return 0;
}
