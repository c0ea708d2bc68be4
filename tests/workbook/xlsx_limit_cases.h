// Every limit of the .xlsx reader, each lowered so that a fixture crosses
// it, with words of the message that must tell it; read by the reader's test
// and by the test that reads on two threads.
#pragma once

#include <functional>
#include <vector>

#include "workbook/xlsx_reader.h"

namespace kestrova::workbook::test {

struct XlsxLimitCase {
  const char* fixture;
  std::function<void(XlsxLimits&)> lower;
  const char* says;
};

inline const std::vector<XlsxLimitCase>& XlsxLimitCases() {
  static const std::vector<XlsxLimitCase> cases = {
    // Declares 1000 bytes, inflates to 48 KiB: only counting catches it.
    {"xlsx_bad_bomb_lying.xlsx", [](XlsxLimits& l) { l.maxPartBytes = 16 << 10; }, "지나치게 커지는"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxTotalBytes = 4096; }, "모두 합쳐 지나치게 큽니다"},
    // styles.xml inflates at 5:1, the parts before it together at 4.2:1.
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.ratioCheckFrom = 4096, l.maxRatio = 4.5; },
     "압축률이 비정상적으로 높은 부분"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.ratioCheckFrom = 5000, l.maxRatio = 4; }, "모든 부분을 합쳐"},
    {"xlsx_long_attribute.xlsx", [](XlsxLimits& l) { l.maxTokenBytes = 64 << 10; }, "지나치게 긴 태그나 주석"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxStyles = 3; }, "스타일이 지나치게 많습니다"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxCellSlots = 10; }, "셀이 지나치게 많습니다"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxTextBytes = 4; }, "지나치게 긴 셀 글자"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxTotalTextBytes = 20; }, "모두 합쳐 지나치게 많습니다"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxMerges = 1; }, "병합 범위가 지나치게 많습니다"},
    {"xlsx_styled.xlsx", [](XlsxLimits& l) { l.maxSheets = 2; }, "시트가 지나치게 많습니다"},
    {"xlsx_crafted.xlsx", [](XlsxLimits& l) { l.maxTextBytes = 8; }, "지나치게 긴 글자"},  // a shared string
    // 1,048,576 rows come into being with the last cell, 16,385 cells.
    {"xlsx_hostile_far_cells.xlsx", [](XlsxLimits& l) { l.maxCellSlots = 100000; }, "셀이 지나치게 많습니다"},
    // 1000 row heights, 1000 merged ranges and 1000 column widths; without
    // any one of them 2000 entries would remain.
    {"xlsx_sheet_entries.xlsx", [](XlsxLimits& l) { l.maxCellSlots = 2000; }, "셀이 지나치게 많습니다"},
    // 1000 shared strings that no cell uses: the table itself counts.
    {"xlsx_unused_strings.xlsx", [](XlsxLimits& l) { l.maxCellSlots = 999; }, "공유 문자열이 지나치게 많습니다"},
    {"xlsx_unused_strings.xlsx", [](XlsxLimits& l) { l.maxTotalTextBytes = 10000; },
     "글자가 모두 합쳐 지나치게 많습니다"},
    {"xlsx_hostile_formats.xlsx", [](XlsxLimits& l) { l.maxFormatCodeBytes = 999; },
     "숫자 서식 코드가 지나치게 깁니다 (1000바이트, 최대 999바이트)"},
    // Font names (2000 of 10 bytes) and the format code (1000 bytes) are
    // texts too; without either one 20,000 bytes would remain.
    {"xlsx_hostile_formats.xlsx", [](XlsxLimits& l) { l.maxTotalTextBytes = 20000; },
     "글자가 모두 합쳐 지나치게 많습니다"},
  };
  return cases;
}

}  // namespace kestrova::workbook::test
