// The period routine: the table of known periods (also through
// kestrova-batch period), day counts against the standard calendar, and the
// texts against an independent reckoning in Python.
#include "screening/period.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

// Tests PeriodText and MeasurePeriod, which turn a start and an end date into an inclusive period:
// either a years-months-days text with its total of days, or the total alone. A table of known
// periods is checked both in-process and through the batch program's period command, and typed
// dates check how loose formats are repaired and bad ones rejected. Random pairs drawn from
// std::chrono's calendar check the totals exactly and the text's fields for range. A set of tricky
// pairs is compared line by line with a Python script that kOracle locates beside the fixtures
// folder.
const fs::path kOracle = fs::path(KESTROVA_FIXTURES).parent_path() / "screening" / "period_oracle.py";

// One row of the known table: the dates as typed and the expected Text-mode output, whose trailing
// total is also the expected Days-mode output.
struct KnownPeriod {
  const char* start;
  const char* end;
  const char* text;  // empty: no period
};

// Periods offices know by heart, month ends and the year blocks included.
constexpr KnownPeriod kKnownPeriods[] = {
    {"2021-06-15", "2021-06-15", "0년0월1일(총일수:1일)"},
    {"2020-03-01", "2020-03-31", "0년1월0일(총일수:31일)"},
    {"2020-01-15", "2020-03-10", "0년1월25일(총일수:56일)"},
    {"2021-01-31", "2021-02-28", "0년1월0일(총일수:29일)"},
    {"2021-01-31", "2021-03-15", "0년1월16일(총일수:44일)"},
    {"2020-11-10", "2021-01-05", "0년1월27일(총일수:57일)"},
    {"2020-03-20", "2021-03-10", "0년11월19일(총일수:356일)"},
    {"2022-01-01", "2022-12-31", "1년0월0일(총일수:365일)"},
    {"2019-01-01", "2021-06-30", "2년6월0일(총일수:912일)"},
    {"2021-03-20", "2021-03-10", ""},
};

// The total of days a text ends with, "" for no text.
std::string TotalOf(const std::string& text) {
  // Static, so the pattern is compiled once; the $ anchor takes the total only at the end, e.g.
  // 0년1월0일(총일수:31일) gives 31.
  static const std::regex total(R"(총일수:(\d+)일\)$)");
  std::smatch m;
  return std::regex_search(text, m, total) ? m[1].str() : std::string();
}

TEST(Period, KnownPeriodsInBothModes) {
  for (const KnownPeriod& p : kKnownPeriods) {
    SCOPED_TRACE(std::string(p.start) + " ~ " + p.end);
    EXPECT_EQ(PeriodText(p.start, p.end, PeriodMode::Text), p.text);
    EXPECT_EQ(PeriodText(p.start, p.end, PeriodMode::Days), TotalOf(p.text));
    // MeasurePeriod gives a total of 0 where the text is empty, as with the table's reversed pair.
    EXPECT_EQ(MeasurePeriod(p.start, p.end).total, TotalOf(p.text).empty() ? 0 : std::stoi(TotalOf(p.text)));
  }
}

TEST(Period, KnownPeriodsThroughTheBatchCommand) {
  for (const KnownPeriod& p : kKnownPeriods) {
    SCOPED_TRACE(std::string(p.start) + " ~ " + p.end);
    // A period prints as one line; no period prints nothing at all, not even a newline.
    const std::string line = *p.text ? std::string(p.text) + "\n" : std::string();
    const test::ProgramRun text = test::RunProgram({KESTROVA_BATCH_EXE, "period", p.start, p.end});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, line);
    const test::ProgramRun days = test::RunProgram({KESTROVA_BATCH_EXE, "period", p.start, p.end, "--days"});
    EXPECT_EQ(days.exitCode, 0) << days.err;
    EXPECT_EQ(days.out, *p.text ? TotalOf(p.text) + "\n" : std::string());
  }
}

TEST(Period, TypedDatesAreRepairedAndWrongOnesGiveNothing) {
  const struct {
    const char* start;
    const char* end;
    const char* days;
  } cases[] = {
      {"20200301", "2020-3-31", "31"},  // eight digits split, one-digit parts read
      {"2020-3-1", "20200331", "31"},
      {"20-03-01", "2020-03-31", "31"},  // two-digit years: 00-50 are 20xx
      {"99-12-31", "2000-01-01", "2"},   // 51-99 are 19xx
      {"2020-02-30", "2020-03-31", ""},  // no such day
      {"작년", "2020-03-31", ""},
      {"", "2020-03-31", ""},
      {"2020-03-01", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " ~ " + c.end);
    EXPECT_EQ(PeriodText(c.start, c.end, PeriodMode::Days), c.days);
    // Text mode must be empty exactly when Days mode is, so both modes reject the same inputs.
    EXPECT_EQ(PeriodText(c.start, c.end, PeriodMode::Text).empty(), *c.days == '\0');
  }
}

TEST(Period, TheBatchCommandRefusesWrongArguments) {
  const std::string usage = "사용법: kestrova-batch period START END [--days]";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, usage},
      {{"2021-01-01"}, usage},
      {{"2021-01-01", "2021-02-01", "2021-03-01"}, usage},
      {{"2021-01-01", "2021-02-01", "--weeks"}, "알 수 없는 옵션입니다: --weeks"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{KESTROVA_BATCH_EXE, "period"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProgramRun run = test::RunProgram(argv);
    SCOPED_TRACE(c.args.size());
    // Wrong arguments exit with 2 and leave standard output empty; the message goes to standard
    // error.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // --help is not an error: it exits 0 and prints the usage on standard output.
  const test::ProgramRun help = test::RunProgram({KESTROVA_BATCH_EXE, "period", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("사용법: kestrova-batch period START END [--days]"), std::string::npos) << help.out;
}

// Formats a day as zero-padded YYYY-MM-DD, e.g. 2021-06-05; the 16-byte buffer holds the 10
// characters and the terminator for four-digit years.
std::string Iso(chr::sys_days day) {
  const chr::year_month_day ymd(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Random dates as the calendar of the standard library gives them.
class RandomDays {
 public:
  explicit RandomDays(unsigned seed) : random_(seed) {}
  // Uniform over every day from first_ to last_ inclusive; the upper bound is last_'s offset in
  // days from first_.
  chr::sys_days Any() {
    return first_ + chr::days(std::uniform_int_distribution<int>(0, (last_ - first_).count())(random_));
  }
  // Both ends are inclusive, as they are for uniform_int_distribution.
  int Between(int a, int b) { return std::uniform_int_distribution<int>(a, b)(random_); }

 private:
  std::mt19937 random_;
  // The range takes in 1900 and 2100, which are not leap years, as well as the leap year 2000.
  const chr::sys_days first_ = chr::sys_days(chr::year(1900) / 1 / 1);
  const chr::sys_days last_ = chr::sys_days(chr::year(2100) / 12 / 31);
};

TEST(Period, DayCountsAreTheCalendarsAndTheTextStaysInRange) {
  static const std::regex shape(R"((\d+)년(\d+)월(\d+)일\(총일수:(\d+)일\))");
  // A fixed seed, so a failing pair comes back on every run.
  RandomDays random(20250301);
  for (int i = 0; i < 10000; ++i) {
    const chr::sys_days a = random.Any();
    // Half of the pairs close together, where months and days matter most.
    const chr::sys_days b = i % 2 ? random.Any() : a + chr::days(random.Between(-40, 800));
    const std::string start = Iso(a), end = Iso(b);
    SCOPED_TRACE(start + " ~ " + end);
    const std::string text = PeriodText(start, end, PeriodMode::Text);
    const std::string days = PeriodText(start, end, PeriodMode::Days);
    // Reversed pairs from either branch must give no text in either mode; equal dates are a period
    // of one day.
    if (a > b) {
      ASSERT_EQ(text, "");
      ASSERT_EQ(days, "");
      continue;
    }
    // Inclusive count: the same day twice gives b - a = 0 and a total of 1, matching the table's
    // first row.
    const long long total = (b - a).count() + 1;
    ASSERT_EQ(days, std::to_string(total));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    const long long years = std::stoll(m[1]), months = std::stoll(m[2]), rest = std::stoll(m[3]);
    ASSERT_EQ(std::stoll(m[4]), total);
    // Only a bound on the years is checked here; the exact split is left to the comparison with
    // the Python reckoning.
    ASSERT_TRUE(years == total / 365 || years == total / 365 + 1) << text;
    // Months stay below a year and the remaining days below 31.
    ASSERT_LE(months, 11) << text;
    ASSERT_LE(rest, 30) << text;
  }
}

// Pairs where the rules of the text part ways: ends and starts of months,
// totals around whole blocks of 365 days, February of leap years.
std::vector<std::pair<std::string, std::string>> TrickyPairs() {
  // A different seed from the range test, so the two tests draw different dates.
  RandomDays random(18);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 6000; ++i) {
    chr::sys_days a = random.Any();
    // Every third start moves to its month's last day, like the table's 2021-01-31 rows.
    if (i % 3 == 0) {  // the last day of a month
      const chr::year_month_day ymd(a);
      a = chr::sys_days(ymd.year() / ymd.month() / chr::last);
    }
    chr::sys_days b;
    switch (i % 4) {
      // Totals within two days of a whole multiple of 365, up to 30 such blocks.
      case 0: b = a + chr::days(365 * random.Between(0, 30) + random.Between(-2, 2)); break;
      case 1: {
        const chr::year_month_day end(a + chr::days(random.Between(0, 3000)));
        // Ends on the last day of a month, up to about 3000 days later.
        b = chr::sys_days(end.year() / end.month() / chr::last);
        break;
      }
      case 2: b = a + chr::days(random.Between(0, 120)); break;
      // A wide spread that can reverse the pair, so the script must print an empty line for those
      // too.
      default: b = a + chr::days(random.Between(-5, 12000)); break;
    }
    pairs.emplace_back(Iso(a), Iso(b));
  }
  return pairs;
}

TEST(Period, TextsAgreeWithAnIndependentReckoning) {
  const auto pairs = TrickyPairs();
  test::ScratchFolder folder;
  {
    // The block closes the stream, so the file is flushed before Python reads it.
    std::ofstream out(folder / "pairs.txt");
    for (const auto& [a, b] : pairs) out << a << ' ' << b << '\n';
  }
  // The script prints one expected text per pair, in the order the pairs were written.
  const test::ProgramRun oracle = test::RunProgram({"/usr/bin/python3", kOracle.string(), (folder / "pairs.txt").string()});
  ASSERT_EQ(oracle.exitCode, 0) << "the Python reckoning did not run: " << oracle.err;
  std::istringstream lines(oracle.out);
  std::string expected;
  int compared = 0;
  for (const auto& [a, b] : pairs) {
    // Output that ends early fails with how far the comparison got.
    ASSERT_TRUE(std::getline(lines, expected)) << "the reckoning stopped after " << compared << " pairs";
    ASSERT_EQ(PeriodText(a, b, PeriodMode::Text), expected) << a << " ~ " << b;
    ++compared;
  }
}

}  // namespace
}  // namespace kestrova::screening
