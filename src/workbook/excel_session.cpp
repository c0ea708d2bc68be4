/*
 * Moves grid contents into an in-memory workbook and back, and writes that workbook to a file. An
 * ExcelSession holds at most one open workbook: OpenWorkbook reads or creates it, SelectSheet
 * makes one sheet active (adding or renaming sheets as asked), ExportGrid writes a grid into the
 * active sheet by one of the transfer modes, and SaveWorkbook writes the workbook by its file
 * extension. ImportSheet reads a sheet back into a grid through SheetReading, with MergesByRow
 * following merged areas row by row. The export options are loaded from and saved to the ini file
 * by the free functions here, and the session reads them through the reference it was given.
 * Progress, sheet choice, opening the saved file and closing the window go through optional hooks,
 * each called only when set.
 */
#include "workbook/excel_session.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <queue>

#include "app/settings_keys.h"
#include "text/encoding.h"
#include "text/number.h"
#include "workbook/grid_export.h"
#include "workbook/grid_import.h"
#include "workbook/html_writer.h"
#include "workbook/number_format.h"
#include "workbook/workbook_io.h"
#include "workbook/xlsx_writer.h"

namespace kestrova::workbook {
namespace {

namespace keys = app::settings;
namespace fs = std::filesystem;

// Grid cells beyond this column are left out, as they always were.
constexpr int kMaxMergeColumn = 700;
// Width and height given to a cell that receives a picture; InsertPicture derives the picture's
// pixel size from them.
constexpr double kPictureColumnWidth = 15;
constexpr double kPictureRowHeight = 82;

// Changes ASCII letters only; the bytes of multibyte text such as Korean pass through untouched.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Swaps the low and high bytes, as grid colours hold blue in the high byte: 0x0000FF becomes
// 0xFF0000.
Rgb ToRgb(grid::Color bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

// True only for bold alone; bold with any other style bit set does not count.
bool ExactlyBold(std::uint8_t styles) { return styles == grid::kBold; }

std::string WithoutBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// Line breaks inside a cell are LF in workbooks.
std::string CellBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The CR of a CR LF pair is dropped and its LF kept on the next step, while a lone CR is
  // replaced, so "a\r\nb\rc" becomes "a\nb\nc".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      out.push_back('\n');
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Whether the file's header bytes are those of a picture the writer places.
bool IsPicture(const std::string& file) {
  // A file that cannot be opened reads nothing, gcount is 0 and the head is empty; at most the
  // first 64 KiB are read.
  std::ifstream in(file, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return ReadImageInfo(head).has_value();
}

bool IsImageFile(const std::string& text) {
  // Only pictures are placed: a cell naming any other file (or a hostile path)
  // is left as text and nothing is read from it.
  const std::string ext = Lower(fs::path(text).extension().string());
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".bmp" && ext != ".gif") return false;
  std::error_code ec;
  return fs::is_regular_file(text, ec);
}

std::string LeafName(const std::string& path) { return fs::path(path).filename().string(); }

// A sheet range from 1-based (row, col) corners, as the program addresses them.
Range Cells1(int row1, int col1, int row2, int col2) { return Range{row1 - 1, col1 - 1, row2 - 1, col2 - 1}; }

}  // namespace

// Stored values out of range are clamped: the transfer mode to 0..3, the extension and sheet
// file-type choices to 0..1.
ExportOptions LoadExportOptions(const app::IniFile& ini) {
  ExportOptions o;
  o.transferMode = std::clamp(app::Read(ini, keys::kCmbSetEvent), 0, 3);
  o.openAfterSave = app::Read(ini, keys::kChkExcelVisible);
  o.lineDraw = app::Read(ini, keys::kChkLineDraw);
  o.mergeCells = app::Read(ini, keys::kMergeCellsCheck);
  o.autoSize = app::Read(ini, keys::kChkAutoSize);
  o.wrapText = app::Read(ini, keys::kWrapTextCheck);
  o.textFormat = app::Read(ini, keys::kChkStrFormat);
  o.cellFont = app::Read(ini, keys::kChkCellFont);
  o.cellColor = app::Read(ini, keys::kChkCellColor);
  o.alignments = app::Read(ini, keys::kChkAlignments);
  o.fileExtension = std::clamp(app::Read(ini, keys::kCbFileExitCombo), 0, 1);
  o.sheetFileType = std::clamp(app::Read(ini, keys::kSheetAdvComboBox1), 0, 1);
  o.allSheets = app::Read(ini, keys::kSheetAllCheckBox1);
  return o;
}

// Writes every field the loader reads, under the same keys.
void SaveExportOptions(app::IniFile& ini, const ExportOptions& o) {
  app::Write(ini, keys::kChkLineDraw, o.lineDraw);
  app::Write(ini, keys::kChkAutoSize, o.autoSize);
  app::Write(ini, keys::kChkStrFormat, o.textFormat);
  app::Write(ini, keys::kCmbSetEvent, o.transferMode);
  app::Write(ini, keys::kChkCellFont, o.cellFont);
  app::Write(ini, keys::kChkCellColor, o.cellColor);
  app::Write(ini, keys::kChkAlignments, o.alignments);
  app::Write(ini, keys::kWrapTextCheck, o.wrapText);
  app::Write(ini, keys::kChkExcelVisible, o.openAfterSave);
  app::Write(ini, keys::kMergeCellsCheck, o.mergeCells);
  app::Write(ini, keys::kCbFileExitCombo, o.fileExtension);
  app::Write(ini, keys::kSheetAdvComboBox1, o.sheetFileType);
  app::Write(ini, keys::kSheetAllCheckBox1, o.allSheets);
}

// A cell whose style already has the text format "@" keeps numeric-looking text as text, so "12"
// there stays the text "12"; elsewhere text that LooksLikeNumber parses becomes a number. Empty
// text clears the cell whatever it held.
void TypeValue(Workbook& wb, Cell& cell, std::string_view text) {
  if (text.empty()) {
    cell.type = CellType::Empty;
    cell.text.clear();
    cell.number = 0;
    return;
  }
  double value = 0;
  if (wb.StyleOf(cell).numberFormat != "@" && LooksLikeNumber(text, value)) {
    cell.type = CellType::Number;
    cell.number = value;
    cell.text.clear();
    return;
  }
  cell.type = CellType::Text;
  cell.text = CellBreaks(text);
}

void AutoFitColumns(Workbook& wb, Sheet& sheet, int firstCol, int lastCol) {
  // About one width unit per CP949 byte of the longest line, at 11 points.
  std::map<int, double> widest;
  // Example: a 20-byte longest line at 22 points gives 20 × 22 / 11 + 1 = 41; a font size of 0 or
  // less counts as 11 points.
  for (int r = 0; r < sheet.RowCount(); ++r) {
    // Columns past the row's last held cell or past lastCol are not visited.
    const int n = std::min(sheet.ColCountOf(r) - 1, lastCol);
    for (int c = firstCol; c <= n; ++c) {
      const Cell* cell = sheet.Find(r, c);
      // Empty cells and cells for which MergeAt yields a merge add no width.
      if (!cell || cell->type == CellType::Empty || sheet.MergeAt(r, c)) continue;
      const std::string shown = CellText(wb, *cell, true);
      std::size_t longest = 0, start = 0;
      // The loop runs while start may equal the size, so a trailing LF yields an empty last line;
      // it ends when no further LF is found.
      while (start <= shown.size()) {
        const auto nl = shown.find('\n', start);
        const auto line = std::string_view(shown).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        longest = std::max(longest, text::Cp949Length(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      const double size = wb.StyleOf(*cell).font.size;
      const double width = static_cast<double>(longest) * (size > 0 ? size / 11.0 : 1.0) + 1.0;
      widest[c] = std::max(widest[c], width);
    }
  }
  // Only columns with at least one counted cell get a width, capped at 255; the others keep
  // theirs.
  for (const auto& [c, w] : widest) sheet.colWidths[c] = std::min(w, 255.0);
}

ExcelSession::ExcelSession(app::Prompter& prompter, ExportOptions& options)
    : prompter_(prompter), options_(options) {}

// An out-of-range active index is reset to 0 before use; an open workbook is needed, and
// OpenWorkbook gives it at least one sheet.
Sheet& ExcelSession::ActiveSheet() {
  auto& wb = *workbook_;
  if (wb.activeSheet < 0 || wb.activeSheet >= static_cast<int>(wb.sheets.size())) wb.activeSheet = 0;
  return wb.sheets[static_cast<std::size_t>(wb.activeSheet)];
}

void ExcelSession::Progress(const std::string& text) {
  if (hooks.progressText) hooks.progressText(text);
}

int ExcelSession::OpenWorkbook(std::string fileName, int sheetNumber) {
  // Any open workbook is closed first, unsaved.
  if (IsOpen()) CloseWorkbook();
  const std::string upper = Upper(fileName);
  // SAVE and OPEN, in any case, name no file: they set which dialog ChooseWorkbookFile shows, and
  // that choice is kept for later calls.
  if (upper == "SAVE" || upper == "OPEN") {
    fileChoiceMode_ = upper;
    fileName.clear();
  }
  if (fileName.empty()) fileName = ChooseWorkbookFile(fileChoiceMode_);
  fileName_ = fileName;
  // A cancelled file choice returns -1 with nothing open.
  if (fileName_.empty()) return -1;
  try {
    std::error_code ec;
    // An existing file is read and a missing one starts a new workbook; either way it ends with at
    // least one sheet.
    if (fs::exists(fileName_, ec)) {
      workbook_ = ReadWorkbook(fileName_);
      if (workbook_->sheets.empty()) workbook_->sheets.emplace_back("Sheet1");
    } else {
      workbook_.emplace();
      workbook_->sheets.emplace_back("Sheet1");
    }
    // Sheet number 0 returns 0 and leaves the active sheet as read; any other number goes through
    // SelectSheet.
    if (sheetNumber == 0) return 0;
    const int chosen = SelectSheet(sheetNumber, "");
    return chosen;
  } catch (const std::exception& e) {
    CloseWorkbook();
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return -1;
  }
}

int ExcelSession::SelectSheet(int number, std::string name) {
  // A positive number and a non-empty name are remembered even when no workbook is open.
  if (number > 0) sheetNumberField_ = number;
  if (!name.empty()) sheetNameField_ = name;
  if (!IsOpen()) return -1;
  auto& wb = *workbook_;
  const int count = static_cast<int>(wb.sheets.size());
  // A negative number asks for a choice among the visible sheets; positions are 1-based.
  if (number < 0) {
    std::vector<std::string> names;
    std::vector<int> positions;
    for (int i = 0; i < count; ++i) {
      if (wb.sheets[static_cast<std::size_t>(i)].hidden) continue;
      names.push_back(wb.sheets[static_cast<std::size_t>(i)].name);
      positions.push_back(i + 1);
    }
    // With fewer than two visible sheets there is nothing to choose: the one visible is taken, or
    // sheet 1 when all are hidden.
    if (names.size() < 2) {
      number = positions.empty() ? 1 : positions.front();
    } else {
      // Without the hook the first visible sheet is taken; an index out of range from the hook
      // means no choice and returns -1.
      const int pick = hooks.chooseSheet ? hooks.chooseSheet(names) : 0;
      if (pick < 0 || pick >= static_cast<int>(names.size())) return -1;
      number = positions[static_cast<std::size_t>(pick)];
    }
  }
  // Any number past the count adds one sheet only. Example: sheets "Sheet1", "sheet4" and "Data"
  // with number 7 start k at 4, find "Sheet4" taken ignoring case, and add "Sheet5" as sheet 4.
  if (number > count) {
    // A new sheet goes last, named as a spreadsheet program names new sheets.
    int k = count + 1;
    auto taken = [&](const std::string& n) {
      return std::any_of(wb.sheets.begin(), wb.sheets.end(), [&](const Sheet& s) { return Upper(s.name) == Upper(n); });
    };
    while (taken("Sheet" + std::to_string(k))) ++k;
    wb.sheets.emplace_back("Sheet" + std::to_string(k));
    number = count + 1;
  }
  Sheet& sheet = wb.sheets[static_cast<std::size_t>(number - 1)];
  // "NONE" keeps the sheet's name; a name IsValidSheetName refuses falls back to "SheetN", and if
  // that is refused too the old name stays.
  if (!name.empty() && name != "NONE") {
    if (IsValidSheetName(name, wb, number - 1)) {
      sheet.name = name;
    } else {
      const std::string fallback = "Sheet" + std::to_string(number);
      if (IsValidSheetName(fallback, wb, number - 1)) sheet.name = fallback;
    }
  }
  name = sheet.name;
  sheetNumber_ = number;
  sheetName_ = name;
  Progress(fileName_ + "(" + name + ")처리중...");
  // The chosen sheet becomes active and is shown even if it was hidden.
  wb.activeSheet = number - 1;
  sheet.hidden = false;
  return number;
}

int ExcelSession::ExportGrid(const grid::SheetGrid& grid, std::string fileName, int number, std::string name) {
  bool openedHere = false;
  // Given a file and nothing open, the file is opened here and the sheet chosen by OpenWorkbook;
  // the workbook is then saved and closed after writing. Otherwise the open workbook is written,
  // unsaved.
  if (!fileName.empty() && !IsOpen()) {
    if (OpenWorkbook(fileName, number) < 0) return -1;
    openedHere = true;
  }
  if (!IsOpen()) return -1;
  try {
    if (number > 0) sheetNumberField_ = number;
    if (!name.empty()) sheetNameField_ = name;
    // When opened here, OpenWorkbook has already selected the sheet, so it is not selected twice.
    if (!openedHere && SelectSheet(number, name) < 0) return -1;
    name = ActiveSheet().name;
    if (hooks.showProgress) hooks.showProgress();
    Progress("엑셀파일(" + LeafName(fileName_) + "-" + name + ") 저장중...");
    // Mode 0 writes the whole grid; modes 1 to 3 go to WriteRowByRow, which passes 2 and 3 on to
    // WriteCellByCell.
    if (options_.transferMode == 0) {
      WriteWholeSheet(grid);
    } else {
      WriteRowByRow(grid);
    }
    if (openedHere) {
      const std::string saved = SaveWorkbook("", true);
      CloseWorkbook();
      // A save that failed is no success, whatever was written before it.
      if (saved.empty()) return -1;
    }
    // Success is the grid's row count, hidden rows included.
    return grid.RowCount();
  } catch (const std::exception&) {
    prompter_.Message(kExportErrorMessage, "확인", app::Prompter::Icon::Warning);
    CloseWorkbook();
    return -1;
  }
}

// Fixed columns are shaded down all grid rows and fixed rows across all columns, centred, bold and
// text-formatted. Example: on a 10-row, 5-column grid with one fixed row and two fixed columns,
// A1:B10 and A1:E1 are shaded. A fixed colour of exactly white keeps them white instead of the
// header shade.
void ExcelSession::ShadeHeaders(const grid::SheetGrid& grid) {
  auto& wb = *workbook_;
  Sheet& sheet = ActiveSheet();
  const bool white = grid.FixedColor() && *grid.FixedColor() == 0xFFFFFF;
  auto shade = [&](const Range& r) {
    wb.FormatRange(sheet, r, [&](Style& s) {
      s.hAlign = HAlign::Center;
      s.font.bold = true;
      s.numberFormat = "@";
      s.fill = white ? Rgb{0xFFFFFF} : kHeaderShade;
    });
  };
  if (grid.FixedCols() > 0 && grid.RowCount() > 0) shade(Cells1(1, 1, grid.RowCount(), grid.FixedCols()));
  if (grid.FixedRows() > 0 && grid.ColCount() > 0) shade(Cells1(1, 1, grid.FixedRows(), grid.ColCount()));
}

void ExcelSession::CommonTail(const grid::SheetGrid& grid) {
  auto& wb = *workbook_;
  Sheet& sheet = ActiveSheet();
  // Borders and wrapping cover only the used range after writing; an empty sheet gets neither, but
  // still gets header shading.
  if (const auto used = sheet.UsedRange()) {
    if (options_.lineDraw) {
      wb.FormatRange(sheet, *used, [](Style& s) {
        s.borders.left = s.borders.right = s.borders.top = s.borders.bottom = BorderStyle::Thin;
      });
    }
    if (options_.wrapText) wb.FormatRange(sheet, *used, [](Style& s) { s.wrap = true; });
  }
  ShadeHeaders(grid);
  if (hooks.progressPosition) hooks.progressPosition(0);
}

void ExcelSession::WriteWholeSheet(const grid::SheetGrid& grid) {
  auto& wb = *workbook_;
  Sheet& sheet = ActiveSheet();
  const int rows = grid.RowCount(), cols = grid.ColCount();
  // The text format is set before the values, so TypeValue sees "@" and keeps numeric-looking text
  // as text.
  if (rows > 0 && cols > 0 && options_.textFormat)
    wb.FormatRange(sheet, Cells1(1, 1, rows, cols), [](Style& s) { s.numberFormat = "@"; });
  // The whole grid at once, every cell typed as text would be.
  sheet.ReserveRows(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const auto text = grid.CellView(c, r);
      // An empty grid cell creates no sheet cell, but clears one that already exists.
      if (text.empty() && !sheet.Find(r, c)) continue;
      TypeValue(wb, sheet.At(r, c), text);
    }
  const auto used = sheet.UsedRange();
  if (used) {
    wb.FormatRange(sheet, *used, [&](Style& s) {
      s.font.name = grid.FontName();
      s.font.size = grid.FontSize();
    });
    if (options_.autoSize) AutoFitColumns(wb, sheet, used->firstCol, used->lastCol);
  }
  CommonTail(grid);  // lines, wrapping and header shading, in this order
  if (hooks.progressPosition) hooks.progressPosition(0);

  // The second pass runs only when merging or a per-cell attribute option is on.
  if (!(options_.mergeCells || options_.cellFont || options_.cellColor || options_.alignments)) return;
  Progress(sheet.name + "[셀병합 적용중.]");
  if (hooks.progressRange) hooks.progressRange(cols);
  std::set<std::string> merged;
  // Columns on the outside and rows inside; progress moves once per column.
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) {
      const grid::GridRect full = grid.FullCell(c, r);
      // The first cell whose merged area reaches past column 700 ends this column's rows.
      if (full.left > kMaxMergeColumn || full.right > kMaxMergeColumn) break;
      Range target = Cells1(r + 1, c + 1, r + 1, c + 1);
      if (full.left != full.right || full.top != full.bottom) {
        const std::string key = std::to_string(full.top) + "," + std::to_string(full.left) + ":" +
                                std::to_string(full.bottom) + "," + std::to_string(full.right);
        // An area met again lower down jumps to its last row, and the loop's step continues below
        // it. Example: an area over rows 2..4 is merged at row 2, met again at row 3, and the scan
        // resumes at row 5.
        if (merged.count(key)) {
          r = full.bottom;
          continue;
        }
        merged.insert(key);
        target = Cells1(full.top + 1, full.left + 1, full.bottom + 1, full.right + 1);
        // Every cell but the top-left is emptied before merging, so only the top-left value
        // remains.
        for (int rr = target.firstRow; rr <= target.lastRow; ++rr)
          for (int cc = target.firstCol; cc <= target.lastCol; ++cc)
            if ((rr != target.firstRow || cc != target.firstCol) && sheet.Find(rr, cc))
              TypeValue(wb, sheet.At(rr, cc), "");
        sheet.Merge(target);
      }
      // The area is met first at its top-left cell, so that cell's attributes style the whole
      // area.
      const grid::CellAttributes* a = grid.Attributes(c, r);
      if (!a) continue;
      wb.FormatRange(sheet, target, [&](Style& s) {
        if (options_.cellFont) {
          if (a->fontColor) s.font.color = ToRgb(*a->fontColor);
          if (ExactlyBold(a->fontStyle)) s.font.bold = true;
        }
        // A white cell colour is not copied, leaving the fill as written.
        if (options_.cellColor && a->color && *a->color != 0xFFFFFF) s.fill = ToRgb(*a->color);
        if (options_.alignments && a->alignment) {
          if (*a->alignment == grid::Alignment::Center) s.hAlign = HAlign::Center;
          if (*a->alignment == grid::Alignment::Right) s.hAlign = HAlign::Right;
        }
      });
    }
    if (hooks.progressPosition) hooks.progressPosition(c + 1);
  }
}

void ExcelSession::WriteRowByRow(const grid::SheetGrid& grid) {
  if (options_.transferMode >= 2) {
    WriteCellByCell(grid);
    return;
  }
  auto& wb = *workbook_;
  Sheet& sheet = ActiveSheet();
  const int rows = grid.RowCount(), cols = grid.ColCount();
  if (hooks.progressRange) hooks.progressRange(rows);
  // Grid rows of zero height take no sheet row; merged areas follow the same
  // mapping so that they stay over their cells.
  std::vector<int> sheetRowOf(static_cast<std::size_t>(rows), -1);
  std::set<std::string> markers;
  int sheetRow = 0;
  for (int r = 0; r < rows; ++r) {
    // Rows of zero or negative height are left out; sheet rows count from 1 over the shown rows
    // only.
    if (grid.RowHeights(r) <= 0) continue;
    ++sheetRow;
    sheetRowOf[static_cast<std::size_t>(r)] = sheetRow;
    int lastCol = cols - 1;
    // Merged areas are only gathered here and merged after every row is written, once the row
    // mapping is complete.
    if (options_.mergeCells) {
      for (int c = 0; c < cols; ++c) {
        const grid::GridRect full = grid.FullCell(c, r);
        if (full.left > kMaxMergeColumn || full.right > kMaxMergeColumn) {
          // From the first cell whose area reaches past column 700 on, the row's cells are written
          // empty.
          lastCol = c - 1;
          break;
        }
        if (full.left != full.right || full.top != full.bottom) {
          char marker[64];
          // Four-digit padding makes the set's string order follow top, then left, numerically for
          // values below 10000.
          std::snprintf(marker, sizeof marker, "MERGE,%04d,%04d,%04d,%04d", full.top + 1, full.left + 1,
                        full.bottom + 1, full.right + 1);
          markers.insert(marker);
        }
      }
    }
    // At least one column is formatted even for a grid with no columns.
    const Range rowRange = Cells1(sheetRow, 1, sheetRow, std::max(cols, 1));
    wb.FormatRange(sheet, rowRange, [&](Style& s) {
      if (options_.textFormat) s.numberFormat = "@";
      s.font.name = grid.FontName();
      s.font.size = grid.FontSize();
    });
    for (int c = 0; c < cols; ++c) {
      if (options_.cellFont && ExactlyBold(grid.FontStyles(c, r)))
        wb.FormatRange(sheet, Cells1(sheetRow, c + 1, sheetRow, c + 1), [](Style& s) { s.font.bold = true; });
      TypeValue(wb, sheet.At(sheetRow - 1, c), c <= lastCol ? grid.CellView(c, r) : std::string_view());
    }
    if (hooks.progressPosition) hooks.progressPosition(r + 1);
  }
  auto mapRow = [&](int gridRow1, bool top) {
    // 1-based grid row -> sheet row; hidden rows give way to the next shown
    // row downwards (top edge) or upwards (bottom edge).
    int r = gridRow1 - 1;
    while (r >= 0 && r < rows && sheetRowOf[static_cast<std::size_t>(r)] < 0) r += top ? 1 : -1;
    return (r >= 0 && r < rows) ? sheetRowOf[static_cast<std::size_t>(r)] : -1;
  };
  for (const std::string& m : markers) {
    int top, left, bottom, right;
    if (std::sscanf(m.c_str(), "MERGE,%d,%d,%d,%d", &top, &left, &bottom, &right) != 4) continue;
    // Example: an area over grid rows 2..5 (from 1) with row 2 hidden starts at the sheet row of
    // grid row 3.
    const int t = mapRow(top, true), b = mapRow(bottom, false);
    // An area whose rows are all hidden maps its top below its bottom, or to -1, and is dropped.
    if (t < 1 || b < t) continue;
    const Range area = Cells1(t, left, b, right);
    for (int rr = area.firstRow; rr <= area.lastRow; ++rr)
      for (int cc = area.firstCol; cc <= area.lastCol; ++cc)
        if ((rr != area.firstRow || cc != area.firstCol) && sheet.Find(rr, cc)) TypeValue(wb, sheet.At(rr, cc), "");
    sheet.Merge(area);
  }
  CommonTail(grid);
  // This mode always fits the columns of the range formatted last.
  std::optional<Range> last;
  // Fixed rows take precedence over fixed columns; the used range is the fallback.
  if (grid.FixedRows() > 0) {
    last = Cells1(1, 1, grid.FixedRows(), std::max(cols, 1));
  } else if (grid.FixedCols() > 0) {
    last = Cells1(1, 1, std::max(rows, 1), grid.FixedCols());
  } else {
    last = sheet.UsedRange();
  }
  if (last) {
    wb.FormatRange(sheet, *last, [&](Style& s) {
      s.font.name = grid.FontName();
      s.font.size = grid.FontSize();
    });
    AutoFitColumns(wb, sheet, last->firstCol, last->lastCol);
  }
}

void ExcelSession::WriteCellByCell(const grid::SheetGrid& grid) {
  auto& wb = *workbook_;
  Sheet& sheet = ActiveSheet();
  const int rows = grid.RowCount(), cols = grid.ColCount();
  if (hooks.progressRange) hooks.progressRange(rows);
  std::vector<int> sheetRowOf(static_cast<std::size_t>(rows), -1);
  int shown = 0;
  for (int r = 0; r < rows; ++r)
    if (grid.RowHeights(r) > 0) sheetRowOf[static_cast<std::size_t>(r)] = ++shown;
  // Takes a 0-based grid row, where mapRow in WriteRowByRow takes a 1-based one.
  auto sheetRow = [&](int gridRow, bool top) {
    int r = gridRow;
    while (r >= 0 && r < rows && sheetRowOf[static_cast<std::size_t>(r)] < 0) r += top ? 1 : -1;
    return (r >= 0 && r < rows) ? sheetRowOf[static_cast<std::size_t>(r)] : -1;
  };
  std::set<std::string> merged;
  for (int r = 0; r < rows; ++r) {
    const int row1 = sheetRowOf[static_cast<std::size_t>(r)];
    if (row1 < 0) continue;
    for (int c = 0; c < cols; ++c) {
      const grid::GridRect full = grid.FullCell(c, r);
      if (full.left > kMaxMergeColumn || full.right > kMaxMergeColumn) break;
      Range target = Cells1(row1, c + 1, row1, c + 1);
      if (full.left != full.right || full.top != full.bottom) {
        const std::string key = std::to_string(full.top) + "," + std::to_string(full.left) + ":" +
                                std::to_string(full.bottom) + "," + std::to_string(full.right);
        // An area already merged skips the rest of its columns in this row; the loop's step moves
        // past its last column.
        if (merged.count(key)) {
          c = full.right;
          continue;
        }
        merged.insert(key);
        // An area whose rows are all hidden is not merged; the cell is written alone.
        const int t = sheetRow(full.top, true), b = sheetRow(full.bottom, false);
        if (t >= 1 && b >= t) {
          target = Cells1(t, full.left + 1, b, full.right + 1);
          sheet.Merge(target);
        }
      }
      wb.FormatRange(sheet, target, [&](Style& s) {
        if (options_.textFormat) s.numberFormat = "@";
      });
      // A "2진수" marker below the last row asks for numbers zero-padded to n digits.
      const auto marker = grid.CellView(c, rows);
      if (marker.find("2진수") != std::string_view::npos) {
        // n is the marker's leading number; without one the format is General.
        const int n = static_cast<int>(text::LeadingNumber(marker));
        wb.FormatRange(sheet, target, [&](Style& s) { s.numberFormat = n > 0 ? std::string(static_cast<std::size_t>(n), '0') : "General"; });
      }
      const std::string text(grid.CellView(c, r));
      // Taken only now: formatting the range may have moved the row's cells.
      TypeValue(wb, sheet.At(target.firstRow, target.firstCol), text);
      // A cell naming an existing picture file gets the picture and loses its text.
      if (!text.empty() && IsImageFile(text)) {
        InsertPicture(text, target.firstRow, target.firstCol);
        TypeValue(wb, sheet.At(target.firstRow, target.firstCol), "");
      }
      // Widths are fitted cell by cell as each target is written, over the target's columns only.
      if (options_.autoSize) AutoFitColumns(wb, sheet, target.firstCol, target.lastCol);
      const grid::CellAttributes* a = grid.Attributes(c, r);
      wb.FormatRange(sheet, target, [&](Style& s) {
        if (options_.cellColor && a && a->color) s.fill = ToRgb(*a->color);
        if (options_.cellFont) {
          s.font.name = a && !a->fontName.empty() ? a->fontName : grid.FontName();
          s.font.size = a && a->fontSize >= 1 ? a->fontSize : grid.FontSize();
          if (a && a->fontColor) s.font.color = ToRgb(*a->fontColor);
        } else {
          s.font.name = grid.FontName();
          s.font.size = grid.FontSize();
        }
        if (options_.alignments && a && a->alignment) {
          if (*a->alignment == grid::Alignment::Center) s.hAlign = HAlign::Center;
          if (*a->alignment == grid::Alignment::Right) s.hAlign = HAlign::Right;
        }
        // Bold is taken from the cell's attributes even when the font option is off.
        if (a && ExactlyBold(a->fontStyle)) s.font.bold = true;
      });
      // Jumps past the merged area's columns, so the loop's step lands on the first column after
      // it.
      c = std::max(c, full.right);
    }
    if (hooks.progressPosition) hooks.progressPosition(r + 1);
  }
  CommonTail(grid);
}

void ExcelSession::InsertPicture(const std::string& file, int row, int col) {
  Sheet& sheet = ActiveSheet();
  // The cell gets its size even when the file turns out not to be a picture.
  sheet.colWidths[col] = kPictureColumnWidth;
  sheet.rowHeights[row] = kPictureRowHeight;
  // The picture fills the cell, one pixel in from its corner.
  const int width = static_cast<int>(kPictureColumnWidth * 7 + 5);
  const int height = static_cast<int>(std::lround(kPictureRowHeight * 4.0 / 3.0));
  if (!IsPicture(file)) {
    prompter_.Message(kPictureErrorMessage, "확인", app::Prompter::Icon::Warning);
    return;
  }
  sheet.pictures.push_back(Picture{file, row, col, 1, 1, width, height});
}

std::string ExcelSession::WriteFile(const std::string& name) {
  const std::string lower = Lower(name);
  // The writer is chosen by ".html" or ".xlsx" anywhere in the lowercased name; every other name,
  // .xls and .ods included, goes to WriteWorkbook.
  if (lower.find(".html") != std::string::npos) {
    WriteHtml(*workbook_, workbook_->activeSheet, name);
  } else if (lower.find(".xlsx") != std::string::npos && !lower.ends_with(".ods")) {
    WriteXlsx(*workbook_, name);
  } else {
    WriteWorkbook(*workbook_, name);
  }
  return name;
}

std::string ExcelSession::SaveWorkbook(std::string name, bool report) {
  // Falls back to the open file's name; the result is the name written, or empty on failure, and
  // the workbook stays open.
  if (name.empty()) name = fileName_;
  if (name.empty() || !IsOpen()) return "";
  // A name without extension gets ".xls" when fileExtension is 1 and ".xlsx" otherwise.
  if (fs::path(name).extension().empty()) name += options_.fileExtension == 1 ? ".xls" : ".xlsx";
  try {
    WriteFile(name);
  } catch (const std::exception& e) {
    if (report) prompter_.Message(kSaveErrorMessage, "확인", app::Prompter::Icon::Warning);
    return "";
  }
  // The saved file is opened only when the option is on and the hook is set.
  if (options_.openAfterSave && hooks.openSavedFile) hooks.openSavedFile(name);
  return name;
}

// Works as SaveWorkbook, but closes the workbook after writing, whether or not the write
// succeeded.
std::string ExcelSession::SaveWorkbookViaTemp(std::string name, bool report) {
  if (name.empty()) name = fileName_;
  if (name.empty() || !IsOpen()) return "";
  if (fs::path(name).extension().empty()) name += options_.fileExtension == 1 ? ".xls" : ".xlsx";
  try {
    WriteFile(name);
  } catch (const std::exception&) {
    CloseWorkbook();
    if (report) prompter_.Message(kSaveErrorMessage, "확인", app::Prompter::Icon::Warning);
    return "";
  }
  CloseWorkbook();
  if (options_.openAfterSave && hooks.openSavedFile) hooks.openSavedFile(name);
  return name;
}

void ExcelSession::CloseWorkbook() {
  // Closing with nothing open does nothing, so closeWindow runs once per open workbook.
  if (!IsOpen()) return;
  workbook_.reset();
  if (hooks.closeWindow) hooks.closeWindow();
}

std::string ExcelSession::ChooseWorkbookFile(std::string_view mode) {
  app::FileDialogRequest request;
  request.filter = std::string(kWorkbookFileFilter);
  // The dialog starts in the last file's folder with its name filled in.
  if (!fileName_.empty()) {
    request.initialDir = fs::path(fileName_).parent_path();
    request.fileName = LeafName(fileName_);
  }
  const bool open = Upper(mode) == "OPEN";
  const auto chosen = open ? prompter_.OpenFile(request) : prompter_.SaveFile(request);
  if (!chosen) return "";
  std::string name = chosen->path.string();
  std::error_code ec;
  // Only a save asks about overwriting; refusing returns empty, as a cancel does.
  if (!open && fs::exists(name, ec)) {
    // The old file stays until the new one is written over it, so a failed
    // save loses nothing.
    if (!prompter_.AskYesNo("파일이 존재 합니다. 덮어 쓰시겠습니까?", "확인", app::Prompter::Icon::Question)) return "";
  }
  if (fs::path(name).extension().empty()) {
    static const char* kExt[] = {"xlsx", "xls", "html", "ods"};
    // filterIndex from 1 picks the extension; out-of-range indexes are clamped, so 0 gives xlsx
    // and 7 gives ods.
    const int i = std::clamp(chosen->filterIndex, 1, 4) - 1;
    name += std::string(".") + kExt[i];
  }
  // Remembered so that the next dialog starts from this file.
  fileName_ = name;
  return name;
}

namespace {

// The merged ranges of a sheet met row by row, from the top.
class MergesByRow {
 public:
  // Holds pointers into the given vector, which must outlive this object unchanged.
  explicit MergesByRow(const std::vector<Range>& merges) {
    for (const auto& m : merges) sorted_.push_back(&m);
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Range* a, const Range* b) {
      return a->firstRow != b->firstRow ? a->firstRow < b->firstRow : a->firstCol < b->firstCol;
    });
  }

  // Moves to row r, below the rows moved to before.
  void MoveTo(int r) {
    starting_.clear();
    // Each range is taken once, in row order; one that ended above r is dropped when reached.
    for (; next_ < sorted_.size() && sorted_[next_]->firstRow <= r; ++next_) {
      const Range* m = sorted_[next_];
      if (m->lastRow < r) continue;
      // A damaged file's overlapping ranges: the one met first stays, as a
      // search through the list would find it.
      if (!active_.emplace(m->firstCol, m).second) continue;
      // Areas leave active_ by their first column, the lowest last row first.
      ending_.emplace(m->lastRow, m->firstCol);
      if (m->firstRow == r) starting_.push_back(m);
    }
    while (!ending_.empty() && ending_.top().first < r) {
      active_.erase(ending_.top().second);
      ending_.pop();
    }
  }
  // The ranges whose first row is this one, from the left.
  const std::vector<const Range*>& Starting() const { return starting_; }
  // The ranges covering this row by their first column.
  const std::map<int, const Range*>& Covering() const { return active_; }
  // The range of this row that holds the column, or null.
  const Range* At(int col) const {
    // Finds the active area with the greatest first column at or left of col, then checks that it
    // reaches col. Example: with areas over columns 1..3 and 5..6, column 4 gives null.
    auto it = active_.upper_bound(col);
    if (it == active_.begin()) return nullptr;
    --it;
    return it->second->lastCol >= col ? it->second : nullptr;
  }

 private:
  std::vector<const Range*> sorted_;
  std::size_t next_ = 0;
  std::map<int, const Range*> active_;
  std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> ending_;
  std::vector<const Range*> starting_;
};

// One sheet read into a grid. Only the cells the sheet holds are visited,
// so that a used range reaching far beyond them (a cell at A1 and another at
// the sheet's last cell) costs what the sheet holds, not the area it spans.
class SheetReading {
 public:
  SheetReading(const Workbook& wb, const Sheet& sheet, int number, const ExcelSession::Hooks& hooks)
      : sheet_(sheet), used_(sheet.UsedRange()), formatter_(wb), number_(number), hooks_(hooks) {
    // Both span the used range: used A3:D10 gives 8 rows and 4 columns; no used range gives 0 and
    // 0.
    rows = used_ ? used_->lastRow + 1 - used_->firstRow : 0;
    columns = used_ ? used_->lastCol + 1 - used_->firstCol : 0;
  }

  int rows = 0, columns = 0;
  const std::optional<Range>& Used() const { return used_; }

  // Reads rows from A1 cell by cell with merged areas until the stop text
  // says; returns the rows filled and sets the stop row (from 1) if met.
  int Scan(grid::SheetGrid& grid, std::string_view stopText, int& stopRow);
  // The rest of the sheet at once, as displayed, from grid row filled on.
  int TransferWhole(grid::SheetGrid& grid, int filled, int stopRow);
  // The used range cell by cell; mode 2 brings merged areas along.
  int TransferCellByCell(grid::SheetGrid& grid, int mode);

 private:
  // displayed: the text as the sheet shows it; otherwise the cell's value,
  // where a date still reads as a date.
  std::string ValueText(int row, int col, bool displayed) {
    const Cell* cell = sheet_.Find(row, col);
    if (!cell || cell->type == CellType::Empty) return std::string();
    // Dates are formatted as dates even when raw values are asked for.
    return WithoutBreaks(formatter_.Text(*cell, displayed || formatter_.IsDate(*cell)));
  }
  void Progress(int line) const {
    if (hooks_.progressText)
      hooks_.progressText(std::to_string(number_) + "번쉬트:" + std::to_string(line) + "/" + std::to_string(rows) +
                          "개의 처리중...");
    if (hooks_.progressPosition) hooks_.progressPosition(line);
  }

  const Sheet& sheet_;
  const std::optional<Range> used_;
  CellFormatter formatter_;
  int number_;
  const ExcelSession::Hooks& hooks_;
};

int SheetReading::Scan(grid::SheetGrid& grid, std::string_view stopText, int& stopRow) {
  grid.Clear();
  grid.SetColCount(1);
  grid.SetRowCount(2);
  // A leading number in the stop text stops the scan at that row; a number at or past the row
  // count is halved, so 50 on a 40-row sheet stops at row 20. With no number the scan stops at the
  // first row whose joined texts contain the stop text.
  int k = static_cast<int>(text::LeadingNumber(stopText));
  if (k >= rows) k = rows / 2;
  if (hooks_.progressRange) hooks_.progressRange(rows);
  if (hooks_.showProgress) hooks_.showProgress();
  MergesByRow merges(sheet_.merges);
  int filled = 0;
  for (int i = 1; i <= rows; ++i) {
    const int r = i - 1;  // grid row and sheet row alike: the scan starts at A1
    merges.MoveTo(r);
    // A merged area is met first at its top-left cell.
    for (const Range* m : merges.Starting()) {
      // Areas starting at or past the used width are left out.
      if (m->firstCol >= columns) continue;
      // The grid grows to the area's last row before merging, so the area fits.
      if (grid.RowCount() < m->lastRow + 1) grid.SetRowCount(m->lastRow + 1);
      grid.MergeCells(m->firstCol, m->firstRow, m->Cols(), m->Rows());
    }
    std::string joined;
    const int n = std::min(columns, sheet_.ColCountOf(r));
    for (int col = 0; col < n; ++col) {
      // The columns of a wider merged area after its first are passed over.
      if (const Range* m = merges.At(col); m && m->firstCol < col) continue;
      const std::string v = ValueText(r, col, false);
      if (v.empty()) continue;
      // Grid row filled equals r, since filled grows by one per sheet row.
      grid.SetCells(col, filled, v);
      joined += v;
    }
    // Grid columns keep step with the sheet's; an area running past the
    // last column widens the grid.
    int c = columns;
    for (const auto& [first, m] : merges.Covering())
      if (first < columns) c = std::max(c, m->lastCol + 1);
    if (grid.ColCount() < c) grid.SetColCount(c);
    ++filled;
    // Progress is reported only for rows holding cells, and for the last row.
    if (n > 0 || i == rows) Progress(i);
    if (grid.RowCount() < filled) grid.SetRowCount(filled);
    if ((k > 0 && i == k) || (k == 0 && joined.find(stopText) != std::string::npos)) {
      stopRow = i;
      break;
    }
  }
  return filled;
}

int SheetReading::TransferWhole(grid::SheetGrid& grid, int filled, int stopRow) {
  int firstRow, firstCol, lastRow, lastCol;
  // Without a stop row the grid is cut to one column and two rows and the whole used range is
  // read; after a stop the rows from the stop row to the used height are read, from column A.
  if (stopRow < 0) {
    grid.SetColCount(1);
    grid.SetRowCount(2);
    if (hooks_.showProgress) hooks_.showProgress();
    firstRow = used_ ? used_->firstRow : 0;
    firstCol = used_ ? used_->firstCol : 0;
    lastRow = used_ ? used_->lastRow : -1;
    lastCol = used_ ? used_->lastCol : -1;
  } else {
    firstRow = stopRow;  // the row after the scanned ones (0-based)
    firstCol = 0;
    lastRow = rows - 1;
    lastCol = columns - 1;
  }
  const int fields = lastCol - firstCol + 1;
  const int count = std::max(0, lastRow - firstRow + 1);
  if (count > 0 && fields > 0) {
    // Every field of the range is written: what the grid kept stays nowhere in it.
    for (int g = filled; g < std::min(filled + count, 2); ++g) grid.SetCells(0, g, "");
    if (grid.ColCount() < fields) grid.SetColCount(fields);
  }
  // Sheet row r goes to grid row filled + r − firstRow: after a stop at row 5 with five rows
  // filled, 0-based sheet row 5 lands at grid row 5.
  for (int r = firstRow; r <= lastRow && r < sheet_.RowCount(); ++r) {
    const int n = std::min(sheet_.ColCountOf(r), lastCol + 1);
    for (int col = firstCol; col < n; ++col) {
      const std::string v = ValueText(r, col, true);
      if (!v.empty()) grid.SetCells(col - firstCol, filled + r - firstRow, v);
    }
    if (n > firstCol) Progress(filled + r - firstRow + 1);
  }
  filled += count;
  if (count > 0) Progress(filled);
  // The row count is set to exactly filled, cutting rows left over from before.
  grid.SetRowCount(filled);
  return filled;
}

int SheetReading::TransferCellByCell(grid::SheetGrid& grid, int mode) {
  grid.Clear();
  grid.SetColCount(1);
  // The grid gets one row per used row from the start, merged areas included.
  grid.SetRowCount(rows);
  if (hooks_.showProgress) hooks_.showProgress();
  if (!used_) return 0;
  if (mode == 2) {
    // Each area where its top-left cell is met, row by row: the used range
    // holds them all.
    std::vector<const Range*> merges;
    for (const auto& m : sheet_.merges) merges.push_back(&m);
    std::stable_sort(merges.begin(), merges.end(), [](const Range* a, const Range* b) {
      return a->firstRow != b->firstRow ? a->firstRow < b->firstRow : a->firstCol < b->firstCol;
    });
    for (const Range* m : merges) {
      const int col = m->firstCol - used_->firstCol, row = m->firstRow - used_->firstRow;
      const grid::GridRect full = grid.FullCell(col, row);
      // An area whose top-left cell already lies inside an earlier merge is not merged again.
      if (full.left == full.right && full.top == full.bottom) grid.MergeCells(col, row, m->Cols(), m->Rows());
    }
  }
  for (int q = 1; q <= rows; ++q) {
    const int row = used_->firstRow + q - 1;
    if (row >= sheet_.RowCount()) break;
    const int n = std::min(sheet_.ColCountOf(row), used_->lastCol + 1);
    for (int col = used_->firstCol; col < n; ++col) {
      // Raw values here: a date arrives as its serial number.
      const Cell* cell = sheet_.Find(row, col);
      const std::string v = cell->type == CellType::Empty ? std::string() : WithoutBreaks(formatter_.Text(*cell, false));
      if (!v.empty()) grid.SetCells(col - used_->firstCol, q - 1, v);
    }
    if (n > used_->firstCol) Progress(q);
  }
  // The grid widens to the used width only when the sheet has rows.
  if (rows > 0 && grid.ColCount() < columns) grid.SetColCount(columns);
  Progress(rows);
  if (hooks_.progressPosition) hooks_.progressPosition(0);
  return rows;
}

}  // namespace

int ExcelSession::ImportSheet(grid::SheetGrid& grid, const fs::path& path, int sheetNumber, std::string_view stopText) {
  std::error_code ec;
  // A missing file returns -1 before anything opens.
  if (!fs::exists(path, ec)) return -1;
  // An open workbook is read as it is, whatever path is given.
  if (!IsOpen()) {
    const int chosen = OpenWorkbook(path.string(), sheetNumber);
    if (!IsOpen()) return -1;
    if (chosen > 0) sheetNumber = chosen;
  }
  auto& wb = *workbook_;
  // A sheet number of 0 or less reads the active sheet.
  if (sheetNumber >= 1) {
    if (static_cast<int>(wb.sheets.size()) < sheetNumber) return -1;
    wb.activeSheet = sheetNumber - 1;
  }
  const int number = sheetNumber >= 1 ? sheetNumber : wb.activeSheet + 1;
  SheetReading reading(wb, ActiveSheet(), number, hooks);
  // A sheet too large for a grid is refused before the grid changes.
  try {
    // The scan shows dates as dates, the whole transfer every number as shown.
    const bool displayed = !stopText.empty() || options_.transferMode == 0;
    const bool merges = !stopText.empty() || options_.transferMode == 2;
    CheckImportSize(wb, ActiveSheet(), {reading.rows, reading.columns, reading.Used(), displayed, merges},
                    importLimits);
  } catch (const WorkbookError& e) {
    prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return -1;
  }
  // Sheet rows of the scan and the partial transfer count from A1; the whole
  // transfer and the cell-by-cell reading from the used range's corner.
  int filled = 0;
  int stopRow = -1;
  // With a stop text, mode 0 goes on after the scanned rows; the other modes clear the grid and
  // read again from the used range.
  if (!stopText.empty()) filled = reading.Scan(grid, stopText, stopRow);
  if (options_.transferMode == 0) return reading.TransferWhole(grid, filled, stopRow);
  return reading.TransferCellByCell(grid, options_.transferMode);
}

}  // namespace kestrova::workbook
