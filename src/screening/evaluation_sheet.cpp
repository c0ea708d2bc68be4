/*
 * Builds the evaluation sheet from the template, fills it for one applicant, and chooses the cell
 * editors and key handling. BuildEvaluationSheet imports the template into s.evaluation.
 * LayOutEvaluationSheet then copies item labels into merged rows, locates the value and print-flag
 * columns, colours and empties each item block, hides the blocks whose item is not checked for the
 * field, and sets the column widths. ShowApplicant empties the values, loads the applicant's
 * record file into s.scratch and copies it in row by row, matching rows by RecordKey rather than
 * by position. When automatic data is on, it then writes the list facts and runs the calculation.
 * The editor and Enter-key functions read the input kind from s.docForm column 3 for the same row.
 */
#include "screening/evaluation_sheet.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_map>

#include "app/workspace.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "screening/sheet_calculation.h"
#include "text/atomic_file.h"
#include "text/dates.h"
#include "text/strings.h"
#include "workbook/grid_import.h"

namespace kestrova::screening {
namespace fs = std::filesystem;
using text::Contains;
using text::StartsWith;

namespace {

// The first `count` characters of a UTF-8 text.
std::string_view FirstCharacters(std::string_view s, int count) {
  // Only lead bytes are counted; UTF-8 continuation bytes (10xxxxxx) are skipped, so a multi-byte
  // character is never cut. "홍길동" with count 2 gives its first 6 bytes, count 0 gives an empty
  // view, and a shorter text is returned whole.
  int seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return s.substr(0, i);
    ++seen;
  }
  return s;
}

// The character at a 1-based position, or empty.
std::string_view CharacterAt(std::string_view s, int position) {
  // Example: position 2 of "AB가" takes the head "A", the rest "B가", and returns "B"; positions
  // past the end give an empty view.
  if (position < 1) return {};
  const std::string_view head = FirstCharacters(s, position - 1);
  const std::string_view rest = s.substr(head.size());
  return FirstCharacters(rest, 1);
}

void ResetSheet(grid::SheetGrid& sheet) {
  // The whole grid is replaced, so merges, colours, widths and hidden rows of the previous build
  // go with it.
  sheet = grid::SheetGrid(2, 2);
  sheet.SetDefaultRowHeight(kSheetRowHeight);
}

// Each row of a vertically merged item block gets the block's label, so that
// the row says by itself which item it belongs to (in memory and in the
// record file saved from it).
void SpreadItemLabels(grid::SheetGrid& sheet) {
  for (int r = 1; r < sheet.RowCount(); ++r) {
    // Only empty column-1 cells are filled, from the top of their merged block; cells that have
    // their own text keep it.
    if (!sheet.CellView(1, r).empty()) continue;
    const std::string_view label = RowLabel(sheet, 1, r);
    if (!label.empty()) sheet.SetCells(1, r, std::string(label));
  }
}

// The row of each label of the field sheet's column 1 (the first one, letter
// case ignored).
std::unordered_map<std::string, int> FieldLabelRows(const grid::SheetGrid& fields) {
  std::unordered_map<std::string, int> rows;
  // emplace keeps the first row for a lowercased label, so a duplicate label further down is never
  // consulted; row 0 is included and is excluded by the caller.
  for (int r = 0; r < fields.RowCount(); ++r) rows.emplace(text::AsciiLower(fields.CellView(1, r)), r);
  return rows;
}

int AgeRow(const grid::SheetGrid& sheet) {
  for (int r = 0; r < sheet.RowCount(); ++r)
    if (sheet.CellView(1, r) == kAgeRowLabel) return r;
  // The label must match exactly; with no such row the fixed default row is used.
  return kDefaultAgeRow;
}

bool IsMultiEntryItem(std::string_view label) {
  return Contains(label, "응시요건자격") || Contains(label, "경력") || Contains(label, "학력");
}

// Colours, empties and merges the rows of one item block.
void LayOutBlock(grid::SheetGrid& sheet, const SheetColumns& cols, int first, int last, grid::Color colour) {
  const bool several = last > first;
  for (int r = first; r <= last; ++r) {
    sheet.SetColors(1, r, colour);
    sheet.SetColors(2, r, colour);
    for (int c = 3; c < cols.valueEnd; ++c) {
      sheet.SetCells(c, r, "");
      sheet.SetColors(c, r, colour);
    }
    // A missing or non-numeric entry count counts as 0, so only rows whose count is 2 or more keep
    // separate value cells.
    if (cols.entryCount >= 0 && ParseWholeInteger(sheet.CellView(cols.entryCount, r)).value_or(0) <= 1) {
      const int right = std::min(kMergedValueLast, sheet.ColCount() - 1);
      // The merge needs at least two columns: with right equal to kMergedValueFirst nothing is
      // merged, but that cell is still greyed.
      if (right > kMergedValueFirst) sheet.MergeCells(kMergedValueFirst, r, right - kMergedValueFirst + 1, 1);
      if (right >= kMergedValueFirst) sheet.SetColors(kMergedValueFirst, r, kLightGrey);
    }
    // The verdict colour on column 3 applies only inside blocks of two or more rows.
    if (several && (Contains(sheet.CellView(2, r), "적합") || Contains(sheet.CellView(1, r), "최종 평가 결과")))
      sheet.SetColors(3, r, kVerdictYellow);
  }
}

void FinishColumns(grid::SheetGrid& sheet, int hiddenMultiEntry) {
  // Value columns are hidden only once three or more multi-entry items were hidden for the field.
  if (hiddenMultiEntry >= 3)
    for (int c = kMergedValueFirst; c < sheet.ColCount(); ++c)
      if (Contains(sheet.CellView(c, 0), kValueHeaderWord)) sheet.SetColWidths(c, 0);
  // Column 0 is hidden, columns 0..2 are fixed, and column 3 is doubled from its autosized width.
  sheet.SetColWidths(0, 0);
  sheet.SetFixedCols(3);
  if (sheet.ColCount() > 3) sheet.SetColWidths(3, sheet.ColWidths(3) * 2);
  // This test needs the exact header, whereas FindSheetColumns accepts any header containing it.
  for (int c = 0; c < sheet.ColCount(); ++c)
    if (sheet.CellView(c, 0) == kPrintFlagHeader) sheet.SetColWidths(c, 0);
}

void FitShownValueColumns(grid::SheetGrid& sheet, const SheetColumns& cols, const grid::SheetGrid::TextMeasure& measure) {
  // Columns that were hidden or are the print flag keep their width; column 3 gets a fixed width
  // after this loop.
  for (int c = 4; c < sheet.ColCount(); ++c) {
    if (c == cols.printFlag || sheet.ColWidths(c) == 0) continue;
    sheet.AutoSizeCol(c, measure, 20);
  }
  if (sheet.ColCount() > 3) sheet.SetColWidths(3, kRecordValueWidth);
}

// Reads a record file; false (the user told) when it cannot be read.
bool LoadRecord(grid::SheetGrid& record, const fs::path& file, app::Prompter& prompter) {
  try {
    // The file is read into a temporary grid, so a failed read leaves the target grid untouched.
    grid::SheetGrid loaded(2, 2);
    loaded.LoadFromCSV(file);
    record = std::move(loaded);
    return true;
  } catch (const std::exception& e) {
    prompter.Message(std::string("평가 자료를 읽을 수 없습니다: ") + file.filename().string() + "\n" + e.what(), "확인",
                     app::Prompter::Icon::Warning);
    return false;
  }
}

std::vector<std::string> SplitChoices(std::string_view inputKind) {
  // An empty choice always comes first: "combobox_A^B" gives {"", "A", "B"}, and a kind without
  // "_" or with nothing after it gives {""}.
  std::vector<std::string> items{""};
  const std::size_t underscore = inputKind.find('_');
  std::string_view rest = underscore == std::string_view::npos ? std::string_view() : inputKind.substr(underscore + 1);
  if (rest.empty()) return items;
  for (;;) {
    const std::size_t caret = rest.find('^');
    items.emplace_back(rest.substr(0, caret));
    if (caret == std::string_view::npos) break;
    rest.remove_prefix(caret + 1);
  }
  return items;
}

// A date cell of eight characters without "-" is written as YYYY-MM-DD when
// that is a date.
void SplitEightDigitDate(grid::SheetGrid& sheet, int col, int row) {
  std::string text = sheet.Cells(col, row);
  // The split text is kept only when it parses as a date; otherwise the cell stays as typed.
  if (!text::SplitEightCharacters(text)) return;
  if (text::ParseDate(text)) sheet.SetCells(col, row, text);
}

}  // namespace

// --- reading the sheet --------------------------------------------------------------

std::string_view RowLabel(const grid::SheetGrid& sheet, int col, int row) {
  // A cell with its own text is its label; an empty cell takes the text of its merged block's top
  // row, but only when the block starts in this column.
  const std::string_view own = sheet.CellView(col, row);
  if (!own.empty()) return own;
  const grid::GridRect block = sheet.FullCell(col, row);
  if (block.left != col || block.top == row) return own;
  return sheet.CellView(col, block.top);
}

// Blanks are removed and ASCII is lowercased, so item "학 력" with sub-item "학교명" gives "학력_학교명",
// whatever rows they sit in.
std::string RecordKey(const grid::SheetGrid& sheet, int row) {
  std::string key = text::RemoveBlanks(RowLabel(sheet, 1, row));
  key += '_';
  key += text::RemoveBlanks(RowLabel(sheet, 2, row));
  return text::AsciiLower(key);
}

SheetColumns FindSheetColumns(const grid::SheetGrid& sheet) {
  SheetColumns cols;
  // The first column whose header contains the print-flag word ends the value columns; without
  // one, valueEnd is the column count.
  for (int c = 0; c < sheet.ColCount() && cols.printFlag < 0; ++c)
    if (Contains(sheet.CellView(c, 0), kPrintFlagHeader)) cols.printFlag = c;
  cols.valueEnd = cols.printFlag >= 0 ? cols.printFlag : sheet.ColCount();
  const int last = sheet.ColCount() - 1;
  // The entry count is set only when the last column's header contains the print-flag word; it can
  // then be the same column as printFlag.
  if (last >= 0 && Contains(sheet.CellView(last, 0), kPrintFlagHeader)) cols.entryCount = last;
  return cols;
}

// The test uses the template's header row, not the shown sheet's.
bool IsValueColumn(const grid::SheetGrid& docForm, int col) { return Contains(docForm.CellView(col, 0), kValueHeaderWord); }

// --- building -------------------------------------------------------------------------

SheetBuild BuildEvaluationSheet(Screening& s, int fieldColumn, const fs::path& docFormFile, app::Prompter& prompter,
                                const grid::SheetGrid::TextMeasure& measure) {
  grid::SheetGrid& sheet = s.evaluation;
  // The sheet is reset before the file check, so a missing template leaves an empty 2×2 sheet and
  // a default SheetBuild.
  ResetSheet(sheet);
  if (!text::IsRegularFile(docFormFile)) return {};
  try {
    workbook::XLSImport(sheet, docFormFile, 1, {});
  } catch (const std::exception& e) {
    // A failed import is reset again, so no partial template stays on screen.
    ResetSheet(sheet);
    prompter.Message(e.what(), "확인", app::Prompter::Icon::Warning);
    return {};
  }
  return LayOutEvaluationSheet(sheet, s.fields, fieldColumn, measure);
}

SheetBuild LayOutEvaluationSheet(grid::SheetGrid& sheet, const grid::SheetGrid& fields, int fieldColumn,
                                 const grid::SheetGrid::TextMeasure& measure) {
  SheetBuild build;
  build.built = true;
  sheet.AutoSizeColumns(true, 20, measure);
  SpreadItemLabels(sheet);
  const SheetColumns cols = FindSheetColumns(sheet);
  const int ageRow = AgeRow(sheet);
  const auto labelRows = FieldLabelRows(fields);
  // Blocks above the age row's block stay white; from that block on, colours alternate starting
  // with white: the age block white, the next aqua, the next white.
  bool alternating = false;  // from the age row's block on
  bool aqua = false;
  for (int first = 1; first < sheet.RowCount();) {
    // The block spans the merged column-1 cell; an unmerged row gives a block of one row.
    const int last = std::clamp(sheet.FullCell(1, first).bottom, first, sheet.RowCount() - 1);
    if (first <= ageRow && ageRow <= last) {
      alternating = true;
      aqua = false;
    }
    LayOutBlock(sheet, cols, first, last, alternating && aqua ? kAqua : kWhite);
    if (alternating) aqua = !aqua;

    const std::string_view label = sheet.CellView(1, first);
    const auto found = labelRows.find(text::AsciiLower(label));
    // A block is hidden only when its label is found in the field sheet below row 0 and that
    // field's check box is anything other than checked.
    if (found != labelRows.end() && found->second != 0 && fields.GetCheckBoxState(fieldColumn, found->second) != true) {
      for (int r = first; r <= last; ++r) sheet.SetRowHeights(r, 0);
      build.hiddenRows += last - first + 1;
      // The count of hidden multi-entry items decides in FinishColumns whether the value columns
      // are hidden.
      if (IsMultiEntryItem(label)) ++build.hiddenMultiEntry;
    }
    first = last + 1;
  }
  FinishColumns(sheet, build.hiddenMultiEntry);
  return build;
}

// --- one applicant ----------------------------------------------------------------------

void EmptyValueCells(grid::SheetGrid& sheet) {
  const SheetColumns cols = FindSheetColumns(sheet);
  // Labels, input kinds and the columns from the print flag on are left intact.
  for (int r = 1; r < sheet.RowCount(); ++r)
    for (int c = 3; c < cols.valueEnd; ++c)
      if (!sheet.CellView(c, r).empty()) sheet.SetCells(c, r, "");
}

int FillFromRecord(grid::SheetGrid& sheet, const grid::SheetGrid& record) {
  std::unordered_map<std::string, int> recordRows;
  // Record row 0 is mapped as well and then skipped, so header rows never fill the sheet.
  for (int r = 0; r < record.RowCount(); ++r) recordRows.emplace(RecordKey(record, r), r);
  const SheetColumns cols = FindSheetColumns(sheet);
  int filled = 0;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const std::string key = RecordKey(sheet, r);
    const auto found = recordRows.find(key);
    if (found == recordRows.end() || found->second == 0) continue;
    const bool mail = Contains(key, "전자우편");
    for (int c = 3; c < cols.valueEnd; ++c) {
      std::string_view value = record.CellView(c, found->second);
      if (mail && Contains(value, "EMAIL,")) value.remove_prefix(value.find(',') + 1);
      // Every value column is overwritten, including with empty text, so the row matches the
      // record exactly.
      sheet.SetCells(c, r, value);
    }
    ++filled;
  }
  return filled;
}

int SexDigit(std::string_view number, const grid::SheetGrid& numberLayout) {
  // A non-digit or missing character gives 0 and an empty suffix; digits above 3 are capped at 3,
  // so '5' gives "(양성)".
  const std::string_view digit = CharacterAt(number, SexDigitPosition(numberLayout));
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return 0;
  return std::min(digit[0] - '0', 3);
}

std::string_view SexSuffix(int digit) {
  switch (digit) {
    case 1: return "(남성)";
    case 2: return "(여성)";
    case 3: return "(양성)";
    default: return "";
  }
}

void FillApplicantFacts(Screening& s, int row) {
  const grid::SheetGrid& list = s.applicants;
  grid::SheetGrid& sheet = s.evaluation;
  const RosterColumnMap& m = s.columnMap;
  // The facts end at the age row, wherever the template puts it.
  int end = 9;
  // Only rows 1..8 are searched; without a "나이" row, facts may go into rows up to 8.
  for (int r = 1; r < 9; ++r)
    if (Contains(RowLabel(sheet, 1, r), "나이")) {
      end = r;
      break;
    }
  auto put = [&](int r, std::string_view value) {
    if (r < end && r < sheet.RowCount() && sheet.ColCount() > 3) sheet.SetCells(3, r, value);
  };
  const std::string number = list.Cells(1, row);
  // The field code is written together with a sex suffix taken from the applicant number.
  if (m.fieldCode > 0)
    put(1, list.Cells(m.fieldCode, row) + std::string(SexSuffix(SexDigit(number, s.numberLayout))));
  put(2, number);
  put(3, list.CellView(2, row));
  if (m.birthDate > 0 || m.residentNumber > 0) {
    std::string birth = m.birthDate > 0 ? list.Cells(m.birthDate, row) : std::string();
    // The birth date column takes precedence; when it is empty, the first six characters of the
    // resident number are used instead.
    if (birth.empty() && m.residentNumber > 0) birth = FirstCharacters(list.CellView(m.residentNumber, row), 6);
    put(4, text::ExpandBirthDate(birth));
  }
  // Rows 5..8 receive sex, applied sex, mobile number and grade; a missing column (0 or less)
  // leaves its row as it was.
  const int facts[] = {m.sex, m.appliedSex, m.mobile, m.grade};
  for (int i = 0; i < 4; ++i)
    if (facts[i] > 0) put(5 + i, list.CellView(facts[i], row));
}

bool ShowApplicant(Screening& s, int row, const ShowOptions& options, app::Prompter& prompter,
                   const grid::SheetGrid::TextMeasure& measure) {
  grid::SheetGrid& sheet = s.evaluation;
  // The values are cleared first, so an applicant without a record shows a blank sheet and never
  // the previous one.
  EmptyValueCells(sheet);
  bool shown = false;
  const std::string number = s.applicants.Cells(1, row);
  if (!options.fieldDir.empty()) {
    std::error_code ec;
    // The folder is made even when no record exists; a failure is ignored here.
    fs::create_directories(options.fieldDir, ec);
    // A number that cannot name a file has no record.
    const fs::path file = options.fieldDir / (number + ".csv");
    // The name check comes first, so an unusable number is treated as having no record; s.scratch
    // serves as the buffer.
    if (app::IsSafeFileName(number) && text::IsRegularFile(file) && LoadRecord(s.scratch, file, prompter)) {
      FillFromRecord(sheet, s.scratch);
      FitShownValueColumns(sheet, FindSheetColumns(sheet), measure);
      shown = true;
    }
  }
  // Facts and calculation run even without a record, and they overwrite what the record put in
  // those cells.
  if (options.autoData) {
    FillApplicantFacts(s, row);
    CalculateSheet(s, options.examYear);
  }
  // The result tells only whether a record was loaded, not whether facts were written.
  return shown;
}

// --- editors and keys -----------------------------------------------------------------------

std::vector<std::string> FieldCertificates(const Screening& s) {
  std::vector<std::string> names;
  // In the field sheet, field i sits in column i+2.
  const int col = s.field + 2;
  if (s.field < 0 || col >= s.fields.ColCount()) return names;
  const SectionRows sections = FindSectionRows(s.fields);
  if (sections.certificate < 0) return names;
  // Every row below the certificate section is returned, empty ones included, in row order.
  for (int r = sections.certificate + 1; r < s.fields.RowCount(); ++r) names.push_back(s.fields.Cells(col, r));
  return names;
}

EditorChoice ChooseEditor(const Screening& s, grid::SheetGrid& sheet, int col, int row, bool calendar) {
  EditorChoice choice;
  // Only value columns of the template get an editor, and only cells that are not merged across
  // columns.
  if (!IsValueColumn(s.docForm, col)) return choice;
  const grid::GridRect cell = sheet.FullCell(col, row);
  if (cell.left != cell.right) return choice;
  const std::string_view item = RowLabel(s.docForm, 1, row);
  const std::string_view sub = RowLabel(s.docForm, 2, row);
  const std::string_view inputKind = s.docForm.CellView(3, row);
  // The licence-kind rows are tested first and take the field's certificate list, whatever their
  // input kind says.
  if (Contains(item, "응시요건") && Contains(item, "면허") && Contains(sub, "종류")) {
    choice.kind = EditorKind::List;
    choice.items = FieldCertificates(s);
  } else if (Contains(inputKind, "combobox_OX")) {
    choice.kind = EditorKind::List;
    choice.items = {"", "O", "X"};
  } else if (Contains(inputKind, "datetime")) {
    // An eight-digit date is normalised before any editor opens; the calendar flag then chooses
    // between a date editor and plain text.
    SplitEightDigitDate(sheet, col, row);
    choice.kind = calendar ? EditorKind::Date : EditorKind::Text;
  } else if (StartsWith(inputKind, "combobox_")) {
    choice.kind = EditorKind::List;
    choice.items = SplitChoices(inputKind);
  }
  // Any other cell returns the default choice.
  return choice;
}

int NextShownRow(const grid::SheetGrid& g, int row) {
  // Rows of height 0 are the hidden blocks; when no shown row follows, the row stays the same.
  for (int r = row + 1; r < g.RowCount(); ++r)
    if (g.RowHeights(r) > 0) return r;
  return row;
}

void EvaluationEnterKey(Screening& s, grid::SheetGrid& target, app::Prompter& prompter) {
  grid::SheetGrid& sheet = s.evaluation;
  const int col = sheet.Col();
  const int row = sheet.Row();
  const bool inside = col >= 0 && row >= 0 && col < sheet.ColCount() && row < sheet.RowCount();
  // Only value columns whose template input kind contains "datetime" are checked as dates.
  if (inside && IsValueColumn(s.docForm, col) && Contains(s.docForm.CellView(3, row), "datetime")) {
    std::string typed = sheet.Cells(col, row);
    const bool empty = typed.empty();
    // The cell takes the colour of the last column in the same row, which removes any earlier
    // marking.
    sheet.SetColors(col, row, sheet.Colors(sheet.ColCount() - 1, row));
    // A repairable date is rewritten in the standard format; an empty cell passes silently, and
    // other text stays as typed after the warning.
    if (const auto date = text::ParseDateWithRepair(typed)) {
      sheet.SetCells(col, row, text::FormatDate(*date));
    } else if (!empty) {
      prompter.Message(kNotADateMessage, "확인", app::Prompter::Icon::Warning);
    }
  }
  // The target grid moves to its next shown row whatever happened above, and its selection
  // collapses to that single cell.
  const int next = NextShownRow(target, target.Row());
  target.SetRow(next);
  target.SetSelection({target.Col(), next, target.Col(), next});
}

std::string_view SheetHint(const grid::SheetGrid& sheet, int row) {
  // The department hint is shown only for rows whose sub-item begins with "학과".
  return StartsWith(RowLabel(sheet, 2, row), "학과") ? kDepartmentHint : std::string_view();
}

}  // namespace kestrova::screening
