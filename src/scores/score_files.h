// Score files into the score sheets: reading CSV, legacy and XML workbooks,
// the cached copies in the year's "Temp" folder that let work resume after a
// restart, the adjusted-score pages offered in place of a written-test file,
// and the plain workbook loaders of the menu.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/prompter.h"
#include "scores/score_book.h"
#include "scores/score_mapping.h"

namespace kestrova::scores {

inline constexpr std::string_view kScoreFileFilter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods";
inline constexpr int kXlsFilterIndex = 1;
inline constexpr int kXlsxFilterIndex = 2;
// XML workbooks: the first 15 rows (the header block) are read cell by cell
// with their merges, the rest as values.
inline constexpr std::string_view kXlsxStopText = "15";
inline constexpr std::string_view kTempFolderName = "Temp";
inline constexpr std::string_view kFinalSheetName = "TJumGrid";

// The written-test loader's question once adjusted scores exist.
inline constexpr std::string_view kAdjustedChoicePrompt = "불러올 자료를 선택 하세요!";
inline constexpr std::array<std::string_view, 3> kAdjustedChoices = {"엑셀파일", "남", "여"};
inline constexpr int kAdjustedMen = 1;    // JumGrid3
inline constexpr int kAdjustedWomen = 2;  // JumGrid4

// "AdvGrid1" … "AdvGrid5".
std::string SheetGridName(int n);
// docDataDir/Temp/<name>.csv
std::filesystem::path CachedSheetPath(const std::filesystem::path& docDataDir, std::string_view gridName);

// Empties a sheet the program's way: no texts, 2 x 2 cells. Fixed rows and
// columns shrink with it so that a cell stays below and right of them.
void EmptySheet(grid::SheetGrid& sheet);

// Reads sheet `sheetNumber` (-1: the user picks when there are several
// visible sheets) of an XML workbook into the grid; rows read, or -1 when it
// was refused (the reader has said why) or the user cancelled.
using WorkbookImport = std::function<int(grid::SheetGrid& grid, const std::filesystem::path& file)>;
// The import without a window: whole-sheet transfer, first visible sheet.
WorkbookImport SessionWorkbookImport(app::Prompter& prompter);

struct ScoreFileLoad {
  // The file was read to its end (or there was none to read) and the sheet
  // mapped. False: it was refused, cancelled or broke off; the sheet holds
  // what was read, the user was told.
  bool read = false;
  int rowCount = 0;
  std::optional<ScoreMapping> mapping;
};

// Loads a file into sheet n and maps it. The type follows the file name and
// the dialog's filter entry: a name with "CSV" in its extension is CSV; else
// entry 1 (XLS) reads the workbook without formats and cell properties, any
// other entry goes through importWorkbook. A missing file (or an empty name)
// reads nothing and only maps the sheet as it is.
ScoreFileLoad LoadScoreFile(ScoreBook& book, const std::filesystem::path& file, int n, int filterIndex,
                            const std::filesystem::path& docDataDir, const WorkbookImport& importWorkbook,
                            app::Prompter& prompter);

// The load button's work once a file is chosen: empty the sheet, load and
// map it, and cache it as Temp/AdvGrid<n>.csv. A file that was not read
// leaves the cached copy of the last good load alone.
ScoreFileLoad LoadAndCacheScoreFile(ScoreBook& book, const std::filesystem::path& file, int n, int filterIndex,
                                    const std::filesystem::path& docDataDir, const WorkbookImport& importWorkbook,
                                    app::Prompter& prompter);

// Saves a sheet as docDataDir/Temp/<gridName>.csv (creating Temp). False
// (and the user told) when it could not be saved; false without a word when
// there is no working folder.
bool CacheSheet(const grid::SheetGrid& sheet, std::string_view gridName, const std::filesystem::path& docDataDir,
                app::Prompter& prompter);

// Restoring after a year or type change: the quota table and every score
// sheet are emptied; with sync, each sheet with a cached copy is loaded from
// it and mapped. mappings[n - 1] holds the mapping of each restored sheet.
struct RestoredSheets {
  std::array<std::optional<ScoreMapping>, kScoreSheetCount> mappings;
};
RestoredSheets RestoreScoreSheets(ScoreBook& book, const std::filesystem::path& docDataDir, bool sync,
                                  app::Prompter& prompter);
// The final sheet likewise, from Temp/TJumGrid.csv; true when it was loaded.
bool RestoreFinalSheet(ScoreBook& book, const std::filesystem::path& docDataDir, bool sync, app::Prompter& prompter);

// Puts the adjusted-score page for men (kAdjustedMen, JumGrid3) or women
// (kAdjustedWomen, JumGrid4) in place of the written-test sheet: same
// cells, columns and fixed rows. Returns the written test's source box: a
// caption per column from the page's last header row, the last column whose
// header starts with "평균" chosen.
ColumnBox CopyAdjustedSheet(ScoreBook& book, int choice);

// The menu's workbook loaders: the active sheet's values, nothing mapped or
// cached. False when the file could not be read (the user was told; the
// sheet is as it was).
bool LoadWorkbookValues(grid::SheetGrid& sheet, const std::filesystem::path& file, app::Prompter& prompter);

}  // namespace kestrova::scores
