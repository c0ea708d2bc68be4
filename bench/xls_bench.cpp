// Legacy .xls figures for a large applicant sheet: 65,000 rows x 20 columns
// (the format holds 65,536) of texts, some Hangul, and numbers.
//
//   xls_export_65k_s          our writer, model to file
//   xls_import_65k_s          our reader, file to model, best of 3
//   xls_import_xlrd_65k_s     xlrd opening the same file and reading every
//                             cell value, best of 3, timed inside Python
//                             without the import of the module
//   xls_import_vs_xlrd_ratio  ours / xlrd
//
// The file lives in a private temporary folder, removed at the end. Every
// imported cell is checked against the rule that made it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/workbook.h"
#include "workbook/xls_reader.h"
#include "workbook/xls_writer.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
namespace wb = kestrova::workbook;

constexpr int kRows = 65000;  // a header and 64,999 applicants
constexpr int kCols = 20;
constexpr int kRuns = 3;
const std::string kPython = "/usr/bin/python3";

// Row 0 is a header; data rows follow one rule that the check repeats.
wb::Cell Expected(int row, int col) {
  using wb::Cell;
  using wb::CellType;
  if (row == 0) return Cell{CellType::Text, 0, 0, "열" + std::to_string(col)};
  if (col < 5) return Cell{CellType::Text, 0, 0, "응시자" + std::to_string(row) + "-" + std::to_string(col)};
  if (col < 10) return Cell{CellType::Text, 0, 0, "T" + std::to_string(row * 31 + col)};
  if (col < 15) return Cell{CellType::Number, 0, row * 0.5 + col, {}};
  return Cell{CellType::Number, 0, static_cast<double>(row) * col, {}};
}

wb::Workbook MakeBook() {
  wb::Workbook book;
  wb::Sheet& sheet = book.sheets.emplace_back("응시자");
  sheet.ReserveRows(kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = kCols - 1; c >= 0; --c) sheet.At(r, c) = Expected(r, c);
  return book;
}

bool Check(const wb::Workbook& book) {
  if (book.sheets.size() != 1) return false;
  const wb::Sheet& sheet = book.sheets[0];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const wb::Cell* got = sheet.Find(r, c);
      const wb::Cell want = Expected(r, c);
      if (got == nullptr || got->type != want.type || got->text != want.text || got->number != want.number) {
        std::fprintf(stderr, "xls_bench: cell %s differs\n", wb::CellName(r, c).c_str());
        return false;
      }
    }
  }
  return true;
}


// xlrd's best of three: open the file and read every cell's value.
constexpr const char* kXlrdSnippet = R"(
import sys, time
try:
    import xlrd
except ImportError:
    sys.exit(3)
path, runs = sys.argv[1], int(sys.argv[2])
best = None
for _ in range(runs):
    t0 = time.perf_counter()
    book = xlrd.open_workbook(path)
    cells = 0
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            cells += len(sheet.row_values(r))
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
    del book
print(best, cells)
)";

}  // namespace

int main() {
  try {
    TempFolder dir{"kestrova-xls-bench"};
    const fs::path file = dir.path / "applicants.xls";

    double exportSeconds;
    {
      const wb::Workbook book = MakeBook();
      const auto t0 = std::chrono::steady_clock::now();
      wb::WriteXls(book, file);
      exportSeconds = Seconds(t0);
    }
    std::printf("BENCH xls_export_65k_s %.3f s\n", exportSeconds);

    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      const wb::Workbook book = wb::ReadXls(file);
      best = std::min(best, Seconds(t0));
      if (run == 0 && !Check(book)) return 1;
    }
    std::printf("BENCH xls_import_65k_s %.3f s\n", best);

    std::string out;
    const int status = RunCaptured({kPython, "-c", kXlrdSnippet, file.string(), std::to_string(kRuns)}, out);
    double xlrdSeconds = 0;
    long long cells = 0;
    if (status != 0 || std::sscanf(out.c_str(), "%lf %lld", &xlrdSeconds, &cells) != 2 || xlrdSeconds <= 0) {
      std::fprintf(stderr, "xls_bench: xlrd not measured (%s with xlrd is needed)\n", kPython.c_str());
    } else {
      if (cells != static_cast<long long>(kRows) * kCols)
        std::fprintf(stderr, "xls_bench: xlrd read %lld cells, expected %d\n", cells, kRows * kCols);
      std::printf("BENCH xls_import_xlrd_65k_s %.3f s\n", xlrdSeconds);
      std::printf("BENCH xls_import_vs_xlrd_ratio %.3f ours/xlrd\n", best / xlrdSeconds);
    }
    std::printf("BENCH xls_file_65k_mb %.1f MB\n", static_cast<double>(fs::file_size(file)) / (1 << 20));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
