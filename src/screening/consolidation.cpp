#include "screening/consolidation.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/workspace.h"
#include "record/digest.h"
#include "screening/evaluation_sheet.h"
#include "text/atomic_file.h"
#include "text/number.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace fs = std::filesystem;
using text::Contains;

namespace {

constexpr int kHeaderRows = 2;
constexpr int kFirstValueColumn = 3;
constexpr int kDefaultAgeColumn = 5;

// One table column: the sheet row it shows and the key records are matched by.
struct TableColumn {
  int sheetRow = 0;
  std::string key;
};

struct TableLayout {
  std::vector<TableColumn> columns;  // table column k + 1
  int ageColumn = kDefaultAgeColumn;  // the identifying columns end here
  int numberColumn = -1;              // the applicant number's column; -1 none
  std::vector<bool> mailColumn;       // by table column
};

std::vector<TableColumn> ShownRows(const grid::SheetGrid& sheet) {
  std::vector<TableColumn> columns;
  // Row 0 is the sheet's own title row ("항목", "세부항목"), not an item.
  for (int r = 1; r < sheet.RowCount(); ++r)
    if (sheet.RowHeights(r) > 0) columns.push_back({r, RecordKey(sheet, r)});
  return columns;
}

TableLayout LayoutFor(const grid::SheetGrid& sheet) {
  TableLayout layout;
  layout.columns = ShownRows(sheet);
  bool ageFound = false;
  layout.mailColumn.assign(layout.columns.size() + 1, false);
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    const int col = static_cast<int>(i) + 1;
    const std::string_view item = RowLabel(sheet, 1, layout.columns[i].sheetRow);
    if (!ageFound && Contains(item, "나이")) {
      layout.ageColumn = col;
      ageFound = true;
    }
    if (layout.numberColumn < 0 && (Contains(item, "응시번호") || Contains(item, "수험번호"))) layout.numberColumn = col;
    layout.mailColumn[static_cast<std::size_t>(col)] = Contains(layout.columns[i].key, "전자우편");
  }
  return layout;
}

std::string_view MailTrimmed(std::string_view value, bool mail) {
  if (mail && Contains(value, "EMAIL,")) value.remove_prefix(value.find(',') + 1);
  return value;
}

// One record as the table reads it.
class RecordReader {
 public:
  explicit RecordReader(const grid::SheetGrid& record) : record_(record) {
    for (int r = record.RowCount() - 1; r >= 1; --r) rows_[RecordKey(record, r)] = r;
    const int last = record.ColCount() - 1;
    if (last >= 0 && Contains(record.CellView(last, 0), "인쇄")) entryCount_ = last;
    valueEnd_ = FindSheetColumns(record).valueEnd;
  }

  int RowOf(const std::string& key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? -1 : found->second;
  }
  // Whether a record row takes several entries: its count is above 1, or the
  // record has no count column at all.
  bool MultiEntry(int row) const { return entryCount_ < 0 || text::LeadingNumber(record_.CellView(entryCount_, row)) > 1; }
  // The highest value column holding a text in a row; 3 when none above it.
  int LastFilledColumn(int row) const {
    for (int c = valueEnd_ - 1; c > kFirstValueColumn; --c)
      if (!text::Trim(record_.CellView(c, row)).empty()) return c;
    return kFirstValueColumn;
  }
  std::string_view Value(int col, int row) const { return col < valueEnd_ ? record_.CellView(col, row) : std::string_view(); }

 private:
  const grid::SheetGrid& record_;
  std::unordered_map<std::string, int> rows_;
  int entryCount_ = -1;
  int valueEnd_ = 0;
};

// Appends an applicant's lines; returns how many.
int AppendApplicant(const TableLayout& layout, const grid::SheetGrid& record, std::string_view listRow,
                    grid::SheetGrid& table) {
  const RecordReader reader(record);
  const std::size_t n = layout.columns.size();
  std::vector<int> rows(n + 1, -1);
  std::vector<bool> multi(n + 1, false);
  int last = kFirstValueColumn;
  int firstMulti = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const int row = reader.RowOf(layout.columns[i].key);
    rows[i + 1] = row;
    if (row < 0 || !reader.MultiEntry(row)) continue;
    multi[i + 1] = true;
    if (firstMulti < 0) firstMulti = static_cast<int>(i) + 1;
    last = std::max(last, reader.LastFilledColumn(row));
  }
  const int lines = 1 + (last - kFirstValueColumn);
  // Further lines carry the identifying columns only when the number stands
  // before the entries, so that a reader can tell whose they are.
  const bool copyIdentity = layout.numberColumn >= 0 && layout.numberColumn < firstMulti;
  const int top = table.RowCount();
  table.SetRowCount(top + lines);
  for (int t = 0; t < lines; ++t) {
    const int line = top + t;
    table.SetCells(0, line, listRow);
    for (std::size_t k = 1; k <= n; ++k) {
      const int col = static_cast<int>(k);
      if (rows[k] < 0) continue;
      if (t == 0 || multi[k]) {
        table.SetCells(col, line, MailTrimmed(reader.Value(kFirstValueColumn + t, rows[k]), layout.mailColumn[k]));
      } else if (copyIdentity && col <= layout.ageColumn) {
        table.SetCells(col, line, table.CellView(col, top));
      }
    }
  }
  return lines;
}

// The table's input for the processing record: the records read, in list
// order, as one checksum over their names and checksums.
class RecordsDigest {
 public:
  void Add(const fs::path& file) {
    const record::Digest d = record::DigestOfFile(file);
    sha_.Update(file.filename().string());
    sha_.Update("\t");
    sha_.Update(d.sha256);
    sha_.Update("\n");
  }
  record::Digest Finish() { return sha_.Finish(); }

 private:
  record::Sha256 sha_;
};

void RecordRun(const ConsolidationInput& input, const ConsolidationResult& result, RecordsDigest& records,
               app::Prompter& prompter) {
  if (!input.recorder.Enabled()) return;
  record::Entry entry{std::string(kConsolidateCommand)};
  entry.inputs.push_back({"평가기록(" + std::to_string(result.records) + "건)", {}, records.Finish()});
  entry.settings = {{"채용분야", input.fieldCode}};
  entry.counts = {{"응시자", result.applicants}, {"평가기록", result.records}, {"줄", result.lines}};
  entry.outputs.push_back({"통합자료", result.file});
  input.recorder.Append(entry, prompter);
}

}  // namespace

fs::path TDataFile(const fs::path& fieldDir, std::string_view fieldCode) {
  return fieldDir / (std::string(fieldCode) + std::string(kTDataSuffix));
}

void BuildTableHeader(const grid::SheetGrid& sheet, int applicantCount, grid::SheetGrid& table) {
  const std::vector<TableColumn> columns = ShownRows(sheet);
  table = grid::SheetGrid(static_cast<int>(columns.size()) + 1, kHeaderRows);
  table.SetCells(0, 0, "순번");
  table.SetCells(0, 1, std::to_string(applicantCount));
  int blockStart = 1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int col = static_cast<int>(i) + 1;
    const int row = columns[i].sheetRow;
    table.SetCells(col, 0, RowLabel(sheet, 1, row));
    table.SetCells(col, 1, RowLabel(sheet, 2, row));
    const grid::GridRect block = sheet.FullCell(1, row);
    // An item without sub-items covers both header rows.
    if (block.right >= 2 && block.top == block.bottom) table.MergeCells(col, 0, 1, 2);
    // An item over several sheet rows is one header over their columns.
    const bool blockEnds = i + 1 == columns.size() || sheet.FullCell(1, columns[i + 1].sheetRow).top != block.top ||
                           block.top == block.bottom;
    if (!blockEnds) continue;
    if (col > blockStart && block.bottom > block.top) table.MergeCells(blockStart, 0, col - blockStart + 1, 1);
    blockStart = col + 1;
  }
}

ConsolidationResult ConsolidateField(const ConsolidationInput& input, grid::SheetGrid& table, app::Prompter& prompter) {
  ConsolidationResult result;
  const grid::SheetGrid& list = input.applicants;
  result.applicants = std::max(0, list.RowCount() - 1);
  BuildTableHeader(input.sheet, result.applicants, table);
  if (input.fieldDir.empty()) return result;
  result.file = TDataFile(input.fieldDir, input.fieldCode);
  if (!app::IsSafeFileName(input.fieldCode)) {
    prompter.Message("채용분야 코드를 파일 이름으로 쓸 수 없습니다: " + input.fieldCode, "확인",
                     app::Prompter::Icon::Warning);
    return result;
  }
  const TableLayout layout = LayoutFor(input.sheet);
  RecordsDigest digest;
  {
    app::ProgressScope progress(prompter, std::max(1, list.RowCount() - 1), kConsolidateProgressCaption);
    std::error_code ec;
    fs::create_directories(input.fieldDir, ec);
    grid::SheetGrid record(2, 2);
    for (int r = 1; r < list.RowCount(); ++r) {
      progress.Step(r);
      const std::string_view number = list.CellView(1, r);
      // A number that cannot name a file has no record.
      if (!app::IsSafeFileName(number)) continue;
      const fs::path file = input.fieldDir / (std::string(number) + ".csv");
      if (!text::IsRegularFile(file)) continue;
      try {
        record.LoadFromCSV(file);
        if (input.recorder.Enabled()) digest.Add(file);
      } catch (const std::exception& e) {
        // A table without this applicant would pass for a whole one.
        prompter.Message("평가 자료를 읽을 수 없어 통합파일을 만들지 않았습니다: " + file.filename().string() + "\n" +
                             e.what(),
                         "확인", app::Prompter::Icon::Warning);
        BuildTableHeader(input.sheet, result.applicants, table);
        result.records = result.lines = 0;
        return result;
      }
      ++result.records;
      result.lines += AppendApplicant(layout, record, std::to_string(r), table);
    }
  }
  if (result.lines > 0) table.SetFixedRows(kHeaderRows);
  try {
    table.SaveToCSV(result.file);
    result.saved = true;
  } catch (const std::exception& e) {
    prompter.Message(std::string("통합파일을 저장할 수 없습니다.\n") + e.what(), "확인", app::Prompter::Icon::Warning);
    return result;
  }
  RecordRun(input, result, digest, prompter);
  return result;
}

}  // namespace kestrova::screening
