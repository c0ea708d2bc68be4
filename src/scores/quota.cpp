/*
 * Keeps the quota table and decides passes against it. FoldKey gives the case-insensitive form
 * that every key comparison uses, QuotaLookup reads each key's places as numbers, and GroupCut
 * turns a group's places into pass or fail while its ranked applicants are walked.
 * RebuildQuotaGroups derives the group keys from the ticked columns of book.columns over the
 * written-test sheet. It carries old places over through QuotaCopy and centres the cells. When the
 * data folder exists, it saves both tables and appends a record entry.
 */
#include "scores/quota.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "record/digest.h"
#include "scores/score_record.h"
#include "text/atomic_file.h"
#include "text/number.h"

namespace kestrova::scores {
namespace {

// The places column of a quota table as typed, by key, so that a rebuild can
// give them back to the same keys.
class QuotaCopy {
 public:
  // Places stay text so a rebuild restores exactly what was typed; emplace keeps the first row of
  // a key that appears twice.
  explicit QuotaCopy(const grid::SheetGrid& quota) {
    for (int r = 1; r < quota.RowCount(); ++r)
      places_.emplace(FoldKey(quota.CellView(0, r)), std::string(quota.CellView(1, r)));
  }
  // The key is folded here too, so "A_1" finds places typed for "a_1".
  const std::string* Find(std::string_view key) const {
    const auto it = places_.find(FoldKey(key));
    return it == places_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string, std::string> places_;
};

}  // namespace

std::string FoldKey(std::string_view key) {
  std::string folded(key);
  // Only bytes in 'A'…'Z' change, so bytes outside ASCII keep their value.
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

QuotaLookup::QuotaLookup(const grid::SheetGrid& quota) {
  // Row 0 is the header, so data starts at row 1; the reserve counts that row as well.
  places_.reserve(static_cast<std::size_t>(quota.RowCount()));
  // A cell such as "12명" counts as its leading number; one with no number gives 0, which GroupCut
  // takes as no places.
  for (int r = 1; r < quota.RowCount(); ++r)
    places_.emplace(FoldKey(quota.CellView(0, r)), text::LeadingNumber(quota.CellView(1, r)));
}

double QuotaLookup::Places(std::string_view key) const {
  const auto it = places_.find(FoldKey(key));
  // A missing key gives 0 places, the same as an empty cell.
  return it == places_.end() ? 0.0 : it->second;
}

GroupCut::Verdict GroupCut::Decide(int count, int rank) {
  // A negative number of places admits nobody either: treat it as none.
  if (!(places_ > 0)) return Verdict::None;
  // The rank that fills the last place becomes the cut: with 2 places and ranks 1, 2, 2, 4, count
  // 2 sets the cut at 2, the third applicant (rank 2) passes and the fourth fails.
  if (count == places_) cutRank_ = rank;
  return count < places_ || rank == cutRank_ ? Verdict::Pass : Verdict::Fail;
}

std::optional<grid::Alignment> QuotaCellAlignment(const grid::SheetGrid& quota, int col, int row) {
  // A block wider or taller than one cell means the cell is merged; nullopt leaves its alignment
  // to the view.
  const grid::GridRect block = quota.FullCell(col, row);
  if (block.left != block.right || block.top != block.bottom) return std::nullopt;
  return grid::Alignment::Center;
}

void ApplyQuotaAlignments(grid::SheetGrid& quota) {
  for (int r = 0; r < quota.RowCount(); ++r)
    for (int c = 0; c < quota.ColCount(); ++c) quota.SetAlignments(c, r, QuotaCellAlignment(quota, c, r));
}

void SaveQuota(grid::SheetGrid& quota, const std::filesystem::path& docDataDir) {
  std::error_code ec;
  // The error_code overload keeps is_directory from throwing; a missing folder returns quietly.
  if (docDataDir.empty() || !std::filesystem::is_directory(docDataDir, ec)) return;
  // The table itself loses any columns past the second, not just the file.
  quota.SetColCount(2);
  quota.SaveToCSV(docDataDir / kQuotaFileName);
}

GroupRebuild RebuildQuotaGroups(ScoreBook& book, const std::filesystem::path& docDataDir, app::Prompter& prompter,
                                const record::Recorder& recorder) {
  GroupRebuild result;
  grid::SheetGrid& columns = book.columns;
  std::vector<int> picked;
  // Row 0 is the column table's header; a cell with no check box state counts as unticked, and "7번
  // 컬럼(필기평균)" gives column 7.
  for (int r = 1; r < columns.RowCount(); ++r) {
    if (columns.GetCheckBoxState(0, r).value_or(false))
      picked.push_back(static_cast<int>(text::LeadingNumber(columns.CellView(1, r))));
  }
  // Nothing ticked: the quota table is left as it was and done stays false.
  if (picked.empty()) return result;
  result.columns = static_cast<int>(picked.size());

  const grid::SheetGrid& written = book.sheets[0];
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  std::string key;
  // Starting at FixedRows skips the header rows, however many there are.
  for (int r = written.FixedRows(); r < written.RowCount(); ++r) {
    key.clear();
    bool anyText = false;
    for (std::size_t i = 0; i < picked.size(); ++i) {
      const std::string_view cell = written.CellView(picked[i], r);
      // Cells "공채" and "남" give "공채_남"; an empty cell still keeps its place, as in "공채_".
      if (i > 0) key.push_back('_');
      key.append(cell);
      anyText = anyText || !cell.empty();
    }
    // Blank rows at the end of a sheet are no group.
    if (!anyText) continue;
    // seen holds folded keys while keys keeps the first spelling met, so "A_x" and "a_x" make one
    // group written as it first appeared.
    if (seen.insert(FoldKey(key)).second) keys.push_back(key);
  }

  grid::SheetGrid& quota = book.quota;
  // The old places are copied before Clear wipes the table.
  const QuotaCopy previous(quota);
  quota.Clear();
  quota.SetColCount(2);
  // At least two rows, so an empty key list still leaves one blank data row under the header.
  quota.SetRowCount(std::max<int>(2, static_cast<int>(keys.size()) + 1));
  quota.SetFixedRows(1);
  quota.SetFixedCols(1);
  quota.SetCells(0, 0, kQuotaKeyHeader);
  quota.SetCells(1, 0, kQuotaPlacesHeader);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    quota.SetCells(0, row, keys[i]);
    // Places carry over only when the folded key existed before; new groups start with empty
    // places.
    if (const std::string* places = previous.Find(keys[i])) quota.SetCells(1, row, *places);
  }
  ApplyQuotaAlignments(quota);
  result.groups = static_cast<int>(keys.size());

  std::error_code ec;
  // Without a folder nothing is saved or recorded, yet the rebuild still counts as done with its
  // status line.
  if (!docDataDir.empty() && std::filesystem::is_directory(docDataDir, ec)) {
    // One try covers both saves: a failure shows its message, leaves done false and writes no
    // record entry, and a quota file saved before a failing column save stays written.
    try {
      SaveQuota(quota, docDataDir);
      columns.SaveToCSV(docDataDir / kSelectColumnFileName);
    } catch (const std::exception& e) {
      prompter.Message(std::string("응시분야 저장에 실패 하였습니다.\n") + e.what(), "확인",
                       app::Prompter::Icon::Warning);
      return result;
    }
    // The entry holds the written-test sheet's checksum, the ticked column numbers as "3,7", every
    // key with its places, the group count and both saved files.
    if (recorder.Enabled()) {
      record::Entry entry{std::string(kGroupsCommand)};
      entry.inputs.push_back({std::string(kScoreSheetCaptions[0]), {}, record::DigestOfSheet(written)});
      std::string chosen;
      for (int c : picked) chosen += (chosen.empty() ? "" : ",") + std::to_string(c);
      entry.settings.emplace_back("선택 컬럼", chosen);
      for (auto& pair : QuotaPairs(quota)) entry.settings.push_back(std::move(pair));
      entry.counts.emplace_back("응시분야", result.groups);
      entry.outputs.push_back({std::string(kQuotaTableRole), docDataDir / kQuotaFileName});
      entry.outputs.push_back({std::string(kColumnTableRole), docDataDir / kSelectColumnFileName});
      recorder.Append(entry, prompter);
    }
  }
  result.done = true;
  result.status = "선택한 컬럼 " + std::to_string(result.columns) + "개로 응시분야 " + std::to_string(result.groups) +
                  "개를 만들었습니다.";
  // The note is status text only; every ticked column was already used above.
  if (result.columns > 10) result.status += " (10개를 넘는 선택 컬럼도 모두 사용)";
  return result;
}

}  // namespace kestrova::scores
