// The final-score computation without windows (kestrova-batch final).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::scores {

inline constexpr std::string_view kFinalBatchUsage =
    "final --written F [--fitness F] [--interview F] [--bonus F] [--physical F] --quota sunbalCnt.csv "
    "--out OUT.csv [--xlsx OUT.xlsx] [--full-marks 300,60,150] [--weights 50,25,25] [--subjects N] "
    "[--decimals N[,M]] [--round|--cut] [--columns C1,C2,C3,C4,C5] [--pass-columns P1,P2,P3,P4,P5] "
    "[--add-new 1,1,0] [--written-only] [--no-record]";

// final …: loads the score files (CSV, .xlsx, .xls) into the five sheets and
// maps their columns as the load buttons do, takes the places from the quota
// file, computes the final table as the final-score button does with the
// same choices, and writes it as CSV (and .xlsx with --xlsx, sheet
// "최종점수").
//
// Choices, each defaulting to the final-score tab's own:
//   --full-marks A,B,C   ManjumEdit1 … 3
//   --weights A,B,C      JumbBYSpinEdit1 … 3 (percent, 0 … 100)
//   --subjects N         GMSpin1
//   --decimals N[,M]     AdvSpinEdit2 (converted scores) [, AdvSpinEdit1 (total)], 0 … 12
//   --round | --cut      AdvComboBox2 and AdvComboBox1 (default --cut)
//   --columns …          source column per sheet, by column index; an empty
//                        entry keeps the column the mapping chose, "-" none
//   --pass-columns …     pass/fail column per sheet; empty or "-": none
//   --add-new A,B,C      JumCheckBox2, 3, 5 (1 ticked, 0 not)
//   --written-only       CheckBox3
//   --no-record          no entry in the processing record
// Unless --no-record, the run is appended to "처리기록.csv" in the folder of
// OUT.csv; a record that cannot be written is told and exits 1 (the results
// stay written).
// Exit codes: 0 done, 1 bad input (a Korean message says why), 2 wrong
// arguments.
int RunBatchFinal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The dialog filter entry the window would have had selected for a file:
// legacy workbooks (.xls) are read without formats, every other workbook
// through the sheet import.
int FilterIndexFor(const std::filesystem::path& file);

}  // namespace kestrova::scores
