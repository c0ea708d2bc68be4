// The calculation of the evaluation sheet on the sample template and the
// demo fields: age and birth-date eligibility with the service extension,
// licences and careers with their counted days, the marks it paints, and a
// second run that changes nothing.
#include "screening/sheet_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/workspace.h"
#include "screening/applicant_list.h"
#include "screening/evaluation_sheet.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "support/demo_screening.h"
#include "support/scripted_prompter.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using grid::Color;
using grid::SheetGrid;

constexpr text::Date kToday{2025, 6, 1};

// Rows of the sample template (resources/make_templates.py).
constexpr int kBirthRow = 4, kAgeRow = 9;
constexpr int kServiceStart = 10, kServiceEnd = 11, kServiceText = 12, kExtension = 13, kAgeVerdict = 14;
constexpr int kLicenceFirst = 16, kLicenceIssued = 18, kLicenceMark = 19, kLicenceLast = 20;
constexpr int kCareerForm = 22, kCareerHours = 23, kCareerStart = 24, kCareerEnd = 25, kCareerTotal = 26;
constexpr int kCareerKind = 27, kPublicCheck = 28, kCounted = 29, kCountedSum = 30;
constexpr int kDepartment = 33;
constexpr int kFirstValue = 3, kLastValue = 12;

class SheetCalculationTest : public test::DemoScreeningTest {
 protected:
  void SetUp() override {
    DemoScreeningTest::SetUp();
    if (HasFatalFailure()) return;
    ChooseField("03-구급");
  }

  // The field's sheet with its first applicant, without the calculation.
  void ChooseField(std::string_view code) {
    const int index = FieldIndex(code);
    ASSERT_GE(index, 0) << code;
    const FieldChangeContext context{*workspace_, workspace_->DocFormFile(), false, 2025};
    ASSERT_TRUE(ChangeField(s_, index, context, prompter_, ApproxTextWidth).built);
    EmptyValueCells(s_.evaluation);
  }
  void Set(int col, int row, std::string_view value) { s_.evaluation.SetCells(col, row, value); }
  std::string Cell(int col, int row) const { return s_.evaluation.Cells(col, row); }
  std::optional<Color> Colour(int col, int row) const { return s_.evaluation.Colors(col, row); }
  void SetRange(std::string_view range) { s_.fields.SetCells(s_.field + 2, 1, range); }
  void Calculate() { CalculateSheet(s_, 2025, kToday); }
};

TEST_F(SheetCalculationTest, AgeAndBirthDateEligibilityWithTheServiceExtension) {
  const struct {
    const char* range;
    const char* birth;
    const char* serviceStart;
    const char* serviceEnd;
    const char* age;
    const char* extension;
    const char* verdict;
    const char* serviceText;  // nullptr: not looked at
  } cases[] = {
      {"1990-01-01~2005-12-31", "1988-05-05", "", "", "37", "", "X", ""},
      // 400 days of service: two years more, the lower bound 1988-01-01.
      {"1990-01-01~2005-12-31", "1988-05-05", "2010-01-01", "2011-02-04", "37", "2", "O", "1년1월3일(총일수:400일)"},
      {"2005-12-31~1990-01-01", "1988-05-05", "2010-01-01", "2011-02-04", "37", "2", "O", nullptr},  // reversed
      {"2005-12-31~1990-01-01", "1995-01-01", "", "", "30", "", "O", nullptr},
      {"2005-12-31~1990-01-01", "2006-01-01", "", "", "19", "", "X", nullptr},
      // The extension by days of service: 364, 365, 729, 730.
      {"1990-01-01~2005-12-31", "1985-06-01", "2010-01-01", "2010-12-30", "40", "1", "X", "0년11월30일(총일수:364일)"},
      {"1990-01-01~2005-12-31", "1985-06-01", "2010-01-01", "2010-12-31", "40", "2", "X", "1년0월0일(총일수:365일)"},
      {"1990-01-01~2005-12-31", "1987-01-01", "2010-01-01", "2011-12-30", "38", "2", "X", "1년11월29일(총일수:729일)"},
      {"1990-01-01~2005-12-31", "1987-01-01", "2010-01-01", "2011-12-31", "38", "3", "O", "2년0월0일(총일수:730일)"},
      // Already eligible: no extension is written.
      {"1990-01-01~2005-12-31", "1995-01-01", "2010-01-01", "2011-12-31", "30", "", "O", "2년0월0일(총일수:730일)"},
      // A service end before its start, or no dates: no period, no extension.
      {"1990-01-01~2005-12-31", "1988-05-05", "2011-02-04", "2010-01-01", "37", "", "X", ""},
      // No range for the field: no verdict, the extension all the same.
      {"", "1988-05-05", "2010-01-01", "2011-02-04", "37", "2", "", nullptr},
      {"1990-01-01", "1988-05-05", "", "", "37", "", "", nullptr},
      {"1990-01-01~언제", "1988-05-05", "", "", "37", "", "", nullptr},
      // A birth date that is no date: age 0 and, with a range, "X".
      {"1990-01-01~2005-12-31", "미상", "", "", "0", "", "X", nullptr},
      {"1990-01-01~2005-12-31", "", "", "", "0", "", "X", nullptr},
      {"1990-01-01~2005-12-31", "19950101", "", "", "30", "", "O", nullptr},  // typed without dashes
      // 29 February moved into a year without it is 28 February.
      {"1992-02-29~2005-12-31", "1991-02-28", "2010-01-01", "2010-12-30", "34", "1", "O", nullptr},
      {"1992-02-29~2005-12-31", "1991-02-27", "2010-01-01", "2010-12-30", "34", "1", "X", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " / " + c.birth + " / " + c.serviceStart + "~" + c.serviceEnd);
    SetRange(c.range);
    Set(3, kBirthRow, c.birth);
    Set(3, kServiceStart, c.serviceStart);
    Set(3, kServiceEnd, c.serviceEnd);
    Calculate();
    EXPECT_EQ(Cell(3, kAgeRow), c.age);
    EXPECT_EQ(Cell(3, kExtension), c.extension);
    EXPECT_EQ(Cell(3, kAgeVerdict), c.verdict);
    EXPECT_EQ(Colour(3, kAgeVerdict), std::string_view(c.verdict) == "X" ? kProblemColor : kVerdictYellow);
    if (c.serviceText) {
      EXPECT_EQ(Cell(3, kServiceText), c.serviceText);
    }
    EXPECT_EQ(Cell(3, kBirthRow), c.birth);  // read, never rewritten
  }
}

TEST_F(SheetCalculationTest, TypedServiceDatesAreWrittenBackRepaired) {
  Set(3, kServiceStart, "20100101");
  Set(3, kServiceEnd, "2011-2-4");
  Calculate();
  EXPECT_EQ(Cell(3, kServiceStart), "2010-01-01");
  EXPECT_EQ(Cell(3, kServiceEnd), "2011-2-4");  // already a date
  EXPECT_EQ(Cell(3, kServiceText), "1년1월3일(총일수:400일)");
  // A text that is no date stays as typed.
  Set(3, kServiceStart, "2010년");
  Calculate();
  EXPECT_EQ(Cell(3, kServiceStart), "2010년");
  EXPECT_EQ(Cell(3, kServiceText), "");
}

// One career in column 4 of 03-구급, whose sheet has a licence row: a licence
// of 2000 marked "O" in column 3 lets every career count from its start.
TEST_F(SheetCalculationTest, CareerDaysByWorkFormAndHours) {
  const struct {
    const char* form;
    const char* hours;
    const char* start;
    const char* end;
    const char* total;
    const char* counted;
    const char* hoursAfter;
  } cases[] = {
      {"비상근", "20", "2021-01-01", "2021-12-31", "365일", "182일", "20"},
      {"비상근", "30", "2021-01-01", "2021-12-31", "365일", "273일", "30"},
      {"비상근", "", "2021-01-01", "2021-12-31", "365일", "0일", ""},
      {"상근", "", "2021-01-01", "2021-12-31", "365일", "365일", "40"},
      {"상근", "20", "2021-01-01", "2021-12-31", "365일", "365일", "40"},
      {"비상근", "45", "2021-01-01", "2021-12-31", "365일", "365일", "45"},
      {"비상근", "20시간", "2021-01-01", "2021-12-31", "365일", "0일", "20시간"},  // not a whole number
      {"비상근", "-8", "2021-01-01", "2021-12-31", "365일", "0일", "-8"},
      {"비상근", "1", "2021-01-01", "2021-02-09", "40일", "1일", "1"},  // 40 x 1 / 40
      {"비상근", "1", "2021-01-01", "2021-02-08", "39일", "0일", "1"},  // rounded down
      {"상근", "", "20210101", "2021-12-31", "", "", ""},              // no "-": skipped
      {"상근", "", "2021-01-01", "", "", "", ""},
      {"상근", "", "2021-02-30", "2021-12-31", "0일", "0일", "40"},    // dashes, but no date
      {"상근", "", "2021-12-31", "2021-01-01", "0일", "", "40"},       // start after end: nothing counts
  };
  Set(3, kLicenceIssued, "2000-01-01");
  Set(3, kLicenceMark, "O");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.hours + "h " + c.start + "~" + c.end);
    // What an earlier run left must not stay.
    Set(4, kCareerTotal, "999일");
    Set(4, kCounted, "999일");
    Set(4, kCareerForm, c.form);
    Set(4, kCareerHours, c.hours);
    Set(4, kCareerStart, c.start);
    Set(4, kCareerEnd, c.end);
    Calculate();
    EXPECT_EQ(Cell(4, kCareerTotal), c.total);
    EXPECT_EQ(Cell(4, kCounted), c.counted);
    EXPECT_EQ(Cell(4, kCareerHours), c.hoursAfter);
    const std::string counted = c.counted;
    EXPECT_EQ(Cell(3, kCountedSum), counted.empty() || counted == "0일" ? "" : counted);
  }
}

TEST_F(SheetCalculationTest, CountedDaysAddUpBelowTheCareers) {
  Set(3, kLicenceIssued, "2000-01-01");
  Set(3, kLicenceMark, "O");
  const char* hours[] = {"20", "30", "40"};
  for (int i = 0; i < 3; ++i) {
    Set(3 + i, kCareerHours, hours[i]);
    Set(3 + i, kCareerStart, "2021-01-01");
    Set(3 + i, kCareerEnd, "2021-12-31");
  }
  Calculate();
  EXPECT_EQ(Cell(3, kCountedSum), "820일");  // 182 + 273 + 365
  for (int c = 6; c <= kLastValue; ++c) EXPECT_EQ(Cell(c, kCounted), "") << c;
}

TEST_F(SheetCalculationTest, TheEarliestQualifyingLicenceMovesTheCareerStarts) {
  // Licences: issued, marked "O" when it qualifies.
  const struct {
    const char* issued;
    const char* mark;
  } licences[] = {{"2021-03-01", "O"},   // the earliest that qualifies
                  {"2019-01-01", ""},    // earlier, not marked
                  {"2030-01-01", "O"},   // not issued yet
                  {"2022-01-01", "O"},
                  {"20190101", "X"}};    // marked "X"
  for (int i = 0; i < 5; ++i) {
    Set(3 + i, kLicenceIssued, licences[i].issued);
    Set(3 + i, kLicenceMark, licences[i].mark);
  }
  const struct {
    const char* start;
    const char* end;
    const char* total;
    const char* counted;
  } careers[] = {
      {"2020-01-01", "2021-12-31", "731일", "306일"},  // counted from 2021-03-01
      {"2020-01-01", "2020-12-31", "366일", ""},       // ended before the licence
      {"2021-06-01", "2021-12-31", "214일", "214일"},  // began after it
  };
  for (int i = 0; i < 3; ++i) {
    Set(3 + i, kCareerForm, "상근");
    Set(3 + i, kCareerStart, careers[i].start);
    Set(3 + i, kCareerEnd, careers[i].end);
  }
  Calculate();
  const std::optional<Color> block = Colour(3, kLicenceFirst);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(careers[i].start);
    EXPECT_EQ(Cell(3 + i, kCareerTotal), careers[i].total);
    EXPECT_EQ(Cell(3 + i, kCounted), careers[i].counted);
    EXPECT_EQ(Cell(3 + i, kCareerStart), careers[i].start);  // the sheet keeps the real start
  }
  EXPECT_EQ(Cell(3, kCountedSum), "520일");
  EXPECT_EQ(Colour(3, kLicenceIssued), kMovedStartColor);
  for (int c = 4; c <= kLastValue; ++c) EXPECT_EQ(Colour(c, kLicenceIssued), block) << c;

  // The first licence loses its mark: the one of 2022 counts, and only it is green.
  Set(3, kLicenceMark, "");
  Calculate();
  EXPECT_EQ(Colour(3, kLicenceIssued), block);
  EXPECT_EQ(Colour(6, kLicenceIssued), kMovedStartColor);
  EXPECT_EQ(Cell(3, kCounted), "");  // 2022-01-01 is after its end
  EXPECT_EQ(Cell(3, kCountedSum), "");

  // No licence qualifies: no career counts.
  Set(6, kLicenceMark, "");
  Calculate();
  for (int c = kFirstValue; c <= kLastValue; ++c) {
    EXPECT_EQ(Cell(c, kCounted), "") << c;
    EXPECT_EQ(Colour(c, kLicenceIssued), block) << c;
  }
  EXPECT_EQ(Cell(3, kCareerTotal), "731일");
}

TEST_F(SheetCalculationTest, WithoutTheLicenceRowsCareersCountFromTheirStart) {
  // A field that does not take the licence requirement: its rows are hidden
  // and their values go.
  for (int r = kLicenceFirst; r <= kLicenceLast; ++r) s_.evaluation.SetRowHeights(r, 0);
  Set(3, kLicenceIssued, "2021-03-01");
  Set(3, kLicenceMark, "O");
  Set(3, kCareerForm, "상근");
  Set(3, kCareerStart, "2020-01-01");
  Set(3, kCareerEnd, "2021-12-31");
  Set(3, kDepartment, "소방학과");  // 학력사항 is hidden for 03-구급 anyway
  Calculate();
  EXPECT_EQ(Cell(3, kCounted), "731일");
  EXPECT_EQ(Cell(3, kLicenceIssued), "");
  EXPECT_EQ(Cell(3, kLicenceMark), "");
  EXPECT_EQ(Cell(3, kDepartment), "");
}

TEST_F(SheetCalculationTest, APublicCareerWantsItsConfirmation) {
  Set(3, kCareerKind, "공공");
  Set(4, kCareerKind, "민간");
  Set(5, kCareerKind, "공공");
  Set(5, kPublicCheck, "확인서 제출");
  Calculate();
  EXPECT_EQ(Colour(3, kPublicCheck), kProblemColor);
  EXPECT_EQ(Colour(4, kPublicCheck), kWhite);
  EXPECT_EQ(Colour(5, kPublicCheck), kWhite);
  Set(3, kPublicCheck, "확인서 제출");
  Calculate();
  EXPECT_EQ(Colour(3, kPublicCheck), kWhite);
}

TEST_F(SheetCalculationTest, TheDepartmentIsCheckedAgainstTheFieldsDegrees) {
  ChooseField("04-화학");
  const std::optional<Color> block = Colour(3, kDepartment - 1);  // the block's first row
  std::string accepted;
  const SectionRows sections = FindSectionRows(s_.fields);
  ASSERT_GE(sections.degree, 0);
  accepted = s_.fields.Cells(s_.field + 2, sections.degree + 1);
  ASSERT_FALSE(accepted.empty());
  const struct {
    std::string department;
    bool marked;
  } cases[] = {{"경영학과", true}, {accepted, false}, {"", false}, {accepted + " ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.department);
    Set(3, kDepartment, c.department);
    Calculate();
    EXPECT_EQ(Colour(3, kDepartment), c.marked ? std::optional<Color>(kProblemColor) : block);
  }
  // A field without degrees accepts any department.
  for (int r = sections.degree + 1; r < s_.fields.RowCount(); ++r) s_.fields.SetCells(s_.field + 2, r, "");
  Set(3, kDepartment, "경영학과");
  Calculate();
  EXPECT_EQ(Colour(3, kDepartment), block);
}

TEST_F(SheetCalculationTest, WithoutTheHoursOrStartRowNothingIsCounted) {
  for (const int missing : {kCareerHours, kCareerStart}) {
    SCOPED_TRACE(missing);
    ChooseField("03-구급");
    Set(3, kLicenceIssued, "2000-01-01");
    Set(3, kLicenceMark, "O");
    Set(3, kCareerForm, "상근");
    Set(3, kCareerStart, "2021-01-01");
    Set(3, kCareerEnd, "2021-12-31");
    Calculate();
    ASSERT_EQ(Cell(3, kCounted), "365일");
    ASSERT_EQ(Cell(3, kCountedSum), "365일");
    s_.evaluation.SetCells(2, missing, "비고");
    Calculate();
    EXPECT_EQ(Cell(3, kCounted), "");
    EXPECT_EQ(Cell(3, kCountedSum), "");
  }
}

// Every cell's text and colour.
std::vector<std::pair<std::string, std::optional<Color>>> Snapshot(const SheetGrid& g) {
  std::vector<std::pair<std::string, std::optional<Color>>> cells;
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c) cells.emplace_back(g.Cells(c, r), g.Colors(c, r));
  return cells;
}

TEST_F(SheetCalculationTest, ASecondRunChangesNothing) {
  SetRange("1990-01-01~2005-12-31");
  Set(3, kBirthRow, "1988-05-05");
  Set(3, kServiceStart, "20100101");
  Set(3, kServiceEnd, "2011-02-04");
  Set(3, kLicenceIssued, "2021-03-01");
  Set(3, kLicenceMark, "O");
  for (int c = kFirstValue; c <= kLastValue; ++c) {
    Set(c, kCareerForm, c % 2 ? "상근" : "비상근");
    Set(c, kCareerHours, std::to_string(c * 3));
    Set(c, kCareerStart, "20" + std::to_string(10 + c) + "-01-01");
    Set(c, kCareerEnd, "2024-06-30");
    Set(c, kCareerKind, c % 3 ? "공공" : "민간");
  }
  Calculate();
  const auto first = Snapshot(s_.evaluation);
  ASSERT_EQ(Cell(3, kAgeVerdict), "O");
  ASSERT_EQ(Colour(3, kLicenceIssued), kMovedStartColor);
  Calculate();
  EXPECT_TRUE(Snapshot(s_.evaluation) == first);
}

TEST_F(SheetCalculationTest, ASheetWithoutTemplateOrFieldIsLeftAlone) {
  s_.field = -1;
  Set(3, kBirthRow, "1988-05-05");
  Calculate();
  EXPECT_EQ(Cell(3, kAgeRow), "37");
  EXPECT_EQ(Cell(3, kAgeVerdict), "");  // no field, no range
  s_.evaluation = SheetGrid(2, 2);
  Calculate();
  EXPECT_TRUE(Snapshot(s_.evaluation) == Snapshot(SheetGrid(2, 2)));
}

}  // namespace
}  // namespace kestrova::screening
