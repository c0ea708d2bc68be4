/*
 * Reads typed dates strictly as year-month-day with dashes and, when that fails, repairs the text
 * in place and reads it again. The repair either splits eight dash-free characters or rebuilds a
 * short dashed text from its integers. The file also formats dates and converts them to and from a
 * day count relative to 1970-01-01. It expands six-digit birth dates, and every two-digit year
 * goes through ExpandTwoDigitYear. Character counts come from CharacterStarts, which treats each
 * byte that is not a UTF-8 continuation byte as one character.
 */
#include "text/dates.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace kestrova::text {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of one to `maxDigits` digits, or nothing.
std::optional<int> Digits(std::string_view part, std::size_t minDigits, std::size_t maxDigits) {
  // The length is checked before any digit is read, so an empty part fails whenever minDigits is
  // above zero. The callers allow at most four digits, so int cannot overflow.
  if (part.size() < minDigits || part.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (const char c : part) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The integer that starts at `from` (digits only); nothing when none does.
// Long runs read as a large number, which no part keeps.
std::optional<long long> IntegerAt(std::string_view text, std::size_t from) {
  if (from >= text.size() || !IsDigit(text[from])) return std::nullopt;
  long long value = 0;
  // The loop keeps consuming digits after the value reaches 10^9 but stops multiplying, so a long
  // run cannot overflow.
  for (std::size_t i = from; i < text.size() && IsDigit(text[i]); ++i)
    if (value < 1000000000LL) value = value * 10 + (text[i] - '0');
  return value;
}

// Byte offsets where each character of a UTF-8 text starts.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

std::string TwoDigits(long long value) {
  char buf[8];
  // A one-digit value is zero-padded, so 5 becomes "05".
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(value));
  return buf;
}

// The repair of a short text with dashes: only the parts that can be what
// their place says survive.
std::string RebuildDashed(std::string_view text) {
  std::string out;
  if (const auto year = IntegerAt(text, 0); year && *year > 1900) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04lld", *year);
    out += buf;
  }
  const std::size_t first = text.find('-');
  // Example: "2024-1-5" gives "2024", "-01" and "-05", which makes "2024-01-05". For "24-13-5", 24
  // and 13 are dropped and only "-05" remains, which ParseDate then rejects.
  if (const auto month = IntegerAt(text, first + 1); month && *month >= 1 && *month <= 12) out += "-" + TwoDigits(*month);
  const std::size_t second = text.find('-', first + 1);
  if (second != std::string_view::npos) {
    if (const auto day = IntegerAt(text, second + 1); day && *day >= 1 && *day <= 31) out += "-" + TwoDigits(*day);
  }
  return out;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  // The month is range-checked before it indexes kDays.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

int ExpandTwoDigitYear(int twoDigits) { return twoDigits <= 50 ? 2000 + twoDigits : 1900 + twoDigits; }

std::optional<Date> ParseDate(std::string_view text) {
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view yearText = text.substr(0, first);
  auto year = Digits(yearText, 2, 4);
  // Digits accepts two to four digits, so a three-digit year is rejected here.
  if (!year || yearText.size() == 3) return std::nullopt;
  if (yearText.size() == 2) year = ExpandTwoDigitYear(*year);
  // The day takes everything after the second dash, so "2024-01-05-1" leaves "05-1" and fails. An
  // empty month, as in "2024--05", also fails.
  const auto month = Digits(text.substr(first + 1, second - first - 1), 1, 2);
  const auto day = Digits(text.substr(second + 1), 1, 2);
  if (!month || !day || !IsValidDate(*year, *month, *day)) return std::nullopt;
  return Date{*year, *month, *day};
}

bool SplitEightCharacters(std::string& text) {
  if (text.find('-') != std::string::npos) return false;
  const std::vector<std::size_t> starts = CharacterStarts(text);
  if (starts.size() != 8) return false;
  // The split is by character offsets: "20240105" becomes "2024-01-05".
  text = text.substr(0, starts[4]) + "-" + text.substr(starts[4], starts[6] - starts[4]) + "-" + text.substr(starts[6]);
  return true;
}

std::optional<Date> ParseDateWithRepair(std::string& text) {
  if (auto date = ParseDate(text)) return date;
  // A split text is read only once; it is never rebuilt, even when that read fails.
  if (SplitEightCharacters(text)) return ParseDate(text);
  // Only texts that were not split reach here, since a split returns above.
  if (CharacterCount(text) < 10 && text.find('-') != std::string::npos) {
    text = RebuildDashed(text);
    return ParseDate(text);
  }
  return std::nullopt;
}

std::string FormatDate(const Date& date) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buf;
}

// The usual era arithmetic: 400-year eras of 146097 days, years counted
// from March so that the leap day ends the year.
long long DayNumber(const Date& date) {
  // Years start in March, so January and February count in the previous year.
  const long long y = date.year - (date.month <= 2 ? 1 : 0);
  // The adjustment gives floor division for negative years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yearOfEra = y - era * 400;
  const long long m = date.month;
  const long long dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Check with 1970-01-01: y=1969, era=4, yearOfEra=369, dayOfYear=306, dayOfEra=135080. Then
  // 4*146097+135080 = 719468, so the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

Date DateFromDayNumber(long long days) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  // This removes the leap days within the era before dividing by 365.
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months after the March-based year has turned belong to the next calendar year.
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return Date{static_cast<int>(year), month, day};
}

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string ExpandBirthDate(std::string_view text) {
  if (text.size() != 6) return std::string(text);
  for (const char c : text)
    if (!IsDigit(c)) return std::string(text);
  const int yy = (text[0] - '0') * 10 + (text[1] - '0');
  // Month and day are copied as typed and not validated.
  return std::to_string(ExpandTwoDigitYear(yy)) + "-" + std::string(text.substr(2, 2)) + "-" +
         std::string(text.substr(4, 2));
}

// Each byte that is not a continuation byte counts as one character, including invalid ones.
int CharacterCount(std::string_view text) { return static_cast<int>(CharacterStarts(text).size()); }

}  // namespace kestrova::text
