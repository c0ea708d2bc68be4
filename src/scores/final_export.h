// Taking the final table out of the program: as a workbook for the
// examination office, and the save-as routine every list export shares,
// with the grid's own XLS and CSV writers. The export window's XLSX writer
// is a window and comes from the caller.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/prompter.h"
#include "app/save_as.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "workbook/grid_export.h"

namespace kestrova::scores {

inline constexpr std::string_view kFinalExportSheetName = "최종점수";
// The sheet name the save-as routine writes.
inline constexpr std::string_view kSaveAsSheetName = "Sheet1";

// The proposed name of the export: type-box text + "_최종점수(" + YYYYMMDD +
// ").xlsx", for example "공채_최종점수(20240305).xlsx".
std::string FinalExportFileName(std::string_view typeText, std::chrono::year_month_day day);

// DocDataDir + "Temp/TJumGrid.csv": the final table kept for the next start.
std::filesystem::path FinalSheetCachePath(const std::filesystem::path& docDataDir);
// Saves the final table there, creating "Temp" (and the folders above it).
// Nothing happens while no year is chosen (docDataDir empty). A failure is
// reported through the prompter and gives false; the table in memory and an
// older cached file stay as they were.
bool SaveFinalSheetCache(app::Prompter& prompter, const grid::SheetGrid& finalSheet,
                         const std::filesystem::path& docDataDir);

// The grid as the only sheet of a new workbook (a file already there is
// replaced whole once the new one is written, never merged into).
app::FileWriter GridWorkbookWriter(const grid::SheetGrid& grid, std::string sheetName,
                                   workbook::GridExportOptions options);
// The grid in the program's CSV format.
app::FileWriter GridCsvWriter(const grid::SheetGrid& grid);

// The final table's export (AdvToolButton7, also AdvToolButton25):
//  1. the table is cached (SaveFinalSheetCache; a failure is reported and the
//     export goes on);
//  2. FinalExportStyle with the name FinalExportFileName(typeText, today);
//  3. XLSX and ODS through xlsxWriter (the export window, which writes the
//     format the name asks for; its "취소" ends quietly), XLS through the grid's writer with cell formats and cell properties,
//     both as the sheet "최종점수";
//  4. a saved export is appended to the recorder's processing record.
app::SaveResult ExportFinalSheet(app::Prompter& prompter, const grid::SheetGrid& finalSheet,
                                 const std::filesystem::path& docDataDir, std::string_view typeText,
                                 std::chrono::year_month_day today, const app::FileWriter& xlsxWriter,
                                 const record::Recorder& recorder = {});

// Records a result that left the program as a file (the export, a pass
// list): the final table as input (its checksum), the cached table (when
// cacheFile is given) and the saved file as outputs, with the number of
// applicants and passers.
void RecordTableSave(const record::Recorder& recorder, app::Prompter& prompter, std::string_view command,
                     const grid::SheetGrid& finalSheet, const std::filesystem::path& cacheFile,
                     const std::filesystem::path& savedFile, record::Pairs settings);

// The save-as routine shared by the list exports (grid, proposed name; the
// export method is the caller's xlsxWriter's business, which also writes
// ODS): GridSaveAsStyle, XLS
// through the grid's writer with cell formats and without cell properties,
// CSV in the program's format, all as the sheet "Sheet1".
app::SaveResult SaveGridAs(app::Prompter& prompter, const grid::SheetGrid& grid, std::string_view proposedName,
                           const app::FileWriter& xlsxWriter);

}  // namespace kestrova::scores
