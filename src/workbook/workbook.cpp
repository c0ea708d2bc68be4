/*
 * Implements the workbook model: sheets keep their cells in rows that grow on demand, the workbook
 * keeps one table of distinct styles found through a hash index, and free functions convert
 * between A1 references and zero-based coordinates. Cells hold only a style index; Intern returns
 * the index of an equal style or appends a new one, and FormatRange sends every change of a range
 * through it, so equal looks share an index. The constructor creates style 0, and SetDefaultStyle
 * replaces it while keeping the index in step.
 */
#include "workbook/workbook.h"

#include <algorithm>
#include <functional>

namespace kestrova::workbook {
namespace {

// A hash of everything that tells styles apart, for the style table's index.
std::size_t StyleHash(const Style& s) {
  std::size_t h = 0;
  // Folds each value into h together with shifted copies of h, so the same values in another order
  // give another hash.
  auto mix = [&](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
  const Font& f = s.font;
  mix(std::hash<std::string_view>{}(f.name));
  mix(std::hash<double>{}(f.size));
  // Each flag gets its own bit, so bold alone and italic alone hash differently.
  mix(static_cast<std::size_t>(f.bold) | static_cast<std::size_t>(f.italic) << 1 |
      static_cast<std::size_t>(f.underline) << 2 | static_cast<std::size_t>(f.strikeOut) << 3);
  // 0x1000000 is one above any 0xRRGGBB value, so "no colour" does not hash like black (0).
  mix(f.color ? *f.color : 0x1000000u);
  mix(s.fill ? *s.fill : 0x1000000u);
  mix(static_cast<std::size_t>(s.hAlign) | static_cast<std::size_t>(s.vAlign) << 4 |
      static_cast<std::size_t>(s.wrap) << 8);
  mix(std::hash<std::string_view>{}(s.numberFormat));
  const Borders& b = s.borders;
  mix(static_cast<std::size_t>(b.left) | static_cast<std::size_t>(b.right) << 4 |
      static_cast<std::size_t>(b.top) << 8 | static_cast<std::size_t>(b.bottom) << 12);
  mix(b.color ? *b.color : 0x1000000u);
  return h;
}

}  // namespace

const SharedText& DefaultFontName() {
  static const SharedText name("맑은 고딕");
  return name;
}

const SharedText& GeneralNumberFormat() {
  static const SharedText general("General");
  return general;
}

Cell& Sheet::At(int row, int col) {
  // Growing fills in every row and cell before the target: At(4,2) on an empty sheet leaves 5
  // rows, the last holding 3 cells.
  if (row < 0 || col < 0) throw std::out_of_range("cell outside the sheet");
  if (static_cast<std::size_t>(row) >= rows_.size()) rows_.resize(static_cast<std::size_t>(row) + 1);
  auto& r = rows_[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(col) >= r.size()) r.resize(static_cast<std::size_t>(col) + 1);
  return r[static_cast<std::size_t>(col)];
}

const Cell* Sheet::Find(int row, int col) const {
  if (row < 0 || col < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  const auto& r = rows_[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(col) >= r.size()) return nullptr;
  return &r[static_cast<std::size_t>(col)];
}

int Sheet::ColCountOf(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return 0;
  return static_cast<int>(rows_[static_cast<std::size_t>(row)].size());
}

std::optional<Range> Sheet::UsedRange() const {
  std::optional<Range> used;
  // An Empty cell with style 0, as At creates it, does not count.
  auto holds = [](const Cell& cell) { return cell.type != CellType::Empty || cell.style != 0; };
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    // Only a row's first and last kept cells can widen the range: a full row
    // is not walked cell by cell.
    const auto& row = rows_[r];
    std::size_t first = 0, last = row.size();
    while (first < last && !holds(row[first])) ++first;
    if (first == last) continue;
    while (!holds(row[last - 1])) --last;
    const int ri = static_cast<int>(r), fc = static_cast<int>(first), lc = static_cast<int>(last - 1);
    if (!used) {
      used = Range{ri, fc, ri, lc};
    } else {
      used->firstRow = std::min(used->firstRow, ri);
      used->lastRow = std::max(used->lastRow, ri);
      used->firstCol = std::min(used->firstCol, fc);
      used->lastCol = std::max(used->lastCol, lc);
    }
  }
  // A merge widens the range even over cells never created.
  for (const auto& m : merges) {
    if (!used) {
      used = m;
      continue;
    }
    used->firstRow = std::min(used->firstRow, m.firstRow);
    used->lastRow = std::max(used->lastRow, m.lastRow);
    used->firstCol = std::min(used->firstCol, m.firstCol);
    used->lastCol = std::max(used->lastCol, m.lastCol);
  }
  return used;
}

const Range* Sheet::MergeAt(int row, int col) const {
  for (const auto& m : merges)
    if (m.Contains(row, col)) return &m;
  return nullptr;
}

void Sheet::Merge(const Range& r) {
  // Drops every merge sharing at least one cell with r; the bounds are inclusive, so touching
  // corners overlap.
  std::erase_if(merges, [&](const Range& m) {
    return !(m.lastRow < r.firstRow || m.firstRow > r.lastRow || m.lastCol < r.firstCol || m.firstCol > r.lastCol);
  });
  // A one-cell range only clears the merges it overlaps.
  if (r.Rows() > 1 || r.Cols() > 1) merges.push_back(r);
}

std::size_t Sheet::ApplyColumnRanges(const std::vector<ColumnRange>& ranges) {
  int end = 0;
  for (const auto& r : ranges) end = std::max(end, r.last + 1);
  // next[c]: the first column from c on not yet written (path-halving).
  std::vector<int> next(static_cast<std::size_t>(end) + 1);
  auto firstFree = [&](int c) {
    while (next[static_cast<std::size_t>(c)] != c) {
      auto& n = next[static_cast<std::size_t>(c)];
      n = next[static_cast<std::size_t>(n)];
      c = n;
    }
    return c;
  };
  auto fill = [&](const ColumnRange& r, const std::function<void(int)>& write) {
    // A negative first is clamped to 0; setting next[c] = c + 1 after a write makes every later
    // range of the same pass skip c.
    for (int c = firstFree(std::max(r.first, 0)); c <= r.last; c = firstFree(c)) {
      write(c);
      next[static_cast<std::size_t>(c)] = c + 1;
    }
  };
  std::size_t added = 0;
  for (std::size_t c = 0; c < next.size(); ++c) next[c] = static_cast<int>(c);
  // Walking backwards lets the last range write its columns first. Example: {0..5, width 10} then
  // {2..3, width 20} writes 2 and 3 as 20, then 0, 1, 4, 5 as 10.
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {  // the last range to name a column wins
    if (!r->width) continue;
    // insert_or_assign reports true only for a new key, so only new entries are counted.
    fill(*r, [&](int c) { added += colWidths.insert_or_assign(c, *r->width).second ? 1 : 0; });
  }
  // The hidden pass starts over; order does not matter there, as every write stores true.
  for (std::size_t c = 0; c < next.size(); ++c) next[c] = static_cast<int>(c);
  for (const auto& r : ranges) {
    if (!r.hidden) continue;
    fill(r, [&](int c) { added += hiddenCols.insert_or_assign(c, true).second ? 1 : 0; });
  }
  return added;
}

Workbook::Workbook() {
  styles_.emplace_back();
  index_.emplace(StyleHash(styles_[0]), 0);
}

void Workbook::SetDefaultStyle(const Style& s) {
  // Without removing the old entry, the old default's hash would still lead Intern to index 0.
  std::erase_if(index_, [](const auto& kv) { return kv.second == 0; });
  styles_[0] = s;
  index_.emplace(StyleHash(s), 0);
}

std::uint32_t Workbook::Intern(const Style& s) {
  const std::size_t hash = StyleHash(s);
  // Of equal styles the lowest index is found, whatever order the index keeps.
  std::optional<std::uint32_t> found;
  for (auto [it, end] = index_.equal_range(hash); it != end; ++it)
    if (styles_[it->second] == s && (!found || it->second < *found)) found = it->second;
  if (found) return *found;
  const auto id = static_cast<std::uint32_t>(styles_.size());
  styles_.push_back(s);
  index_.emplace(hash, id);
  return id;
}

void Workbook::FormatRange(Sheet& sheet, const Range& r, const std::function<void(Style&)>& change) {
  // Most cells of a range share a few styles: map each old style once.
  std::unordered_map<std::uint32_t, std::uint32_t> mapped;
  for (int row = r.firstRow; row <= r.lastRow; ++row) {
    for (int col = r.firstCol; col <= r.lastCol; ++col) {
      Cell& cell = sheet.At(row, col);
      auto it = mapped.find(cell.style);
      if (it == mapped.end()) {
        // StyleOf reads style 0 for an index outside the table.
        Style s = StyleOf(cell);
        change(s);
        it = mapped.emplace(cell.style, Intern(s)).first;
      }
      cell.style = it->second;
    }
  }
}

std::string ColumnName(int col) {
  std::string name;
  // Letters without a zero digit: col 27 gives c = 28, first 'B' (27 % 26 = 1), then c = 1 gives
  // 'A', so "AB".
  for (int c = col + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
  return name;
}

std::string CellName(int row, int col) { return ColumnName(col) + std::to_string(row + 1); }

bool ParseCellName(std::string_view ref, int& row, int& col) {
  std::size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  long c = 0;
  const std::size_t letters = i;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // OR with 0x20 turns an upper-case ASCII letter into lower case, so "b" and "B" both give 2.
    c = c * 26 + ((ref[i] | 0x20) - 'a' + 1);
    // Stops at the spreadsheet limit of 16384 columns, also keeping the long from overflowing on
    // long letter runs.
    if (c > 16384) return false;
    ++i;
  }
  if (i == letters) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  long r = 0;
  const std::size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + (ref[i] - '0');
    // Stops at the limit of 1048576 rows.
    if (r > 1048576) return false;
    ++i;
  }
  // Rejects a missing row number, anything after the digits, and row 0 ("A0").
  if (i == digits || i != ref.size() || r < 1) return false;
  row = static_cast<int>(r - 1);
  col = static_cast<int>(c - 1);
  return true;
}

bool ParseRange(std::string_view ref, Range& out) {
  const auto colon = ref.find(':');
  int r1, c1, r2, c2;
  if (colon == std::string_view::npos) {
    if (!ParseCellName(ref, r1, c1)) return false;
    out = Range{r1, c1, r1, c1};
    return true;
  }
  if (!ParseCellName(ref.substr(0, colon), r1, c1) || !ParseCellName(ref.substr(colon + 1), r2, c2)) return false;
  // Corners are put in order, so "C3:A1" gives the same range as "A1:C3".
  out = Range{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

}  // namespace kestrova::workbook
