/*
 * Recalculates the evaluation sheet in a single top-down walk. Each visible row is classified by
 * its item and sub labels, and running state (birth date, age, extension, eligibility, and the
 * rows of licences and career fields) is handed from earlier rows to later ones. Service and
 * counted-days rows handle their whole block and return the row to resume at. CountCareer is the
 * shared career rule, and Licences feeds it the earliest valid licence. CalculateSheet builds a
 * fresh Calculation each time, so no state outlives a run.
 */
#include "screening/sheet_calculation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "screening/evaluation_sheet.h"
#include "screening/field_sheet.h"
#include "screening/period.h"
#include "screening/roster.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace {

using text::Contains;
using text::Date;

// What a visible row of the sheet is to the calculation; the first line that
// fits decides, in this order.
enum class Role {
  None,
  BirthDate,
  Age,
  Service,
  AgeVerdict,
  IssueDate,
  WorkForm,
  Hours,
  CareerStart,
  CareerKind,
  CountedDays,
  Department,
};

// Item is column 1 and sub is column 2. An item holding both "생년월일" and "나이" is a BirthDate row
// because that test comes first.
Role RowRole(std::string_view item, std::string_view sub) {
  if (Contains(item, "생년월일")) return Role::BirthDate;
  if (Contains(item, "나이")) return Role::Age;
  if (Contains(item, "복무기간")) return Role::Service;
  if (Contains(item, "응시연령") && Contains(sub, "적합")) return Role::AgeVerdict;
  if (Contains(item, "응시요건자격") && Contains(sub, "발급") && Contains(sub, "일자")) return Role::IssueDate;
  // Rows whose item lacks "경력" can only be Department or None, so career sub-labels under other
  // items are ignored.
  if (!Contains(item, "경력")) return Contains(item, "학력사항") && Contains(sub, "학과") ? Role::Department : Role::None;
  if (Contains(sub, "근무형태")) return Role::WorkForm;
  if (Contains(sub, "주근무시간")) return Role::Hours;
  if (Contains(sub, "근무기간(시작)")) return Role::CareerStart;
  if (Contains(sub, "경력구분")) return Role::CareerKind;
  if (Contains(sub, "실제근무기간")) return Role::CountedDays;
  return Role::None;
}

struct BirthRange {
  Date lower;
  Date upper;
};

// "1985-01-01~2007-12-31" in row 1 of the field's column; either order.
std::optional<BirthRange> ReadBirthRange(const grid::SheetGrid& fields, int col) {
  // For example, "2007-12-31~1985-01-01" reads as the lower bound 1985-01-01 and the upper bound
  // 2007-12-31.
  const std::string_view range = fields.CellView(col, 1);
  const std::size_t tilde = range.find('~');
  if (tilde == std::string_view::npos) return std::nullopt;
  std::string first(range.substr(0, tilde)), second(range.substr(tilde + 1));
  const auto a = text::ParseDateWithRepair(first);
  const auto b = text::ParseDateWithRepair(second);
  if (!a || !b) return std::nullopt;
  return *b < *a ? BirthRange{*b, *a} : BirthRange{*a, *b};
}

// The non-empty texts below the "학위" title row of the field's column.
std::vector<std::string_view> AcceptedDegrees(const grid::SheetGrid& fields, int col) {
  std::vector<std::string_view> degrees;
  // The title row is looked up in the sheet itself on each run.
  const int title = FindSectionRows(fields).degree;
  if (title < 0) return degrees;
  for (int r = title + 1; r < fields.RowCount(); ++r)
    if (const std::string_view d = fields.CellView(col, r); !d.empty()) degrees.push_back(d);
  return degrees;
}

// The lower bound moved back by the extension; 29 February of a year
// without it becomes 28 February.
Date ShiftedLowerBound(const Date& lower, int years) {
  // For example, a lower bound of 1988-02-29 moved back 1 year gives 1987-02-29, which is invalid
  // and becomes 1987-02-28.
  Date shifted{lower.year - years, lower.month, lower.day};
  if (!text::IsValidDate(shifted.year, shifted.month, shifted.day)) shifted.day = 28;
  return shifted;
}

// For example, 800 days give 3, 400 give 2, 30 give 1, and 0 gives 0.
int Extension(int serviceDays) {
  if (serviceDays >= 730) return 3;
  if (serviceDays >= 365) return 2;
  if (serviceDays >= 1) return 1;
  return 0;
}

std::string DaysText(long long days) { return std::to_string(days) + "일"; }

class Calculation {
 public:
  Calculation(Screening& s, int examYear, const Date& today)
      : sheet_(s.evaluation), cols_(FindSheetColumns(s.evaluation)), examYear_(examYear), today_(today) {
    // With no field, or a column past the sheet, range_ and degrees_ stay empty, which leaves the
    // age verdict blank and the department unchecked.
    const int fieldCol = s.field + 2;
    if (s.field >= 0 && fieldCol < s.fields.ColCount()) {
      range_ = ReadBirthRange(s.fields, fieldCol);
      degrees_ = AcceptedDegrees(s.fields, fieldCol);
    }
  }

  void Run() {
    // The loop advances r itself because service and counted-days rows jump past their blocks.
    for (int r = 1; r < sheet_.RowCount();) {
      // Hidden rows are cleared and never classified, so they cannot feed any state to later rows.
      if (sheet_.RowHeights(r) <= 0) {
        EmptyHiddenRow(r++);
        continue;
      }
      switch (RowRole(RowLabel(sheet_, 1, r), RowLabel(sheet_, 2, r))) {
        case Role::BirthDate: BirthDateRow(r); break;
        case Role::Age: Put(3, r, std::to_string(age_)); break;
        case Role::Service: r = ServiceRows(r); continue;
        case Role::AgeVerdict: AgeVerdictRow(r); break;
        case Role::IssueDate: IssueDateRow(r); break;
        case Role::WorkForm: formRow_ = r; break;
        case Role::Hours: hoursRow_ = r; break;
        case Role::CareerStart: startRow_ = r; break;
        case Role::CareerKind: CareerKindRow(r); break;
        case Role::CountedDays: r = CountedDaysRows(r); continue;
        case Role::Department: DepartmentRow(r); break;
        case Role::None: break;
      }
      ++r;
    }
  }

 private:
  // Writes only what changes, so that an unchanged sheet stays untouched.
  void Put(int col, int row, std::string_view value) {
    // Targets outside the sheet are ignored, since callers write rows r-1, r+1 and r+2 unchecked.
    if (col < 0 || row < 0 || col >= sheet_.ColCount() || row >= sheet_.RowCount()) return;
    if (sheet_.CellView(col, row) != value) sheet_.SetCells(col, row, value);
  }
  void Paint(int col, int row, std::optional<grid::Color> colour) {
    if (col < 0 || row < 0 || col >= sheet_.ColCount() || row >= sheet_.RowCount()) return;
    if (sheet_.Colors(col, row) != colour) sheet_.SetColors(col, row, colour);
  }
  // The row after the item's merged block, and at least `least`: a template
  // that does not merge its item labels must not send the walk back into
  // the rows just read.
  int AfterBlock(int row, int least) const { return std::max(sheet_.FullCell(1, row).bottom, least) + 1; }
  std::optional<grid::Color> BlockColour(int row) const { return sheet_.Colors(3, sheet_.FullCell(1, row).top); }

  void EmptyHiddenRow(int r) {
    // Only value columns, those whose header holds kValueHeaderWord, are emptied.
    for (int c = 0; c < sheet_.ColCount(); ++c)
      if (Contains(sheet_.CellView(c, 0), kValueHeaderWord)) Put(c, r, "");
  }

  void BirthDateRow(int r) {
    // The repaired text is used only for parsing and is not written back, unlike on service rows.
    std::string typed = sheet_.Cells(3, r);  // repaired for reading only
    const auto birth = text::ParseDateWithRepair(typed);
    if (!birth) return;
    birth_ = birth;
    // The birthday within the year is ignored: birth 1990-12-31 and exam year 2024 give 34.
    age_ = examYear_ - birth->year;
    // eligible_ is set only when a range exists.
    if (range_) eligible_ = range_->lower <= *birth && *birth <= range_->upper;
  }

  int ServiceRows(int r) {
    // The service block is start at r, end at r+1 and period text at r+2.
    std::string start = sheet_.Cells(3, r), end = sheet_.Cells(3, r + 1);
    const auto from = text::ParseDateWithRepair(start);
    // The repaired date text is written back only when it parses.
    if (from) Put(3, r, start);
    const auto to = text::ParseDateWithRepair(end);
    if (to) Put(3, r + 1, end);
    const Period service = from && to ? MeasurePeriod(*from, *to) : Period{};
    // The extension is tried only when the plain range failed. For example, with range
    // 1985-01-01~2007-12-31, birth 1983-06-01 and 800 service days, the extension is 3, the lower
    // bound becomes 1982-01-01, and the applicant becomes eligible.
    if (!eligible_) {
      extension_ = Extension(service.total);
      if (extension_ > 0 && range_ && birth_) {
        const Date shifted = ShiftedLowerBound(range_->lower, extension_);
        if (shifted <= *birth_ && *birth_ <= range_->upper) eligible_ = true;
      }
    }
    Put(3, r + 2, PeriodText(service, PeriodMode::Text));
    return AfterBlock(r, r + 2);
  }

  void AgeVerdictRow(int r) {
    // The extension is written in the row above the verdict, and left blank when there is none.
    Put(3, r - 1, extension_ > 0 ? std::to_string(extension_) : std::string());
    const std::string_view verdict = eligible_ ? "O" : range_ ? "X" : "";
    Put(3, r, verdict);
    // A blank verdict is painted yellow, as "O" is.
    Paint(3, r, verdict == "X" ? kProblemColor : kVerdictYellow);
  }

  void IssueDateRow(int r) {
    // Remembered for Licences, so the licence rows must sit above the counted-days row.
    issueRow_ = r;
    const std::optional<grid::Color> colour = BlockColour(r);
    for (int c = 3; c < cols_.valueEnd; ++c) Paint(c, r, colour);
  }

  void CareerKindRow(int r) {
    for (int c = 3; c < cols_.valueEnd; ++c) {
      // A "공공" career whose cell below is empty is flagged. Otherwise the cell is painted white,
      // which clears an earlier flag.
      const bool unconfirmed = Contains(sheet_.CellView(c, r), "공공") && sheet_.CellView(c, r + 1).empty();
      Paint(c, r + 1, unconfirmed ? kProblemColor : kWhite);
    }
  }

  // The earliest issue date, among licences marked "O" in the row below,
  // that reads as a date and is not after today; its column in `column`.
  LicenceRule Licences(int& column) const {
    LicenceRule rule;
    column = -1;
    // Without an issue row, applies stays false, so careers count with no licence condition.
    if (issueRow_ < 0) return rule;
    rule.applies = true;
    for (int c = 3; c < cols_.valueEnd; ++c) {
      std::string issued = sheet_.Cells(c, issueRow_);
      // Only licences marked "O" directly below the issue date take part.
      if (issued.empty() || !Contains(sheet_.CellView(c, issueRow_ + 1), "O")) continue;
      const auto date = text::ParseDateWithRepair(issued);
      if (!date || today_ < *date) continue;
      if (!rule.earliest || *date < *rule.earliest) {
        rule.earliest = date;
        column = c;
      }
    }
    return rule;
  }

  int CountedDaysRows(int r) {
    int licenceColumn = -1;
    const LicenceRule licence = Licences(licenceColumn);
    // Without the hours or the start row nothing can be counted.
    const bool countable = startRow_ >= 0 && hoursRow_ >= 0;
    long long sum = 0;
    for (int c = 3; c < cols_.valueEnd; ++c) {
      if (startRow_ < 0) {
        Put(c, r, "");
        continue;
      }
      const CareerEntry entry{sheet_.CellView(c, startRow_), sheet_.CellView(c, startRow_ + 1),
                              formRow_ >= 0 ? sheet_.CellView(c, formRow_) : std::string_view(),
                              hoursRow_ >= 0 ? sheet_.CellView(c, hoursRow_) : std::string_view()};
      // When the row cannot be counted, an empty rule is passed, so the licence has no effect.
      const CareerDays days = CountCareer(entry, countable ? licence : LicenceRule{});
      // A career without "-" in both dates clears both its total and its counted cell.
      if (!days.dated) {
        Put(c, startRow_ + 2, "");
        Put(c, r, "");
        continue;
      }
      // A full-time career shows 40 hours in the hours row.
      if (days.fullTime && hoursRow_ >= 0) Put(c, hoursRow_, std::to_string(kFullTimeHours));
      Put(c, startRow_ + 2, DaysText(days.total));
      // The licence moved the start even when the career then counts nothing.
      if (days.startMoved) Paint(licenceColumn, issueRow_, kMovedStartColor);
      if (!countable || !days.counted) {
        Put(c, r, "");
        continue;
      }
      Put(c, r, DaysText(days.countedDays));
      sum += days.countedDays;
    }
    // The sum goes in the row below, and is left empty when it is 0.
    Put(3, r + 1, sum >= 1 ? DaysText(sum) : std::string());
    return AfterBlock(r, r + 1);
  }

  void DepartmentRow(int r) {
    const std::string_view department = sheet_.CellView(3, r);
    // The department is flagged only when degrees are listed and it equals none of them exactly.
    const bool foreign = !degrees_.empty() && !department.empty() &&
                         std::find(degrees_.begin(), degrees_.end(), department) == degrees_.end();
    Paint(3, r, foreign ? std::optional<grid::Color>(kProblemColor) : BlockColour(r));
  }

  grid::SheetGrid& sheet_;
  const SheetColumns cols_;
  const int examYear_;
  const Date today_;
  std::optional<BirthRange> range_;
  std::vector<std::string_view> degrees_;

  int age_ = 0;
  std::optional<Date> birth_;
  int extension_ = 0;
  bool eligible_ = false;
  // -1 means the row has not been reached in this walk.
  int issueRow_ = -1, formRow_ = -1, hoursRow_ = -1, startRow_ = -1;
};

}  // namespace

void CalculateSheet(Screening& s, int examYear, const text::Date& today) { Calculation(s, examYear, today).Run(); }

void CalculateSheet(Screening& s, int examYear) { CalculateSheet(s, examYear, text::Today()); }

CareerDays CountCareer(const CareerEntry& career, const LicenceRule& licence) {
  CareerDays days;
  if (!Contains(career.start, "-") || !Contains(career.end, "-")) return days;
  days.dated = true;
  days.fullTime = career.workForm == kFullTimeForm;
  // The hours must read as a whole number, and negative values count as 0.
  days.hours = days.fullTime ? kFullTimeHours : std::max(0, ParseWholeInteger(career.hours).value_or(0));
  days.total = MeasurePeriod(career.start, career.end).total;

  std::string start(career.start);
  if (licence.applies) {
    if (licence.earliest) {
      std::string typed(career.start);
      const auto from = text::ParseDateWithRepair(typed);
      // A start before the earliest licence is moved to the licence date.
      if (from && *from < *licence.earliest) {
        start = text::FormatDate(*licence.earliest);
        days.startMoved = true;
      }
    }
    // When a licence rule applies, a career counts nothing if no licence qualifies or if the start
    // comes after the end (compared as text).
    if (!licence.earliest || start > career.end) return days;
  }
  days.counted = true;
  const long long counted = MeasurePeriod(start, career.end).total;
  // Part-time days are scaled down with integer division: 20 hours over 365 days give 365 × 20 /
  // 40 = 182. Hours of 40 or more count fully.
  days.countedDays = static_cast<int>(days.hours < kFullTimeHours ? counted * days.hours / kFullTimeHours : counted);
  return days;
}

}  // namespace kestrova::screening
