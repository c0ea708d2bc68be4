#include "text/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kt = kestrova::text;

namespace {

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},       {"abc", 0},      {"12", 12},        {"12.5점", 12.5}, {"-3.25", -3.25},
      {"+7", 7},     {" 42", 42},     {".5", 0.5},       {"5.", 5},        {"1,234", 1},
      {"-", 0},      {"-.", 0},       {"1E3", 1000},     {"2.5E-2x", 0.025}, {"3e", 3},
      {"7e+", 7},    {"점수 10", 0},  {"0012", 12},      {"1e999", HUGE_VAL},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(kt::LeadingNumber(c.text), c.value) << c.text;
}

TEST(LeadingNumber, PlainDecimalsReadAsTheLibraryReadsThemToTheLastBit) {
  // Plain decimals are read arithmetically; strtod, correctly rounded, is
  // the oracle. Up to 17 digits with the point anywhere, so that both the
  // direct reading (up to 15) and the library's are crossed.
  std::mt19937_64 random(20231);
  for (int k = 0; k < 20000; ++k) {
    const int digits = 1 + static_cast<int>(random() % 17);
    std::string text = random() % 4 == 0 ? "-" : "";
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const double oracle = std::strtod(text.c_str(), nullptr);
    const double read = kt::LeadingNumber(text + "점");
    ASSERT_EQ(std::memcmp(&read, &oracle, sizeof read), 0) << text;  // also the sign of zero
  }
}

TEST(FormatGeneral, FifteenSignificantDigitsNoTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {95, "95"},
      {95.5, "95.5"},
      {-3.25, "-3.25"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346E15"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {66.66666666666667, "66.6666666666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::FormatGeneral(c.value), c.text) << c.value;
}

// The arithmetic path gives what the C library's %.15g gives, for scores,
// random doubles of every magnitude, values a hair off a rounding half, and
// values that round up into the next decade.
TEST(FormatGeneral, AgreesWithTheCLibraryToTheLastDigit) {
  auto oracle = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    const auto e = s.find('e');
    if (e == std::string::npos) return s == "-0" ? std::string("0") : s;
    return s.substr(0, e) + "E" + std::to_string(std::atoi(s.c_str() + e + 1));
  };
  std::vector<double> values = {0.1234567890123455, 0.12345678901234549, 9.999999999999995, 99999.99999999999,
                                999999999999999.4,  999999999999999.6,   0.0001,            0.00009999999999999999,
                                1e15,               5e-324,              1.7976931348623157e308, 2.5, 72.125};
  std::mt19937_64 random(27);
  for (int i = 0; i < 200000; ++i) {
    const auto bits = random();
    double v = std::bit_cast<double>(bits);
    if (!std::isfinite(v)) continue;
    values.push_back(v);
    // Magnitudes where the plain form is used, and score-like decimals.
    values.push_back(std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0, static_cast<int>(bits % 64) - 14));
    values.push_back(static_cast<double>(static_cast<long long>(bits % 1000000)) / 1000.0 * ((bits >> 63) ? -1 : 1));
    // Whole hundredths up to the largest written without a search, and
    // their neighbours, which are none.
    const double hundredths = static_cast<double>(static_cast<long long>(bits % 10000000000000ULL)) / 100.0;
    values.push_back((bits >> 62) & 1 ? -hundredths : hundredths);
    values.push_back(std::nextafter(hundredths, 1e300));
    values.push_back(std::nextafter(hundredths, 0.0));
  }
  for (double v : values) ASSERT_EQ(kt::FormatGeneral(v), oracle(v)) << std::hexfloat << v;
}

TEST(FormatGeneral, RoundTripsThroughLeadingNumber) {
  for (double v : {1e20, 1.5e-7, 12.345, -98.7654321}) EXPECT_DOUBLE_EQ(kt::LeadingNumber(kt::FormatGeneral(v)), v);
}

TEST(FixedDecimal, RoundsHalfUpOnTheDecimalForm) {
  const struct {
    double value;
    int decimals;
    bool round;
    const char* text;
  } cases[] = {
      {2.675, 2, true, "2.68"},    // binary 2.67499999... is taken as written
      {2.675, 2, false, "2.67"},
      {1.005, 2, true, "1.01"},
      {-1.5, 0, true, "-2"},       // half away from zero
      {99.995, 2, true, "100.00"},
      {0.0004, 3, true, "0.000"},
      {-0.0004, 3, true, "0.000"},
      {12, 3, true, "12.000"},
      {123456.789, 1, false, "123456.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::FixedDecimal(c.value, c.decimals, c.round), c.text) << c.value;
}

TEST(FormatPicture, BuildsSortKeysWhoseTextOrderIsNumericOrder) {
  EXPECT_EQ(kt::FormatPicture(7.5, "000.0000000000000"), "007.5000000000000");
  EXPECT_EQ(kt::FormatPicture(100, "000.0000000000000"), "100.0000000000000");
  EXPECT_EQ(kt::FormatPicture(1234.5, "000.0"), "1234.5");
  EXPECT_EQ(kt::FormatPicture(3, "0000"), "0003");
  const double values[] = {0, 0.5, 9.99, 10, 55.123456, 99.9999999999999, 100};
  for (std::size_t i = 1; i < std::size(values); ++i)
    EXPECT_LT(kt::FormatPicture(values[i - 1], "000.0000000000000"), kt::FormatPicture(values[i], "000.0000000000000"));
}

}  // namespace
