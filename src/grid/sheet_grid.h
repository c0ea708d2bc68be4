// SheetGrid: the table every sheet of the program lives in.
//
// Cells hold texts (UTF-8) addressed (col, row) from 0. Storage is compact:
// each row keeps its texts in one buffer with end offsets, so a loaded sheet
// costs little more than its text. Display attributes are sparse: a cell
// without any costs nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grid/csv.h"

namespace kestrova::grid {

struct CsvLimits;  // grid/csv.h

// Colours are 24-bit values in blue-green-red order (0x0000FF is red), as the
// stored settings and templates give them.
using Color = std::uint32_t;
inline constexpr Color kClRed = 0x0000FF;
inline constexpr Color kClYellow = 0x00FFFF;

enum FontStyle : std::uint8_t {
  kBold = 1,
  kItalic = 2,
  kUnderline = 4,
  kStrikeOut = 8,
};

enum class Alignment : std::uint8_t { Left, Right, Center };

struct GridRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  bool operator==(const GridRect&) const = default;
  bool Contains(int col, int row) const { return col >= left && col <= right && row >= top && row <= bottom; }
};

// Display attributes of one cell; unset members mean "as the grid draws it".
struct CellAttributes {
  std::optional<Color> color;
  std::optional<Color> fontColor;
  std::uint8_t fontStyle = 0;
  std::string fontName;  // empty: default font
  int fontSize = 0;      // 0: default size
  std::optional<Alignment> alignment;
  bool hasCheckBox = false;
  bool checked = false;
  bool Empty() const {
    return !color && !fontColor && fontStyle == 0 && fontName.empty() && fontSize == 0 && !alignment && !hasCheckBox;
  }
};

// A row or column as an ordered list of texts.
class TextList {
 public:
  TextList() = default;
  explicit TextList(std::vector<std::string> items) : items_(std::move(items)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  const std::vector<std::string>& Items() const { return items_; }
  // All items, each followed by a line break; used to ask whether a row
  // holds a word anywhere.
  std::string Text() const;
  // Index of the first item equal to text without regard to letter case, or -1.
  int IndexOf(std::string_view text) const;

 private:
  std::vector<std::string> items_;
};

class SheetGrid {
 public:
  SheetGrid(int colCount = 5, int rowCount = 5);

  // --- cells and size ------------------------------------------------------
  // Reading outside the size yields "". Writing outside it keeps the text,
  // which shows once the size grows to include the cell.
  std::string Cells(int col, int row) const { return std::string(CellView(col, row)); }
  std::string_view CellView(int col, int row) const;  // valid until the next change
  void SetCells(int col, int row, std::string_view text);

  int RowCount() const { return rowCount_; }
  int ColCount() const { return colCount_; }
  // Shrinking drops the cells (and their attributes) beyond the new size.
  void SetRowCount(int rows);
  // Makes the storage of rows [0, rows) exist, so that different threads may
  // then fill different rows at once with SetCells (each row by one thread,
  // nothing else changing the grid meanwhile). Changes nothing visible.
  void PrepareRows(int rows);
  void SetColCount(int cols);
  int FixedRows() const { return fixedRows_; }
  int FixedCols() const { return fixedCols_; }
  void SetFixedRows(int n) { fixedRows_ = n < 0 ? 0 : n; }
  void SetFixedCols(int n) { fixedCols_ = n < 0 ? 0 : n; }

  // Empties every cell, headers included, and drops cell attributes, check
  // boxes and merges; size, fixed counts and column widths stay.
  void Clear();

  TextList Rows(int row) const;
  TextList Cols(int col) const;
  // Copies a list into a row/column: item i into cell i, the other cells of
  // the row/column become empty.
  void SetRows(int row, const std::vector<std::string>& items);
  void SetCols(int col, const std::vector<std::string>& items);
  // The whole row at once: text i into cell i, every other cell of the row
  // becomes empty. One allocation for the row, where SetCells per cell
  // grows and shifts it cell by cell; for filling large sheets. roomToAdd
  // keeps that many bytes free for one more cell set after these (a rank
  // known only once every row is in), so that it costs no new allocation.
  void ReplaceRowTexts(int row, std::span<const std::string_view> texts, std::size_t roomToAdd = 0);
  // The texts of a row of another sheet (its cells within that sheet's
  // column count), replacing the whole row; attributes are not copied.
  void ReplaceRowTexts(int row, const SheetGrid& from, int fromRow);

  // --- current cell and selection -----------------------------------------
  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int col) { col_ = col; }
  void SetRow(int row) { row_ = row; }
  GridRect Selection() const { return selection_; }
  void SetSelection(GridRect r) { selection_ = r; }

  // --- appearance (display and workbook export only) -----------------------
  const CellAttributes* Attributes(int col, int row) const;  // nullptr when none
  CellAttributes& MutableAttributes(int col, int row);
  bool HasAttributes() const { return !attrs_.empty(); }  // any cell at all
  // Every cell with attributes, in no particular order: for finding the few
  // marked cells of a large sheet without looking at every cell.
  void ForEachAttributes(const std::function<void(int col, int row, const CellAttributes&)>& visit) const;
  std::optional<Color> Colors(int col, int row) const;
  void SetColors(int col, int row, std::optional<Color> c);
  std::optional<Color> FontColors(int col, int row) const;
  void SetFontColors(int col, int row, std::optional<Color> c);
  std::uint8_t FontStyles(int col, int row) const;
  void SetFontStyles(int col, int row, std::uint8_t styles);
  std::string FontNames(int col, int row) const;
  void SetFontNames(int col, int row, std::string_view name);
  int FontSizes(int col, int row) const;
  void SetFontSizes(int col, int row, int size);
  std::optional<Alignment> Alignments(int col, int row) const;
  void SetAlignments(int col, int row, std::optional<Alignment> a);

  // The sheet's own font and the colour of its fixed cells (unset: the
  // desktop's button colour); exports use both.
  const std::string& FontName() const { return fontName_; }
  void SetFontName(std::string_view name) { fontName_ = std::string(name); }
  int FontSize() const { return fontSize_; }
  void SetFontSize(int size) { fontSize_ = size; }
  std::optional<Color> FixedColor() const { return fixedColor_; }
  void SetFixedColor(std::optional<Color> c) { fixedColor_ = c; }

  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int w) { defaultColWidth_ = w; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int h) { defaultRowHeight_ = h; }
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);  // 0 hides the column
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);  // 0 hides the row
  // Rows with a stored height; all others have the default height.
  const std::unordered_map<int, int>& RowHeightMap() const { return rowHeights_; }

  // Fits column widths to their texts. measure gives the drawn width of a
  // text in a cell (the view passes its font metrics).
  using TextMeasure = std::function<int(std::string_view text, int col, int row)>;
  void AutoSizeCol(int col, const TextMeasure& measure, int extra = 0);
  void AutoSizeColumns(bool includeFixed, int extra, const TextMeasure& measure);

  // --- check boxes ---------------------------------------------------------
  void AddCheckBox(int col, int row, bool state);
  void RemoveCheckBox(int col, int row);
  bool HasCheckBox(int col, int row) const;
  // The state, or nothing when the cell has no check box.
  std::optional<bool> GetCheckBoxState(int col, int row) const;
  void SetCheckBoxState(int col, int row, bool state);  // only where a box is
  void CheckAll(int col);    // every box of the column below the fixed rows
  void UnCheckAll(int col);
  // A click on a check box: toggles it and raises OnCheckBoxClick.
  void ClickCheckBox(int col, int row);
  std::function<void(int col, int row, bool state)> OnCheckBoxClick;

  // --- merged blocks -------------------------------------------------------
  void MergeCells(int col, int row, int colSpan, int rowSpan);
  void SplitCells(int col, int row);
  // The block that holds the cell; a cell outside any block is its own block.
  GridRect FullCell(int col, int row) const;
  bool IsMergedAnchor(int col, int row) const;
  const std::vector<GridRect>& Merges() const { return merges_; }

  // --- clipboard text (tab-separated rows) --------------------------------
  std::string SelectionText() const;  // the current selection
  std::string RectText(GridRect r) const;
  // Pastes tab-separated text with (col,row) as top-left corner; the grid
  // grows when the text reaches beyond it. Returns the pasted rectangle.
  GridRect PasteText(int col, int row, std::string_view text);

  // --- files ---------------------------------------------------------------
  // Throw text::FileError ("Cannot Create file "/"Cannot open file " + name)
  // and CsvError for content that cannot be loaded.
  void SaveToCSV(const std::filesystem::path& file) const;
  // The bytes SaveToCSV writes, handed to `write` in pieces of about 1 MB.
  // When a text does not fit CP949 half way, `restart` is called and the
  // whole file comes again as UTF-8: the pieces given before are void.
  void WriteCSV(const std::function<void(std::string_view bytes)>& write,
                const std::function<void()>& restart) const;
  // The report tells what was read but not as written (an unterminated
  // quote, NUL bytes); commands that load a file from outside show it.
  CsvLoadReport LoadFromCSV(const std::filesystem::path& file);
  CsvLoadReport LoadFromCSV(const std::filesystem::path& file, const CsvLimits& limits);  // lower limits than the usual

  // Memory held by cell texts and attributes (for tests and benchmarks).
  std::size_t StorageBytes() const;

 private:
  friend class CsvLoader;

  struct RowData {
    std::string text;                 // the row's cell texts, back to back
    std::vector<std::uint32_t> ends;  // end offset of each stored cell
    std::string_view Cell(int col) const;
    void Set(int col, std::string_view value);
    void Truncate(int cols);
    void Assign(std::span<const std::string_view> texts, std::size_t roomToAdd);
    // Trailing empty cells need no storage: their ends are dropped.
    static void DropEmptyTail(std::vector<std::uint32_t>& ends) {
      while (!ends.empty() && ends.back() == (ends.size() == 1 ? 0u : ends[ends.size() - 2])) ends.pop_back();
    }
  };

  static std::uint64_t Key(int col, int row) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32 | static_cast<std::uint32_t>(col);
  }
  void DropAttributesOutside(int cols, int rows);
  void RebuildMergeIndex();
  void RemoveMerge(int id);
  void IndexMerge(int id);

  int colCount_;
  int rowCount_;
  int fixedRows_ = 1;
  int fixedCols_ = 1;
  int col_ = 1;
  int row_ = 1;
  GridRect selection_{1, 1, 1, 1};
  std::string fontName_ = "굴림체";
  int fontSize_ = 9;
  std::optional<Color> fixedColor_;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;

  std::vector<RowData> rows_;  // may reach beyond rowCount_ (early writes)
  std::unordered_map<std::uint64_t, CellAttributes> attrs_;
  std::vector<int> colWidths_;  // -1: default
  std::unordered_map<int, int> rowHeights_;
  std::vector<GridRect> merges_;
  std::unordered_map<std::uint64_t, int> mergeIndex_;  // covered cell -> merge
};

}  // namespace kestrova::grid
