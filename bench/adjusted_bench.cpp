// Adjusted scores of 100,000 applicants (3 required subjects, 6 electives of
// which each applicant takes 2, bonus points): loading the CP949 CSV file and
// the whole computation, next to pandas doing the same standardization and
// ranking on the same file; then the same with a different sex text in
// every row.
//
// The file is made anew in a private temporary folder on every run and the
// folder is removed at the end.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/sheet_grid.h"
#include "scores/adjusted_batch.h"
#include "scores/adjusted_scores.h"
#include "scores/score_book.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
namespace sc = kestrova::scores;

constexpr int kApplicants = 100000;
// Ours and pandas take turns, so that both meet the same load of a shared
// machine; the best run of each counts.
constexpr int kRuns = 5;

// Our own generator: the file must be the same on every machine.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

constexpr std::array<const char*, 15> kHeader = {
    "순번", "응시번호", "성명", "성별", "국어", "한국사", "영어", "행정법_선택", "소방학_선택",
    "사회_선택", "수학_선택", "과학_선택", "경제_선택", "가산점", "비고"};

// A score in quarters of a point, as the exam office's files give them.
std::string Score(SplitMix64& rng, int lowPercent) {
  const int quarters = rng.Below(100) < lowPercent ? rng.Below(160) : 160 + rng.Below(241);
  std::string s = std::to_string(quarters / 4);
  static const char* kFraction[] = {"", ".25", ".5", ".75"};
  return s + kFraction[quarters % 4];
}

// distinctSexTexts: every applicant's sex cell is a text of its own ("남17",
// "여18"), the worst case for the sheets by sex.
void MakeRawFile(const fs::path& file, bool distinctSexTexts = false) {
  kestrova::grid::SheetGrid g(static_cast<int>(kHeader.size()), kApplicants + 1);
  for (std::size_t c = 0; c < kHeader.size(); ++c) g.SetCells(static_cast<int>(c), 0, kHeader[c]);
  SplitMix64 rng{0x4B455354524F5641ULL};
  static const char* kSurnames[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임"};
  static const char* kGiven[] = {"민준", "서연", "도윤", "지우", "하준", "서윤", "예준", "하은", "시우", "지민"};
  for (int i = 1; i <= kApplicants; ++i) {
    g.SetCells(0, i, std::to_string(i));
    g.SetCells(1, i, std::to_string(230100000 + i));
    g.SetCells(2, i, std::string(kSurnames[rng.Below(10)]) + kGiven[rng.Below(10)]);
    std::string sex = rng.Below(4) ? "남" : "여";
    if (distinctSexTexts) sex += std::to_string(i);
    g.SetCells(3, i, sex);
    for (int q = 0; q < 3; ++q) g.SetCells(4 + q, i, Score(rng, 3));
    const int a = rng.Below(6);
    const int b = (a + 1 + rng.Below(5)) % 6;
    g.SetCells(7 + a, i, Score(rng, 3));
    g.SetCells(7 + b, i, Score(rng, 3));
    g.SetCells(13, i, rng.Below(8) == 0 ? std::to_string(1 + rng.Below(5)) : "0");
  }
  g.SaveToCSV(file);
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Loading and computing once; the number of ranked applicants, or -1.
int LoadAndCompute(const fs::path& file, double& seconds) {
  std::ostream discard(nullptr);
  sc::StreamPrompter quiet(discard);
  auto book = std::make_unique<sc::ScoreBook>();
  const auto t0 = std::chrono::steady_clock::now();
  if (!sc::LoadRawScores(*book, file, sc::kTypeByName, quiet)) return -1;
  const sc::AdjustedOutcome outcome = sc::ComputeAdjustedScores(*book, quiet, 2);
  seconds = Seconds(t0);
  return outcome.computed ? outcome.ranked : -1;
}

constexpr const char* kPandasScript = R"PY(
import sys, time
try:
    import numpy as np
    import pandas as pd
except ImportError:
    sys.exit(3)

def cut(v, decimals):
    p = 10.0 ** decimals
    return np.floor(v * p) / p

def run(path, decimals):
    df = pd.read_csv(path, encoding="cp949", dtype=str, keep_default_na=False)
    cols = list(df.columns)
    required = [c for c in cols if c in ("국어", "한국사", "영어")]
    electives = [c for c in cols if c.endswith("_선택")]
    bonus_cols = [c for c in cols if "가산점" in c]
    def num(c):
        return pd.to_numeric(df[c].str.strip().replace("", np.nan), errors="coerce")
    req = {c: num(c) for c in required}
    ele = {c: num(c) for c in electives}
    bonus = sum(num(c).fillna(0.0) for c in bonus_cols)

    def standardize(x):
        n = x.count()
        mean = float(cut(x.mean(), 13))
        sd = float(cut(x.std(ddof=1), 13)) if n > 1 else 0.0
        t = (x - mean) / sd * 10 + 50 if sd else x * 0 + 50.0
        t = cut(t, decimals)
        return t.where(~(x <= 0), 0.0)

    failed = pd.Series(False, index=df.index)
    for c in required:
        failed |= req[c] < 40
    for c in electives:
        t = standardize(ele[c])
        failed |= (t < 40) & (ele[c] < 40)
    b = bonus.where(~failed, 0.0)
    total = pd.Series(0.0, index=df.index)
    count = pd.Series(0, index=df.index)
    for c in required:
        v = req[c].where(failed, req[c] + bonus)
        total += v.fillna(0.0)
        count += v.notna()
    scored = pd.Series(False, index=df.index)
    for c in electives:
        t = standardize(ele[c] + b)
        total += t.fillna(0.0)
        count += t.notna()
        scored |= t.notna()
    average = total / count
    ranked = scored & ~failed & (average >= 60)
    rank = average.round(13).where(ranked).rank(method="min", ascending=False)
    order = df.assign(rank=rank.fillna(99999)).sort_values(["성별", "rank"], kind="stable")
    return int(ranked.sum()), len(order)

run(sys.argv[1], 2)  # warm-up: imports and first-use costs are not counted
t0 = time.perf_counter()
ranked, rows = run(sys.argv[1], 2)
print("%.6f %d" % (time.perf_counter() - t0, ranked))
)PY";


// One pandas run (after a warm-up in the same process): seconds and ranked
// applicants; seconds is 0 when pandas is not there, -1 when it failed.
double PandasRun(const fs::path& file, int& ranked) {
  static const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) return 0;
  std::string out;
  const int rc = RunCaptured({python, "-c", kPandasScript, file.string()}, out);
  if (rc == 3) return 0;
  double seconds = 0;
  if (rc != 0 || std::sscanf(out.c_str(), "%lf %d", &seconds, &ranked) != 2 || seconds <= 0) {
    std::fprintf(stderr, "adjusted_bench: the pandas script failed (status %d)\n", rc);
    return -1;
  }
  return seconds;
}

int Run() {
  TempFolder folder;
  const fs::path file = folder.path / "raw.csv";
  MakeRawFile(file);

  double best = std::numeric_limits<double>::max();
  double pandasBest = std::numeric_limits<double>::max();
  int ranked = -1, pandasRanked = 0;
  bool havePandas = true;
  for (int i = 0; i < kRuns; ++i) {
    double seconds = 0;
    ranked = LoadAndCompute(file, seconds);
    if (ranked < 0) {
      std::fprintf(stderr, "adjusted_bench: the computation failed\n");
      return 1;
    }
    best = std::min(best, seconds);
    if (!havePandas) continue;
    const double peer = PandasRun(file, pandasRanked);
    if (peer < 0) return 1;
    if (peer == 0) {
      std::fprintf(stderr, "adjusted_bench: pandas not available, comparison skipped\n");
      havePandas = false;
      continue;
    }
    pandasBest = std::min(pandasBest, peer);
  }
  std::printf("BENCH adjusted_100k_s %.4f s\n", best);
  {
    const fs::path distinct = folder.path / "distinct-sex.csv";
    MakeRawFile(distinct, true);
    double distinctBest = std::numeric_limits<double>::max();
    for (int i = 0; i < 2; ++i) {
      double seconds = 0;
      if (LoadAndCompute(distinct, seconds) < 0) {
        std::fprintf(stderr, "adjusted_bench: the computation failed\n");
        return 1;
      }
      distinctBest = std::min(distinctBest, seconds);
    }
    std::printf("BENCH adjusted_100k_distinct_sex_s %.4f s\n", distinctBest);
  }
  if (!havePandas) return 0;
  // Both did the same work only if they ranked about the same applicants
  // (pandas skips the 15-digit text round trips, so a handful may differ).
  if (std::abs(pandasRanked - ranked) > kApplicants / 1000)
    std::fprintf(stderr, "adjusted_bench: ranked %d here, %d by pandas\n", ranked, pandasRanked);
  std::printf("BENCH pandas_adjusted_100k_s %.4f s\n", pandasBest);
  std::printf("BENCH adjusted_100k_vs_pandas_ratio %.3f x\n", best / pandasBest);
  return 0;
}

}  // namespace

int main() {
  try {
    return Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "adjusted_bench: %s\n", e.what());
    return 1;
  }
}
