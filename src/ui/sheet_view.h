// SheetView: the on-screen grid of one SheetGrid, with a search bar.
//
// The fixed rows and columns stay in place while the cells scroll: the view
// is four table views over one model, laid out as
//
//     corner | top         (fixed rows x fixed cols | fixed rows x cells)
//     left   | body        (cells x fixed cols      | the cells)
//
// with one pair of scroll bars driving body, top and left together. The body
// is tableView(); it alone takes focus, selects and edits.
//
// The grid is the only store. After the program changes it (size, texts,
// attributes, merges, widths, current cell) it calls Refresh().
//
// Columns are resized by dragging the right edge of a header cell (a cell of
// the fixed rows); the fixed panes follow. Sheets that need more than text
// cells give the view an editor provider (drop-down lists, a date picker),
// an Enter handler, cell hints or centred cells.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "grid/sheet_grid.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableView;

namespace kestrova::ui {

class SheetModel;

// The editor a cell takes; Default is the view's own text editor.
struct CellEditor {
  enum class Kind { Default, List, Date };
  Kind kind = Kind::Default;
  QStringList items;  // a list's choices, in order
};

class SheetView : public QWidget {
  Q_OBJECT

 public:
  using EditorProvider = std::function<CellEditor(int col, int row)>;
  using HintProvider = std::function<QString(int col, int row)>;

  explicit SheetView(grid::SheetGrid& grid, QWidget* parent = nullptr);
  ~SheetView() override;

  grid::SheetGrid& grid() const { return grid_; }
  SheetModel* model() const { return model_; }
  // The body: the cells right of the fixed columns and below the fixed rows.
  QTableView* tableView() const { return body_; }
  // The part that shows the cell (col, row): body, top, left or corner.
  QTableView* PartFor(int col, int row) const;

  // Shows the grid as it is now: size, texts, attributes, merges, hidden and
  // sized rows/columns, current cell and selection.
  void Refresh();
  // Fits the column widths to their texts in the cells' fonts.
  void AutoSizeColumns(bool includeFixed = true, int extra = 4);
  // The drawn width of a text in a cell, as the fitting measures it.
  grid::SheetGrid::TextMeasure Measure() const;
  // Repaints every cell after the program changed texts or attributes only
  // (no change of size, merges, widths or hidden rows); open editors stay.
  void RepaintCells();

  // Sets a column's width in the grid and in every part; the frozen panes
  // take the new width of a fixed column.
  void ResizeColumn(int col, int width);

  // The editor of a cell, asked when editing starts (the provider may change
  // the cell's text first). Without a provider every cell takes text.
  void SetEditorProvider(EditorProvider provider);
  const EditorProvider& editorProvider() const { return editorProvider_; }
  // Enter, with or without an open editor (which commits first), calls the
  // handler instead of the view's own handling.
  void SetEnterHandler(std::function<void()> handler);
  const std::function<void()>& enterHandler() const { return enterHandler_; }
  // Ends an open edit of the current cell keeping what was typed, so that a
  // command reading the grid (a save) sees it.
  void CommitEdit();
  // The tool tip over a cell (empty: none).
  void SetHintProvider(HintProvider provider);
  // Every cell's text centred, whatever the cell's own alignment.
  void SetCellsCentred(bool centred);

  // Cells below/right of the fixed ones take edits and pastes (default on).
  bool Editable() const;
  void SetEditable(bool editable);

  // Ctrl+C / Ctrl+V: the selection as tab-separated rows; paste at the
  // current cell, growing the grid when the text reaches beyond it.
  void CopySelection();
  void PasteClipboard();

  // --- search -------------------------------------------------------------
  bool SearchBarVisible() const;
  void SetSearchBarVisible(bool visible);
  // Every SheetView below root (root included).
  static void SetSearchBarsVisible(QWidget* root, bool visible);
  // Selects the next cell after the current one (wrapping) whose text
  // contains text, letter case ignored; false when there is none. FindFirst
  // starts at the first cell.
  bool FindNext(const QString& text);
  bool FindFirst(const QString& text);
  // The bar's message ("" after a hit).
  QString SearchStatus() const;
  QLineEdit* searchEdit() const { return searchEdit_; }

 signals:
  // The user moved the current cell.
  void CurrentCellChanged(int col, int row);
  // A click or double click on any cell, fixed ones included.
  void CellClicked(int col, int row);
  void CellDoubleClicked(int col, int row);
  // The user changed cell texts: an edit committed or a paste.
  void CellsEdited(const grid::GridRect& rect);
  // The user dragged a column's edge.
  void ColumnResized(int col, int width);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool Find(const QString& text, bool fromStart);
  void ApplyLayout();
  void ApplyFixedSizes();
  void ApplyCurrent(bool scroll);
  void SelectCell(int col, int row, bool scroll);
  void SyncSelectionToGrid();
  void UpdateModelLook();

  grid::SheetGrid& grid_;
  SheetModel* model_ = nullptr;
  QTableView* corner_ = nullptr;
  QTableView* top_ = nullptr;
  QTableView* left_ = nullptr;
  QTableView* body_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QWidget* searchBar_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;
  QPushButton* findButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QLabel* searchStatus_ = nullptr;
  EditorProvider editorProvider_;
  std::function<void()> enterHandler_;
  bool syncing_ = false;  // true while the view applies the grid's state
  bool scrollOnShow_ = false;
};

}  // namespace kestrova::ui
