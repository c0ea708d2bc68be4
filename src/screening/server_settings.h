// The server's table of which requirements apply to which recruitment field,
// applied to the field sheet (AdvGrid11): row 0 field names from column 1,
// column 0 requirement names from row 1, "Y" where a requirement applies.
//
// Names are matched loosely, since the server writes them its own way: a
// field by its code without the digits before "-" (03-일반 is 일반, letter
// case ignored), a requirement by its label without spaces and cut before
// "(" (응시요건자격 (면허) is 응시요건자격).
#pragma once

#include <string>
#include <string_view>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "screening/screening.h"

namespace kestrova::screening {

inline constexpr std::string_view kServerSettingsFilter = "CSV파일(csv)|*.csv";
inline constexpr std::string_view kServerSettingsQuestion = "옵션 설정이 완료 되었습니다.\n저장 하시겠습니까?";
inline constexpr grid::Color kServerMarkColor = 0xFFE8E8;  // RGB E8E8FF, light blue

// 03-일반 -> 일반; a code without "-" stays whole.
std::string_view ServerFieldName(std::string_view fieldCode);
// Spaces removed, cut before the first "(".
std::string ServerRequirementName(std::string_view label);

// Applies the server table to the field sheet: for every matching field and
// requirement the box is ticked when the server cell holds "Y" and unticked
// otherwise (rows without boxes keep their state), and the cell is marked
// light blue. Returns the number of cells marked.
int ApplyServerSettings(grid::SheetGrid& fields, const grid::SheetGrid& server);

enum class ServerSettingsOutcome { Cancelled, Applied, SaveRequested };

// "서버 설정 불러오기": asks for the CSV file, loads it into the scratch
// sheet, applies it and asks whether to save. A file that cannot be read is
// reported and changes nothing. The save itself is the field page's.
ServerSettingsOutcome LoadServerSettings(Screening& s, app::Prompter& prompter);

}  // namespace kestrova::screening
