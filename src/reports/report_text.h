// Text rules of the printed forms.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kestrova::reports {

// Splits a text near its middle for printing on two lines, counting bytes of
// the Korean code page (a Hangul character is two bytes) and never cutting a
// character in two: with n bytes and k = n / 2, the cut comes before the
// first character that begins after byte k, or after it when that character
// is one byte. "abcdef" gives "abcd" and "ef"; four Hangul letters give two
// and two. The parts are not trimmed.
std::pair<std::string, std::string> SplitForTwoLines(std::string_view text);

// Whether printing the number read from the text gives back exactly the
// text ("123.5" yes, "007", "12 " and "" no).
bool IsNumericText(std::string_view text);

}  // namespace kestrova::reports
