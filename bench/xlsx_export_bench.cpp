// Writing a large applicant sheet (100,000 rows x 20 columns of texts, some
// Hangul, many of them numbers as typed) to .xlsx with the grid's own writer
// and default options, next to openpyxl's write-only mode writing the same
// values.
//
// Both sides make the values from the same counter-based generator, so no
// data file passes between them; Python reports a few values back and the
// run stops when they differ. Files go to a private temporary folder that is
// removed at the end.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"
#include "workbook/grid_export.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using kestrova::grid::SheetGrid;

// Counts the header row, so 99,999 data rows follow it; the Python side gets the same number and
// samples row rows - 1, the last data row.
constexpr int kRows = 100000;  // the header row included
constexpr int kCols = 20;
constexpr int kRuns = 3;
constexpr std::uint64_t kSeed = 0x4B455354524F5641ULL;

// Value of cell (row, col) comes from Mix(kSeed + (row * kCols + col + 1) *
// golden gamma): any cell can be made on its own, in C++ and in Python alike.
std::uint64_t Mix(std::uint64_t z) {
  // All arithmetic here is unsigned 64-bit and wraps, which the Python copy matches by masking
  // each product with M; the two must stay step for step alike or the SAMPLE check fails.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr std::array<std::string_view, kCols> kHeader = {
    "응시번호", "성명",     "성별",     "생년월일", "응시지역", "응시분야", "연락처",
    "소방학개론", "소방관계법규", "행정법총론", "한국사", "영어", "악력", "배근력",
    "좌전굴",   "윗몸일으키기", "왕복오래달리기", "총점", "합격여부", "비고"};
constexpr std::array<std::string_view, 12> kSurnames = {"김", "이", "박", "최", "정", "강",
                                                        "조", "윤", "장", "임", "한", "오"};
constexpr std::array<std::string_view, 16> kGiven = {"민", "서", "준", "현", "지", "우", "예", "도",
                                                     "하", "윤", "수", "연", "재", "영", "은", "진"};
constexpr std::array<std::string_view, 8> kRegions = {"서울", "부산", "대구", "인천", "광주", "대전", "울산", "경기"};
constexpr std::array<std::string_view, 4> kFields = {"공채", "구급", "구조", "화학"};
constexpr std::array<std::string_view, 4> kRemarks = {"", "가산점 대상", "재응시", "서류 보완"};

// Left-pads with zeros and never cuts: Pad(7, 2) gives "07", Pad(123, 2) stays "123". This matches
// Python's %02d and %06d.
std::string Pad(std::uint64_t v, int width) {
  std::string s = std::to_string(v);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

// The same table is repeated in kOpenpyxlSnippet's value(); a change to any column rule or list
// here has to be made there too.
std::string CellValue(int row, int col) {
  if (row == 0) return std::string(kHeader[static_cast<std::size_t>(col)]);
  // One hash per cell, so a cell's value does not depend on any other cell having been made first.
  const std::uint64_t h = Mix(kSeed + (static_cast<std::uint64_t>(row) * kCols + col + 1) * 0x9E3779B97F4A7C15ULL);
  switch (col) {
    // The row number, not the hash: row 42 gives "2023000042".
    case 0: return "2023" + Pad(static_cast<std::uint64_t>(row), 6);
    case 1:
      // Three separate bit slices of h pick the surname and two given syllables, so they vary
      // independently.
      return std::string(kSurnames[h % 12]) + std::string(kGiven[(h >> 8) % 16]) + std::string(kGiven[(h >> 16) % 16]);
    case 2: return h % 2 ? "남" : "여";
    // Year 1980 to 1999, month 1 to 12, day capped at 28, so every date exists in every month.
    case 3: return "19" + Pad(80 + h % 20, 2) + "-" + Pad(1 + (h >> 8) % 12, 2) + "-" + Pad(1 + (h >> 16) % 28, 2);
    case 4: return std::string(kRegions[h % 8]);
    case 5: return std::string(kFields[h % 4]);
    case 6: return "010-" + Pad(h % 10000, 4) + "-" + Pad((h >> 16) % 10000, 4);
    case 17: return std::to_string(h % 500);
    case 18: return h % 3 ? "합격" : "불합격";
    // The first remark is empty; Python writes it as None and prints it back as an empty value.
    case 19: return std::string(kRemarks[h % 4]);
    default: {  // scores with one decimal
      // v runs from 0 to 1000, so 537 gives "53.7" and 1000 gives "100.0", the same as Python's
      // "%d.%d".
      const std::uint64_t v = h % 1001;
      return std::to_string(v / 10) + "." + std::to_string(v % 10);
    }
  }
}

// Python builds every value before starting its clock, so only the workbook writing and saving is
// timed, as on our side where the grid is filled before timing.
constexpr const char* kOpenpyxlSnippet = R"PY(
import sys, time
try:
    from openpyxl import Workbook
except ImportError:
    sys.exit(3)
path, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
M = (1 << 64) - 1
SEED = 0x4B455354524F5641
def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)
header = ["응시번호", "성명", "성별", "생년월일", "응시지역", "응시분야", "연락처",
          "소방학개론", "소방관계법규", "행정법총론", "한국사", "영어", "악력", "배근력",
          "좌전굴", "윗몸일으키기", "왕복오래달리기", "총점", "합격여부", "비고"]
surnames = ["김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오"]
given = ["민", "서", "준", "현", "지", "우", "예", "도", "하", "윤", "수", "연", "재", "영", "은", "진"]
regions = ["서울", "부산", "대구", "인천", "광주", "대전", "울산", "경기"]
fields = ["공채", "구급", "구조", "화학"]
remarks = ["", "가산점 대상", "재응시", "서류 보완"]
def value(r, c):
    if r == 0:
        return header[c]
    h = mix((SEED + (r * cols + c + 1) * 0x9E3779B97F4A7C15) & M)
    if c == 0: return "2023%06d" % r
    if c == 1: return surnames[h % 12] + given[(h >> 8) % 16] + given[(h >> 16) % 16]
    if c == 2: return "남" if h % 2 else "여"
    if c == 3: return "19%02d-%02d-%02d" % (80 + h % 20, 1 + (h >> 8) % 12, 1 + (h >> 16) % 28)
    if c == 4: return regions[h % 8]
    if c == 5: return fields[h % 4]
    if c == 6: return "010-%04d-%04d" % (h % 10000, (h >> 16) % 10000)
    if c == 17: return str(h % 500)
    if c == 18: return "합격" if h % 3 else "불합격"
    if c == 19: return remarks[h % 4]
    v = h % 1001
    return "%d.%d" % (v // 10, v % 10)
data = [[value(r, c) or None for c in range(cols)] for r in range(rows)]
t = time.perf_counter()
wb = Workbook(write_only=True)
ws = wb.create_sheet("Sheet1")
for row in data:
    ws.append(row)
wb.save(path)
t = time.perf_counter() - t
print("SECONDS %.6f" % t)
for r, c in ((0, 0), (1, 1), (777, 3), (54321, 6), (rows - 1, 12), (rows - 1, 19), (42, 19)):
    print("SAMPLE %d %d %s" % (r, c, data[r][c] or ""))
)PY";


// Returns 0 when Python or openpyxl is absent, since our own figures are already printed, and 1 on
// any failure or mismatch.
int Run() {
  TempFolder folder;
  // Size is given columns first, the same (col, row) order that SetCells and Cells use.
  SheetGrid grid(kCols, kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) grid.SetCells(c, r, CellValue(r, c));

  const fs::path ours = folder.path / "ours.xlsx";
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < kRuns; ++i) {
    fs::remove(ours);  // a file already there would be read in first
    const auto t0 = std::chrono::steady_clock::now();
    kestrova::workbook::XLSExport(grid, ours, "Sheet1");
    best = std::min(best, Seconds(t0));
  }
  std::printf("BENCH xlsx_export_100k_s %.4f s\n", best);
  // Size of the file written by the last run.
  std::printf("BENCH xlsx_export_100k_file_mb %.2f MB\n", static_cast<double>(fs::file_size(ours)) / 1e6);

  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "xlsx_export_bench: %s not found, openpyxl comparison skipped\n", python.c_str());
    return 0;
  }
  std::string out;
  const fs::path theirs = folder.path / "openpyxl.xlsx";
  // Arguments go in the order the snippet reads sys.argv: path, rows, cols.
  const int rc =
      RunCaptured({python, "-c", kOpenpyxlSnippet, theirs.string(), std::to_string(kRows), std::to_string(kCols)}, out);
  // Status 3 is the snippet's exit on ImportError.
  if (rc == 3) {
    std::fprintf(stderr, "xlsx_export_bench: openpyxl not installed for %s, comparison skipped\n", python.c_str());
    return 0;
  }
  double peer = 0;
  std::istringstream lines(out);
  std::string line;
  int samples = 0;
  while (std::getline(lines, line)) {
    // rfind at position 0 is a prefix test; the 8 skips "SECONDS ".
    if (line.rfind("SECONDS ", 0) == 0) {
      peer = std::strtod(line.c_str() + 8, nullptr);
    } else if (line.rfind("SAMPLE ", 0) == 0) {
      int r = 0, c = 0, used = 0;
      // %n stores the offset after the space, and it is not counted in the return value. The rest
      // of the line is the value, which may be empty or hold a space, as "가산점 대상" does.
      if (std::sscanf(line.c_str(), "SAMPLE %d %d %n", &r, &c, &used) < 2) continue;
      const std::string value = line.substr(static_cast<std::size_t>(used));
      // Python prints row then column, while Cells takes column then row.
      if (value != grid.Cells(c, r)) {
        std::fprintf(stderr, "xlsx_export_bench: Python made '%s' for (%d,%d), we '%s'\n", value.c_str(), r, c,
                     grid.Cells(c, r).c_str());
        return 1;
      }
      ++samples;
    }
  }
  // Checked after the loop so that a value mismatch is reported first; zero samples means the
  // output was cut short.
  if (rc != 0 || peer <= 0 || samples == 0) {
    std::fprintf(stderr, "xlsx_export_bench: openpyxl run failed (status %d)\n", rc);
    return 1;
  }
  std::printf("BENCH openpyxl_write_only_100k_s %.4f s\n", peer);
  // Below 1 means our export took less time than openpyxl.
  std::printf("BENCH xlsx_export_vs_openpyxl_ratio %.3f x\n", best / peer);
  return 0;
}

}  // namespace

// Any exception from the export or the file system ends the run with status 1 and its message.
int main() {
  try {
    return Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xlsx_export_bench: %s\n", e.what());
    return 1;
  }
}
