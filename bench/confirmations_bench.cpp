// Career confirmations of 1,000 applicants at 200 companies (one or two
// career records each) into one PDF per company, as "근무경력 확인서 저장"
// writes them: the sample form and options from resources/ini/documentInfo/,
// the program's default print settings. Timed from the consolidated table
// to the last PDF on disk, the form read once as the command reads it.
//
// Prints the best of three runs, in wall time and in the process's CPU time
// (the machine's other work shows in the first only):
//   BENCH career_pdfs_1000_s <seconds> s
//   BENCH career_pdfs_1000_cpu_s <seconds> s

#include <QGuiApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "grid/sheet_grid.h"
#include "reports/confirmations.h"
#include "reports/font_aliases.h"
#include "silent_prompter.h"

namespace {

namespace fs = std::filesystem;
namespace kr = kestrova::reports;

constexpr int kApplicants = 1000;
constexpr int kCompanies = 200;
constexpr int kRuns = 3;

kestrova::grid::SheetGrid Table() {
  const std::vector<std::string> parts = {"업체명", "대표자", "소재지", "근무부서", "직위", "담당업무",
                                          "근무경력(시작)", "근무경력(종료)", "근무형태", "징계여부"};
  kestrova::grid::SheetGrid t(4 + static_cast<int>(parts.size()), 2);
  t.SetRows(0, {"순번", "응시번호", "성명", "생년월일"});
  t.SetRows(1, {"", "응시번호", "성명", "생년월일"});
  for (std::size_t i = 0; i < parts.size(); ++i) {
    t.SetCells(4 + static_cast<int>(i), 0, "경력사항");
    t.SetCells(4 + static_cast<int>(i), 1, parts[i]);
  }
  int r = 2;
  for (int a = 0; a < kApplicants; ++a) {
    const int records = 1 + a % 2;
    for (int k = 0; k < records; ++k, ++r) {
      t.SetRowCount(r + 1);
      const std::string company = "업체" + std::to_string((a + k) % kCompanies + 1);
      t.SetRows(r, {std::to_string(a + 1), "2511103" + std::to_string(10000 + a), "응시자" + std::to_string(a + 1),
                    "1995-01-01", company, "대표" + std::to_string(a % kCompanies), "대전광역시 서구 둔산로 100",
                    "구급팀", "주임", "응급환자 이송", "2019-03-01", "2021-02-28", k ? "비상근" : "상근", "없음"});
    }
  }
  return t;
}

double CpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kr::InstallFontAliases(KESTROVA_SOURCE_RESOURCES);
  QGuiApplication app(argc, argv);
  const kestrova::grid::SheetGrid table = Table();
  const fs::path out = fs::temp_directory_path() / ("kestrova-career-bench-" + std::to_string(::getpid()));
  SilentPrompter prompter;
  double best = 1e9, bestCpu = 1e9;
  int files = 0, pages = 0;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const std::optional<kr::ConfirmationForm> form =
        kr::LoadConfirmationForm(fs::path(KESTROVA_SOURCE_RESOURCES) / "ini", kr::kCareerFormName, kr::kCareerOptionsName);
    if (!form) return 1;
    const kr::CareerRunResult result = kr::RunCareerConfirmations(
        {.table = table, .form = *form, .year = "2025", .preview = false, .folder = out, .offerFolder = false},
        prompter);
    best = std::min(best, Seconds(start));
    bestCpu = std::min(bestCpu, CpuSeconds() - cpuStart);
    files = static_cast<int>(result.files.size());
    pages = result.pages;
  }
  fs::remove_all(out);
  if (files != kCompanies) return 1;
  std::fprintf(stderr, "%d PDFs, %d pages\n", files, pages);
  std::printf("BENCH career_pdfs_1000_s %.3f s\n", best);
  std::printf("BENCH career_pdfs_1000_cpu_s %.3f s\n", bestCpu);
  return 0;
}
