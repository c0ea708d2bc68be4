// What one workbook read may hold, shared by the .xls and .xlsx readers.
// Every model entry (cell slot, row, row height, column setting, merged
// range, shared string) and every text byte of the file counts here, so
// that memory follows what the file holds, whatever it claims.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/workbook.h"

namespace kestrova::workbook {

class ReadBudget {
 public:
  ReadBudget(std::uint64_t maxSlots, std::uint64_t maxTextBytes) : maxSlots_(maxSlots), maxText_(maxTextBytes) {}

  // n more entries; what names them in the message ("시트 'A'의 셀이").
  void Slots(std::uint64_t n, const std::string& what) {
    slots_ += n;
    if (slots_ > maxSlots_)
      throw WorkbookError("엑셀 파일을 읽을 수 없습니다: " + what +
                          " 지나치게 많습니다 (셀, 행, 열, 병합 범위, 공유 문자열을 합쳐 최대 " +
                          std::to_string(maxSlots_) + "칸)");
  }
  void Text(std::uint64_t bytes) {
    text_ += bytes;
    if (text_ > maxText_)
      throw WorkbookError(
          "엑셀 파일을 읽을 수 없습니다: 셀 글자가 모두 합쳐 지나치게 많습니다 (공유 문자열, 서식 코드, 글꼴 이름과 "
          "합쳐 최대 " +
          std::to_string(maxText_) + "바이트)");
  }

 private:
  std::uint64_t maxSlots_, maxText_;
  std::uint64_t slots_ = 0;
  std::uint64_t text_ = 0;
};

}  // namespace kestrova::workbook
