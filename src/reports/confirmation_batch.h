// Career confirmations as PDF files without windows (kestrova-batch career-pdf).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::reports {

inline constexpr std::string_view kCareerPdfBatchUsage = "career-pdf TABLE.csv OUTDIR [--year YYYY] [--forms DIR]";

// career-pdf TABLE OUTDIR: the consolidated table of a field (its
// "<field>_TData.csv") into one PDF per company in OUTDIR, as the window's
// "근무경력 확인서 저장" writes them, with the form Report02.xls (and its
// options) and the print settings of --forms (default: the installation's
// ini/ folder, or the bundled one while that has no form). --year gives the year of the date line (default this year).
// The PDFs appear together or not at all. Exit codes: 0 done, 1 bad input or
// a file not writable (a Korean message says why), 2 wrong arguments.
int RunCareerPdfBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::reports
