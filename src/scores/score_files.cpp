/*
 * Fills the score book's five sheets from score files and keeps a CSV copy of each under the
 * working folder's Temp, so work can resume. A load empties the sheet, picks a reader by extension
 * and dialog filter, maps the columns through MapScoreColumns and then caches the result.
 * Restoring reads those copies back and maps them again. Reader exceptions are caught as
 * std::exception and shown through the prompter as warnings, so callers get false or read = false
 * instead of an exception.
 */
#include "scores/score_files.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "text/strings.h"
#include "workbook/excel_session.h"
#include "workbook/grid_import.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCaption = "확인";

void Warn(app::Prompter& prompter, const std::string& text) {
  prompter.Message(text, kCaption, app::Prompter::Icon::Warning);
}

std::string ReadFailure(const fs::path& file, const std::exception& e) {
  return "파일을 읽지 못했습니다: " + file.filename().string() + "\n\n" + e.what();
}

void ReportProblems(const ScoreMapping& mapping, app::Prompter& prompter) {
  for (const std::string& problem : mapping.problems) Warn(prompter, problem);
}

bool IsCsvName(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-casing lets ".csv" and ".Csv" match, and any extension containing those three letters
  // counts as CSV.
  return ext.find("CSV") != std::string::npos;
}

bool IsFile(const fs::path& file) {
  std::error_code ec;
  // The error_code overload never throws, so a path that cannot be checked counts as missing, just
  // like an empty one.
  return !file.empty() && fs::exists(file, ec);
}

}  // namespace

std::string SheetGridName(int n) { return "AdvGrid" + std::to_string(n); }

fs::path CachedSheetPath(const fs::path& docDataDir, std::string_view gridName) {
  return docDataDir / kTempFolderName / (std::string(gridName) + ".csv");
}

void EmptySheet(grid::SheetGrid& sheet) {
  sheet.Clear();
  sheet.SetRowCount(2);
  sheet.SetColCount(2);
  // Fixed rows and columns above 1 drop to 1, so cell (1, 1) stays a normal cell; a sheet with
  // none keeps none.
  sheet.SetFixedRows(std::min(sheet.FixedRows(), 1));
  sheet.SetFixedCols(std::min(sheet.FixedCols(), 1));
}

WorkbookImport SessionWorkbookImport(app::Prompter& prompter) {
  // The returned function keeps a reference to the prompter, so the prompter must outlive it; each
  // call opens its own session.
  return [&prompter](grid::SheetGrid& grid, const fs::path& file) {
    workbook::ExportOptions options;
    options.transferMode = 0;
    workbook::ExcelSession session(prompter, options);
    return session.ImportSheet(grid, file, -1, kXlsxStopText);
  };
}

ScoreFileLoad LoadScoreFile(ScoreBook& book, const fs::path& file, int n, int filterIndex, const fs::path& docDataDir,
                            const WorkbookImport& importWorkbook, app::Prompter& prompter) {
  ScoreFileLoad result;
  // A sheet number outside 1 to kScoreSheetCount reads nothing and returns read false with
  // rowCount 0.
  if (n < 1 || n > kScoreSheetCount) return result;
  grid::SheetGrid& sheet = book.sheets[static_cast<std::size_t>(n - 1)];
  if (IsFile(file)) {
    try {
      if (IsCsvName(file)) {
        for (const std::string& warning : sheet.LoadFromCSV(file).warnings) Warn(prompter, warning);
      } else if (filterIndex == kXlsFilterIndex) {
        workbook::XLSImport(sheet, file, 0, {.importCellFormats = false, .importCellProperties = false});
      } else {
        // The workbook import gets an emptied grid. A missing importer or a negative result
        // returns unread and unmapped.
        EmptySheet(sheet);
        if (!importWorkbook || importWorkbook(sheet, file) < 0) {
          result.rowCount = sheet.RowCount();
          return result;
        }
      }
    } catch (const std::exception& e) {
      Warn(prompter, ReadFailure(file, e));
      result.rowCount = sheet.RowCount();
      return result;
    }
  }
  // A missing file also reaches this point, so the sheet is mapped as it stands.
  result.read = true;
  result.mapping = MapScoreColumns(book, n, docDataDir);
  ReportProblems(*result.mapping, prompter);
  result.rowCount = sheet.RowCount();
  return result;
}

ScoreFileLoad LoadAndCacheScoreFile(ScoreBook& book, const fs::path& file, int n, int filterIndex,
                                    const fs::path& docDataDir, const WorkbookImport& importWorkbook,
                                    app::Prompter& prompter) {
  if (n < 1 || n > kScoreSheetCount) return {};
  grid::SheetGrid& sheet = book.sheets[static_cast<std::size_t>(n - 1)];
  // Emptying first means a missing file leaves an empty sheet. Because that still counts as read,
  // the empty sheet is what gets cached.
  EmptySheet(sheet);
  ScoreFileLoad result = LoadScoreFile(book, file, n, filterIndex, docDataDir, importWorkbook, prompter);
  if (result.read) CacheSheet(sheet, SheetGridName(n), docDataDir, prompter);
  return result;
}

bool CacheSheet(const grid::SheetGrid& sheet, std::string_view gridName, const fs::path& docDataDir,
                app::Prompter& prompter) {
  // Without a working folder the copy would land wherever the process
  // happens to run.
  if (docDataDir.empty()) return false;
  const fs::path file = CachedSheetPath(docDataDir, gridName);
  try {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    sheet.SaveToCSV(file);
    return true;
  } catch (const std::exception& e) {
    Warn(prompter, "불러온 자료를 임시 폴더에 저장하지 못했습니다. 프로그램을 다시 열면 이 자료는 복원되지 않습니다.\n\n" +
                       std::string(e.what()));
    return false;
  }
}

RestoredSheets RestoreScoreSheets(ScoreBook& book, const fs::path& docDataDir, bool sync, app::Prompter& prompter) {
  RestoredSheets restored;
  // The quota table is emptied first because only sheet 1's mapping rebuilds it; without a cached
  // sheet 1, the old groups would otherwise stay. Every sheet is emptied even without sync.
  EmptySheet(book.quota);
  for (int n = 1; n <= kScoreSheetCount; ++n) {
    grid::SheetGrid& sheet = book.sheets[static_cast<std::size_t>(n - 1)];
    EmptySheet(sheet);
    if (!sync || docDataDir.empty()) continue;
    const fs::path file = CachedSheetPath(docDataDir, SheetGridName(n));
    if (!IsFile(file)) continue;
    try {
      // Unlike in LoadScoreFile, the CSV warnings of a restore are not shown.
      sheet.LoadFromCSV(file);
    } catch (const std::exception& e) {
      Warn(prompter, ReadFailure(file, e));
      continue;
    }
    restored.mappings[static_cast<std::size_t>(n - 1)] = MapScoreColumns(book, n, docDataDir);
    ReportProblems(*restored.mappings[static_cast<std::size_t>(n - 1)], prompter);
  }
  return restored;
}

bool RestoreFinalSheet(ScoreBook& book, const fs::path& docDataDir, bool sync, app::Prompter& prompter) {
  EmptySheet(book.finalSheet);
  if (!sync || docDataDir.empty()) return false;
  const fs::path file = CachedSheetPath(docDataDir, kFinalSheetName);
  if (!IsFile(file)) return false;
  try {
    book.finalSheet.LoadFromCSV(file);
    return true;
  } catch (const std::exception& e) {
    Warn(prompter, ReadFailure(file, e));
    return false;
  }
}

ColumnBox CopyAdjustedSheet(ScoreBook& book, int choice) {
  ColumnBox box;
  // Any other choice, the workbook entry at 0 included, returns an empty box and leaves sheet 1
  // untouched.
  if (choice != kAdjustedMen && choice != kAdjustedWomen) return box;
  const grid::SheetGrid& from = book.adjusted[choice == kAdjustedMen ? 2 : 3];
  grid::SheetGrid& to = book.sheets[0];
  EmptySheet(to);
  to.SetColCount(from.ColCount());
  to.SetRowCount(from.RowCount());
  for (int r = 0; r < from.RowCount(); ++r)
    for (int c = 0; c < from.ColCount(); ++c)
      if (const std::string_view text = from.CellView(c, r); !text.empty()) to.SetCells(c, r, text);
  // Only the fixed rows are copied; fixed columns stay at most 1, as EmptySheet left them.
  to.SetFixedRows(from.FixedRows());

  const int headerRow = std::max(from.FixedRows() - 1, 0);
  for (int c = 0; c < from.ColCount(); ++c) {
    const std::string header = text::RemoveBlanks(from.CellView(c, headerRow));
    box.items.push_back({ColumnCaption(c, header), c});
    // Blanks are removed first, so "평 균" also matches; the loop overwrites the choice, so the last
    // match wins.
    if (header.starts_with("평균")) box.selected = c;
  }
  return box;
}

bool LoadWorkbookValues(grid::SheetGrid& sheet, const fs::path& file, app::Prompter& prompter) {
  try {
    workbook::LoadFromXLS(sheet, file);
    return true;
  } catch (const std::exception& e) {
    Warn(prompter, ReadFailure(file, e));
    return false;
  }
}

}  // namespace kestrova::scores
