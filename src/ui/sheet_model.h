// SheetModel: a SheetGrid seen through Qt's item model.
//
// The grid stays the only store: every data() call reads it directly (one
// row lookup and one attribute lookup), so a sheet of any size costs the
// model nothing beyond two counters. The counts are cached at Reset() so that
// the views never see the size move under them between a change of the grid
// and the Refresh that follows it.
#pragma once

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <functional>

#include "grid/sheet_grid.h"

namespace kestrova::ui {

class SheetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SheetModel(grid::SheetGrid& grid, QObject* parent = nullptr);

  grid::SheetGrid& grid() const { return grid_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Takes the grid's new size and contents after the program changed it.
  void Reset();
  // Repaints cells whose texts or attributes changed, without a reset (the
  // size must be unchanged).
  void CellsChanged(const grid::GridRect& rect);

  // Cells outside the fixed rows/columns accept edits unless switched off.
  bool Editable() const { return editable_; }
  void SetEditable(bool editable) { editable_ = editable; }

  bool IsFixed(int col, int row) const { return row < grid_.FixedRows() || col < grid_.FixedCols(); }

  // The tool tip of a cell; none without a provider.
  void SetHintProvider(std::function<QString(int col, int row)> provider) { hintProvider_ = std::move(provider); }
  // Every cell centred horizontally, whatever its own alignment.
  void SetCellsCentred(bool centred) { centred_ = centred; }
  bool CellsCentred() const { return centred_; }

  // Colours of fixed cells without colours of their own, and the font that a
  // cell's own font name/size/style modify; the view passes its palette and
  // font.
  void SetHeaderBrushes(const QBrush& background, const QBrush& text);
  const QBrush& HeaderBackground() const { return headerBackground_; }
  const QBrush& HeaderText() const { return headerText_; }
  void SetBaseFont(const QFont& font) { baseFont_ = font; }
  const QFont& BaseFont() const { return baseFont_; }
  // The font a cell is drawn with.
  QFont CellFont(int col, int row) const;

  // Grid colours are 0xBBGGRR.
  static QColor ToQColor(grid::Color bgr);
  static grid::Color FromQColor(const QColor& c);
  // In-memory texts break lines with CR LF; Qt's editors and painters use LF.
  static QString ToDisplayText(std::string_view utf8);
  static std::string FromEditText(const QString& text);

 signals:
  // An edit (not the program) changed a cell's text.
  void CellEdited(int col, int row);

 private:
  grid::SheetGrid& grid_;
  int rows_ = 0;
  int cols_ = 0;
  bool editable_ = true;
  bool centred_ = false;
  std::function<QString(int col, int row)> hintProvider_;
  QBrush headerBackground_;
  QBrush headerText_;
  QFont baseFont_;
};

}  // namespace kestrova::ui
