/*
 * Writes one sheet of a workbook as a standalone HTML page. Each style the page's cells use
 * becomes a CSS class td.sN built by CssRule. The shown columns get a colgroup of pixel widths,
 * and each shown row becomes a table row whose cells carry escaped text or numbers formatted by
 * FormatDisplayed. Hidden rows and columns are dropped, and merged areas are reduced to
 * non-overlapping spans, each drawn once by its first shown cell. The whole page is built in
 * memory and then written with WriteFileAtomically, whose failure is rethrown as WorkbookError.
 */
#include "workbook/html_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "text/atomic_file.h"
#include "text/encoding.h"
#include "workbook/number_format.h"

namespace kestrova::workbook {
namespace {

// Keeps only the low 24 bits, so 0x1A2B3C gives "#1A2B3C".
std::string Hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

// Six significant digits: 11.25 stays "11.25", while 1234567 becomes "1.23457e+06".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Texts from the model into the page: valid UTF-8, markup characters escaped.
void AppendEscaped(std::string& out, std::string_view s, bool lineBreaks) {
  // clean is declared at function scope because s is pointed at it when the input is not valid
  // UTF-8, and the loop below reads from it.
  std::string clean;
  if (!text::IsValidUtf8(s)) {
    text::AppendUtf8Sanitized(clean, s);
    s = clean;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r':
        // With lineBreaks, a CR directly before an LF is dropped, so CRLF gives one <br>, and a
        // lone CR gives one too. Without lineBreaks, CR and LF each become a space, so CRLF gives
        // two spaces.
        if (lineBreaks && i + 1 < s.size() && s[i + 1] == '\n') break;
        [[fallthrough]];
      case '\n':
        out += lineBreaks ? "<br>" : " ";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
          out += ' ';  // control characters are not allowed in a page
        } else {
          out += c;
        }
    }
  }
}

// A font name as a CSS string: nothing that could end the string or the rule.
std::string CssFontName(std::string_view name) {
  std::string clean;
  if (!text::IsValidUtf8(name)) {
    text::AppendUtf8Sanitized(clean, name);
    name = clean;
  }
  std::string out = "'";
  // Quotes, backslash, angle brackets, semicolon, braces and control bytes are dropped rather than
  // escaped: Arial;} becomes 'Arial'.
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && std::string_view("'\"\\<>;{}").find(c) == std::string_view::npos)
      out += c;
  out += "'";
  return out;
}

// All four sides share the one border colour, which is black when unset; hair lines are drawn like
// thin ones.
std::string CssBorder(BorderStyle s, const std::optional<Rgb>& color) {
  const std::string c = color ? Hex(*color) : "#000000";
  switch (s) {
    case BorderStyle::None: return "none";
    case BorderStyle::Thin: return "1px solid " + c;
    case BorderStyle::Hair: return "1px solid " + c;
    case BorderStyle::Medium: return "2px solid " + c;
    case BorderStyle::Thick: return "3px solid " + c;
    case BorderStyle::Dashed: return "1px dashed " + c;
    case BorderStyle::Dotted: return "1px dotted " + c;
    case BorderStyle::Double: return "3px double " + c;
  }
  // Reached only for a value outside the listed styles.
  return "none";
}

std::string CssRule(const Style& s) {
  std::string css;
  const Font& f = s.font;
  if (!f.name.empty()) css += "font-family:" + CssFontName(f.name) + ";";
  if (std::isfinite(f.size) && f.size > 0) css += "font-size:" + Number(std::clamp(f.size, 1.0, 409.0)) + "pt;";
  css += f.bold ? "font-weight:bold;" : "font-weight:normal;";
  if (f.italic) css += "font-style:italic;";
  if (f.underline || f.strikeOut) {
    css += "text-decoration:";
    if (f.underline) css += " underline";
    if (f.strikeOut) css += " line-through";
    css += ";";
  }
  if (f.color) css += "color:" + Hex(*f.color) + ";";
  if (s.fill) css += "background-color:" + Hex(*s.fill) + ";";
  // General writes no text-align, which leaves room for the td.n and td.b rules added to such
  // cells.
  switch (s.hAlign) {
    case HAlign::General: break;
    case HAlign::Left:
    case HAlign::Fill: css += "text-align:left;"; break;
    case HAlign::Center:
    case HAlign::CenterAcross: css += "text-align:center;"; break;
    case HAlign::Right: css += "text-align:right;"; break;
    case HAlign::Justify: css += "text-align:justify;"; break;
  }
  switch (s.vAlign) {
    case VAlign::Bottom: css += "vertical-align:bottom;"; break;
    case VAlign::Center:
    case VAlign::Justify: css += "vertical-align:middle;"; break;
    case VAlign::Top: css += "vertical-align:top;"; break;
  }
  css += s.wrap ? "white-space:normal;" : "white-space:nowrap;";
  const Borders& b = s.borders;
  css += "border-left:" + CssBorder(b.left, b.color) + ";";
  css += "border-right:" + CssBorder(b.right, b.color) + ";";
  css += "border-top:" + CssBorder(b.top, b.color) + ";";
  css += "border-bottom:" + CssBorder(b.bottom, b.color) + ";";
  return css;
}

// Column widths in pixels as a spreadsheet draws them with its standard
// font: 7 pixels a character plus 5 of padding (12 a character below one).
int ColumnPixels(double chars) {
  // Rounds half up: 8.43 gives 59 + 5 = 64, 0.5 gives 6, and widths above 255 count as 255. A
  // result of 0 hides the column in WriteHtml.
  if (!std::isfinite(chars) || chars <= 0) return 0;
  chars = std::min(chars, 255.0);
  return chars < 1 ? static_cast<int>(chars * 12 + 0.5) : static_cast<int>(chars * 7 + 0.5) + 5;
}

// Defaults to one cell; merged areas start from zero instead and count their shown rows and
// columns.
struct Span {
  int rows = 1, cols = 1;
};

// The largest rows x columns the page table may have, counted from A1.
constexpr long long kMaxPageCells = 20'000'000;

// Sheet names for error messages, sanitized when not valid UTF-8.
std::string CleanText(std::string_view s) {
  if (text::IsValidUtf8(s)) return std::string(s);
  std::string out;
  text::AppendUtf8Sanitized(out, s);
  return out;
}

}  // namespace

void WriteHtml(const Workbook& book, int sheetIndex, const std::filesystem::path& target) {
  if (sheetIndex < 0 || static_cast<std::size_t>(sheetIndex) >= book.sheets.size())
    throw WorkbookError("저장할 시트가 없습니다.");
  const Sheet& sheet = book.sheets[static_cast<std::size_t>(sheetIndex)];
  const auto& styles = book.Styles();
  auto styleOf = [&](const Cell* c) -> std::uint32_t { return c && c->style < styles.size() ? c->style : 0; };

  const auto used = sheet.UsedRange();
  // An empty sheet gives -1 for both, which makes the page an empty table.
  const int lastRow = used ? used->lastRow : -1;
  const int lastCol = used ? used->lastCol : -1;
  // A page is a table of every cell from A1: a format on a far-off cell must
  // not make it one no browser can show (nor take forever to write).
  if (static_cast<long long>(lastRow + 1) * (lastCol + 1) > kMaxPageCells)
    throw WorkbookError("시트가 너무 커서 웹 페이지로 저장할 수 없습니다: " + CleanText(sheet.name));

  // Only a height of exactly 0 hides a row; heights of rows outside the page are ignored.
  std::vector<bool> rowShown(static_cast<std::size_t>(lastRow + 1), true);
  for (const auto& [r, h] : sheet.rowHeights)
    if (r >= 0 && r <= lastRow && h == 0) rowShown[static_cast<std::size_t>(r)] = false;
  std::vector<bool> colShown(static_cast<std::size_t>(lastCol + 1), true);
  auto colWidth = [&](int c) {
    const auto it = sheet.colWidths.find(c);
    return it != sheet.colWidths.end() ? it->second : sheet.defaultColWidth;
  };
  // A column is left out when it is marked hidden or when its width rounds to 0 pixels.
  for (int c = 0; c <= lastCol; ++c) {
    const auto hidden = sheet.hiddenCols.find(c);
    if ((hidden != sheet.hiddenCols.end() && hidden->second) || ColumnPixels(colWidth(c)) == 0)
      colShown[static_cast<std::size_t>(c)] = false;
  }

  // Each merged area is drawn by its first shown cell, spanning the shown
  // rows and columns of the area; its other cells are left out.
  struct Area {
    Range range;
    int anchorRow, anchorCol;
    Span span;
  };
  std::vector<Range> merges;
  for (const Range& m : sheet.merges) {
    // Malformed ranges and ranges starting beyond the used range are dropped. The rest are clipped
    // to it, so the span counts below stay within rowShown and colShown.
    if (m.firstRow < 0 || m.firstCol < 0 || m.lastRow < m.firstRow || m.lastCol < m.firstCol) continue;
    if (m.firstRow > lastRow || m.firstCol > lastCol) continue;
    merges.push_back(Range{m.firstRow, m.firstCol, std::min(m.lastRow, lastRow), std::min(m.lastCol, lastCol)});
  }
  // The sort is stable, so among areas starting on the same row, the one listed earlier in the
  // sheet wins an overlap.
  std::stable_sort(merges.begin(), merges.end(), [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
  std::vector<Area> areas;
  std::vector<std::size_t> open;  // areas whose rows may still meet later ones
  for (const Range& r : merges) {
    // One that overlaps an earlier area is left out, as the workbook writer does.
    std::erase_if(open, [&](std::size_t k) { return areas[k].range.lastRow < r.firstRow; });
    // An open area started on or before this row and ends on or after it, so any column overlap
    // means the two areas share cells.
    if (std::any_of(open.begin(), open.end(), [&](std::size_t k) {
          return !(areas[k].range.lastCol < r.firstCol || areas[k].range.firstCol > r.lastCol);
        }))
      continue;
    // The anchor stays -1 and the spans stay 0 until a shown row and column are found, so an area
    // whose rows or columns are all hidden is never drawn.
    Area a{r, -1, -1, {0, 0}};
    for (int row = r.firstRow; row <= r.lastRow; ++row)
      if (rowShown[static_cast<std::size_t>(row)]) {
        if (a.anchorRow < 0) a.anchorRow = row;
        ++a.span.rows;
      }
    for (int col = r.firstCol; col <= r.lastCol; ++col)
      if (colShown[static_cast<std::size_t>(col)]) {
        if (a.anchorCol < 0) a.anchorCol = col;
        ++a.span.cols;
      }
    open.push_back(areas.size());
    areas.push_back(a);
  }

  // Styles used on the page, one class each.
  std::vector<bool> usedStyle(styles.size(), false);
  // Class s0 is always written, since styleOf falls back to it.
  usedStyle[0] = true;
  // Only stored cells inside the page's columns mark their style as used.
  for (int r = 0; r <= lastRow; ++r)
    for (int c = 0; c < std::min(sheet.ColCountOf(r), lastCol + 1); ++c) usedStyle[styleOf(sheet.Find(r, c))] = true;

  std::string out;
  out.reserve(4096);
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendEscaped(out, sheet.name, false);
  out += "</title>\n<style>\n";
  out += "table{border-collapse:collapse;table-layout:fixed;}\n";
  out += "td{padding:0 2px;overflow:hidden;}\n";
  // Numbers are right-aligned and booleans and errors centred, as a spreadsheet shows them under
  // general alignment; these classes are added only to cells whose style has General alignment.
  out += "td.n{text-align:right;}\ntd.b{text-align:center;}\n";
  for (std::size_t i = 0; i < styles.size(); ++i)
    if (usedStyle[i]) out += "td.s" + std::to_string(i) + "{" + CssRule(styles[i]) + "}\n";
  out += "</style>\n</head>\n<body>\n<table>\n";

  // A sheet without used columns gets no colgroup. Only shown columns get a col, matching the
  // cells written in each row.
  if (lastCol >= 0) {
    out += "<colgroup>";
    for (int c = 0; c <= lastCol; ++c)
      if (colShown[static_cast<std::size_t>(c)])
        out += "<col style=\"width:" + std::to_string(ColumnPixels(colWidth(c))) + "px\">";
    out += "</colgroup>\n";
  }

  std::size_t nextArea = 0;
  // Holds pointers into areas, which are safe to take because the vector no longer grows after the
  // merge loop.
  std::vector<const Area*> active;
  for (int r = 0; r <= lastRow; ++r) {
    // Areas are activated before a hidden row is skipped, so an area that starts on a hidden row
    // is still found in the shown rows below it.
    std::erase_if(active, [&](const Area* a) { return a->range.lastRow < r; });
    while (nextArea < areas.size() && areas[nextArea].range.firstRow <= r) active.push_back(&areas[nextArea++]);
    if (!rowShown[static_cast<std::size_t>(r)]) continue;

    const auto h = sheet.rowHeights.find(r);
    // Rows without a height of their own use the sheet's default, capped at 409 points; a
    // non-finite or non-positive height writes no style.
    const double height = h != sheet.rowHeights.end() ? h->second : sheet.defaultRowHeight;
    out += "<tr";
    if (std::isfinite(height) && height > 0) out += " style=\"height:" + Number(std::min(height, 409.0)) + "pt\"";
    out += ">";
    for (int c = 0; c <= lastCol; ++c) {
      if (!colShown[static_cast<std::size_t>(c)]) continue;
      const Area* area = nullptr;
      for (const Area* a : active)
        if (a->range.Contains(r, c)) {
          area = a;
          break;
        }
      // Cells of an area other than its anchor are skipped, since the anchor's colspan and rowspan
      // cover them.
      if (area && (area->anchorRow != r || area->anchorCol != c)) continue;

      // A merged area shows the value and look of its top-left cell.
      const Cell* cell = area ? sheet.Find(area->range.firstRow, area->range.firstCol) : sheet.Find(r, c);
      // The anchor shows the top-left cell's value and style even when that cell itself is hidden.
      const std::uint32_t style = styleOf(cell);
      const CellType type = cell ? cell->type : CellType::Empty;
      out += "<td class=\"s" + std::to_string(style);
      if (styles[style].hAlign == HAlign::General) {
        if (type == CellType::Number) out += " n";
        if (type == CellType::Boolean || type == CellType::Error) out += " b";
      }
      out += "\"";
      if (area && area->span.cols > 1) out += " colspan=\"" + std::to_string(area->span.cols) + "\"";
      if (area && area->span.rows > 1) out += " rowspan=\"" + std::to_string(area->span.rows) + "\"";
      out += ">";
      switch (type) {
        case CellType::Empty: break;
        case CellType::Text:
        case CellType::Error: AppendEscaped(out, cell->text, true); break;
        case CellType::Number:
          // Infinite and NaN numbers are shown as #NUM! instead of being formatted.
          if (std::isfinite(cell->number)) {
            AppendEscaped(out, FormatDisplayed(cell->number, styles[style].numberFormat, book.date1904), false);
          } else {
            out += "#NUM!";
          }
          break;
        // Booleans are held in number, and any non-zero value is written as TRUE.
        case CellType::Boolean: out += cell->number != 0 ? "TRUE" : "FALSE"; break;
      }
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n</body>\n</html>\n";

  // The page is complete before the file is touched; a write failure becomes a WorkbookError
  // naming the target.
  try {
    text::WriteFileAtomically(target, out);
  } catch (const text::FileError&) {
    throw WorkbookError("웹 페이지 파일을 저장할 수 없습니다: " + target.string());
  }
}

}  // namespace kestrova::workbook
