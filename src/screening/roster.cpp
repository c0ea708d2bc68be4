/*
 * Implements the roster page: a chosen file is read into a preview, its headed columns become the
 * roster, and saving writes the column options, the roster and the number layout before processing
 * the roster. Processing inserts column 0 for the field code when it is missing, matches each
 * column to its stored option row by header text to restore widths and header colours, then builds
 * each applicant's code from the field digits of its number and its field values. The distinct
 * codes, compared without ASCII case and sorted, become s.fieldList and the code columns of the
 * field sheet, filled from the stored field sheet loaded into s.scratch. s.rosterTag is 0 while
 * the roster has no codes and becomes 1 only when processing completes.
 */
#include "screening/roster.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/workspace.h"
#include "screening/field_sheet.h"
#include "text/atomic_file.h"
#include "text/encoding.h"
#include "workbook/excel_session.h"
#include "workbook/grid_import.h"

namespace kestrova::screening {
namespace fs = std::filesystem;

namespace {

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
bool StartsWith(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// Only ASCII letters change; bytes of multi-byte characters are all 0x80 or above and pass through
// unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The key used to compare field codes without case; "03-A" and "03-a" give the same key.
std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Progress of a loop over many rows: the bar moves (and the windows repaint)
// every so many rows, not at every row.
constexpr int kProgressEvery = 512;

// Control characters would be invisible in a message.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    // Only C0 controls and DEL become '?'; bytes from 0x80 up are kept, so Korean text stays
    // readable.
    if (c < 0x20 || c == 0x7F) ch = '?';
  }
  return out;
}

void InsertCodeColumn(grid::SheetGrid& roster) {
  const int cols = roster.ColCount();
  std::vector<int> widths;
  // Widths are taken before the column count grows, so old column c's width can be given to column
  // c+1 after the shift.
  for (int c = 0; c < cols; ++c) widths.push_back(roster.ColWidths(c));
  roster.SetColCount(cols + 1);
  for (int r = 0; r < roster.RowCount(); ++r) {
    std::vector<std::string> items = roster.Rows(r).Items();
    // After SetColCount each row has one empty item at the end; dropping it before inserting at
    // the front keeps the row at cols + 1 items.
    items.pop_back();  // the new, still empty last column
    items.insert(items.begin(), std::string());
    roster.SetRows(r, items);
  }
  // Cell attributes (the header colours of an earlier run) are set again
  // after the insertion; stale ones must not stay on the shifted columns.
  for (int c = 0; c <= cols; ++c) {
    roster.SetFontColors(c, 0, std::nullopt);
    // Column 0's width is left alone here; ProcessRoster sets it to kCodeColumnWidth afterwards.
    if (c > 0) roster.SetColWidths(c, widths[static_cast<std::size_t>(c - 1)]);
  }
  roster.SetCells(0, 0, kFieldCodeHeader);
}

// The stored options by header text: width and field flag.
std::unordered_map<std::string, int> OptionRowsByHeader(const grid::SheetGrid& options) {
  std::unordered_map<std::string, int> rows;
  for (int r = 0; r < options.RowCount(); ++r) {
    std::string header = options.Cells(0, r);
    // Empty headers are skipped, and for a repeated header emplace keeps its first row.
    if (!header.empty()) rows.emplace(std::move(header), r);
  }
  return rows;
}

void ReportUnsafeCodes(const std::vector<std::pair<std::string, int>>& unsafe, app::Prompter& prompter) {
  if (unsafe.empty()) return;
  std::string text = "다음 채용분야 코드는 폴더 이름으로 쓸 수 없습니다.\n명렬의 응시번호와 분야 값을 고친 뒤 다시 저장하세요.\n";
  constexpr std::size_t kShown = 10;
  // At most ten codes are listed; with 13 unsafe codes the message shows ten lines and then "외
  // 3개".
  for (std::size_t i = 0; i < unsafe.size() && i < kShown; ++i)
    text += "\n" + std::to_string(unsafe[i].second) + "행: \"" + Printable(unsafe[i].first) + "\"";
  if (unsafe.size() > kShown) text += "\n외 " + std::to_string(unsafe.size() - kShown) + "개";
  prompter.Message(text, "확인", app::Prompter::Icon::Warning);
}

// Loads a CSV file into a grid; false (and the user told) when it cannot be read.
bool LoadCsv(grid::SheetGrid& g, const fs::path& file, app::Prompter& prompter) {
  try {
    g.LoadFromCSV(file);
    return true;
  } catch (const std::exception& e) {
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return false;
  }
}

}  // namespace

// Only spaces and tabs are trimmed and a single sign is allowed: " +42 " gives 42, while "4 2",
// "-" and "1.0" give nothing.
std::optional<int> ParseWholeInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The check runs in long long after every digit, so the value never overflows; any magnitude
    // above INT_MAX, including 2147483648 for "-2147483648", gives nothing.
    if (value > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(negative ? -value : value);
}

// The column and row are ignored; a header of two Korean letters is 4 code-page bytes, giving 4 *
// 7 + 8 = 36.
int ApproxTextWidth(std::string_view text, int, int) { return static_cast<int>(text::Cp949Length(text)) * 7 + 8; }

// --- number layout ------------------------------------------------------------

void ResetNumberLayout(grid::SheetGrid& layout) {
  layout.Clear();
  layout.SetColCount(3);
  layout.SetRowCount(6);
  layout.SetFixedRows(1);
  layout.SetFixedCols(1);
  layout.SetRows(0, {"응시번호부여", "시작", "자리수"});
  const char* labels[] = {"시도분류", "계급", "성별", "선발분야", "접수번호"};
  // Labels fill column 0 of rows 1 to 5, so "성별" lands on row 3 and "선발분야" on row 4, the rows
  // kSexLayoutRow and kFieldLayoutRow read.
  for (int r = 1; r <= 5; ++r) layout.SetCells(0, r, labels[r - 1]);
}

DigitSpan FieldDigitSpan(const grid::SheetGrid& layout) {
  DigitSpan span;
  const auto start = ParseWholeInteger(layout.CellView(1, kFieldLayoutRow));
  const auto length = ParseWholeInteger(layout.CellView(2, kFieldLayoutRow));
  // Each value falls back on its own: start "3" with length "x" gives {3, 2}.
  span.start = start && *start >= 1 ? *start : 6;
  span.length = length && *length >= 1 ? *length : 2;
  return span;
}

int SexDigitPosition(const grid::SheetGrid& layout) {
  // Unlike FieldDigitSpan there is no fallback; start 4 and length 1 give 5, and two empty cells
  // give 0.
  const int start = ParseWholeInteger(layout.CellView(1, kSexLayoutRow)).value_or(0);
  const int length = ParseWholeInteger(layout.CellView(2, kSexLayoutRow)).value_or(0);
  return start + length;
}

std::string FieldDigits(std::string_view number, DigitSpan span) {
  if (span.start < 1 || span.length < 1) return {};
  std::size_t begin = number.size();
  std::size_t end = number.size();
  int index = 0;  // 1-based position of the character starting at i
  for (std::size_t i = 0; i < number.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so index counts characters and begin and
    // end always fall on character boundaries.
    if ((static_cast<unsigned char>(number[i]) & 0xC0) == 0x80) continue;  // inside a character
    ++index;
    if (index == span.start) begin = i;
    // For "12345678" and span {6, 2}, begin is 5 and the loop stops at byte 7, giving "67"; when
    // the number ends inside the span, end stays at its size and the tail is returned.
    if (index == span.start + span.length) {
      end = i;
      break;
    }
  }
  // No character sits at span.start, for example span {6, 2} on "12345".
  if (begin >= number.size()) return {};
  return std::string(number.substr(begin, end - begin));
}

std::string BuildFieldCode(std::string_view digits, const std::vector<std::string_view>& fieldValues) {
  std::string rest;
  for (std::string_view v : fieldValues) {
    rest += '-';
    rest += v;
  }
  // Only a single empty value ends as a lone "-"; no values leave just the digits, such as "03".
  if (rest == "-") rest = kOpenRecruitmentSuffix;
  return std::string(digits) + rest;
}

bool IsFieldFolderName(std::string_view code) { return app::IsSafeFileName(code); }

// --- columns --------------------------------------------------------------------

bool IsNumberHeader(std::string_view header) { return Contains(header, "응시번호") || Contains(header, "수험번호"); }
bool IsFieldHeader(std::string_view header) { return StartsWith(header, "분야"); }

RosterColumns ClassifyRosterColumns(const grid::SheetGrid& roster, const grid::SheetGrid& options) {
  RosterColumns columns;
  const auto optionRows = OptionRowsByHeader(options);
  for (int c = 1; c < roster.ColCount(); ++c) {
    // Column 0 is the code column and is never classified; a column can be both the number column
    // and a field column.
    const std::string header = roster.Cells(c, 0);
    if (columns.number < 0 && IsNumberHeader(header)) columns.number = c;
    bool field = IsFieldHeader(header);
    if (!field && !header.empty()) {
      const auto it = optionRows.find(header);
      // Column 2 of the option row is the field flag that RebuildColumnOptions writes.
      field = it != optionRows.end() && options.CellView(2, it->second) == "Y";
    }
    if (field) columns.fields.push_back(c);
  }
  return columns;
}

// --- import -----------------------------------------------------------------------

RosterFileKind RosterFileKindFor(const fs::path& file, int filterIndex) {
  std::string upper = file.filename().string();
  for (char& c : upper) c = AsciiUpper(c);
  // An OpenDocument file reads as the workbooks do; its entry comes after
  // the others so that their indexes keep their meaning.
  if (upper.ends_with(".ODS")) return RosterFileKind::Workbook;
  // "XLSX" is tested before "XLS" because it contains it, and name tests come before the filter
  // index: "list.csv.xlsx" reads as a workbook whatever entry was chosen.
  if (Contains(upper, "XLSX") || filterIndex == 2) return RosterFileKind::Workbook;
  if (Contains(upper, "XLS") || filterIndex == 1) return RosterFileKind::LegacyWorkbook;
  if (Contains(upper, "CSV") || filterIndex == 3) return RosterFileKind::Csv;
  // Entry 4 is the ODS entry of kRosterFileFilter; a name with none of the words and no matching
  // entry, such as "명단.txt" with entry 0, is Unknown.
  if (filterIndex == 4) return RosterFileKind::Workbook;
  return RosterFileKind::Unknown;
}

RosterWorkbookImport SessionRosterImport(app::Prompter& prompter) {
  // The prompter is captured by reference, so the returned function must not outlive it; each call
  // opens its own session and closes the workbook before returning.
  return [&prompter](grid::SheetGrid& grid, const fs::path& file) {
    workbook::ExportOptions options;
    options.transferMode = 0;
    workbook::ExcelSession session(prompter, options);
    const int rows = session.ImportSheet(grid, file, 0, "");
    session.CloseWorkbook();
    return rows;
  };
}

bool ReadRosterFile(grid::SheetGrid& preview, const fs::path& file, int filterIndex,
                    const RosterWorkbookImport& importWorkbook, app::Prompter& prompter) {
  if (!text::IsRegularFile(file)) {
    prompter.Message("파일을 찾을 수 없습니다: " + file.string(), "확인", app::Prompter::Icon::Warning);
    return false;
  }
  try {
    switch (RosterFileKindFor(file, filterIndex)) {
      case RosterFileKind::Workbook:
        // The import returns a negative row count when it fails, and the user has already been
        // told.
        return importWorkbook(preview, file) >= 0;
      case RosterFileKind::LegacyWorkbook:
        // Cell formats are imported so that the grid holds the displayed texts, and cell
        // properties are left out.
        workbook::XLSImport(preview, file, 0, {.importCellFormats = true, .importCellProperties = false});
        return true;
      case RosterFileKind::Csv:
        preview.LoadFromCSV(file);
        return true;
      case RosterFileKind::Unknown:
        break;
    }
    // Reached only for Unknown; the readers above either return or throw.
    prompter.Message("읽을 수 없는 파일 형식입니다. XLS, XLSX, ODS 또는 CSV 파일을 선택하세요.", "확인",
                     app::Prompter::Icon::Warning);
  } catch (const std::exception& e) {
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
  }
  return false;
}

void TakeImportedColumns(const grid::SheetGrid& preview, Screening& s) {
  std::vector<int> kept;
  for (int c = 0; c < preview.ColCount(); ++c)
    if (!preview.CellView(c, 0).empty()) kept.push_back(c);
  grid::SheetGrid& roster = s.roster;
  roster.Clear();
  // With no headed column the roster still keeps one column, and each row is set from an empty
  // item list.
  roster.SetColCount(std::max<int>(1, static_cast<int>(kept.size())));
  roster.SetRowCount(preview.RowCount());
  std::vector<std::string> items(kept.size());
  for (int r = 0; r < preview.RowCount(); ++r) {
    for (std::size_t i = 0; i < kept.size(); ++i) items[i] = preview.Cells(kept[i], r);
    roster.SetRows(r, items);
  }
  for (int c = 0; c < roster.ColCount(); ++c) roster.SetColWidths(c, -1);
  // A lone header row is not fixed; the same rule is applied after every reload and processing.
  roster.SetFixedRows(preview.RowCount() > 1 ? 1 : 0);
  roster.SetFixedCols(0);
  s.rosterTag = 0;
}

// --- save and processing ------------------------------------------------------------

RosterFiles RosterFilesFor(const fs::path& appDir, const fs::path& docDataDir, int year) {
  RosterFiles files;
  files.options = appDir / "ini" / kOptionsFileName;
  files.layout = appDir / "ini" / (std::to_string(year) + std::string(kNumberLayoutSuffix));
  // An empty data folder leaves the roster and field-sheet paths empty: SaveRoster then fails
  // after saving the options, and Reload stops early.
  if (!docDataDir.empty()) {
    files.roster = docDataDir / kRosterFileName;
    files.fieldSheet = docDataDir / kFieldSheetFileName;
  }
  return files;
}

void RebuildColumnOptions(Screening& s, const grid::SheetGrid::TextMeasure& measure) {
  grid::SheetGrid& roster = s.roster;
  grid::SheetGrid& options = s.rosterOptions;
  options.Clear();
  options.SetColCount(4);
  options.SetRowCount(roster.ColCount());
  options.SetFixedRows(0);
  options.SetFixedCols(0);
  for (int c = 0; c < roster.ColCount(); ++c) {
    if (c >= 1) roster.AutoSizeCol(c, measure, 4);
    const std::string header = roster.Cells(c, 0);
    // Each option row is header, width, field flag and an empty fourth cell; the flag comes only
    // from a "분야" header, so a "Y" stored earlier for any other header is dropped here.
    options.SetRows(c, {header, std::to_string(roster.ColWidths(c)), IsFieldHeader(header) ? "Y" : "", ""});
  }
}

ProcessResult ProcessRoster(Screening& s, RosterMode mode, const RosterFiles& files, app::Prompter& prompter,
                            const grid::SheetGrid::TextMeasure& measure) {
  ProcessResult result;
  grid::SheetGrid& roster = s.roster;
  // Cleared first so that any early return leaves the roster marked as having no codes.
  s.rosterTag = 0;

  if (mode == RosterMode::Reload) {
    roster = grid::SheetGrid(2, 2);
    ClearToTwoRows(s.applicants);
    ClearToTwoRows(s.records);
    s.fieldList.clear();
    if (files.roster.empty() || !text::IsRegularFile(files.roster)) return result;
    roster.SetDefaultColWidth(kRosterDefaultColWidth);
    if (!LoadCsv(roster, files.roster, prompter)) return result;
    roster.SetFixedRows(roster.RowCount() > 1 ? 1 : 0);
  }

  // The bar spans columns then rows: the column loop steps to c and the row loop to cols + r.
  app::ProgressScope progress(prompter, roster.ColCount() + roster.RowCount(), kProgressCaption);
  // An options file that cannot be read is reported by LoadCsv and replaced by an empty two-row
  // grid, so no widths or flags apply.
  if (text::IsRegularFile(files.options) && !LoadCsv(s.rosterOptions, files.options, prompter)) ClearToTwoRows(s.rosterOptions);

  // A roster saved after processing already carries the code header in column 0 and is not shifted
  // a second time.
  if (roster.CellView(0, 0).find(kFieldCodeHeader) == std::string_view::npos) InsertCodeColumn(roster);

  const RosterColumns columns = ClassifyRosterColumns(roster, s.rosterOptions);
  const auto optionRows = OptionRowsByHeader(s.rosterOptions);
  for (int c = 1; c < roster.ColCount(); ++c) {
    const std::string header = roster.Cells(c, 0);
    if (const auto it = optionRows.find(header); it != optionRows.end()) {
      const int width = ParseWholeInteger(s.rosterOptions.CellView(1, it->second)).value_or(0);
      // A stored width that is empty, not a number, zero or negative leaves the column's current
      // width.
      if (width > 0) roster.SetColWidths(c, width);
    }
    std::optional<grid::Color> color;
    if (std::find(columns.fields.begin(), columns.fields.end(), c) != columns.fields.end()) color = kFieldHeaderColor;
    // Checked after the field test, so a column that is both gets the number colour.
    if (c == columns.number) color = kNumberHeaderColor;
    roster.SetFontColors(c, 0, color);
    progress.Step(c);
  }
  roster.SetColWidths(0, kCodeColumnWidth);
  roster.SetFixedCols(1);
  roster.SetFixedRows(roster.RowCount() > 1 ? 1 : 0);

  // Without field columns the roster keeps its widths and colours, but no codes, field list or
  // field sheet columns are built.
  if (columns.fields.empty()) return result;
  ClearToTwoRows(s.scratch);
  s.scratch.SetColCount(2);
  if (!files.fieldSheet.empty() && text::IsRegularFile(files.fieldSheet) && !LoadCsv(s.scratch, files.fieldSheet, prompter))
    ClearToTwoRows(s.scratch);
  s.fieldList.clear();
  const SectionRows sections = FindSectionRows(s.fields);
  // Without a number column no codes can be cut, so the field list stays empty and the field sheet
  // is not touched.
  if (columns.number < 0) return result;

  // Every applicant's code; the distinct codes (letter case ignored, the
  // first spelling kept) with the first row that gave each.
  const DigitSpan span = FieldDigitSpan(s.numberLayout);
  std::unordered_map<std::string, std::size_t> seen;
  std::vector<std::pair<std::string, int>> distinct;  // code, first row
  std::vector<std::string_view> values(columns.fields.size());
  const int cols = roster.ColCount();
  for (int r = 1; r < roster.RowCount(); ++r) {
    for (std::size_t i = 0; i < columns.fields.size(); ++i) values[i] = roster.CellView(columns.fields[i], r);
    std::string code = BuildFieldCode(FieldDigits(roster.CellView(columns.number, r), span), values);
    // The code's lower-cased form is the key, so the first spelling and its row are kept and later
    // case variants only write their own code in column 0.
    if (seen.emplace(Lowered(code), distinct.size()).second) distinct.emplace_back(code, r);
    roster.SetCells(0, r, code);
    if (r % kProgressEvery == 0) progress.Step(cols + r);
  }
  // The keys are distinct after de-duplication, so the order is fully determined even though
  // std::sort is not stable.
  std::sort(distinct.begin(), distinct.end(),
            [](const auto& a, const auto& b) { return Lowered(a.first) < Lowered(b.first); });

  std::vector<std::pair<std::string, int>> unsafe;
  for (const auto& [code, row] : distinct)
    if (!IsFieldFolderName(code)) unsafe.emplace_back(code, row);

  // The field columns of the field sheet, from the stored sheet's column of
  // the same code (or of the part after the digits).
  grid::SheetGrid& fields = s.fields;
  // The merged certificate and degree rows are split before the column count changes and merged
  // again after all code columns are filled.
  for (const int row : {sections.certificate, sections.degree})
    if (row >= 0) fields.SplitCells(1, row);
  // Columns 0 and 1 stay as they are; code i goes to column i + 2, and columns left over from an
  // earlier, longer list are dropped.
  fields.SetColCount(2 + static_cast<int>(distinct.size()));
  std::unordered_map<std::string, int> scratchColumns;
  // Stored columns are found by their header text, so their position in the stored sheet does not
  // matter; for a repeated header the first column is used.
  for (int c = 1; c < s.scratch.ColCount(); ++c) scratchColumns.emplace(s.scratch.Cells(c, 0), c);
  std::vector<bool> checkRows(static_cast<std::size_t>(fields.RowCount()));
  // Rows are classified once, before any code column is written.
  for (int r = 1; r < fields.RowCount(); ++r) checkRows[static_cast<std::size_t>(r)] = IsCheckBoxRow(fields, r);
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    const std::string& code = distinct[i].first;
    const int col = static_cast<int>(i) + 2;
    s.fieldList.push_back(code);
    fields.SetCells(col, 0, code);
    int source = -1;
    if (const auto it = scratchColumns.find(code); it != scratchColumns.end()) {
      source = it->second;
    } else if (const auto dash = code.find('-'); dash != std::string::npos) {
      if (const auto part = scratchColumns.find(code.substr(dash + 1)); part != scratchColumns.end())
        source = part->second;
    }
    for (int r = 1; r < fields.RowCount(); ++r) {
      const std::string_view text = source >= 0 ? s.scratch.CellView(source, r) : std::string_view();
      if (checkRows[static_cast<std::size_t>(r)]) {
        // Only "Y" checks the box, and the cell's text is cleared; a code with no stored column
        // gets unchecked boxes and empty texts.
        const bool checked = text == "Y";
        fields.SetCells(col, r, "");
        fields.AddCheckBox(col, r, checked);
      } else {
        fields.SetCells(col, r, text);
      }
    }
    fields.AutoSizeCol(col, measure, 24);
  }
  for (const int row : {sections.certificate, sections.degree})
    if (row >= 0 && fields.ColCount() > 2) fields.MergeCells(1, row, fields.ColCount() - 1, 1);
  ApplyFieldSheetLook(fields);
  s.rosterTag = 1;
  result.processed = true;
  // Counts every row below the header, duplicates included; fields counts the distinct codes.
  result.applicants = roster.RowCount() - 1;
  result.fields = static_cast<int>(distinct.size());
  // Reported only after processing completes, so the unsafe codes are already in the field list
  // when the user reads the message.
  ReportUnsafeCodes(unsafe, prompter);
  return result;
}

bool SaveRoster(Screening& s, const RosterFiles& files, app::Prompter& prompter,
                const grid::SheetGrid::TextMeasure& measure) {
  RebuildColumnOptions(s, measure);
  try {
    // The options are written before the roster path is checked, so they stay saved even when the
    // year has not been chosen.
    s.rosterOptions.SaveToCSV(files.options);
    if (files.roster.empty()) throw std::runtime_error("년도를 먼저 선택하세요.");
    s.roster.SaveToCSV(files.roster);
    s.numberLayout.SaveToCSV(files.layout);
  } catch (const std::exception& e) {
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return false;
  }
  bool hasField = false;
  // Only the "분야" prefix is tested, from column 0 on; the rebuilt options carry no other field
  // flag.
  for (int c = 0; c < s.roster.ColCount() && !hasField; ++c) hasField = IsFieldHeader(s.roster.CellView(c, 0));
  if (!hasField) {
    prompter.Message(kNoFieldColumnMessage, "확인", app::Prompter::Icon::Information);
    return true;
  }
  // Processing reports its own problems, so its result does not change the return value; a save
  // that reached this point returns true.
  ProcessRoster(s, RosterMode::Process, files, prompter, measure);
  // The stored field sheet loaded for processing is dropped once the field columns are built.
  ClearToTwoRows(s.scratch);
  return true;
}

}  // namespace kestrova::screening
