/*
 * Tests BuildFinalTable, which joins up to five element sheets of a ScoreBook by applicant number
 * into one final table. The sheets are index 0 written test, 1 fitness, 2 interview, 3 bonus and 4
 * screening. The settings choose each sheet's source and pass/fail columns, full marks, weights,
 * decimals and rounding. The table then gets converted scores, a total, a rank within each
 * region_field group and a verdict against the quota sheet. ComputeFinalScores wraps this with
 * checks, messages and saves into a working folder, and MakeSheet, At and HeaderColumn build
 * sheets and find cells by applicant number and header.
 */
#include "scores/final_scores.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "final_test_sheets.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::Choice;
using testing::HeaderColumn;
using testing::MakeSheet;
using testing::Rows;

// Column 4 holds the written score and column 5 the written pass/fail verdict.
const std::vector<std::string> kWrittenHeader{"응시번호", "성명", "응시지역", "응시분야", "필기평균", "합격여부"};

// Puts kWrittenHeader above the given data rows.
Rows Written(const Rows& data) {
  Rows rows{kWrittenHeader};
  rows.insert(rows.end(), data.begin(), data.end());
  return rows;
}

// Written test alone, scored out of 100 at weight 100: the total is the score.
FinalScoreSettings WrittenOnlyAsTotal() {
  // With full marks of 100 at weight 100, 90 converts to 90 / 100 × 100 = 90.
  FinalScoreSettings s;
  s.fullMarks[0] = 100;
  s.weights[0] = 100;
  s.source[0] = Choice(4, "필기평균");
  return s;
}

// A box entry whose caption need not match its index.
ColumnChoice Entry(int index, const char* caption) {
  ColumnChoice c;
  c.index = index;
  c.caption = caption;
  return c;
}
// A default choice, which leaves the column unset.
ColumnChoice None() { return ColumnChoice(); }

grid::SheetGrid Build(const ScoreBook& book, const FinalScoreSettings& s) {
  grid::SheetGrid t;
  // A failed build reports its reason in error, so every caller of Build expects none.
  const FinalTableResult result = BuildFinalTable(book, s, t);
  EXPECT_EQ(result.error, "");
  return t;
}

TEST(FinalScoresTest, ConvertsWithFullMarksWeightSubjectsAndDecimals) {
  struct Case {
    std::string raw;
    double fullMarks;
    int weight, subjects, decimals, rounding;  // rounding: 0 반올림, 1 버림
    std::string score, converted, total;
  };
  // 240 of 300 at weight 50 gives 40, shown with no trailing zeros. With three subjects the score
  // shown is 240 / 3 = 80, and 80 / 300 × 50 = 13.3333… is cut at 12 decimals while the total
  // keeps 2. At 2 decimals, 12.345 cuts to 12.34 and rounds to 12.35. A score that is not a number
  // counts as 0.
  const Case cases[] = {
      {"240", 300, 50, 0, 12, 1, "240", "40", "40"},
      {"240", 300, 50, 3, 12, 1, "80", "13.333333333333", "13.33"},
      {"12.345", 100, 100, 0, 2, 1, "12.345", "12.34", "12.34"},
      {"12.345", 100, 100, 0, 2, 0, "12.345", "12.35", "12.35"},
      {"점수없음", 300, 50, 0, 12, 1, "0", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw + " / " + std::to_string(c.fullMarks));
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", c.raw, "합격"}}));
    FinalScoreSettings s;
    s.source[0] = Choice(4, "필기평균");
    s.fullMarks[0] = c.fullMarks;
    s.weights[0] = c.weight;
    s.subjects = c.subjects;
    s.scoreDecimals = c.decimals;
    s.scoreRounding = RoundingOfChoice(c.rounding);
    const grid::SheetGrid t = Build(book, s);
    EXPECT_EQ(At(t, "1001", "필기점수"), c.score);
    EXPECT_EQ(At(t, "1001", "필기점수(환산점)"), c.converted);
    EXPECT_EQ(At(t, "1001", "총점"), c.total);
  }
}

TEST(FinalScoresTest, FailedOrMissingElementsAreNamedAndUnranked) {
  struct Case {
    std::string fitnessVerdict;
    bool inInterview;
    std::string verdict, rank;
  };
  // A failed fitness verdict names 체력, and a missing interview row adds an empty name, so both
  // together give 불합격(체력,). Either failure leaves the rank empty.
  const Case cases[] = {
      {"합격", true, "", "1"},
      {"불합격", true, "불합격(체력)", ""},
      {"합격", false, "불합격()", ""},
      {"불합격", false, "불합격(체력,)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fitnessVerdict + (c.inInterview ? " with interview" : " without interview"));
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "240", ""}}));
    book.sheets[1] = MakeSheet({{"응시번호", "성명", "총점", "합격여부"}, {"1001", "가", "48", c.fitnessVerdict}});
    // The interview sheet is headed 수험번호 and 이름, and these must serve as the number and name
    // columns too.
    Rows interview{{"수험번호", "이름", "취득점"}};
    if (c.inInterview) interview.push_back({"1001", "가", "120"});
    book.sheets[2] = MakeSheet(interview);
    FinalScoreSettings s;
    s.source[0] = Choice(4, "필기평균");
    s.source[1] = Choice(2, "총점");
    s.passFail[1] = Choice(3, "합격여부");
    s.source[2] = Choice(2, "취득점");
    const grid::SheetGrid t = Build(book, s);
    EXPECT_EQ(At(t, "1001", "합격여부"), c.verdict);
    EXPECT_EQ(At(t, "1001", "석차"), c.rank);
    // ApplicantRow gives the row for the colour checks, which At cannot reach.
    const int row = testing::ApplicantRow(t, "1001");
    const bool fitnessFailed = c.fitnessVerdict == "불합격";
    // A failed fitness verdict colours both fitness cells. A missing interview row colours the
    // interview's converted cell and turns its font red.
    for (const char* header : {"체력점수", "체력점수(환산점)"})
      EXPECT_EQ(t.Colors(HeaderColumn(t, header), row) == kFailedElementColor, fitnessFailed) << header;
    const int interviewConverted = HeaderColumn(t, "면접점수(환산점)");
    EXPECT_EQ(t.Colors(interviewConverted, row) == kFailedElementColor, !c.inInterview);
    EXPECT_EQ(t.FontColors(interviewConverted, row) == grid::kClRed, !c.inInterview);
  }
}

TEST(FinalScoresTest, ApplicantsOfLaterSheetsAreAddedUnlessForbidden) {
  struct Case {
    int sheet;  // 3 interview, 5 physical examination
    bool writtenOnly, addFlag;
    bool added;
  };
  // An applicant found only in a later sheet joins the table only when that sheet's add flag is
  // set and the written-only switch is off.
  const Case cases[] = {
      {3, false, true, true},
      {3, true, true, false},   // CheckBox3
      {3, false, false, false}, // JumCheckBox3
      {5, false, false, false}, // JumCheckBox5, unticked by default
      {5, false, true, true},
      {5, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sheet " + std::to_string(c.sheet) + (c.writtenOnly ? " written only" : "") +
                 (c.addFlag ? " adds" : " does not add"));
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "240", ""}}));
    book.sheets[static_cast<std::size_t>(c.sheet - 1)] =
        MakeSheet({{"수험번호", "이름", "결과"}, {"1001", "가", "적격"}, {"2001", "나", "적격"}});
    FinalScoreSettings s;
    s.source[0] = Choice(4, "필기평균");
    s.source[static_cast<std::size_t>(c.sheet - 1)] = Choice(2, "결과");
    s.writtenOnly = c.writtenOnly;
    (c.sheet == 3 ? s.addFromInterview : s.addFromPhysical) = c.addFlag;
    const grid::SheetGrid t = Build(book, s);
    const int row = testing::ApplicantRow(t, "2001");
    // ApplicantRow gives a negative row for a number that is not in the table.
    ASSERT_EQ(row >= 0, c.added);
    EXPECT_EQ(t.RowCount(), c.added ? 3 : 2);
    if (c.added) {
      EXPECT_EQ(t.Cells(0, row), std::to_string(row));  // its own group: the row number
      EXPECT_EQ(At(t, "2001", "성명"), "나");
      EXPECT_EQ(At(t, "2001", "합격여부"), "불합격()");  // no written score
    }
  }
}

TEST(FinalScoresTest, WrittenPassFailColumnAdmitsOnlyThoseWhoPassed) {
  struct Case {
    std::string verdict;
    bool admitted;
  };
  // These cases pass: a 합격 text, with or without blanks around it or a suffix, and the numbers 1
  // and 2. 불합격, 0, 0.5, an empty cell and other text do not pass.
  const Case cases[] = {{"합격", true},      {" 합격 ", true}, {"합격자", true}, {"1", true},  {"2", true},
                        {"불합격", false},   {"0", false},     {"0.5", false},   {"", false}, {"미응시", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.verdict + "]");
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "240", c.verdict}}));
    FinalScoreSettings s;
    s.source[0] = Choice(4, "필기평균");
    s.passFail[0] = Choice(5, "합격여부");
    const grid::SheetGrid t = Build(book, s);
    // The applicant stays in the table either way (copied from the sheet).
    EXPECT_EQ(At(t, "1001", "성명"), "가");
    // A rejected applicant keeps the copied columns but gets no written score and fails with an
    // empty name.
    EXPECT_EQ(At(t, "1001", "필기점수"), c.admitted ? "240" : "");
    EXPECT_EQ(At(t, "1001", "합격여부"), c.admitted ? "" : "불합격()");
  }
}

TEST(FinalScoresTest, RanksWithinGroupsAndMarksAgainstPlaces) {
  struct Case {
    std::string places;  // column 1 of the quota row; "-" for no row
    std::vector<std::string> scores;
    std::vector<std::string> ranks, verdicts;
  };
  // Ranks are competition ranks, where ties share a rank and the next rank skips: 90, 85, 85, 80
  // rank 1, 2, 2, 4. Each case fits the rule that a rank no higher than the number of places
  // passes. So two places admit both applicants tied at rank 2, and one place admits two tied at
  // rank 1. No quota row, zero places or a place count that is not a number leaves the verdicts
  // empty.
  const Case cases[] = {
      {"-", {"80.1", "80.1", "79"}, {"1", "1", "3"}, {"", "", ""}},
      {"2", {"90", "85", "85", "80"}, {"1", "2", "2", "4"}, {"합격", "합격", "합격", "불합격"}},
      {"3", {"90", "85", "85", "80"}, {"1", "2", "2", "4"}, {"합격", "합격", "합격", "불합격"}},
      {"5", {"90", "85", "85", "80"}, {"1", "2", "2", "4"}, {"합격", "합격", "합격", "합격"}},
      {"5", {"90", "85", "80"}, {"1", "2", "3"}, {"합격", "합격", "합격"}},
      {"1", {"70", "90", "90"}, {"3", "1", "1"}, {"불합격", "합격", "합격"}},
      {"0", {"90", "85"}, {"1", "2"}, {"", ""}},
      {"미정", {"90", "85"}, {"1", "2"}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("places " + c.places);
    ScoreBook book;
    Rows data;
    for (std::size_t i = 0; i < c.scores.size(); ++i)
      data.push_back({std::to_string(1001 + i), "가", "서울", "공채", c.scores[i], ""});
    // Another group in between must not disturb the counts.
    data.insert(data.begin() + 1, {"3001", "다", "부산", "공채", "99", ""});
    book.sheets[0] = MakeSheet(Written(data));
    // 부산_공채 always has one place; the 서울_공채 row is added only when the case gives a place count.
    book.quota = MakeSheet({{"응시분야", "모집인원"}, {"부산_공채", "1"}});
    if (c.places != "-") book.quota = MakeSheet({{"응시분야", "모집인원"}, {"부산_공채", "1"}, {"서울_공채", c.places}});
    const grid::SheetGrid t = Build(book, WrittenOnlyAsTotal());
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      const std::string number = std::to_string(1001 + i);
      EXPECT_EQ(At(t, number, "석차"), c.ranks[i]) << number;
      EXPECT_EQ(At(t, number, "합격여부"), c.verdicts[i]) << number;
      const int row = testing::ApplicantRow(t, number);
      // Only a passing verdict cell is coloured yellow.
      EXPECT_EQ(t.Colors(HeaderColumn(t, "합격여부"), row) == grid::kClYellow, c.verdicts[i] == "합격") << number;
    }
    // The lone 부산 applicant ranks first in its own group and takes its one place whatever the 서울
    // scores are.
    EXPECT_EQ(At(t, "3001", "석차"), "1");
    EXPECT_EQ(At(t, "3001", "합격여부"), "합격");
  }
}

TEST(FinalScoresTest, QuotaKeysMatchExactlyIgnoringLetterCase) {
  struct Case {
    std::string quotaKey, region, field;
    bool marked;
  };
  // Each key is region and field joined by an underscore and compared whole. Only letter case is
  // ignored, so Seoul_A matches seoul and a, while a blank or extra text makes a different key.
  const Case cases[] = {
      {"서울_공채", "서울", "공채", true},
      {"서울_공채", "서울", "공채 ", false},  // a trailing blank is another key
      {"서울_공채", "서울 ", "공채", false},
      {"Seoul_A", "seoul", "a", true},
      {"서울_공채", "서울", "공채(여)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.region + "_" + c.field + "] against [" + c.quotaKey + "]");
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", c.region, c.field, "90", ""}}));
    book.quota = MakeSheet({{"응시분야", "모집인원"}, {c.quotaKey, "3"}});
    const grid::SheetGrid t = Build(book, WrittenOnlyAsTotal());
    // An unmatched key still ranks the applicant but gives no verdict.
    EXPECT_EQ(At(t, "1001", "석차"), "1");
    EXPECT_EQ(At(t, "1001", "합격여부"), c.marked ? "합격" : "");
  }
}

TEST(FinalScoresTest, BasicColumnsAndGroupKeyFromTheWrittenHeaders) {
  struct Case {
    std::vector<std::string> header, row;
    std::vector<std::string> tableHeader;
    std::string key;
  };
  // After 순번 the table copies the recognised basic columns, the number first, and 필기점수 follows
  // them. Column 0 holds the key, which joins the region-like and field-like columns with an
  // underscore. With only one of them the key is that one alone, and with neither it is empty.
  const Case cases[] = {
      {{"응시번호", "성명", "생년월일", "성별", "응시지역", "응시분야", "필기"},
       {"1001", "가", "2000-01-01", "남", "서울", "공채", "90"},
       {"순번", "응시번호", "성명", "생년월일", "성별", "응시지역", "응시분야"},
       "서울_공채"},
      // Track stands in for the region, sex for the field (and shows twice).
      {{"수험 번호", "이름", "성별", "계열", "필기"},
       {"1001", "가", "여", "구급", "90"},
       {"순번", "수험 번호", "이름", "성별", "계열", "성별"},
       "구급_여"},
      // A grouping column at index 0 does not count for the key.
      {{"응시지역", "응시번호", "선발분야", "필기"},
       {"서울", "1001", "공채", "90"},
       {"순번", "응시번호", "응시지역", "선발분야"},
       "공채"},
      {{"응시번호", "성명", "필기"}, {"1001", "가", "90"}, {"순번", "응시번호", "성명"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableHeader.back());
    ScoreBook book;
    book.sheets[0] = MakeSheet({c.header, c.row});
    FinalScoreSettings s;
    // The last header is the score column in every case.
    const int scoreColumn = static_cast<int>(c.header.size()) - 1;
    s.source[0] = Choice(scoreColumn, "필기");
    const grid::SheetGrid t = Build(book, s);
    for (std::size_t i = 0; i < c.tableHeader.size(); ++i) EXPECT_EQ(t.Cells(static_cast<int>(i), 0), c.tableHeader[i]);
    EXPECT_EQ(t.Cells(static_cast<int>(c.tableHeader.size()), 0), "필기점수");
    // Column 0 of the first data row holds the group key.
    EXPECT_EQ(t.Cells(0, 1), c.key);
    EXPECT_EQ(At(t, "1001", "필기점수"), "90");
  }
}

TEST(FinalScoresTest, TwelveCharacterNumbersPrefixTheGroupKey) {
  ScoreBook book;
  // Only the twelve-character numbers get the prefix on their key; the ten-character one keeps the
  // bare key.
  book.sheets[0] = MakeSheet(Written({{"120340001234", "가", "서울", "공채", "90", "합격"},
                                      {"1203400012", "나", "서울", "공채", "80", "합격"},
                                      {"120340009999", "다", "서울", "공채", "70", "불합격"}}));
  FinalScoreSettings s = WrittenOnlyAsTotal();
  s.passFail[0] = Choice(5, "합격여부");
  const grid::SheetGrid t = Build(book, s);
  EXPECT_EQ(t.Cells(0, testing::ApplicantRow(t, "120340001234")), "12004:서울_공채");
  EXPECT_EQ(t.Cells(0, testing::ApplicantRow(t, "1203400012")), "서울_공채");
  // Unranked rows are rewritten as well.
  EXPECT_EQ(At(t, "120340009999", "합격여부"), "불합격()");
  EXPECT_EQ(t.Cells(0, testing::ApplicantRow(t, "120340009999")), "12004:서울_공채");
}

TEST(FinalScoresTest, TableLayoutFollowsTheSheetsThatTakePart) {
  ScoreBook book;
  // Two applicants appear in all five sheets, and 1002 fails screening.
  book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "240", ""}, {"1002", "나", "서울", "공채", "270", ""}}));
  book.sheets[1] = MakeSheet({{"응시번호", "성명", "총점"}, {"1001", "가", "48"}, {"1002", "나", "30"}});
  book.sheets[2] = MakeSheet({{"응시번호", "성명", "취득점"}, {"1001", "가", "120"}, {"1002", "나", "150"}});
  book.sheets[3] = MakeSheet({{"응시번호", "성명", "가산점결과"}, {"1001", "가", "2.5"}, {"1002", "나", ""}});
  book.sheets[4] = MakeSheet({{"응시번호", "성명", "불합격사유", "합격여부"},
                              {"1001", "가", " 없음 ", "합격"},
                              {"1002", "나", "시력", "불합격"}});
  FinalScoreSettings s;
  s.source = {Choice(4, "필기평균"), Choice(2, "총점"), Choice(2, "취득점"), Choice(2, "가산점결과"),
              Choice(2, "불합격사유")};
  s.passFail[4] = Choice(3, "합격여부");
  const grid::SheetGrid all = Build(book, s);
  // Sixteen columns: the basic ones, three raw scores, three converted scores, the bonus, the
  // screening text, then total, rank and verdict.
  const std::vector<std::string> header{"순번",     "응시번호", "성명",     "응시지역",         "응시분야",
                                        "필기점수", "체력점수", "면접점수", "필기점수(환산점)", "체력점수(환산점)",
                                        "면접점수(환산점)", "가산점", "신체검사및서류전형", "총점", "석차", "합격여부"};
  ASSERT_EQ(all.ColCount(), static_cast<int>(header.size()));
  for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(all.Cells(static_cast<int>(i), 0), header[i]) << i;
  // 40 + 20 + 20 + 2.5 bonus
  EXPECT_EQ(At(all, "1001", "총점"), "82.5");
  // The screening text is copied with the blanks around it removed.
  EXPECT_EQ(At(all, "1001", "신체검사및서류전형"), "없음");
  EXPECT_EQ(At(all, "1001", "석차"), "1");
  EXPECT_EQ(At(all, "1002", "합격여부"), "불합격(신체검사및서류전형)");
  EXPECT_EQ(At(all, "1002", "총점"), "82.5");  // 45 + 12.5 + 25, kept though failed

  // Written test and interview only: no headers for the others, and the
  // total follows the interview's converted score.
  s.source[1] = s.source[3] = s.source[4] = ColumnChoice{};
  s.passFail[4] = ColumnChoice{};
  const grid::SheetGrid two = Build(book, s);
  // Fourteen columns: the fitness slots at 6 and 9 stay with empty headers, while the bonus and
  // screening columns are gone.
  EXPECT_EQ(two.ColCount(), 14);
  EXPECT_EQ(two.Cells(6, 0), "");
  EXPECT_EQ(two.Cells(9, 0), "");
  EXPECT_EQ(two.Cells(10, 0), "면접점수(환산점)");
  EXPECT_EQ(two.Cells(11, 0), "총점");
  // 40 from the written score plus 120 / 150 × 25 = 20 from the interview.
  EXPECT_EQ(At(two, "1001", "총점"), "60");
}

TEST(FinalScoresTest, SourceSelectionDecidesWhetherASheetTakesPart) {
  struct Case {
    int sheet;
    ColumnChoice source, passFail;
    bool takesPart;
  };
  // The fitness sheet takes part only with a source column that is neither the first entry nor
  // column 0; a pass/fail column alone is not enough. The screening sheet takes part with a
  // pass/fail column alone, or even with the first entry as source.
  const Case cases[] = {
      {2, Choice(2, "총점"), None(), true},
      {2, Entry(0, "2번 컬럼(총점)"), None(), false},  // the first entry means none
      {2, Entry(3, "0번 컬럼(응시번호)"), None(), false},  // column 0 is no score
      {2, None(), Choice(2, "총점"), false},
      {5, None(), Choice(2, "총점"), true},  // screening: the pass/fail column serves as source
      {5, Entry(0, "0번 컬럼(응시번호)"), None(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sheet " + std::to_string(c.sheet) + " " + c.source.caption + " / " + c.passFail.caption);
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "240", ""}}));
    book.sheets[static_cast<std::size_t>(c.sheet - 1)] = MakeSheet({{"응시번호", "성명", "총점"}, {"1001", "가", "48"}});
    FinalScoreSettings s;
    s.source[0] = Choice(4, "필기평균");
    s.source[static_cast<std::size_t>(c.sheet - 1)] = c.source;
    s.passFail[static_cast<std::size_t>(c.sheet - 1)] = c.passFail;
    grid::SheetGrid t;
    const FinalTableResult result = BuildFinalTable(book, s, t);
    EXPECT_EQ(result.summary.used[static_cast<std::size_t>(c.sheet - 1)], c.takesPart);
  }
}

TEST(FinalScoresTest, ElementSheetHeaderRowsAreFoundAboveTheData) {
  struct Case {
    std::string name;
    Rows sheet;
    ColumnChoice source;
    std::string score;
  };
  // The header row is searched for in several ways. Title rows above it are skipped and blanks in
  // header texts are ignored. A caption may sit in the row below the number header, and an empty
  // caption can be reached through its index. With no number header the sheet gives no score, and
  // the lookup is expected to return "?".
  const Case cases[] = {
      {"title rows, blanks in the number header",
       {{"2024 체력시험"}, {""}, {"응시 번호", "성명", "총 점"}, {"1001", "가", "48"}},
       Choice(2, "총점"),
       "48"},
      {"caption row below the number row",
       {{"응시번호", "성명", "종목"}, {"", "", "총점"}, {"1001", "가", "48"}},
       Choice(2, "총점"),
       "48"},
      {"empty header text", {{"응시번호", "성명", ""}, {"1001", "가", "48"}}, Entry(2, "2번 컬럼()"), "48"},
      {"no number header", {{"번호", "성명", "총점"}, {"1001", "가", "48"}}, Choice(2, "총점"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreBook book;
    book.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "240", ""}}));
    book.sheets[1] = MakeSheet(c.sheet, 0);
    FinalScoreSettings s;
    s.source[0] = Choice(4, "필기평균");
    s.source[1] = c.source;
    const grid::SheetGrid t = Build(book, s);
    EXPECT_EQ(c.score.empty() ? "?" : c.score, At(t, "1001", "체력점수"));
  }
}

TEST(FinalScoresTest, NumbersMatchIgnoringLetterCaseAndSkipRowsWithoutNumber) {
  ScoreBook book;
  // 1001a in the fitness sheet matches 1001A. The row without a number and the numbers 0999 and
  // A1001 match nobody, and since they appear only in the fitness sheet they add no rows.
  book.sheets[0] = MakeSheet(Written({{"1001A", "가", "서울", "공채", "240", ""}}));
  book.sheets[1] = MakeSheet({{"응시번호", "성명", "총점"},
                              {"1001a", "가", "48"},
                              {"", "", "60"},
                              {"0999", "x", "60"},
                              {"A1001", "y", "60"}});
  FinalScoreSettings s;
  s.source[0] = Choice(4, "필기평균");
  s.source[1] = Choice(2, "총점");
  const grid::SheetGrid t = Build(book, s);
  EXPECT_EQ(At(t, "1001A", "체력점수"), "48");
  // The header plus the single written applicant.
  EXPECT_EQ(t.RowCount(), 2);
}

class ComputeFinalScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // Two applicants compete for one place. The third quota column, 메모, is removed only by a save.
    book_.sheets[0] = MakeSheet(Written({{"1001", "가", "서울", "공채", "90", ""}, {"1002", "나", "서울", "공채", "80", ""}}));
    book_.quota = MakeSheet({{"응시분야", "모집인원", "메모"}, {"서울_공채", "1", "x"}});
  }
  kestrova::test::ScratchFolder scratch_;
  // dir_ is declared after scratch_, so it is initialised from a folder that already exists.
  fs::path dir_ = scratch_.Path();
  ScoreBook book_;
  test::ScriptedPrompter prompter_;
};

TEST_F(ComputeFinalScoresTest, ComputesThenSavesQuotaTableAndSheets) {
  // The working folder exists, so the computation also saves.
  const auto summary = ComputeFinalScores(book_, WrittenOnlyAsTotal(), prompter_, dir_);
  ASSERT_TRUE(summary.has_value());
  // Of the scores 90 and 80 for one place, one passes and one falls below the cut.
  EXPECT_EQ(summary->passed, 1);
  EXPECT_EQ(summary->failedCut, 1);
  // The message text is expected exactly as written, question mark included.
  EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{"점수산출이 완료 되었습니다?"});
  EXPECT_EQ(prompter_.Calls().back().caption, "확인");
  EXPECT_EQ(At(book_.finalSheet, "1001", "합격여부"), "합격");

  grid::SheetGrid quota(0, 0), table(0, 0), cached(0, 0);
  // sunbalCnt.csv is the saved quota, cut to two columns.
  quota.LoadFromCSV(dir_ / "sunbalCnt.csv");
  EXPECT_EQ(quota.ColCount(), 2);
  EXPECT_EQ(quota.Cells(1, 1), "1");
  table.LoadFromCSV(dir_ / "Temp" / "TJumGrid.csv");
  EXPECT_EQ(table.Rows(1).Items(), book_.finalSheet.Rows(1).Items());
  EXPECT_EQ(table.Rows(0).Items(), book_.finalSheet.Rows(0).Items());
  // AdvGrid1.csv caches the written sheet, whose cell (4, 2) is 나's score of 80.
  cached.LoadFromCSV(dir_ / "Temp" / "AdvGrid1.csv");
  EXPECT_EQ(cached.Cells(4, 2), "80");
  EXPECT_FALSE(fs::exists(dir_ / "Temp" / "AdvGrid2.csv"));  // took no part
}

TEST_F(ComputeFinalScoresTest, StopsWithAMessageAndKeepsTheTable) {
  struct Case {
    std::string name;
    bool breakSheet;
    int decimals;
    std::string message;
  };
  // An out-of-range decimals setting and a written sheet without a number column both stop the
  // computation before anything is built or saved.
  const Case cases[] = {
      {"decimals", false, 13, "환산점수 소수자리는 0에서 12 사이로 지정하세요."},
      {"no number column", true, 12,
       "필기점수 시트에서 응시번호(수험번호) 컬럼을 찾지 못했습니다.\n필기점수를 먼저 불러오세요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedPrompter prompter;
    book_.finalSheet = MakeSheet({{"순번", "응시번호"}, {"x", "earlier"}});
    // Each case works on a copy, so breaking the number header in one case does not reach the
    // next.
    ScoreBook book = book_;
    if (c.breakSheet) book.sheets[0].SetCells(0, 0, "번호");
    FinalScoreSettings s = WrittenOnlyAsTotal();
    s.scoreDecimals = c.decimals;
    EXPECT_FALSE(ComputeFinalScores(book, s, prompter, dir_).has_value());
    EXPECT_EQ(prompter.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(book.finalSheet.Cells(1, 1), "earlier");
    // Stopping must not leave the progress display running, and no Temp folder may appear.
    EXPECT_FALSE(prompter.ProgressRunning());
    EXPECT_FALSE(fs::exists(dir_ / "Temp"));
  }
}

TEST_F(ComputeFinalScoresTest, AFailedSaveIsReportedAndTheResultStays) {
  // A folder where the table's cache file should be: the save cannot replace it.
  fs::create_directories(dir_ / "Temp" / "TJumGrid.csv");
  // The computation still returns its summary; the completion message comes first and the save
  // failure second.
  const auto summary = ComputeFinalScores(book_, WrittenOnlyAsTotal(), prompter_, dir_);
  ASSERT_TRUE(summary.has_value());
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[1].rfind("최종점수 저장에 실패 하였습니다.\n", 0), 0u) << prompter_.Messages()[1];
  EXPECT_EQ(At(book_.finalSheet, "1001", "합격여부"), "합격");
}

TEST_F(ComputeFinalScoresTest, WithoutAWorkingFolderNothingIsSaved) {
  // A working folder that does not exist is not created, and the computed result is still
  // returned.
  ASSERT_TRUE(ComputeFinalScores(book_, WrittenOnlyAsTotal(), prompter_, dir_ / "missing").has_value());
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(book_.quota.ColCount(), 3);  // only a save cuts the table to its two columns
}

}  // namespace

// A written-test sheet with a two-row header names its basic columns once,
// above the subject row: they are still found and keep their headers.
TEST(FinalScoresTwoRowHeader, BasicColumnsComeFromAboveTheLastHeaderRow) {
  ScoreBook book;
  // The last argument gives two header rows. The basic columns are named only in the first row,
  // and the score caption 평균 sits in the second row at column 5.
  book.sheets[0] = MakeSheet({{"응시번호", "성명", "응시지역", "응시분야", "필기", ""},
                              {"", "", "", "", "국어", "평균"},
                              {"1001", "가", "서울", "공채", "80", "80"}},
                             2);
  FinalScoreSettings s;
  s.source[0] = Choice(5, "평균");
  const grid::SheetGrid t = Build(book, s);
  // The number and name columns still come right after 순번.
  EXPECT_EQ(HeaderColumn(t, "응시번호"), 1);
  EXPECT_EQ(HeaderColumn(t, "성명"), 2);
  EXPECT_EQ(At(t, "1001", "필기점수"), "80");
}

}  // namespace kestrova::scores
