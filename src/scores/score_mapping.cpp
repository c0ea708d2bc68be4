#include "scores/score_mapping.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "text/encoding.h"
#include "text/strings.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

constexpr int kLastHeaderSearchRow = 21;
// Sheets 2 to 5 only need their header block; the walk gives up after this row.
constexpr int kLastWalkRowOfOtherSheets = 20;
constexpr std::string_view kNumberWord = "응시번호";

using text::Contains;
using text::RemoveBlanks;
using text::StartsWith;
using text::Trim;

std::string HeaderText(std::string_view cell) { return RemoveBlanks(Trim(cell)); }

// The row's cells without blanks, each followed by a line break, so that a
// word is found inside one cell and never across two.
std::string JoinedRow(const grid::SheetGrid& sheet, int row) {
  std::string joined;
  for (int c = 0; c < sheet.ColCount(); ++c) {
    joined += RemoveBlanks(sheet.CellView(c, row));
    joined += '\n';
  }
  return joined;
}

bool IsCaptionRow(std::string_view joined) {
  return Contains(joined, "득점") || Contains(joined, "취득점수") || Contains(joined, "평균") ||
         Contains(joined, "총점") || (Contains(joined, "번호") && Contains(joined, "결과"));
}

// The value of the number's first character when it is a digit, else 0.
int LeadingDigit(std::string_view number) {
  if (number.empty() || number.front() < '0' || number.front() > '9') return 0;
  return number.front() - '0';
}

// Keys compare as the grid's own look-up does: letter case ignored.
std::string Folded(std::string_view text) { return text::AsciiLower(text); }

// Characters 1-2 and 6-7 of a 12-character applicant number, counted in the
// code page's bytes as the number's length is.
std::string NumberBlock(std::string_view number) {
  std::string block;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < number.size();) {
    const auto lead = static_cast<unsigned char>(number[i]);
    const std::size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string_view ch = number.substr(i, bytes);
    if (pos < 2 || (pos >= 5 && pos < 7)) block += ch;
    pos += lead < 0x80 ? 1 : 2;
    i += bytes;
  }
  return block;
}

// Index of the first row (from 0) of a column, by folded text.
std::unordered_map<std::string, int> FirstRows(const grid::SheetGrid& sheet, int col) {
  std::unordered_map<std::string, int> rows;
  rows.reserve(static_cast<std::size_t>(std::max(0, sheet.RowCount())));
  for (int r = 0; r < sheet.RowCount(); ++r) rows.try_emplace(Folded(sheet.CellView(col, r)), r);
  return rows;
}

// A stored working file into a scratch grid; a missing file leaves it empty.
bool LoadStored(const fs::path& docDataDir, std::string_view name, grid::SheetGrid& scratch,
                std::vector<std::string>& problems) {
  if (docDataDir.empty()) return false;
  const fs::path file = docDataDir / name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  try {
    scratch.LoadFromCSV(file);
  } catch (const std::exception& e) {
    problems.push_back("저장된 " + std::string(name) + " 파일을 읽지 못해 그 내용 없이 진행합니다.\n\n" + e.what());
  }
  return true;
}

bool IsDefaultSource(int n, std::string_view header) {
  return (n == 1 && Contains(header, "평균")) || (n == 2 && StartsWith(header, "총점")) || Contains(header, "득점") ||
         (n == 3 && Contains(header, "취득점")) || (n == 4 && Contains(header, "결과"));
}

}  // namespace

GroupColumns ChooseGroupColumns(int region, int field, int track, int sex) {
  return {region >= 0 ? region : track, field >= 0 ? field : sex};
}

std::string GroupKeyOf(const grid::SheetGrid& sheet, const GroupColumns& group, int row) {
  std::string key;
  if (group.region > 0) {
    key.append(sheet.CellView(group.region, row));
    key.push_back('_');
  }
  if (group.field > 0) key.append(sheet.CellView(group.field, row));
  return key;
}

std::string ColumnCaption(int column, std::string_view header) {
  return std::to_string(column) + "번 컬럼(" + std::string(header) + ")";
}

ScoreMapping MapScoreColumns(ScoreBook& book, int n, const fs::path& docDataDir) {
  ScoreMapping m;
  if (n < 1 || n > kScoreSheetCount) return m;
  grid::SheetGrid& sheet = book.sheets[static_cast<std::size_t>(n - 1)];
  const bool written = n == 1;
  const int rows = sheet.RowCount();
  const int cols = sheet.ColCount();

  for (int r = 0; r <= std::min(kLastHeaderSearchRow, rows - 1); ++r) {
    if (Contains(JoinedRow(sheet, r), kNumberWord)) {
      m.headerRow = r;
      break;
    }
  }
  const int h = m.headerRow;

  // Header cells are written back without blanks, so that later look-ups
  // by header text find "응시 번호" as "응시번호".
  if (h >= 0) {
    for (int c = 0; c < cols; ++c) {
      const std::string head = HeaderText(sheet.CellView(c, h));
      sheet.SetCells(c, h, head);
      if (Contains(head, "응시번호") || Contains(head, "수험번호")) {
        m.numberCol = c;
        if (!written) break;
        continue;
      }
      int* found = nullptr;
      if (StartsWith(head, "시도")) {
        found = &m.provinceCol;
      } else if (Contains(head, "응시지역")) {
        found = &m.regionCol;
      } else if (Contains(head, "응시분야") || Contains(head, "선발분야")) {
        found = &m.fieldCol;
      } else if (Contains(head, "계열")) {
        found = &m.trackCol;
      } else if (Contains(head, "성별")) {
        found = &m.sexCol;
      }
      if (found) {
        *found = c;
        ++m.groupingColumns;
      }
    }
  }

  grid::SheetGrid& quota = book.quota;
  if (written) {
    // The table is rebuilt from the sheet; places come back from the stored
    // file below, never from whichever group held the row before.
    quota.Clear();
    quota.SetColCount(2);
    quota.SetRowCount(2);
    const GroupColumns group = ChooseGroupColumns(m.regionCol, m.fieldCol, m.trackCol, m.sexCol);
    m.regionCol = group.region;
    m.fieldCol = group.field;
  }

  const int from = std::max(h, 0);
  const bool buildKeys = written && m.groupingColumns > 0;
  std::unordered_set<std::string> keys;  // column 0 of the quota table from row 1, folded
  int nextQuotaRow = 1;
  bool dataSeen = false;
  for (int r = from; r < rows; ++r) {
    const int d = m.numberCol >= 0 ? LeadingDigit(sheet.CellView(m.numberCol, r)) : 0;
    const bool dataRow = m.numberCol >= 0 && d > 0;
    // Captions sit above the data: a data row that happens to hold such a
    // word (an average-failure mark "평균", a footer of totals) is no caption.
    if (!dataSeen && !dataRow && IsCaptionRow(JoinedRow(sheet, r))) m.captionRow = r;

    if (buildKeys && r > from) {
      std::string key;
      if (m.numberCol > 0) {
        const std::string_view number = sheet.CellView(m.numberCol, r);
        if (text::Cp949Length(number) == 12) key = NumberBlock(number) + ":";
      }
      key += GroupKeyOf(sheet, {m.regionCol, m.fieldCol}, r);
      if (d > 0 && keys.insert(Folded(key)).second) {
        if (nextQuotaRow >= quota.RowCount()) quota.SetRowCount(nextQuotaRow + 1);
        quota.SetCells(0, nextQuotaRow++, key);
      }
    }

    if (dataRow) {
      dataSeen = true;
      if (m.captionRow < 0) m.captionRow = r - 1;
      if (!written) break;
    }
    if (!written && r >= kLastWalkRowOfOtherSheets) break;
  }

  if (written) {
    // The number block only kept groups of different blocks apart while
    // collecting; places are stored per group without it.
    grid::SheetGrid stored;
    LoadStored(docDataDir, kQuotaFileName, stored, m.problems);
    const auto storedRows = FirstRows(stored, 0);
    for (int r = 1; r < quota.RowCount(); ++r) {
      std::string key = quota.Cells(0, r);
      if (const auto colon = key.find(':'); colon != std::string::npos) key.erase(0, colon + 1);
      quota.SetCells(0, r, key);
      const auto it = storedRows.find(Folded(key));
      if (it != storedRows.end() && it->second > 0) quota.SetCells(1, r, stored.CellView(1, it->second));
    }
    quota.SetCells(0, 0, kQuotaKeyHeader);
    quota.SetCells(1, 0, kQuotaPlacesHeader);
  }

  const int c = m.captionRow;
  std::vector<std::string> headers;
  if (c >= 0) {
    for (int col = 0; col < cols; ++col) {
      std::string head = HeaderText(sheet.CellView(col, c));
      if (head.empty() && h >= 0) head = HeaderText(sheet.CellView(col, h));
      m.source.items.push_back({ColumnCaption(col, head), col});
      headers.push_back(std::move(head));
    }
  }

  const int start = std::max(h, c);
  m.dataStart = start + 1;
  int end = start;
  if (m.numberCol >= 0) {
    for (int r = start + 1; r < rows; ++r) {
      if (LeadingDigit(sheet.CellView(m.numberCol, r)) > 0) {
        end = r - 1;
        break;
      }
    }
  }
  if (end >= 0) sheet.SetFixedRows(end + 1);

  if (written) {
    grid::SheetGrid& table = book.columns;
    grid::SheetGrid saved;
    LoadStored(docDataDir, kSelectColumnFileName, saved, m.problems);
    const auto savedRows = FirstRows(saved, 1);
    int count = 0;
    for (const ColumnItem& item : m.source.items)
      if (!Trim(item.caption).empty()) ++count;
    table.Clear();
    table.SetColCount(2);
    table.SetRowCount(std::max(2, count + 1));
    int row = 1;
    for (const ColumnItem& item : m.source.items) {
      if (Trim(item.caption).empty()) continue;
      table.SetCells(1, row, item.caption);
      const auto it = savedRows.find(Folded(item.caption));
      const bool ticked = it != savedRows.end() && it->second > 0 && Contains(saved.CellView(0, it->second), "Y");
      table.AddCheckBox(0, row, ticked);
      ++row;
    }
  }

  for (std::size_t i = 0; i < headers.size(); ++i)
    if (IsDefaultSource(n, headers[i])) m.source.selected = static_cast<int>(i);

  m.passFail = ColumnBox{m.source.items, -1};
  m.fillsPart = written;
  return m;
}

std::string FormatGrouped(long long value) {
  if (value == 0) return {};
  const bool negative = value < 0;
  // Built from the magnitude as unsigned so that the smallest value works too.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

std::string RowStatusText(int row, int rowCount, int fixedRows) {
  return FormatGrouped(static_cast<long long>(row) + 1 - fixedRows) + " / " +
         FormatGrouped(static_cast<long long>(rowCount) - fixedRows);
}

}  // namespace kestrova::scores
