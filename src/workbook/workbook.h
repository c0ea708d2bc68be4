// The in-memory workbook: what a spreadsheet file holds and what the export
// and import work on. Readers fill it, writers serialise it, and the export
// drives it the way one would drive a spreadsheet program (values, ranges,
// formats, merges), so that the file written shows what that would show.
//
// Rows and columns count from 0 here (A1 is (0,0)). Colours are 0xRRGGBB.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova::workbook {

// A file that cannot be read or written as a workbook; what() is the Korean
// message for the user.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Rgb = std::uint32_t;  // 0xRRGGBB

// A text that copies share: format codes and font names repeat in every
// style that uses them, and a workbook may have tens of thousands of styles.
// Never changed in place; assigning a text gives it a buffer of its own.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string_view s) : text_(s.empty() ? nullptr : std::make_shared<const std::string>(s)) {}
  SharedText(const char* s) : SharedText(std::string_view(s)) {}
  SharedText(const std::string& s) : SharedText(std::string_view(s)) {}
  SharedText& operator=(std::string_view s) { return *this = SharedText(s); }
  SharedText& operator=(const char* s) { return *this = SharedText(s); }
  SharedText& operator=(const std::string& s) { return *this = SharedText(s); }

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  std::size_t size() const { return str().size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

// The texts of a new style, shared by every style that keeps them.
const SharedText& DefaultFontName();      // "맑은 고딕"
const SharedText& GeneralNumberFormat();  // "General"

struct Font {
  SharedText name = DefaultFontName();
  double size = 11;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::optional<Rgb> color;  // none: automatic (black)
  bool operator==(const Font&) const = default;
};

enum class HAlign : std::uint8_t { General, Left, Center, Right, Fill, Justify, CenterAcross };
enum class VAlign : std::uint8_t { Bottom, Center, Top, Justify };
enum class BorderStyle : std::uint8_t { None, Thin, Medium, Thick, Dashed, Dotted, Double, Hair };

struct Borders {
  BorderStyle left = BorderStyle::None;
  BorderStyle right = BorderStyle::None;
  BorderStyle top = BorderStyle::None;
  BorderStyle bottom = BorderStyle::None;
  std::optional<Rgb> color;  // none: automatic
  bool operator==(const Borders&) const = default;
};

// Everything about a cell's look. Kept in the workbook's style table; cells
// refer to it by index.
struct Style {
  Font font;
  std::optional<Rgb> fill;  // solid background; none: no fill
  HAlign hAlign = HAlign::General;
  VAlign vAlign = VAlign::Bottom;
  bool wrap = false;
  SharedText numberFormat = GeneralNumberFormat();  // as in the file: "General", "@", "0.00", "yyyy-mm-dd", …
  Borders borders;
  bool operator==(const Style&) const = default;
};

enum class CellType : std::uint8_t { Empty, Text, Number, Boolean, Error };

struct Cell {
  CellType type = CellType::Empty;
  std::uint32_t style = 0;  // index into Workbook::styles
  double number = 0;        // Number; Boolean as 0/1
  std::string text;         // Text; Error as its code ("#N/A")
};

struct Range {
  int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;  // inclusive
  bool operator==(const Range&) const = default;
  bool Contains(int row, int col) const {
    return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
  }
  int Rows() const { return lastRow - firstRow + 1; }
  int Cols() const { return lastCol - firstCol + 1; }
};

// A picture placed over cells: its top-left corner at (row, col) plus an
// offset, its size in pixels.
struct Picture {
  std::string file;  // path of the image file (written into the workbook)
  int row = 0, col = 0;
  int offsetX = 0, offsetY = 0;
  int width = 0, height = 0;
};

class Sheet {
 public:
  explicit Sheet(std::string name = "Sheet1") : name(std::move(name)) {}

  std::string name;
  bool hidden = false;
  std::vector<Range> merges;
  // Column widths in characters of the default font (8.43 is the default
  // column of 64 pixels), as a spreadsheet's column width box shows them;
  // files store them with 5 pixels of padding added (8.43 -> 9.140625).
  std::map<int, double> colWidths;
  std::map<int, double> rowHeights;  // in points; 0 hides the row
  std::map<int, bool> hiddenCols;
  double defaultColWidth = 8.43;
  double defaultRowHeight = 15;
  std::vector<Picture> pictures;

  // The cell at (row, col), created (empty, default style) when missing.
  Cell& At(int row, int col);
  // Null when the cell was never created.
  const Cell* Find(int row, int col) const;
  int RowCount() const { return static_cast<int>(rows_.size()); }  // rows that may hold cells
  int ColCountOf(int row) const;  // cells stored in that row
  // Rows and columns that hold a value or a non-default style; nothing for an
  // empty sheet.
  std::optional<Range> UsedRange() const;
  // The merged area that holds the cell, if any.
  const Range* MergeAt(int row, int col) const;
  void Merge(const Range& r);  // replaces merges it overlaps
  void ReserveRows(int rows) { rows_.reserve(static_cast<std::size_t>(rows)); }

  // Column settings as files give them, ranges in file order: a later
  // range's width replaces an earlier one's, hidden marks add up. Each
  // column is written once however many ranges cover it; returns the
  // entries added to colWidths and hiddenCols.
  struct ColumnRange {
    int first = 0, last = 0;  // inclusive, from 0
    std::optional<double> width;
    bool hidden = false;
  };
  std::size_t ApplyColumnRanges(const std::vector<ColumnRange>& ranges);

 private:
  std::vector<std::vector<Cell>> rows_;
};

class Workbook {
 public:
  Workbook();

  std::vector<Sheet> sheets;
  int activeSheet = 0;
  bool date1904 = false;

  // The style table; index 0 is the default style.
  const std::vector<Style>& Styles() const { return styles_; }
  const Style& StyleOf(const Cell& c) const { return styles_[c.style < styles_.size() ? c.style : 0]; }
  // The index of a style equal to s, added when new.
  std::uint32_t Intern(const Style& s);
  // Changes the style of every cell of a range (creating empty cells where
  // needed), as a program setting a format on a range does.
  void FormatRange(Sheet& sheet, const Range& r, const std::function<void(Style&)>& change);
  // The default font of new cells (the writer also uses it for the workbook).
  Font& DefaultFont() { return styles_[0].font; }
  // Replaces style 0, the style of cells that have none of their own (a
  // reader sets it to the file's normal style before adding others).
  void SetDefaultStyle(const Style& s);

 private:
  std::vector<Style> styles_;
  std::unordered_multimap<std::size_t, std::uint32_t> index_;  // hash of a style -> its indexes
};

// Cell references: "A1" <-> (0,0).
std::string CellName(int row, int col);
std::string ColumnName(int col);
// Parses "B12" or "$B$12"; false when it is not a reference.
bool ParseCellName(std::string_view ref, int& row, int& col);
// Parses "A1:C3" (or a single cell).
bool ParseRange(std::string_view ref, Range& r);

}  // namespace kestrova::workbook
