// The automatic calculation of the shown evaluation sheet: age, birth-date
// eligibility with the extension earned by military service, service and
// career periods, the counted career days and the department check.
//
// One entry point, run after an applicant is shown with automatic data on,
// when the officer changes cells, before a record is saved and after cells
// are deleted. It reads the sheet, the field sheet (the selected field's
// column) and the exam year, and writes value cells and their colours only.
// It keeps nothing between runs, so running it again on an unchanged sheet
// changes nothing.
//
// Rows are found by the words of their labels, walking down the sheet; a row
// only sees what rows above it gave (the birth date before the service, the
// licence and career rows before the counted days).
#pragma once

#include <optional>
#include <string_view>

#include "grid/sheet_grid.h"
#include "screening/screening.h"
#include "text/dates.h"

namespace kestrova::screening {

inline constexpr grid::Color kProblemColor = 0xC8C8FF;      // RGB FFC8C8, light red
inline constexpr grid::Color kMovedStartColor = 0x008000;   // RGB 008000, green
inline constexpr std::string_view kFullTimeForm = "상근";
inline constexpr int kFullTimeHours = 40;

// Recalculates s.evaluation for the field s.field and the exam year; a
// licence counts when it was issued by `today`.
void CalculateSheet(Screening& s, int examYear, const text::Date& today);
// The same, today being the local date.
void CalculateSheet(Screening& s, int examYear);

// --- one career, as the sheet and the batch command count it -------------------

struct CareerEntry {
  std::string_view start;     // "근무기간(시작)"
  std::string_view end;       // "근무기간(종료)"
  std::string_view workForm;  // "근무형태": "상근" is full time
  std::string_view hours;     // "주근무시간": a whole number of hours a week
};

// What the licences say for the careers of one sheet.
struct LicenceRule {
  // There is a licence row: a career counts only from the earliest
  // qualifying licence on, and not at all without one.
  bool applies = false;
  std::optional<text::Date> earliest;
};

struct CareerDays {
  bool dated = false;     // start and end both hold "-"; otherwise the career is skipped
  bool fullTime = false;  // "상근": the hours are 40
  int hours = 0;          // as counted (a text that is no whole number, or below 0, is 0)
  int total = 0;          // days from start to end, both counted; 0 when they do not read
  bool counted = false;   // false: it counts nothing and its counted-days cell stays empty
  int countedDays = 0;
  bool startMoved = false;  // the licence date replaced the start
};

CareerDays CountCareer(const CareerEntry& career, const LicenceRule& licence);

}  // namespace kestrova::screening
