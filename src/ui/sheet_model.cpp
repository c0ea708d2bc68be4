/*
 * Exposes a SheetGrid to Qt's item views as a flat table. Each role request becomes a grid lookup
 * made at call time. data() reads texts and attributes straight from the grid and falls back to
 * the header brushes and base font for cells without their own. setData() writes edits and
 * check-box changes back into the grid and announces them with dataChanged and CellEdited. Row and
 * column counts are copied from the grid only in the constructor and Reset(), so after the grid
 * changes size Reset() must run before views ask again.
 */
#include "ui/sheet_model.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace kestrova::ui {

using grid::Alignment;
using grid::CellAttributes;

// The header brushes and base font start from the application palette and font; the view later
// replaces them with its own through SetHeaderBrushes and SetBaseFont.
SheetModel::SheetModel(grid::SheetGrid& grid, QObject* parent)
    : QAbstractTableModel(parent),
      grid_(grid),
      rows_(grid.RowCount()),
      cols_(grid.ColCount()),
      headerBackground_(QGuiApplication::palette().button()),
      headerText_(QGuiApplication::palette().buttonText()),
      baseFont_(QGuiApplication::font()) {}

// A table model has no children: any valid parent reports zero rows, and only the invalid root has
// the cached count.
int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QColor SheetModel::ToQColor(grid::Color bgr) {
  // Unpacks 0xBBGGRR with red in the low byte: 0x0000FF gives QColor(255, 0, 0), and 0xFF0000
  // gives blue.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

grid::Color SheetModel::FromQColor(const QColor& c) {
  // The inverse of ToQColor, with alpha dropped: QColor(255, 128, 0) packs to 0x0080FF.
  return static_cast<grid::Color>(c.red()) | static_cast<grid::Color>(c.green()) << 8 |
         static_cast<grid::Color>(c.blue()) << 16;
}

QString SheetModel::ToDisplayText(std::string_view utf8) {
  QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // The replace scan runs only when a CR is present, which skips the common single-line case; a
  // lone CR not followed by LF is kept as it is.
  if (utf8.find('\r') != std::string_view::npos) s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

std::string SheetModel::FromEditText(const QString& text) {
  QString s = text;
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
  s.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
  s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return s.toStdString();
}

void SheetModel::SetHeaderBrushes(const QBrush& background, const QBrush& text) {
  headerBackground_ = background;
  headerText_ = text;
}

QFont SheetModel::CellFont(int col, int row) const {
  const CellAttributes* a = grid_.Attributes(col, row);
  // A cell with no attributes, or with no style bits, no name and no positive size, is drawn in
  // the base font unchanged.
  if (a == nullptr || (a->fontStyle == 0 && a->fontName.empty() && a->fontSize <= 0)) return baseFont_;
  QFont f = baseFont_;
  if (!a->fontName.empty()) f.setFamily(QString::fromStdString(a->fontName));
  if (a->fontSize > 0) f.setPointSize(a->fontSize);
  // Each style flag is set from its bit either way, so a bold base font is drawn unbolded when the
  // cell has its own style without kBold.
  f.setBold((a->fontStyle & grid::kBold) != 0);
  f.setItalic((a->fontStyle & grid::kItalic) != 0);
  f.setUnderline((a->fontStyle & grid::kUnderline) != 0);
  f.setStrikeOut((a->fontStyle & grid::kStrikeOut) != 0);
  return f;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Display and edit share one text, with CR LF shown as LF.
      return ToDisplayText(grid_.CellView(col, row));
    case Qt::BackgroundRole: {
      const CellAttributes* a = grid_.Attributes(col, row);
      // A cell's own colour wins over the header brush; body cells without one return an empty
      // variant, so the view's palette applies.
      if (a != nullptr && a->color) return QBrush(ToQColor(*a->color));
      if (IsFixed(col, row)) return headerBackground_;
      return {};
    }
    case Qt::ForegroundRole: {
      const CellAttributes* a = grid_.Attributes(col, row);
      if (a != nullptr && a->fontColor) return QBrush(ToQColor(*a->fontColor));
      if (IsFixed(col, row)) return headerText_;
      return {};
    }
    case Qt::FontRole: {
      const CellAttributes* a = grid_.Attributes(col, row);
      // Same test as CellFont's early return: an empty variant lets the view use its own font
      // instead of baseFont_.
      if (a == nullptr || (a->fontStyle == 0 && a->fontName.empty() && a->fontSize <= 0)) return {};
      return CellFont(col, row);
    }
    case Qt::TextAlignmentRole: {
      // Centring overrides every cell's own alignment and the fixed-cell default.
      if (centred_) return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
      const CellAttributes* a = grid_.Attributes(col, row);
      // Fixed cells default to centred and others to left; vertical centring is always added.
      Qt::Alignment h = IsFixed(col, row) ? Qt::AlignHCenter : Qt::AlignLeft;
      if (a != nullptr && a->alignment) {
        switch (*a->alignment) {
          case Alignment::Left: h = Qt::AlignLeft; break;
          case Alignment::Right: h = Qt::AlignRight; break;
          case Alignment::Center: h = Qt::AlignHCenter; break;
        }
      }
      return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::CheckStateRole: {
      const CellAttributes* a = grid_.Attributes(col, row);
      // Only cells with hasCheckBox report a state; the others return empty, so no box is drawn.
      if (a == nullptr || !a->hasCheckBox) return {};
      return static_cast<int>(a->checked ? Qt::Checked : Qt::Unchecked);
    }
    case Qt::ToolTipRole:
      if (!hintProvider_) return {};
      // An empty hint counts as no tool tip.
      if (QString hint = hintProvider_(col, row); !hint.isEmpty()) return hint;
      return {};
    default:
      return {};
  }
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  const int col = index.column();
  const int row = index.row();
  if (role == Qt::CheckStateRole) {
    const auto state = grid_.GetCheckBoxState(col, row);
    // No state means the cell has no check box, so the change is refused.
    if (!state) return false;
    // Any value other than Unchecked, PartiallyChecked included, counts as a request to check.
    const bool wanted = value.toInt() != Qt::Unchecked;
    // The grid's click toggles and raises the event; a request for the state
    // the box already has is no click.
    if (wanted != *state) grid_.ClickCheckBox(col, row);
    // dataChanged is emitted even when no click happened, so the view repaints the box from the
    // grid's actual state.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
  }
  if (role != Qt::EditRole) return false;
  // Fixed cells, and every cell of a non-editable model, refuse text edits even if a view opened
  // an editor.
  if (!editable_ || IsFixed(col, row)) return false;
  grid_.SetCells(col, row, FromEditText(value.toString()));
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  // CellEdited fires only for edits through setData, never for changes the program makes and
  // announces through Reset or CellsChanged.
  emit CellEdited(col, row);
  return true;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const int col = index.column();
  const int row = index.row();
  // Fixed cells are headers: enabled (their check boxes still click) but
  // neither selectable nor editable.
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  if (!IsFixed(col, row)) {
    f |= Qt::ItemIsSelectable;
    if (editable_) f |= Qt::ItemIsEditable;
  }
  if (grid_.HasCheckBox(col, row)) f |= Qt::ItemIsUserCheckable;
  return f;
}

void SheetModel::Reset() {
  // The counts are refreshed between begin and end, so views drop indexes, spans and selections
  // built against the old size before they read the new counts.
  beginResetModel();
  rows_ = grid_.RowCount();
  cols_ = grid_.ColCount();
  endResetModel();
}

void SheetModel::CellsChanged(const grid::GridRect& rect) {
  const int top = std::max(0, rect.top);
  const int left = std::max(0, rect.left);
  // The rectangle is clamped to the cached size: with rows_ = 10, rows 5..20 become 5..9. A
  // rectangle wholly outside, or an empty model (rows_ - 1 = -1), gives top > bottom and emits
  // nothing.
  const int bottom = std::min(rows_ - 1, rect.bottom);
  const int right = std::min(cols_ - 1, rect.right);
  if (top > bottom || left > right) return;
  emit dataChanged(index(top, left), index(bottom, right));
}

}  // namespace kestrova::ui
