// Numbers as they live in cell texts.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrova::text {

// The leading decimal number of a text: optional blanks, an optional sign,
// digits with an optional decimal point, and an optional exponent that has
// digits. A text that does not start with a number reads as 0.
double LeadingNumber(std::string_view text);

// The powers of ten a double holds exactly (up to 10^22).
inline constexpr std::array<double, 23> kExactPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The general number format: up to `digits` significant digits (15 by
// default), no trailing zeros, no trailing point; exponent form ("1E20",
// "1E-5") only where the plain form would need more digits than that.
std::string FormatGeneral(double value, int digits = 15);

// The value of |v| rounded to 15 significant digits, as digits n (10^14 <=
// n < 10^15) times 10^(e - 14), e being the exponent of the leading digit;
// only where that is found exactly without the C library and the general
// format has no exponent (10^-4 <= |v| < 10^15). false: ask FormatGeneral.
bool Digits15(double v, long long& n, int& e);

// n * 10^(e - 14) (n as Digits15 gives it) in plain form without trailing
// zeros, as FormatGeneral writes it; out needs 40 bytes. Returns the length.
std::size_t PlainDigits15(bool negative, long long n, int e, char* out);

// The general format of v, as FormatGeneral writes it, when v is the double
// nearest to a whole number of hundredths below 10^11 in size (most scores
// are): found without the search for 15 digits. out needs 16 bytes. Returns
// the length, or 0 when v is no such number.
std::size_t GeneralOfHundredths(double v, char* out);

// The value as text with exactly `decimals` decimals, taken from its
// 15-significant-digit decimal form and then rounded half away from zero
// (roundHalfUp) or cut. 2.675 with 2 decimals gives "2.68" (rounded).
std::string FixedDecimal(double value, int decimals, bool roundHalfUp);

// A picture such as "000.0000000000000": at least as many integer digits as
// there are zeros before the point (zero padded) and exactly as many decimals
// as after it, rounded half away from zero. Sort keys are built this way so
// that text order equals numeric order for values that are not negative.
std::string FormatPicture(double value, std::string_view picture);

}  // namespace kestrova::text
