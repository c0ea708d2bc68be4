// The quota table (sunbalGrid1): one row per recruitment group with its
// number of places, and the pass/fail decision against those places.
//
// Row 0 holds "응시분야" and "모집인원"; every further row a group key in
// column 0 and the places in column 1. Keys match exactly, letter case
// ignored; a key with a trailing blank is another key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "record/processing_record.h"
#include "scores/score_book.h"
#include "scores/score_mapping.h"

namespace kestrova::scores {

// The key as compared: ASCII letters folded to lower case, everything else
// (Korean, blanks) kept.
std::string FoldKey(std::string_view key);

// The places of every key of a quota table, looked up by hash. The first row
// of a key counts when a key appears twice.
class QuotaLookup {
 public:
  explicit QuotaLookup(const grid::SheetGrid& quota);
  // The leading number of the key's column-1 cell; 0 when the key is not in
  // the table or its cell holds no number.
  double Places(std::string_view key) const;

 private:
  std::unordered_map<std::string, double> places_;
};

// The pass/fail decision of one group while its ranked applicants are walked
// from the highest total down. Everyone tied at the rank where the count of
// applicants reaches the places passes too, so more may pass than there are
// places.
class GroupCut {
 public:
  enum class Verdict { None, Pass, Fail };

  explicit GroupCut(double places) : places_(places) {}
  // count: ranked applicants of the group so far, this one included; rank:
  // its competition rank. None when the group has no places.
  Verdict Decide(int count, int rank);

 private:
  double places_;
  int cutRank_ = -1;
};

// How the quota table's cells are drawn: centred, except cells of a merged
// block, which keep the view's own alignment (nothing).
std::optional<grid::Alignment> QuotaCellAlignment(const grid::SheetGrid& quota, int col, int row);
// Stores that alignment in every cell of the table (for views that draw the
// grid's per-cell alignments).
void ApplyQuotaAlignments(grid::SheetGrid& quota);

// Saves the quota table as DocDataDir/sunbalCnt.csv; only its two columns are
// kept (ColCount becomes 2). Nothing happens when the folder does not exist.
// Throws text::FileError when the file cannot be written.
void SaveQuota(grid::SheetGrid& quota, const std::filesystem::path& docDataDir);

struct GroupRebuild {
  bool done = false;   // false: no column ticked, or a save failed (reported)
  int columns = 0;     // ticked columns used
  int groups = 0;      // keys written to the quota table
  std::string status;  // a line for the status bar ("" when nothing was done)
};

// The group rebuild of the written-test tab (AdvToolButton8): the keys of the
// written-test sheet's data rows from the ticked columns of the column table
// book.columns (check box in column 0, caption "7번 컬럼(…)" in column 1),
// joined by "_", in order of first appearance (letter case
// ignored). Rows whose ticked cells are all empty make no group. Places typed
// for a key before are kept. Every ticked column takes part, however many.
// When DocDataDir exists, the quota table and the selection table are saved
// (sunbalCnt.csv, SelectColumn.csv) and the change is appended to the
// recorder's processing record; a failed save is reported through the
// prompter, and the rebuilt table stays on screen.
GroupRebuild RebuildQuotaGroups(ScoreBook& book, const std::filesystem::path& docDataDir, app::Prompter& prompter,
                                const record::Recorder& recorder = {});

}  // namespace kestrova::scores
