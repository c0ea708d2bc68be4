#include "text/number.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrova::text {

namespace {

// Plain decimals of up to 15 digits, most cells, are read directly: the
// digits make an exact integer and one division by an exact power of ten
// rounds correctly, as the library's reading does. False when the text
// needs the library (more digits, an exponent).
bool PlainNumber(std::string_view s, std::size_t i, double& value) {
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      decimals += point;
      if (++digits > 15) return false;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) return false;
  const double v = digits == 0 ? 0.0 : static_cast<double>(n) / kExactPow10[static_cast<std::size_t>(decimals)];
  value = negative && digits > 0 ? -v : v;
  return true;
}

}  // namespace

double LeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  const std::size_t start = i;
  if (double plain = 0; PlainNumber(s, i, plain)) return plain;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  bool anyDigit = i > digitsStart;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    anyDigit = anyDigit || i > frac;
  }
  if (!anyDigit) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t expDigits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > expDigits) i = j;
  }
  // from_chars does not take a leading '+'.
  std::size_t from = start;
  if (s[from] == '+') ++from;
  double value = 0.0;
  const auto res = std::from_chars(s.data() + from, s.data() + i, value);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: strtod gives the limit (inf or 0).
    value = std::strtod(std::string(s.substr(from, i - from)).c_str(), nullptr);
  } else if (res.ec != std::errc()) {
    return 0.0;
  }
  return value;
}

// The exact product |v| * 10^k is z plus the error fma gives, so the digits
// are those of z rounded by the exact fraction; a fraction of (almost)
// exactly one half would need the C library's tie rule: "don't know".
bool Digits15(double v, long long& n, int& e) {
  const double a = std::fabs(v);
  if (!(a >= 1e-4 && a < 1e15)) return false;
  // log10(2) ~ 0.30103: a first guess from the binary exponent (a is a normal
  // number here), then set right.
  const int binary = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7FF) - 1023;
  int k = 14 - (binary * 78913 >> 18);  // floor(binary * log10(2)) for |binary| < 2^12
  for (int tries = 0; tries < 4; ++tries) {
    if (k < 0 || k > 18) return false;
    const double p = kExactPow10[static_cast<std::size_t>(k)];
    const double z = a * p;
    if (z < 1e14) {
      ++k;
      continue;
    }
    if (z >= 1e15) {
      --k;
      continue;
    }
    const double whole = static_cast<double>(static_cast<long long>(z));  // z < 2^53: exact floor
    const double fraction = (z - whole) + std::fma(a, p, -z);  // z - whole is exact
    if (std::fabs(fraction - 0.5) < 1e-6) return false;
    n = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);  // the fraction lies in (-0.07, 1.07)
    e = 14 - k;
    if (n == 1000000000000000LL) {  // rounded up into the next decade
      n /= 10;
      ++e;
    }
    return e < 15;
  }
  return false;
}

std::size_t PlainDigits15(bool negative, long long n, int e, char* out) {
  char digits[16];
  std::to_chars(digits, digits + sizeof digits, n);
  int count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  char* const start = out;
  if (negative) *out++ = '-';
  if (e < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int z = 0; z < -e - 1; ++z) *out++ = '0';
    out = std::copy(digits, digits + count, out);
  } else {
    const int whole = e + 1;
    if (count <= whole) {
      out = std::copy(digits, digits + count, out);
      for (int z = count; z < whole; ++z) *out++ = '0';
    } else {
      out = std::copy(digits, digits + whole, out);
      *out++ = '.';
      out = std::copy(digits + whole, digits + count, out);
    }
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t GeneralOfHundredths(double v, char* out) {
  // v is fl(k / 100) for a whole k with |k| < 10^13: the decimal k / 100 has
  // at most 13 significant digits and lies within half a unit in the last
  // place of v, far closer than half a unit of v's 15th digit, so it is what
  // 15 significant digits show.
  const double scaled = v * 100;
  if (!(std::fabs(scaled) < 1e13)) return 0;  // also NaN
  const double k = std::nearbyint(scaled);
  if (k / 100 != v || k == 0) return 0;
  auto whole = static_cast<long long>(k);
  char* p = out;
  if (whole < 0) {
    *p++ = '-';
    whole = -whole;
  }
  p = std::to_chars(p, out + 16, whole / 100).ptr;
  const int cents = static_cast<int>(whole % 100);
  if (cents != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *p++ = static_cast<char>('0' + cents % 10);
  }
  return static_cast<std::size_t>(p - out);
}

std::string FormatGeneral(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0.0) return "0";  // also -0
  if (digits == 15) {
    char hundredths[16];
    if (const std::size_t n = GeneralOfHundredths(value, hundredths)) return std::string(hundredths, n);
    // Found arithmetically where that is provably exact: printf-style
    // formatting costs a few hundred nanoseconds a number, and sheets hold
    // millions of them.
    long long n = 0;
    int e = 0;
    if (Digits15(value, n, e)) {
      char buf[40];
      return std::string(buf, PlainDigits15(value < 0, n, e, buf));
    }
  }
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, value);
  std::string s(buf);
  const auto e = s.find('e');
  if (e == std::string::npos) return s;  // %g already drops trailing zeros
  // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
  std::string mantissa = s.substr(0, e);
  int exponent = std::atoi(s.c_str() + e + 1);
  return mantissa + "E" + std::to_string(exponent);
}

std::string FixedDecimal(double value, int decimals, bool roundHalfUp) {
  if (!std::isfinite(value)) return FormatGeneral(value);
  if (decimals < 0) decimals = 0;
  // The decimal digits of the value as 15 significant digits show it.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  std::string digits;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // digits[0] has weight 10^exponent. Lay them out over integer + decimals.
  const int intLen = exponent >= 0 ? exponent + 1 : 0;
  std::string fixed;  // integer digits followed by `decimals` decimals
  fixed.reserve(static_cast<std::size_t>(intLen + decimals + 1));
  bool roundUp = false;
  // weight of fixed[k] is 10^(intLen - 1 - k)
  const int total = intLen + decimals;
  for (int k = 0; k < total; ++k) {
    const int weight = intLen - 1 - k;
    const int idx = exponent - weight;  // index into digits
    fixed.push_back(idx >= 0 && idx < static_cast<int>(digits.size()) ? digits[idx] : '0');
  }
  {
    const int weight = -decimals - 1;  // first dropped digit
    const int idx = exponent - weight;
    const char next = idx >= 0 && idx < static_cast<int>(digits.size()) ? digits[idx] : '0';
    roundUp = roundHalfUp && next >= '5';
  }
  if (roundUp) {
    int k = total - 1;
    while (k >= 0 && fixed[k] == '9') fixed[k--] = '0';
    if (k >= 0) {
      ++fixed[k];
    } else {
      fixed.insert(fixed.begin(), '1');
    }
  }
  const int intPart = static_cast<int>(fixed.size()) - decimals;
  std::string out = intPart > 0 ? fixed.substr(0, intPart) : "0";
  std::size_t firstNonZero = out.find_first_not_of('0');
  out = firstNonZero == std::string::npos ? "0" : out.substr(firstNonZero);
  if (decimals > 0) out += "." + fixed.substr(static_cast<std::size_t>(intPart));
  const bool isZero = out.find_first_not_of("0.") == std::string::npos;
  if (value < 0 && !isZero) out.insert(0, "-");
  return out;
}

std::string FormatPicture(double value, std::string_view picture) {
  const auto point = picture.find('.');
  const int intDigits = static_cast<int>(point == std::string_view::npos ? picture.size() : point);
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(picture.size() - point - 1);
  std::string body = FixedDecimal(value, decimals, true);
  const bool negative = !body.empty() && body[0] == '-';
  if (negative) body.erase(0, 1);
  const auto dot = body.find('.');
  const int have = static_cast<int>(dot == std::string::npos ? body.size() : dot);
  if (have < intDigits) body.insert(0, static_cast<std::size_t>(intDigits - have), '0');
  if (intDigits == 0 && body.rfind("0.", 0) == 0) body.erase(0, 1);
  return negative ? "-" + body : body;
}

}  // namespace kestrova::text
