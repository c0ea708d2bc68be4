#include "scores/score_charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scores/final_scores.h"
#include "support/run_program.h"
#include "support/scripted_prompter.h"
#include "text/number.h"
#include "final_test_sheets.h"
#include "workbook/python_probe.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using testing::Choice;
using testing::MakeSheet;
using testing::Rows;

const fs::path kDemoRaw = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025" / "raw.csv";

TEST(ScoreChartBins, WidthsAreRoundAndEdgesMultiplesOfThem) {
  struct Case {
    double low, high;
    double width, firstEdge;
    int bins;
  };
  const Case cases[] = {
      {0, 100, 5, 0, 20},      // raw marks out of 100
      {23.5, 78.25, 5, 20, 12},  // T-scores: 20 … 80
      {61.3, 90.05, 2, 60, 16},  // one group's totals
      {0, 25, 2, 0, 13},
      {0, 45, 2.5, 0, 18},
      {0, 0.7, 0.05, 0, 14},
      {50, 50, 1, 50, 1},  // all equal: one bin
      {-3, 4, 0.5, -3, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
    const Histogram h = BinsOver(c.low, c.high);
    EXPECT_DOUBLE_EQ(h.width, c.width);
    EXPECT_DOUBLE_EQ(h.low, c.firstEdge);
    EXPECT_EQ(h.Bins(), c.bins);
    EXPECT_LE(h.Bins(), kChartBins + 1);
    EXPECT_LE(h.low, c.low);
    EXPECT_GE(h.High(), c.high);
  }
}

TEST(ScoreChartBins, EachValueCountsOnceInTheBinItReaches) {
  const std::vector<double> values{0, 4.99, 5, 40, 60, 99.5, 100, 100};
  const Histogram h = HistogramOf(values);
  ASSERT_EQ(h.Bins(), 20);
  EXPECT_EQ(h.Total(), 8);
  EXPECT_EQ(h.counts[0], 2);   // 0 and 4.99
  EXPECT_EQ(h.counts[1], 1);   // 5 opens the next bin
  EXPECT_EQ(h.counts[8], 1);   // 40
  EXPECT_EQ(h.counts[12], 1);  // 60
  EXPECT_EQ(h.counts[19], 3);  // the last bin keeps its right edge
  EXPECT_EQ(h.Peak(), 3);
  EXPECT_TRUE(HistogramOf(std::vector<double>{}).counts.empty());
}

TEST(ScoreChartSpread, MeanAndSampleDeviation) {
  struct Case {
    std::vector<double> values;
    double mean, sd;
  };
  const Case cases[] = {
      {{40, 50, 60}, 50, 10},
      {{70, 70, 70, 70}, 70, 0},  // all equal
      {{55}, 55, 0},              // one value: no deviation
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    const Spread s = SpreadOf(c.values);
    EXPECT_EQ(s.count, static_cast<int>(c.values.size()));
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    EXPECT_DOUBLE_EQ(s.sd, c.sd);
  }
}

// --- subjects: the demo year's raw file --------------------------------------------

class DemoSubjectCharts : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ScriptedPrompter quiet;
    ASSERT_TRUE(LoadRawScores(book_, kDemoRaw, kTypeByName, quiet));
  }
  void Compute() {
    test::ScriptedPrompter quiet;
    ASSERT_TRUE(ComputeAdjustedScores(book_, quiet, 2).computed);
  }
  ScoreBook book_;
};

TEST_F(DemoSubjectCharts, SubjectsAreTheTickedRequiredThenElectiveColumns) {
  std::vector<std::string> names;
  for (const ChartSubject& s : ChartSubjects(book_)) names.push_back(s.name + (s.elective ? "*" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"국어", "한국사", "영어", "소방학개론_선택*", "행정법총론_선택*",
                                             "소방관계법규_선택*", "사회_선택*", "과학_선택*"}));
  // An unknown (or no) name gives the first subject.
  EXPECT_EQ(SubjectChartOf(book_, "없는과목")->subject.name, "국어");
  EXPECT_EQ(SubjectChartOf(book_, "")->subject.name, "국어");
  EXPECT_FALSE(SubjectChartOf(ScoreBook(), "국어").has_value());
}

TEST_F(DemoSubjectCharts, StandardScoresAppearOnceComputedAndOnlyForElectives) {
  EXPECT_TRUE(SubjectChartOf(book_, "사회_선택")->standard.counts.empty());
  Compute();
  const auto required = SubjectChartOf(book_, "영어");
  EXPECT_TRUE(required->standard.counts.empty());
  const auto elective = SubjectChartOf(book_, "사회_선택");
  ASSERT_FALSE(elective->standard.counts.empty());
  // Every applicant of the elective has a T-score: mean 50, deviation 10
  // but for the cut decimals and the zero given to a raw 0.
  EXPECT_EQ(elective->standard.Total(), elective->rawSpread.count);
  EXPECT_EQ(elective->standardSpread.count, elective->rawSpread.count);
  EXPECT_NEAR(elective->standardSpread.mean, 50, 0.5);
  EXPECT_NEAR(elective->standardSpread.sd, 10, 0.5);
  // The T-score bins cover both failing lines' neighbourhood of 40 and 60.
  EXPECT_LE(elective->standard.low, 40);
  EXPECT_GE(elective->standard.High(), 60);
}

TEST_F(DemoSubjectCharts, RawFiguresAgreeWithAnIndependentComputation) {
  KESTROVA_REQUIRE_ORACLE(workbook::probe::RunPython("import numpy, pandas", {}).exitCode == 0,
                          "no numpy and pandas for /usr/bin/python3");
  const std::vector<std::string> subjects{"국어", "행정법총론_선택", "과학_선택"};
  std::vector<SubjectChart> charts;
  std::vector<std::string> argv{"/usr/bin/python3", KESTROVA_FIXTURES "/../scores/chart_oracle.py", kDemoRaw.string()};
  for (const std::string& subject : subjects) {
    const auto chart = SubjectChartOf(book_, subject);
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->subject.name, subject);
    const Histogram& h = chart->raw;
    for (std::string arg : {subject, text::FormatGeneral(h.low), text::FormatGeneral(h.width), std::to_string(h.Bins())})
      argv.push_back(arg);
    charts.push_back(*chart);
  }
  const test::ProgramRun oracle = test::RunProgram(argv);
  ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
  std::istringstream out(oracle.out);
  for (const SubjectChart& chart : charts) {
    SCOPED_TRACE(chart.subject.name);
    std::string figures, bins;
    ASSERT_TRUE(std::getline(out, figures) && std::getline(out, bins)) << oracle.out;
    std::istringstream line(figures);
    int count = 0;
    double mean = 0, sd = 0;
    line >> count >> mean >> sd;
    EXPECT_EQ(chart.rawSpread.count, count);
    EXPECT_NEAR(chart.rawSpread.mean, mean, 1e-9);
    EXPECT_NEAR(chart.rawSpread.sd, sd, 1e-9);
    std::istringstream countsLine(bins);
    std::vector<int> counts;
    for (int n; countsLine >> n;) counts.push_back(n);
    EXPECT_EQ(chart.raw.counts, counts);
  }
}

TEST_F(DemoSubjectCharts, AveragesOfTheAdjustedSheet) {
  EXPECT_EQ(AverageChartOf(book_).spread.count, 0);  // nothing computed yet
  Compute();
  const AverageChart averages = AverageChartOf(book_);
  // Everyone with a score is averaged (the demo: all 300 applicants).
  EXPECT_EQ(averages.spread.count, 300);
  EXPECT_EQ(averages.bins.Total(), 300);
  EXPECT_GT(averages.spread.mean, 40);
  EXPECT_LT(averages.spread.mean, 100);
}

// --- groups of the final table --------------------------------------------------

// The written test alone scored out of 100 gives the total; a fitness sheet
// that leaves out applicant 1009 makes the element fail for that one.
grid::SheetGrid FinalTable(const Rows& written, const grid::SheetGrid& quota) {
  ScoreBook book;
  Rows rows{{"응시번호", "성명", "응시지역", "응시분야", "필기평균"}};
  rows.insert(rows.end(), written.begin(), written.end());
  book.sheets[0] = MakeSheet(rows);
  Rows fitness{{"응시번호", "성명", "총점"}};
  for (const auto& w : written)
    if (w[0] != "1009") fitness.push_back({w[0], w[1], "50"});
  book.sheets[1] = MakeSheet(fitness);
  book.quota = quota;
  FinalScoreSettings s;
  s.fullMarks = {100, 60, 150};
  s.weights = {100, 0, 0};
  s.source[0] = Choice(4, "필기평균");
  s.source[1] = Choice(2, "총점");
  grid::SheetGrid table;
  EXPECT_EQ(BuildFinalTable(book, s, table).error, "");
  return table;
}

TEST(GroupCharts, PassersCutScoreAndTheRest) {
  const Rows written{{"1001", "가", "서울", "공채", "90"}, {"1002", "나", "서울", "공채", "85"},
                     {"1003", "다", "서울", "공채", "85"}, {"1004", "라", "서울", "공채", "80"},
                     {"1009", "마", "서울", "공채", "95"},  // out: no fitness score
                     {"2001", "바", "부산", "구급", "70"}, {"2002", "사", "부산", "구급", "70"},
                     {"3001", "아", "대구", "화학", "60"}};
  const grid::SheetGrid quota =
      MakeSheet({{"응시분야", "모집인원"}, {"서울_공채", "2"}, {"부산_구급", "1"}});
  const grid::SheetGrid table = FinalTable(written, quota);
  EXPECT_EQ(ChartGroups(table), (std::vector<std::string>{"서울_공채", "부산_구급", "대구_화학"}));

  struct Case {
    std::string group;
    double places;
    int applicants, ranked, passers, failed, eliminated;
    std::optional<double> cut;
  };
  const Case cases[] = {
      // Ties at the last place pass: three pass for two places, cut 85.
      {"서울_공채", 2, 5, 4, 3, 1, 1, 85},
      // All equal: both pass for one place, a single bin.
      {"부산_구급", 1, 2, 2, 2, 0, 0, 70},
      // No places in the quota table: ranked, nobody marked, no cut.
      {"대구_화학", 0, 1, 1, 0, 1, 0, std::nullopt},
      // A group not in the table: nothing at all.
      {"광주_공채", 0, 0, 0, 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const GroupChart g = GroupChartOf(table, quota, c.group);
    EXPECT_EQ(g.places, c.places);
    EXPECT_EQ(g.applicants, c.applicants);
    EXPECT_EQ(g.ranked, c.ranked);
    EXPECT_EQ(g.passers, c.passers);
    EXPECT_EQ(g.passed.Total(), c.passers);
    EXPECT_EQ(g.failed.Total(), c.failed);
    EXPECT_EQ(g.eliminated.Total(), c.eliminated);
    EXPECT_EQ(g.cut, c.cut);
    // The three histograms share their bins.
    EXPECT_EQ(g.failed.low, g.passed.low);
    EXPECT_EQ(g.eliminated.Bins(), g.passed.Bins());
  }
  const GroupChart same = GroupChartOf(table, quota, "부산_구급");
  EXPECT_EQ(same.passed.Bins(), 1);
  EXPECT_EQ(same.spread.sd, 0);
  // The eliminated applicant's total sits in its own bin of the third series
  // but not in the mean and deviation of those who compete.
  const GroupChart seoul = GroupChartOf(table, quota, "서울_공채");
  EXPECT_EQ(seoul.eliminated.counts.back(), 1);
  EXPECT_GE(seoul.passed.High(), 95);
  EXPECT_EQ(seoul.spread.count, 4);
  EXPECT_DOUBLE_EQ(seoul.spread.mean, 85);
  EXPECT_DOUBLE_EQ(seoul.spread.high, 90);
}

TEST(GroupCharts, TwelveCharacterNumbersDoNotSplitAGroup) {
  // The final table puts a number block before the key; the chart's group is
  // the key behind it, as the pass list titles it.
  const Rows written{{"251110100001", "가", "중부권", "공채(남)", "90"},
                     {"251120100002", "나", "중부권", "공채(남)", "80"}};
  const grid::SheetGrid table = FinalTable(written, MakeSheet({{"응시분야", "모집인원"}, {"중부권_공채(남)", "1"}}));
  EXPECT_EQ(ChartGroups(table), (std::vector<std::string>{"중부권_공채(남)"}));
  const GroupChart g = GroupChartOf(table, grid::SheetGrid(), "중부권_공채(남)");
  EXPECT_EQ(g.applicants, 2);
  EXPECT_EQ(g.places, 0);  // no quota table given here
}

}  // namespace
}  // namespace kestrova::scores
