// The consolidated table of a recruitment field (docGrid2, saved as
// FieldDir + code + "_TData.csv"): one column per shown row of the
// evaluation sheet, one or more lines per applicant with a record file.
//
// Rows: 0 the item labels, 1 the sub-item labels (column 0: "순번" and the
// number of applicants in the list); from 2 the applicants' lines, column 0
// the applicant's row in the list. An applicant whose record holds several
// entries in a row that takes several (licences, careers, schools) gets one
// line per entry: the first line holds every first value, each further line
// the next entry of those rows and, on the others, a copy of the identifying
// columns up to the age column.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"

namespace kestrova::screening {

inline constexpr std::string_view kTDataSuffix = "_TData.csv";
inline constexpr std::string_view kConsolidateCommand = "통합파일생성";
inline constexpr std::string_view kConsolidatedFileSuffix = "_통합파일.xlsx";
inline constexpr std::string_view kConsolidateProgressCaption = "통합파일 생성중....";

// FieldDir + code + "_TData.csv".
std::filesystem::path TDataFile(const std::filesystem::path& fieldDir, std::string_view fieldCode);

struct ConsolidationInput {
  const grid::SheetGrid& sheet;       // docGrid1 as built for the field (its shown rows make the columns)
  const grid::SheetGrid& applicants;  // StuGrid1: numbers in column 1 from row 1
  std::filesystem::path fieldDir;     // where the records are and the table goes
  std::string fieldCode;
  record::Recorder recorder{};        // records the run once the table is saved
};

struct ConsolidationResult {
  bool saved = false;  // the table file was written
  int applicants = 0;  // in the list
  int records = 0;     // applicants with a record file
  int lines = 0;       // table lines below the two header rows
  std::filesystem::path file;
};

// Builds only the two header rows of the table for the sheet (merges
// included); the table is emptied first.
void BuildTableHeader(const grid::SheetGrid& sheet, int applicantCount, grid::SheetGrid& table);

// The whole consolidation into `table`, then the table saved (replacing the
// old file) and the run recorded. With no field the table has its header
// rows only and is still saved. A record that cannot be read, or a table
// that cannot be saved, is reported and leaves the old table file as it was
// (saved stays false).
ConsolidationResult ConsolidateField(const ConsolidationInput& input, grid::SheetGrid& table, app::Prompter& prompter);

}  // namespace kestrova::screening
