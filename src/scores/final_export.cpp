/*
 * Saves the final-score table. ExportFinalSheet first writes a working copy under the document
 * data folder, then offers a save dialog with per-format writers built over the same grid, and
 * records the run through RecordTableSave when the save completes. SaveGridAs offers the same kind
 * of dialog for any grid, without the working copy or the record. The writers capture the grid by
 * reference, so the grid must outlive them.
 */
#include "scores/final_export.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "record/digest.h"
#include "scores/pass_list.h"
#include "scores/score_record.h"
#include "workbook/workbook.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

}  // namespace

// The date becomes eight digits, year then zero-padded month and day (month 3, day 7 ends in
// "0307"); the 16-byte buffer leaves room for a four-digit year.
std::string FinalExportFileName(std::string_view typeText, std::chrono::year_month_day day) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02u%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return std::string(typeText) + "_최종점수(" + date + ").xlsx";
}

fs::path FinalSheetCachePath(const fs::path& docDataDir) { return docDataDir / "Temp" / "TJumGrid.csv"; }

bool SaveFinalSheetCache(app::Prompter& prompter, const grid::SheetGrid& finalSheet, const fs::path& docDataDir) {
  // An empty folder means no working copy is kept, and that counts as success.
  if (docDataDir.empty()) return true;
  const fs::path file = FinalSheetCachePath(docDataDir);
  try {
    std::error_code ec;
    // A folder that cannot be created is not reported here; the save that follows then throws and
    // is reported.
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
  // The grid is captured by reference and the sheet name by value, so the returned writer must not
  // outlive the grid; any exception from the export passes on to whoever calls the writer.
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
                                 const app::FileWriter& xlsxWriter, const record::Recorder& recorder) {
  // SaveFinalSheetCache also returns true when there is no folder, so the extra check keeps cached
  // true only when a copy was actually written.
  const bool cached = SaveFinalSheetCache(prompter, finalSheet, docDataDir) && !docDataDir.empty();
  app::SaveWriters writers;
  writers.xls = GridWorkbookWriter(finalSheet, std::string(kFinalExportSheetName), {.cellFormats = true, .cellProperties = true});
  writers.xlsx = xlsxWriter;
  writers.ods = xlsxWriter;  // the export window writes the format the name asks for
  const app::SaveResult saved = app::SaveFileAs(prompter, app::FinalExportStyle(), FinalExportFileName(typeText, today), writers);
  // Only a completed save is recorded, and the working copy is listed as an output only when it
  // was written.
  if (saved.status == app::SaveStatus::Saved)
    RecordTableSave(recorder, prompter, kFinalExportCommand, finalSheet, cached ? FinalSheetCachePath(docDataDir) : fs::path(),
                    saved.file, {});
  return saved;
}

void RecordTableSave(const record::Recorder& recorder, app::Prompter& prompter, std::string_view command,
                     const grid::SheetGrid& finalSheet, const fs::path& cacheFile, const fs::path& savedFile,
                     record::Pairs settings) {
  // A disabled recorder means no entry is built and nothing is counted.
  if (!recorder.Enabled()) return;
  record::Entry entry{std::string(command)};
  // The table as shown: its checksum is that of the final-score run's table
  // unless it was changed in between.
  entry.inputs.push_back({std::string(kFinalTableRole), {}, record::DigestOfSheet(finalSheet)});
  entry.settings = std::move(settings);
  const PassColumns columns = FindPassColumns(finalSheet);
  long long passers = 0;
  // Row 0 is taken as the header, so counting starts at row 1; without a pass column the loop
  // never runs and passers stays 0. A sheet of 5 rows reports 4 applicants, and an empty sheet
  // reports 0.
  for (int r = 1; r < finalSheet.RowCount() && columns.pass >= 0; ++r)
    passers += IsPassMark(finalSheet.CellView(columns.pass, r)) ? 1 : 0;
  entry.counts = {{"응시자", std::max(0, finalSheet.RowCount() - 1)}, {"합격", passers}};
  if (!cacheFile.empty()) entry.outputs.push_back({std::string(kFinalTableRole), cacheFile});
  entry.outputs.push_back({std::string(kSavedFileRole), savedFile});
  recorder.Append(entry, prompter);
}

app::SaveResult SaveGridAs(app::Prompter& prompter, const grid::SheetGrid& grid, std::string_view proposedName,
                           const app::FileWriter& xlsxWriter) {
  app::SaveWriters writers;
  // Unlike the final export, this save-as writes cell formats but not cell properties, and it also
  // offers CSV.
  writers.xls = GridWorkbookWriter(grid, std::string(kSaveAsSheetName), {.cellFormats = true, .cellProperties = false});
  writers.xlsx = xlsxWriter;
  writers.csv = GridCsvWriter(grid);
  writers.ods = xlsxWriter;
  return app::SaveFileAs(prompter, app::GridSaveAsStyle(), proposedName, writers);
}

}  // namespace kestrova::scores
