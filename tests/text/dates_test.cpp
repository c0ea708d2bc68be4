// Typed dates: the strict reading, the repair, the century rule of two-digit
// years and six-digit birth dates.
#include "text/dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kt = kestrova::text;

namespace {

TEST(ParseDate, ReadsYearMonthDayWithDashes) {
  const struct {
    const char* text;
    std::optional<kt::Date> date;
  } cases[] = {
      {"2024-01-05", kt::Date{2024, 1, 5}},
      {"2024-1-5", kt::Date{2024, 1, 5}},
      {"24-01-05", kt::Date{2024, 1, 5}},   // two-digit years: 00-50 -> 20xx
      {"50-12-31", kt::Date{2050, 12, 31}},
      {"51-01-01", kt::Date{1951, 1, 1}},   // 51-99 -> 19xx
      {"99-12-31", kt::Date{1999, 12, 31}},
      {"2024-02-29", kt::Date{2024, 2, 29}},
      {"2023-02-29", std::nullopt},  // no such day
      {"1900-02-29", std::nullopt},
      {"2000-02-29", kt::Date{2000, 2, 29}},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-001-05", std::nullopt},
      {"202-01-05", std::nullopt},  // a three-digit year
      {"2024/01/05", std::nullopt},
      {" 2024-01-05", std::nullopt},
      {"2024-01", std::nullopt},
      {"20240105", std::nullopt},  // the repair reads these, not the strict reading
      {"", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::ParseDate(c.text), c.date) << c.text;
}

TEST(ParseDateWithRepair, RepairsWhatOfficersType) {
  const struct {
    const char* typed;
    std::optional<kt::Date> date;
    const char* after;  // the text as the repair leaves it
  } cases[] = {
      {"20240105", kt::Date{2024, 1, 5}, "2024-01-05"},
      {"2024-1-5", kt::Date{2024, 1, 5}, "2024-1-5"},  // already a date: untouched
      {"20241305", std::nullopt, "2024-13-05"},        // split, then no date
      {"2024-13-5", std::nullopt, "2024-05"},          // month dropped, no date
      {"2024-1-45", std::nullopt, "2024-01"},
      {"1899-13-5", std::nullopt, "-05"},              // the year must be above 1900
      {"2024-1-5x", kt::Date{2024, 1, 5}, "2024-01-05"},  // what follows a part goes
      {"2024-01-05 ", std::nullopt, "2024-01-05 "},       // ten characters or more: left
      {"abcdefgh", std::nullopt, "abcd-ef-gh"},
      {"가나다라마바사아", std::nullopt, "가나다라-마바-사아"},  // characters, not bytes
      {"2024.01.05", std::nullopt, "2024.01.05"},          // no dash, not eight characters
      {"2024-01-05-1", std::nullopt, "2024-01-05-1"},      // ten characters or more: left
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(kt::ParseDateWithRepair(text), c.date) << c.typed;
    EXPECT_EQ(text, c.after) << c.typed;
  }
}

TEST(ExpandBirthDate, SixDigitsAreYyMmDd) {
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"991231", "1999-12-31"}, {"501231", "2050-12-31"}, {"000101", "2000-01-01"},
      {"510101", "1951-01-01"}, {"1999-12-31", "1999-12-31"}, {"99123", "99123"},
      {"99123a", "99123a"},     {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::ExpandBirthDate(c.text), c.expanded) << c.text;
}

TEST(FormatDate, FourTwoTwoDigits) {
  EXPECT_EQ(kt::FormatDate({2024, 1, 5}), "2024-01-05");
  EXPECT_EQ(kt::FormatDate({987, 11, 30}), "0987-11-30");
}

TEST(DayNumber, CountsFrom1970AndBackOverTheWholeRange) {
  const struct {
    kt::Date date;
    long long days;
  } cases[] = {
      {{1970, 1, 1}, 0},       {{1969, 12, 31}, -1},      {{2000, 3, 1}, 11017},
      {{2000, 2, 29}, 11016},  {{1, 1, 1}, -719162},      {{9999, 12, 31}, 2932896},
      {{1900, 3, 1}, -25508},  {{2100, 3, 1}, 47541},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kt::DayNumber(c.date), c.days) << kt::FormatDate(c.date);
    EXPECT_EQ(kt::DateFromDayNumber(c.days), c.date) << c.days;
  }
}

}  // namespace
