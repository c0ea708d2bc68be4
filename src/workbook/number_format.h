// Cell values as a workbook shows them: number format codes applied to
// numbers, and the text of any cell.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook.h"

namespace kestrova::workbook {

// The code of a built-in number format id as a Korean installation shows it
// (14 is the locale's short date "yyyy-mm-dd", 5 to 8 are won amounts); empty
// for ids that have no built-in code.
std::string_view BuiltInNumberFormat(int id);
// The same as a text every style may share; "General" for ids without one.
SharedText SharedBuiltInNumberFormat(int id);

// Whether a number shown in this code is shown as a date or a time (the code
// of the section used for positive numbers decides).
bool IsDateFormat(std::string_view numberFormat);

// The serial number of a date and time of day in the workbook's date system
// (1900: 1900-03-01 is 61, with the system's phantom 1900-02-29 as 60; 1904:
// 1904-01-01 is 0). dayFraction is the time as a part of a day.
double DateSerial(int year, int month, int day, double dayFraction, bool date1904);

// The value as the workbook displays it in a cell of that number format:
// sections "positive;negative;zero" (a fourth, for texts, is ignored), digit
// placeholders 0 # ?, thousands separators and scaling commas, percent,
// scientific notation, dates and times (y m d h s, AM/PM, [h] [m] [s],
// fractions of seconds), quoted literals, backslash escapes, "_x" as a space,
// "*x" dropped; colour, condition and locale brackets are ignored (a currency
// in [$₩-412] is shown). "General", "@" and anything this cannot show give
// the general number format (15 significant digits). Fractions ("# ?/?") are
// shown in the general format.
std::string FormatDisplayed(double value, std::string_view numberFormat, bool date1904);

// Shows the cells of one workbook with each style's number format parsed
// once: a sheet has few formats and many cells. Valid while the workbook's
// style table stays as it is.
class CellFormatter {
 public:
  explicit CellFormatter(const Workbook& book);
  ~CellFormatter();
  CellFormatter(const CellFormatter&) = delete;
  CellFormatter& operator=(const CellFormatter&) = delete;

  // What CellText(book, cell, asDisplayed) gives.
  std::string Text(const Cell& cell, bool asDisplayed);
  // Whether the cell is a number its format shows as a date or a time.
  bool IsDate(const Cell& cell);
  // No less than the length of Text(cell, asDisplayed), found without
  // making the text: what importing a sheet will take is known before
  // anything is imported.
  std::size_t TextBound(const Cell& cell, bool asDisplayed);

 private:
  struct Parsed;
  const Parsed& Of(const Cell& cell);

  const Workbook& book_;
  std::vector<std::unique_ptr<Parsed>> parsed_;  // by style index
};

// The text of a cell: Text as it is; Number as displayed (asDisplayed) or
// in the general format (date cells then give their serial number); Boolean
// "TRUE"/"FALSE"; Error its code ("#N/A"); Empty "".
std::string CellText(const Workbook& book, const Cell& cell, bool asDisplayed);

}  // namespace kestrova::workbook
