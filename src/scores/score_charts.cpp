/*
 * Turns score sheets into the numbers the distribution charts draw, and only reads the sheets.
 * Cells become doubles through ColumnScores and Score. SpreadOf summarises them, and HistogramOf
 * bins them over edges from BinsOver and BinWidthFor, which fall on round multiples. Subject
 * charts read the raw sheet and the first work page, and the average chart reads the second
 * adjusted page. Group charts read the final sheet, whose row 0 holds the captions, together with
 * the quota table.
 */
#include "scores/score_charts.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "scores/final_scores.h"
#include "scores/pass_list.h"
#include "scores/quota.h"
#include "text/number.h"
#include "text/strings.h"

namespace kestrova::scores {
namespace {

using grid::SheetGrid;

// A score cell as the computations read it; what no computation could use
// (not finite) counts as 0, as their unreadable cells do.
double Score(std::string_view cell) {
  // A value that is NaN or infinite becomes 0, so one such cell cannot turn a whole mean or bin
  // position into NaN.
  const double v = text::LeadingNumber(cell);
  return std::isfinite(v) ? v : 0.0;
}

// The non-empty cells of a column from a row on, as numbers.
std::vector<double> ColumnScores(const SheetGrid& sheet, int col, int firstRow) {
  std::vector<double> values;
  if (col < 0 || col >= sheet.ColCount()) return values;
  values.reserve(static_cast<std::size_t>(std::max(0, sheet.RowCount() - firstRow)));
  for (int r = std::max(firstRow, 0); r < sheet.RowCount(); ++r) {
    const std::string_view cell = text::Trim(sheet.CellView(col, r));
    // Blank cells are skipped rather than counted as 0, so a missing score does not pull the mean
    // down; a non-empty unreadable cell still counts.
    if (!cell.empty()) values.push_back(Score(cell));
  }
  return values;
}

int HeaderColumn(const SheetGrid& sheet, int row, std::string_view header) {
  for (int c = 0; c < sheet.ColCount(); ++c)
    if (text::Trim(sheet.CellView(c, row)) == header) return c;
  return -1;
}

}  // namespace

int Histogram::Total() const {
  int n = 0;
  for (int c : counts) n += c;
  return n;
}

int Histogram::Peak() const { return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end()); }

void Histogram::Add(double value) {
  if (counts.empty()) return;
  // Example: low 40, width 5, 8 bins (edges 40 to 80). A value of 77 gives floor(7.4) = 7. A value
  // of 80 gives 8 and 39 gives -1, which are clamped to bins 7 and 0, so the top edge lands in the
  // last bin.
  const double position = std::floor((value - low) / width);
  const int last = Bins() - 1;
  const int i = position < 0 ? 0 : position > last ? last : static_cast<int>(position);
  ++counts[static_cast<std::size_t>(i)];
}

Spread SpreadOf(std::span<const double> values) {
  Spread s;
  s.count = static_cast<int>(values.size());
  if (values.empty()) return s;
  double sum = 0;
  s.low = s.high = values.front();
  for (double v : values) {
    sum += v;
    s.low = std::min(s.low, v);
    s.high = std::max(s.high, v);
  }
  s.mean = sum / static_cast<double>(values.size());
  if (values.size() > 1) {
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  }
  return s;
}

double BinWidthFor(double low, double high, int bins) {
  const double range = high - low;
  // The negated test also catches a NaN range, and fewer than one bin would divide by zero or go
  // negative.
  if (!(range > 0) || bins < 1) return 1;
  const double rough = range / bins;
  // Example: 32 to 97 over 20 bins gives rough 3.25 and magnitude 1; steps 1, 2 and 2.5 fall
  // short, so the width is 5.
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (step * magnitude >= rough * (1 - 1e-12)) return step * magnitude;
  return 10 * magnitude;
}

Histogram BinsOver(double low, double high, int bins) {
  Histogram h;
  h.width = BinWidthFor(low, high, bins);
  // Edges are rounded outward to multiples of the width, so 32 to 97 at width 5 gives 30 to 100,
  // 14 bins. Rounding out can pass `bins`: 0.5 to 20.4 at width 1 gives 0 to 21, 21 bins.
  h.low = std::floor(low / h.width) * h.width;
  double top = std::ceil(high / h.width) * h.width;
  // When all values are equal, the width is 1 and top equals low; one bin is kept, for example
  // [50, 51) for 50.
  if (top <= h.low) top = h.low + h.width;
  h.counts.assign(static_cast<std::size_t>(std::llround((top - h.low) / h.width)), 0);
  if (h.counts.empty()) h.counts.assign(1, 0);
  return h;
}

Histogram HistogramOf(std::span<const double> values, int bins) {
  if (values.empty()) return {};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  Histogram h = BinsOver(*lo, *hi, bins);
  for (double v : values) h.Add(v);
  return h;
}

// --- subjects ------------------------------------------------------------------

std::vector<ChartSubject> ChartSubjects(const ScoreBook& book) {
  const SheetGrid& raw = book.rawScores;
  const SubjectRoles roles = ReadSubjectRoles(book.subjectRoles, raw.ColCount());
  // Names come from the last fixed row of the raw sheet, or from row 0 when it has no fixed rows.
  const int header = std::max(raw.FixedRows() - 1, 0);
  std::vector<ChartSubject> subjects;
  std::unordered_set<int> seen;
  // Required columns come first, so a column listed in both lists appears once, as required.
  for (const auto* list : {&roles.required, &roles.elective})
    for (int c : *list)
      if (seen.insert(c).second)
        subjects.push_back({c, std::string(text::Trim(raw.CellView(c, header))), list == &roles.elective});
  return subjects;
}

std::optional<SubjectChart> SubjectChartOf(const ScoreBook& book, std::string_view name) {
  const std::vector<ChartSubject> subjects = ChartSubjects(book);
  if (subjects.empty()) return std::nullopt;
  const auto named = std::find_if(subjects.begin(), subjects.end(), [&](const ChartSubject& s) { return s.name == name; });
  SubjectChart chart;
  chart.subject = named != subjects.end() ? *named : subjects.front();
  const std::vector<double> raw = ColumnScores(book.rawScores, chart.subject.column, book.rawScores.FixedRows());
  chart.raw = HistogramOf(raw);
  chart.rawSpread = SpreadOf(raw);
  const SheetGrid& work = book.work[0];
  const int rc = WorkColumnOf(work, chart.subject.column);
  // The standard scores are read from the column after the one WorkColumnOf gives for this raw
  // column. When it gives a negative value, the standard histogram and spread stay empty.
  if (rc >= 0) {
    const std::vector<double> standard = ColumnScores(work, rc + 1, kWorkFirstDataRow);
    chart.standard = HistogramOf(standard);
    chart.standardSpread = SpreadOf(standard);
  }
  return chart;
}

AverageChart AverageChartOf(const ScoreBook& book) {
  const SheetGrid& sheet = book.adjusted[1];  // JumGrid2
  const int captionRow = kWorkFirstDataRow - 1;
  const std::vector<double> averages =
      ColumnScores(sheet, HeaderColumn(sheet, captionRow, "평균"), kWorkFirstDataRow);
  return {HistogramOf(averages), SpreadOf(averages)};
}

// --- groups --------------------------------------------------------------------

std::vector<std::string> ChartGroups(const SheetGrid& finalSheet) {
  std::vector<std::string> groups;
  std::unordered_set<std::string> seen;
  // Only rows with a total are charted, so only they make groups.
  const int totalColumn = HeaderColumn(finalSheet, 0, kTotalHeader);
  if (totalColumn < 0) return groups;
  for (int r = 1; r < finalSheet.RowCount(); ++r) {
    if (text::Trim(finalSheet.CellView(totalColumn, r)).empty()) continue;
    std::string group = GroupTitle(finalSheet.CellView(0, r));
    if (seen.insert(group).second) groups.push_back(std::move(group));
  }
  return groups;
}

GroupChart GroupChartOf(const SheetGrid& finalSheet, const SheetGrid& quota, std::string_view group) {
  GroupChart chart;
  chart.group = group;
  chart.places = QuotaLookup(quota).Places(group);
  const int totalColumn = HeaderColumn(finalSheet, 0, kTotalHeader);
  const int rankColumn = HeaderColumn(finalSheet, 0, kRankHeader);
  const int passColumn = FindPassColumns(finalSheet).pass;
  if (totalColumn < 0) return chart;

  enum Kind { kPassed, kFailed, kEliminated };
  struct Entry {
    double total;
    Kind kind;
  };
  std::vector<Entry> entries;
  std::vector<double> totals;
  for (int r = 1; r < finalSheet.RowCount(); ++r) {
    if (GroupTitle(finalSheet.CellView(0, r)) != group) continue;
    const std::string_view cell = text::Trim(finalSheet.CellView(totalColumn, r));
    if (cell.empty()) continue;
    const std::string_view verdict = passColumn >= 0 ? text::Trim(finalSheet.CellView(passColumn, r)) : "";
    Kind kind = kFailed;
    if (IsPassMark(verdict)) {
      kind = kPassed;
    } else if (verdict.starts_with(std::string(kFailMark) + "(")) {
      kind = kEliminated;
    }
    entries.push_back({Score(cell), kind});
    if (kind != kEliminated) totals.push_back(entries.back().total);
    if (rankColumn >= 0 && !text::Trim(finalSheet.CellView(rankColumn, r)).empty()) ++chart.ranked;
  }
  chart.applicants = static_cast<int>(entries.size());
  chart.spread = SpreadOf(totals);
  if (entries.empty()) return chart;
  const auto [lowest, highest] = std::minmax_element(entries.begin(), entries.end(),
                                                     [](const Entry& a, const Entry& b) { return a.total < b.total; });
  // The bins span every entry, eliminated ones included. Copying the still-empty passed histogram
  // gives all three the same edges, so they line up bin by bin.
  chart.passed = BinsOver(lowest->total, highest->total);
  chart.failed = chart.eliminated = chart.passed;
  for (const Entry& e : entries) {
    Histogram& h = e.kind == kPassed ? chart.passed : e.kind == kFailed ? chart.failed : chart.eliminated;
    h.Add(e.total);
    if (e.kind == kPassed) {
      ++chart.passers;
      // Example: passers at 81.5, 79 and 84 leave cut 79 and passers 3; with no passer, cut stays
      // empty.
      chart.cut = chart.cut ? std::min(*chart.cut, e.total) : e.total;
    }
  }
  return chart;
}

}  // namespace kestrova::scores
