// Tab-separated clipboard text, in the form spreadsheet programs exchange:
// rows end in CR LF, cells are separated by TAB, and a cell holding a line
// break or a TAB is enclosed in double quotes with its quotes doubled.
#include <algorithm>

#include "grid/sheet_grid.h"

namespace kestrova::grid {
namespace {

void AppendClipboardCell(std::string& out, std::string_view text) {
  if (text.find_first_of("\t\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// Splits clipboard text into rows of cells.
std::vector<std::vector<std::string>> ParseClipboard(std::string_view s) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  std::size_t i = 0;
  bool cellStart = true;
  auto endCell = [&] {
    rows.back().push_back(std::move(cell));
    cell.clear();
    cellStart = true;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (cellStart && c == '"') {
      // Quoted cell: runs to the closing quote, line breaks included.
      std::size_t j = i + 1;
      std::string quoted;
      bool closed = false;
      while (j < s.size()) {
        if (s[j] == '"') {
          if (j + 1 < s.size() && s[j + 1] == '"') {
            quoted.push_back('"');
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        quoted.push_back(s[j++]);
      }
      if (closed && (j >= s.size() || s[j] == '\t' || s[j] == '\r' || s[j] == '\n')) {
        cell = std::move(quoted);
        i = j;
        cellStart = false;
        continue;
      }
      // Not a well-formed quoted cell: take the quote literally.
    }
    cellStart = false;
    if (c == '\t') {
      endCell();
      ++i;
    } else if (c == '\r' || c == '\n') {
      endCell();
      rows.emplace_back();
      i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    } else {
      cell.push_back(c);
      ++i;
    }
  }
  if (!cellStart || !cell.empty()) endCell();
  // The text normally ends with a line break: no row follows it.
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace

std::string SheetGrid::RectText(GridRect r) const {
  std::string out;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      if (col > r.left) out.push_back('\t');
      AppendClipboardCell(out, CellView(col, row));
    }
    out += "\r\n";
  }
  return out;
}

std::string SheetGrid::SelectionText() const { return RectText(selection_); }

GridRect SheetGrid::PasteText(int col, int row, std::string_view text) {
  const auto rows = ParseClipboard(text);
  int width = 0;
  for (const auto& r : rows) width = std::max(width, static_cast<int>(r.size()));
  if (rows.empty() || width == 0) return GridRect{col, row, col - 1, row - 1};
  const int lastRow = row + static_cast<int>(rows.size()) - 1;
  const int lastCol = col + width - 1;
  if (lastRow >= rowCount_) SetRowCount(lastRow + 1);
  if (lastCol >= colCount_) SetColCount(lastCol + 1);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      SetCells(col + static_cast<int>(c), row + static_cast<int>(r), rows[r][c]);
  return GridRect{col, row, lastCol, lastRow};
}

}  // namespace kestrova::grid
