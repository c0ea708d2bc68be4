// kestrova-batch consolidate: a field's consolidated table without a window,
// for offices that script it and for outside checks.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::screening {

inline constexpr std::string_view kConsolidateBatchUsage = "consolidate YEARFOLDER FIELD [--type N] [--no-record]";

// consolidate YEARFOLDER FIELD: YEARFOLDER is a year's folder of an
// installation ("…/2025data"); the roster, field sheet and template are read
// as the year change reads them, the sheet built for FIELD as the field
// change builds it, and the field's records consolidated into
// docData[N]/FIELD/FIELD_TData.csv, as "통합파일생성" does. Unless
// --no-record, the run goes into YEARFOLDER/처리기록.csv.
int RunConsolidateBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrova::screening
