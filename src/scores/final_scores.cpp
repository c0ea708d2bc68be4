#include "scores/final_scores.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "record/digest.h"
#include "scores/adjusted_scores.h"
#include "scores/quota.h"
#include "scores/score_files.h"
#include "scores/score_mapping.h"
#include "scores/score_record.h"
#include "scores/score_values.h"
#include "text/number.h"
#include "text/strings.h"

namespace kestrova::scores {
namespace {

using text::Contains;
using text::RemoveBlanks;
using text::Trim;

bool IsScreeningSheet(int sheet) { return Contains(kScoreSheetCaptions[static_cast<std::size_t>(sheet - 1)], "서류전형"); }

// Whether sheet n takes part, and the source column choice it uses then.
std::optional<ColumnChoice> SourceOf(const FinalScoreSettings& s, int sheet) {
  const ColumnChoice& source = s.source[static_cast<std::size_t>(sheet - 1)];
  const ColumnChoice& passFail = s.passFail[static_cast<std::size_t>(sheet - 1)];
  if (IsScreeningSheet(sheet)) {
    // The screening result may come from its pass/fail column alone.
    if (source.Chosen()) return source;
    if (passFail.Chosen()) return passFail;
    return std::nullopt;
  }
  // The first entry of a source box stands for "none".
  if (source.index >= 1 && source.Column() >= 1) return source;
  return std::nullopt;
}

// Columns of the written-test sheet copied into the table.
struct BasicColumns {
  int headerRow = 0;
  int number = -1;
  int name = -1;
  std::vector<int> columns;  // in table order from column 1
  GroupColumns group;  // after the substitutes: track for region, sex for field
};

// A header block of two rows usually names the basic columns once, in a cell
// merged down over both rows (or left blank below): the text comes from above
// when the last header row has none.
std::string_view HeaderText(const grid::SheetGrid& written, int col, int headerRow) {
  std::string_view h = written.CellView(col, headerRow);
  for (int r = headerRow - 1; h.empty() && r >= 0; --r) h = written.CellView(col, r);
  return h;
}

BasicColumns FindBasicColumns(const grid::SheetGrid& written) {
  BasicColumns b;
  b.headerRow = std::max(0, written.FixedRows() - 1);
  int birth = -1, sex = -1, region = -1, field = -1, track = -1;
  for (int c = 0; c < written.ColCount(); ++c) {
    const std::string_view h = HeaderText(written, c, b.headerRow);
    if ((Contains(h, "응시") && Contains(h, "번호")) || (Contains(h, "수험") && Contains(h, "번호"))) {
      b.number = c;
    } else if (Contains(h, "성명") || Contains(h, "이름")) {
      b.name = c;
    } else if (Contains(h, "생년월일")) {
      birth = c;
    } else if (Contains(h, "성별")) {
      sex = c;
    } else if (Contains(h, "응시지역")) {
      region = c;
    } else if (Contains(h, "응시분야") || Contains(h, "선발분야")) {
      field = c;
    } else if (Contains(h, "계열")) {
      track = c;
    }
  }
  b.group = ChooseGroupColumns(region, field, track, sex);
  for (int c : {b.number, b.name, birth, sex, b.group.region, b.group.field})
    if (c >= 0) b.columns.push_back(c);
  return b;
}

// Rows 0 … 21 hold the headers of a score sheet.
constexpr int kHeaderSearchRows = 22;

struct ElementHeader {
  int firstDataRow = 0;
  int number = -1;
  int name = -1;
};

bool StartsWithDigit1To9(std::string_view text) { return !text.empty() && text[0] >= '1' && text[0] <= '9'; }

bool IsNumberHeader(std::string_view cell) {
  return (Contains(cell, "응시") && Contains(cell, "번호")) || (Contains(cell, "수험") && Contains(cell, "번호"));
}

// The header rows of an element sheet: the last one naming the source column
// and the last one holding the applicant-number header; data follow both.
// Only rows above the first applicant count: a data cell may hold the
// caption's word (an average failure marked "평균" under a column headed
// "평균"), and taking its row for the caption would drop every applicant
// above it.
std::optional<ElementHeader> FindElementHeader(const grid::SheetGrid& sheet, const ColumnChoice& source) {
  const std::string caption = RemoveBlanks(source.HeaderText());
  int captionRow = -1, numberRow = -1, numberColumn = -1;
  const int last = std::min(kHeaderSearchRows, sheet.RowCount());
  for (int r = 0; r < last; ++r) {
    if (numberColumn >= 0 && StartsWithDigit1To9(sheet.CellView(numberColumn, r))) break;
    for (int c = 0; c < sheet.ColCount(); ++c) {
      const std::string cell = RemoveBlanks(sheet.CellView(c, r));
      if (cell.empty()) continue;
      // An empty header text would be found everywhere: it names no row.
      if (!caption.empty() && Contains(cell, caption)) captionRow = r;
      if (Contains(cell, "응시번호") || Contains(cell, "수험번호")) numberRow = r;
    }
    if (numberRow == r) {
      numberColumn = -1;
      for (int c = 0; c < sheet.ColCount() && numberColumn < 0; ++c)
        if (IsNumberHeader(sheet.CellView(c, r))) numberColumn = c;
    }
  }
  if (numberRow < 0 || numberColumn < 0) return std::nullopt;
  ElementHeader h;
  h.number = numberColumn;
  for (int c = 0; c < sheet.ColCount() && h.name < 0; ++c) {
    if (c == numberColumn) continue;
    const std::string bare = RemoveBlanks(sheet.CellView(c, numberRow));
    if (Contains(bare, "성명") || Contains(bare, "이름")) h.name = c;
  }
  h.firstDataRow = std::max(captionRow, numberRow) + 1;
  return h;
}

// "체력점수(환산점)" names the failed element "체력".
std::string FailureName(std::string_view header) {
  const auto cut = header.find("점수");
  return std::string(cut == std::string_view::npos ? header : header.substr(0, cut));
}

bool IsTwelveAsciiCharacters(std::string_view number) {
  return number.size() == 12 &&
         std::all_of(number.begin(), number.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Columns b + 1 … b + 8: score and converted score of sheets 1 to 3, then
// the single columns of sheets 4 and 5.
constexpr std::size_t kElementColumns = 8;

std::uint8_t Bit(std::size_t cell) { return static_cast<std::uint8_t>(1u << cell); }

// One row of the table while it is built.
struct Applicant {
  int writtenRow = -1;  // its row in the written-test sheet; -1: added by a later sheet
  std::string_view number, name;  // of an added applicant (cells of that sheet)
  std::string key;                // the group key
  std::array<std::string, kElementColumns> cells;
  std::uint8_t failed = 0;   // cells with the failed-element background
  std::uint8_t redFont = 0;  // empty converted scores
  std::string total;
  int rank = 0;  // 0: unranked
  std::string verdict;
  bool passed = false;
  std::uint8_t seenIn = 0;  // the element sheets that named this applicant
};

// Applicants by number, letter case ignored, for the hundreds of thousands of
// look-ups a merge makes: open addressing over one flat array, so that a
// look-up costs one or two cache misses and no allocation.
class NumberIndex {
 public:
  explicit NumberIndex(std::size_t expected) { Rehash(std::max<std::size_t>(16, expected * 2)); }

  // The applicant index of a number; -1 when unknown.
  int Find(std::string_view number) {
    Fold(number);
    const std::size_t hash = std::hash<std::string_view>{}(folded_);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.value < 0) return -1;
      if (slot.hash == static_cast<std::uint32_t>(hash) && keys_[static_cast<std::size_t>(slot.key)] == folded_)
        return slot.value;
    }
  }
  // Adds a number unless it is known (the first applicant of a number
  // stays); false when it was known.
  bool Add(std::string_view number, int value) {
    if (Find(number) >= 0) return false;
    if ((keys_.size() + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
    keys_.push_back(folded_);
    Insert({static_cast<std::uint32_t>(std::hash<std::string_view>{}(folded_)), static_cast<int>(keys_.size()) - 1,
            value});
    return true;
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    int key = -1;
    int value = -1;  // -1: empty
  };

  void Fold(std::string_view number) {
    folded_.assign(number);
    for (char& c : folded_)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  void Insert(const Slot& entry) {
    const std::size_t hash = std::hash<std::string_view>{}(keys_[static_cast<std::size_t>(entry.key)]);
    std::size_t i = hash & mask_;
    while (slots_[i].value >= 0) i = (i + 1) & mask_;
    slots_[i] = entry;
  }
  void Rehash(std::size_t wanted) {
    std::size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& slot : old)
      if (slot.value >= 0) Insert(slot);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::string> keys_;
  std::string folded_;
};

struct RankEntry {
  int group;
  bool eliminated;
  double total;
  int index;
};

}  // namespace

int ColumnChoice::Column() const { return static_cast<int>(text::LeadingNumber(caption)); }

std::string ColumnChoice::HeaderText() const {
  const auto open = caption.find('(');
  const auto close = caption.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return {};
  return caption.substr(open + 1, close - open - 1);
}

double FinalScoreSettings::FullMarks(int sheet) const {
  return sheet >= 1 && sheet <= 3 ? fullMarks[static_cast<std::size_t>(sheet - 1)] : 0.0;
}

double FinalScoreSettings::Weight(int sheet) const {
  return sheet >= 1 && sheet <= 3 ? weights[static_cast<std::size_t>(sheet - 1)] / 100.0 : 0.0;
}

int FinalScoreSettings::SubjectCount(int sheet) const { return sheet == 1 ? subjects : 0; }

bool FinalScoreSettings::AddsNewApplicants(int sheet) const {
  switch (sheet) {
    case 2: return addFromFitness;
    case 3: return addFromInterview;
    case 5: return addFromPhysical;
    default: return true;
  }
}

std::optional<std::string> CheckFinalScoreSettings(const FinalScoreSettings& s) {
  if (s.scoreDecimals < 0 || s.scoreDecimals > kMaxDecimals)
    return "환산점수 소수자리는 0에서 12 사이로 지정하세요.";
  if (s.totalDecimals < 0 || s.totalDecimals > kMaxDecimals)
    return "최종점수 소수자리는 0에서 12 사이로 지정하세요.";
  return std::nullopt;
}

namespace {

// Duplicate numbers or left-out rows are named up to this many times.
constexpr std::size_t kNamedAtMost = 10;

// "1001, 1002 외 3건".
std::string NamedList(const std::vector<std::string>& names, std::size_t total) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (total > names.size()) out += " 외 " + std::to_string(total - names.size()) + "건";
  return out;
}

bool IsBlankRow(const grid::SheetGrid& sheet, int row) {
  for (int c = 0; c < sheet.ColCount(); ++c)
    if (!Trim(sheet.CellView(c, row)).empty()) return false;
  return true;
}

// Numbers met twice in one sheet, for the warning.
struct Duplicates {
  std::vector<std::string> named;
  std::size_t total = 0;

  void Add(std::string_view number) {
    if (named.size() < kNamedAtMost) named.emplace_back(number);
    ++total;
  }
  void Report(std::string_view sheet, std::string_view effect, std::vector<std::string>& warnings) const {
    if (total == 0) return;
    warnings.push_back(std::string(sheet) + " 시트에 같은 응시번호가 두 번 이상 있습니다 (" + std::string(effect) +
                       "): " + NamedList(named, total));
  }
};

// The table while it is built: gathered row by row first and written once,
// column by column, at the end (writing a cell in the middle of a stored row
// moves the rest of it).
struct FinalMerge {
  explicit FinalMerge(std::size_t expected) : indexOfNumber(expected) {}

  std::vector<Applicant> applicants;
  // Applicants by number, letter case ignored; the first row of a number wins.
  NumberIndex indexOfNumber;
  std::array<std::string, kElementColumns> headers;
  int lastElement = -1;  // index into headers of the last column used
};

// Every written-test row with an applicant number becomes an applicant, with
// its group key. Rows without one (blank rows, a footer "합계") are left out
// and, unless they are blank rows after the data, named in a warning.
void GatherWrittenApplicants(const grid::SheetGrid& written, const BasicColumns& basic, FinalMerge& merge,
                             std::vector<std::string>& warnings) {
  const int first = std::max(written.FixedRows(), basic.headerRow + 1);
  merge.applicants.reserve(static_cast<std::size_t>(std::max(0, written.RowCount() - first)));
  Duplicates duplicates;
  std::vector<std::string> leftOut;
  std::size_t leftOutCount = 0, blankRun = 0;
  for (int r = first; r < written.RowCount(); ++r) {
    const std::string_view number = Trim(written.CellView(basic.number, r));
    if (number.empty() || number.front() < '0' || number.front() > '9') {
      // A blank row only counts once a numbered row follows it.
      if (IsBlankRow(written, r)) {
        ++blankRun;
        continue;
      }
      leftOutCount += blankRun + 1;
      blankRun = 0;
      if (leftOut.size() < kNamedAtMost) leftOut.push_back(std::to_string(r + 1) + "행");
      continue;
    }
    leftOutCount += blankRun;
    blankRun = 0;
    Applicant& a = merge.applicants.emplace_back();
    a.writtenRow = r;
    if (basic.group.Any()) a.key = GroupKeyOf(written, basic.group, r);
    const std::string_view cell = written.CellView(basic.number, r);
    if (!merge.indexOfNumber.Add(cell, static_cast<int>(merge.applicants.size()) - 1)) duplicates.Add(cell);
  }
  const std::string sheet(kScoreSheetCaptions[0]);
  if (leftOutCount > 0)
    warnings.push_back(sheet + " 시트에서 응시번호가 없는 행 " + std::to_string(leftOutCount) +
                       "개는 최종점수표에 넣지 않았습니다" + (leftOut.empty() ? "." : ": " + NamedList(leftOut, leftOut.size())));
  duplicates.Report(sheet, "뒤의 행은 점수 없이 과락으로 남고, 점수는 앞의 행에 들어갑니다", warnings);
}

// One element sheet merged into the table: its score, converted score or
// text per applicant, failed elements marked, applicants added where the
// settings allow. An unusable score cell stops everything with a message.
std::optional<std::string> MergeElementSheet(const ScoreBook& book, const FinalScoreSettings& settings, int n,
                                             FinalMerge& merge, FinalTableSummary& summary,
                                             std::vector<std::string>& warnings) {
  const std::size_t i = static_cast<std::size_t>(n - 1);
  const grid::SheetGrid& sheet = book.sheets[i];
  const std::optional<ColumnChoice> source = SourceOf(settings, n);
  const std::optional<ElementHeader> header = source ? FindElementHeader(sheet, *source) : std::nullopt;
  if (!header) return std::nullopt;
  summary.used[i] = true;
  const bool screening = IsScreeningSheet(n);
  const bool weighted = n <= 3;
  // Element cells from b + 1: the score at n - 1, the converted score (or
  // the single cell of a sheet without weight) at n + 2.
  const std::size_t scoreCell = i;
  const std::size_t convertedCell = i + 3;
  const std::string caption(kScoreSheetCaptions[i]);
  if (weighted) {
    merge.headers[scoreCell] = caption;
    merge.headers[convertedCell] = caption + std::string(kConvertedSuffix);
  } else {
    merge.headers[convertedCell] = caption;
  }
  merge.lastElement = std::max(merge.lastElement, static_cast<int>(convertedCell));

  const int sourceColumn = source->Column();
  const ColumnChoice& passChoice = settings.passFail[i];
  const int passColumn = passChoice.Chosen() ? passChoice.Column() : -1;
  const double fullMarks = settings.FullMarks(n);
  const double weight = settings.Weight(n);
  const int subjects = settings.SubjectCount(n);
  const bool mayAdd = settings.AddsNewApplicants(n) && !(settings.writtenOnly && n >= 2);
  if (weighted && fullMarks <= 0)
    warnings.push_back(caption + (fullMarks == 0 ? "의 만점이 0입니다" : "의 만점이 0보다 작습니다") +
                       ": 점수가 환산되지 않아 모든 응시자가 과락(불합격)으로 표시됩니다.");
  const int headerRow = header->firstDataRow - 1;
  Duplicates duplicates;
  // Scores repeat across applicants: each distinct source text is
  // converted once.
  std::unordered_map<std::string_view, std::pair<std::string, std::string>> converted;
  for (int r = header->firstDataRow; r < sheet.RowCount(); ++r) {
    std::string_view passText;
    if (passColumn >= 0) {
      passText = Trim(sheet.CellView(passColumn, r));
      const double passValue = passText.starts_with(kPassMark) ? 1.0 : text::LeadingNumber(passText);
      // Only those who passed the written test enter the table.
      if (n == 1 && passValue < 1) continue;
    }
    const std::string_view number = sheet.CellView(header->number, r);
    if (!StartsWithDigit1To9(number)) continue;
    std::size_t index;
    if (const int found = merge.indexOfNumber.Find(number); found >= 0) {
      index = static_cast<std::size_t>(found);
    } else {
      if (!mayAdd) continue;
      index = merge.applicants.size();
      Applicant& added = merge.applicants.emplace_back();
      added.number = number;
      if (header->name >= 0) added.name = sheet.CellView(header->name, r);
      merge.indexOfNumber.Add(number, static_cast<int>(index));
    }
    Applicant& a = merge.applicants[index];
    if (a.seenIn & Bit(i)) duplicates.Add(number);
    a.seenIn |= Bit(i);
    const std::string_view cell = sheet.CellView(sourceColumn, r);
    if (screening) {
      a.cells[convertedCell] = Trim(cell);
    } else if (fullMarks > 0) {
      auto [memo, fresh] = converted.try_emplace(cell);
      if (fresh) {
        double x = text::LeadingNumber(cell);
        if (!IsUsableScore(x)) return UnusableScoreMessage(caption, r, sourceColumn, sheet.CellView(sourceColumn, headerRow), cell);
        if (subjects > 0) x /= subjects;
        memo->second.first = text::FormatGeneral(x);
        memo->second.second =
            text::FormatGeneral(RoundOrCut(x / fullMarks * 100 * weight, settings.scoreDecimals, settings.scoreRounding));
      }
      a.cells[scoreCell] = memo->second.first;
      a.cells[convertedCell] = memo->second.second;
    } else {
      // Copied as it stands; a bonus text still adds its number to the total.
      if (!IsUsableScore(text::LeadingNumber(cell)))
        return UnusableScoreMessage(caption, r, sourceColumn, sheet.CellView(sourceColumn, headerRow), cell);
      a.cells[weighted ? scoreCell : convertedCell] = cell;
    }
    if (Contains(passText, kFailMark)) {
      if (weighted) a.failed |= Bit(scoreCell);
      a.failed |= Bit(convertedCell);
    }
  }
  // The written-test sheet's own repeats were told while gathering.
  if (n != 1) duplicates.Report(caption, "뒤의 행의 점수가 앞의 것을 덮어씁니다", warnings);
  return std::nullopt;
}

// Totals and failed elements, walking the columns from the first converted
// score on by their headers; returns the ranking entries with their groups.
std::vector<RankEntry> TotalAndMarkFailures(FinalMerge& merge, const FinalScoreSettings& settings,
                                            std::vector<std::string>& groupKeys, FinalTableSummary& summary) {
  struct ColumnRole {
    std::size_t cell;
    bool converted;
    bool adds;
    std::string failureName;
  };
  std::vector<ColumnRole> roles;
  for (int k = 3; k <= merge.lastElement; ++k) {
    const std::string& h = merge.headers[static_cast<std::size_t>(k)];
    const bool isConverted = Contains(h, "환산점");
    roles.push_back({static_cast<std::size_t>(k), isConverted, isConverted || Contains(h, "가산점"), FailureName(h)});
  }
  std::unordered_map<std::string, int> groupIds;
  std::vector<RankEntry> entries;
  entries.reserve(merge.applicants.size());
  for (std::size_t k = 0; k < merge.applicants.size(); ++k) {
    Applicant& a = merge.applicants[k];
    // An applicant found only in a later sheet is a group of its own: the
    // row number.
    if (a.writtenRow < 0) a.key = std::to_string(k + 1);
    double total = 0;
    bool failed = false;
    for (const ColumnRole& role : roles) {
      const std::string& cell = a.cells[role.cell];
      if (role.adds) total += text::LeadingNumber(cell);
      bool failure = false;
      std::string_view name;
      if (a.failed & Bit(role.cell)) {
        failure = true;
        name = role.failureName;
      } else if (role.converted && cell.empty()) {
        // Missing from a sheet that takes part: the element counts as failed.
        a.failed |= Bit(role.cell);
        a.redFont |= Bit(role.cell);
        failure = true;
      }
      if (failure) {
        if (failed) a.verdict.push_back(',');
        a.verdict.append(name);
        failed = true;
      }
    }
    a.total = text::FormatGeneral(RoundOrCut(total, settings.totalDecimals, settings.totalRounding));
    if (failed) {
      a.verdict = std::string(kFailMark) + "(" + a.verdict + ")";
      ++summary.eliminated;
    }
    const auto group = groupIds.emplace(a.key, static_cast<int>(groupIds.size())).first;
    entries.push_back({group->second, failed, failed ? 0.0 : text::LeadingNumber(a.total), static_cast<int>(k)});
  }
  groupKeys.assign(groupIds.size(), {});
  for (auto& [key, id] : groupIds) groupKeys[static_cast<std::size_t>(id)] = key;
  return entries;
}

// Ranking within each group: highest total first, failed applicants last
// and unranked; competition ranks (1, 2, 2, 4); pass or fail against the
// group's places.
void RankGroups(std::vector<RankEntry>& entries, const std::vector<std::string>& groupKeys,
                const grid::SheetGrid& quotaTable, std::vector<Applicant>& applicants, FinalTableSummary& summary) {
  std::sort(entries.begin(), entries.end(), [](const RankEntry& x, const RankEntry& y) {
    if (x.group != y.group) return x.group < y.group;
    if (x.eliminated != y.eliminated) return !x.eliminated;
    if (x.total != y.total) return x.total > y.total;
    return x.index < y.index;
  });
  const QuotaLookup quota(quotaTable);
  for (std::size_t k = 0; k < entries.size();) {
    const int group = entries[k].group;
    GroupCut cut(quota.Places(groupKeys[static_cast<std::size_t>(group)]));
    int position = 0, rank = 0;
    double previousTotal = 0;
    for (; k < entries.size() && entries[k].group == group; ++k) {
      const RankEntry& e = entries[k];
      if (e.eliminated) continue;
      Applicant& a = applicants[static_cast<std::size_t>(e.index)];
      ++position;
      if (position == 1 || e.total != previousTotal) rank = position;
      previousTotal = e.total;
      a.rank = rank;
      ++summary.ranked;
      switch (cut.Decide(position, rank)) {
        case GroupCut::Verdict::Pass:
          a.verdict = kPassMark;
          a.passed = true;
          ++summary.passed;
          break;
        case GroupCut::Verdict::Fail:
          a.verdict = kFailMark;
          ++summary.failedCut;
          break;
        case GroupCut::Verdict::None:
          break;
      }
    }
  }
}

// The table, column by column within each row.
void WriteFinalTable(const grid::SheetGrid& written, const BasicColumns& basic, const FinalMerge& merge,
                     grid::SheetGrid& table) {
  const int b = static_cast<int>(basic.columns.size());
  // The number always comes first, the name (when found) second.
  const int nameColumn = basic.name >= 0 ? 2 : -1;
  const int firstElement = b + 1;
  const int lastColumn = b + 1 + merge.lastElement;  // b when no sheet took part
  const int totalColumn = lastColumn + 1;
  const int rankColumn = lastColumn + 2;
  const int verdictColumn = lastColumn + 3;
  table.Clear();
  table.SetColCount(lastColumn + 4);
  table.SetRowCount(std::max<int>(2, static_cast<int>(merge.applicants.size()) + 1));
  table.SetFixedRows(1);
  table.SetCells(0, 0, "순번");
  for (int c = 0; c < b; ++c)
    table.SetCells(c + 1, 0, HeaderText(written, basic.columns[static_cast<std::size_t>(c)], basic.headerRow));
  for (int k = 0; k <= merge.lastElement; ++k) table.SetCells(firstElement + k, 0, merge.headers[static_cast<std::size_t>(k)]);
  table.SetCells(totalColumn, 0, kTotalHeader);
  table.SetCells(rankColumn, 0, kRankHeader);
  table.SetCells(verdictColumn, 0, kVerdictHeader);
  std::string first;
  for (std::size_t k = 0; k < merge.applicants.size(); ++k) {
    const Applicant& a = merge.applicants[k];
    const int row = static_cast<int>(k) + 1;
    const std::string_view number = a.writtenRow >= 0 ? written.CellView(basic.number, a.writtenRow) : a.number;
    // The number block in front of the group keeps number ranges apart in
    // the pass list: characters 1-2, 6-7 and 5 of a 12-character number.
    first.clear();
    if (IsTwelveAsciiCharacters(number))
      first.append(number.substr(0, 2)).append(number.substr(5, 2)).append(number.substr(4, 1)).push_back(':');
    first.append(a.key);
    table.SetCells(0, row, first);
    if (a.writtenRow >= 0) {
      for (int c = 0; c < b; ++c)
        table.SetCells(c + 1, row, written.CellView(basic.columns[static_cast<std::size_t>(c)], a.writtenRow));
    } else {
      table.SetCells(1, row, a.number);
      if (nameColumn >= 0) table.SetCells(nameColumn, row, a.name);
    }
    for (int e = 0; e <= merge.lastElement; ++e) {
      const auto cell = static_cast<std::size_t>(e);
      table.SetCells(firstElement + e, row, a.cells[cell]);
      if (a.failed & Bit(cell)) table.SetColors(firstElement + e, row, kFailedElementColor);
      if (a.redFont & Bit(cell)) table.SetFontColors(firstElement + e, row, grid::kClRed);
    }
    table.SetCells(totalColumn, row, a.total);
    if (a.rank > 0) table.SetCells(rankColumn, row, std::to_string(a.rank));
    table.SetCells(verdictColumn, row, a.verdict);
    if (a.passed) table.SetColors(verdictColumn, row, grid::kClYellow);
  }
}

}  // namespace

FinalTableResult BuildFinalTable(const ScoreBook& book, const FinalScoreSettings& settings, grid::SheetGrid& table,
                                 const std::function<void(int step)>& progress) {
  FinalTableResult result;
  if (auto problem = CheckFinalScoreSettings(settings)) {
    result.error = *problem;
    return result;
  }
  const grid::SheetGrid& written = book.sheets[0];
  const BasicColumns basic = FindBasicColumns(written);
  if (basic.number < 0) {
    result.error = "필기점수 시트에서 응시번호(수험번호) 컬럼을 찾지 못했습니다.\n필기점수를 먼저 불러오세요.";
    return result;
  }
  FinalMerge merge(static_cast<std::size_t>(std::max(0, written.RowCount())));
  GatherWrittenApplicants(written, basic, merge, result.warnings);
  for (int n = 1; n <= kScoreSheetCount; ++n) {
    if (auto bad = MergeElementSheet(book, settings, n, merge, result.summary, result.warnings)) {
      // Nothing is written: the table stays as it was.
      result.error = *bad;
      result.warnings.clear();
      return result;
    }
    if (progress) progress(n);
  }
  result.summary.applicants = static_cast<int>(merge.applicants.size());

  std::vector<std::string> groupKeys;
  std::vector<RankEntry> entries = TotalAndMarkFailures(merge, settings, groupKeys, result.summary);
  if (progress) progress(kScoreSheetCount + 1);
  RankGroups(entries, groupKeys, book.quota, merge.applicants, result.summary);
  WriteFinalTable(written, basic, merge, table);
  if (progress) progress(kScoreSheetCount + 2);
  return result;
}

std::optional<FinalTableSummary> ComputeFinalScores(ScoreBook& book, const FinalScoreSettings& settings,
                                                    app::Prompter& prompter, const std::filesystem::path& docDataDir,
                                                    const record::Recorder& recorder) {
  // Built aside so that a stop leaves the shown table as it was; the copy
  // keeps the table's widths and fonts.
  grid::SheetGrid fresh = book.finalSheet;
  FinalTableResult built;
  {
    app::ProgressScope bar(prompter, kFinalProgressSteps, "처리중....");
    built = BuildFinalTable(book, settings, fresh, [&](int step) { bar.Step(step); });
  }
  if (!built.error.empty()) {
    prompter.Message(built.error, "확인", app::Prompter::Icon::Warning);
    return std::nullopt;
  }
  if (!built.warnings.empty()) {
    std::string text;
    for (const std::string& w : built.warnings) text += w + "\n\n";
    if (!prompter.AskYesNo(text + std::string(kGoOnQuestion), "확인", app::Prompter::Icon::Warning))
      return std::nullopt;
    built.summary.warnings = built.warnings;
  }

  std::error_code ec;
  const bool canSave = !docDataDir.empty() && std::filesystem::is_directory(docDataDir, ec);
  const std::filesystem::path tempDir = docDataDir / kTempFolderName;
  if (canSave) {
    try {
      for (int n = 1; n <= kScoreSheetCount; ++n) {
        // The written test always takes part: it gives the applicants.
        if (n != 1 && !SourceOf(settings, n)) continue;
        std::filesystem::create_directories(tempDir);
        book.sheets[static_cast<std::size_t>(n - 1)].SaveToCSV(CachedSheetPath(docDataDir, SheetGridName(n)));
      }
    } catch (const std::exception& e) {
      prompter.Message(std::string("점수 시트를 저장하지 못해 점수산출을 멈췄습니다.\n") + e.what(), "확인",
                       app::Prompter::Icon::Warning);
      return std::nullopt;
    }
  }

  book.finalSheet = std::move(fresh);
  prompter.Message(kComputeDoneMessage, "확인", app::Prompter::Icon::Information);
  bool quotaSaved = false, tableSaved = false;
  if (canSave) {
    try {
      SaveQuota(book.quota, docDataDir);
      quotaSaved = true;
      std::filesystem::create_directories(tempDir);
      book.finalSheet.SaveToCSV(CachedSheetPath(docDataDir, kFinalSheetName));
      tableSaved = true;
    } catch (const std::exception& e) {
      prompter.Message(std::string("최종점수 저장에 실패 하였습니다.\n") + e.what(), "확인",
                       app::Prompter::Icon::Warning);
    }
  }
  if (canSave && recorder.Enabled()) {
    // The inputs are the cached copies just written: the sheets exactly as
    // computed, which a replay reads back as a restart would.
    record::Entry entry{std::string(kFinalCommand)};
    for (int n = 1; n <= kScoreSheetCount; ++n)
      if (n == 1 || SourceOf(settings, n))
        entry.inputs.push_back({std::string(kScoreSheetCaptions[static_cast<std::size_t>(n - 1)]),
                                CachedSheetPath(docDataDir, SheetGridName(n))});
    entry.settings = FinalSettingsPairs(settings, book.quota);
    entry.counts = FinalCounts(built.summary);
    record::FileItem table{std::string(kFinalTableRole)};
    if (tableSaved) {
      table.path = CachedSheetPath(docDataDir, kFinalSheetName);
    } else {
      table.digest = record::DigestOfSheet(book.finalSheet);
    }
    entry.outputs.push_back(std::move(table));
    if (quotaSaved) entry.outputs.push_back({std::string(kQuotaTableRole), docDataDir / kQuotaFileName});
    recorder.Append(entry, prompter);
  }
  return built.summary;
}

}  // namespace kestrova::scores
