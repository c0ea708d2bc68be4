// The sheet view: model roles over the grid, editing, check boxes, merges,
// hidden rows/columns, frozen headers, current cell, search, clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "grid/sheet_grid.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {
namespace {

using grid::GridRect;
using grid::SheetGrid;

// The grid is shared by the test and the view. A test prepares the grid, then Show builds the view
// on it, and later grid changes take effect only through Refresh.
class SheetViewTest : public ::testing::Test {
 protected:
  // 6 columns x 8 rows, one fixed row and one fixed column.
  SheetGrid grid{6, 8};
  // Declared after grid, so it is destroyed before the grid it shows.
  std::unique_ptr<SheetView> view;

  void Show() {
    view = std::make_unique<SheetView>(grid);
    view->setObjectName(QStringLiteral("AdvGrid1"));
    view->resize(700, 400);
    view->show();
    // An ASSERT in a void helper only returns from Show, so the test itself goes on after a
    // failure here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // Takes column first, then row, as the grid's calls do, and swaps to the model's row-column
  // order. For example, Index(2, 3) is model row 3, column 2.
  QModelIndex Index(int col, int row) const { return view->model()->index(row, col); }
  // Body is the scrolling part of the cells. Frozen header rows and columns live in other parts,
  // reached through PartFor.
  QTableView* Body() const { return view->tableView(); }
};

TEST_F(SheetViewTest, ModelRolesFollowCellAttributes) {
  struct Case {
    const char* name;
    std::function<void(SheetGrid&)> setup;
    int col, row, role;
    std::function<void(const QVariant&)> check;
  };
  // Colours are stored as 0xBBGGRR: 0x123456 reads as red 0x56, green 0x34, blue 0x12, and
  // 0xFF0000 is blue. A cell with nothing set gives an invalid variant for colour, font and check
  // state, so the view keeps its own defaults. Header cells, in row 0 or column 0, default to
  // centred text on the palette's button colour. Stored CRLF breaks are shown as LF.
  const std::vector<Case> cases = {
      {"background is 0xBBGGRR", [](SheetGrid& g) { g.SetColors(2, 2, 0x123456); }, 2, 2, Qt::BackgroundRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<QBrush>().color(), QColor(0x56, 0x34, 0x12)); }},
      {"red background", [](SheetGrid& g) { g.SetColors(2, 2, grid::kClRed); }, 2, 2, Qt::BackgroundRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<QBrush>().color(), QColor(255, 0, 0)); }},
      {"font colour 0xFF0000 is blue", [](SheetGrid& g) { g.SetFontColors(2, 2, 0xFF0000); }, 2, 2,
       Qt::ForegroundRole, [](const QVariant& v) { EXPECT_EQ(v.value<QBrush>().color(), QColor(0, 0, 255)); }},
      {"plain cell has no colours", [](SheetGrid&) {}, 2, 2, Qt::BackgroundRole,
       [](const QVariant& v) { EXPECT_FALSE(v.isValid()); }},
      {"bold and underline",
       [](SheetGrid& g) { g.SetFontStyles(2, 2, grid::kBold | grid::kUnderline); }, 2, 2, Qt::FontRole,
       [](const QVariant& v) {
         const auto f = v.value<QFont>();
         EXPECT_TRUE(f.bold());
         EXPECT_TRUE(f.underline());
         EXPECT_FALSE(f.italic());
         EXPECT_FALSE(f.strikeOut());
       }},
      {"italic and strike-out",
       [](SheetGrid& g) { g.SetFontStyles(2, 2, grid::kItalic | grid::kStrikeOut); }, 2, 2, Qt::FontRole,
       [](const QVariant& v) {
         const auto f = v.value<QFont>();
         EXPECT_FALSE(f.bold());
         EXPECT_TRUE(f.italic());
         EXPECT_TRUE(f.strikeOut());
       }},
      {"font name and size",
       [](SheetGrid& g) {
         g.SetFontNames(2, 2, "Serif");
         g.SetFontSizes(2, 2, 14);
       },
       2, 2, Qt::FontRole,
       [](const QVariant& v) {
         const auto f = v.value<QFont>();
         EXPECT_EQ(f.family(), QStringLiteral("Serif"));
         EXPECT_EQ(f.pointSize(), 14);
         EXPECT_FALSE(f.bold());
       }},
      {"no font attribute: the view's font", [](SheetGrid& g) { g.SetColors(2, 2, 1); }, 2, 2, Qt::FontRole,
       [](const QVariant& v) { EXPECT_FALSE(v.isValid()); }},
      {"right alignment", [](SheetGrid& g) { g.SetAlignments(2, 2, grid::Alignment::Right); }, 2, 2,
       Qt::TextAlignmentRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter); }},
      {"centred alignment", [](SheetGrid& g) { g.SetAlignments(2, 2, grid::Alignment::Center); }, 2, 2,
       Qt::TextAlignmentRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<Qt::Alignment>(), Qt::AlignHCenter | Qt::AlignVCenter); }},
      {"cells default to the left", [](SheetGrid&) {}, 2, 2, Qt::TextAlignmentRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignVCenter); }},
      {"headers default to the centre", [](SheetGrid&) {}, 2, 0, Qt::TextAlignmentRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<Qt::Alignment>(), Qt::AlignHCenter | Qt::AlignVCenter); }},
      {"header left-aligned on request", [](SheetGrid& g) { g.SetAlignments(0, 3, grid::Alignment::Left); }, 0,
       3, Qt::TextAlignmentRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignVCenter); }},
      {"header in button colours", [](SheetGrid&) {}, 3, 0, Qt::BackgroundRole,
       [](const QVariant& v) { EXPECT_EQ(v.value<QBrush>().color(), QApplication::palette().button().color()); }},
      {"header with its own colour", [](SheetGrid& g) { g.SetColors(3, 0, grid::kClYellow); }, 3, 0,
       Qt::BackgroundRole, [](const QVariant& v) { EXPECT_EQ(v.value<QBrush>().color(), QColor(255, 255, 0)); }},
      {"checked box", [](SheetGrid& g) { g.AddCheckBox(2, 2, true); }, 2, 2, Qt::CheckStateRole,
       [](const QVariant& v) { EXPECT_EQ(v.toInt(), Qt::Checked); }},
      {"unchecked box", [](SheetGrid& g) { g.AddCheckBox(2, 2, false); }, 2, 2, Qt::CheckStateRole,
       [](const QVariant& v) { EXPECT_EQ(v.toInt(), Qt::Unchecked); }},
      {"no box", [](SheetGrid& g) { g.SetColors(2, 2, 1); }, 2, 2, Qt::CheckStateRole,
       [](const QVariant& v) { EXPECT_FALSE(v.isValid()); }},
      {"Hangul text with a line break", [](SheetGrid& g) { g.SetCells(2, 2, "소방\r\n공무원"); }, 2, 2,
       Qt::DisplayRole, [](const QVariant& v) { EXPECT_EQ(v.toString(), QStringLiteral("소방\n공무원")); }},
      {"edit text as shown", [](SheetGrid& g) { g.SetCells(2, 2, "95.5"); }, 2, 2, Qt::EditRole,
       [](const QVariant& v) { EXPECT_EQ(v.toString(), QStringLiteral("95.5")); }},
  };
  // Each case uses a fresh 5x5 grid, so no attribute leaks from one case into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SheetGrid g(5, 5);
    c.setup(g);
    SheetModel model(g);
    // The model takes row first, so (c.row, c.col) addresses the cell that setup touched.
    c.check(model.data(model.index(c.row, c.col), c.role));
  }
}

TEST_F(SheetViewTest, HeadersAreNeitherEditableNorSelectable) {
  grid.AddCheckBox(3, 0, false);
  grid.AddCheckBox(3, 3, true);
  SheetModel model(grid);
  struct Case {
    int col, row;
    bool editable, selectable, checkable;
  };
  // Header cells, in row 0 or column 0, are enabled but neither editable nor selectable. A box in
  // a header, such as the one at (3,0), can still be checked.
  for (const auto& c : std::vector<Case>{{0, 0, false, false, false},
                                         {2, 0, false, false, false},
                                         {0, 4, false, false, false},
                                         {3, 0, false, false, true},
                                         {2, 4, true, true, false},
                                         {3, 3, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    const auto f = model.flags(model.index(c.row, c.col));
    EXPECT_TRUE(f & Qt::ItemIsEnabled);
    EXPECT_EQ(bool(f & Qt::ItemIsEditable), c.editable);
    EXPECT_EQ(bool(f & Qt::ItemIsSelectable), c.selectable);
    EXPECT_EQ(bool(f & Qt::ItemIsUserCheckable), c.checkable);
  }
  // A read-only model also takes editing away from body cells.
  model.SetEditable(false);
  EXPECT_FALSE(model.flags(model.index(4, 2)) & Qt::ItemIsEditable);
}

TEST_F(SheetViewTest, SetDataWritesTheGridWithCrLfBreaks) {
  grid.SetCells(2, 0, "국어");
  SheetModel model(grid);
  // Model row 3, column 2 is grid cell (2,3). Its header, (2,0), is left untouched by the writes.
  EXPECT_TRUE(model.setData(model.index(3, 2), QStringLiteral("합격")));
  EXPECT_EQ(grid.Cells(2, 3), "합격");
  EXPECT_TRUE(model.setData(model.index(3, 2), QStringLiteral("첫 줄\n둘째 줄")));
  // A typed LF is stored as CRLF, the reverse of the display role.
  EXPECT_EQ(grid.Cells(2, 3), "첫 줄\r\n둘째 줄");
  // Writes to a header cell are refused and leave its text as it was.
  EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("x")));
  EXPECT_EQ(grid.Cells(2, 0), "국어");
  model.SetEditable(false);
  // A read-only model refuses writes as well.
  EXPECT_FALSE(model.setData(model.index(3, 2), QStringLiteral("y")));
  EXPECT_EQ(grid.Cells(2, 3), "첫 줄\r\n둘째 줄");
}

TEST_F(SheetViewTest, EditorsCommitIntoTheGrid) {
  grid.SetCells(3, 4, "둘\r\n줄");
  Show();
  // A single-line cell: type, Enter.
  Body()->setCurrentIndex(Index(2, 3));
  Body()->edit(Index(2, 3));
  // A single-line cell is edited in a QLineEdit placed on the viewport.
  auto* line = Body()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  line->setText(QStringLiteral("78"));
  QTest::keyClick(line, Qt::Key_Return);
  QCoreApplication::processEvents();  // the line edit commits after the key
  EXPECT_EQ(grid.Cells(2, 3), "78");

  // A multi-line cell: Shift+Enter breaks the line, Enter commits.
  Body()->setCurrentIndex(Index(3, 4));
  Body()->edit(Index(3, 4));
  // A cell holding a CRLF break gets a QPlainTextEdit instead, showing the text with LF.
  auto* multi = Body()->viewport()->findChild<QPlainTextEdit*>();
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->toPlainText(), QStringLiteral("둘\n줄"));
  QTest::keyClicks(multi, QStringLiteral("a"));  // replaces the selected text
  // Shift+Enter inserts a break inside the editor, plain Enter commits, and the break is stored
  // back as CRLF.
  QTest::keyClick(multi, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(multi, QStringLiteral("b"));
  QTest::keyClick(multi, Qt::Key_Return);
  EXPECT_EQ(grid.Cells(3, 4), "a\r\nb");
}

// The centre of the check indicator that the style draws in a cell.
QPoint CheckPoint(QTableView* part, const QModelIndex& index) {
  // Fills the same style option that a delegate uses for a checkable cell with text, so the style
  // places the box exactly where it draws it. The click then hits the box whatever the style or
  // font.
  QStyleOptionViewItem opt;
  opt.initFrom(part);
  opt.rect = part->visualRect(index);
  opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.text = index.data().toString();
  return part->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, part).center();
}

TEST_F(SheetViewTest, CheckBoxClickRaisesTheGridEventOnce) {
  grid.AddCheckBox(2, 3, false);
  grid.SetCells(2, 3, "동의");
  grid.AddCheckBox(4, 0, false);  // a header box, in the frozen top part
  std::vector<std::tuple<int, int, bool>> events;
  grid.OnCheckBoxClick = [&](int col, int row, bool state) { events.emplace_back(col, row, state); };
  Show();

  // PartFor returns the part that shows a cell, and body cell (2,3) lives in Body.
  QTableView* part = view->PartFor(2, 3);
  ASSERT_EQ(part, Body());
  QTest::mouseClick(part->viewport(), Qt::LeftButton, {}, CheckPoint(part, Index(2, 3)));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_tuple(2, 3, true));
  EXPECT_EQ(grid.GetCheckBoxState(2, 3), std::optional<bool>(true));
  // Waiting past the double-click interval keeps the second click from being taken as a double
  // click.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(part->viewport(), Qt::LeftButton, {}, CheckPoint(part, Index(2, 3)));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], std::make_tuple(2, 3, false));

  // A click on the text beside the box is no click on the box.
  const QRect cell = part->visualRect(Index(2, 3));
  // Three pixels inside the cell's right edge lands on the text, away from the box.
  QTest::mouseClick(part->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
  EXPECT_EQ(events.size(), 2u);

  // The header box lies in a separate frozen part, yet it raises the same grid event.
  QTableView* top = view->PartFor(4, 0);
  ASSERT_NE(top, Body());
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, CheckPoint(top, Index(4, 0)));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], std::make_tuple(4, 0, true));

  // Asking for the state the box already has is no click.
  EXPECT_TRUE(view->model()->setData(Index(4, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(events.size(), 3u);
  // A real change made through setData does raise the event.
  EXPECT_TRUE(view->model()->setData(Index(4, 0), Qt::Unchecked, Qt::CheckStateRole));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3], std::make_tuple(4, 0, false));
}

TEST_F(SheetViewTest, CheckBoxHandlerMayRefreshTheSheet) {
  grid.AddCheckBox(2, 3, false);
  int clicks = 0;
  // The handler grows the grid and refreshes the view from inside the click. The click must still
  // count once, and the box must keep its new state.
  grid.OnCheckBoxClick = [&](int, int, bool) {
    ++clicks;
    grid.SetRowCount(grid.RowCount() + 1);
    view->Refresh();
  };
  Show();
  QTest::mouseClick(Body()->viewport(), Qt::LeftButton, {}, CheckPoint(Body(), Index(2, 3)));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(view->model()->rowCount(), 9);
  EXPECT_EQ(grid.GetCheckBoxState(2, 3), std::optional<bool>(true));
}

TEST_F(SheetViewTest, MergedBlocksBecomeSpans) {
  // The second block starts at column 2, row 3 and spans 2 columns by 3 rows. QTableView's span
  // calls take row first, so they read (3, 2).
  grid.MergeCells(1, 0, 3, 1);  // a header over three columns
  grid.MergeCells(2, 3, 2, 3);
  Show();
  EXPECT_EQ(view->PartFor(1, 0)->columnSpan(0, 1), 3);
  EXPECT_EQ(Body()->columnSpan(3, 2), 2);
  EXPECT_EQ(Body()->rowSpan(3, 2), 3);
  // A cell inside the block, column 3 row 4, splits the whole block back to single cells after
  // Refresh, while the header block stays merged.
  grid.SplitCells(3, 4);
  view->Refresh();
  EXPECT_EQ(Body()->columnSpan(3, 2), 1);
  EXPECT_EQ(Body()->rowSpan(3, 2), 1);
  EXPECT_EQ(view->PartFor(1, 0)->columnSpan(0, 1), 3);
}

TEST_F(SheetViewTest, SizesAndHiddenRowsAndColumnsComeFromTheGrid) {
  grid.SetDefaultRowHeight(22);
  grid.SetColWidths(2, 120);
  // A width or height of 0 hides the column or row.
  grid.SetColWidths(3, 0);
  grid.SetRowHeights(3, 40);
  grid.SetRowHeights(5, 0);
  Show();
  EXPECT_EQ(Body()->verticalHeader()->defaultSectionSize(), 22);
  EXPECT_EQ(Body()->columnWidth(2), 120);
  EXPECT_EQ(Body()->rowHeight(3), 40);
  EXPECT_EQ(Body()->rowHeight(4), 22);
  EXPECT_TRUE(Body()->isColumnHidden(3));
  EXPECT_TRUE(Body()->isRowHidden(5));
  // Hidden columns and rows are also hidden in the frozen parts.
  EXPECT_TRUE(view->PartFor(3, 0)->isColumnHidden(3));
  EXPECT_TRUE(view->PartFor(0, 5)->isRowHidden(5));

  // Giving back a size shows them again once Refresh runs.
  grid.SetColWidths(3, 50);
  grid.SetRowHeights(5, 30);
  view->Refresh();
  EXPECT_FALSE(Body()->isColumnHidden(3));
  EXPECT_FALSE(Body()->isRowHidden(5));
  EXPECT_EQ(Body()->rowHeight(5), 30);
  EXPECT_EQ(Body()->columnWidth(3), 50);
}

TEST_F(SheetViewTest, FixedRowsAndColumnsStayWhileTheCellsScroll) {
  grid.SetRowCount(300);
  grid.SetColCount(40);
  grid.SetFixedRows(2);
  grid.SetRowHeights(1, 30);
  Show();
  QTableView* top = view->PartFor(5, 0);
  QTableView* left = view->PartFor(0, 5);
  ASSERT_NE(top, Body());
  ASSERT_NE(left, Body());
  // The top part is as tall as its two fixed rows: the default height plus 30 for row 1.
  EXPECT_EQ(top->height(), grid.DefaultRowHeight() + 30);
  EXPECT_EQ(left->width(), grid.DefaultColWidth());
  // Body hides the fixed rows and columns that the frozen parts show, so none appears twice.
  EXPECT_TRUE(Body()->isRowHidden(1));
  EXPECT_TRUE(Body()->isColumnHidden(0));
  EXPECT_FALSE(top->isRowHidden(1));

  // Scrolling the body moves the left part vertically and the top part horizontally, never along
  // their other axes.
  Body()->verticalScrollBar()->setValue(150);
  Body()->horizontalScrollBar()->setValue(500);
  EXPECT_EQ(left->verticalScrollBar()->value(), 150);
  EXPECT_EQ(top->horizontalScrollBar()->value(), 500);
  EXPECT_EQ(top->verticalScrollBar()->value(), 0);
  EXPECT_EQ(left->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(left->rowAt(0), Body()->rowAt(0));
  EXPECT_EQ(top->columnAt(0), Body()->columnAt(0));

  // One header row fewer: the row comes back to the body.
  grid.SetFixedRows(1);
  // With no fixed column the left part is hidden, and column 0 returns to the body.
  grid.SetFixedCols(0);
  view->Refresh();
  EXPECT_FALSE(Body()->isRowHidden(1));
  EXPECT_FALSE(Body()->isColumnHidden(0));
  EXPECT_EQ(top->height(), grid.DefaultRowHeight());
  EXPECT_TRUE(left->isHidden());
}

TEST_F(SheetViewTest, CurrentCellAndSelectionFollowBothWays) {
  // The grid's current cell, set before Show, becomes the view's starting index.
  grid.SetCol(3);
  grid.SetRow(4);
  Show();
  EXPECT_EQ(Body()->currentIndex(), Index(3, 4));

  QTest::keyClick(Body(), Qt::Key_Down);
  EXPECT_EQ(grid.Col(), 3);
  EXPECT_EQ(grid.Row(), 5);
  const QRect r = Body()->visualRect(Index(1, 2));
  QTest::mouseClick(Body()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 2);
  // Shift-click extends from the current cell (1,2) to (2,4). GridRect holds left, top, right,
  // bottom.
  QTest::mouseClick(Body()->viewport(), Qt::LeftButton, Qt::ShiftModifier, Body()->visualRect(Index(2, 4)).center());
  EXPECT_EQ(grid.Selection(), (GridRect{1, 2, 2, 4}));
  QTest::keyClick(Body(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid.Selection(), (GridRect{1, 1, 5, 7}));  // headers left out

  // The program moves the current cell and selects a block.
  grid.SetCol(2);
  grid.SetRow(6);
  grid.SetSelection(GridRect{2, 5, 4, 6});
  view->Refresh();
  EXPECT_EQ(Body()->currentIndex(), Index(2, 6));
  // The block is 3 columns by 2 rows, giving 6 selected cells.
  EXPECT_EQ(Body()->selectionModel()->selectedIndexes().size(), 6);
  // A selection that leaves out the current cell gives way to the cell.
  grid.SetSelection(GridRect{1, 1, 1, 1});
  view->Refresh();
  EXPECT_EQ(Body()->selectionModel()->selectedIndexes().size(), 1);
  // The grid's selection is rewritten to the current cell alone.
  EXPECT_EQ(grid.Selection(), (GridRect{2, 6, 2, 6}));
}

TEST_F(SheetViewTest, RefreshScrollsOnlyWhenTheProgramMovedTheCurrentCell) {
  grid.SetRowCount(400);
  grid.SetColCount(30);
  Show();
  Body()->verticalScrollBar()->setValue(150);
  Body()->horizontalScrollBar()->setValue(20);
  ASSERT_EQ(Body()->horizontalScrollBar()->value(), 20);
  // A changed cell without a moved current cell must not scroll either pane.
  grid.SetCells(2, 160, "새 점수");
  view->Refresh();
  // Lets queued scrolling run before the scroll bars are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(Body()->verticalScrollBar()->value(), 150);
  EXPECT_EQ(Body()->horizontalScrollBar()->value(), 20);
  EXPECT_EQ(view->PartFor(0, 160)->verticalScrollBar()->value(), 150);

  // Moving the current row far down makes Refresh scroll it into view.
  grid.SetRow(300);
  view->Refresh();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Body()->viewport()->rect().intersects(Body()->visualRect(Index(grid.Col(), 300))));
}

TEST_F(SheetViewTest, RefreshTakesANewSize) {
  Show();
  grid.SetRowCount(20);
  grid.SetColCount(3);
  grid.SetCells(2, 19, "끝");
  view->Refresh();
  EXPECT_EQ(view->model()->rowCount(), 20);
  EXPECT_EQ(view->model()->columnCount(), 3);
  EXPECT_EQ(Index(2, 19).data().toString(), QStringLiteral("끝"));
}

TEST_F(SheetViewTest, SearchFindsTheNextCellAndWraps) {
  grid.SetRowCount(200);
  grid.SetCells(2, 0, "Kim");       // a header: never a hit
  grid.SetCells(2, 2, "kim 철수");
  grid.SetCells(4, 150, "KIMURA");
  grid.SetCells(3, 7, "홍길동");
  grid.SetCells(5, 9, "kim");       // in a hidden column
  grid.SetColWidths(5, 0);
  // The search starts after the current cell, (1,1).
  grid.SetCol(1);
  grid.SetRow(1);
  Show();
  view->SetSearchBarVisible(true);

  struct Step {
    bool first;
    const char* text;
    bool found;
    int col, row;
  };
  // FindNext ignores case and matches parts of cells: Kim hits (2,2), and kIM then reaches KIMURA
  // at (4,150). The next kim wraps back to (2,2), skipping the header and the hidden column.
  // FindFirst starts from the top, so it finds (2,2) even while that is current. A miss returns
  // false, keeps the current cell and sets the status text.
  for (const auto& s : std::vector<Step>{{false, "Kim", true, 2, 2},
                                         {false, "kIM", true, 4, 150},
                                         {false, "kim", true, 2, 2},
                                         {false, "길동", true, 3, 7},
                                         {true, "KIM", true, 2, 2},
                                         {false, "없는 이름", false, 2, 2}}) {
    SCOPED_TRACE(s.text);
    const QString text = QString::fromUtf8(s.text);
    EXPECT_EQ(s.first ? view->FindFirst(text) : view->FindNext(text), s.found);
    EXPECT_EQ(grid.Col(), s.col);
    EXPECT_EQ(grid.Row(), s.row);
    EXPECT_EQ(Body()->currentIndex(), Index(s.col, s.row));
    EXPECT_EQ(view->SearchStatus(), s.found ? QString() : QStringLiteral("찾는 내용이 없습니다"));
  }

  // Through the bar: the hit far down is scrolled into sight.
  view->searchEdit()->setText(QStringLiteral("kimura"));
  // The bar's next button searches like FindNext and scrolls the hit into view.
  view->findChild<QPushButton*>(QStringLiteral("searchNextButton"))->click();
  EXPECT_EQ(Body()->currentIndex(), Index(4, 150));
  EXPECT_TRUE(Body()->viewport()->rect().intersects(Body()->visualRect(Index(4, 150))));
}

TEST_F(SheetViewTest, CopyAndPasteGoThroughTheClipboard) {
  grid.SetCells(1, 1, "가");
  grid.SetCells(2, 1, "b c");
  grid.SetCells(1, 2, "줄\r\n바꿈");
  grid.SetCells(2, 2, "4");
  grid.SetCol(1);
  grid.SetRow(1);
  grid.SetSelection(GridRect{1, 1, 2, 2});
  Show();
  Body()->setFocus();
  QTest::keyClick(Body(), Qt::Key_C, Qt::ControlModifier);
  // Cells are joined by tabs and every row ends in CRLF. A cell holding a break is wrapped in
  // quotes, so the pasted text keeps the break inside the cell.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("가\tb c\r\n\"줄\r\n바꿈\"\t4\r\n"));

  // Pasted at the current cell; past the last row the grid grows.
  grid.SetCol(4);
  grid.SetRow(7);
  view->Refresh();
  // Pasting the 2x2 block at (4,7) needs rows 7 and 8. The grid had 8 rows (0 to 7), so it grows
  // to 9 and the model follows.
  QTest::keyClick(Body(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid.RowCount(), 9);
  EXPECT_EQ(view->model()->rowCount(), 9);
  EXPECT_EQ(grid.Cells(4, 7), "가");
  EXPECT_EQ(grid.Cells(5, 7), "b c");
  EXPECT_EQ(grid.Cells(4, 8), "줄\r\n바꿈");
  EXPECT_EQ(grid.Cells(5, 8), "4");
  EXPECT_EQ(grid.Selection(), (GridRect{4, 7, 5, 8}));

  // A read-only view ignores paste.
  view->SetEditable(false);
  grid.SetCol(1);
  grid.SetRow(5);
  view->Refresh();
  QTest::keyClick(Body(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid.Cells(1, 5), "");
}

TEST_F(SheetViewTest, AutoSizeColumnsFitsTextsInTheirFonts) {
  grid.SetCells(1, 0, "이름");
  grid.SetCells(1, 3, "아주 긴 응시자 이름이 들어가는 칸");
  grid.SetCells(2, 3, "7");
  grid.SetCells(3, 3, "7");
  grid.SetFontStyles(3, 3, grid::kBold);
  grid.SetFontSizes(3, 3, 30);
  grid.SetColWidths(0, 33);
  Show();
  view->AutoSizeColumns(false);
  EXPECT_EQ(grid.ColWidths(0), 33);  // fixed column left alone
  const QFontMetrics fm(Body()->font());
  // The long text is measured in the view's font, plus at least 4 pixels of margin.
  EXPECT_GE(grid.ColWidths(1), fm.horizontalAdvance(QStringLiteral("아주 긴 응시자 이름이 들어가는 칸")) + 4);
  EXPECT_LT(grid.ColWidths(2), fm.horizontalAdvance(QStringLiteral("7")) + 20);
  // Each cell is measured in its own font, so the bold size-30 7 needs a wider column than the
  // plain 7.
  EXPECT_GT(grid.ColWidths(3), grid.ColWidths(2));  // the large bold 7
  // Every part gets the grid's new widths.
  for (int c = 0; c < grid.ColCount(); ++c) EXPECT_EQ(view->PartFor(c, 3)->columnWidth(c), grid.ColWidths(c)) << c;
}

// Drags from one point to another in a part's viewport.
void Drag(QTableView* part, QPoint from, QPoint to) {
  // Moving before the press lets the hover logic see the header edge first, as a real pointer
  // would.
  QTest::mouseMove(part->viewport(), from);
  QTest::mousePress(part->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(part->viewport(), to);
  QTest::mouseRelease(part->viewport(), Qt::LeftButton, {}, to);
}

TEST_F(SheetViewTest, ColumnsResizeByDraggingTheHeaderEdgeAndTheFixedPanesFollow) {
  grid.SetColWidths(0, 60);
  Show();
  QSignalSpy resized(view.get(), &SheetView::ColumnResized);
  QTableView* top = view->PartFor(2, 0);
  QTableView* corner = view->PartFor(0, 0);
  QTableView* left = view->PartFor(0, 3);
  // A y position inside header row 0, five pixels below its top.
  const int y = top->rowViewportPosition(0) + 5;

  // A cell column: the right edge of its header cell, 40 pixels on.
  const int edge = top->columnViewportPosition(2) + top->columnWidth(2) - 1;
  QTest::mouseMove(top->viewport(), {edge, y});
  // Hovering on the edge shows the split cursor, the sign that a drag will resize.
  EXPECT_EQ(top->viewport()->cursor().shape(), Qt::SplitHCursor);
  // The new width is the drop x minus the column's left edge. For example, a column starting at
  // 100 and 64 wide has its edge at 163, so dropping 40 pixels on gives 203 − 100 = 103.
  const int wanted = edge + 40 - top->columnViewportPosition(2);
  Drag(top, {edge, y}, {edge + 40, y});
  EXPECT_EQ(grid.ColWidths(2), wanted);
  EXPECT_EQ(Body()->columnWidth(2), wanted);
  EXPECT_EQ(top->columnWidth(2), wanted);
  ASSERT_EQ(resized.count(), 1);
  EXPECT_EQ(resized.at(0).at(0).toInt(), 2);
  EXPECT_EQ(resized.at(0).at(1).toInt(), wanted);
  // Away from an edge the cursor is the ordinary one again.
  QTest::mouseMove(top->viewport(), {top->columnViewportPosition(3) + 20, y});
  EXPECT_NE(top->viewport()->cursor().shape(), Qt::SplitHCursor);

  // The fixed column, from the corner: the frozen panes widen with it.
  const int fixedEdge = corner->columnViewportPosition(0) + corner->columnWidth(0) - 1;
  // Column 0 starts at 0 in the corner part, so the new width is just the drop x, fixedEdge + 30.
  Drag(corner, {fixedEdge, y}, {fixedEdge + 30, y});
  EXPECT_EQ(grid.ColWidths(0), fixedEdge + 30);
  EXPECT_EQ(corner->width(), grid.ColWidths(0));
  EXPECT_EQ(left->width(), grid.ColWidths(0));
  EXPECT_EQ(left->columnWidth(0), grid.ColWidths(0));
  // Narrowing stops at a few pixels.
  Drag(top, {top->columnViewportPosition(2) + top->columnWidth(2) - 1, y}, {0, y});
  // Dragging the edge back to x = 0 stops at a width of 8.
  EXPECT_EQ(grid.ColWidths(2), 8);
}

// A turn of a high-resolution wheel or a touchpad: an eighth of a notch.
void SmallWheelTurn(QTableView* part) {
  const QPointF at(40, 40);
  // pixelDelta is 10 pixels and angleDelta 15, an eighth of a 120-unit notch; the negative sign
  // scrolls down.
  QWheelEvent wheel(at, part->viewport()->mapToGlobal(at), QPoint(0, -10), QPoint(0, -15), Qt::NoButton,
                    Qt::NoModifier, Qt::ScrollUpdate, false);
  QCoreApplication::sendEvent(part->viewport(), &wheel);
}

TEST_F(SheetViewTest, SheetsWithHiddenRowsAndColumnsScrollByPixels) {
  // Laid out like an evaluation sheet: tall rows, label blocks merged down
  // the fixed columns, blocks of rows hidden, hidden value columns.
  grid.SetRowCount(120);
  grid.SetColCount(14);
  grid.SetFixedCols(3);
  grid.SetDefaultRowHeight(30);
  // Blocks of four rows in column 1: rows 1 to 4, 5 to 8, and so on up to rows 113 to 116.
  for (int r = 1; r + 3 < 120; r += 4) grid.MergeCells(1, r, 1, 4);
  // Rows 20 to 99 are hidden, as are columns 5 to 12 and column 0.
  for (int r = 20; r < 100; ++r) grid.SetRowHeights(r, 0);
  for (int c = 5; c < 13; ++c) grid.SetColWidths(c, 0);
  grid.SetColWidths(0, 0);
  Show();
  QTableView* left = view->PartFor(1, 5);
  QScrollBar* bar = Body()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // A small turn moves the cells and the frozen labels by a few pixels, not
  // a whole row (or not at all) as a sheet scrolled by rows does.
  SmallWheelTurn(Body());
  // The header's offset is the scroll position in pixels.
  const int moved = Body()->verticalHeader()->offset();
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, grid.DefaultRowHeight());
  EXPECT_EQ(left->verticalHeader()->offset(), moved);
  // Small turns go on over the hidden rows to the last row, in step.
  int offset = moved;
  // The 500-turn limit ends the loop if scrolling stops making progress. Each turn must move the
  // body forward and keep the left part in step.
  for (int turns = 0; bar->value() < bar->maximum() && turns < 500; ++turns) {
    SmallWheelTurn(left);  // the frozen part passes its turns to the cells
    ASSERT_GT(Body()->verticalHeader()->offset(), offset);
    offset = Body()->verticalHeader()->offset();
    ASSERT_EQ(left->verticalHeader()->offset(), offset);
  }
  EXPECT_EQ(bar->value(), bar->maximum());
  // At the end the last row's bottom lies inside the viewport.
  EXPECT_LE(Body()->visualRect(Index(3, 119)).bottom(), Body()->viewport()->height());
}

TEST_F(SheetViewTest, ASheetGivesItsOwnEditorsEnterHintsAndCentring) {
  view = nullptr;
  grid.SetCells(1, 3, "다");
  grid.SetCells(2, 3, "2024-02-29");
  grid.SetAlignments(3, 2, grid::Alignment::Left);
  int enters = 0;
  std::vector<std::pair<int, int>> asked;
  Show();
  // Asked when an edit starts: column 1 gets a list, column 2 a date picker, and other cells the
  // default text editor.
  view->SetEditorProvider([&](int col, int row) {
    asked.emplace_back(col, row);
    CellEditor e;
    if (col == 1) {
      e.kind = CellEditor::Kind::List;
      e.items = {"", "가", "나"};
    } else if (col == 2) {
      e.kind = CellEditor::Kind::Date;
    }
    return e;
  });
  view->SetEnterHandler([&] { ++enters; });
  QSignalSpy edited(view.get(), &SheetView::CellsEdited);
  // Makes the cell current, starts editing, and returns the first visible direct child of the
  // viewport, which is the editor.
  auto open = [&](int col, int row) -> QWidget* {
    QCoreApplication::processEvents();
    Body()->setCurrentIndex(Index(col, row));
    Body()->edit(Index(col, row));
    for (QWidget* w : Body()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible()) return w;
    return nullptr;
  };

  // A list: a value that is no choice stays one; Enter commits, then the
  // sheet's Enter handling runs.
  auto* list = qobject_cast<QComboBox*>(open(1, 3));
  ASSERT_NE(list, nullptr);
  // Three choices plus the cell's own value 다, which is not among them and is kept as a fourth
  // entry.
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->currentText(), QStringLiteral("다"));
  list->setCurrentIndex(1);
  QTest::keyClick(list, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.Cells(1, 3), "가");
  // Enter commits first and then calls the Enter handler. CellsEdited fires once.
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(edited.count(), 1);

  // A date picker shows the cell's date and writes YYYY-MM-DD.
  auto* date = qobject_cast<QDateEdit*>(open(2, 3));
  ASSERT_NE(date, nullptr);
  // The cell's YYYY-MM-DD text is parsed into the picker.
  EXPECT_EQ(date->date(), QDate(2024, 2, 29));
  date->setDate(QDate(2023, 1, 5));
  // The keypad Enter commits just as Return does.
  QTest::keyClick(date, Qt::Key_Enter);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.Cells(2, 3), "2023-01-05");
  EXPECT_EQ(enters, 2);

  // Escape leaves the cell as it was and is no Enter.
  date = qobject_cast<QDateEdit*>(open(2, 3));
  ASSERT_NE(date, nullptr);
  date->setDate(QDate(2000, 1, 1));
  // Escape discards the edit and does not call the handler.
  QTest::keyClick(date, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.Cells(2, 3), "2023-01-05");
  EXPECT_EQ(enters, 2);

  // Other cells take text; Enter without an editor goes to the handler too.
  auto* text = qobject_cast<QLineEdit*>(open(3, 3));
  ASSERT_NE(text, nullptr);
  text->setText(QStringLiteral("x"));
  QTest::keyClick(text, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.Cells(3, 3), "x");
  EXPECT_EQ(enters, 3);
  // Enter on the body with no editor open also reaches the handler.
  QTest::keyClick(Body(), Qt::Key_Return);
  EXPECT_EQ(enters, 4);
  EXPECT_EQ(asked.front(), std::make_pair(1, 3));

  // A non-empty hint becomes the tooltip. An empty QString gives no tooltip.
  view->SetHintProvider([](int, int row) { return row == 2 ? QStringLiteral("힌트") : QString(); });
  EXPECT_EQ(view->model()->data(Index(4, 2), Qt::ToolTipRole).toString(), QStringLiteral("힌트"));
  EXPECT_FALSE(view->model()->data(Index(4, 3), Qt::ToolTipRole).isValid());
  const auto alignment = [&] { return view->model()->data(Index(3, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(); };
  EXPECT_EQ(alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // Centring overrides the cell's own left alignment.
  view->SetCellsCentred(true);
  EXPECT_EQ(alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
}

TEST(SheetViewSearchBars, ToggleEveryViewBelowARoot) {
  SheetGrid a, b, c;
  QWidget root;
  // root owns v1, inner and v2 as their Qt parent. outside is declared after root, so it is
  // destroyed first.
  auto* v1 = new SheetView(a, &root);
  auto* inner = new QWidget(&root);
  auto* v2 = new SheetView(b, inner);
  SheetView outside(c);
  EXPECT_FALSE(v1->SearchBarVisible());
  // Reaches every SheetView below root at any depth, v2 through inner included, but not a view
  // outside root.
  SheetView::SetSearchBarsVisible(&root, true);
  EXPECT_TRUE(v1->SearchBarVisible());
  EXPECT_TRUE(v2->SearchBarVisible());
  EXPECT_FALSE(outside.SearchBarVisible());
  SheetView::SetSearchBarsVisible(&root, false);
  EXPECT_FALSE(v1->SearchBarVisible());
  EXPECT_FALSE(v2->SearchBarVisible());
}

}  // namespace
}  // namespace kestrova::ui
