/*
 * Measures the span between two dates, counting both end days, as whole years of 365 days followed
 * by months and days, and formats the result. MeasurePeriod gets the total and the years from day
 * numbers. Anniversary then finds the date in the end's month from which the leftover days are
 * counted. MeasurePeriod carries full months of days into months and twelve months into a year,
 * and PeriodText prints the result.
 */
#include "screening/period.h"

#include <algorithm>
#include <charconv>

namespace kestrova::screening {
namespace {

void AppendNumber(std::string& out, long long value) {
  char buf[24];
  // 24 characters hold any long long, sign included, so the conversion cannot run out of room.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// Where the months and days are counted to: the day of the anchor in the
// month of the end (or the month before it), with the table's month ends.
text::Date Anniversary(const text::Date& anchor, const text::Date& end) {
  int year = end.year;
  int month = end.month;
  int day = anchor.day;
  // The anchor's day has not yet come in the end's month, so the count starts in the month before.
  // Jan 31 to Mar 15 gives Feb 28: a 31st becomes that month's table length, and a 30th in
  // February becomes 28.
  if (anchor.day > end.day) {
    if (month == 1) {
      month = 12;
      --year;
    } else {
      --month;
    }
    if (anchor.day == 31) {
      day = TableMonthLength(month);
    } else if (month == 2 && anchor.day >= 30) {
      day = 28;
    }
  }
  // February 29 outside a leap year falls back to 28, and any other impossible date gives the end
  // itself.
  if (!text::IsValidDate(year, month, day) && month == 2 && day > 28) day = 28;
  return text::IsValidDate(year, month, day) ? text::Date{year, month, day} : end;
}

}  // namespace

int TableMonthLength(int month) {
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 ? kLengths[month - 1] : 0;
}

Period MeasurePeriod(const text::Date& start, const text::Date& end) {
  Period p;
  const long long first = text::DayNumber(start);
  const long long last = text::DayNumber(end);
  if (first > last) return p;
  p.valid = true;
  // Both ends count, so the same day on both sides gives total 1. A start after the end has
  // already returned the default, invalid Period.
  p.total = static_cast<int>(last - first + 1);
  p.years = p.total / 365;
  if (p.total % 365 == 0) return p;

  // For 2020-01-01 to 2021-03-15: total 440, years 1, and anchorDay first + 366, which is
  // 2021-01-01. Anniversary then gives 2021-03-01, so months 2 and days 15.
  const long long anchorDay = p.years == 0 ? first : first + 365LL * p.years + 1;
  // A remainder of one day ends here. Total 366 gives anchorDay first + 366, one past last, so
  // months and days stay 0.
  if (anchorDay > last) return p;
  const text::Date anchor = text::DateFromDayNumber(anchorDay);

  // Both ends on the last day of their months (by the table) but on
  // different days: whole months, nothing left over.
  const bool monthEnds = anchor.day != end.day && anchor.day == TableMonthLength(anchor.month) &&
                         end.day == TableMonthLength(end.month);
  const text::Date anniversary = monthEnds ? end : Anniversary(anchor, end);
  // Keeps the month difference within 0 to 11 across a year end: anchor November and anniversary
  // February give (-9 % 12 + 12) % 12 = 3.
  p.months = ((anniversary.month - anchor.month) % 12 + 12) % 12;
  if (!monthEnds) p.days = static_cast<int>(std::max(1LL, last - text::DayNumber(anniversary) + 1));
  // Days that fill the anniversary's table month become one more month, and a twelfth month
  // becomes a year.
  if (p.days >= TableMonthLength(anniversary.month)) {
    p.days = 0;
    if (++p.months == 12) {
      p.months = 0;
      ++p.years;
    }
  }
  return p;
}

Period MeasurePeriod(std::string_view start, std::string_view end) {
  std::string s(start), e(end);
  // The parser takes writable strings, so the views are copied first. If either text gives no
  // date, the result is the default, invalid Period.
  const auto from = text::ParseDateWithRepair(s);
  const auto to = text::ParseDateWithRepair(e);
  if (!from || !to) return {};
  return MeasurePeriod(*from, *to);
}

std::string PeriodText(const Period& period, PeriodMode mode) {
  std::string out;
  // An invalid period prints as an empty string. Days mode prints the total alone, e.g. "440", and
  // the full form reads e.g. 1년2월15일(총일수:440일).
  if (!period.valid) return out;
  if (mode == PeriodMode::Days) {
    AppendNumber(out, period.total);
    return out;
  }
  out.reserve(48);
  AppendNumber(out, period.years);
  out += "년";
  AppendNumber(out, period.months);
  out += "월";
  AppendNumber(out, period.days);
  out += "일(총일수:";
  AppendNumber(out, period.total);
  out += "일)";
  return out;
}

}  // namespace kestrova::screening
