// The layout engine: a sheet laid out like a paper form becomes printed
// pages. Column widths and row heights are taken as proportions of the
// printable area; each cell gets its box, background and text, merged blocks
// read as one box, and the directive language in cell texts and in the
// option sheet switches edges off, fills cells, draws bars and pictures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/print_form.h"
#include "reports/report_text.h"
#include "text/encoding.h"
#include "text/number.h"
#include "text/strings.h"

namespace kestrova::reports {
namespace {

using grid::GridRect;
using grid::SheetGrid;
using text::Contains;

// Whole millimetres, halves to even, as the platform rounds.
double RoundMm(double v) { return std::nearbyint(v); }

// A computed height as its 15-significant-digit text reads back.
double Round15(double v) {
  // Non-finite values pass through unchanged; any other value loses the digits past the fifteenth
  // significant one, e.g. 33.333333333333336 reads back as 33.3333333333333.
  if (!std::isfinite(v)) return v;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return std::strtod(buf, nullptr);
}

// Truncates toward zero and clamps to ±1e9 before the cast so the int cannot overflow; NaN and the
// infinities give 0, and -2.7 gives -2.
int IntOf(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

// A drawn rectangle in millimetres, in page coordinates.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle that grows to take in boxes; a side still at 0 simply takes
// the box's side.
struct Extent {
  double left = 0, top = 0, right = 0, bottom = 0;
  // Each side moves outward only, e.g. an unset extent widened by {10, 20, 50, 26} becomes that
  // box, and a further {50, 20, 80, 26} only moves right to 80.
  void Widen(const Box& b) {
    left = left == 0 ? b.left : std::min(left, b.left);
    top = top == 0 ? b.top : std::min(top, b.top);
    right = right == 0 ? b.right : std::max(right, b.right);
    bottom = bottom == 0 ? b.bottom : std::max(bottom, b.bottom);
  }
  // True only while every side is still 0.
  bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

// The option list in force: Name=Value items. Names are matched without
// regard to letter case.
class OptionList {
 public:
  // Items are split on '^'. The appended '^' lets the same loop find the last item, empty items
  // are skipped, and an item without '=' gets an empty value, so "TabRGB=255,0,0^^BoxLine" gives
  // TabRGB with "255,0,0" and BoxLine with "".
  void Replace(std::string_view cell) {
    items_.clear();
    std::string all(cell);
    all += '^';
    std::size_t start = 0;
    for (std::size_t pos; (pos = all.find('^', start)) != std::string::npos; start = pos + 1) {
      const std::string_view item = std::string_view(all).substr(start, pos - start);
      if (item.empty()) continue;
      const std::size_t eq = item.find('=');
      items_.emplace_back(std::string(item.substr(0, eq)),
                          eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1)));
    }
  }
  // Returns the first match, so of two items with the same name the earlier wins; a missing name
  // and an empty value both give "".
  std::string Value(std::string_view name) const {
    for (const auto& [n, v] : items_)
      if (text::EqualsNoCase(n, name)) return v;
    return {};
  }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// "r,g,b" as a sheet colour; nothing unless there are exactly three parts.
std::optional<Color> TabRgb(std::string_view value) {
  // Every comma starts a new part, so "1,2" or "1,2,3,4" give nothing. Each part's leading number
  // is truncated and wrapped into 0 to 255 (256 gives 0, -1 gives 255), and the first part fills
  // the lowest byte: "255,128,0" gives 0x0080FF.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    parts.push_back(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (value.empty() || parts.size() != 3) return std::nullopt;
  Color c = 0;
  for (int i = 0; i < 3; ++i) {
    const int n = ((IntOf(text::LeadingNumber(parts[static_cast<std::size_t>(i)])) % 256) + 256) % 256;
    c |= static_cast<Color>(n) << (8 * i);
  }
  return c;
}

// '\r' is dropped and empty lines are not kept, so "a\n\nb\r\n" gives just "a" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char ch : text) {
    if (ch == '\n') {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
    } else if (ch != '\r') {
      line.push_back(ch);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Indices into the four-flag edge arrays that DrawEdges reads.
enum Edge { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// Draws the enabled edges of a box in the platform's order: top left to
// right, right top to bottom, bottom right to left, left bottom to top.
// bottomPen: the width the bottom edge is drawn with.
void DrawEdges(ReportCanvas& job, const Box& b, const bool (&edges)[4], int penWidth, int bottomPen) {
  // Only the bottom edge switches to bottomPen, and it restores penWidth right after so the left
  // edge keeps the normal width.
  job.SetPen(kBlack, PenStyle::Solid, penWidth);
  if (edges[kTop]) {
    job.MoveTo(b.left, b.top);
    job.LineTo(b.right, b.top);
  }
  if (edges[kRight]) {
    job.MoveTo(b.right, b.top);
    job.LineTo(b.right, b.bottom);
  }
  if (edges[kBottom]) {
    job.SetPenWidth(bottomPen);
    job.MoveTo(b.right, b.bottom);
    job.LineTo(b.left, b.bottom);
    job.SetPenWidth(penWidth);
  }
  if (edges[kLeft]) {
    job.MoveTo(b.left, b.bottom);
    job.LineTo(b.left, b.top);
  }
}

// One PrintSheet call: the per-job working state and its phases.
class SheetPrinter {
 public:
  // lay_ refers to the form's own layout, so what printing changes in it (rowHeight,
  // headerRowHeight, topMargin, bodyFontName, outerFrame) is still there after PrintSheet returns.
  SheetPrinter(TprintForm1& form, ReportCanvas& job, const SheetGrid& sheet, const SheetGrid& header)
      : form_(form), lay_(form.layout), job_(job), sheet_(sheet), header_(header) {}

  // The order matters: Setup fixes the page size and column widths that PrintTop uses, PrintTop
  // moves y so the row table measures the room left below the top block, and StartBody resets the
  // counters the rows use. Body rows begin after the sheet's fixed rows.
  int Run() {
    Setup();
    PrintTop();
    BuildRowTable();
    StartBody();
    for (int r = sheet_.FixedRows(); r < sheet_.RowCount(); ++r) PrintRow(r);
    Finish();
    return pages_;
  }

 private:
  // --- set-up -------------------------------------------------------------
  void Setup() {
    // The logo is taken only when its Tag is above 0; Finish still draws it only if some cell
    // marked a logo area.
    if (form_.SignImage1.Tag > 0) {
      logo_ = form_.SignImage1.picture;
      logoCount_ = 1;
    }
    job_.SetPen(kBlack, PenStyle::Solid, lay_.penWidth);
    // OptGrid1 takes the sheet's size so that PrintCell's lookups by the same column and row fall
    // inside it.
    form_.OptGrid1.SetRowCount(sheet_.RowCount());
    form_.OptGrid1.SetColCount(sheet_.ColCount());
    // Millimetres must be set before the page size, line height and font heights are read.
    job_.SetUnitsMillimetres();
    pageW_ = lay_.pageWidthOverride > 0 ? lay_.pageWidthOverride : job_.PageWidth();
    pageH_ = lay_.pageHeightOverride > 0 ? lay_.pageHeightOverride : job_.PageHeight();
    if (!lay_.bodyFontName.empty()) job_.SetFont(lay_.bodyFontName, lay_.bodyFontSize);
    job_.SetLineHeight(lay_.rowHeight);
    // Widths are computed once here with the margins as they stand; the approval box later moves
    // leftMargin only for its own rows.
    colWidths_ = ScaledColumns(sheet_);
  }

  // Printed width of every column: its pixel width as a share of all
  // printed columns, over the printable width with the current margins.
  std::vector<double> ScaledColumns(const SheetGrid& s) const {
    // Example: a 210 mm page with 10 mm margins gives 190 mm; columns of 64, 128 and 0 pixels
    // total 192 and print 63.33, 126.67 and 0 mm. A column of 0 width is skipped by the callers,
    // and a sheet with no visible column gets all zeros.
    const double printable = pageW_ - (lay_.leftMargin + lay_.rightMargin);
    std::vector<double> widths(static_cast<std::size_t>(std::max(0, s.ColCount())), 0.0);
    double total = 0;
    for (int c = 0; c < s.ColCount(); ++c)
      if (s.ColWidths(c) > 0) total += s.ColWidths(c);
    if (total <= 0) return widths;
    for (int c = 0; c < s.ColCount(); ++c)
      if (s.ColWidths(c) > 0) widths[static_cast<std::size_t>(c)] = s.ColWidths(c) / total * printable;
    return widths;
  }

  // Title, approval box and header of the first page.
  void PrintTop() {
    // The rounded top is kept apart because BuildRowTable writes it back into the layout, so every
    // later page starts at a whole millimetre.
    job_.SetYPos(lay_.topMargin);
    roundedTop_ = RoundMm(lay_.topMargin);
    // True when an approval box was printed; that box then carried the title.
    const bool signed_ = PrintSignBox();
    // The title goes above the first header whenever no approval box took
    // it, so that the first page shows it as the following ones do.
    if (header_.FixedRows() > 0 || !signed_) PrintHeaderBlock(header_, header_.FixedRows(), !signed_);
  }

  // Heights of the body rows: uniform, or scaled so that the sheet's rows
  // fill the room left on the page.
  void BuildRowTable() {
    // Fit-to-page example: 200 mm of room and rows of 20, 20 and 40 pixels (total 80) give 50, 50
    // and 100 mm. Rows of 0 or 1 pixel keep their pixel count as millimetres instead, and the
    // total includes the fixed rows.
    const int rows = std::max(0, sheet_.RowCount());
    rowHeights_.assign(static_cast<std::size_t>(rows), lay_.rowHeight);
    if (!lay_.uniformRows) {
      double total = 0;
      for (int r = 0; r < rows; ++r) total += std::max(0, sheet_.RowHeights(r));
      const double room = job_.PageHeight() - job_.YPos() - lay_.bottomMargin;
      double sum = 0;
      int scaled = 0;
      for (int r = 0; r < rows; ++r) {
        const int px = sheet_.RowHeights(r);
        double& h = rowHeights_[static_cast<std::size_t>(r)];
        if (px > 1 && total > 0) {
          // px * 100 / total * 0.01 is px's share of the total; Round15 trims the result to
          // fifteen significant digits.
          h = Round15(px * 100.0 / total * 0.01 * room);
          sum += h;
          ++scaled;
        } else {
          h = std::max(0, px);
        }
      }
      // The header row height becomes the mean scaled height, so headers repeated after page
      // breaks match the body rows.
      if (scaled > 0) lay_.headerRowHeight = sum / scaled;
    }
    // From here on the rounded top is the layout's top margin.
    lay_.topMargin = roundedTop_;
  }

  // limit_ is the y at or past which the next row starts a new page, e.g. 297 - 10 = 287 mm.
  // baseRow_ keeps the configured row height because PrintRow overwrites lay_.rowHeight for every
  // row.
  void StartBody() {
    job_.SetLineHeight(lay_.rowHeight);
    SetBodyFont();
    limit_ = RoundMm(pageH_ - lay_.bottomMargin);
    pages_ = 0;
    rowsOnPage_ = 0;
    baseRow_ = lay_.rowHeight;
    frame_ = {};
    logoRect_ = {};
    extents_.clear();
  }

  void SetBodyFont() { job_.SetFont(lay_.bodyFontName, lay_.bodyFontSize); }

  // --- rows ---------------------------------------------------------------
  bool EndsTallBlock(int r) const {
    for (int c = 0; c < sheet_.ColCount(); ++c) {
      const GridRect b = sheet_.FullCell(c, r);
      if (b.bottom > b.top && b.bottom == r) return true;
      c = std::max(c, b.right);
    }
    return false;
  }

  // The row's pixel height doubles as its kind: 1 or 2 pixels make a thin row that draws bottom
  // edges only. A hidden row prints only when it closes a tall block, and then as kind 1.
  void PrintRow(int r) {
    int kind = sheet_.RowHeights(r);
    if (kind <= 0) {
      // The hidden last row of a tall block still carries the block's text.
      if (!EndsTallBlock(r)) return;
      kind = 1;
    }
    // Such rows are skipped before any page break or row count.
    if (Contains(sheet_.Rows(r).Text(), "TabVisible_False")) return;
    // No look-ahead: a row that starts just above the limit prints whole.
    if (limit_ <= job_.YPos()) BreakPage();
    job_.SetPenWidth(lay_.penWidth);
    // Counts rows since the last page break or group line; PrintCell compares it with
    // groupLineRows before EndRow resets it.
    ++rowsOnPage_;

    // A single empty block across every column is a spacer. In uniform mode it advances by
    // lay_.rowHeight as the previous printed row left it.
    const GridRect first = sheet_.FullCell(0, r);
    if (first.left == 0 && first.right >= sheet_.ColCount() - 1 && sheet_.CellView(first.left, first.top).empty()) {
      // A spacer row: only its height.
      job_.SetYPos(job_.YPos() + (lay_.uniformRows ? lay_.rowHeight : RowTable(r)));
      EndRow();
      return;
    }
    // Each row restarts at the left margin; PrintCell advances x_ to the right edge of each box.
    job_.ClearTabs();
    x_ = lay_.leftMargin;
    const double tallest = FontPass(r);
    // Uniform mode keeps baseRow_ unless the tallest font is taller, then adds 2 mm: baseRow_ 6
    // and a 7.2 mm font give 9.2 mm.
    lay_.rowHeight = !lay_.uniformRows ? RowTable(r) : tallest > baseRow_ ? tallest + 2 : baseRow_;
    const double top = job_.YPos(), bottom = top + lay_.rowHeight;
    // Hidden columns are skipped without moving x_; a merged block is printed once from its first
    // visible column and the loop resumes after its right column.
    for (int c = 0; c < sheet_.ColCount();) {
      if (colWidths_[static_cast<std::size_t>(c)] <= 0) {
        ++c;
        continue;
      }
      const GridRect block = sheet_.FullCell(c, r);
      PrintCell(c, r, block, kind, top, bottom);
      c = std::max(c, block.right) + 1;
    }
    // PrintCell leaves y at the row's top, so the row's height is added here.
    job_.SetYPos(top + lay_.rowHeight);
    EndRow();
  }

  // With groupLineRows 5 the count restarts after every fifth row, so rows 5, 10 and so on of a
  // page get the heavier bottom line. With 0 it is reset only by page breaks, since the count is
  // at least 1 here.
  void EndRow() {
    if (rowsOnPage_ == lay_.groupLineRows) rowsOnPage_ = 0;
  }

  double RowTable(int r) const { return rowHeights_[static_cast<std::size_t>(r)]; }

  // Sets each cell's font as it will print and returns the tallest height.
  double FontPass(int r) {
    double tallest = 0;
    for (int c = 0; c < sheet_.ColCount(); ++c) {
      const GridRect b = sheet_.FullCell(c, r);
      if (lay_.bodyFontName.empty()) lay_.bodyFontName = OwnFontName(c, r);
      const int own = sheet_.FontSizes(c, r);
      if (lay_.bodyFontSize < 1) {
        job_.SetFont(OwnFontName(c, r), own > 0 ? own : sheet_.FontSize());
        if (lay_.useFontColors) job_.SetFontColor(sheet_.FontColors(c, r).value_or(kBlack));
      } else {
        job_.SetFont(sheet_.FontNames(c, r), lay_.bodyFontSize);
      }
      if (own > lay_.bodyFontSize) job_.SetFontSize(own);
      tallest = std::max(tallest, job_.FontHeight());
      c = std::max(c, b.right);
    }
    return tallest;
  }

  // A cell's font name, or the sheet's own font when it has none.
  std::string OwnFontName(int c, int r) const {
    std::string name = sheet_.FontNames(c, r);
    return name.empty() ? sheet_.FontName() : name;
  }

  // The frame and the page number are drawn before NewPage so they land on the page just finished;
  // pages_ counts finished pages.
  void BreakPage() {
    ++pages_;
    if (lay_.outerFrame) DrawFrame();
    if (lay_.pageNumbers) PrintPageNumber();
    job_.NewPage();
    job_.SetYPos(lay_.topMargin);
    if (lay_.repeatHeader) PrintHeaderBlock(header_, header_.FixedRows(), true);
    job_.SetLineHeight(lay_.rowHeight);
    SetBodyFont();
    rowsOnPage_ = 0;
  }

  // The clear brush keeps the rectangle from covering what is inside it. The extent is reset even
  // when nothing was drawn, so each page's frame starts empty.
  void DrawFrame() {
    if (!frame_.Empty()) {
      job_.SetBrushClear();
      job_.SetPen(kBlack, PenStyle::Solid, -2);
      job_.Rectangle(frame_.left, frame_.top, frame_.right, frame_.bottom);
    }
    frame_ = {};
  }

  // The number sits 70% of the way into the bottom margin, e.g. 297 - 10 + 7 = 294 mm. Finish
  // restores y afterwards.
  void PrintPageNumber() {
    job_.SetYPos(pageH_ - lay_.bottomMargin + 0.7 * lay_.bottomMargin);
    job_.PrintCenter("- " + std::to_string(pages_) + " -", pageW_ / 2);
  }

  // --- cells --------------------------------------------------------------
  // Rows of a block with a positive height, when the block spans rows.
  int VisibleRows(const SheetGrid& s, const GridRect& block) const {
    if (block.bottom <= block.top) return 0;
    int n = 0;
    for (int r = block.top; r <= block.bottom; ++r)
      if (s.RowHeights(r) > 0) ++n;
    return n;
  }

  // Sums the widths of columns c to c1 and stops at the end of the vector.
  double BlockWidth(const std::vector<double>& widths, int c, int c1) const {
    double w = 0;
    for (int k = c; k <= c1 && k < static_cast<int>(widths.size()); ++k) w += widths[static_cast<std::size_t>(k)];
    return w;
  }

  // Height of the visible rows from `from` to `to`.
  double VisibleHeight(int from, int to) const {
    double h = 0;
    for (int r = from; r <= to; ++r)
      if (sheet_.RowHeights(r) > 0) h += lay_.uniformRows ? lay_.rowHeight : RowTable(r);
    return h;
  }

  // The option cell is read at this row, not at the block's top row. A non-empty option cell
  // replaces the option list, and the list stays in force for later cells whose option cell is
  // empty. Without one, a "Line_" suffix of the text serves as the option text.
  void PrintCell(int c, int r, const GridRect& block, int kind, double top, double bottom) {
    const int r0 = block.top;
    // The block's text is in its top row, where the workbook import puts it.
    std::string text = sheet_.Cells(c, r0);
    std::string optionText;
    const std::string_view optCell = form_.OptGrid1.CellView(c, r);
    if (!optCell.empty()) {
      options_.Replace(optCell);
      optionText = std::string(optCell);
      if (const auto p = text.find("Line_"); p != std::string::npos) text.resize(p);
    } else if (const auto p = text.find("Line_"); p != std::string::npos) {
      optionText = text.substr(p);
      text.resize(p);
    }
    if (const auto p = text.find("=Line"); p != std::string::npos) text.resize(p);

    const int c1 = std::max(c, block.right);
    // The box spans every merged column, starting where the previous box ended.
    const Box box{x_, top, x_ + BlockWidth(colWidths_, c, c1), bottom};
    const int visible = VisibleRows(sheet_, block);
    if (lay_.outerFrame) frame_.Widen(box);
    // Extents by block accumulate over the block's rows, so PrintLines can centre text over the
    // whole block once its last row is reached.
    extents_[{r0, block.left}].Widen(box);

    // Either marker turns the cell into part of the logo area: its text is dropped and Finish
    // stretches the logo over the union of all marked boxes.
    if (Contains(text::AsciiUpper(text), "LOGO_PRINT") ||
        Contains(text::AsciiLower(options_.Value("LogoPrint")), "true")) {
      text.clear();
      logoRect_.Widen(box);
      ++logoCount_;
    }

    // Thin rows keep only the bottom edge. A one-row cell without '^' is painted first (fill 1),
    // and a leading or trailing '^' opens its top or bottom to join the neighbouring row. In a
    // tall block the top row loses its bottom, the last row its top and middle rows both, so the
    // block reads as one box.
    bool edges[4] = {true, true, true, true};
    int fill = 0;
    if (kind == 1 || kind == 2) {
      edges[kTop] = edges[kRight] = edges[kLeft] = false;
    } else if (visible == 0) {
      if (!Contains(text, "^")) fill = 1;
      if (text.starts_with('^')) edges[kTop] = false;
      if (!text.empty() && text.back() == '^') edges[kBottom] = false;
    } else {
      if (r == r0) edges[kBottom] = false;
      if (r == block.bottom) edges[kTop] = false;
      if (r != r0 && r != block.bottom) edges[kTop] = edges[kBottom] = false;
    }
    // Digits 1 to 4 keep the top, right, bottom and left edges, e.g. "BoxLine=13" keeps top and
    // bottom. Without a BoxLine value the option text itself is searched. Listing all four sets
    // fill to -1, which skips the whole drawing step below.
    if (Contains(optionText, "Line_") || Contains(optionText, "Line=")) {
      std::string list = options_.Value("BoxLine");
      if (list.empty()) list = optionText;
      int present = 0;
      for (int e = 0; e < 4; ++e) {
        if (Contains(list, std::string(1, static_cast<char>('1' + e))))
          ++present;
        else
          edges[e] = false;
      }
      if (present == 4) fill = -1;
    }

    // A TabRGB option wins over the cell's colour. A cell exactly of the no-print colour skips the
    // drawing step; no colour at all prints as white.
    Color color = kWhite;
    if (const auto rgb = TabRgb(options_.Value("TabRGB"))) {
      color = *rgb;
    } else {
      color = sheet_.Colors(c, r0).value_or(kWhite);
      if (color == lay_.noPrintColor && lay_.noPrintColor != kNoColor) {
        fill = -1;
        color = kWhite;
      }
    }
    if (color == kNoColor) color = kWhite;

    // The font comes from the block's top row and falls back to the body font and size, then to
    // the sheet's own size when that is still below 1.
    std::string name = sheet_.FontNames(c, r0);
    int size = sheet_.FontSizes(c, r0);
    job_.SetFont(name.empty() ? lay_.bodyFontName : name, size > 0 ? size : lay_.bodyFontSize);
    if (job_.FontSize() < 1) job_.SetFontSize(sheet_.FontSize());
    // Measured before the '^' markers and directives are removed; PlaceText uses it to decide
    // whether the text fits on one line.
    const double width = job_.TextWidth(text);
    const bool numeric = IsNumericText(text);
    const grid::Alignment align = sheet_.Alignments(c, r0).value_or(grid::Alignment::Center);
    if (text.starts_with('^')) text.erase(0, 1);
    if (!text.empty() && text.back() == '^') text.pop_back();

    // A non-white colour fills the box outlined in its own colour. Fill 1 then paints with a clear
    // pen over lines from earlier rows. On a group-line row the bottom edge gets penWidth - 1,
    // e.g. -2 from the default -1.
    if (fill != -1) {
      job_.SetBrushColor(color);
      if (color != kWhite && lay_.printLines) {
        job_.SetPen(color, PenStyle::Solid, lay_.penWidth);
        job_.Rectangle(box.left, box.top, box.right, box.bottom);
      }
      if (fill == 1 && lay_.printLines) {
        // Paints over lines left by earlier rows, without an outline.
        job_.SetPen(kBlack, PenStyle::Clear, lay_.penWidth);
        job_.Rectangle(box.left, box.top, box.right, box.bottom);
      }
      job_.SetPen(kBlack, PenStyle::Solid, lay_.penWidth);
      if (lay_.printLines) {
        const bool groupLine = lay_.groupLineRows > 0 && rowsOnPage_ == lay_.groupLineRows;
        DrawEdges(job_, box, edges, lay_.penWidth, groupLine ? lay_.penWidth - 1 : lay_.penWidth);
      }
    }

    // Text prints only on the block's last row, once the whole block is drawn. Example: rows of 6
    // mm, 3 visible rows and a 3 mm font put the baseline 7.5 mm above the box's bottom.
    if (r == block.bottom) {
      job_.SetFontColor(lay_.useFontColors ? sheet_.FontColors(c, r0).value_or(kBlack) : kBlack);
      const double blockHeight = lay_.uniformRows ? lay_.rowHeight * (visible > 0 ? visible : 1)
                                                  : VisibleHeight(r0, block.bottom);
      const double baseline = bottom - std::max(0.0, (blockHeight - job_.FontHeight()) / 2);
      // Bold only when the style is exactly kBold.
      job_.SetBold(sheet_.FontStyles(c, r0) == grid::kBold);
      PlaceText(text, CellPlace{box, block, baseline, align, width, numeric, r});
      job_.SetBold(false);
    }
    // y returns to the row's top, so the next cell of the row starts level.
    job_.SetYPos(top);
    x_ = box.right;
  }

  // Everything PlaceText needs about one cell's box and text.
  struct CellPlace {
    Box box;
    GridRect block;
    double baseline;
    grid::Alignment align;
    double width;  // of the text as it was before the directives
    bool numeric;
    int row;
  };

  // Left and right text keep a 2 mm inset; centred text uses the box's middle.
  void PrintAligned(std::string_view t, const Box& b, grid::Alignment align, double baseline) {
    job_.SetYPos(baseline);
    switch (align) {
      case grid::Alignment::Left:
        job_.PrintLeft(t, b.left + 2);
        break;
      case grid::Alignment::Right:
        job_.PrintRight(t, b.right - 2);
        break;
      case grid::Alignment::Center:
        job_.PrintCenter(t, b.left + (b.right - b.left) / 2);
        break;
    }
  }

  // Directives first, in their order of precedence; otherwise plain text.
  void PlaceText(std::string text, const CellPlace& p) {
    const std::string upper = text::AsciiUpper(text);
    const Box& b = p.box;
    if (Contains(upper, "$TIMAGE_")) return;
    if (Contains(upper, "$TCHART_")) {
      PrintChart(text, p);
      return;
    }
    if (Contains(upper, "CHART_Y")) {
      const double v = text::LeadingNumber(text);
      if (v > 0) {
        const int pen = job_.CurrentPen().width;
        job_.SetPenWidth(3);
        job_.SetBrushColor(kGreen);
        if (lay_.printLines) job_.Rectangle(b.left + 1.5, b.bottom - v * 0.01 * lay_.rowHeight, b.right - 1.5, b.bottom);
        job_.SetPenWidth(pen);
      }
      return;
    }
    if (Contains(upper, "CHART")) {
      PrintBars(text, b);
      return;
    }

    const int sizeBefore = job_.FontSize();
    if (const auto pos = text.find("FontSize="); pos != std::string::npos) {
      job_.SetFontSize(IntOf(text::LeadingNumber(std::string_view(text).substr(pos + 9))));
      text.resize(pos);
    }
    if (Contains(text, "\n") && !p.numeric) {
      PrintLines(text, p);
    } else if (lay_.boldMarkup && p.align == grid::Alignment::Left && Contains(text, "<B>") &&
               Contains(text, "</B>") && text.find("<B>") < text.find("</B>")) {
      PrintBoldMarkup(text, p);
    } else if ((b.right - b.left) - 2 > p.width || p.numeric) {
      PrintAligned(text, b, p.align, p.baseline);
    } else {
      auto [first, second] = SplitForTwoLines(text);
      const double fh = job_.FontHeight(), d = lay_.rowHeight / 15;
      PrintAligned(text::Trim(first), b, p.align, p.baseline - fh / 2 - d);
      PrintAligned(text::Trim(second), b, p.align, fh / 2 + p.baseline + d);
    }
    job_.SetFontSize(sizeBefore);
  }

  // The name follows the first '_'. Prefixes "Chart1" to "Chart4" pick the window's charts and
  // "printChart1" the layout's external chart; a null picture prints nothing.
  void PrintChart(const std::string& text, const CellPlace& p) {
    const std::string name = text.substr(text.find('_') + 1);
    const ReportPicture* chart = nullptr;
    const ReportPicture* windowCharts[] = {&form_.Chart1, &form_.Chart2, &form_.Chart3, &form_.Chart4};
    for (int i = 0; i < 4; ++i)
      if (name.starts_with("Chart" + std::to_string(i + 1))) chart = windowCharts[i];
    if (!chart && name.starts_with("printChart1")) chart = &lay_.externalChart;
    if (!chart || chart->isNull()) return;
    const Box& b = p.box;
    // The picture covers the block from its first row: the visible rows above this one are added
    // back, unless there are none or they reach past the page top. It keeps a 1 mm inset.
    const double earlier = VisibleHeight(p.block.top, p.row - 1);
    double blockTop = b.top - earlier;
    if (earlier <= 0 || earlier > b.top) blockTop = b.top;
    job_.DrawChart(*chart, b.left + 1, blockTop + 1, b.right - 1, b.bottom - 1);
  }

  // "p[/q]CHART": one bar, or two bars one above the other, over p (and q)
  // percent of the cell's width less 5 mm, each labelled with its number.
  void PrintBars(const std::string& text, const Box& b) {
    const double p = text::LeadingNumber(text);
    const auto slash = text.find('/');
    const bool two = slash != std::string::npos;
    const double gap = two ? 1 : 2;
    const double bar = two ? (lay_.rowHeight - 2) / 2 : lay_.rowHeight - 4;
    const auto draw = [&](double percent, Color color, double y1) {
      const double end = b.left + (b.right - 5 - b.left) * percent * 0.01;
      job_.SetBrushColor(color);
      if (lay_.printLines) job_.Rectangle(b.left, y1, end, y1 + bar);
      job_.SetFontSize(8);
      job_.PrintXY(end + 1, y1 + bar, text::FormatGeneral(percent));
    };
    if (p > 0) draw(p, kBlue, b.top + gap);
    if (two) {
      const double q = text::LeadingNumber(std::string_view(text).substr(slash + 1));
      if (q > 0) draw(q, kRed, b.top + gap + bar);
    }
  }

  // Lines are centred over the block's whole extent. Example: a 20 mm block, 3 lines and a 4 mm
  // font give a 5 mm pitch and lines at top + 7.5, 12.5 and 17.5 mm.
  void PrintLines(const std::string& text, const CellPlace& p) {
    const std::vector<std::string> lines = SplitLines(text);
    const Extent& e = extents_[{p.block.top, p.block.left}];
    const double pitch = job_.FontHeight() + 1;
    double y = e.top + (e.bottom - e.top - pitch * static_cast<double>(lines.size())) / 2 + pitch;
    for (const std::string& line : lines) {
      PrintAligned(line, p.box, p.align, y);
      y += pitch;
    }
  }

  // Only the first "<B>" … "</B>" pair counts. Each part continues from the canvas's x position
  // rounded to whole millimetres, the last 3 mm further, and the font's own bold state is restored
  // at the end.
  void PrintBoldMarkup(const std::string& text, const CellPlace& p) {
    const auto open = text.find("<B>"), close = text.find("</B>");
    const bool ownBold = job_.Font().bold;
    job_.SetYPos(p.baseline);
    job_.PrintLeft(text.substr(0, open), p.box.left + 2);
    job_.SetBold(true);
    job_.PrintLeft(text.substr(open + 3, close - open - 3), RoundMm(job_.XPos()));
    job_.SetBold(false);
    job_.PrintLeft(text.substr(close + 4), RoundMm(job_.XPos()) + 3);
    job_.SetBold(ownBold);
  }

  // --- title, approval box and header -------------------------------------
  bool PrintSignBox() {
    if (lay_.approvers <= 0 && !lay_.secondApprovalSheet) return false;
    const double left = RoundMm(lay_.leftMargin), headerRow = RoundMm(lay_.headerRowHeight);
    const int pen = lay_.penWidth;
    lay_.leftMargin = job_.PageWidth() * (10 - (lay_.approvers + 1)) * 0.1;
    lay_.headerRowHeight = 8;
    bool first = false;
    if (lay_.approvers > 0) {
      job_.SetYPos(lay_.topMargin);
      lay_.outerFrame = true;
      PrintHeaderBlock(form_.SignGrid1, form_.SignGrid1.RowCount(), true);
      first = true;
    }
    job_.SetYPos(job_.YPos() + 5);
    lay_.leftMargin = left;
    if (lay_.secondApprovalSheet) {
      PrintHeaderBlock(form_.SignGrid2, form_.SignGrid2.RowCount(), !first);
      job_.SetYPos(job_.YPos() + 5);
    }
    lay_.headerRowHeight = headerRow;
    lay_.penWidth = pen;
    return first || lay_.secondApprovalSheet;
  }

  // Drops by the title font's height plus 0.5 mm, rounded, before printing, then by one header row
  // after it.
  void PrintTitle() {
    if (lay_.title.empty()) return;
    job_.SetFont(lay_.titleFontName, lay_.titleFontSize);
    job_.SetYPos(job_.YPos() + RoundMm(job_.FontHeight() + 0.5));
    job_.SetBold(true);
    job_.PrintCenter(lay_.title, pageW_ / 2);
    job_.SetBold(false);
    job_.SetYPos(job_.YPos() + lay_.headerRowHeight);
  }

  // n of 0 or less means the fixed rows. Rows of 1 pixel or less and rows with "FILECOUNT=" are
  // skipped. The frame here is local to the block, apart from the body's frame: closed when every
  // row of the sheet was printed, as for approval sheets.
  void PrintHeaderBlock(const SheetGrid& hs, int n, bool withTitle) {
    if (n <= 0) n = hs.FixedRows();
    job_.SetUnitsMillimetres();
    job_.SetPen(kBlack, PenStyle::Solid, lay_.penWidth);
    job_.SetLineHeight(lay_.headerRowHeight);
    if (withTitle) PrintTitle();
    const std::vector<double> widths = ScaledColumns(hs);
    const bool approval = form_.ComponentName(hs).starts_with("SignGrid1");
    Extent frame;
    for (int r = 0; r < n && r < hs.RowCount(); ++r) {
      const int px = hs.RowHeights(r);
      if (px <= 1 || Contains(hs.Rows(r).Text(), "FILECOUNT=")) continue;
      job_.ClearTabs();
      double x = lay_.leftMargin;
      const double top = job_.YPos(), bottom = top + lay_.headerRowHeight;
      for (int c = 0; c < hs.ColCount();) {
        if (widths[static_cast<std::size_t>(c)] <= 0) {
          ++c;
          continue;
        }
        const GridRect block = hs.FullCell(c, r);
        const int c1 = std::max(c, block.right);
        const Box box{x, top, x + BlockWidth(widths, c, c1), bottom};
        if (lay_.outerFrame) frame.Widen(box);
        PrintHeaderCell(hs, c, r, block, px, box, approval);
        x = box.right;
        c = c1 + 1;
      }
      job_.SetYPos(top + lay_.headerRowHeight);
    }
    if (lay_.outerFrame && !frame.Empty()) {
      job_.SetBrushClear();
      job_.SetPen(kBlack, PenStyle::Solid, -2);
      if (n == hs.RowCount()) {
        job_.Rectangle(frame.left, frame.top, frame.right, frame.bottom);
      } else {
        // The body continues below: the frame stays open at the bottom.
        job_.MoveTo(frame.left, frame.top);
        job_.LineTo(frame.right, frame.top);
        job_.LineTo(frame.right, frame.bottom);
        job_.MoveTo(frame.left, frame.bottom);
        job_.LineTo(frame.left, frame.top);
      }
      job_.SetPen(kBlack, PenStyle::Solid, lay_.penWidth);
    }
  }

  // "Line_NONE" suppresses fill and edges. A 2-pixel row keeps only its bottom edge; '^' and
  // merged blocks open edges as in body cells. The approval box is never filled with colour, and
  // header fills use a clear pen so only the colour shows.
  void PrintHeaderCell(const SheetGrid& hs, int c, int r, const GridRect& block, int px, const Box& box,
                       bool approval) {
    const int r0 = block.top;
    std::string text = hs.Cells(c, r0);
    bool noBox = Contains(text, "Line_NONE");
    if (const auto p = text.find("Line_"); p != std::string::npos) text.resize(p);
    if (const auto p = text.find("=Line"); p != std::string::npos) text.resize(p);
    if (Contains(text::AsciiUpper(text), "LOGO_PRINT")) {
      text.clear();
      logoRect_.Widen(box);
      ++logoCount_;
    }

    bool edges[4] = {true, true, true, true};
    if (px == 2) {
      edges[kTop] = edges[kRight] = edges[kLeft] = false;
    } else if (VisibleRows(hs, block) == 0) {
      if (text.starts_with('^')) edges[kTop] = false;
      if (!text.empty() && text.back() == '^') edges[kBottom] = false;
    } else {
      if (r == r0) edges[kBottom] = false;
      if (r == block.bottom) edges[kTop] = false;
      if (r != r0 && r != block.bottom) edges[kTop] = edges[kBottom] = false;
    }
    Color color = approval ? kWhite : hs.Colors(c, r0).value_or(kWhite);
    if (color == kNoColor) color = kWhite;
    if (lay_.noPrintColor != kNoColor && hs.Colors(c, r0) == lay_.noPrintColor) noBox = true;
    if (!noBox) {
      if (lay_.headerFill) {
        job_.SetBrushColor(color);
        job_.SetPen(color, PenStyle::Clear, lay_.penWidth);
        job_.Rectangle(box.left, box.top, box.right, box.bottom);
      }
      DrawEdges(job_, box, edges, lay_.penWidth, lay_.penWidth);
    }

    // Text prints only on the block's last row. The layout's header font is used when its size is
    // above 0 or the cell has no own size; otherwise the cell's own font and size. Header text is
    // always bold and black.
    if (r != block.bottom) return;
    const int own = hs.FontSizes(c, r0);
    if (lay_.headerFontSize > 0 || own <= 0) {
      job_.SetFont(lay_.headerFontName, lay_.headerFontSize > 0 ? lay_.headerFontSize : hs.FontSize());
    } else {
      const std::string name = hs.FontNames(c, r0);
      job_.SetFont(name.empty() ? hs.FontName() : name, own);
    }
    job_.SetBold(true);
    job_.SetFontColor(kBlack);
    if (Contains(text, "IMAGE_PRINT")) text = text.substr(text.find('=') + 1);
    if (text.starts_with('^')) text.erase(0, 1);
    if (!text.empty() && text.back() == '^') text.pop_back();

    const double fh = job_.FontHeight();
    // Every row of the block counts here, hidden ones too: 2 rows of 9 mm and a 4 mm font put the
    // baseline 7 mm above the box's bottom.
    const double blockRows = block.bottom - block.top + 1;
    const double baseline = box.bottom - std::max(0.0, (blockRows * lay_.headerRowHeight - fh) / 2);
    const bool sign = Contains(text, "결재");
    // Text starting with the approval label, or wider than the box less 5 mm, splits in two when
    // it is longer than 2 CP949 bytes. In the approval box only text containing that label splits.
    bool twoLines = (text.starts_with("결재") || job_.TextWidth(text) + 5 > box.right - box.left) &&
                    text::Cp949Length(text) > 2;
    if (approval) twoLines = twoLines && sign;
    const grid::Alignment align = hs.Alignments(c, r0).value_or(grid::Alignment::Center);
    if (twoLines) {
      auto [first, second] = SplitForTwoLines(text);
      // Spreads the two letters of the approval label over the box.
      const double d = sign && !Contains(text, "(만점") ? hs.RowCount() * 0.1 * lay_.rowHeight : 0.1 * lay_.rowHeight;
      const double centre = box.left + (box.right - box.left) / 2;
      job_.SetYPos(baseline - fh / 2 - d);
      job_.PrintCenter(text::Trim(first), centre);
      job_.SetYPos(fh / 2 + baseline + d);
      job_.PrintCenter(text::Trim(second), centre);
    } else {
      PrintAligned(text, box, align, baseline);
    }
    job_.SetBold(false);
    job_.SetYPos(box.top);
  }

  // --- end of the sheet ---------------------------------------------------
  void Finish() {
    if (lay_.outerFrame) {
      DrawFrame();
      job_.SetPen(kBlack, PenStyle::Solid, lay_.penWidth);
    }
    if (logoCount_ > 0 && !logoRect_.Empty())
      job_.StretchDraw(logo_, logoRect_.left, logoRect_.top, logoRect_.right, logoRect_.bottom);
    ++pages_;
    if (lay_.pageNumbers) {
      const double y = job_.YPos();
      PrintPageNumber();
      job_.SetYPos(y);
    }
  }

  TprintForm1& form_;
  PrintLayout& lay_;
  ReportCanvas& job_;
  const SheetGrid& sheet_;
  const SheetGrid& header_;

  double pageW_ = 0, pageH_ = 0;
  double roundedTop_ = 0;
  double limit_ = 0;
  double baseRow_ = 0;
  double x_ = 0;
  int pages_ = 0;
  int rowsOnPage_ = 0;
  std::vector<double> colWidths_;
  std::vector<double> rowHeights_;
  Extent frame_;
  Extent logoRect_;
  int logoCount_ = 0;
  ReportPicture logo_;
  // Drawn extent of every merged block, by its top row and left column.
  std::map<std::pair<int, int>, Extent> extents_;
  OptionList options_;
};

}  // namespace

// Without a header sheet the sheet's own fixed rows are the header. Each call gets a fresh
// printer, so only the layout changes carry over to the next call.
int TprintForm1::PrintSheet(ReportCanvas& job, const grid::SheetGrid& sheet, const grid::SheetGrid* header) {
  return SheetPrinter(*this, job, sheet, header ? *header : sheet).Run();
}

}  // namespace kestrova::reports
