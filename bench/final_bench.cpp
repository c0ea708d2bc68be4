// The final-score computation on an examination of 100,000 applicants: five
// score sheets (written test, fitness, interview, bonus points, physical
// examination) in shuffled applicant order, 200 recruitment groups with
// their places. Each run builds the whole table: merge by applicant number,
// conversion, totals, failed elements, ranks and pass/fail marks.
//
// Prints the best of three runs: BENCH final_100k_s <seconds> s, and what
// recording such a run adds: BENCH final_100k_record_s <seconds> s.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "scores/final_scores.h"
#include "scores/score_book.h"
#include "silent_prompter.h"

namespace {

using kestrova::grid::SheetGrid;
using namespace kestrova::scores;

constexpr int kApplicants = 100000;
constexpr int kRuns = 3;
// One generator seeded from this serves all of Fill in call order, so reordering any step there
// changes every value drawn after it.
constexpr std::uint64_t kSeed = 0x4B455354524F5641ULL;

// Our own generator: the standard distributions differ between library
// versions, and the data must be the same everywhere.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

const std::array<const char*, 20> kRegions{"서울", "부산", "대구", "인천", "광주", "대전", "울산", "세종", "경기", "강원",
                                           "충북", "충남", "전북", "전남", "경북", "경남", "제주", "북부", "남부", "본부"};
const std::array<const char*, 10> kFields{"공채",   "구급",   "구조",   "화학",   "정보통신",
                                          "운전", "항공", "건축", "전기", "의무소방"};

// i counts from 0, so i = 0 gives "120300000001". The eight digits keep each of the 100,000
// numbers distinct, and the same i gives the same number in every sheet.
std::string Number(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "1203%08d", i + 1);
  return buf;
}

// The whole part is 0..whole-1 and the fraction 0..cents-1, each written as a plain integer. The
// fraction's digit count therefore varies: a fraction of 5 gives "12.5" and 57 gives "12.57".
std::string Score(SplitMix64& rng, int whole, int cents) {
  return std::to_string(rng.Below(whole)) + "." + std::to_string(rng.Below(cents));
}

// Rows of applicants in an order of their own, as separate files come.
std::vector<int> Shuffled(SplitMix64& rng) {
  std::vector<int> order(kApplicants);
  for (int i = 0; i < kApplicants; ++i) order[static_cast<std::size_t>(i)] = i;
  for (int i = kApplicants - 1; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(rng.Below(i + 1))]);
  return order;
}

// The grid has header.size() columns and kApplicants + 1 rows, with the header in the one fixed
// row; the caller fills every data row.
SheetGrid Sheet(const std::vector<std::string>& header) {
  SheetGrid g(static_cast<int>(header.size()), kApplicants + 1);
  g.SetFixedRows(1);
  for (std::size_t c = 0; c < header.size(); ++c) g.SetCells(static_cast<int>(c), 0, header[c]);
  return g;
}

// sheets[0] lists applicants in number order. Each of sheets[1..4] gets a fresh shuffle, so the
// same applicant sits on different rows in different sheets and only 응시번호 links them.
void Fill(ScoreBook& book, FinalScoreSettings& s) {
  SplitMix64 rng{kSeed};
  SheetGrid& written = book.sheets[0];
  written = Sheet({"응시번호", "성명", "생년월일", "성별", "응시지역", "응시분야", "필기평균", "합격여부"});
  for (int i = 0; i < kApplicants; ++i) {
    const int r = i + 1;
    written.SetCells(0, r, Number(i));
    // Names repeat every 1000 applicants, so a name never identifies an applicant.
    written.SetCells(1, r, "홍길동" + std::to_string(i % 1000));
    written.SetCells(2, r, "2000-01-01");
    written.SetCells(3, r, rng.Chance(30) ? "여" : "남");
    written.SetCells(4, r, kRegions[static_cast<std::size_t>(rng.Below(20))]);
    written.SetCells(5, r, kFields[static_cast<std::size_t>(rng.Below(10))]);
    written.SetCells(6, r, Score(rng, 300, 100));
    written.SetCells(7, r, rng.Chance(95) ? "합격" : "불합격");
  }
  const std::vector<std::vector<std::string>> headers{
      {"응시번호", "성명", "총점", "합격여부"},
      {"응시번호", "성명", "취득점"},
      {"응시번호", "성명", "가산점결과"},
      {"응시번호", "성명", "불합격사유", "합격여부"},
  };
  for (std::size_t k = 0; k < headers.size(); ++k) {
    SheetGrid& sheet = book.sheets[k + 1];
    sheet = Sheet(headers[k]);
    const std::vector<int> order = Shuffled(rng);
    for (int r = 1; r <= kApplicants; ++r) {
      const int i = order[static_cast<std::size_t>(r - 1)];
      sheet.SetCells(0, r, Number(i));
      sheet.SetCells(1, r, "홍길동" + std::to_string(i % 1000));
      switch (k) {
        case 0:
          sheet.SetCells(2, r, Score(rng, 60, 10));
          sheet.SetCells(3, r, rng.Chance(97) ? "합격" : "불합격");
          break;
        case 1: sheet.SetCells(2, r, Score(rng, 150, 10)); break;
        // 20% of rows get a bonus of 0..5; the rest get an empty cell.
        case 2: sheet.SetCells(2, r, rng.Chance(20) ? std::to_string(rng.Below(6)) : ""); break;
        case 3:
          // Reason and pass mark are drawn independently, so a row can carry a reason and still
          // pass.
          sheet.SetCells(2, r, rng.Chance(1) ? "시력" : "");
          sheet.SetCells(3, r, rng.Chance(99) ? "합격" : "불합격");
          break;
      }
    }
  }
  // A header plus one row per region and field: 20 x 10 = 200 keys such as "서울_공채", each with
  // 5..54 places.
  book.quota = SheetGrid(2, 201);
  book.quota.SetCells(0, 0, "응시분야");
  book.quota.SetCells(1, 0, "모집인원");
  int row = 1;
  for (const char* region : kRegions)
    for (const char* field : kFields) {
      book.quota.SetCells(0, row, std::string(region) + "_" + field);
      book.quota.SetCells(1, row, std::to_string(5 + rng.Below(50)));
      ++row;
    }

  // One ColumnChoice per sheet, in sheet order, holding the value column's index and a label
  // naming it. Index 6 is 필기평균 in sheets[0]; index 2 is the value column of the other four.
  s.source = {ColumnChoice{6, "6번 컬럼(필기평균)"}, ColumnChoice{2, "2번 컬럼(총점)"}, ColumnChoice{2, "2번 컬럼(취득점)"},
              ColumnChoice{2, "2번 컬럼(가산점결과)"}, ColumnChoice{2, "2번 컬럼(불합격사유)"}};
  // Only sheets 0, 1 and 4 have a pass/fail column; passFail[2] and passFail[3] keep their
  // defaults.
  s.passFail[0] = ColumnChoice{7, "7번 컬럼(합격여부)"};
  s.passFail[1] = ColumnChoice{3, "3번 컬럼(합격여부)"};
  s.passFail[4] = ColumnChoice{3, "3번 컬럼(합격여부)"};
}

// What recording adds to a run in the window: the five cached sheets, the
// table and the quota table hashed (streaming), the entry appended.
double RecordSeconds(const ScoreBook& book, const FinalScoreSettings& settings) {
  namespace fs = std::filesystem;
  // mkdtemp fills in the XXXXXX in place. If it fails, the function returns -1, which main prints
  // as -1.000.
  char pattern[] = "/tmp/kestrova-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return -1;
  const fs::path dir = pattern;
  SheetGrid table;
  // The table and all CSV files are made before timing starts; only Append is timed.
  BuildFinalTable(book, settings, table);
  kestrova::record::Entry entry{"최종점수 산출"};
  // File names count from 1, while sheet indices count from 0.
  for (int n = 1; n <= kScoreSheetCount; ++n) {
    const fs::path file = dir / ("AdvGrid" + std::to_string(n) + ".csv");
    book.sheets[static_cast<std::size_t>(n - 1)].SaveToCSV(file);
    entry.inputs.push_back({"sheet", file});
  }
  table.SaveToCSV(dir / "TJumGrid.csv");
  book.quota.SaveToCSV(dir / "sunbalCnt.csv");
  entry.outputs = {{"최종점수표", dir / "TJumGrid.csv"}, {"모집인원표", dir / "sunbalCnt.csv"}};
  SilentPrompter quiet;
  const kestrova::record::Recorder recorder(dir, "bench");
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    recorder.Append(entry, quiet);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The error_code overload keeps a failed cleanup from throwing.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return best;
}

}  // namespace

// Builds the inputs once, then runs BuildFinalTable kRuns times on them. A non-empty error stops
// with status 1. The summary goes to stderr and only the BENCH lines go to stdout.
int main() {
  ScoreBook book;
  FinalScoreSettings settings;
  Fill(book, settings);
  double best = 1e9;
  FinalTableSummary summary;
  for (int run = 0; run < kRuns; ++run) {
    // A new table each run, so no run starts from a previous run's table.
    SheetGrid table;
    const auto start = std::chrono::steady_clock::now();
    const FinalTableResult result = BuildFinalTable(book, settings, table);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.error.empty()) {
      std::fprintf(stderr, "%s\n", result.error.c_str());
      return 1;
    }
    best = std::min(best, seconds);
    // Every run has the same input, so the last summary stands for all of them.
    summary = result.summary;
  }
  std::fprintf(stderr, "applicants %d, ranked %d, passed %d, failed %d, eliminated %d\n", summary.applicants,
               summary.ranked, summary.passed, summary.failedCut, summary.eliminated);
  std::printf("BENCH final_100k_s %.3f s\n", best);
  // RecordSeconds builds its own table, outside the part it times.
  std::printf("BENCH final_100k_record_s %.3f s\n", RecordSeconds(book, settings));
  return 0;
}
