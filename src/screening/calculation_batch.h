// The period and career calculations without windows (kestrova-batch period
// and careers), by the code the evaluation sheet uses.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"
#include "text/dates.h"

namespace kestrova::screening {

inline constexpr std::string_view kPeriodBatchUsage = "period START END [--days]";
inline constexpr std::string_view kCareersBatchUsage = "careers FILE.csv [--out OUT.csv]";

// Headers of the careers file (blanks in a header are ignored; a header
// holding the word counts).
inline constexpr std::string_view kStartHeader = "시작일";
inline constexpr std::string_view kEndHeader = "종료일";
inline constexpr std::string_view kWorkFormHeader = "근무형태";
inline constexpr std::string_view kHoursHeader = "주근무시간";
inline constexpr std::string_view kLicenceHeader = "면허발급일";
inline constexpr std::string_view kTotalHeader = "총일수";
inline constexpr std::string_view kCountedHeader = "인정일수";

// period START END [--days]: the period's text (or its total of days) and a
// line break on `out`; nothing for dates that do not read or a start after
// the end. Exit code 0 either way, 2 for wrong arguments.
int RunPeriodBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The careers of a sheet (header row, then one career a row) with the
// columns 총일수 and 인정일수 filled as the evaluation sheet fills 근무일수 and
// 실제근무기간 ("731일"; empty where the sheet leaves the cell empty). The
// columns are added after the last one, or refilled when the sheet has them.
// A row's 면허발급일, when given, is its qualifying licence: the career counts
// from it when it is later than the start, and nothing when it is no date or
// after `today`. Returns the number of careers with dates. Throws
// std::runtime_error with a Korean message when a column is missing.
int AddCareerDays(grid::SheetGrid& careers, const text::Date& today);

// careers FILE.csv [--out OUT.csv]: the file with the two columns, written
// whole to OUT.csv (the program's CSV), or as UTF-8 CSV on `out` without
// --out. Exit codes: 0 done, 1 a file that cannot be read or written or
// lacks a column (a Korean message says why), 2 wrong arguments.
int RunCareersBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::screening
