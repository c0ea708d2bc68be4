// The length of a period between two typed dates, as the evaluation sheet
// shows military service and careers: the total of days with both ends
// counted, and a text of years, months and days.
//
// The years are whole blocks of 365 days; months and days are then counted
// from an anchor one day past those blocks, with a fixed month table in
// which February always has 28 days. Offices compare these texts with the
// ones they have always issued, so the rules below are kept day for day,
// including where they differ from a calendar difference.
#pragma once

#include <string>
#include <string_view>

#include "text/dates.h"

namespace kestrova::screening {

enum class PeriodMode {
  Days,  // "912"
  Text,  // "2년6월0일(총일수:912일)"
};

struct Period {
  bool valid = false;  // both dates read and the start not after the end
  int total = 0;       // days from start to end, both counted; 0 when not valid
  int years = 0;
  int months = 0;      // 0 to 11
  int days = 0;        // 0 to 30
  bool operator==(const Period&) const = default;
};

// The month table: 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31.
int TableMonthLength(int month);

// Both dates exist; a start after the end gives an invalid period.
Period MeasurePeriod(const text::Date& start, const text::Date& end);
// The texts are read with the repair of typed dates (on copies).
Period MeasurePeriod(std::string_view start, std::string_view end);

// The period's text in a mode; empty when the period is not valid.
std::string PeriodText(const Period& period, PeriodMode mode);
inline std::string PeriodText(std::string_view start, std::string_view end, PeriodMode mode) {
  return PeriodText(MeasurePeriod(start, end), mode);
}

}  // namespace kestrova::screening
