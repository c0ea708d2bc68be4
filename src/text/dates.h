// Dates as officers type them into cells, and as the program writes them:
// "YYYY-MM-DD".
//
// A typed date is read strictly first (year, month and day separated by "-");
// when that fails it is repaired the way the evaluation sheet has always done
// it: eight digits are split into year, month and day ("20240105" ->
// "2024-01-05"), and a short text with dashes keeps only the parts that can
// be a year (above 1900), a month and a day ("2024-1-5" -> "2024-01-05").
//
// Two-digit years follow one fixed century rule everywhere (typed dates and
// six-digit birth dates): 00 to 50 are 2000 to 2050, 51 to 99 are 1951 to
// 1999.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::text {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  auto operator<=>(const Date&) const = default;
};

// Whether the day exists in the Gregorian calendar (years 1 to 9999).
bool IsValidDate(int year, int month, int day);

// 0..50 -> 2000..2050, 51..99 -> 1951..1999.
int ExpandTwoDigitYear(int twoDigits);

// Year, month and day separated by "-": a year of four digits (or of two, by
// the century rule), month and day of one or two digits, a day that exists.
// Nothing else is accepted (no blanks, no other separators).
std::optional<Date> ParseDate(std::string_view text);

// Eight characters without "-" become characters 1-4, "-", 5-6, "-", 7-8.
// Returns whether the text was rewritten. Characters, not bytes.
bool SplitEightCharacters(std::string& text);

// The strict reading, then the repair: eight characters are split as above;
// otherwise a text shorter than ten characters that holds "-" is rebuilt from
// its leading integer (kept, as four digits, only when above 1900), the
// integer after the first "-" (kept as "-MM" only when 1 to 12) and the
// integer after the next "-" (kept as "-DD" only when 1 to 31), and read
// again. The text keeps its rewritten form whether or not it then reads.
std::optional<Date> ParseDateWithRepair(std::string& text);

// "YYYY-MM-DD".
std::string FormatDate(const Date& date);

// Days since 1970-01-01 (negative before it) in the proleptic Gregorian
// calendar, and back. Periods and date shifts count with these.
long long DayNumber(const Date& date);
Date DateFromDayNumber(long long days);

// Today's date in the local time zone.
Date Today();

// A birth date of six digits is YYMMDD and comes back as "YYYY-MM-DD" by the
// century rule (991231 -> 1999-12-31, 501231 -> 2050-12-31); any other text
// comes back as it is.
std::string ExpandBirthDate(std::string_view text);

// The number of characters of a UTF-8 text.
int CharacterCount(std::string_view text);

}  // namespace kestrova::text
