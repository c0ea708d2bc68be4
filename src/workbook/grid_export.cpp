/*
 * Turns a grid into a workbook sheet and writes it to a file. LooksLikeNumber decides whether a
 * cell's text is stored as a number. GridToSheet builds the sheet's values, interned styles,
 * merges and sizes. XLSExport loads the existing file or starts an empty book, replaces or appends
 * the named sheet, makes it active and writes the book in the format the path picks. Styles are
 * interned into the book passed to GridToSheet, so the sheet must go into that same book.
 */
#include "workbook/grid_export.h"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include "workbook/workbook_io.h"

namespace kestrova::workbook {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Swaps the lowest and third bytes and keeps the middle one, so 0x123456 becomes 0x563412.
Rgb FromGridColor(grid::Color c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Below 12 px a column is px/12 characters wide, otherwise (px-5)/7: 6 px gives 0.5 and 75 px
// gives 10.
double PixelsToChars(int px) {
  if (px <= 0) return 0;
  return px < 12 ? px / 12.0 : (px - 5) / 7.0;
}

// 0.75 points per pixel, so 20 px becomes 15 pt.
double PixelsToPoints(int px) { return px <= 0 ? 0 : px * 0.75; }

// The style of a cell with its own look, starting from the book's default.
Style StyleFor(const grid::CellAttributes& a, const Style& base) {
  // Absent attributes keep the base value, and font style flags can only turn bold, italic,
  // underline or strike-out on, never off.
  Style s = base;
  if (a.color) s.fill = FromGridColor(*a.color);
  if (a.fontColor) s.font.color = FromGridColor(*a.fontColor);
  if (a.fontStyle & grid::kBold) s.font.bold = true;
  if (a.fontStyle & grid::kItalic) s.font.italic = true;
  if (a.fontStyle & grid::kUnderline) s.font.underline = true;
  if (a.fontStyle & grid::kStrikeOut) s.font.strikeOut = true;
  if (!a.fontName.empty()) s.font.name = a.fontName;
  if (a.fontSize > 0) s.font.size = a.fontSize;
  if (a.alignment) {
    switch (*a.alignment) {
      case grid::Alignment::Left: s.hAlign = HAlign::Left; break;
      case grid::Alignment::Right: s.hAlign = HAlign::Right; break;
      case grid::Alignment::Center: s.hAlign = HAlign::Center; break;
    }
  }
  return s;
}

}  // namespace

// Accepts blanks around the text, a sign, thousands separators, a fraction, an exponent and a
// trailing percent sign. " 1,234.5 % " gives 12.345. On false, value is left untouched.
bool LooksLikeNumber(std::string_view text, double& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  bool percent = false;
  if (e > b && text[e - 1] == '%') {
    percent = true;
    --e;
    while (e > b && IsBlank(text[e - 1])) --e;
  }
  std::string_view s = text.substr(b, e - b);
  if (s.empty()) return false;

  std::string plain;  // the number without separators, for from_chars
  plain.reserve(s.size());
  std::size_t i = 0;
  // A plus sign is dropped because from_chars does not accept a leading '+'.
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') plain += '-';
    ++i;
  }
  // Integer part; a separator needs one to three digits before the first
  // and exactly three between and after.
  std::size_t group = 0;
  bool separators = false, intDigits = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      plain += s[i];
      ++group;
      intDigits = true;
    } else if (s[i] == ',') {
      // group==0 rejects ",1" and "1,,2". "1234,567" fails because more than three digits come
      // before the first separator.
      if (group == 0 || (separators ? group != 3 : group > 3)) return false;
      separators = true;
      group = 0;
    } else {
      break;
    }
  }
  // The group after the last separator must also have three digits, so "1,23" and "12," are
  // rejected.
  if (separators && group != 3) return false;
  bool fracDigits = false;
  if (i < s.size() && s[i] == '.') {
    plain += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      plain += s[i];
      fracDigits = true;
    }
  }
  // A lone "." or "-" is not a number, while ".5" and "5." are.
  if (!intDigits && !fracDigits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    bool expDigits = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      plain += s[i];
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  // Trailing text such as "12abc" rejects the whole string.
  if (i != s.size()) return false;

  double v = 0;
  const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  // Overflow such as "1e999" fails here through the error code or the finiteness check.
  if (res.ec != std::errc() || res.ptr != plain.data() + plain.size() || !std::isfinite(v)) return false;
  if (percent) v /= 100;
  value = v == 0 ? 0.0 : v;  // no negative zero in a cell
  return true;
}

Sheet GridToSheet(const grid::SheetGrid& grid, Workbook& book, const GridExportOptions& options) {
  Sheet sheet("Sheet1");
  const int rows = grid.RowCount(), cols = grid.ColCount();
  sheet.ReserveRows(rows);
  // With the grid's look the cells take the grid's own font unless they have
  // one of their own.
  Style base = book.Styles()[0];
  if (options.cellProperties) {
    if (!grid.FontName().empty()) base.font.name = grid.FontName();
    if (grid.FontSize() > 0) base.font.size = grid.FontSize();
  }
  // The base style is interned once. Without cellProperties every cell keeps style 0, the book's
  // first style.
  const std::uint32_t baseStyle = book.Intern(base);
  std::unordered_map<std::string, std::uint32_t> styleCache;  // attributes seen -> style
  // The key covers every attribute, so cells with equal attributes cost a single Intern call.
  auto styleOf = [&](const grid::CellAttributes& a) -> std::uint32_t {
    std::string key;
    key += a.color ? std::to_string(*a.color) : "-";
    key += '|';
    key += a.fontColor ? std::to_string(*a.fontColor) : "-";
    key += '|' + std::to_string(a.fontStyle) + '|' + a.fontName + '|' + std::to_string(a.fontSize) + '|';
    key += a.alignment ? std::to_string(static_cast<int>(*a.alignment)) : "-";
    const auto it = styleCache.find(key);
    if (it != styleCache.end()) return it->second;
    const std::uint32_t id = book.Intern(StyleFor(a, base));
    styleCache.emplace(std::move(key), id);
    return id;
  };

  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::string_view text = grid.CellView(c, r);
      std::uint32_t style = 0;
      bool ownLook = false;
      if (options.cellProperties) {
        style = baseStyle;
        if (const grid::CellAttributes* a = grid.Attributes(c, r)) {
          style = styleOf(*a);
          // An attribute set that yields exactly the base style does not count as a look of its
          // own. Such a cell is skipped when its text is empty.
          ownLook = style != baseStyle;
        }
      }
      if (text.empty() && !ownLook) continue;
      Cell& cell = sheet.At(r, c);
      cell.style = style;
      if (text.empty()) continue;
      double number;
      // With cellFormats off, every non-empty cell is stored as text.
      if (options.cellFormats && LooksLikeNumber(text, number)) {
        cell.type = CellType::Number;
        cell.number = number;
      } else {
        cell.type = CellType::Text;
        cell.text.assign(text);
      }
    }
  }

  if (options.cellProperties) {
    for (const grid::GridRect& m : grid.Merges()) {
      // Merges that start outside the grid are dropped, and those that run past its end are
      // clipped to the last row and column.
      if (m.left >= cols || m.top >= rows) continue;
      sheet.Merge(Range{m.top, m.left, std::min(m.bottom, rows - 1), std::min(m.right, cols - 1)});
    }
    sheet.defaultColWidth = PixelsToChars(grid.DefaultColWidth());
    sheet.defaultRowHeight = PixelsToPoints(grid.DefaultRowHeight());
    for (int c = 0; c < cols; ++c) {
      const int px = grid.ColWidths(c);
      // A zero-pixel column becomes a hidden column. Columns of the default width get no entry of
      // their own.
      if (px == 0) {
        sheet.hiddenCols[c] = true;
      } else if (px != grid.DefaultColWidth()) {
        sheet.colWidths[c] = PixelsToChars(px);
      }
    }
    // Heights are only kept for rows inside the grid.
    for (const auto& [r, px] : grid.RowHeightMap())
      if (r >= 0 && r < rows) sheet.rowHeights[r] = PixelsToPoints(px);
  }
  return sheet;
}

void XLSExport(const grid::SheetGrid& grid, const std::filesystem::path& path, std::string_view sheetName,
               const GridExportOptions& options) {
  Workbook book;
  std::error_code ec;
  // The error code keeps a bad path from throwing. A missing file starts an empty book, and an
  // unreadable one is overwritten on write.
  if (std::filesystem::is_regular_file(path, ec)) {
    try {
      book = ReadWorkbook(path);
    } catch (const WorkbookError&) {
      book = Workbook();  // not a workbook we can read: it is replaced
    }
  }
  XLSExport(grid, book, path, sheetName, options);
}

XlsxWriteReport XLSExport(const grid::SheetGrid& grid, Workbook& book, const std::filesystem::path& path,
                          std::string_view sheetName, const GridExportOptions& options) {
  // An empty sheet name becomes "Sheet1".
  const std::string name = sheetName.empty() ? std::string("Sheet1") : std::string(sheetName);
  // A name taken by exactly one sheet (in any letter case) means that sheet.
  int index = -1;
  // When the name fails the check against the whole book, each sheet index is tried as the one to
  // leave out. The first index that lets the name pass marks the sheet to replace, and if none
  // does, the export throws.
  if (!IsValidSheetName(name, book, -1)) {
    for (std::size_t i = 0; i < book.sheets.size() && index < 0; ++i)
      if (IsValidSheetName(name, book, static_cast<int>(i))) index = static_cast<int>(i);
    if (index < 0) throw WorkbookError("시트 이름으로 쓸 수 없습니다: '" + name + "'");
  }
  Sheet sheet = GridToSheet(grid, book, options);
  sheet.name = name;
  if (index >= 0) {
    book.sheets[static_cast<std::size_t>(index)] = std::move(sheet);
  } else {
    index = static_cast<int>(book.sheets.size());
    book.sheets.push_back(std::move(sheet));
  }
  // The written sheet becomes the active one.
  book.activeSheet = index;
  // The name picks the format (".xlsx" -> .xlsx, ".html" -> web page,
  // otherwise .xls); only the .xlsx writer has pictures to report.
  if (WorkbookFormatFor(path) == WorkbookFormat::Xlsx) return WriteXlsx(book, path);
  // Formats other than .xlsx return an empty report.
  WriteWorkbook(book, path);
  return {};
}

}  // namespace kestrova::workbook
