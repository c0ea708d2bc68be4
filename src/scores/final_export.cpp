#include "scores/final_export.h"

#include <cstdio>
#include <exception>
#include <system_error>

#include "workbook/workbook.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string FinalExportFileName(std::string_view typeText, std::chrono::year_month_day day) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02u%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return std::string(typeText) + "_최종점수(" + date + ").xlsx";
}

fs::path FinalSheetCachePath(const fs::path& docDataDir) { return docDataDir / "Temp" / "TJumGrid.csv"; }

bool SaveFinalSheetCache(app::Prompter& prompter, const grid::SheetGrid& finalSheet, const fs::path& docDataDir) {
  if (docDataDir.empty()) return true;
  const fs::path file = FinalSheetCachePath(docDataDir);
  try {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    finalSheet.SaveToCSV(file);
    return true;
  } catch (const std::exception& e) {
    prompter.Message(std::string("최종점수 작업파일을 저장하지 못했습니다.\n") + e.what(), "확인",
                     app::Prompter::Icon::Warning);
    return false;
  }
}

app::FileWriter GridWorkbookWriter(const grid::SheetGrid& grid, std::string sheetName,
                                   workbook::GridExportOptions options) {
  return [&grid, sheetName = std::move(sheetName), options](const fs::path& file) {
    // A new book: the old file's other sheets are not carried over, and the
    // writer replaces the file only when the new one is complete.
    workbook::Workbook book;
    workbook::XLSExport(grid, book, file, sheetName, options);
    return app::WriteOutcome::Written;
  };
}

app::FileWriter GridCsvWriter(const grid::SheetGrid& grid) {
  return [&grid](const fs::path& file) {
    grid.SaveToCSV(file);
    return app::WriteOutcome::Written;
  };
}

app::SaveResult ExportFinalSheet(app::Prompter& prompter, const grid::SheetGrid& finalSheet, const fs::path& docDataDir,
                                 std::string_view typeText, std::chrono::year_month_day today,
                                 const app::FileWriter& xlsxWriter) {
  SaveFinalSheetCache(prompter, finalSheet, docDataDir);
  app::SaveWriters writers;
  writers.xls = GridWorkbookWriter(finalSheet, std::string(kFinalExportSheetName), {.cellFormats = true, .cellProperties = true});
  writers.xlsx = xlsxWriter;
  return app::SaveFileAs(prompter, app::FinalExportStyle(), FinalExportFileName(typeText, today), writers);
}

app::SaveResult SaveGridAs(app::Prompter& prompter, const grid::SheetGrid& grid, std::string_view proposedName,
                           const app::FileWriter& xlsxWriter) {
  app::SaveWriters writers;
  writers.xls = GridWorkbookWriter(grid, std::string(kSaveAsSheetName), {.cellFormats = true, .cellProperties = false});
  writers.xlsx = xlsxWriter;
  writers.csv = GridCsvWriter(grid);
  return app::SaveFileAs(prompter, app::GridSaveAsStyle(), proposedName, writers);
}

}  // namespace kestrova::scores
