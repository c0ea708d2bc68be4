// Printing the sample evaluation form 1,000 times into one PDF, as the
// evaluation form of 1,000 checked applicants prints: the form and its
// options from resources/ini/documentInfo/, the sample print settings (an
// approval box of three), rows fitted to the page, margins 20/20/15/15, and
// each page with its own applicant line. Timed from the first page to the
// PDF written to disk.
//
// Prints the best of three runs and the file's size:
//   BENCH print_1000_pages_s <seconds> s
//   BENCH print_pdf_mb_per_1000_pages <megabytes> MB

#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "grid/sheet_grid.h"
#include "reports/font_aliases.h"
#include "reports/form_sheet.h"
#include "reports/pdf_document.h"
#include "reports/print_form.h"
#include "workbook/grid_import.h"

namespace {

namespace fs = std::filesystem;
namespace kr = kestrova::reports;

constexpr int kPages = 1000;
constexpr int kRuns = 3;
const fs::path kIni = fs::path(KESTROVA_SOURCE_RESOURCES) / "ini";

double PrintOnce(const fs::path& out) {
  kr::TprintForm1 form(kIni / "print-samples");
  form.LoadPrintLayout("");
  form.layout.uniformRows = false;
  form.layout.topMargin = form.layout.bottomMargin = 20;
  form.layout.leftMargin = form.layout.rightMargin = 15;
  kestrova::workbook::XLSImport(form.OptGrid1, kIni / "documentInfo" / "Report01_Opt.xls", 1,
                                {.importCellProperties = false});
  kestrova::grid::SheetGrid sheet;
  kr::LoadFormSheet(sheet, kIni / "documentInfo" / "Report01.xls");

  const auto start = std::chrono::steady_clock::now();
  kr::PdfDocument pdf("서류전형 평가표");
  for (int i = 0; i < kPages; ++i) {
    if (i > 0) pdf.Canvas().NewPage();
    sheet.SetCells(0, 1, "□기 간 : 2025-03-01 ~ 2025-03-31");
    sheet.SetCells(0, 2, "□분 야 : 01-공채(남)  □응시번호 : 2025010" + std::to_string(10000 + i) +
                             "  □성 명 : 응시자" + std::to_string(i + 1));
    form.PrintSheet(pdf.Canvas(), sheet);
  }
  pdf.Save(out);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kr::InstallFontAliases(KESTROVA_SOURCE_RESOURCES);
  QGuiApplication app(argc, argv);
  const fs::path out = fs::temp_directory_path() / ("kestrova-print-bench-" + std::to_string(::getpid()) + ".pdf");
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) best = std::min(best, PrintOnce(out));
  const double mb = static_cast<double>(fs::file_size(out)) / 1e6 * 1000 / kPages;
  if (!std::getenv("KESTROVA_BENCH_KEEP")) fs::remove(out);
  std::printf("BENCH print_1000_pages_s %.3f s\n", best);
  std::printf("BENCH print_pdf_mb_per_1000_pages %.3f MB\n", mb);
  return 0;
}
