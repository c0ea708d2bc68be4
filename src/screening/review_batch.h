// The document review summary without windows (kestrova-batch review-report).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::screening {

inline constexpr std::string_view kReviewBatchUsage =
    "review-report YEARFOLDER OUT.xlsx [--region TEXT] [--template FILE]";

// review-report YEARFOLDER OUT.xlsx: the summary of the year folder's field
// tables (YEARFOLDER/docData/<code>/<code>_TData.csv, codes in sorted order,
// as the field list orders them) on the template, written whole to OUT.xlsx
// as the grid's workbook export with its look. The year is the digits that
// begin the folder's name ("2025data"); the region is the installation's
// (the project name in YEARFOLDER/../ini/ZQwin.ini) unless --region gives
// one; the template is YEARFOLDER/../ini/documentInfo/docReport.xls unless
// --template names one. Exit codes: 0 done, 1 a folder, template or table
// that cannot be read or an output that cannot be written (a Korean message
// says why; nothing is written), 2 wrong arguments.
int RunReviewReportBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::screening
