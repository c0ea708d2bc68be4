/*
 * Drives the adjusted-score pipeline end to end through a score book. LoadRawScores reads a raw
 * file into the raw sheet and fills the subject-role grid. ComputeAdjustedScores then marks
 * failures, turns elective scores into cut T-scores, adds bonus points, averages and ranks, and
 * writes two work sheets and four result sheets. Each fixture test gets its own book and scratch
 * folder; Load must come before Compute, and a case may change the role grid between two
 * computations. The command wrapper adds progress, hooks and a hand-off folder, the batch program
 * writes the same files, and a Python oracle and stored SHA-256 fingerprints check large generated
 * files.
 */
#include "scores/adjusted_scores.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "record/digest.h"
#include "scores/adjusted_batch.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"
#include "workbook/ods_writer.h"
#include "workbook/workbook_io.h"
#include "workbook/python_probe.h"

namespace {

namespace fs = std::filesystem;
namespace sc = kestrova::scores;
using kestrova::grid::SheetGrid;
using kestrova::test::PromptCall;
using kestrova::test::ScriptedPrompter;
using Kind = PromptCall::Kind;

// --- helpers --------------------------------------------------------------------

using kestrova::test::ProgramRun;

// Standard error merged into the output, as a terminal shows them.
ProgramRun RunProgram(std::vector<std::string> argv) { return kestrova::test::RunProgram(std::move(argv), true); }

std::string ReadBytes(const fs::path& p) { return kestrova::text::ReadWholeFile(p); }

// The column of a result or work sheet whose caption (row 5) is `caption`.
int Col(const SheetGrid& g, std::string_view caption) {
  // Looks only at row 5 and returns the first column whose text equals the caption. On a miss it
  // records a failure and returns -1.
  for (int c = 0; c < g.ColCount(); ++c)
    if (g.CellView(c, 5) == caption) return c;
  ADD_FAILURE() << "no column " << caption;
  return -1;
}

// Result-sheet row of a raw data row (one header row: raw row r -> 5 + r).
int Out(int rawRow) { return 5 + rawRow; }

// A cell counts as failed only when the fail font colour, the fail background and a font style of
// exactly bold are all set. A cell without attributes is not failed.
bool Failed(const SheetGrid& raw, int col, int row) {
  const auto* a = raw.Attributes(col, row);
  return a && a->fontColor == sc::kFailFontColor && a->color == sc::kFailBackground && a->fontStyle == kestrova::grid::kBold;
}

class AdjustedScoresTest : public ::testing::Test {
 protected:
  // Write and Load build their paths on dir_, so an empty scratch path stops the test here.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    // Binary mode keeps the UTF-8 bytes as given. A file of the same name is overwritten, which
    // the loops that call Load many times under "raw.csv" rely on.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  // Loads a raw file (UTF-8 CSV text) with its automatic roles.
  void Load(const std::string& csv, const std::string& name = "raw.csv") {
    ScriptedPrompter quiet;
    // kTypeByName lets the loader pick the reader from the file name. On failure the transcript
    // shows any message it gave.
    ASSERT_TRUE(sc::LoadRawScores(book(), Write(name, csv), sc::kTypeByName, quiet)) << quiet.Transcript();
  }
  sc::AdjustedOutcome Compute(int decimals = 2) {
    ScriptedPrompter quiet;
    auto outcome = sc::ComputeAdjustedScores(book(), quiet, decimals);
    // Any message counts as a failure of the case. A subject with no spread comes back in
    // flatSubjects, not as a message.
    EXPECT_TRUE(quiet.Messages().empty()) << quiet.Transcript();
    return outcome;
  }
  sc::ScoreBook& book() { return *book_; }
  SheetGrid& raw() { return book_->rawScores; }
  // n is 1-based. jum(1) is the sheet the fail tab saves, jum(3) holds the 남 applicants and jum(4)
  // the 여 ones, and jum(2) holds every applicant's averages and ranks.
  SheetGrid& jum(int n) { return book_->adjusted[static_cast<std::size_t>(n - 1)]; }

  // Declared before dir_, which is initialised from it; the order of these members matters.
  kestrova::test::ScratchFolder scratch_;
  fs::path dir_ = scratch_.Path();
  std::unique_ptr<sc::ScoreBook> book_ = std::make_unique<sc::ScoreBook>();
};

// --- RoundOrCut -----------------------------------------------------------------

TEST(RoundOrCutTest, RoundsHalfUpOrCutsAfterTheFifteenDigitText) {
  struct Case {
    double value;
    int decimals;
    sc::Rounding flag;
    double expected;
  };
  // Each value is first taken to 15 significant digits and only then rounded half up or floored.
  // This way binary noise such as 0.29 × 100 = 28.999999999999996 does not cost the last digit.
  const Case cases[] = {
      {12.345, 2, sc::Rounding::HalfUp, 12.35},
      {12.349, 2, sc::Rounding::Cut, 12.34},
      {57.4699999, 2, sc::Rounding::Cut, 57.46},  // a T-score is cut, not rounded
      {57.4699999, 2, sc::Rounding::HalfUp, 57.47},
      {0.29, 2, sc::Rounding::Cut, 0.29},                  // 28.999999999999996 reads back as 29
      {2.675, 2, sc::Rounding::HalfUp, 2.68},         // 267.49999999999997 + 0.5 reads back as 268
      {49.99999999999999, 0, sc::Rounding::Cut, 50},       // noise below 15 digits is not cut away
      {-1.234, 2, sc::Rounding::Cut, -1.24},               // floor: towards minus infinity
      {-1.235, 2, sc::Rounding::HalfUp, -1.23},
      {36.05551275463989, 13, sc::Rounding::Cut, 36.0555127546399},  // 15 digits round before the cut
      {7, 0, sc::Rounding::Cut, 7},
      {0, 2, sc::Rounding::Cut, 0},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ on doubles is exact, so the expected literals must be the very doubles the
    // function returns.
    EXPECT_EQ(sc::RoundOrCut(c.value, c.decimals, c.flag), c.expected)
        << c.value << " to " << c.decimals << (c.flag == sc::Rounding::HalfUp ? " rounded" : " cut");
  }
}

// --- standardization ------------------------------------------------------------

TEST_F(AdjustedScoresTest, StandardScoresOfOneElective) {
  struct Case {
    const char* name;
    std::vector<const char*> scores;
    std::vector<const char*> t;
    std::vector<bool> failed;
    const char* mean;
    const char* sd;
  };
  // T = 50 + 10 × (raw − mean) / sd, using the sample standard deviation (divided by n − 1), then
  // cut. For 0, 50, 70: the mean is 40, the squared deviations are 1600 + 100 + 900 = 2600, 2600 /
  // 2 = 1300, and the sd is 36.0555…. So 50 gives 50 + 100 / 36.0555 = 52.773, cut to 52.77. For
  // 38, 38.5, 60: the mean is 45.5, the sd is 12.5599, and 38 gives 50 − 75 / 12.56 = 44.02. With
  // an sd of 0, everyone gets 50.
  const Case cases[] = {
      {"mean 50, sd 10; 40 is no failure", {"40", "50", "60"}, {"40", "50", "60"}, {false, false, false}, "50", "10"},
      {"a zero gets T 0, fails, and counts in mean and sd",
       {"0", "50", "70"}, {"0", "52.77", "58.32"}, {true, false, false}, "40", "36.0555127546399"},
      {"cut to two decimals (54.2857 -> 54.28)", {"55", "65", "0"}, {"54.28", "57.14", "0"}, {false, false, true}, "40", "35"},
      {"raw below 40 with T not below 40 passes", {"38", "38.5", "60"}, {"44.02", "44.42", "61.54"}, {false, false, false},
       "45.5", "12.5598566870805"},
      {"all equal: T 50 for everyone", {"70", "70", "70"}, {"50", "50", "50"}, {false, false, false}, "70", "0"},
      {"a single score: T 50", {"35"}, {"50"}, {false}, "35", "0"},
      {"text reads as 0", {"결시", "50", "60"}, {"0", "54.14", "57.25"}, {true, false, false}, "36.6666666666667",
       "32.1455025366432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Column 3 is the only elective. 국어 is 80 for everyone, so the required subject never fails.
    std::string csv = "순번,성별,국어,행정법_선택\n";
    for (std::size_t i = 0; i < c.scores.size(); ++i)
      csv += std::to_string(i + 1) + ",남,80," + c.scores[i] + "\n";
    Load(csv);
    const auto outcome = Compute();
    ASSERT_TRUE(outcome.computed);
    const int tCol = Col(jum(1), "행정법_선택(조정점수)");
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      // There is one header row, so applicant i + 1 is raw row i + 1 and result row Out(i + 1).
      const int r = static_cast<int>(i) + 1;
      EXPECT_EQ(jum(1).Cells(tCol, Out(r)), c.t[i]) << "applicant " << r;
      EXPECT_EQ(Failed(raw(), 3, r), c.failed[i]) << "applicant " << r;
      EXPECT_EQ(jum(1).Cells(Col(jum(1), "과목과락"), Out(r)), c.failed[i] ? "행정법_선택" : "");
    }
    // Row 1 of the T column holds the mean and row 4 the standard deviation, under the labels in
    // column 0.
    EXPECT_EQ(jum(1).Cells(tCol, 1), c.mean);
    EXPECT_EQ(jum(1).Cells(tCol, 4), c.sd);
    EXPECT_EQ(jum(1).Cells(0, 1), "평균점수");
    EXPECT_EQ(jum(1).Cells(0, 4), "표준편차");
    // An sd of "0" marks the flat cases, and only they report the subject in flatSubjects.
    const bool flat = std::string(c.sd) == "0";
    EXPECT_EQ(!outcome.flatSubjects.empty(), flat);
    if (flat) {
      EXPECT_EQ(outcome.flatSubjects.front(), "행정법_선택");
    }
  }
}

TEST_F(AdjustedScoresTest, RequiredFailureIsNamedTakesEveryBonusAndTheRank) {
  Load(
      "순번,성별,국어,한국사,영어,행정법_선택,가산점\n"
      "1,남,39,80,90,60,5\n"
      "2,남,80,70,60,70,2\n"
      "3,여,75,85,95,50,0\n");
  const auto outcome = Compute();
  ASSERT_TRUE(outcome.computed);
  // Applicant 1's 국어 of 39 marks raw cell (2,1) as failed; the elective score of 60 does not fail.
  EXPECT_TRUE(Failed(raw(), 2, 1));
  EXPECT_FALSE(Failed(raw(), 3, 1));
  const SheetGrid& g = jum(2);
  const int row = Out(1);
  EXPECT_EQ(g.Cells(Col(g, "과목과락"), row), "국어");
  EXPECT_EQ(raw().Cells(7, 1), "국어");  // the raw sheet's failed-subject column
  EXPECT_EQ(g.Cells(Col(g, "가산점"), row), "5");  // the points are shown ...
  EXPECT_EQ(g.Cells(Col(g, "국어(가산점)"), row), "39");  // ... but added nowhere
  EXPECT_EQ(g.Cells(Col(g, "한국사(가산점)"), row), "80");
  EXPECT_EQ(g.Cells(Col(g, "행정법_선택(원점수)"), row), "60");
  // The failing applicant gets no rank.
  EXPECT_EQ(g.Cells(Col(g, "석차"), row), "");
  EXPECT_EQ(g.FontColors(Col(g, "국어"), row), sc::kFailFontColor);  // the mark travels with the score
  // The others get their bonus everywhere and are ranked.
  EXPECT_EQ(g.Cells(Col(g, "한국사(가산점)"), Out(2)), "72");
  // Applicant 2's bonus of 2 goes into required and elective raw scores alike: 70 + 2 = 72.
  EXPECT_EQ(g.Cells(Col(g, "행정법_선택(원점수)"), Out(2)), "72");
  EXPECT_NE(g.Cells(Col(g, "석차"), Out(2)), "");
  EXPECT_EQ(outcome.ranked, 2);
  // adjustedTag reads 2 after a computation; the bad-input test checks that failed loads leave it
  // unchanged.
  EXPECT_EQ(book().adjustedTag, 2);
}

TEST_F(AdjustedScoresTest, CompetitionRanksWithTiesToThirteenDecimals) {
  struct Case {
    const char* name;
    std::vector<std::string> required;  // 국어,한국사,영어 of each applicant
    std::vector<const char*> ranks;
  };
  // One elective with equal scores gives everyone T 50, so the averages are
  // (sum of required + 50) / 4.
  const Case cases[] = {
      {"averages 90, 85, 85, 80", {"100,100,110", "100,95,95", "95,100,95", "90,90,90"}, {"1", "2", "2", "4"}},
      {"65.30000000000001 and 65.3 tie; 65.3000000000001 is above both",
       {"70,70.3,70.9", "70.9,70.3,70", "70.0000000000004,70.3,70.9"}, {"2", "2", "1"}},
      {"an average below 60 is not ranked", {"70,70,70", "59,60,60", "80,80,80"}, {"2", "", "1"}},
  };
  // Averages are compared after rounding to 13 decimals. 65.30000000000001 and 65.3 agree there
  // and tie, while 65.3000000000001 differs in the 13th place and ranks first. Tied applicants
  // share a rank and the next rank skips, as in 1, 2, 2, 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string csv = "순번,성별,국어,한국사,영어,행정법_선택\n";
    for (std::size_t i = 0; i < c.required.size(); ++i)
      csv += std::to_string(i + 1) + ",남," + c.required[i] + ",70\n";
    Load(csv);
    ASSERT_TRUE(Compute().computed);
    const SheetGrid& g = jum(2);
    for (std::size_t i = 0; i < c.ranks.size(); ++i)
      EXPECT_EQ(g.Cells(Col(g, "석차"), Out(static_cast<int>(i) + 1)), c.ranks[i]) << "applicant " << i + 1;
  }
  // Applicant 2 of the last case averages (59 + 60 + 60 + 50) / 4 = 57.25, below 60, so 평균 appears
  // in their average-failure column.
  EXPECT_EQ(jum(2).Cells(Col(jum(2), "평균과락"), Out(2)), "평균");
}

TEST_F(AdjustedScoresTest, SheetsBySexFollowTheRankWithFailingRowsLast) {
  Load(
      "순번,성별,국어,한국사,영어,행정법_선택\n"
      "1,남,60,60,60,70\n"
      "2,여,90,90,90,70\n"
      "3,남,30,90,90,70\n"
      "4,남,95,95,95,70\n"
      "5,여,70,70,70,70\n"
      "6,남,75,75,75,\n");  // no elective: neither averaged nor ranked
  ASSERT_TRUE(Compute().computed);
  auto order = [](const SheetGrid& g) {
    std::vector<std::string> ids;
    // Reads column 0 from row 6 down, below the six heading rows.
    for (int r = 6; r < g.RowCount(); ++r) ids.push_back(g.Cells(0, r));
    return ids;
  };
  // Among the men, 4 averages (3 × 95 + 50) / 4 = 83.75 and is the only one ranked. Applicant 1
  // fails the average with (3 × 60 + 50) / 4 = 57.5 and 3 fails 국어 with 30, so both come after 4.
  // Applicant 6 is on neither sheet. The women average 80 and 65, so 2 comes before 5.
  EXPECT_EQ(order(jum(3)), (std::vector<std::string>{"4", "1", "3"}));
  EXPECT_EQ(order(jum(4)), (std::vector<std::string>{"2", "5"}));
  EXPECT_EQ(jum(3).FixedRows(), 6);
  EXPECT_EQ(jum(3).Cells(Col(jum(3), "석차"), 6), "1");
  // Applicant 3's raw 국어 mark shows on its row of the men's sheet, the third row at 8.
  EXPECT_EQ(jum(3).FontColors(Col(jum(3), "국어"), 8), sc::kFailFontColor);  // row 3's mark came along
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(jum(n).FontStyles(0, 5) & kestrova::grid::kBold) << "JumGrid" << n;
  // Applicant 6 leaves the final sheet's row Out(6) empty.
  EXPECT_EQ(jum(2).Cells(0, Out(6)), "");
  // Row 0 carries tags that name each column's group.
  EXPECT_EQ(jum(2).Rows(0).IndexOf("0001기초정보"), 1);
  EXPECT_EQ(jum(2).Cells(Col(jum(2), "행정법_선택(조정점수)"), 0), "선택과목");
  EXPECT_EQ(jum(2).Cells(Col(jum(2), "행정법_선택(원점수)"), 0), "0005_선택과목");
}

TEST_F(AdjustedScoresTest, BonusGoesIntoEveryScoreOfApplicantsWithoutFailure) {
  Load(
      "순번,성별,국어,한국사,영어,행정법_선택,소방학_선택,취업가산점,자격가산점\n"
      "1,남,80,80,80,60,,2,0.5\n"
      "2,여,80,80,80,50,70,1,\n"
      "3,남,80,80,80,,0,3,3\n");
  ASSERT_TRUE(Compute().computed);
  // Rows 6 to 8 of work[1] hold applicants 1 to 3.
  const SheetGrid& w2 = book().work[1];
  // Applicant 1 gets a bonus of 2 + 0.5 = 2.5, so the elective becomes 60 + 2.5 = 62.5 and 국어 80 +
  // 2.5 = 82.5. Applicant 2 gets 70 + 1 = 71. Applicant 3 fails with a zero elective and gets
  // nothing added.
  EXPECT_EQ(w2.Cells(Col(w2, "행정법_선택(원점수)"), 6), "62.5");
  EXPECT_EQ(w2.Cells(Col(w2, "소방학_선택(원점수)"), 7), "71");
  EXPECT_EQ(w2.Cells(Col(w2, "소방학_선택(원점수)"), 8), "0");  // failed with the zero: no bonus
  const SheetGrid& g = jum(2);
  EXPECT_EQ(g.Cells(Col(g, "가산점"), Out(1)), "2.5");
  EXPECT_EQ(g.Cells(Col(g, "국어(가산점)"), Out(1)), "82.5");
  EXPECT_EQ(g.Cells(Col(g, "국어(가산점)"), Out(3)), "80");
}

// --- loading and roles ----------------------------------------------------------

TEST_F(AdjustedScoresTest, HeaderRowAndFailedSubjectColumn) {
  struct Case {
    const char* name;
    std::string csv;
    int fixedRows;
    int failedColumn;
    int colCount;
  };
  // The header row is the row whose first cell is 순번. It is found in row 2 below two title rows
  // but not in row 4; without one, row 0 is taken. The failed-subject column is an existing 과목과락,
  // else an existing 과락, else a new last column, and it is captioned 과목과락 in the header row.
  const Case cases[] = {
      {"header in row 0, column added", "순번,국어\n1,80\n", 1, 2, 3},
      {"header below two title rows", "2025 필기,\n,\n순번,국어\n1,80\n", 3, 2, 3},
      {"과락 reused", "순번,과락,국어\n1,,80\n", 1, 1, 3},
      {"과목과락 before 과락", "순번,과락,과목과락,국어\n1,,,80\n", 1, 2, 4},
      {"no 순번: row 0", "번호,국어\n1,80\n", 1, 2, 3},
      {"순번 only up to row 3", "a,\nb,\nc,\nd,\n순번,국어\n", 1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads into the same book, replacing the previous raw sheet.
    Load(c.csv);
    EXPECT_EQ(raw().FixedRows(), c.fixedRows);
    EXPECT_EQ(raw().ColCount(), c.colCount);
    EXPECT_EQ(raw().Cells(c.failedColumn, c.fixedRows - 1), "과목과락");
    // Raw sheet rows default to a height of 24.
    EXPECT_EQ(raw().DefaultRowHeight(), 24);
    EXPECT_EQ(sc::ReadSubjectRoles(book().subjectRoles, raw().ColCount()).failedColumn, c.failedColumn);
  }
}

TEST_F(AdjustedScoresTest, AutomaticRolesAndTheirLook) {
  // Two header rows: the row above names the groups.
  Load(
      "구분,,가산점,필수,필수,필수,선택,,원점수,비고,선택\n"
      "순번,응시번호,취업가산점,국어,한국사,영어,행정법_선택,소방학_선택,국어(원점수),비고,영어_선택\n"
      "1,1001,2,80,80,80,60,,80,,70\n");
  struct Expect {
    int column;
    const char* name;
    bool basic, required, elective, bonus;
  };
  const Expect expects[] = {
      {0, "순번", true, false, false, false},
      {1, "응시번호", true, false, false, false},
      {2, "취업가산점", false, false, false, true},
      {3, "국어", false, true, false, false},
      {5, "영어", false, true, false, false},
      {6, "행정법_선택", false, false, true, false},
      {7, "소방학_선택", false, false, false, false},  // nothing above it
      {8, "국어(원점수)", false, false, false, false},
      {9, "비고", false, false, false, false},
      {10, "영어_선택", false, true, true, false},
  };
  const SheetGrid& roles = book().subjectRoles;
  // Row 0 captions five columns: the record number and the four roles.
  EXPECT_EQ(roles.Rows(0).Items(), (std::vector<std::string>{"레코드No", "기본정보", "필수과목", "선택과목", "가산점"}));
  // There is one role row per raw column, after the caption row.
  EXPECT_EQ(roles.RowCount(), raw().ColCount() + 1);
  // Only the basic, required and elective columns have a header box, all unticked; the bonus
  // column has none.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(roles.GetCheckBoxState(c, 0), false);
  EXPECT_FALSE(roles.HasCheckBox(4, 0));
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    // The role row is the raw column + 1. Its column 0 holds the raw column number and columns 1
    // to 4 hold the column's name.
    const int row = e.column + 1;
    EXPECT_EQ(roles.Cells(0, row), std::to_string(e.column));
    const bool ticks[5] = {false, e.basic, e.required, e.elective, e.bonus};
    for (int c = 1; c <= 4; ++c) {
      EXPECT_EQ(roles.Cells(c, row), e.name);
      EXPECT_EQ(roles.GetCheckBoxState(c, row), ticks[c]) << "role " << c;
      // A ticked box is red and bold; an unticked one has no colour and no style.
      EXPECT_EQ(roles.FontColors(c, row), ticks[c] ? std::optional<kestrova::grid::Color>(0xFF0000) : std::nullopt);
      EXPECT_EQ(roles.FontStyles(c, row), ticks[c] ? kestrova::grid::kBold : 0);
    }
  }
}

TEST_F(AdjustedScoresTest, RoleBoxClicksStyleTheBoxAndHeaderBoxesTickAWholeRole) {
  Load("순번,국어,행정법_선택\n1,80,60\n");
  SheetGrid& roles = book().subjectRoles;
  // The click handler is attached to the grid's hook so that ClickCheckBox runs it.
  roles.OnCheckBoxClick = [&roles](int col, int row, bool state) { sc::HMinfoGridCheckBoxClick(roles, col, row, state); };
  // Role row 2 is raw column 1, 국어.
  roles.ClickCheckBox(sc::kRoleBonus, 2);  // 국어 becomes a bonus column too
  EXPECT_EQ(roles.GetCheckBoxState(sc::kRoleBonus, 2), true);
  EXPECT_EQ(roles.FontColors(sc::kRoleBonus, 2), 0xFF0000u);
  EXPECT_EQ(roles.FontStyles(sc::kRoleBonus, 2), kestrova::grid::kBold);

  // A click on a role's header box ticks that role in every row. A second click unticks them all
  // and clears their style.
  roles.ClickCheckBox(sc::kRoleElective, 0);
  for (int r = 1; r < roles.RowCount(); ++r) {
    EXPECT_EQ(roles.GetCheckBoxState(sc::kRoleElective, r), true) << r;
    EXPECT_EQ(roles.FontColors(sc::kRoleElective, r), 0xFF0000u) << r;
  }
  roles.ClickCheckBox(sc::kRoleElective, 0);
  for (int r = 1; r < roles.RowCount(); ++r) {
    EXPECT_EQ(roles.GetCheckBoxState(sc::kRoleElective, r), false) << r;
    EXPECT_EQ(roles.FontColors(sc::kRoleElective, r), std::nullopt) << r;
    EXPECT_EQ(roles.FontStyles(sc::kRoleElective, r), 0) << r;
  }
  const auto read = sc::ReadSubjectRoles(roles, raw().ColCount());
  // ReadSubjectRoles returns raw column numbers, so bonus {1} is 국어.
  EXPECT_EQ(read.bonus, (std::vector<int>{1}));
  EXPECT_TRUE(read.elective.empty());
}

TEST_F(AdjustedScoresTest, ChangedRolesLeaveNoStaleFailures) {
  Load("순번,국어,한국사,행정법_선택\n1,30,80,60\n2,80,80,70\n3,80,80,50\n");
  ASSERT_TRUE(Compute().computed);
  EXPECT_EQ(jum(2).Cells(Col(jum(2), "과목과락"), Out(1)), "국어");
  // 국어 is no longer a required subject: its old mark must not count.
  SheetGrid& roles = book().subjectRoles;
  // Unticking 국어's required box and computing again must clear the raw mark and the failed
  // subject, and give the applicant a rank.
  roles.SetCheckBoxState(sc::kRoleRequired, 2, false);
  ASSERT_TRUE(Compute().computed);
  EXPECT_FALSE(Failed(raw(), 1, 1));
  EXPECT_EQ(jum(2).Cells(Col(jum(2), "과목과락"), Out(1)), "");
  EXPECT_NE(jum(2).Cells(Col(jum(2), "석차"), Out(1)), "");
}

// --- bad input ------------------------------------------------------------------

TEST_F(AdjustedScoresTest, BadInputIsReportedAndLosesNothing) {
  Load("순번,국어,행정법_선택\n1,80,60\n2,90,50\n");
  ASSERT_TRUE(Compute().computed);
  // The raw sheet's row 1 and the final sheet's row 6 are kept as text to prove that nothing
  // changes.
  const std::string rawBefore = raw().Rows(1).Text();
  const std::string resultBefore = jum(2).Rows(6).Text();

  struct Case {
    const char* name;
    fs::path file;
    int type;
    const char* messageStart;
  };
  // The truncated workbook's message is not fixed; an empty start matches any single message.
  const Case cases[] = {
      {"missing", dir_ / "없는파일.csv", sc::kTypeByName, "원점수 파일을 찾을 수 없습니다."},
      {"empty CSV", Write("empty.csv", ""), sc::kTypeByName, "원점수 파일에 자료가 없습니다."},
      {"truncated workbook", KESTROVA_FIXTURES "/xlsx_bad_truncated.xlsx", sc::kTypeByName, ""},
      {"text file as .xls", Write("scores.xls", "not a workbook"), sc::kTypeXls, "원점수 파일을 읽을 수 없습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompter prompter;
    // Each failed load shows exactly one message and leaves the raw sheet, the results and
    // adjustedTag as they were.
    EXPECT_FALSE(sc::LoadRawScores(book(), c.file, c.type, prompter));
    ASSERT_EQ(prompter.Messages().size(), 1u) << prompter.Transcript();
    EXPECT_TRUE(prompter.Messages().front().starts_with(c.messageStart)) << prompter.Messages().front();
    EXPECT_EQ(raw().Rows(1).Text(), rawBefore);
    EXPECT_EQ(jum(2).Rows(6).Text(), resultBefore);
    EXPECT_EQ(book().adjustedTag, 2);
  }

  // No elective ticked: the warning, and the last results stay.
  book().subjectRoles.SetCheckBoxState(sc::kRoleElective, 3, false);
  // Role row 3 is raw column 2, the only elective.
  ScriptedPrompter prompter;
  EXPECT_FALSE(sc::ComputeAdjustedScores(book(), prompter, 2).computed);
  const auto* warning = prompter.Find(Kind::Message, "과목이 존재 하지 않습니다.");
  ASSERT_NE(warning, nullptr) << prompter.Transcript();
  EXPECT_EQ(warning->caption, "확인");
  EXPECT_EQ(warning->icon, PromptCall::Icon::Warning);
  EXPECT_EQ(jum(2).Rows(6).Text(), resultBefore);
}

// --- the command, the hand-off folder -------------------------------------------

TEST_F(AdjustedScoresTest, TheCommandShowsProgressRemapsAndHandsOffOnce) {
  Load("순번,성별,국어,행정법_선택\n1,남,80,60\n2,여,70,50\n3,남,90,70\n");
  fs::create_directories(dir_ / "data");
  sc::AdjustedCommandOptions options;
  // The data folder is given with a trailing slash; the batch test gives it without one.
  options.dataDir = (dir_ / "data").string() + "/";
  std::vector<std::string> hooks;
  // The hooks record their calls: the results are shown before the written test is remapped.
  options.showResults = [&] { hooks.push_back("show"); };
  options.remapWrittenTest = [&] { hooks.push_back("remap"); };

  ScriptedPrompter prompter;
  ASSERT_TRUE(sc::RunAdjustedScores(book(), prompter, options).computed);
  EXPECT_EQ(hooks, (std::vector<std::string>{"show", "remap"}));
  std::vector<std::string> captions;
  for (const auto& call : prompter.CallsOf(Kind::ProgressStart)) captions.push_back(call.caption);
  // There are four progress steps, with the elective step appearing twice.
  EXPECT_EQ(captions, (std::vector<std::string>{"과락 산출중...", "  선택과목 조정점수  산출중...",
                                                "  선택과목 조정점수  산출중...", "  최종 점수 산출중..."}));
  // Every progress bar that was started has been closed.
  EXPECT_FALSE(prompter.ProgressRunning());
  const auto* done = prompter.Find(Kind::Message, "처리가 완료 되었습니다!");
  ASSERT_NE(done, nullptr) << prompter.Transcript();
  EXPECT_EQ(done->caption, "처리하기");

  // The hand-off goes into 7.조정점수 under the data folder, and it is the only entry left there.
  const fs::path handOff = dir_ / "data" / "7.조정점수";
  std::map<std::string, std::string> first;
  for (auto name : sc::kHandOffFileNames) first[std::string(name)] = ReadBytes(handOff / name);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "data"), fs::directory_iterator()), 1);  // no leftovers
  EXPECT_EQ(first["조정점수(남).csv"], ReadBytes(handOff / "조정점수(남).csv"));
  SheetGrid men;
  men.LoadFromCSV(handOff / "조정점수(남).csv");
  // Six heading rows plus applicants 1 and 3, the men.
  EXPECT_EQ(men.RowCount(), 8);

  // A second run with other scores leaves the folder as it is.
  raw().SetCells(3, 1, "99");
  ScriptedPrompter again;
  ASSERT_TRUE(sc::RunAdjustedScores(book(), again, options).computed);
  EXPECT_NE(again.Find(Kind::Message, "처리가 완료 되었습니다!"), nullptr);
  for (const auto& [name, bytes] : first) EXPECT_EQ(ReadBytes(handOff / name), bytes) << name;
  // Writing again reports AlreadyThere. An empty path, or a folder that does not exist, gives
  // NoDataFolder.
  EXPECT_EQ(sc::WriteHandOffFolder(book(), options.dataDir), sc::HandOffResult::AlreadyThere);
  EXPECT_EQ(sc::WriteHandOffFolder(book(), ""), sc::HandOffResult::NoDataFolder);
  EXPECT_EQ(sc::WriteHandOffFolder(book(), (dir_ / "nowhere").string()), sc::HandOffResult::NoDataFolder);
}

TEST_F(AdjustedScoresTest, AHandOffThatCannotBeWrittenIsReportedNotCompleted) {
  Load("순번,국어,행정법_선택\n1,80,60\n2,70,50\n");
  // A folder that takes no new entries, whoever runs the test.
  const fs::path data = "/proc/self";
  ASSERT_TRUE(fs::is_directory(data));
  sc::AdjustedCommandOptions options;
  options.dataDir = data.string();
  ScriptedPrompter prompter;
  // The scores are still computed; the single message says so, and no folder is made.
  EXPECT_TRUE(sc::RunAdjustedScores(book(), prompter, options).computed);
  ASSERT_EQ(prompter.Messages().size(), 1u) << prompter.Transcript();
  EXPECT_TRUE(prompter.Messages().front().starts_with("조정점수는 산출되었으나")) << prompter.Messages().front();
  EXPECT_FALSE(fs::exists(data / "7.조정점수"));
}

// --- the independent oracle -----------------------------------------------------

// The same generator everywhere: the file must not depend on the library.
struct SplitMix64 {
  std::uint64_t state;
  // Next adds a fixed increment to the state and mixes the sum with xor-shifts and
  // multiplications, so one seed always gives the same sequence.
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Takes the remainder, giving 0 to n − 1; n must be positive.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

// 2,000 applicants: three required subjects, five electives (two each, one
// elective taken by a single applicant), two bonus columns; some blanks,
// zeros, failures and applicants without an elective.
std::string GeneratedRawFile(int applicants) {
  // A fixed seed gives the same file on every run, which the stored fingerprints depend on.
  SplitMix64 rng{20250316};
  std::string csv = "순번,응시번호,성별,국어,한국사,영어,행정법_선택,소방학_선택,사회_선택,수학_선택,과학_선택,취업가산점,자격가산점\n";
  // lowPercent of the scores are whole numbers from 0 to 39; the rest come in quarter steps.
  auto score = [&](int lowPercent) {
    if (rng.Below(100) < lowPercent) return std::to_string(rng.Below(40));
    const int quarters = 160 + rng.Below(241);  // 40 … 100 in steps of 0.25
    std::ostringstream s;
    s << quarters / 4;
    // 161 quarters give "40.25" and 162 give "40.5"; multiples of four have no decimals.
    if (quarters % 4) s << '.' << (quarters % 4 == 1 ? "25" : quarters % 4 == 2 ? "5" : "75");
    return s.str();
  };
  for (int i = 1; i <= applicants; ++i) {
    // About two applicants in three are 남.
    std::vector<std::string> cells = {std::to_string(i), std::to_string(100000 + i), rng.Below(3) ? "남" : "여"};
    // One required score in 200 is left blank.
    for (int q = 0; q < 3; ++q) cells.push_back(rng.Below(200) == 0 ? "" : score(4));
    std::vector<std::string> electives(5);
    // Applicant 777 alone takes the fifth elective, so that subject has one score and no spread;
    // the oracle test expects it among the flat subjects.
    if (i == 777) {
      electives[4] = "64.5";
    } else if (rng.Below(100) > 0) {
      const int a = rng.Below(4);
      const int b = (a + 1 + rng.Below(3)) % 4;
      // One first elective in 60 is a zero.
      electives[static_cast<std::size_t>(a)] = rng.Below(60) == 0 ? "0" : score(3);
      electives[static_cast<std::size_t>(b)] = score(3);
    }
    cells.insert(cells.end(), electives.begin(), electives.end());
    // The employment bonus is x.5 one time in ten, else 0. The qualification bonus is 1 to 3 one
    // time in five, else blank.
    cells.push_back(rng.Below(10) == 0 ? std::to_string(rng.Below(6)) + ".5" : "0");
    cells.push_back(rng.Below(5) == 0 ? std::to_string(1 + rng.Below(3)) : "");
    for (std::size_t k = 0; k < cells.size(); ++k) csv += (k ? "," : "") + cells[k];
    csv += "\n";
  }
  return csv;
}

TEST_F(AdjustedScoresTest, AnOdsRawFileLoadsAsTheWorkbookItWasMadeFrom) {
  const fs::path xlsx = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025" / "raw.xlsx";
  const fs::path ods = dir_ / "raw.ods";
  // The ods is written from the xlsx's workbook, so loading either must give the same cells.
  kestrova::workbook::WriteOds(kestrova::workbook::ReadWorkbook(xlsx), ods);
  ScriptedPrompter quiet;
  ASSERT_TRUE(sc::LoadRawScores(book(), xlsx, sc::kTypeXlsx, quiet)) << quiet.Transcript();
  const SheetGrid fromXlsx = book().rawScores;
  // By its filter entry and by its name alone.
  for (const int type : {static_cast<int>(sc::kTypeOds), static_cast<int>(sc::kTypeByName)}) {
    ASSERT_TRUE(sc::LoadRawScores(book(), ods, type, quiet)) << quiet.Transcript();
    const SheetGrid& fromOds = book().rawScores;
    ASSERT_EQ(fromOds.RowCount(), fromXlsx.RowCount()) << type;
    ASSERT_EQ(fromOds.ColCount(), fromXlsx.ColCount()) << type;
    for (int r = 0; r < fromXlsx.RowCount(); ++r)
      for (int c = 0; c < fromXlsx.ColCount(); ++c)
        ASSERT_EQ(fromOds.Cells(c, r), fromXlsx.Cells(c, r)) << type << " (" << c << "," << r << ")";
  }
}

TEST_F(AdjustedScoresTest, TwoThousandApplicantsAgreeWithAnIndependentComputation) {
  KESTROVA_REQUIRE_ORACLE(kestrova::workbook::probe::HavePython(), "no /usr/bin/python3");
  const int kApplicants = 2000;
  const fs::path rawFile = Write("raw.csv", GeneratedRawFile(kApplicants));
  ScriptedPrompter quiet;
  ASSERT_TRUE(sc::LoadRawScores(book(), rawFile, sc::kTypeByName, quiet));
  const int decimals = 3;
  const auto outcome = sc::ComputeAdjustedScores(book(), quiet, decimals);
  ASSERT_TRUE(outcome.computed);

  const fs::path expected = dir_ / "expected.csv";
  // The oracle reads the same raw file and writes the expected values as CSV lines.
  const ProgramRun oracle = RunProgram({"/usr/bin/python3", KESTROVA_FIXTURES "/../scores/adjusted_oracle.py", rawFile.string(),
                                 expected.string(), std::to_string(decimals)});
  ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
  SheetGrid lines;
  lines.LoadFromCSV(expected);

  const SheetGrid& g1 = jum(1);
  const SheetGrid& g2 = jum(2);
  int compared = 0, ranked = 0;
  for (int i = 0; i < lines.RowCount(); ++i) {
    // A stat line gives a subject's four statistic rows, 1 to 4. A t line gives one applicant's
    // T-score. A row line gives an applicant's failed subject, total, average, average failure and
    // rank. "plain" picks jum(1); anything else picks jum(2).
    const std::string kind = lines.Cells(0, i);
    SCOPED_TRACE(lines.Rows(i).Text());
    if (kind == "stat") {
      const SheetGrid& g = lines.Cells(1, i) == "plain" ? g1 : g2;
      const int c = Col(g, lines.Cells(2, i) + "(조정점수)");
      for (int k = 0; k < 4; ++k) EXPECT_EQ(g.Cells(c, 1 + k), lines.Cells(3 + k, i)) << "statistic " << k;
    } else if (kind == "t") {
      const SheetGrid& g = lines.Cells(1, i) == "plain" ? g1 : g2;
      const int r = std::stoi(lines.Cells(2, i));
      EXPECT_EQ(g.Cells(Col(g, lines.Cells(3, i) + "(조정점수)"), Out(r)), lines.Cells(4, i));
    } else if (kind == "row") {
      const int r = std::stoi(lines.Cells(1, i));
      EXPECT_EQ(g2.Cells(Col(g2, "과목과락"), Out(r)), lines.Cells(2, i));
      EXPECT_EQ(g2.Cells(Col(g2, "총점"), Out(r)), lines.Cells(3, i));
      EXPECT_EQ(g2.Cells(Col(g2, "평균"), Out(r)), lines.Cells(4, i));
      EXPECT_EQ(g2.Cells(Col(g2, "평균과락"), Out(r)), lines.Cells(5, i));
      EXPECT_EQ(g2.Cells(Col(g2, "석차"), Out(r)), lines.Cells(6, i));
      if (!lines.Cells(6, i).empty()) ++ranked;
    } else {
      ADD_FAILURE() << "unknown line";
    }
    ++compared;
  }
  // More than two lines per applicant must have been compared.
  EXPECT_GT(compared, 2 * kApplicants);
  EXPECT_EQ(outcome.ranked, ranked);
  // Only the single-taker elective is flat, in both its plain and its bonus column.
  EXPECT_EQ(outcome.flatSubjects, (std::vector<std::string>{"과학_선택", "과학_선택(가산점)"}));

  // The sheets by sex: ranks never fall back, failing rows only at the end.
  for (int n : {3, 4}) {
    const SheetGrid& g = jum(n);
    const int rankCol = Col(g, "석차");
    int last = 0;
    bool failingSeen = false;
    for (int r = 6; r < g.RowCount(); ++r) {
      const std::string rank = g.Cells(rankCol, r);
      if (rank.empty()) {
        failingSeen = true;
        continue;
      }
      EXPECT_FALSE(failingSeen) << "JumGrid" << n << " row " << r;
      EXPECT_GE(std::stoi(rank), last) << "JumGrid" << n << " row " << r;
      last = std::stoi(rank);
    }
  }
  // Each sex sheet has six heading rows, so the two row counts less 12 equal the applicants on
  // them.
  EXPECT_EQ(jum(3).RowCount() + jum(4).RowCount() - 12, outcome.applicants);
}

// Everything a run leaves in a sheet, as one SHA-256: size, fixed rows, every
// cell's text and every cell's colours and style.
std::string Fingerprint(const SheetGrid& g) {
  // The size and fixed rows come first, so a change of shape changes the digest even when the
  // cells are the same.
  std::string bytes = std::to_string(g.ColCount()) + "x" + std::to_string(g.RowCount()) + "/" +
                      std::to_string(g.FixedRows()) + "\n";
  for (int r = 0; r < g.RowCount(); ++r) {
    for (int c = 0; c < g.ColCount(); ++c) {
      bytes += g.CellView(c, r);
      if (const auto* a = g.Attributes(c, r)) {
        // A missing colour is written as 0xFFFFFFFF; cells without attributes add nothing here.
        bytes += "{" + std::to_string(a->color.value_or(0xFFFFFFFF)) + "," +
                 std::to_string(a->fontColor.value_or(0xFFFFFFFF)) + "," + std::to_string(a->fontStyle) + "}";
      }
      // The separator after each cell keeps "ab","c" apart from "a","bc".
      bytes += '\x1f';
    }
    bytes += '\n';
  }
  return kestrova::record::DigestOf(bytes).sha256;
}

// The sheets of 3,000 generated applicants (some sex cells neither "남" nor
// "여", or blank) must stay as the straightforward cell-by-cell computation
// made them, byte for byte: the fingerprints below were taken from it. A
// second run after a required subject was unticked, with three decimals,
// shows that nothing of the first run stays behind.
TEST_F(AdjustedScoresTest, ThreeThousandApplicantsGiveTheSheetsTheyAlwaysGave) {
  std::istringstream lines(GeneratedRawFile(3000));
  std::string csv, line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i > 0 && (i % 7 == 0 || i % 11 == 0 || i % 13 == 0)) {
      std::vector<std::string> cells;
      std::stringstream split(line);
      for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
      // getline drops a trailing empty field, so it is put back to keep the column count.
      if (line.ends_with(',')) cells.emplace_back();
      cells[2] = i % 7 == 0 ? "여성" : i % 11 == 0 ? "" : "남 ";
      line.clear();
      for (std::size_t k = 0; k < cells.size(); ++k) line += (k ? "," : "") + cells[k];
    }
    csv += line + "\n";
  }
  Load(csv);
  struct Run {
    int decimals;
    std::array<const char*, 7> expected;  // raw, work 1 and 2, JumGrid1 to JumGrid4
  };
  const Run runs[] = {
      {2,
       {"fcf739b499a8af763a5af056531cad901ad12a4672e9c6bfec62711bee8eb972",
        "f04f91cc87ca79469423b806483434d3cbd86c0cfd02fc54652763af8286b1bb",
        "6ef747a57ef58f78fa70bed238a155b162c6a5c0bfa055ef6880dff16f153660",
        "1baf8b7a657d2daf60faa32650d657f6247e35b3543c16b07423892c00533ff7",
        "2bf9dc971145209f240f9cb23ea1f9dbd163c7156cb385581b8868bd936c57b7",
        "9b4e567a6f1df1c24b2a6a8661838fd4f00eaeb3395e85c1f4063588026f5efc",
        "e570fca1a42278db9b7db2e2a438a9c517b706a9856e8735a6d21bb45513af07"}},
      {3,
       {"8a7c3e7cb9501c4143f724c3131fea9edf34738a3edecec689c98d99502dfc3f",
        "2c2b2e71908753e844cc9af8ac2df59e5c2a4d66a115bbbb0685284e027d30f3",
        "41478631f4854e339c19ebdf1bd41c7fe0af114fdecd2d4026530e1617e0cdd9",
        "4914157578f6b17f33837ca7c8f87ae6d20b921c172a88b91cbd890b2eecf45f",
        "263535056f18269109e06d72175731c46d3552b88891506cec9bffeaacc1ee76",
        "a2920f6a9bf8160f2dbcca2f70d60200dc027f378ae4685990850108f8a3680c",
        "660a4ea911fb38550d2bb8670b88e801e4de04525d15b29ee8c99d72dee4fc3d"}},
  };
  for (const Run& run : runs) {
    // The second run unticks role row 5, raw column 4.
    if (&run != &runs[0]) book().subjectRoles.SetCheckBoxState(sc::kRoleRequired, 5, false);  // 한국사
    ASSERT_TRUE(Compute(run.decimals).computed);
    // The seven sheets, in the order of the expected hashes.
    const SheetGrid* sheets[] = {&raw(), &book().work[0], &book().work[1], &jum(1), &jum(2), &jum(3), &jum(4)};
    for (std::size_t k = 0; k < 7; ++k)
      EXPECT_EQ(Fingerprint(*sheets[k]), run.expected[k]) << "decimals " << run.decimals << ", sheet " << k;
  }
}

// --- the batch command ----------------------------------------------------------

TEST_F(AdjustedScoresTest, BatchWritesTheFilesOfTheHandOffByteForByte) {
  const std::string csv =
      "순번,응시번호,성별,국어,한국사,영어,행정법_선택,소방학_선택,가산점\n"
      "1,1001,남,80,70,60,40,,2\n"
      "2,1002,여,90,85,39,50,,0\n"
      "3,1003,남,70,75,80,60,55,1\n"
      "4,1004,여,65,60,70,,65,0\n"
      "5,1005,남,88,92,77,,0,5\n"
      "6,1006,여,\"7,5\",60,70,,80,\n";
  // The raw file and the output folder have spaces in their names, and each must reach the batch
  // program as one argument.
  Load(csv, "원점수 파일.csv");
  fs::create_directories(dir_ / "data");
  sc::AdjustedCommandOptions options;
  options.decimals = 3;
  options.dataDir = (dir_ / "data").string();
  ScriptedPrompter prompter;
  ASSERT_TRUE(sc::RunAdjustedScores(book(), prompter, options).computed);

  const fs::path out = dir_ / "batch out";
  // The batch program reads the same raw file with three decimals; its summary counts 6
  // applicants, 3 ranked and 3 failed. Each file it writes must match the command's hand-off copy
  // byte for byte.
  const ProgramRun run = RunProgram({KESTROVA_BATCH_EXE, "adjusted", (dir_ / "원점수 파일.csv").string(), out.string(),
                              "--decimals", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "조정점수 산출 완료: 응시자 6명(석차 3명, 과락 3명), 필수 3과목, 선택 2과목, 가산점 1항목 -> " +
                         out.string() + "\n");
  for (auto name : sc::kHandOffFileNames)
    EXPECT_EQ(ReadBytes(out / name), ReadBytes(dir_ / "data" / "7.조정점수" / name)) << name;
}

TEST_F(AdjustedScoresTest, BatchRefusesBadArgumentsAndBadInputInKorean) {
  const fs::path good = Write("good.csv", "순번,국어,행정법_선택\n1,80,60\n");
  const fs::path noElective = Write("none.csv", "순번,국어,비고\n1,80,x\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Argument errors give the usage exit code and input failures a different code. The message
  // starts the error stream, and nothing goes to standard output.
  const Case cases[] = {
      {"no arguments", {}, sc::kBatchUsage, "사용법: kestrova-batch adjusted RAWFILE OUTDIR [--decimals N] [--no-record]\n"},
      {"decimals not a number", {good.string(), "o", "--decimals", "x"}, sc::kBatchUsage,
       "소수점 자리수는 0에서 10 사이의 정수여야 합니다: x\n"},
      {"decimals too large", {good.string(), "o", "--decimals=11"}, sc::kBatchUsage,
       "소수점 자리수는 0에서 10 사이의 정수여야 합니다: 11\n"},
      {"unknown option", {good.string(), "o", "--fast"}, sc::kBatchUsage, "알 수 없는 옵션입니다: --fast\n"},
      {"missing file", {(dir_ / "x.csv").string(), "o"}, sc::kBatchFailed, "원점수 파일을 찾을 수 없습니다.\n"},
      {"no elective", {noElective.string(), (dir_ / "o").string()}, sc::kBatchFailed, "과목이 존재 하지 않습니다.\n"},
      {"output folder is a file", {good.string(), good.string()}, sc::kBatchFailed, "결과 폴더를 만들 수 없습니다: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    EXPECT_EQ(sc::RunAdjustedBatch(c.args, out, err), c.exitCode);
    EXPECT_TRUE(err.str().starts_with(c.message)) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  // The no-elective case named this folder as its output, and the folder was not created.
  EXPECT_FALSE(fs::exists(dir_ / "o"));

  // The executable itself rejects an unknown command with the usage exit code.
  const ProgramRun unknown = RunProgram({KESTROVA_BATCH_EXE, "passlist"});
  EXPECT_EQ(unknown.exitCode, sc::kBatchUsage);
  EXPECT_TRUE(unknown.out.starts_with("알 수 없는 명령입니다: passlist\n")) << unknown.out;
}

// --- saving ---------------------------------------------------------------------

class AdjustedSaveTest : public AdjustedScoresTest {
 protected:
  void SetUp() override {
    AdjustedScoresTest::SetUp();
    // The raw file is named 필기.xls.csv, so the proposed result name keeps both extensions and adds
    // .xlsx.
    Load("순번,성별,국어,행정법_선택\n1,남,30,60\n2,여,70,50\n3,남,90,70\n", "필기.xls.csv");
    ASSERT_TRUE(Compute().computed);
  }
  sc::SaveRequest Request(int tab = sc::kRawTab) {
    sc::SaveRequest request;
    request.rawFile = dir_ / "필기.xls.csv";
    request.activeTab = tab;
    // The session is a fixture member, so the pointer this returns stays valid through every save.
    request.xlsxSession = [this] { return &session_; };
    return request;
  }
  ScriptedPrompter prompter_;
  // Cell fonts and colours are exported so that fail marks reach the workbook.
  kestrova::workbook::ExportOptions options_ = [] {
    kestrova::workbook::ExportOptions o;
    o.cellFont = o.cellColor = true;
    return o;
  }();
  // Built from prompter_ and options_, which are declared above it and so already exist.
  kestrova::workbook::ExcelSession session_{prompter_, options_};
};

TEST(AdjustedNamesTest, ProposedAndCsvNames) {
  // An .xls name becomes .xlsx, an .xlsx name is kept with its case, and any other name gets .xlsx
  // appended.
  EXPECT_EQ(sc::ProposedResultName("/d/필기.xls"), "(조정점수)필기.xlsx");
  EXPECT_EQ(sc::ProposedResultName("/d/필기.XLSX"), "(조정점수)필기.XLSX");
  EXPECT_EQ(sc::ProposedResultName("/d/KestrovaData.csv"), "(조정점수)KestrovaData.csv.xlsx");
  // The extension is dropped and the caption follows in brackets, unless the name already ends
  // with that bracketed caption. A name without an extension simply gets the caption.
  EXPECT_EQ(sc::CsvResultName("/d/결과.csv", "조정점수(남)"), fs::path("/d/결과(조정점수(남)).csv"));
  EXPECT_EQ(sc::CsvResultName("/d/결과(원점수).xlsx", "원점수"), fs::path("/d/결과(원점수).csv"));
  EXPECT_EQ(sc::CsvResultName("/d/결과", "과락자 산출"), fs::path("/d/결과(과락자 산출).csv"));
}

TEST_F(AdjustedSaveTest, XlsxHoldsTheFiveSheetsWithTheirMarks) {
  KESTROVA_REQUIRE_ORACLE(kestrova::workbook::probe::HaveOpenpyxl(), "no openpyxl");
  const fs::path target = dir_ / "결과";
  // The yes goes to the question asked after saving, which opens the folder once.
  prompter_.WillSave(target, sc::kTypeXlsx).WillAnswerYes();
  ASSERT_TRUE(sc::SaveAdjustedResults(book(), prompter_, Request()));
  const PromptCall dialog = prompter_.CallsOf(Kind::SaveFile).front();
  // The dialog proposes the name built from the raw file and starts in its folder.
  EXPECT_EQ(dialog.detail, "(조정점수)필기.xls.csv.xlsx");
  EXPECT_EQ(dialog.number, 2);
  EXPECT_EQ(dialog.path, dir_);
  ASSERT_EQ(prompter_.CallsOf(Kind::OpenFolder).size(), 1u);
  EXPECT_EQ(prompter_.CallsOf(Kind::OpenFolder).front().path, dir_);

  // Applicant 1 failed 국어: row 7 of 조정점수(최종), its 국어 in column D.
  const auto result = kestrova::workbook::probe::RunPython(
      "import openpyxl, sys\n"
      "sys.stdout.reconfigure(encoding='utf-8')\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.sheetnames)\n"
      "ws = wb['조정점수(최종)']\n"
      "c = ws['D7']\n"
      "print(c.value, c.font.color.rgb, c.fill.fgColor.rgb, c.font.bold)\n"
      "print(wb['원점수']['B1'].value, wb['조정점수(남)'].max_row)\n",
      {(dir_ / "결과.xlsx").string()});
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out,
            "['조정점수(남)', '조정점수(여)', '과락자산출', '원점수', '조정점수(최종)']\n"
            "30 FFFF0000 FFE8D9D9 True\n"
            "성별 8\n");
}

TEST_F(AdjustedSaveTest, XlsHoldsTheFiveSheetsInTheirOwnOrder) {
  namespace probe = kestrova::workbook::probe;
  KESTROVA_REQUIRE_ORACLE(probe::HaveXlrd(), "no xlrd");
  // No answer to opening the folder afterwards.
  prompter_.WillSave(dir_ / "결과", sc::kTypeXls).WillAnswerNo();
  ASSERT_TRUE(sc::SaveAdjustedResults(book(), prompter_, Request())) << prompter_.Transcript();
  const auto result = probe::RunPython(
      "import xlrd, sys\n"
      "sys.stdout.reconfigure(encoding='utf-8')\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "print(b.sheet_names())\n"
      "s = b.sheet_by_name('조정점수(최종)')\n"
      "print(s.cell_value(6, 3), s.nrows)\n",
      {(dir_ / "결과.xls").string()});
  ASSERT_EQ(result.exitCode, 0) << result.out;
  // The xls keeps its own sheet order. Row 6, column 3 is applicant 1's 국어, 30.
  EXPECT_EQ(result.out,
            "['원점수', '과락자산출', '조정점수(최종)', '조정점수(남)', '조정점수(여)']\n"
            "30.0 9\n");
}

TEST_F(AdjustedSaveTest, OverwriteNeedsAYesAndKeepsTheOldFileOnNo) {
  const fs::path target = dir_ / "결과.xlsx";
  Write("결과.xlsx", "old");
  prompter_.WillSave(target, sc::kTypeXlsx).WillAnswerNo();
  // Answering no to overwriting makes the save fail, and the old bytes stay.
  EXPECT_FALSE(sc::SaveAdjustedResults(book(), prompter_, Request()));
  EXPECT_EQ(ReadBytes(target), "old");
  const auto* question = prompter_.Find(Kind::AskYesNo, "파일이 존재 합니다. 덮어 쓰시겠습니까?");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->caption, "확인");

  // Yes: the new workbook replaces it, read neither before nor deleted first.
  prompter_.WillSave(target, sc::kTypeXlsx).WillAnswerYes().WillAnswerNo();
  EXPECT_TRUE(sc::SaveAdjustedResults(book(), prompter_, Request()));
  // PK starts a zip archive, which an xlsx is. The temporary file next to the target is gone, and
  // the no answer opens no folder.
  EXPECT_TRUE(ReadBytes(target).starts_with("PK"));
  EXPECT_TRUE(prompter_.CallsOf(Kind::OpenFolder).empty());
  EXPECT_FALSE(fs::exists(dir_ / ".kestrova-new0"));
}

TEST_F(AdjustedSaveTest, CsvSavesTheActiveTabUnderItsCaption) {
  struct Case {
    int tab;
    const char* file;
    const SheetGrid* sheet;
  };
  const Case cases[] = {
      {sc::kRawTab, "결과(원점수).csv", &raw()},
      {sc::kFailTab, "결과(과락자 산출).csv", &jum(1)},
      {sc::kWomenTab, "결과(조정점수(여)).csv", &jum(4)},
  };
  // Each active tab saves its own sheet under the name CsvResultName gives. The expected bytes
  // come from that sheet's SaveToCSV.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    prompter_.WillSave(dir_ / "결과.csv", sc::kTypeCsv).WillAnswerNo();
    ASSERT_TRUE(sc::SaveAdjustedResults(book(), prompter_, Request(c.tab))) << prompter_.Transcript();
    const fs::path saved = dir_ / c.file;
    c.sheet->SaveToCSV(dir_ / "expected.csv");
    EXPECT_EQ(ReadBytes(saved), ReadBytes(dir_ / "expected.csv"));
  }
  // The work tab has no sheet of its own to save.
  prompter_.WillSave(dir_ / "결과.csv", sc::kTypeCsv);
  // The work tab gives a message and writes no file.
  EXPECT_FALSE(sc::SaveAdjustedResults(book(), prompter_, Request(sc::kWorkTab)));
  const auto* nothing = prompter_.Find(Kind::Message, "저장할 자료가 없습니다.");
  ASSERT_NE(nothing, nullptr) << prompter_.Transcript();
  EXPECT_FALSE(fs::exists(dir_ / "결과(imsiGrid2).csv"));
}

}  // namespace
