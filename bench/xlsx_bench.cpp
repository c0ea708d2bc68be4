// Workbook (.xlsx) figures for a large applicant sheet: 100,000 rows x 20
// columns of texts (some Hangul) and numbers, written by openpyxl.
//
// Import: our reader plus the grid import (best of 3), the peak memory of a
// process doing one import, and openpyxl's own read-only load of the same
// file. Each import runs in a fresh copy of this program (--import FILE) so
// that its peak memory is its own.
//
// Every figure is one function; a section groups the figures that share the
// same file (ImportSection). The file is made once per run in a private
// temporary folder, which is removed at the end.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"
#include "text/number.h"
#include "workbook/grid_import.h"
#include "workbook/xlsx_reader.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using kestrova::grid::SheetGrid;

constexpr int kDataRows = 100000;
constexpr int kCols = 20;
constexpr int kRuns = 3;
const std::string kPython = "/usr/bin/python3";

// --- the applicant sheet ---------------------------------------------------------

// Row 0 is a header; data rows follow one rule that the check below repeats.
constexpr const char* kWriteSnippet = R"(
import sys
try:
    from openpyxl import Workbook
except ImportError:
    sys.exit(3)
ROWS, COLS = int(sys.argv[2]), int(sys.argv[3])
wb = Workbook(write_only=True)
ws = wb.create_sheet("응시자")
ws.append(["열%d" % c for c in range(COLS)])
for r in range(1, ROWS + 1):
    ws.append(["응시자%d-%d" % (r, c) if c < 5 else "T%d" % (r * 31 + c) if c < 10
               else r * 0.5 + c if c < 15 else r * c for c in range(COLS)])
wb.save(sys.argv[1])
)";

std::string Expected(int row, int col) {
  if (row == 0) return "열" + std::to_string(col);
  if (col < 5) return "응시자" + std::to_string(row) + "-" + std::to_string(col);
  if (col < 10) return "T" + std::to_string(row * 31 + col);
  if (col < 15) return kestrova::text::FormatGeneral(row * 0.5 + col);
  return std::to_string(row * col);
}

bool CheckGrid(const SheetGrid& grid) {
  if (grid.RowCount() != kDataRows + 1 || grid.ColCount() != kCols) {
    std::fprintf(stderr, "xlsx_bench: imported %d rows x %d columns, expected %d x %d\n", grid.RowCount(),
                 grid.ColCount(), kDataRows + 1, kCols);
    return false;
  }
  for (int row : {0, 1, 2, 777, 50000, kDataRows}) {
    for (int col = 0; col < kCols; ++col) {
      if (grid.CellView(col, row) != Expected(row, col)) {
        std::fprintf(stderr, "xlsx_bench: cell (%d,%d) is \"%s\", expected \"%s\"\n", col, row,
                     grid.Cells(col, row).c_str(), Expected(row, col).c_str());
        return false;
      }
    }
  }
  return true;
}

// The child: one import in a fresh process. Prints "IMPORT <seconds> <peak bytes>".
int ChildImport(const char* path) {
  SheetGrid grid;
  const auto t0 = std::chrono::steady_clock::now();
  const auto book = kestrova::workbook::ReadXlsx(path);
  kestrova::workbook::ImportSheetIntoGrid(book, book.activeSheet, grid, {});
  const double seconds = Seconds(t0);
  const long long peak = StatusBytes("VmHWM");
  if (peak < 0) {
    std::fprintf(stderr, "xlsx_bench: /proc/self/status has no VmHWM\n");
    return 1;
  }
  if (!CheckGrid(grid)) return 1;
  std::printf("IMPORT %.6f %lld\n", seconds, peak);
  return 0;
}

// --- import figures --------------------------------------------------------------

struct ImportRuns {
  double bestSeconds = std::numeric_limits<double>::max();
  long long lowestPeak = std::numeric_limits<long long>::max();
};

// Our import, each run in a fresh process; the first run also warms the page cache.
std::optional<ImportRuns> MeasureImport(const fs::path& file) {
  ImportRuns runs;
  for (int i = 0; i < kRuns; ++i) {
    std::string out;
    const int rc = RunCaptured({"/proc/self/exe", "--import", file.string()}, out);
    double seconds = 0;
    long long peak = 0;
    if (rc != 0 || std::sscanf(out.c_str(), "IMPORT %lf %lld", &seconds, &peak) != 2) {
      std::fprintf(stderr, "xlsx_bench: the importing process failed (status %d)\n", rc);
      return std::nullopt;
    }
    runs.bestSeconds = std::min(runs.bestSeconds, seconds);
    runs.lowestPeak = std::min(runs.lowestPeak, peak);
  }
  return runs;
}

constexpr const char* kOpenpyxlReadSnippet = R"(
import sys, time
from openpyxl import load_workbook
t = time.perf_counter()
wb = load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb.active.iter_rows(values_only=True):
    n += len(row)
wb.close()
t = time.perf_counter() - t
if n != int(sys.argv[2]):
    print("openpyxl read %d values" % n, file=sys.stderr)
    sys.exit(4)
print("%.6f" % t)
)";

// openpyxl's read-only load of the same file, every value visited (one run:
// it takes long enough for its own noise to be small).
double MeasureOpenpyxlRead(const fs::path& file) {
  std::string out;
  const int rc = RunCaptured({kPython, "-c", kOpenpyxlReadSnippet, file.string(),
                              std::to_string(static_cast<long long>(kDataRows + 1) * kCols)},
                             out);
  double seconds = -1;
  if (rc != 0 || std::sscanf(out.c_str(), "%lf", &seconds) != 1 || seconds <= 0) {
    std::fprintf(stderr, "xlsx_bench: openpyxl failed to read the file (status %d)\n", rc);
    return -1;
  }
  return seconds;
}

int ImportSection(const fs::path& file) {
  const auto ours = MeasureImport(file);
  if (!ours) return 1;
  const double peer = MeasureOpenpyxlRead(file);
  std::printf("BENCH xlsx_file_mb %.2f MB\n", static_cast<double>(fs::file_size(file)) / 1e6);
  std::printf("BENCH xlsx_import_100k_s %.4f s\n", ours->bestSeconds);
  std::printf("BENCH xlsx_peak_rss_mb %.1f MB\n", static_cast<double>(ours->lowestPeak) / (1024.0 * 1024.0));
  if (peer > 0) {
    std::printf("BENCH openpyxl_read_100k_s %.4f s\n", peer);
    std::printf("BENCH xlsx_import_vs_openpyxl_ratio %.3f x\n", ours->bestSeconds / peer);
  }
  return peer > 0 ? 0 : 1;
}

// --- the run ---------------------------------------------------------------------

int Run() {
  if (::access(kPython.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "xlsx_bench: %s not found; it makes the workbook (openpyxl)\n", kPython.c_str());
    return 1;
  }
  TempFolder folder{"kestrova-xlsx-bench"};
  const fs::path file = folder.path / "applicants.xlsx";
  std::string out;
  const int rc =
      RunCaptured({kPython, "-c", kWriteSnippet, file.string(), std::to_string(kDataRows), std::to_string(kCols)}, out);
  if (rc == 3) {
    std::fprintf(stderr, "xlsx_bench: openpyxl is not installed for %s\n", kPython.c_str());
    return 1;
  }
  if (rc != 0 || !fs::exists(file)) {
    std::fprintf(stderr, "xlsx_bench: openpyxl could not write the workbook (status %d)\n", rc);
    return 1;
  }
  return ImportSection(file);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "--import") == 0) return ChildImport(argv[2]);
    return Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xlsx_bench: %s\n", e.what());
    return 1;
  }
}
