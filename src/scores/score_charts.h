// The figures behind the score charts ("분포"): histograms of the raw and
// standard scores of a subject, of the adjusted averages, and of the totals
// of a recruitment group with its passers and cut score. The charts only
// draw what is computed here, so the numbers are tested without a window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"
#include "scores/adjusted_scores.h"
#include "scores/score_book.h"

namespace kestrova::scores {

// The failing lines drawn on the subject and average charts: a subject below
// 40 fails (과목과락), an average below 60 fails (평균과락).
inline constexpr double kSubjectFailLine = kSubjectPassMark;
inline constexpr double kAverageFailLine = kAveragePassMark;
// At most about this many bins: enough to show a shape, few enough to read.
inline constexpr int kChartBins = 20;

// Bins of equal width from `low` on; a value belongs to the bin whose left
// edge it reaches, the last bin also takes its right edge (as numpy's
// histogram counts).
struct Histogram {
  double low = 0;
  double width = 1;
  std::vector<int> counts;

  int Bins() const { return static_cast<int>(counts.size()); }
  double Edge(int i) const { return low + width * i; }
  double High() const { return Edge(Bins()); }
  int Total() const;
  int Peak() const;  // the largest count; 0 when empty
  // Counts a value; values outside the edges go to the nearest bin.
  void Add(double value);
};

// Count, mean and sample standard deviation (n - 1; 0 below two values),
// lowest and highest value.
struct Spread {
  int count = 0;
  double mean = 0, sd = 0, low = 0, high = 0;
};
Spread SpreadOf(std::span<const double> values);

// The bin width for values from low to high: 1, 2, 2.5 or 5 times a power
// of ten, the smallest that needs no more than `bins` bins; 1 when the range
// is empty.
double BinWidthFor(double low, double high, int bins = kChartBins);

// Empty bins over [low, high] whose edges are multiples of the width
// (BinWidthFor), at least one bin.
Histogram BinsOver(double low, double high, int bins = kChartBins);

// The values binned over their own range.
Histogram HistogramOf(std::span<const double> values, int bins = kChartBins);

// --- subjects of the adjusted scores ---------------------------------------

struct ChartSubject {
  int column = -1;  // of the raw sheet
  std::string name;
  bool elective = false;
};

// The subjects ticked in the role table, required ones first, each once.
std::vector<ChartSubject> ChartSubjects(const ScoreBook& book);

struct SubjectChart {
  ChartSubject subject;
  Histogram raw;       // the raw scores as read
  Spread rawSpread;
  // The T-scores of the computation (without bonus, as failing is judged);
  // no bins while there are none (a required subject, or not computed yet).
  Histogram standard;
  Spread standardSpread;
};

// The chart of the subject of that name (the first one); the first subject
// when the name is empty or not found; nothing without subjects.
std::optional<SubjectChart> SubjectChartOf(const ScoreBook& book, std::string_view name);

// The averages ("평균") of the adjusted-score sheet with bonus.
struct AverageChart {
  Histogram bins;
  Spread spread;
};
AverageChart AverageChartOf(const ScoreBook& book);

// --- recruitment groups of the final scores --------------------------------

// The groups of the final table's rows with a total (the text of column 0
// after the number block), in order of first appearance.
std::vector<std::string> ChartGroups(const grid::SheetGrid& finalSheet);

struct GroupChart {
  std::string group;
  double places = 0;  // from the quota table; 0 when none
  // Over the same bins: applicants marked "합격", ranked ones not passing
  // (or without a mark), and those out with a failed element ("불합격(…)").
  Histogram passed, failed, eliminated;
  // Of the totals that compete: those out with a failed element, whose
  // totals lack that element, are left out.
  Spread spread;
  std::optional<double> cut;  // the lowest total that passed; none without passers
  int passers = 0, ranked = 0, applicants = 0;
};

// The chart of one group (its key as ChartGroups gives it); a group that is
// not in the table has no applicants.
GroupChart GroupChartOf(const grid::SheetGrid& finalSheet, const grid::SheetGrid& quota, std::string_view group);

}  // namespace kestrova::scores
