/*
 * Tests a sparse spreadsheet grid model that is addressed column first, then row. They cover
 * reading and writing cell texts, resizing, whole-row replacement, clearing, row and column lists,
 * check boxes, merged blocks, per-cell attributes, widths and auto-sizing, and tab-separated
 * clipboard text. Each test builds its own SheetGrid, so no state is shared between them. Together
 * they pin one rule about size: texts written beyond the current size are kept until a resize
 * brings them into view, while a shrink discards what it cuts off.
 */
#include "grid/sheet_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kg = kestrova::grid;

namespace {

// Writes outside the current column or row count are stored but read back as empty; a negative
// index also reads empty rather than failing.
TEST(SheetGrid, ReadingOutsideTheSizeGivesEmptyTextAndEarlyWritesShowLater) {
  kg::SheetGrid g(2, 2);
  g.SetCells(1, 1, "in");
  // Column 4 and row 6 lie outside this 2-by-2 grid, so Cells returns "" for them until
  // SetColCount(5) and SetRowCount(7) cover them below.
  g.SetCells(4, 0, "header beyond");
  g.SetCells(0, 6, "row beyond");
  EXPECT_EQ(g.Cells(1, 1), "in");
  EXPECT_EQ(g.Cells(4, 0), "");
  EXPECT_EQ(g.Cells(0, 6), "");
  EXPECT_EQ(g.Cells(-1, 0), "");
  g.SetColCount(5);
  g.SetRowCount(7);
  EXPECT_EQ(g.Cells(4, 0), "header beyond");
  EXPECT_EQ(g.Cells(0, 6), "row beyond");
  EXPECT_EQ(g.Cells(3, 3), "");
}

// Unlike writes beyond the size, cells cut off by a shrink are discarded together with their
// attributes, so growing back to the old size shows them empty.
TEST(SheetGrid, ShrinkingDropsCellsSoTheyDoNotComeBack) {
  kg::SheetGrid g(3, 3);
  g.SetCells(2, 2, "x");
  g.SetColors(2, 2, 0x00EE00);
  g.SetRowCount(2);
  g.SetRowCount(3);
  EXPECT_EQ(g.Cells(2, 2), "");
  // Colors returns an optional; an empty one here shows that the background set before the shrink
  // was dropped, not merely hidden.
  EXPECT_FALSE(g.Colors(2, 2));
  g.SetCells(2, 1, "y");
  g.SetColCount(2);
  g.SetColCount(3);
  EXPECT_EQ(g.Cells(2, 1), "");
}

// Replacing a middle cell with multibyte text, or blanking its neighbours, must leave every other
// cell of the row exactly as it was.
TEST(SheetGrid, OverwritingCellsInTheMiddleOfARowKeepsTheOthers) {
  kg::SheetGrid g(4, 1);
  g.SetCells(0, 0, "a");
  g.SetCells(1, 0, "bb");
  g.SetCells(2, 0, "ccc");
  g.SetCells(1, 0, "홍길동");
  g.SetCells(0, 0, "");
  g.SetCells(2, 0, "");
  EXPECT_EQ(g.Rows(0).Items(), (std::vector<std::string>{"", "홍길동", "", ""}));
  g.SetCells(1, 0, "");
  // Four columns give four "\r\n"-ended items even when every cell is empty, so the row's text
  // follows ColCount, not how many cells are stored.
  EXPECT_EQ(g.Rows(0).Text(), "\r\n\r\n\r\n\r\n");
}

// Table-driven: each case fills row 1 cell by cell, replaces it with ReplaceRowTexts, and builds
// the expected row with plain SetCells on an empty grid. Both must agree, and must still agree
// after later single-cell writes at the end and in the middle.
TEST(SheetGrid, WholeRowWritesLeaveTheRowAsCellWritesWould) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // the row first, cell by cell
    std::vector<std::string_view> texts;
    // Passed as the third argument of ReplaceRowTexts; the case with 5 is followed by a write at
    // column 4, past its two given texts.
    std::size_t roomToAdd;
  };
  const Case cases[] = {
      {"a longer row is replaced whole", {"a", "bb", "ccc", "dddd"}, {"x", "", "홍길동"}, 0},
      {"trailing empty texts", {}, {"", "y", "", ""}, 0},
      {"nothing but empty texts empties the row", {"a", "b"}, {"", ""}, 0},
      {"room for a rank after the last cell", {"old"}, {"1", "2.5"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Five columns and three rows, so column 4 is the last valid column and the later write at
    // (4,1) stays inside the size.
    kg::SheetGrid g(5, 3), expected(5, 3);
    for (std::size_t k = 0; k < c.before.size(); ++k) g.SetCells(static_cast<int>(k), 1, c.before[k]);
    g.ReplaceRowTexts(1, c.texts, c.roomToAdd);
    // The expected grid is never given the old texts, so agreement proves the replacement drops
    // every old cell that the new texts do not reach.
    for (std::size_t k = 0; k < c.texts.size(); ++k) expected.SetCells(static_cast<int>(k), 1, c.texts[k]);
    EXPECT_EQ(g.Rows(1).Items(), expected.Rows(1).Items());
    // Cells written afterwards, at the end and in the middle, fit in.
    for (kg::SheetGrid* s : {&g, &expected}) {
      s->SetCells(4, 1, "12345");
      s->SetCells(1, 1, "mid");
    }
    EXPECT_EQ(g.Rows(1).Items(), expected.Rows(1).Items());
  }
  // A row beyond the size shows once the size grows; empty texts there store nothing.
  kg::SheetGrid g(3, 2);
  // Row 4 is outside this 2-row grid; as with SetCells, the texts are kept and appear once
  // SetRowCount(10) reaches them.
  const std::vector<std::string_view> far = {"", "far"};
  g.ReplaceRowTexts(4, far);
  // StorageBytes is taken before a second far write that holds only empty texts; an unchanged
  // total shows that empty texts allocate nothing.
  const std::size_t bytes = g.StorageBytes();
  g.ReplaceRowTexts(9, std::vector<std::string_view>{"", ""});
  EXPECT_EQ(g.StorageBytes(), bytes);
  EXPECT_EQ(g.Cells(1, 4), "");
  g.SetRowCount(10);
  EXPECT_EQ(g.Cells(1, 4), "far");
}

// Copying a row from another grid takes texts only, and only within the source's 2 columns. The
// source text stored at column 3 is not taken, target columns 2 and 3 are emptied, and the source
// colour is not copied.
TEST(SheetGrid, ARowCopiedFromAnotherSheetTakesItsTextsWithinItsColumnsOnly) {
  kg::SheetGrid from(2, 3), to(4, 3);
  from.SetCells(0, 0, "a");
  from.SetCells(3, 0, "beyond the source's columns");
  from.SetCells(1, 1, "b");
  from.SetColors(1, 1, 0x00EE00);
  // Every target cell of row 0 starts as "old", so the expected result proves that columns past
  // the source's width are cleared rather than left alone.
  for (int c = 0; c < 4; ++c) to.SetCells(c, 0, "old");
  to.SetCells(2, 1, "old");
  to.SetCells(0, 2, "old");
  to.ReplaceRowTexts(0, from, 0);
  to.ReplaceRowTexts(1, from, 1);
  // Source row 2 holds nothing, so the whole target row, including its "old" cell, must come out
  // empty.
  to.ReplaceRowTexts(2, from, 2);  // a source row never written
  EXPECT_EQ(to.Rows(0).Items(), (std::vector<std::string>{"a", "", "", ""}));
  EXPECT_EQ(to.Rows(1).Items(), (std::vector<std::string>{"", "b", "", ""}));
  EXPECT_EQ(to.Rows(2).Items(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_FALSE(to.Colors(1, 1));  // texts only
  to.SetCells(3, 1, "d");
  EXPECT_EQ(to.Rows(1).Items(), (std::vector<std::string>{"", "b", "", "d"}));
}

// Clear empties texts, check boxes and merges, including texts stored beyond the size, but keeps
// the column, row and fixed counts.
TEST(SheetGrid, ClearEmptiesEveryCellButKeepsSizeAndFixedCounts) {
  kg::SheetGrid g(3, 4);
  g.SetFixedRows(2);
  g.SetFixedCols(0);
  g.SetCells(0, 0, "header");
  g.SetCells(2, 3, "data");
  // (9,9) lies outside the 3-by-4 size; after Clear and a grow to 10-by-10 it must not reappear.
  g.SetCells(9, 9, "beyond");
  g.AddCheckBox(1, 1, true);
  g.MergeCells(0, 0, 2, 1);
  g.Clear();
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.FixedRows(), 2);
  EXPECT_EQ(g.FixedCols(), 0);
  EXPECT_EQ(g.Cells(0, 0), "");
  EXPECT_EQ(g.Cells(2, 3), "");
  EXPECT_FALSE(g.HasCheckBox(1, 1));
  // FullCell on an unmerged cell returns just that cell, so {1,0,1,0} shows the block that covered
  // columns 0 to 1 of row 0 is gone.
  EXPECT_EQ(g.FullCell(1, 0), (kg::GridRect{1, 0, 1, 0}));
  g.SetColCount(10);
  g.SetRowCount(10);
  EXPECT_EQ(g.Cells(9, 9), "");
}

// IndexOf matches Latin letters regardless of case, so "name" finds "Name" at 1; absent text gives
// -1.
TEST(SheetGrid, RowAndColumnListsFindTextsWithoutRegardToCase) {
  kg::SheetGrid g(3, 3);
  g.SetRows(0, {"응시번호", "Name", "총점"});
  EXPECT_EQ(g.Rows(0).IndexOf("name"), 1);
  EXPECT_EQ(g.Rows(0).IndexOf("총점"), 2);
  EXPECT_EQ(g.Rows(0).IndexOf("성명"), -1);
  EXPECT_NE(g.Rows(0).Text().find("총점"), std::string::npos);
  // A column list has one item per row, so three rows give a count of 3.
  EXPECT_EQ(g.Cols(1).Count(), 3);
  // Assigning a list copies it; cells the list does not reach become empty.
  g.SetRows(1, {"a", "", "c"});
  g.SetRows(1, {"x", ""});
  EXPECT_EQ(g.Rows(1).Items(), (std::vector<std::string>{"x", "", ""}));
  // Column lists behave the same way: two items fill rows 0 and 1, and row 2 is emptied.
  g.SetCols(2, {"h", "1"});
  EXPECT_EQ(g.Cols(2).Items(), (std::vector<std::string>{"h", "1", ""}));
}

// Check-box state is held apart from cell text. CheckAll and UnCheckAll skip fixed rows. A cell
// with no box reports nullopt and ignores SetCheckBoxState, and a click fires the handler only
// where a box exists.
TEST(SheetGrid, CheckBoxesKeepStateApartFromTheText) {
  kg::SheetGrid g(2, 5);
  g.SetFixedRows(1);
  for (int r = 0; r < 5; ++r) g.AddCheckBox(1, r, false);
  g.SetCells(1, 2, "text");
  g.CheckAll(1);
  // Row 0 is fixed because of SetFixedRows(1), so CheckAll left its box unchecked.
  EXPECT_EQ(g.GetCheckBoxState(1, 0), false);  // fixed row untouched
  EXPECT_EQ(g.GetCheckBoxState(1, 4), true);
  EXPECT_EQ(g.Cells(1, 2), "text");
  g.UnCheckAll(1);
  EXPECT_EQ(g.GetCheckBoxState(1, 3), false);
  EXPECT_EQ(g.GetCheckBoxState(0, 3), std::nullopt);
  g.SetCheckBoxState(0, 3, true);  // no box there: nothing happens
  EXPECT_FALSE(g.HasCheckBox(0, 3));

  std::vector<std::tuple<int, int, bool>> events;
  g.OnCheckBoxClick = [&](int c, int r, bool s) { events.emplace_back(c, r, s); };
  // After UnCheckAll the box at (1,2) is unchecked, so the click toggles it and reports the new
  // state true. The click at column 0, which has no box, adds no event, leaving exactly one.
  g.ClickCheckBox(1, 2);
  g.ClickCheckBox(0, 2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_tuple(1, 2, true));
}

// MergeCells takes the anchor column and row, then the span in columns and rows: (1,1,3,2) covers
// columns 1 to 3 and rows 1 to 2, and FullCell on any covered cell returns that whole block.
TEST(SheetGrid, MergedBlocksAnswerForEveryCoveredCell) {
  kg::SheetGrid g(6, 6);
  g.MergeCells(1, 1, 3, 2);
  EXPECT_EQ(g.FullCell(3, 2), (kg::GridRect{1, 1, 3, 2}));
  EXPECT_TRUE(g.IsMergedAnchor(1, 1));
  EXPECT_FALSE(g.IsMergedAnchor(2, 1));
  EXPECT_EQ(g.FullCell(4, 2), (kg::GridRect{4, 2, 4, 2}));
  // Cell (3,2) lies in both blocks, so the new 2-by-1 block at (3,2) replaces the old one
  // entirely, and (1,1) goes back to a single cell.
  g.MergeCells(3, 2, 2, 1);  // overlaps: replaces the first block
  EXPECT_EQ(g.FullCell(1, 1), (kg::GridRect{1, 1, 1, 1}));
  EXPECT_EQ(g.FullCell(4, 2), (kg::GridRect{3, 2, 4, 2}));
  // Splitting from any covered cell, not only the anchor, removes the block.
  g.SplitCells(4, 2);
  EXPECT_TRUE(g.Merges().empty());
}

// Attributes returns nullptr until one is set; setting every attribute back to its empty value
// (nullopt, 0 or "") removes the whole record again.
TEST(SheetGrid, AttributesCostNothingUntilSetAndVanishWhenReset) {
  kg::SheetGrid g(3, 3);
  EXPECT_EQ(g.Attributes(1, 1), nullptr);
  g.SetColors(1, 1, 0xD9D9E8);
  g.SetFontColors(1, 1, kg::kClRed);
  g.SetFontStyles(1, 1, kg::kBold | kg::kStrikeOut);
  g.SetFontNames(1, 1, "굴림체");
  g.SetFontSizes(1, 1, 11);
  g.SetAlignments(1, 1, kg::Alignment::Center);
  EXPECT_EQ(g.Colors(1, 1), 0xD9D9E8u);
  EXPECT_EQ(g.FontStyles(1, 1), kg::kBold | kg::kStrikeOut);
  EXPECT_EQ(g.FontNames(1, 1), "굴림체");
  g.SetColors(1, 1, std::nullopt);
  g.SetFontColors(1, 1, std::nullopt);
  g.SetFontStyles(1, 1, 0);
  g.SetFontNames(1, 1, "");
  g.SetFontSizes(1, 1, 0);
  g.SetAlignments(1, 1, std::nullopt);
  EXPECT_EQ(g.Attributes(1, 1), nullptr);
}

// Columns never set take the default width. A width or height of 0 is stored as 0 rather than
// replaced by the default.
TEST(SheetGrid, WidthsHeightsAndAutoSize) {
  kg::SheetGrid g(3, 3);
  g.SetDefaultColWidth(50);
  EXPECT_EQ(g.ColWidths(2), 50);
  g.SetColWidths(1, 0);  // hidden
  EXPECT_EQ(g.ColWidths(1), 0);
  g.SetRowHeights(2, 0);
  EXPECT_EQ(g.RowHeights(2), 0);
  EXPECT_EQ(g.RowHeights(1), g.DefaultRowHeight());
  g.SetCells(0, 0, "abcd");
  g.SetCells(0, 1, "ab");
  g.SetCells(2, 0, "a very long merged title");
  g.MergeCells(1, 0, 2, 1);
  // The measure gives 10 per byte, so "abcd" measures 40, and column 0 is expected at 44: that
  // plus the 4 passed to AutoSizeColumns.
  auto measure = [](std::string_view t, int, int) { return static_cast<int>(t.size()) * 10; };
  g.AutoSizeColumns(true, 4, measure);
  EXPECT_EQ(g.ColWidths(0), 44);
  // The long title lies inside the merged block of columns 1 to 2, so its width does not count
  // toward column 2 alone.
  EXPECT_EQ(g.ColWidths(2), 8);  // the merged title does not widen one column
}

TEST(SheetGridClipboard, CopyAndPasteTabSeparatedText) {
  kg::SheetGrid g(3, 3);
  g.SetRows(0, {"a", "b\r\nc", "say \"hi\""});
  g.SetRows(1, {"1", "", "3"});
  // Cells are joined by tabs and rows end with "\r\n". Only the cell with a line break is wrapped
  // in quotes; the cell whose quotes stand without a break is written as is.
  const std::string text = g.RectText({0, 0, 2, 1});
  EXPECT_EQ(text, "a\t\"b\r\nc\"\tsay \"hi\"\r\n1\t\t3\r\n");

  kg::SheetGrid target(2, 2);
  // Pasting 3 columns by 2 rows at (1,1) returns the covered rectangle {1,1,3,2} and grows the
  // 2-by-2 target to 4-by-3 to hold it.
  const auto pasted = target.PasteText(1, 1, text);
  EXPECT_EQ(pasted, (kg::GridRect{1, 1, 3, 2}));
  EXPECT_EQ(target.ColCount(), 4);  // grown to hold the text
  EXPECT_EQ(target.RowCount(), 3);
  EXPECT_EQ(target.Cells(2, 1), "b\r\nc");
  EXPECT_EQ(target.Cells(3, 1), "say \"hi\"");
  EXPECT_EQ(target.Cells(3, 2), "3");

  g.SetSelection({1, 1, 2, 1});
  // The selection covers columns 1 to 2 of row 1, which hold "" and "3".
  EXPECT_EQ(g.SelectionText(), "\t3\r\n");
  // Empty text pastes nothing; the returned rectangle's right is -1.
  EXPECT_EQ(target.PasteText(0, 0, "").right, -1);
}

}  // namespace
