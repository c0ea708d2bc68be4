// OpenDocument spreadsheet (.ods) figures for a large applicant sheet:
// 100,000 rows x 20 columns of texts (some Hangul) and numbers under a bold
// header, as the exports write them.
//
// Export: WriteOds of the book (best of 3). Import: our reader plus the grid
// import of the file just written (best of 3), and pandas reading the same
// file with its odf engine in the same run, as the peer.
//
// `--rows N` makes a smaller sheet (for trying the benchmark out); the
// figures' names still say 100k, so only the default run counts.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "grid/sheet_grid.h"
#include "text/number.h"
#include "workbook/grid_import.h"
#include "workbook/ods_reader.h"
#include "workbook/ods_writer.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
namespace kw = kestrova::workbook;
using kestrova::grid::SheetGrid;

constexpr int kCols = 20;
constexpr int kRuns = 3;
const std::string kPython = "/usr/bin/python3";

// Row 0 is a header; data rows follow one rule that the check repeats.
std::string Expected(int row, int col) {
  if (row == 0) return "열" + std::to_string(col);
  if (col < 5) return "응시자" + std::to_string(row) + "-" + std::to_string(col);
  if (col < 10) return "T" + std::to_string(row * 31 + col);
  if (col < 15) return kestrova::text::FormatGeneral(row * 0.5 + col);
  return std::to_string(row * col);
}

kw::Workbook MakeBook(int rows) {
  kw::Workbook book;
  kw::Sheet& sheet = book.sheets.emplace_back("응시자");
  sheet.ReserveRows(rows + 1);
  kw::Style head;
  head.font.bold = true;
  head.fill = 0xDDEBF7;
  head.borders = {kw::BorderStyle::Thin, kw::BorderStyle::Thin, kw::BorderStyle::Thin, kw::BorderStyle::Thin, {}};
  const std::uint32_t headStyle = book.Intern(head);
  for (int c = 0; c < kCols; ++c) {
    kw::Cell& cell = sheet.At(0, c);
    cell.type = kw::CellType::Text;
    cell.text = Expected(0, c);
    cell.style = headStyle;
  }
  for (int r = 1; r <= rows; ++r) {
    sheet.At(r, kCols - 1);
    for (int c = 0; c < kCols; ++c) {
      kw::Cell& cell = sheet.At(r, c);
      if (c < 10) {
        cell.type = kw::CellType::Text;
        cell.text = Expected(r, c);
      } else {
        cell.type = kw::CellType::Number;
        cell.number = c < 15 ? r * 0.5 + c : static_cast<double>(r) * c;
      }
    }
  }
  sheet.colWidths[0] = 14;
  sheet.Merge({0, 18, 0, 19});
  return book;
}

bool CheckGrid(const SheetGrid& grid, int rows) {
  if (grid.RowCount() != rows + 1 || grid.ColCount() != kCols) {
    std::fprintf(stderr, "ods_bench: imported %d rows x %d columns, expected %d x %d\n", grid.RowCount(),
                 grid.ColCount(), rows + 1, kCols);
    return false;
  }
  for (int row : {0, 1, 2, rows / 2, rows}) {
    for (int col = 0; col < kCols; ++col) {
      if (row == 0 && col == 19) continue;  // covered by the merged header
      if (grid.CellView(col, row) != Expected(row, col)) {
        std::fprintf(stderr, "ods_bench: cell (%d,%d) is \"%s\", expected \"%s\"\n", col, row,
                     grid.Cells(col, row).c_str(), Expected(row, col).c_str());
        return false;
      }
    }
  }
  return true;
}

constexpr const char* kPandasSnippet = R"(
import sys, time
try:
    import pandas as pd
except ImportError:
    sys.exit(3)
t = time.perf_counter()
df = pd.read_excel(sys.argv[1], engine='odf', header=None)
t = time.perf_counter() - t
if df.shape != (int(sys.argv[2]), int(sys.argv[3])):
    print("pandas read %r" % (df.shape,), file=sys.stderr)
    sys.exit(4)
print("%.6f" % t)
)";

double MeasurePandas(const fs::path& file, int rows) {
  std::string out;
  const int rc = RunCaptured(
      {kPython, "-c", kPandasSnippet, file.string(), std::to_string(rows + 1), std::to_string(kCols)}, out);
  double seconds = -1;
  if (rc != 0 || std::sscanf(out.c_str(), "%lf", &seconds) != 1 || seconds <= 0) {
    std::fprintf(stderr, "ods_bench: pandas (odf engine) failed to read the file (status %d)\n", rc);
    return -1;
  }
  return seconds;
}

int Run(int rows) {
  TempFolder folder{"kestrova-ods-bench"};
  const fs::path file = folder.path / "applicants.ods";
  const kw::Workbook book = MakeBook(rows);

  // Processor time beside the clock's: on a shared machine the clock also
  // counts the waits for a processor.
  double exportBest = std::numeric_limits<double>::max(), exportCpu = exportBest;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    kw::WriteOds(book, file);
    exportBest = std::min(exportBest, Seconds(t0));
    exportCpu = std::min(exportCpu, static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
  }

  double importBest = std::numeric_limits<double>::max(), importCpu = importBest;
  for (int i = 0; i < kRuns; ++i) {
    SheetGrid grid;
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    const kw::Workbook back = kw::ReadOds(file);
    kw::ImportSheetIntoGrid(back, back.activeSheet, grid, {});
    importBest = std::min(importBest, Seconds(t0));
    importCpu = std::min(importCpu, static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    if (i == 0 && !CheckGrid(grid, rows)) return 1;
  }

  std::printf("BENCH ods_file_mb %.2f MB\n", static_cast<double>(fs::file_size(file)) / 1e6);
  std::printf("BENCH ods_export_100k_s %.4f s\n", exportBest);
  std::printf("BENCH ods_import_100k_s %.4f s\n", importBest);
  std::printf("BENCH ods_export_100k_cpu_s %.4f s\n", exportCpu);
  std::printf("BENCH ods_import_100k_cpu_s %.4f s\n", importCpu);
  std::fflush(stdout);
  if (::access(kPython.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "ods_bench: %s not found; it runs the peer (pandas)\n", kPython.c_str());
    return 1;
  }
  const double peer = MeasurePandas(file, rows);
  if (peer <= 0) return 1;
  std::printf("BENCH pandas_odf_read_100k_s %.4f s\n", peer);
  std::printf("BENCH ods_import_vs_pandas_ratio %.4f x\n", importBest / peer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int rows = 100000;
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0) rows = std::max(1, std::atoi(argv[2]));
    return Run(rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ods_bench: %s\n", e.what());
    return 1;
  }
}
