#include "scores/adjusted_scores.h"

#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <system_error>
#include <unordered_map>

#include "record/digest.h"
#include "scores/score_record.h"
#include "scores/score_values.h"
#include "text/atomic_file.h"
#include "text/encoding.h"
#include "text/number.h"
#include "text/side_by_side.h"
#include "text/strings.h"
#include "workbook/grid_import.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using grid::SheetGrid;
using Icon = app::Prompter::Icon;

// Rows of a work or result sheet above the data.
constexpr int kStatRows = 4;     // rows 1 to 4: mean, maximum, minimum, deviation
constexpr int kCaptionRow = 5;   // the caption row, the last fixed row
constexpr int kFirstOutRow = 6;  // the first data row
constexpr std::array<std::string_view, kStatRows> kStatLabels = {"평균점수", "최고점수", "최저점수", "표준편차"};

using text::AsciiLower;
using text::AsciiUpper;
using text::Contains;
using text::Trim;

// Work side by side (text::SideBySide) shares nothing but sheets it only
// reads, or rows each thread writes alone. No task may tell the progress:
// that lets the windows repaint, and a sheet may be half written.
using text::SideBySide;

// Fewer items than this are not worth a second thread.
constexpr int kWorthAThread = 1024;

// body(begin, end) over 0 … n - 1 in two halves side by side, for row work
// where each row is written alone.
void InHalves(int n, const std::function<void(int, int)>& body) {
  if (n < kWorthAThread) {
    body(0, n);
    return;
  }
  SideBySide(2, [&](int half) { half == 0 ? body(0, n / 2) : body(n / 2, n); });
}

// items sorted by less, a strict total order (so the result is the one
// std::sort gives): the halves sorted side by side, then merged.
template <typename T, typename Less>
void SortInHalves(std::vector<T>& items, Less less) {
  if (items.size() < static_cast<std::size_t>(kWorthAThread)) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
  SideBySide(2, [&](int half) { half == 0 ? std::sort(items.begin(), middle, less) : std::sort(middle, items.end(), less); });
  std::inplace_merge(items.begin(), middle, items.end(), less);
}

// --- numbers in cell texts, fast -------------------------------------------------
//
// A run writes and reads back a few million numbers in the general format of
// the cells (text::FormatGeneral: 15 significant digits). printf-style
// formatting costs a few hundred nanoseconds a number, so the 15 digits are
// found arithmetically where that is provably exact, and the library is
// asked only in the rare doubtful cases.

using text::kExactPow10;

using text::Digits15;

// The double that the 15 digits read back as: the exact decimal, correctly
// rounded (n and the power of ten are exact, so one division or product is).
double FromDigits(bool negative, long long n, int e) {
  const int shift = 14 - e;
  const double d = shift >= 0 ? static_cast<double>(n) / kExactPow10[static_cast<std::size_t>(shift)]
                               : static_cast<double>(n) * kExactPow10[static_cast<std::size_t>(-shift)];
  return negative ? -d : d;
}

// The general number format of the cells without a heap allocation.
class General {
 public:
  explicit General(double v) : value_(v) {
    if (v == 0) {  // also -0
      buf_[0] = '0';
      len_ = 1;
      value_ = 0;
      return;
    }
    if ((len_ = text::GeneralOfHundredths(v, buf_)) != 0) return;  // value_ is the number shown
    long long n = 0;
    int e = 0;
    if (std::isfinite(v) && Digits15(v, n, e)) {
      LayOut(v < 0, n, e);
      value_ = FromDigits(v < 0, n, e);
      return;
    }
    // Non-finite, very small or large values, and the doubtful cases.
    const std::string s = text::FormatGeneral(v);
    len_ = s.copy(buf_, sizeof buf_);
    value_ = text::LeadingNumber(s);
  }
  operator std::string_view() const { return {buf_, len_}; }
  // The number the text reads back as.
  double value() const { return value_; }

 private:
  void LayOut(bool negative, long long n, int e) { len_ = text::PlainDigits15(negative, n, e, buf_); }

  char buf_[40];
  std::size_t len_ = 0;
  double value_ = 0;
};

// A score as the cell's text gives it (text::LeadingNumber): text that is
// no number reads as 0, and so does a number too large for a double.
double Number(std::string_view text) {
  const double v = text::LeadingNumber(text);
  return std::isfinite(v) ? v : 0.0;
}

// A number read back from its general-format text, as a cell would give it.
double ThroughText(double v) {
  long long n = 0;
  int e = 0;
  if (std::isfinite(v) && v != 0 && Digits15(v, n, e)) return FromDigits(v < 0, n, e);
  return text::LeadingNumber(text::FormatGeneral(v));  // "NAN", "INF" read as no number
}

std::string_view IntText(int v, char (&buf)[16]) {
  return {buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)};
}

std::string Code4(int column) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", column);
  return buf;
}

void Empty(SheetGrid& g) {
  g.Clear();
  g.SetRowCount(2);
  g.SetColCount(2);
  g.SetFixedRows(1);
}

void MarkFailure(SheetGrid& g, int col, int row) {
  g.SetFontColors(col, row, kFailFontColor);
  g.SetColors(col, row, kFailBackground);
  g.SetFontStyles(col, row, grid::kBold);
}

void ClearMark(SheetGrid& g, int col, int row) {
  if (!g.Attributes(col, row)) return;
  g.SetFontColors(col, row, std::nullopt);
  g.SetColors(col, row, std::nullopt);
  g.SetFontStyles(col, row, 0);
}

// Colours and style of one cell onto a cell of a sheet built anew (one that
// has no looks yet).
void CopyLook(const SheetGrid& from, int fc, int fr, SheetGrid& to, int tc, int tr) {
  const grid::CellAttributes* a = from.Attributes(fc, fr);
  if (!a || (!a->color && !a->fontColor && a->fontStyle == 0)) return;
  grid::CellAttributes& look = to.MutableAttributes(tc, tr);
  look.fontColor = a->fontColor;
  look.color = a->color;
  look.fontStyle = a->fontStyle;
}

// A row with its texts and looks; only the columns in `looks` can carry a
// look (all columns when it is null).
void CopyRow(const SheetGrid& from, int fr, SheetGrid& to, int tr, const std::vector<int>* looks = nullptr) {
  for (int c = 0; c < from.ColCount(); ++c) {
    const std::string_view text = from.CellView(c, fr);
    if (!text.empty()) to.SetCells(c, tr, text);
  }
  auto copyLook = [&](int c) {
    if (const grid::CellAttributes* a = from.Attributes(c, fr)) to.MutableAttributes(c, tr) = *a;
  };
  if (looks) {
    for (int c : *looks) copyLook(c);
  } else {
    for (int c = 0; c < from.ColCount(); ++c) copyLook(c);
  }
}

void StyleRoleBox(SheetGrid& roles, int col, int row, bool ticked) {
  if (ticked) {
    roles.SetFontColors(col, row, kRoleTickedColor);
    roles.SetFontStyles(col, row, grid::kBold);
  } else {
    roles.SetFontColors(col, row, std::nullopt);
    roles.SetFontStyles(col, row, 0);
  }
}

int HeaderRowOf(const SheetGrid& raw) { return std::max(raw.FixedRows() - 1, 0); }

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// --- ranking keys ---------------------------------------------------------------

// An average as its ranking key: the value with 13 decimals (taken from its
// 15 significant digits, rounded half up), as whole part and 13-decimal
// fraction, both carrying the sign. Two averages tie exactly when these
// agree. Ordering by them is the order of the fixed-width texts
// "000.0000000000000" for averages from 0 to 1000, and stays numeric beyond.
struct RankValue {
  long long whole = 0;
  long long fraction = 0;  // in units of 10^-13
  auto operator<=>(const RankValue&) const = default;
};

RankValue RankValueOf(double average) {
  constexpr long long kUnit = 10000000000000LL;  // 10^13
  long long n = 0;
  int e = 0;
  RankValue r;
  if (average != 0 && std::isfinite(average) && Digits15(average, n, e)) {
    // The 15 digits are n * 10^(e - 14).
    if (e >= 1) {
      long long scale = 1;
      for (int i = 0; i < 14 - e; ++i) scale *= 10;
      r.whole = n / scale;
      r.fraction = n % scale;
      for (int i = 0; i < e - 1; ++i) r.fraction *= 10;
    } else {
      long long cut = 1;
      for (int i = 0; i < 1 - e; ++i) cut *= 10;
      long long units = n / cut;
      if ((n % cut) * 10 / cut >= 5) ++units;  // the first digit cut off
      r.whole = units / kUnit;
      r.fraction = units % kUnit;
    }
  } else {
    // Zero, non-finite and far-out values: from the fixed-decimal text itself.
    const std::string fixed = text::FixedDecimal(average, 13, true);
    const auto point = fixed.find('.');
    for (std::size_t i = 0; i < point && i < fixed.size(); ++i) {
      if (fixed[i] < '0' || fixed[i] > '9') continue;
      r.whole = r.whole > kUnit * 100000 ? r.whole : r.whole * 10 + (fixed[i] - '0');  // beyond any score
    }
    for (std::size_t i = point + 1; point != std::string::npos && i < fixed.size(); ++i)
      r.fraction = r.fraction * 10 + (fixed[i] - '0');
  }
  if (average < 0) {
    r.whole = -r.whole;
    r.fraction = -r.fraction;
  }
  return r;
}

// Row numbers compare as their texts ("10" before "9"), as the keys always
// did: digit d counts d + 1 in base 11, left-aligned over ten places, so a
// shorter text that is a prefix comes first.
std::uint64_t RowTextOrder(int row) {
  char digits[16];
  const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, row).ptr - digits);
  std::uint64_t key = 0;
  for (int i = 0; i < 10; ++i) key = key * 11 + (i < n ? static_cast<std::uint64_t>(digits[i] - '0' + 1) : 0);
  return key;
}

struct RankKey {
  RankValue average;
  std::uint64_t rowOrder;
  int row;
  bool failing;  // a subject or the average failed: no rank
};

struct SexKey {
  int sex;   // the place of the row's sex text among all of them, in text order
  int text;  // which of them it is
  int rank;  // 99999 for failing rows
  std::uint64_t rowOrder;
  int row;
};

// --- the result sheets ----------------------------------------------------------

struct ResultCounts {
  int applicants = 0;
  int ranked = 0;
};

// Where everything goes in JumGrid1 and JumGrid2, and where the electives'
// columns are in the work sheets.
struct ResultLayout {
  int nb = 0, nr = 0, ne = 0;  // basic, required and elective columns
  std::vector<int> wc1, wc2;   // work-sheet raw column of each elective; -1: none
  // JumGrid1: basic, required, elective pairs, failures.
  int req1 = 0, elec1 = 0, fail1 = 0;
  // JumGrid2: basic, bonus, required pairs, elective pairs, failures,
  // average failure, total, average, rank.
  int bonus2 = 0, req2 = 0, elec2 = 0, fail2 = 0, avgFail2 = 0, total2 = 0, avg2 = 0, rank2 = 0;
  int sexColumn = -1;            // the basic column headed "성별"
  std::vector<int> lookColumns;  // JumGrid2 columns whose data cells carry the raw cells' looks
};

ResultLayout LayOutResults(const SubjectRoles& roles, const SheetGrid& w1, const SheetGrid& w2) {
  const auto workColumn = WorkColumnOf;
  ResultLayout l;
  l.nb = static_cast<int>(roles.basic.size());
  l.nr = static_cast<int>(roles.required.size());
  l.ne = static_cast<int>(roles.elective.size());
  for (int e : roles.elective) {
    l.wc1.push_back(workColumn(w1, e));
    l.wc2.push_back(workColumn(w2, e));
  }
  l.req1 = l.nb;
  l.elec1 = l.nb + l.nr;
  l.fail1 = l.nb + l.nr + 2 * l.ne;
  l.bonus2 = l.nb;
  l.req2 = l.nb + 1;
  l.elec2 = l.nb + 1 + 2 * l.nr;
  l.fail2 = l.elec2 + 2 * l.ne;
  l.avgFail2 = l.fail2 + 1;
  l.total2 = l.fail2 + 2;
  l.avg2 = l.fail2 + 3;
  l.rank2 = l.fail2 + 4;
  for (int i = 0; i < l.nr; ++i) l.lookColumns.push_back(l.req2 + 2 * i);
  for (int j = 0; j < l.ne; ++j) l.lookColumns.push_back(l.elec2 + 2 * j);
  return l;
}

// Row 0: the column codes; row 5: the captions.
void WriteResultHeaders(const SheetGrid& raw, const SubjectRoles& roles, ResultLayout& l, SheetGrid& g1,
                        SheetGrid& g2) {
  const int h = HeaderRowOf(raw);
  for (int i = 0; i < l.nb; ++i) {
    const int b = roles.basic[static_cast<std::size_t>(i)];
    for (SheetGrid* g : {&g1, &g2}) {
      g->SetCells(i, 0, Code4(b) + "기초정보");
      g->SetCells(i, kCaptionRow, raw.CellView(b, h));
    }
    if (Contains(raw.CellView(b, h), "성별")) l.sexColumn = i;
  }
  g2.SetCells(l.bonus2, 0, "가산점");
  g2.SetCells(l.bonus2, kCaptionRow, "가산점");
  for (int i = 0; i < l.nr; ++i) {
    const int q = roles.required[static_cast<std::size_t>(i)];
    const std::string code = Code4(q) + "필수과목";
    g1.SetCells(l.req1 + i, 0, code);
    g1.SetCells(l.req1 + i, kCaptionRow, raw.CellView(q, h));
    g2.SetCells(l.req2 + 2 * i, 0, code);
    g2.SetCells(l.req2 + 2 * i, kCaptionRow, raw.CellView(q, h));
    g2.SetCells(l.req2 + 2 * i + 1, 0, "필수과목(가산점)");
    g2.SetCells(l.req2 + 2 * i + 1, kCaptionRow, std::string(Trim(raw.CellView(q, h))) + "(가산점)");
  }
  for (int j = 0; j < l.ne; ++j) {
    const std::string code = Code4(roles.elective[static_cast<std::size_t>(j)]) + "_선택과목";
    g1.SetCells(l.elec1 + 2 * j, 0, code);
    g1.SetCells(l.elec1 + 2 * j + 1, 0, "선택과목");
    g2.SetCells(l.elec2 + 2 * j, 0, code);
    g2.SetCells(l.elec2 + 2 * j + 1, 0, "선택과목");
  }
  for (auto [g, col, word] : {std::tuple{&g1, l.fail1, "과목과락"}, {&g2, l.fail2, "과목과락"},
                              {&g2, l.avgFail2, "평균과락"}, {&g2, l.total2, "총점"}, {&g2, l.avg2, "평균"},
                              {&g2, l.rank2, "석차"}}) {
    g->SetCells(col, 0, word);
    g->SetCells(col, kCaptionRow, word);
  }
}

// Statistics and caption cells of the electives (rows 1 to 5).
void CopyElectiveStatistics(const ResultLayout& l, const SheetGrid& w1, const SheetGrid& w2, SheetGrid& g1,
                            SheetGrid& g2) {
  for (int m = 1; m <= kCaptionRow; ++m) {
    if (m < kCaptionRow) {
      g1.SetCells(0, m, w1.CellView(0, m));
      g2.SetCells(0, m, w1.CellView(0, m));
    }
    for (int j = 0; j < l.ne; ++j) {
      const int a = l.wc1[static_cast<std::size_t>(j)], b = l.wc2[static_cast<std::size_t>(j)];
      for (int d = 0; d < 2; ++d) {
        if (a > 0) g1.SetCells(l.elec1 + 2 * j + d, m, w1.CellView(a + d, m));
        if (b > 0) g2.SetCells(l.elec2 + 2 * j + d, m, w2.CellView(b + d, m));
      }
    }
  }
}

// The raw row behind a work-sheet row; -1 for a row without elective score
// (neither averaged nor ranked).
int RawRowOf(const SheetGrid& w1, int m) {
  const std::string_view rowText = w1.CellView(0, m);
  if (rowText.empty()) return -1;
  int row = 0;  // written by the run as digits, read without the general parser
  const auto [end, ec] = std::from_chars(rowText.data(), rowText.data() + rowText.size(), row);
  if (ec == std::errc() && end == rowText.data() + rowText.size()) return row;
  return static_cast<int>(text::LeadingNumber(rowText));
}

std::string_view FailedTextOf(const SheetGrid& raw, const SubjectRoles& roles, int p) {
  return roles.failedColumn >= 0 ? Trim(raw.CellView(roles.failedColumn, p)) : std::string_view();
}

// The failure looks of the raw cells onto the subject cells of JumGrid1 and
// JumGrid2, for the rows written by FillResultRows; the two sheets side by
// side (each has its own attributes).
void CopyFailureLooks(const ScoreBook& book, const SubjectRoles& roles, const ResultLayout& l,
                      const AdjustedScoreRun& run, const std::vector<char>& markedRows, SheetGrid& g1, SheetGrid& g2) {
  const SheetGrid& raw = book.rawScores;
  const int f = raw.FixedRows();
  SideBySide(2, [&](int which) {
    SheetGrid& g = which == 0 ? g1 : g2;
    const int reqAt = which == 0 ? l.req1 : l.req2, reqStep = which == 0 ? 1 : 2;
    const int elecAt = which == 0 ? l.elec1 : l.elec2;
    const std::vector<int>& workColumns = which == 0 ? l.wc1 : l.wc2;
    for (const auto& [p, c] : run.FailureMarks()) {
      const int m = kFirstOutRow + (p - f);  // the result row of raw row p
      if (m < 0 || m >= static_cast<int>(markedRows.size()) || !markedRows[static_cast<std::size_t>(m)]) continue;
      for (int i = 0; i < l.nr; ++i)
        if (roles.required[static_cast<std::size_t>(i)] == c) CopyLook(raw, c, p, g, reqAt + reqStep * i, m);
      for (int j = 0; j < l.ne; ++j) {
        if (roles.elective[static_cast<std::size_t>(j)] != c) continue;
        if (workColumns[static_cast<std::size_t>(j)] > 0 && !Trim(raw.CellView(c, p)).empty())
          CopyLook(raw, c, p, g, elecAt + 2 * j, m);
      }
    }
  });
}

// The data rows m from begin to end of JumGrid1 and JumGrid2 (with bonus,
// totals and averages), each raw row read once for both; appends their
// ranking keys and marks the rows whose raw cells carry failure looks
// (markedRows and sexOfRow are sized by the caller). Rows only: the looks
// are copied afterwards (CopyFailureLooks), as a sheet's attributes are
// shared by all its rows.
void FillResultRows(const ScoreBook& book, const SubjectRoles& roles, const ResultLayout& l,
                    const AdjustedScoreRun& run, SheetGrid& g1, SheetGrid& g2, int begin, int end,
                    std::vector<RankKey>& keys, std::vector<char>& markedRows, std::vector<std::string_view>& sexOfRow) {
  const SheetGrid& raw = book.rawScores;
  const SheetGrid& w1 = book.work[0];
  const SheetGrid& w2 = book.work[1];
  std::vector<std::string_view> cells1(static_cast<std::size_t>(g1.ColCount()));
  std::vector<std::string_view> cells2(static_cast<std::size_t>(g2.ColCount()));
  std::vector<General> numbers;  // the texts of the numbers computed here
  numbers.reserve(static_cast<std::size_t>(l.nr) + 3);
  for (int m = begin; m < end; ++m) {
    const int p = RawRowOf(w1, m);
    if (p < 0) continue;
    std::fill(cells1.begin(), cells1.end(), std::string_view());
    std::fill(cells2.begin(), cells2.end(), std::string_view());
    numbers.clear();
    for (int i = 0; i < l.nb; ++i)
      cells1[static_cast<std::size_t>(i)] = cells2[static_cast<std::size_t>(i)] =
          raw.CellView(roles.basic[static_cast<std::size_t>(i)], p);
    double bonus = 0;
    for (int b : roles.bonus) bonus += Number(raw.CellView(b, p));
    cells2[static_cast<std::size_t>(l.bonus2)] = numbers.emplace_back(bonus);
    const std::string_view failed = FailedTextOf(raw, roles, p);
    const bool subjectFailure = text::Cp949Length(failed) > 1;
    if (run.RowMarked(p)) markedRows[static_cast<std::size_t>(m)] = 1;

    double total = 0;
    int count = 0;
    for (int i = 0; i < l.nr; ++i) {
      const int q = roles.required[static_cast<std::size_t>(i)];
      const std::string_view score = raw.CellView(q, p);
      cells1[static_cast<std::size_t>(l.req1 + i)] = score;
      cells2[static_cast<std::size_t>(l.req2 + 2 * i)] = score;
      if (Trim(score).empty()) continue;
      // With a failure the raw score counts alone.
      if (subjectFailure) {
        cells2[static_cast<std::size_t>(l.req2 + 2 * i + 1)] = score;
        total += Number(score);
      } else {
        const General& withBonus = numbers.emplace_back(Number(score) + bonus);
        cells2[static_cast<std::size_t>(l.req2 + 2 * i + 1)] = withBonus;
        total += withBonus.value();
      }
      ++count;
    }
    for (int j = 0; j < l.ne; ++j) {
      if (Trim(raw.CellView(roles.elective[static_cast<std::size_t>(j)], p)).empty()) continue;  // not taken: no work cells
      if (const int a = l.wc1[static_cast<std::size_t>(j)]; a > 0) {
        cells1[static_cast<std::size_t>(l.elec1 + 2 * j)] = w1.CellView(a, m);
        cells1[static_cast<std::size_t>(l.elec1 + 2 * j + 1)] = w1.CellView(a + 1, m);
      }
      const int b = l.wc2[static_cast<std::size_t>(j)];
      if (b <= 0) continue;
      cells2[static_cast<std::size_t>(l.elec2 + 2 * j)] = w2.CellView(b, m);
      const std::string_view standard = w2.CellView(b + 1, m);
      cells2[static_cast<std::size_t>(l.elec2 + 2 * j + 1)] = standard;
      if (!standard.empty()) {
        total += Number(standard);
        ++count;
      }
    }
    cells1[static_cast<std::size_t>(l.fail1)] = failed;
    cells2[static_cast<std::size_t>(l.fail2)] = failed;
    const double average = count > 0 ? total / count : 0.0;
    const bool averageFailure = average < kAveragePassMark;
    cells2[static_cast<std::size_t>(l.avgFail2)] = averageFailure ? "평균" : "";
    cells2[static_cast<std::size_t>(l.total2)] = numbers.emplace_back(total);
    cells2[static_cast<std::size_t>(l.avg2)] = numbers.emplace_back(average);
    g1.ReplaceRowTexts(m, cells1);
    g2.ReplaceRowTexts(m, cells2, 5);  // the rank follows: up to 5 digits
    if (l.sexColumn >= 0) sexOfRow[static_cast<std::size_t>(m)] = cells2[static_cast<std::size_t>(l.sexColumn)];
    keys.push_back({RankValueOf(average), RowTextOrder(m), m, subjectFailure || averageFailure});
  }
}

// The distinct sex texts of the ranked rows: each row keeps the index of its
// own; the texts sort as the keys "<sex>:" always sorted them.
struct SexTexts {
  std::vector<std::string> texts;  // each followed by ":"
  std::vector<int> ofRow;          // per result row; -1: none
  std::vector<int> order;          // place of each text in text order
};

SexTexts CollectSexTexts(const std::vector<std::string_view>& sexOfRow, int sexColumn, const std::vector<RankKey>& keys,
                         int rows) {
  SexTexts sexes;
  sexes.ofRow.assign(static_cast<std::size_t>(std::max(rows, 0)), -1);
  if (sexColumn < 0) return sexes;
  // Hashed: a sheet may hold as many different texts as rows.
  std::unordered_map<std::string_view, int> idOf;
  std::deque<std::string> names;
  for (const RankKey& k : keys) {
    const std::string_view sex = sexOfRow[static_cast<std::size_t>(k.row)];
    auto it = idOf.find(sex);
    if (it == idOf.end()) {
      names.emplace_back(sex);
      it = idOf.emplace(names.back(), static_cast<int>(sexes.texts.size())).first;
      sexes.texts.push_back(std::string(sex) + ":");
    }
    sexes.ofRow[static_cast<std::size_t>(k.row)] = it->second;
  }
  std::vector<int> byText(sexes.texts.size());
  for (std::size_t i = 0; i < byText.size(); ++i) byText[i] = static_cast<int>(i);
  std::sort(byText.begin(), byText.end(), [&](int a, int b) {
    return sexes.texts[static_cast<std::size_t>(a)] < sexes.texts[static_cast<std::size_t>(b)];
  });
  sexes.order.assign(sexes.texts.size(), 0);
  for (std::size_t place = 0; place < byText.size(); ++place)
    sexes.order[static_cast<std::size_t>(byText[place])] = static_cast<int>(place);
  return sexes;
}

// Ranks: competition ranking from the highest average; two averages that
// agree to 13 decimals tie. Failing rows get none. Returns the rows in the
// order of the sheets by sex.
std::vector<SexKey> RankRows(std::vector<RankKey>& keys, const ResultLayout& l, const SexTexts& sexes,
                             SheetGrid& g2, ResultCounts& counts) {
  SortInHalves(keys, [](const RankKey& a, const RankKey& b) {
    return a.average != b.average ? a.average < b.average : a.rowOrder < b.rowOrder;
  });
  counts.applicants = static_cast<int>(keys.size());
  std::vector<SexKey> sexKeys;
  int position = 0, rank = 0;
  RankValue previous;
  bool havePrevious = false;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    int shown = 99999;
    if (!it->failing) {
      ++position;
      if (!havePrevious || it->average != previous) rank = position;
      previous = it->average;
      havePrevious = true;
      char buf[16];
      g2.SetCells(l.rank2, it->row, IntText(rank, buf));
      shown = rank;
      ++counts.ranked;
    }
    if (l.sexColumn >= 0) {
      const int id = sexes.ofRow[static_cast<std::size_t>(it->row)];
      sexKeys.push_back({sexes.order[static_cast<std::size_t>(id)], id, shown, it->rowOrder, it->row});
    }
  }
  SortInHalves(sexKeys, [](const SexKey& a, const SexKey& b) {
    if (a.sex != b.sex) return a.sex < b.sex;
    return a.rank != b.rank ? a.rank < b.rank : a.rowOrder < b.rowOrder;
  });
  return sexKeys;
}

// JumGrid3 and JumGrid4: the header rows, then the rows by rank, failing rows
// last. A key with "남" goes to the men's sheet, else one with "여" to the
// women's.
void FillSexSheets(ScoreBook& book, const ResultLayout& l, const SexTexts& sexes, const std::vector<SexKey>& sexKeys,
                   const std::vector<char>& markedRows) {
  const SheetGrid& g2 = book.adjusted[1];
  SheetGrid& men = book.adjusted[2];
  SheetGrid& women = book.adjusted[3];
  for (SheetGrid* g : {&men, &women}) {
    g->SetColCount(g2.ColCount());
    g->SetRowCount(kFirstOutRow);
    for (int r = 0; r < kFirstOutRow; ++r) CopyRow(g2, r, *g, r);
  }
  std::vector<char> isMen(sexes.texts.size()), isWomen(sexes.texts.size());
  for (std::size_t i = 0; i < sexes.texts.size(); ++i) {
    isMen[i] = Contains(sexes.texts[i], "남");
    isWomen[i] = !isMen[i] && Contains(sexes.texts[i], "여");
  }
  // Where each key's row goes (nullptr: neither sheet), then the rows copied
  // in two halves side by side (they only read JumGrid2), then the looks,
  // which live in each sheet's shared attributes, one after the other.
  std::vector<std::pair<SheetGrid*, int>> placeOf(sexKeys.size(), {nullptr, 0});
  int menAt = men.RowCount(), womenAt = women.RowCount();
  for (std::size_t k = 0; k < sexKeys.size(); ++k) {
    const auto text = static_cast<std::size_t>(sexKeys[k].text);
    if (isMen[text]) placeOf[k] = {&men, menAt++};
    else if (isWomen[text]) placeOf[k] = {&women, womenAt++};
  }
  men.SetRowCount(menAt);
  women.SetRowCount(womenAt);
  men.PrepareRows(menAt);
  women.PrepareRows(womenAt);
  InHalves(static_cast<int>(sexKeys.size()), [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      const auto [target, at] = placeOf[static_cast<std::size_t>(k)];
      if (target) target->ReplaceRowTexts(at, g2, sexKeys[static_cast<std::size_t>(k)].row);
    }
  });
  for (std::size_t k = 0; k < sexKeys.size(); ++k) {
    const auto [target, at] = placeOf[k];
    if (!target || !markedRows[static_cast<std::size_t>(sexKeys[k].row)]) continue;
    for (int c : l.lookColumns)
      if (const grid::CellAttributes* a = g2.Attributes(c, sexKeys[k].row)) target->MutableAttributes(c, at) = *a;
  }
  for (SheetGrid* g : {&men, &women})
    if (g->RowCount() > kFirstOutRow) g->SetFixedRows(kFirstOutRow);
}

// JumGrid1 … JumGrid4 from the work sheets and the raw sheet.
ResultCounts BuildResultSheets(ScoreBook& book, const SubjectRoles& roles, const AdjustedScoreRun& run,
                               app::ProgressScope& progress) {
  const SheetGrid& w1 = book.work[0];
  SheetGrid& g1 = book.adjusted[0];
  SheetGrid& g2 = book.adjusted[1];
  ResultLayout layout = LayOutResults(roles, w1, book.work[1]);
  const int rows = w1.RowCount();
  g1.SetColCount(layout.fail1 + 1);
  g2.SetColCount(layout.rank2 + 1);
  g1.SetRowCount(rows);
  g2.SetRowCount(rows);
  WriteResultHeaders(book.rawScores, roles, layout, g1, g2);
  CopyElectiveStatistics(layout, w1, book.work[1], g1, g2);

  // The two sheets only read the raw and work sheets, so their rows are
  // filled in two halves side by side. No progress meanwhile: telling it
  // lets the windows repaint, and they must not read a sheet that is being
  // written.
  const int first = std::min(kFirstOutRow, rows);
  std::vector<char> markedRows(static_cast<std::size_t>(std::max(rows, 0)), 0);
  std::vector<std::string_view> sexOfRow(markedRows.size());  // the raw sheet's texts, which stay as they are
  std::vector<RankKey> keys, upperKeys;
  keys.reserve(static_cast<std::size_t>(rows - first));
  g1.PrepareRows(rows);
  g2.PrepareRows(rows);
  InHalves(rows - first, [&](int begin, int end) {
    std::vector<RankKey>& to = begin == 0 ? keys : upperKeys;
    FillResultRows(book, roles, layout, run, g1, g2, first + begin, first + end, to, markedRows, sexOfRow);
  });
  keys.insert(keys.end(), upperKeys.begin(), upperKeys.end());
  CopyFailureLooks(book, roles, layout, run, markedRows, g1, g2);

  progress.Step(rows / 2);
  ResultCounts counts;
  const SexTexts sexes = CollectSexTexts(sexOfRow, layout.sexColumn, keys, rows);
  const std::vector<SexKey> sexKeys = RankRows(keys, layout, sexes, g2, counts);
  progress.Step(rows * 3 / 4);

  // Caption rows in bold, then the sheets by sex.
  for (SheetGrid* g : {&g1, &g2}) {
    g->SetFixedRows(kFirstOutRow);
    for (int c = 0; c < g->ColCount(); ++c) g->SetFontStyles(c, kCaptionRow, g->FontStyles(c, kCaptionRow) | grid::kBold);
  }
  FillSexSheets(book, layout, sexes, sexKeys, markedRows);
  return counts;
}

}  // namespace

// --- RoundOrCut -----------------------------------------------------------------

double RoundOrCut(double value, int decimals, Rounding rounding) {
  // The scale of the usual decimals is worked out once.
  // 10^d for 0 <= d <= 22 is exact and prints as itself.
  const double p = decimals >= 0 && decimals < 23 ? kExactPow10[static_cast<std::size_t>(decimals)]
                                                  : ThroughText(std::pow(10.0, decimals));
  double y = value * p;
  if (rounding == Rounding::HalfUp) y += 0.5;
  y = ThroughText(y);
  return std::floor(y) / (p == 0 ? 1.0 : p);
}

int WorkColumnOf(const grid::SheetGrid& work, int rawColumn) {
  const std::string code = Code4(rawColumn);
  for (int k = 1; k < work.ColCount(); ++k)
    if (work.CellView(k, 0) == code) return k;
  return -1;
}

const grid::SheetGrid* TabSheet(const ScoreBook& book, int tab) {
  if (tab == kRawTab) return &book.rawScores;
  if (tab >= kFailTab && tab <= kWomenTab) return &book.adjusted[static_cast<std::size_t>(tab - kFailTab)];
  return nullptr;
}

// --- loading --------------------------------------------------------------------

void PrepareRawSheet(SheetGrid& raw) {
  int h = 0;
  for (int r = 0; r <= 3 && r < raw.RowCount(); ++r) {
    if (Contains(raw.Rows(r).Text(), "순번")) {
      h = r;
      break;
    }
  }
  const grid::TextList header = raw.Rows(h);
  int failed = header.IndexOf(kFailedColumnCaption);
  if (failed < 0) failed = header.IndexOf("과락");
  if (failed < 0) {
    failed = raw.ColCount();
    raw.SetColCount(failed + 1);
  }
  raw.SetCells(failed, h, kFailedColumnCaption);
  raw.SetFixedRows(h + 1);
  raw.SetDefaultRowHeight(24);
  for (int r = 0; r <= h; ++r) raw.SetRowHeights(r, raw.DefaultRowHeight());
}

void BuildSubjectRoles(const SheetGrid& raw, SheetGrid& roles) {
  roles.Clear();
  roles.SetColCount(5);
  roles.SetRowCount(raw.ColCount() + 1);
  roles.SetFixedRows(1);
  roles.SetFixedCols(1);
  roles.SetRows(0, {"레코드No", "기본정보", "필수과목", "선택과목", "가산점"});
  for (int c = kRoleBasic; c <= kRoleElective; ++c) roles.AddCheckBox(c, 0, false);

  const int h = HeaderRowOf(raw);
  const int above = h > 0 ? h - 1 : 0;
  bool requiredSeen = false;
  for (int k = 0; k < raw.ColCount(); ++k) {
    const std::string_view name = Trim(raw.CellView(k, h));
    const std::string_view over = Trim(raw.CellView(k, above));
    const int row = k + 1;
    roles.SetCells(0, row, std::to_string(k));
    bool tick[5] = {};
    if (Contains(name, "가산점")) {
      tick[kRoleBonus] = true;
    } else if (!Contains(name, "(원점수")) {
      if (!over.empty() && !name.empty() && Contains(name, "_선택")) tick[kRoleElective] = true;
      if (Contains(name, "국어") || Contains(name, "한국사") || Contains(name, "영어")) {
        tick[kRoleRequired] = true;
        requiredSeen = true;
      }
      // Everything left of the first required subject describes the applicant.
      if (!requiredSeen) tick[kRoleBasic] = true;
    }
    for (int c = kRoleBasic; c <= kRoleBonus; ++c) {
      roles.SetCells(c, row, name);
      roles.AddCheckBox(c, row, tick[c]);
      StyleRoleBox(roles, c, row, tick[c]);
    }
  }
}

void HMinfoGridCheckBoxClick(SheetGrid& roles, int col, int row, bool state) {
  if (col < kRoleBasic || col > kRoleBonus) return;
  if (row == 0) {
    if (col > kRoleElective) return;
    for (int r = 1; r < roles.RowCount(); ++r) {
      if (!roles.HasCheckBox(col, r)) continue;
      roles.SetCheckBoxState(col, r, state);
      StyleRoleBox(roles, col, r, state);
    }
  }
  StyleRoleBox(roles, col, row, state);
}

SubjectRoles ReadSubjectRoles(const SheetGrid& roles, int rawColCount) {
  SubjectRoles out;
  int failedFull = -1, failedShort = -1;
  for (int r = 1; r < roles.RowCount(); ++r) {
    const std::string_view index = Trim(roles.CellView(0, r));
    if (index.empty() || index.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const double k = text::LeadingNumber(index);
    if (k < 0 || k >= rawColCount) continue;
    const int column = static_cast<int>(k);
    // "과목과락" is preferred to "과락", as the loader chose it.
    const std::string_view caption = roles.CellView(kRoleBasic, r);
    if (failedFull < 0 && caption.starts_with(kFailedColumnCaption)) failedFull = column;
    if (failedShort < 0 && caption.starts_with("과락")) failedShort = column;
    auto ticked = [&](int c) { return roles.GetCheckBoxState(c, r).value_or(false); };
    if (ticked(kRoleBasic)) out.basic.push_back(column);
    if (ticked(kRoleRequired)) out.required.push_back(column);
    if (ticked(kRoleElective)) out.elective.push_back(column);
    if (ticked(kRoleBonus)) out.bonus.push_back(column);
  }
  out.failedColumn = failedFull >= 0 ? failedFull : failedShort;
  return out;
}

bool LoadRawScores(ScoreBook& book, const fs::path& file, int fileType, app::Prompter& prompter,
                   const workbook::ExportOptions& importOptions) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    prompter.Message("원점수 파일을 찾을 수 없습니다.\n" + file.string(), "확인", Icon::Warning);
    return false;
  }
  // Read into a sheet of its own: a file that fails half way leaves the
  // loaded sheets and the results as they were.
  SheetGrid raw(2, 2);
  const std::string name = AsciiUpper(file.filename().string());
  std::vector<std::string> warnings;
  try {
    if (Contains(name, "CSV")) {
      warnings = raw.LoadFromCSV(file).warnings;
    } else if (Contains(name, "XLSX") || fileType == kTypeXlsx || name.ends_with(".ODS") || fileType == kTypeOds) {
      workbook::ExportOptions options = importOptions;
      workbook::ExcelSession session(prompter, options);
      const int rows = session.ImportSheet(raw, file, 0, "");
      session.CloseWorkbook();
      if (rows < 0) return false;  // the session has said why
    } else {
      workbook::XLSImport(raw, file, 1, {.importCellFormats = true, .importCellProperties = false});
    }
  } catch (const std::exception& e) {
    prompter.Message("원점수 파일을 읽을 수 없습니다.\n" + file.string() + "\n" + e.what(), "확인", Icon::Warning);
    return false;
  }
  bool anyText = false;
  for (int r = 0; r < raw.RowCount() && !anyText; ++r)
    for (int c = 0; c < raw.ColCount() && !anyText; ++c) anyText = !raw.CellView(c, r).empty();
  if (!anyText) {
    prompter.Message("원점수 파일에 자료가 없습니다.\n" + file.string(), "확인", Icon::Warning);
    return false;
  }
  for (const std::string& warning : warnings) prompter.Message(warning, "확인", Icon::Warning);
  PrepareRawSheet(raw);
  book.rawScores = std::move(raw);
  for (SheetGrid& g : book.work) Empty(g);
  for (SheetGrid& g : book.adjusted) Empty(g);
  book.adjustedTag = 0;
  BuildSubjectRoles(book.rawScores, book.subjectRoles);
  return true;
}

// --- the computation ------------------------------------------------------------

AdjustedScoreRun::AdjustedScoreRun(ScoreBook& book, SubjectRoles roles, int decimals)
    : book_(book), roles_(std::move(roles)), decimals_(decimals), headerRow_(HeaderRowOf(book.rawScores)) {}

void AdjustedScoreRun::CollectFailures(int firstDataRow) {
  const SheetGrid& raw = book_.rawScores;
  failureBase_ = firstDataRow;
  failuresCollected_ = true;
  const int n = std::max(0, raw.RowCount() - firstDataRow);
  failedText_.assign(static_cast<std::size_t>(n), std::string());
  bonusSum_.assign(static_cast<std::size_t>(n), 0.0);
  failed_.assign(static_cast<std::size_t>(n), 0);
  // Failure marks live only on subject columns (the run clears all others
  // first), so only those are looked at, in the sheet's column order.
  std::vector<int> subjects = roles_.required;
  subjects.insert(subjects.end(), roles_.elective.begin(), roles_.elective.end());
  std::sort(subjects.begin(), subjects.end());
  subjects.erase(std::unique(subjects.begin(), subjects.end()), subjects.end());
  std::vector<std::string> headers;
  for (int c : subjects) headers.emplace_back(Trim(raw.CellView(c, headerRow_)));
  // Marked cells are few: the sheet's looks are walked once instead of every
  // subject cell being looked up. Row by row, each in column order.
  std::vector<int> placeOf(static_cast<std::size_t>(raw.ColCount()), -1);  // column -> subject
  for (std::size_t k = 0; k < subjects.size(); ++k)
    if (subjects[k] >= 0 && subjects[k] < raw.ColCount()) placeOf[static_cast<std::size_t>(subjects[k])] = static_cast<int>(k);
  marks_.clear();
  raw.ForEachAttributes([&](int c, int r, const grid::CellAttributes& a) {
    if (c < 0 || c >= raw.ColCount() || placeOf[static_cast<std::size_t>(c)] < 0) return;
    if (r >= firstDataRow && r < firstDataRow + n && a.fontColor && *a.fontColor == kFailFontColor)
      marks_.emplace_back(r, c);
  });
  std::sort(marks_.begin(), marks_.end());
  for (const auto& [r, c] : marks_) {
    const auto i = static_cast<std::size_t>(r - firstDataRow);
    std::string& list = failedText_[i];
    if (!list.empty()) list += ',';
    list += headers[static_cast<std::size_t>(placeOf[static_cast<std::size_t>(c)])];
    failed_[i] = 1;
  }
  // An applicant who failed a subject gets no bonus anywhere. Each row only
  // reads the sheet and fills its own entry: two halves side by side.
  if (!roles_.bonus.empty()) {
    InHalves(n, [&](int begin, int end) {
      for (int i = begin; i < end; ++i) {
        if (failed_[static_cast<std::size_t>(i)]) continue;
        double bonus = 0;
        for (int b : roles_.bonus) bonus += Number(raw.CellView(b, firstDataRow + i));
        bonusSum_[static_cast<std::size_t>(i)] = bonus;
      }
    });
  }
}

// One subject's scores and standard scores, computed from the raw sheet
// alone (no sheet changes), so that subjects can be computed side by side.
struct AdjustedScoreRun::ColumnScores {
  std::vector<int> rows;     // raw rows with a score, in order
  std::vector<double> x, t;  // their scores (with bonus when asked) and standard scores
  double mean = 0, sd = 0, lowest = 0, highest = 0;
};

// Pass 1: the scores, their sum, minimum and maximum; pass 2: the sample
// standard deviation around the mean as rounded; pass 3: the T-scores. False
// when the column holds no score.
bool AdjustedScoreRun::ScoreColumn(const SheetGrid& raw, int c, int firstDataRow, const std::vector<double>* bonus,
                                   int decimals, ColumnScores& s) {
  s.rows.clear();
  s.x.clear();
  s.t.clear();
  double sum = 0, lowest = 0, highest = 0;
  for (int r = firstDataRow; r < raw.RowCount(); ++r) {
    const std::string_view cell = Trim(raw.CellView(c, r));
    if (cell.empty()) continue;
    double x = Number(cell);
    if (bonus) x += (*bonus)[static_cast<std::size_t>(r - firstDataRow)];
    if (s.x.empty()) {
      lowest = highest = x;
    } else {
      lowest = std::min(lowest, x);
      highest = std::max(highest, x);
    }
    sum += x;
    s.rows.push_back(r);
    s.x.push_back(x);
  }
  if (s.x.empty()) return false;
  const double count = static_cast<double>(s.x.size());
  const double mean = RoundOrCut(sum / count, 13, Rounding::Cut);
  double squares = 0;
  for (const double x : s.x) squares += (x - mean) * (x - mean);
  double sd = s.x.size() > 1 ? std::sqrt(squares / (count - 1)) : 0.0;
  sd = RoundOrCut(sd, 13, Rounding::Cut);
  s.t.reserve(s.x.size());
  for (const double x : s.x) {
    double t = sd != 0 ? (x - mean) / sd * 10 + 50 : 50.0;
    t = RoundOrCut(t, decimals, Rounding::Cut);
    if (x <= 0) t = 0;
    s.t.push_back(t);
  }
  s.mean = mean;
  s.sd = sd;
  s.lowest = lowest;
  s.highest = highest;
  return true;
}

int AdjustedScoreRun::WorkColumns(SheetGrid& work, int rawColumn) {
  const std::string code = Code4(rawColumn);
  for (int k = 1; k < work.ColCount(); ++k)
    if (work.CellView(k, 0) == code) return k;
  const std::string name(Trim(book_.rawScores.CellView(rawColumn, headerRow_)));
  const int rc = std::max(work.ColCount(), 1);
  work.SetColCount(rc + 2);
  work.SetCells(rc, 0, code);
  work.SetCells(rc, kCaptionRow, name + "(원점수)");
  work.SetCells(rc + 1, kCaptionRow, name + "(조정점수)");
  work.SetFontStyles(rc, kCaptionRow, grid::kBold);
  work.SetFontStyles(rc + 1, kCaptionRow, grid::kBold);
  work.SetCells(0, kCaptionRow, std::to_string(headerRow_));
  return rc;
}

void AdjustedScoreRun::Conclude(SheetGrid& work, int rawColumn, int scoreColumn, bool withBonus,
                                const ColumnScores& s) {
  SheetGrid& raw = book_.rawScores;
  // All scores equal (or a single one): everyone stands at the mean.
  if (s.sd == 0) {
    const std::string name(Trim(raw.CellView(rawColumn, headerRow_)));
    flatSubjects_.push_back(withBonus ? name + "(가산점)" : name);
  }
  // Without bonus, low standard scores of low raw scores are subject failures.
  if (!withBonus)
    for (std::size_t k = 0; k < s.rows.size(); ++k)
      if (s.t[k] < kSubjectPassMark && s.x[k] < kSubjectPassMark) MarkFailure(raw, rawColumn, s.rows[k]);
  const int sc = scoreColumn + 1;
  for (int i = 0; i < kStatRows; ++i) work.SetCells(0, 1 + i, kStatLabels[static_cast<std::size_t>(i)]);
  work.SetCells(sc, 1, General(s.mean));
  work.SetCells(sc, 2, General(s.highest));
  work.SetCells(sc, 3, General(s.lowest));
  work.SetCells(sc, 4, General(s.sd));
}

bool AdjustedScoreRun::StandardizeSubject(SheetGrid& work, int rawColumn, int firstDataRow, bool withBonus) {
  SheetGrid& raw = book_.rawScores;
  const int rc = WorkColumns(work, rawColumn);
  if (withBonus && (!failuresCollected_ || failureBase_ != firstDataRow)) CollectFailures(firstDataRow);
  ColumnScores s;
  if (!ScoreColumn(raw, rawColumn, firstDataRow, withBonus ? &bonusSum_ : nullptr, decimals_, s)) return false;
  const bool writeFailures = withBonus && roles_.failedColumn > 0;
  for (std::size_t k = 0; k < s.rows.size(); ++k) {
    const int r = s.rows[k];
    if (writeFailures) raw.SetCells(roles_.failedColumn, r, failedText_[static_cast<std::size_t>(r - firstDataRow)]);
    const int out = kFirstOutRow + (r - firstDataRow);
    if (work.CellView(0, out).empty()) {  // the row number, once for all subjects
      char buf[16];
      work.SetCells(0, out, IntText(r, buf));
    }
    work.SetCells(rc, out, General(s.x[k]));
    work.SetCells(rc + 1, out, General(s.t[k]));
  }
  Conclude(work, rawColumn, rc, withBonus, s);
  work.SetRowCount(kFirstOutRow + std::max(0, raw.RowCount() - firstDataRow));
  return true;
}

void AdjustedScoreRun::StandardizeElectives(SheetGrid& work, int firstDataRow, bool withBonus,
                                            const std::function<void(int)>& step) {
  SheetGrid& raw = book_.rawScores;
  const std::vector<int>& electives = roles_.elective;
  const int ne = static_cast<int>(electives.size());
  // The failed-subject texts go into the raw sheet as the subjects are
  // computed; when that column is itself an elective, later subjects read
  // them, so the subjects must go one after the other.
  const bool writeFailures = withBonus && roles_.failedColumn > 0;
  if (writeFailures && std::find(electives.begin(), electives.end(), roles_.failedColumn) != electives.end()) {
    for (int j = 0; j < ne; ++j) {
      StandardizeSubject(work, electives[static_cast<std::size_t>(j)], firstDataRow, withBonus);
      if (step) step(j + 1);
    }
    return;
  }
  if (withBonus && (!failuresCollected_ || failureBase_ != firstDataRow)) CollectFailures(firstDataRow);
  std::vector<int> columns(static_cast<std::size_t>(ne));
  for (int j = 0; j < ne; ++j)
    columns[static_cast<std::size_t>(j)] = WorkColumns(work, electives[static_cast<std::size_t>(j)]);

  std::vector<ColumnScores> scores(static_cast<std::size_t>(ne));
  std::vector<char> computed(static_cast<std::size_t>(ne), 0);
  SideBySide(ne, [&](int j) {
    const auto k = static_cast<std::size_t>(j);
    computed[k] = ScoreColumn(raw, electives[k], firstDataRow, withBonus ? &bonusSum_ : nullptr, decimals_, scores[k]);
  });

  const int n = std::max(0, raw.RowCount() - firstDataRow);
  std::vector<char> scored(static_cast<std::size_t>(n), 0);
  for (int j = 0; j < ne; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (computed[k]) {
      for (const int r : scores[k].rows) scored[static_cast<std::size_t>(r - firstDataRow)] = 1;
      Conclude(work, electives[k], columns[k], withBonus, scores[k]);
    }
    if (step) step(j + 1);
  }
  if (writeFailures)
    for (int i = 0; i < n; ++i)
      if (scored[static_cast<std::size_t>(i)])
        raw.SetCells(roles_.failedColumn, firstDataRow + i, failedText_[static_cast<std::size_t>(i)]);

  // The data rows, each written whole, the two halves side by side (each
  // row is its own storage once the rows exist). Each subject's scores come
  // in row order, so one cursor per subject walks them.
  work.PrepareRows(kFirstOutRow + n);
  InHalves(n, [&](int begin, int end) {
    std::vector<std::size_t> cursor(static_cast<std::size_t>(ne), 0);
    for (int j = 0; j < ne; ++j) {
      const std::vector<int>& rows = scores[static_cast<std::size_t>(j)].rows;
      cursor[static_cast<std::size_t>(j)] =
          static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end(), firstDataRow + begin) - rows.begin());
    }
    std::vector<std::string_view> cells(static_cast<std::size_t>(work.ColCount()));
    std::vector<General> texts;
    texts.reserve(2 * static_cast<std::size_t>(ne));
    for (int i = begin; i < end; ++i) {
      if (!scored[static_cast<std::size_t>(i)]) continue;
      const int r = firstDataRow + i;
      const int out = kFirstOutRow + i;
      std::fill(cells.begin(), cells.end(), std::string_view());
      texts.clear();
      char buf[16];
      cells[0] = IntText(r, buf);
      for (int j = 0; j < ne; ++j) {
        const auto k = static_cast<std::size_t>(j);
        const ColumnScores& s = scores[k];
        std::size_t& at = cursor[k];
        if (!computed[k] || at >= s.rows.size() || s.rows[at] != r) continue;
        const auto col = static_cast<std::size_t>(columns[k]);
        cells[col] = texts.emplace_back(s.x[at]);
        cells[col + 1] = texts.emplace_back(s.t[at]);
        ++at;
      }
      bool empty = true;  // as ComputeAdjustedScores leaves it; else cell by cell
      for (int c = 0; c < work.ColCount() && empty; ++c) empty = work.CellView(c, out).empty();
      if (empty) {
        work.ReplaceRowTexts(out, cells);
      } else {
        for (std::size_t c = 0; c < cells.size(); ++c)
          if (!cells[c].empty() && (c > 0 || work.CellView(0, out).empty()))
            work.SetCells(static_cast<int>(c), out, cells[c]);
      }
    }
  });
  if (std::find(computed.begin(), computed.end(), 1) != computed.end())
    work.SetRowCount(kFirstOutRow + std::max(0, raw.RowCount() - firstDataRow));
}

namespace {

// The first score cell of the subjects and bonus columns that no computation
// can use, as a message; checked before any sheet changes.
std::optional<std::string> FindUnusableScore(const SheetGrid& raw, const SubjectRoles& roles) {
  const int h = HeaderRowOf(raw);
  auto firstIn = [&](int begin, int end) -> std::optional<std::string> {
    for (int r = begin; r < end; ++r) {
      for (const std::vector<int>* columns : {&roles.required, &roles.elective, &roles.bonus}) {
        for (int c : *columns) {
          if (Trim(raw.CellView(c, r)).empty()) continue;
          if (auto bad = CheckScoreCell(kAdjustedTabCaptions[kRawTab], raw, c, r, h)) return bad;
        }
      }
    }
    return std::nullopt;
  };
  // The two halves of the rows side by side; the upper half's finding comes first.
  const int middle = raw.FixedRows() + std::max(0, raw.RowCount() - raw.FixedRows()) / 2;
  std::optional<std::string> found[2];
  SideBySide(2, [&](int half) {
    found[half] = half == 0 ? firstIn(raw.FixedRows(), middle) : firstIn(middle, raw.RowCount());
  });
  return found[0] ? found[0] : found[1];
}

}  // namespace

AdjustedOutcome ComputeAdjustedScores(ScoreBook& book, app::Prompter& prompter, int decimals) {
  AdjustedOutcome outcome;
  SheetGrid& raw = book.rawScores;
  SubjectRoles roles = ReadSubjectRoles(book.subjectRoles, raw.ColCount());
  if (roles.required.empty() || roles.elective.empty()) {
    // Checked before anything is emptied, so the last results stay.
    prompter.Message(kNoSubjectsMessage, "확인", Icon::Warning);
    return outcome;
  }
  if (auto bad = FindUnusableScore(raw, roles)) {
    prompter.Message(*bad, "확인", Icon::Warning);
    return outcome;
  }
  outcome.required = static_cast<int>(roles.required.size());
  outcome.electives = static_cast<int>(roles.elective.size());
  outcome.bonus = static_cast<int>(roles.bonus.size());

  for (SheetGrid& g : book.work) Empty(g);
  for (SheetGrid& g : book.adjusted) Empty(g);
  book.adjustedTag = 0;
  const int f = raw.FixedRows();
  const int dataRows = std::max(0, raw.RowCount() - f);
  for (SheetGrid& w : book.work) {
    w.SetColCount(1);
    w.SetRowCount(kFirstOutRow + dataRows);
    w.SetFixedRows(kFirstOutRow);
  }

  {
    // Required subjects below 40 fail. Marks of an earlier run go first, so
    // that a run after the roles changed keeps no stale failure.
    app::ProgressScope progress(prompter, dataRows, "과락 산출중...");
    // All old marks go before any new one is made: while the sheet has none,
    // looking for them costs nothing.
    if (raw.HasAttributes()) {
      std::vector<std::pair<int, int>> looks;  // (row, column): walked once, cleared in order
      raw.ForEachAttributes([&](int c, int r, const grid::CellAttributes&) {
        if (c >= 0 && c < raw.ColCount() && r >= f && r < raw.RowCount()) looks.emplace_back(r, c);
      });
      std::sort(looks.begin(), looks.end());
      for (const auto& [r, c] : looks) ClearMark(raw, c, r);
    }
    // The failing cells are found in two halves side by side and marked in
    // row order afterwards (the marks are the sheet's shared attributes).
    std::vector<std::pair<int, int>> failing[2];
    InHalves(dataRows, [&](int begin, int end) {
      std::vector<std::pair<int, int>>& found = failing[begin == 0 ? 0 : 1];
      for (int r = f + begin; r < f + end; ++r) {
        for (int q : roles.required) {
          const std::string_view cell = Trim(raw.CellView(q, r));
          if (!cell.empty() && Number(cell) < kSubjectPassMark) found.emplace_back(q, r);
        }
      }
    });
    progress.Step(dataRows / 2);
    for (const auto& half : failing)
      for (const auto& [q, r] : half) MarkFailure(raw, q, r);
    progress.Step(dataRows);
  }

  AdjustedScoreRun run(book, roles, decimals);
  const int electives = outcome.electives;
  {
    app::ProgressScope progress(prompter, electives, "  선택과목 조정점수  산출중...");
    run.StandardizeElectives(book.work[0], f, false, [&](int j) { progress.Step(j); });
  }
  run.CollectFailures(f);
  {
    app::ProgressScope progress(prompter, electives, "  선택과목 조정점수  산출중...");
    run.StandardizeElectives(book.work[1], f, true, [&](int j) { progress.Step(j); });
  }
  {
    app::ProgressScope progress(prompter, book.work[0].RowCount(), "  최종 점수 산출중...");
    const ResultCounts counts = BuildResultSheets(book, roles, run, progress);
    progress.Step(book.work[0].RowCount());
    outcome.applicants = counts.applicants;
    outcome.ranked = counts.ranked;
    outcome.failing = counts.applicants - counts.ranked;
  }
  book.adjustedTag = outcome.ranked;
  outcome.flatSubjects = run.FlatSubjects();
  outcome.computed = true;
  return outcome;
}

// --- hand-off -------------------------------------------------------------------

void WriteAdjustedCsvFiles(const ScoreBook& book, const fs::path& folder) {
  for (int tab = kRawTab; tab <= kWomenTab; ++tab)
    TabSheet(book, tab)->SaveToCSV(folder / kHandOffFileNames[static_cast<std::size_t>(tab)]);
}

HandOffResult WriteHandOffFolder(const ScoreBook& book, const std::string& dataDir) {
  if (dataDir.empty()) return HandOffResult::NoDataFolder;
  std::error_code ec;
  const fs::path base(dataDir);
  if (!fs::is_directory(base, ec)) return HandOffResult::NoDataFolder;
  const fs::path target = base / kHandOffFolderName;
  if (fs::exists(fs::symlink_status(target, ec))) return HandOffResult::AlreadyThere;

  std::string pattern = (base / (std::string(".") + std::string(kHandOffFolderName) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw text::FileError("폴더를 만들 수 없습니다: " + target.string());
  const fs::path temp(pattern);
  try {
    WriteAdjustedCsvFiles(book, temp);
    fs::rename(temp, target);
  } catch (const std::exception& e) {
    fs::remove_all(temp, ec);
    throw text::FileError("조정점수 폴더를 저장할 수 없습니다: " + target.string() + "\n" + e.what());
  }
  return HandOffResult::Written;
}

AdjustedOutcome RunAdjustedScores(ScoreBook& book, app::Prompter& prompter, const AdjustedCommandOptions& options) {
  AdjustedOutcome outcome = ComputeAdjustedScores(book, prompter, options.decimals);
  if (!outcome.computed) return outcome;
  if (options.showResults) options.showResults();
  if (options.remapWrittenTest) options.remapWrittenTest();
  HandOffResult handOff = HandOffResult::NoDataFolder;
  bool handOffFailed = false;
  try {
    handOff = WriteHandOffFolder(book, options.dataDir);
  } catch (const std::exception& e) {
    prompter.Message(std::string("조정점수는 산출되었으나 결과 폴더를 만들지 못했습니다.\n") + e.what(), "확인",
                     Icon::Warning);
    handOffFailed = true;
  }
  if (options.recorder.Enabled()) {
    // The pages are recorded as the hand-off files when this run wrote
    // them, else as the files they would be.
    record::Entry entry{std::string(kAdjustedCommand)};
    if (!options.raw.file.empty()) entry.inputs.push_back({std::string(kRawFileRole), options.raw.file});
    entry.settings = AdjustedSettingsPairs(options.raw, options.decimals,
                                           ReadSubjectRoles(book.subjectRoles, book.rawScores.ColCount()), book.rawScores);
    entry.counts = AdjustedCounts(outcome);
    entry.outputs = AdjustedOutputs(
        book, handOff == HandOffResult::Written ? fs::path(options.dataDir) / kHandOffFolderName : fs::path());
    options.recorder.Append(entry, prompter);
  }
  if (handOffFailed) return outcome;
  if (!outcome.flatSubjects.empty()) {
    prompter.Message("점수가 모두 같은 과목(표준편차 0)은 조정점수를 50점으로 주었습니다.\n" +
                         Joined(outcome.flatSubjects, ", "),
                     "확인", Icon::Information);
  }
  prompter.Message(kDoneMessage, "처리하기", Icon::Information);
  return outcome;
}

// --- saving ---------------------------------------------------------------------

std::string ProposedResultName(const fs::path& rawFile) {
  std::string name = "(조정점수)" + rawFile.filename().string();
  const std::string ext = AsciiLower(rawFile.extension().string());
  if (ext == ".xls") {
    name += "x";
  } else if (ext != ".xlsx") {
    name += ".xlsx";
  }
  return name;
}

fs::path CsvResultName(const fs::path& chosen, std::string_view tabCaption) {
  std::string name = chosen.filename().string();
  const std::string ext = AsciiLower(chosen.extension().string());
  if (ext == ".csv" || ext == ".xls" || ext == ".xlsx") name = chosen.stem().string();
  const std::string mark = "(" + std::string(tabCaption) + ")";
  if (!Contains(name, mark)) name += mark;
  return chosen.parent_path() / (name + ".csv");
}

std::vector<std::pair<std::string, const SheetGrid*>> ResultWorkbookSheets(const ScoreBook& book, bool xls) {
  if (xls) {
    return {{"원점수", &book.rawScores},
            {"과락자산출", &book.adjusted[0]},
            {"조정점수(최종)", &book.adjusted[1]},
            {"조정점수(남)", &book.adjusted[2]},
            {"조정점수(여)", &book.adjusted[3]}};
  }
  return {{"조정점수(남)", &book.adjusted[2]},
          {"조정점수(여)", &book.adjusted[3]},
          {"과락자산출", &book.adjusted[0]},
          {"원점수", &book.rawScores},
          {"조정점수(최종)", &book.adjusted[1]}};
}

std::string WriteResultWorkbook(workbook::ExcelSession& session, const ScoreBook& book, const fs::path& target,
                                bool xls) {
  // The workbook starts empty even when the file exists: the old file is
  // neither read nor deleted, and the save replaces it only when complete.
  std::error_code ec;
  fs::path fresh = target;
  for (int i = 0; fs::exists(fs::symlink_status(fresh, ec)); ++i)
    fresh = target.parent_path() / (".kestrova-new" + std::to_string(i)) / target.filename();
  if (session.OpenWorkbook(fresh.string(), 0) < 0) return "";
  int number = 1;
  for (const auto& [name, sheet] : ResultWorkbookSheets(book, xls)) {
    if (session.ExportGrid(*sheet, "", number++, name) < 0) {
      session.CloseWorkbook();
      return "";
    }
  }
  return session.SaveWorkbookViaTemp(target.string(), true);
}

bool SaveAdjustedResults(const ScoreBook& book, app::Prompter& prompter, const SaveRequest& request) {
  app::FileDialogRequest dialog;
  dialog.filter = std::string(kAdjustedFileFilter);
  dialog.filterIndex = kTypeXlsx;
  dialog.fileName = ProposedResultName(request.rawFile);
  dialog.initialDir = request.rawFile.parent_path();
  const auto chosen = prompter.SaveFile(dialog);
  if (!chosen) return false;

  int type = chosen->filterIndex;
  if (type < kTypeXls || type > kTypeOds) {
    const std::string ext = AsciiLower(chosen->path.extension().string());
    type = ext == ".csv" ? kTypeCsv : ext == ".xls" ? kTypeXls : ext == ".ods" ? kTypeOds : kTypeXlsx;
  }
  fs::path target = chosen->path;
  const SheetGrid* csvSheet = nullptr;
  if (type == kTypeCsv) {
    csvSheet = TabSheet(book, request.activeTab);
    if (!csvSheet) {
      prompter.Message(kNothingToSaveMessage, "확인", Icon::Warning);
      return false;
    }
    target = CsvResultName(target, kAdjustedTabCaptions[static_cast<std::size_t>(request.activeTab)]);
  } else {
    const std::string wanted = type == kTypeXls ? ".xls" : type == kTypeOds ? ".ods" : ".xlsx";
    if (AsciiLower(target.extension().string()) != wanted) target += wanted;
  }

  std::error_code ec;
  if (fs::exists(target, ec) &&
      !prompter.AskYesNo("파일이 존재 합니다. 덮어 쓰시겠습니까?", "확인", Icon::Question))
    return false;

  if (csvSheet) {
    try {
      csvSheet->SaveToCSV(target);
    } catch (const std::exception& e) {
      prompter.Message(std::string("파일을 저장할 수 없습니다.\n") + e.what(), "확인", Icon::Warning);
      return false;
    }
  } else if (type == kTypeXls) {
    // The grid's own writer: values and number formats, no fonts or colours.
    workbook::ExportOptions plain;
    plain.lineDraw = false;
    plain.mergeCells = false;
    plain.fileExtension = 1;
    workbook::ExcelSession session(prompter, plain);
    if (WriteResultWorkbook(session, book, target, true).empty()) return false;
  } else {
    workbook::ExcelSession* session = request.xlsxSession ? request.xlsxSession() : nullptr;
    if (!session || WriteResultWorkbook(*session, book, target, false).empty()) return false;
  }

  if (request.recorder.Enabled()) {
    // The pages the file holds, as the files they would be, tie it to the run.
    record::Entry entry{std::string(kAdjustedSaveCommand)};
    std::error_code exists;
    if (fs::is_regular_file(request.rawFile, exists)) entry.inputs.push_back({std::string(kRawFileRole), request.rawFile});
    for (int tab = kRawTab; tab <= kWomenTab; ++tab) {
      if (csvSheet && tab != request.activeTab) continue;
      entry.inputs.push_back({std::string(kAdjustedTabCaptions[static_cast<std::size_t>(tab)]), fs::path(),
                              record::DigestOfSheet(*TabSheet(book, tab))});
    }
    entry.settings.emplace_back("형식", type == kTypeCsv   ? "CSV"
                                       : type == kTypeXls ? "XLS"
                                       : type == kTypeOds ? "ODS"
                                                          : "XLSX");
    entry.outputs.push_back({std::string(kSavedFileRole), target});
    request.recorder.Append(entry, prompter);
  }
  if (prompter.AskYesNo("저장되었습니다. 저장위치의 탐색기 실행 하시겠습니까?", "확인", Icon::Question))
    prompter.OpenFolder(target.parent_path());
  return true;
}

}  // namespace kestrova::scores
