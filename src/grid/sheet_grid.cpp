/*
 * Implements the grid's cell storage, sparse display attributes, column widths and row heights,
 * check boxes and merged blocks. Each row keeps its texts in one RowData buffer with cumulative
 * end offsets. Reads check against colCount_ and rowCount_ before reaching RowData, while writes
 * go straight to storage, so text outside the size is kept. Attributes and merge coverage live in
 * hash maps keyed by Key(col, row), with the row in the high 32 bits; attribute setters go through
 * Update, which erases an entry once it is back to defaults. merges_ and mergeIndex_ must change
 * together, because every covered cell maps to a block's index in merges_.
 */
#include "grid/sheet_grid.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrova::grid {
namespace {

// Folds only ASCII A–Z; every other byte, including each byte of a multi-byte UTF-8 character,
// passes unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

}  // namespace

// --- TextList ----------------------------------------------------------------

std::string TextList::Text() const {
  // Every item gets a CR LF after it, the last one too: {"a","b"} gives "a\r\nb\r\n", and an empty
  // list gives an empty string.
  std::string out;
  for (const auto& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

// A linear scan returning the first match, so with duplicate items the lowest index wins;
// non-ASCII letters must match exactly.
int TextList::IndexOf(std::string_view text) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (EqualsIgnoreCase(items_[i], text)) return static_cast<int>(i);
  return -1;
}

// --- RowData -------------------------------------------------------------------

std::string_view SheetGrid::RowData::Cell(int col) const {
  // ends[c] is the cumulative end of cell c, so the cell spans [ends[c-1], ends[c]). A column at
  // or past the stored count (a negative one wraps to a huge value) reads as empty. With text
  // "abxyz" and ends {2,2,5}, cell 1 is "" and cell 2 is "xyz".
  const auto c = static_cast<std::size_t>(col);
  if (c >= ends.size()) return {};
  const std::uint32_t begin = c == 0 ? 0 : ends[c - 1];
  return std::string_view(text).substr(begin, ends[c] - begin);
}

void SheetGrid::RowData::Set(int col, std::string_view value) {
  const auto c = static_cast<std::size_t>(col);
  // Past the stored cells an empty value needs nothing; otherwise the gap is filled with
  // zero-length cells ending at the current text end. With ends {3}, Set(3, "xy") makes ends
  // {3,3,3} and then {3,3,3,5}.
  if (c >= ends.size()) {
    if (value.empty()) return;
    const auto end = static_cast<std::uint32_t>(text.size());
    ends.resize(c, end);
    text.append(value);
    ends.push_back(static_cast<std::uint32_t>(text.size()));
    return;
  }
  // Inside the stored cells the text is spliced in place, and every end from c on moves by the
  // length difference. With "abcde" and ends {2,5}, Set(0, "x") gives "xcde" and ends {1,4}.
  const std::uint32_t begin = c == 0 ? 0 : ends[c - 1];
  const std::uint32_t oldLen = ends[c] - begin;
  text.replace(begin, oldLen, value);
  const std::int64_t delta = static_cast<std::int64_t>(value.size()) - oldLen;
  if (delta != 0)
    for (std::size_t k = c; k < ends.size(); ++k) ends[k] = static_cast<std::uint32_t>(ends[k] + delta);
  // Clearing the last stored cell drops it and any empty cells before it; a row left with no cells
  // releases its text buffer.
  DropEmptyTail(ends);
  if (ends.empty()) {
    text.clear();
    text.shrink_to_fit();
  }
}

// Keeps the first cols cells by cutting both ends and the text at the end of the last kept cell.
// Empty cells at the new tail stay stored.
void SheetGrid::RowData::Truncate(int cols) {
  const auto c = static_cast<std::size_t>(cols);
  if (c >= ends.size()) return;
  ends.resize(c);
  text.resize(c == 0 ? 0 : ends[c - 1]);
}

void SheetGrid::RowData::Assign(std::span<const std::string_view> texts, std::size_t roomToAdd) {
  // Trailing empty cells need no storage.
  std::size_t count = texts.size();
  while (count > 0 && texts[count - 1].empty()) --count;
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < count; ++c) bytes += texts[c].size();
  text.clear();
  ends.clear();
  // An all-empty row returns both buffers, so it costs only its RowData.
  if (count == 0) {
    text.shrink_to_fit();
    ends.shrink_to_fit();
    return;
  }
  // The extra ends slot lets a later Set at column texts.size() pad and push without reallocating;
  // roomToAdd covers that cell's bytes.
  text.reserve(bytes + roomToAdd);
  ends.reserve(roomToAdd > 0 ? texts.size() + 1 : count);
  for (std::size_t c = 0; c < count; ++c) {
    text.append(texts[c]);
    ends.push_back(static_cast<std::uint32_t>(text.size()));
  }
}

// --- SheetGrid -----------------------------------------------------------------

SheetGrid::SheetGrid(int colCount, int rowCount)
    : colCount_(std::max(0, colCount)), rowCount_(std::max(0, rowCount)) {}

// The visible size is checked first, so text stored outside it reads as empty. Rows never written
// have no RowData and also read as empty.
std::string_view SheetGrid::CellView(int col, int row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {};
  if (static_cast<std::size_t>(row) >= rows_.size()) return {};
  return rows_[static_cast<std::size_t>(row)].Cell(col);
}

// Only the position is checked, not the size, so text outside the grid is stored. An empty text
// for a row not yet stored allocates nothing.
void SheetGrid::SetCells(int col, int row, std::string_view text) {
  if (col < 0 || row < 0) return;
  if (static_cast<std::size_t>(row) >= rows_.size()) {
    if (text.empty()) return;
    rows_.resize(static_cast<std::size_t>(row) + 1);
  }
  rows_[static_cast<std::size_t>(row)].Set(col, text);
}

// Only grows rows_; stored rows and the visible size are untouched.
void SheetGrid::PrepareRows(int rows) {
  if (rows > 0 && rows_.size() < static_cast<std::size_t>(rows)) rows_.resize(static_cast<std::size_t>(rows));
}

// Growing only raises rowCount_, so rows written past it earlier become visible. Shrinking frees
// stored rows past the new count and drops their attributes, blocks and heights; INT_MAX leaves
// the column limit open.
void SheetGrid::SetRowCount(int rows) {
  rows = std::max(0, rows);
  if (rows < rowCount_) {
    if (rows_.size() > static_cast<std::size_t>(rows)) {
      rows_.resize(static_cast<std::size_t>(rows));
      rows_.shrink_to_fit();
    }
    DropAttributesOutside(std::numeric_limits<int>::max(), rows);
  }
  rowCount_ = rows;
}

// Shrinking cuts every stored row and drops attributes, blocks and explicit widths past the new
// width. Growing brings back text written earlier past the old width.
void SheetGrid::SetColCount(int cols) {
  cols = std::max(0, cols);
  if (cols < colCount_) {
    for (auto& r : rows_) r.Truncate(cols);
    DropAttributesOutside(cols, std::numeric_limits<int>::max());
    if (colWidths_.size() > static_cast<std::size_t>(cols)) colWidths_.resize(static_cast<std::size_t>(cols));
  }
  colCount_ = cols;
}

// A block is dropped when any part of it reaches past the limits. The index is rebuilt because
// erase_if shifts the ids of the blocks that remain.
void SheetGrid::DropAttributesOutside(int cols, int rows) {
  std::erase_if(attrs_, [&](const auto& kv) {
    const int c = static_cast<int>(kv.first & 0xFFFFFFFFu);
    const int r = static_cast<int>(kv.first >> 32);
    return c >= cols || r >= rows;
  });
  const auto before = merges_.size();
  std::erase_if(merges_, [&](const GridRect& m) { return m.right >= cols || m.bottom >= rows; });
  if (merges_.size() != before) RebuildMergeIndex();
  if (rows != std::numeric_limits<int>::max())
    std::erase_if(rowHeights_, [&](const auto& kv) { return kv.first >= rows; });
}

// mergeIndex_ is cleared with merges_; otherwise FullCell would index into an emptied vector.
void SheetGrid::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  attrs_.clear();
  merges_.clear();
  mergeIndex_.clear();
}

// Always colCount_ items, read through CellView, so cells that are not stored come back as empty
// strings.
TextList SheetGrid::Rows(int row) const {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(colCount_));
  for (int c = 0; c < colCount_; ++c) items.emplace_back(CellView(c, row));
  return TextList(std::move(items));
}

TextList SheetGrid::Cols(int col) const {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(rowCount_));
  for (int r = 0; r < rowCount_; ++r) items.emplace_back(CellView(col, r));
  return TextList(std::move(items));
}

// Writes max(colCount_, items.size()) cells. Three items on a 5-column grid set cells 0–2 and
// empty cells 3–4, while items past the column count are stored but not visible.
void SheetGrid::SetRows(int row, const std::vector<std::string>& items) {
  if (row < 0) return;
  const int n = std::max(colCount_, static_cast<int>(items.size()));
  for (int c = 0; c < n; ++c) SetCells(c, row, c < static_cast<int>(items.size()) ? items[c] : std::string());
}

void SheetGrid::ReplaceRowTexts(int row, std::span<const std::string_view> texts, std::size_t roomToAdd) {
  if (row < 0) return;
  if (static_cast<std::size_t>(row) >= rows_.size()) {
    // A row not yet stored is created only when some text is non-empty.
    if (std::all_of(texts.begin(), texts.end(), [](std::string_view t) { return t.empty(); })) return;
    rows_.resize(static_cast<std::size_t>(row) + 1);
  }
  rows_[static_cast<std::size_t>(row)].Assign(texts, roomToAdd);
}

void SheetGrid::ReplaceRowTexts(int row, const SheetGrid& from, int fromRow) {
  if (row < 0) return;
  const bool source = fromRow >= 0 && fromRow < from.rowCount_ && static_cast<std::size_t>(fromRow) < from.rows_.size();
  if (static_cast<std::size_t>(row) >= rows_.size()) {
    if (!source || from.rows_[static_cast<std::size_t>(fromRow)].ends.empty()) return;
    rows_.resize(static_cast<std::size_t>(row) + 1);
  }
  RowData& to = rows_[static_cast<std::size_t>(row)];
  // Without a valid source row, the target row is emptied.
  if (!source) {
    to = RowData();
    return;
  }
  // A row copied onto itself stays as it is, without the cut to the column count.
  if (&from == this && fromRow == row) return;
  to = from.rows_[static_cast<std::size_t>(fromRow)];
  // The cut can leave empty cells at the end: with source ends {0,3} and one column, Truncate
  // leaves {0}, which DropEmptyTail then removes.
  to.Truncate(from.colCount_);
  RowData::DropEmptyTail(to.ends);
}

void SheetGrid::SetCols(int col, const std::vector<std::string>& items) {
  if (col < 0) return;
  const int n = std::max(rowCount_, static_cast<int>(items.size()));
  for (int r = 0; r < n; ++r) SetCells(col, r, r < static_cast<int>(items.size()) ? items[r] : std::string());
}

// --- attributes ------------------------------------------------------------------

const CellAttributes* SheetGrid::Attributes(int col, int row) const {
  if (attrs_.empty()) return nullptr;
  const auto it = attrs_.find(Key(col, row));
  return it == attrs_.end() ? nullptr : &it->second;
}

// Creates a default entry when none exists and never removes it, even if it is left at defaults.
CellAttributes& SheetGrid::MutableAttributes(int col, int row) { return attrs_[Key(col, row)]; }

void SheetGrid::ForEachAttributes(const std::function<void(int, int, const CellAttributes&)>& visit) const {
  for (const auto& [key, attributes] : attrs_)
    visit(static_cast<int>(key & 0xFFFFFFFFu), static_cast<int>(key >> 32), attributes);
}

namespace {
// Finds or creates the entry, applies f, and erases it when Empty() holds. SetColors(c, r,
// nullopt) on an otherwise plain cell therefore leaves no entry. Empty ignores checked, so
// RemoveCheckBox clears both flags.
template <typename Map, typename F>
void Update(Map& attrs, std::uint64_t key, F&& f) {
  auto it = attrs.find(key);
  if (it == attrs.end()) it = attrs.emplace(key, CellAttributes{}).first;
  f(it->second);
  if (it->second.Empty()) attrs.erase(it);
}
}  // namespace

std::optional<Color> SheetGrid::Colors(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a ? a->color : std::nullopt;
}
void SheetGrid::SetColors(int col, int row, std::optional<Color> c) {
  Update(attrs_, Key(col, row), [&](CellAttributes& a) { a.color = c; });
}
std::optional<Color> SheetGrid::FontColors(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a ? a->fontColor : std::nullopt;
}
void SheetGrid::SetFontColors(int col, int row, std::optional<Color> c) {
  Update(attrs_, Key(col, row), [&](CellAttributes& a) { a.fontColor = c; });
}
std::uint8_t SheetGrid::FontStyles(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a ? a->fontStyle : 0;
}
void SheetGrid::SetFontStyles(int col, int row, std::uint8_t styles) {
  Update(attrs_, Key(col, row), [&](CellAttributes& a) { a.fontStyle = styles; });
}
std::string SheetGrid::FontNames(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a ? a->fontName : std::string();
}
void SheetGrid::SetFontNames(int col, int row, std::string_view name) {
  Update(attrs_, Key(col, row), [&](CellAttributes& a) { a.fontName = std::string(name); });
}
int SheetGrid::FontSizes(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a ? a->fontSize : 0;
}
void SheetGrid::SetFontSizes(int col, int row, int size) {
  Update(attrs_, Key(col, row), [&](CellAttributes& a) { a.fontSize = size; });
}
std::optional<Alignment> SheetGrid::Alignments(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a ? a->alignment : std::nullopt;
}
void SheetGrid::SetAlignments(int col, int row, std::optional<Alignment> al) {
  Update(attrs_, Key(col, row), [&](CellAttributes& a) { a.alignment = al; });
}

// Unset columns hold -1, and any negative value or any column past the vector gives
// defaultColWidth_.
int SheetGrid::ColWidths(int col) const {
  if (col < 0 || static_cast<std::size_t>(col) >= colWidths_.size() || colWidths_[static_cast<std::size_t>(col)] < 0)
    return defaultColWidth_;
  return colWidths_[static_cast<std::size_t>(col)];
}

void SheetGrid::SetColWidths(int col, int width) {
  if (col < 0) return;
  // Padding with -1 keeps the columns in between at the default width. Widths are clamped to 0 or
  // more, so -1 only ever means unset.
  if (static_cast<std::size_t>(col) >= colWidths_.size()) colWidths_.resize(static_cast<std::size_t>(col) + 1, -1);
  colWidths_[static_cast<std::size_t>(col)] = std::max(0, width);
}

// A row without an entry, including a negative row, gets defaultRowHeight_.
int SheetGrid::RowHeights(int row) const {
  const auto it = rowHeights_.find(row);
  return it == rowHeights_.end() ? defaultRowHeight_ : it->second;
}

void SheetGrid::SetRowHeights(int row, int height) {
  if (row < 0) return;
  rowHeights_[row] = std::max(0, height);
}

// Sets the widest measured text plus extra, but at least 8. A widest text of 40 with extra 4 gives
// 44; an all-empty column gives max(extra, 8). Blocks that span only rows are still measured.
void SheetGrid::AutoSizeCol(int col, const TextMeasure& measure, int extra) {
  int width = 0;
  for (int r = 0; r < rowCount_; ++r) {
    const auto text = CellView(col, r);
    if (text.empty()) continue;
    // A merged block spans several columns; its text does not size one.
    const auto full = FullCell(col, r);
    if (full.left != full.right) continue;
    width = std::max(width, measure(text, col, r));
  }
  SetColWidths(col, std::max(width + extra, 8));
}

void SheetGrid::AutoSizeColumns(bool includeFixed, int extra, const TextMeasure& measure) {
  for (int c = includeFixed ? 0 : fixedCols_; c < colCount_; ++c) AutoSizeCol(c, measure, extra);
}

// --- check boxes ---------------------------------------------------------------------

void SheetGrid::AddCheckBox(int col, int row, bool state) {
  // hasCheckBox keeps this entry from being erased by later attribute updates.
  auto& a = MutableAttributes(col, row);
  a.hasCheckBox = true;
  a.checked = state;
}

void SheetGrid::RemoveCheckBox(int col, int row) {
  Update(attrs_, Key(col, row), [](CellAttributes& a) { a.hasCheckBox = false, a.checked = false; });
}

bool SheetGrid::HasCheckBox(int col, int row) const {
  const auto* a = Attributes(col, row);
  return a && a->hasCheckBox;
}

std::optional<bool> SheetGrid::GetCheckBoxState(int col, int row) const {
  const auto* a = Attributes(col, row);
  if (!a || !a->hasCheckBox) return std::nullopt;
  return a->checked;
}

void SheetGrid::SetCheckBoxState(int col, int row, bool state) {
  // Changes only an existing box and never creates an entry, so CheckAll and UnCheckAll pass over
  // cells without a box.
  if (attrs_.empty()) return;
  const auto it = attrs_.find(Key(col, row));
  if (it != attrs_.end() && it->second.hasCheckBox) it->second.checked = state;
}

// Starts below the fixed rows, so header check boxes keep their state.
void SheetGrid::CheckAll(int col) {
  for (int r = fixedRows_; r < rowCount_; ++r) SetCheckBoxState(col, r, true);
}

void SheetGrid::UnCheckAll(int col) {
  for (int r = fixedRows_; r < rowCount_; ++r) SetCheckBoxState(col, r, false);
}

// Nothing happens on a cell without a box. The callback receives the new state after it is stored.
void SheetGrid::ClickCheckBox(int col, int row) {
  const auto state = GetCheckBoxState(col, row);
  if (!state) return;
  SetCheckBoxState(col, row, !*state);
  if (OnCheckBoxClick) OnCheckBoxClick(col, row, !*state);
}

// --- merges ----------------------------------------------------------------------------

void SheetGrid::MergeCells(int col, int row, int colSpan, int rowSpan) {
  // Corners are inclusive: MergeCells(2, 3, 2, 1) gives {2,3,3,3}, covering columns 2–3 of row 3.
  if (col < 0 || row < 0 || colSpan < 1 || rowSpan < 1) return;
  const GridRect r{col, row, col + colSpan - 1, row + rowSpan - 1};
  // A new block replaces every block it overlaps. The cell index finds them,
  // so a sheet with many blocks (imported templates) merges in linear time.
  std::vector<int> overlapping;
  if (!mergeIndex_.empty()) {
    for (int rr = r.top; rr <= r.bottom; ++rr)
      for (int cc = r.left; cc <= r.right; ++cc) {
        const auto it = mergeIndex_.find(Key(cc, rr));
        if (it != mergeIndex_.end() && std::find(overlapping.begin(), overlapping.end(), it->second) == overlapping.end())
          overlapping.push_back(it->second);
      }
  }
  // Remove from the highest index down so that the indexes still to remove stay valid.
  std::sort(overlapping.rbegin(), overlapping.rend());
  for (int id : overlapping) RemoveMerge(id);
  // A 1×1 request only removes the blocks it overlapped and stores nothing.
  if (colSpan > 1 || rowSpan > 1) {
    merges_.push_back(r);
    IndexMerge(static_cast<int>(merges_.size()) - 1);
  }
}

// Erases the removed block's index entries, then moves the last block into the gap and re-indexes
// it under the new id. With blocks {A,B,C}, removing 0 leaves {C,B}, and C's cells map to 0.
void SheetGrid::RemoveMerge(int id) {
  const auto index = static_cast<std::size_t>(id);
  const GridRect gone = merges_[index];
  for (int rr = gone.top; rr <= gone.bottom; ++rr)
    for (int cc = gone.left; cc <= gone.right; ++cc) mergeIndex_.erase(Key(cc, rr));
  if (index + 1 != merges_.size()) {
    merges_[index] = merges_.back();
    merges_.pop_back();
    IndexMerge(id);
  } else {
    merges_.pop_back();
  }
}

// Points every cell of the block at id and overwrites any earlier entry; MergeCells keeps blocks
// disjoint, so each cell maps to one block.
void SheetGrid::IndexMerge(int id) {
  const GridRect& m = merges_[static_cast<std::size_t>(id)];
  for (int rr = m.top; rr <= m.bottom; ++rr)
    for (int cc = m.left; cc <= m.right; ++cc) mergeIndex_[Key(cc, rr)] = id;
}

// Any cell of a block removes the whole block, not only its top-left cell.
void SheetGrid::SplitCells(int col, int row) {
  const auto it = mergeIndex_.find(Key(col, row));
  if (it != mergeIndex_.end()) RemoveMerge(it->second);
}

// Costs the total area of all blocks.
void SheetGrid::RebuildMergeIndex() {
  mergeIndex_.clear();
  for (std::size_t i = 0; i < merges_.size(); ++i) {
    const auto& m = merges_[i];
    for (int r = m.top; r <= m.bottom; ++r)
      for (int c = m.left; c <= m.right; ++c) mergeIndex_[Key(c, r)] = static_cast<int>(i);
  }
}

// A covered cell returns its whole block; any other cell returns itself as a 1×1 rectangle, even
// outside the grid.
GridRect SheetGrid::FullCell(int col, int row) const {
  if (!mergeIndex_.empty()) {
    const auto it = mergeIndex_.find(Key(col, row));
    if (it != mergeIndex_.end()) return merges_[static_cast<std::size_t>(it->second)];
  }
  return GridRect{col, row, col, row};
}

// True only for the top-left cell of a block larger than one cell.
bool SheetGrid::IsMergedAnchor(int col, int row) const {
  const auto r = FullCell(col, row);
  return r.left == col && r.top == row && (r.right > col || r.bottom > row);
}

// An estimate: row vector capacity, each row's text capacity when above 15 (smaller buffers are
// counted as lying inside the RowData), ends capacity, and a fixed 16 bytes per attribute entry.
// Blocks, widths and heights are not counted.
std::size_t SheetGrid::StorageBytes() const {
  std::size_t n = rows_.capacity() * sizeof(RowData);
  for (const auto& r : rows_) {
    if (r.text.capacity() > 15) n += r.text.capacity();
    n += r.ends.capacity() * sizeof(std::uint32_t);
  }
  n += attrs_.size() * (sizeof(CellAttributes) + 16);
  return n;
}

}  // namespace kestrova::grid
