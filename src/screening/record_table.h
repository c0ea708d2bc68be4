// The consolidated table of a field's records (TData) as the page "서류전형
// 평가표 검색" shows it, and the merge-back that turns such a table into
// record files again.
//
// Table layout: column 0 "순번" over the number of applicants, then one
// column per shown row of the evaluation sheet with its item label in row 0
// and its sub-item label in row 1. From row 2, one line per applicant, or
// several when the record holds several entries of a licence, career or
// school: line k of an applicant holds value column 3 + k of those rows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kTableFallbackName = "TData.csv";  // read when the field's own is missing
inline constexpr std::string_view kTableFilter = "CSV파일(TData.CSV)|*TData.csv";
inline constexpr std::string_view kMergeDoneText = "개의 데이터를 처리 하였습니다.";
inline constexpr std::string_view kMergeBackCommand = "통합파일 병합";
inline constexpr std::string_view kTableRole = "통합파일";
inline constexpr std::string_view kBackupPrefix = "backup-";
inline constexpr std::string_view kNoMatchingRowsMessage =
    "통합파일의 항목이 평가표에 없습니다. 모집분야와 통합파일을 확인하세요.";

// --- the search page ---------------------------------------------------------------

// The table file of a field: the merge-back's file when it is given and
// exists; else FieldDir + code + "_TData.csv", else FieldDir + "TData.csv".
// Empty when none exists (or no field is given). Throws
// app::InvalidNameError when the code cannot name a folder.
std::filesystem::path FindRecordTable(const app::Workspace& workspace, std::string_view fieldCode,
                                      const std::filesystem::path& mergeFile = {});

// Reads a table file into `table`: columns fitted, at least three rows, the
// two header rows fixed, and the header look of StyleRecordTable. A file
// that cannot be read is reported and leaves the table 2 x 2; returns
// whether it was read.
bool LoadRecordTable(grid::SheetGrid& table, const std::filesystem::path& file, app::Prompter& prompter,
                     const grid::SheetGrid::TextMeasure& measure);

// Every column whose row-1 text holds "적합" yellow; each run of adjacent
// columns with equal row-0 texts merged across row 0; a single column whose
// row-0 and row-1 texts are equal merged over both header rows.
void StyleRecordTable(grid::SheetGrid& table);

// An empty page: 2 x 2 (no table) or 3 rows (before a load).
void ResetRecordTable(grid::SheetGrid& table, int rows);

// --- merge-back -------------------------------------------------------------------

struct MergeBackRequest {
  std::filesystem::path fieldDir;
  std::string fieldCode;            // for the processing record
  std::filesystem::path tableFile;  // the table the lines come from
  // "YYYYMMDD-HHMMSS" of the backup folder; the local time when empty.
  std::string stamp{};
  record::Recorder recorder{};
};

struct MergeBackResult {
  int written = 0;
  // Applicants with more lines than the sheet has value columns: the lines
  // that do not fit are not written.
  int surplus = 0;
  std::vector<std::string> refused;  // numbers that cannot name a file
  std::vector<std::string> failed;   // records that could not be written
  // Where the replaced records were copied; empty when none was replaced.
  std::filesystem::path backupFolder;
  // Nothing was written: the backup failed, or the table names no row of
  // the sheet.
  bool stopped = false;
};

// Writes a record per applicant of the table, built on the current sheet:
// the sheet's value cells emptied, line k of the applicant into value column
// 3 + k of every row whose key (item "_" sub-item, blanks kept, letter case
// ignored) heads a table column, merged cells left alone; the applicant's
// number drawn blue in the list. Records about to be replaced are first
// copied into FieldDir + "backup-YYYYMMDD-HHMMSS/". The sheet is left with
// empty values. Reports the count (and what was surplus, refused or backed
// up) and enters the run in the processing record.
MergeBackResult MergeBack(Screening& s, const grid::SheetGrid& table, const MergeBackRequest& request,
                          app::Prompter& prompter);

// The final message of a merge-back.
std::string MergeBackMessage(const MergeBackResult& result);

}  // namespace kestrova::screening
