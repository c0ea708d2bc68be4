/*
 * Builds a spreadsheet-like widget from four QTableViews that share one SheetModel. A corner part
 * and a top part show the fixed rows, a left part shows the fixed columns, and a body holds focus,
 * selection and editing. The body's hidden scroll bars drive a pair of outside bars, and the top
 * and left parts follow the body along one axis each while staying pinned along the other.
 * Refresh() runs after the program changes the grid: it resets the model, reapplies widths,
 * heights, hidden parts and merges to every part, then restores the grid's current cell and
 * selection in the body. The body's selection is written back into the grid, and the search bar
 * walks cells in reading order over the grid's raw texts.
 */
#include "ui/sheet_view.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "text/dates.h"
#include "ui/sheet_model.h"

namespace kestrova::ui {
namespace {

// Only a plain Enter counts; with Alt, Shift or Control held the key goes its ordinary way.
bool IsEnterKey(const QKeyEvent* k) {
  return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
         !(k->modifiers() & (Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier));
}

// One of the four parts. Only the body takes focus and keys; the others pass
// wheel turns to the body so that all parts scroll together. The parts that
// show the fixed rows (the header) let the user drag a column's right edge.
class SheetPart : public QTableView {
 public:
  SheetPart(SheetView* owner, bool body, bool header, QWidget* parent)
      : QTableView(parent), owner_(owner), body_(body), header_(header) {
    // Mouse tracking lets mouseMoveEvent show the resize cursor over an edge while no button is
    // pressed.
    if (header_) viewport()->setMouseTracking(true);
  }

 protected:
  bool event(QEvent* e) override {
    // Our copy and paste win over window-wide shortcuts while the body has
    // focus, as in a line edit.
    if (body_ && e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste)) {
        // Accepting the override makes Qt deliver the key to keyPressEvent below instead of
        // triggering the shortcut.
        e->accept();
        return true;
      }
    }
    return QTableView::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (body_ && e->matches(QKeySequence::Copy)) {
      owner_->CopySelection();
      e->accept();
      return;
    }
    if (body_ && e->matches(QKeySequence::Paste)) {
      owner_->PasteClipboard();
      e->accept();
      return;
    }
    // While an Enter handler is installed, Enter in the body neither starts an edit nor moves the
    // current cell; the handler runs instead.
    if (body_ && IsEnterKey(e) && owner_->enterHandler()) {
      owner_->enterHandler()();
      e->accept();
      return;
    }
    QTableView::keyPressEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (header_ && e->button() == Qt::LeftButton) {
      // A left press within kGrip of a column's right edge starts a drag instead of a selection or
      // click.
      const int col = EdgeAt(e->position().toPoint().x());
      if (col >= 0) {
        dragged_ = col;
        e->accept();
        return;
      }
    }
    QTableView::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!header_) {
      QTableView::mouseMoveEvent(e);
      return;
    }
    const int x = e->position().toPoint().x();
    if (dragged_ >= 0) {
      // The new width is the distance from the column's left edge to the pointer, never under
      // kMinDraggedWidth: a column starting at x 40 dragged to x 45 becomes 8, not 5. ResizeColumn
      // updates every part while the drag goes on.
      owner_->ResizeColumn(dragged_, std::max(kMinDraggedWidth, x - columnViewportPosition(dragged_)));
      e->accept();
      return;
    }
    if (EdgeAt(x) >= 0) {
      viewport()->setCursor(Qt::SplitHCursor);
    } else {
      viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (dragged_ >= 0) {
      const int col = dragged_;
      dragged_ = -1;
      // ColumnResized is emitted once, at release, with the final width.
      emit owner_->ColumnResized(col, columnWidth(col));
      e->accept();
      return;
    }
    QTableView::mouseReleaseEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // A double click on an edge is swallowed, so it neither edits nor reports a cell double click.
    if (header_ && EdgeAt(e->position().toPoint().x()) >= 0) {
      e->accept();
      return;
    }
    QTableView::mouseDoubleClickEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    if (!body_) {
      // Wheel turns over the fixed parts go to the body's viewport, and its scroll bars then move
      // the linked parts.
      QCoreApplication::sendEvent(owner_->tableView()->viewport(), e);
      return;
    }
    QTableView::wheelEvent(e);
  }

 private:
  static constexpr int kGrip = 3;              // pixels either side of an edge
  static constexpr int kMinDraggedWidth = 8;

  // The shown column of this part whose right edge is at x, or -1. An edge
  // at the left border belongs to a column of the neighbouring part.
  int EdgeAt(int x) const {
    const int col = columnAt(x);
    if (col >= 0) {
      const int left = columnViewportPosition(col);
      // This applies near the right edge of the column under x. With kGrip 3, a column at 100 of
      // width 50 and x = 148 gives 150 - 148 = 2, so it is this column's edge.
      if (left + columnWidth(col) - x <= kGrip) return col;
      // The pointer is inside the column and away from both of its edges.
      if (x - left > kGrip) return -1;
      // x is near the column's left edge, which belongs to the previous shown column; that column
      // must start inside the viewport, so one scrolled partly off to the left is rejected.
      for (int c = col - 1; c >= 0; --c)
        if (!isColumnHidden(c) && columnWidth(c) > 0) return columnViewportPosition(c) >= 0 ? c : -1;
      return -1;
    }
    // Right of the last column.
    for (int c = model()->columnCount() - 1; c >= 0; --c) {
      if (isColumnHidden(c) || columnWidth(c) == 0) continue;
      const int right = columnViewportPosition(c) + columnWidth(c);
      return x - right <= kGrip && x >= right - kGrip ? c : -1;
    }
    return -1;
  }

  SheetView* owner_;
  bool body_;
  bool header_;
  // The index of the column being dragged, or -1 when no drag is under way.
  int dragged_ = -1;
};

// Paints the cells and edits them.
//
// Painting reads the grid directly (one text and one attribute lookup per
// cell) and draws texts from a cache of laid-out texts: the general item
// painting spends most of its time preparing options and shaping the same
// short texts again at every scroll step. Cells with check boxes, several
// lines, underlined or struck-out text or the focus frame take the general
// path.
//
// Cells holding line breaks are edited in a multi-line editor: Enter
// commits as in every other cell, Shift+Enter or Alt+Enter breaks the line.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(const SheetModel* model, SheetView* owner, QObject* parent)
      : QStyledItemDelegate(parent), model_(model), owner_(owner) {}

  // Ends an edit, keeping what was typed.
  void Finish(QWidget* editor) {
    // commitData comes before closeEditor, so the model receives the text before the editor goes
    // away.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int col = index.column();
    const int row = index.row();
    const grid::SheetGrid& grid = model_->grid();
    const grid::CellAttributes* a = grid.Attributes(col, row);
    const std::string_view text = grid.CellView(col, row);
    // The same test as SheetModel::CellFont, so the fast path draws in the font the model reports.
    const bool ownFont = a != nullptr && (a->fontStyle != 0 || !a->fontName.empty() || a->fontSize > 0);
    // Laid-out texts carry no underline or strike-out line.
    const bool lined = a != nullptr && (a->fontStyle & (grid::kUnderline | grid::kStrikeOut)) != 0;
    // Cells that a laid-out text cannot draw go to the general path: check boxes, underlined or
    // struck-out fonts, the focus frame, and texts holding LF (stored CR LF line breaks).
    if ((a != nullptr && a->hasCheckBox) || lined || (option.state & QStyle::State_HasFocus) ||
        text.find('\n') != std::string_view::npos) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    const bool fixed = model_->IsFixed(col, row);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The colour group is Disabled for a disabled item, otherwise Normal in an active window and
    // Inactive otherwise.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    // Background order: selection highlight, then the cell's own colour, then the header brush for
    // fixed cells; other body cells keep the view's background.
    if (selected)
      p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    else if (a != nullptr && a->color)
      p->fillRect(option.rect, SheetModel::ToQColor(*a->color));
    else if (fixed)
      p->fillRect(option.rect, model_->HeaderBackground());
    // An empty cell needs only its background.
    if (text.empty()) return;

    // The text colour follows the same order as the background, ending with the palette's text
    // colour.
    QColor color;
    if (selected)
      color = option.palette.color(group, QPalette::HighlightedText);
    else if (a != nullptr && a->fontColor)
      color = SheetModel::ToQColor(*a->fontColor);
    else if (fixed)
      color = model_->HeaderText().color();
    else
      color = option.palette.color(group, QPalette::Text);

    Qt::Alignment align = fixed || model_->CellsCentred() ? Qt::AlignHCenter : Qt::AlignLeft;
    // A cell's own alignment applies unless all cells are centred; without one, fixed cells centre
    // and body cells align left.
    if (a != nullptr && a->alignment && !model_->CellsCentred())
      align = *a->alignment == grid::Alignment::Right    ? Qt::AlignRight
              : *a->alignment == grid::Alignment::Center ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;

    // Templates give most cells a font of their own (a family, a size, bold).
    const QFont font = ownFont ? model_->CellFont(col, row) : option.font;
    TextCache& cache = CacheFor(font);
    const int margin = TextMargin(option);
    const QRect box = option.rect.adjusted(margin, 0, -margin, 0);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto it = cache.texts.find(s);
    if (it == cache.texts.end()) {
      // When this font's cache reaches kCacheLimit texts, it is emptied whole rather than evicted
      // one at a time, and the next misses rebuild it.
      if (cache.texts.size() >= kCacheLimit) cache.texts.clear();
      QStaticText st(s);
      st.setTextFormat(Qt::PlainText);
      // Laid out once for this font with the identity transform, so later draws of the same text
      // skip the layout.
      st.prepare(QTransform(), font);
      it = cache.texts.insert(s, st);
    }
    p->save();
    p->setPen(color);
    p->setFont(font);
    const QSizeF size = it->size();
    // A text wider than the box is drawn with drawText and elided, clipped to the cell.
    if (size.width() > box.width()) {
      // Too wide: elided at the right, as the general path does.
      p->setClipRect(option.rect);
      p->drawText(box, static_cast<int>(align | Qt::AlignVCenter),
                  QFontMetrics(font).elidedText(s, option.textElideMode, box.width()));
    } else {
      // With box left 4 and right 95 (width 92) and a text 40 wide, right alignment gives x = 96 -
      // 40 = 56, and centring gives 4 + 26 = 30.
      double x = box.left();
      if (align & Qt::AlignRight)
        x = box.right() + 1 - size.width();
      else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2.0;
      // Centred on the laid-out line, whose height depends on the fonts the
      // text needed (Hangul may come from a fallback font).
      const double y = box.top() + (box.height() - size.height()) / 2.0;
      p->drawStaticText(QPointF(std::floor(x), std::floor(y)), *it);
    }
    p->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The editor provider picks a list or date editor per cell; any other kind falls through to
    // the multi-line or default editor.
    if (owner_->editorProvider()) {
      const CellEditor choice = owner_->editorProvider()(index.column(), index.row());
      if (choice.kind == CellEditor::Kind::List) {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cellListEditor"));
        combo->addItems(choice.items);
        return combo;
      }
      if (choice.kind == CellEditor::Kind::Date) {
        auto* date = new QDateEdit(parent);
        date->setObjectName(QStringLiteral("cellDateEditor"));
        // setModelData writes the date back in this same format.
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        return date;
      }
    }
    // A cell whose text has no line break gets the default single-line editor, where Shift+Enter
    // cannot add one.
    if (!IsMultiLine(index)) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new QPlainTextEdit(parent);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves focus instead of inserting a tab character.
    editor->setTabChangesFocus(true);
    return editor;
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    if (qobject_cast<QPlainTextEdit*>(editor) == nullptr) {
      QStyledItemDelegate::updateEditorGeometry(editor, option, index);
      return;
    }
    // Room for the lines the cell holds (a few at most), over the cells below.
    const auto lines = std::min<qsizetype>(index.data(Qt::EditRole).toString().count(QLatin1Char('\n')) + 2, 6);
    // The line count is the number of LFs plus two, capped at 6; two LFs give 4 lines. The height
    // is lines × lineSpacing + 8, and both height and width are at least the cell's, the width
    // also at least 160.
    QRect r = option.rect;
    r.setHeight(std::max(r.height(), static_cast<int>(lines) * option.fontMetrics.lineSpacing() + 8));
    r.setWidth(std::max(r.width(), 160));
    editor->setGeometry(r);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // A value that is not one of the choices stays a choice, so that
      // opening the list never changes the cell by itself.
      const QString current = index.data(Qt::EditRole).toString();
      int at = combo->findText(current, Qt::MatchExactly);
      if (at < 0) {
        combo->addItem(current);
        at = combo->count() - 1;
      }
      combo->setCurrentIndex(at);
      return;
    }
    if (auto* date = qobject_cast<QDateEdit*>(editor)) {
      const auto parsed = text::ParseDate(index.data(Qt::EditRole).toString().toStdString());
      // Text that does not parse shows today's date, which reaches the cell only if the edit is
      // committed.
      date->setDate(parsed ? QDate(parsed->year, parsed->month, parsed->day) : QDate::currentDate());
      return;
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
      e->setPlainText(index.data(Qt::EditRole).toString());
      e->selectAll();  // typing replaces the text, as in a single-line cell
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // The chosen text is stored as it is, including an off-list value that setEditorData added.
      model->setData(index, combo->currentText(), Qt::EditRole);
      return;
    }
    if (auto* date = qobject_cast<QDateEdit*>(editor)) {
      // Stored in the same yyyy-MM-dd form the editor displays.
      model->setData(index, date->date().toString(QStringLiteral("yyyy-MM-dd")), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(object);
    // Only key presses on editor widgets are handled here; everything else keeps the default
    // filtering.
    if (editor == nullptr || event->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(object, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return QStyledItemDelegate::eventFilter(object, event);
    auto* multi = qobject_cast<QPlainTextEdit*>(editor);
    // Shift or Alt with Enter in a multi-line editor inserts LF instead of committing.
    if (multi != nullptr && (k->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
      multi->insertPlainText(QStringLiteral("\n"));
      return true;
    }
    // In a single-line editor, Enter keeps the default handling unless a plain Enter must reach
    // the sheet's handler.
    if (multi == nullptr && !(owner_->enterHandler() && IsEnterKey(k)))
      return QStyledItemDelegate::eventFilter(object, event);
    // Enter commits; a sheet with its own Enter handling then gets the key,
    // once the editor has gone.
    Finish(editor);
    // The handler is queued, so it runs after the editor has closed and the model holds the
    // committed text; the QPointer skips it if the view was destroyed first.
    if (owner_->enterHandler() && IsEnterKey(k)) {
      QPointer<SheetView> owner(owner_);
      QMetaObject::invokeMethod(
          owner_, [owner] {
            if (owner && owner->enterHandler()) owner->enterHandler()();
          },
          Qt::QueuedConnection);
    }
    return true;
  }

 private:
  static constexpr qsizetype kCacheLimit = 8192;

  static bool IsMultiLine(const QModelIndex& index) {
    return index.data(Qt::EditRole).toString().contains(QLatin1Char('\n'));
  }
  // The general path's text margin, so both paths put texts in one place.
  int TextMargin(const QStyleOptionViewItem& option) const {
    // Computed on the first paint and kept: the focus-frame margin plus one, the same per-side
    // margin Measure uses.
    if (margin_ < 0) {
      const QWidget* w = option.widget;
      QStyle* st = w != nullptr ? w->style() : QApplication::style();
      margin_ = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    }
    return margin_;
  }

  const SheetModel* model_;
  SheetView* owner_;
  // Laid-out texts per font; a sheet uses a few fonts at most.
  struct TextCache {
    QFont font;
    QHash<QString, QStaticText> texts;
  };
  // A linear search over at most kFontLimit fonts; when the list is full, every cache is dropped
  // and the list starts over. The returned reference is valid only until the next call, since
  // push_back may reallocate.
  TextCache& CacheFor(const QFont& font) const {
    for (TextCache& c : caches_)
      if (c.font == font) return c;
    if (caches_.size() >= kFontLimit) caches_.clear();
    caches_.push_back({font, {}});
    return caches_.back();
  }
  static constexpr std::size_t kFontLimit = 8;
  mutable std::vector<TextCache> caches_;
  mutable int margin_ = -1;
};

// Keeps an outside scroll bar equal to a view's own (hidden) one.
void Mirror(QScrollBar* inner, QScrollBar* outer) {
  // The outer bar copies the range and steps and hides when there is nothing to scroll.
  QObject::connect(inner, &QAbstractSlider::rangeChanged, outer, [inner, outer](int min, int max) {
    outer->setRange(min, max);
    outer->setPageStep(inner->pageStep());
    outer->setSingleStep(inner->singleStep());
    outer->setVisible(max > min);
  });
  QObject::connect(inner, &QAbstractSlider::valueChanged, outer, &QAbstractSlider::setValue);
  // The values are tied in both directions; setValue with an unchanged value emits nothing, so the
  // two connections do not loop.
  QObject::connect(outer, &QAbstractSlider::valueChanged, inner, &QAbstractSlider::setValue);
}

// Two views that scroll together along one direction.
void Link(QScrollBar* leader, QScrollBar* follower) {
  QObject::connect(leader, &QAbstractSlider::valueChanged, follower, &QAbstractSlider::setValue);
  QObject::connect(follower, &QAbstractSlider::valueChanged, leader, &QAbstractSlider::setValue);
  // When the follower's range changes, it takes the leader's value again, since a value set while
  // its range was smaller may have been clamped.
  QObject::connect(follower, &QAbstractSlider::rangeChanged, follower,
                   [leader, follower] { follower->setValue(leader->value()); });
}

// A direction a part never scrolls in.
void Pin(QScrollBar* bar) {
  // Any scroll along this direction is undone at once.
  QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [bar](int v) {
    if (v != 0) bar->setValue(0);
  });
}

// Only A to Z change, so the bytes of multi-byte UTF-8 sequences, all 0x80 or above, pass through
// untouched.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive "contains". UTF-8 bytes of other letters never fall in the
// ASCII range, so an ASCII needle is matched on bytes without decoding.
class TextMatcher {
 public:
  explicit TextMatcher(const QString& needle) : needle_(needle) {
    const std::string utf8 = needle.toStdString();
    ascii_ = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii_) {
      lower_.reserve(utf8.size());
      for (char c : utf8) lower_.push_back(LowerAscii(c));
    }
  }
  bool Matches(std::string_view text) const {
    if (ascii_) {
      // A needle longer than the text cannot match.
      if (text.size() < lower_.size()) return false;
      // Only the text's bytes are lowered here, because the needle was lowered in the constructor:
      // needle "Ab" becomes "ab" and matches "xAB".
      return std::search(text.begin(), text.end(), lower_.begin(), lower_.end(),
                         [](char a, char b) { return LowerAscii(a) == b; }) != text.end();
    }
    // A non-ASCII needle is compared through a decoded QString, case-insensitively, after CR LF
    // becomes LF.
    return SheetModel::ToDisplayText(text).contains(needle_, Qt::CaseInsensitive);
  }

 private:
  QString needle_;
  std::string lower_;
  bool ascii_ = false;
};

// The status text that Find shows when no cell matches.
const char* const kNotFound = "찾는 내용이 없습니다";

}  // namespace

SheetView::SheetView(grid::SheetGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  model_ = new SheetModel(grid_, this);

  // Search bar, hidden until the window's search switch shows it.
  searchBar_ = new QWidget(this);
  searchBar_->setObjectName(QStringLiteral("searchBar"));
  searchEdit_ = new QLineEdit(searchBar_);
  searchEdit_->setObjectName(QStringLiteral("searchEdit"));
  searchEdit_->setPlaceholderText(QStringLiteral("찾을 내용"));
  searchEdit_->setClearButtonEnabled(true);
  findButton_ = new QPushButton(QStringLiteral("찾기"), searchBar_);
  findButton_->setObjectName(QStringLiteral("searchFindButton"));
  nextButton_ = new QPushButton(QStringLiteral("다음"), searchBar_);
  nextButton_->setObjectName(QStringLiteral("searchNextButton"));
  searchStatus_ = new QLabel(searchBar_);
  searchStatus_->setObjectName(QStringLiteral("searchStatus"));
  auto* bar = new QHBoxLayout(searchBar_);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(searchEdit_, 1);
  bar->addWidget(findButton_);
  bar->addWidget(nextButton_);
  bar->addWidget(searchStatus_, 1);
  searchBar_->hide();
  // Find starts from the first body cell; the Next button and Return continue after the current
  // cell.
  connect(findButton_, &QPushButton::clicked, this, [this] { FindFirst(searchEdit_->text()); });
  connect(nextButton_, &QPushButton::clicked, this, [this] { FindNext(searchEdit_->text()); });
  connect(searchEdit_, &QLineEdit::returnPressed, this, [this] { FindNext(searchEdit_->text()); });
  // Editing the search text clears a status left by the last search.
  connect(searchEdit_, &QLineEdit::textChanged, searchStatus_, &QLabel::clear);

  // The grid: four parts and one pair of scroll bars in a frame.
  auto* area = new QFrame(this);
  area->setObjectName(QStringLiteral("sheetArea"));
  area->setFrameShape(QFrame::StyledPanel);
  area->setFrameShadow(QFrame::Sunken);
  auto makePart = [&](const char* name, bool body, bool header) {
    auto* p = new SheetPart(this, body, header, area);
    p->setObjectName(QLatin1String(name));
    p->setModel(model_);
    p->horizontalHeader()->hide();
    p->verticalHeader()->hide();
    // A minimum section size of 1 keeps narrow widths and heights as the grid sets them instead of
    // raising them to the style's minimum.
    p->horizontalHeader()->setMinimumSectionSize(1);
    p->verticalHeader()->setMinimumSectionSize(1);
    p->setFrameShape(QFrame::NoFrame);
    p->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // By pixels: scrolling by rows stalls over hidden rows (rows of
    // requirements that do not apply).
    p->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    p->setWordWrap(false);
    // Each part gets its own delegate, so each keeps its own text caches.
    p->setItemDelegate(new CellDelegate(model_, this, p));
    if (body) {
      p->setSelectionMode(QAbstractItemView::ContiguousSelection);
      p->setSelectionBehavior(QAbstractItemView::SelectItems);
    } else {
      // Header cells: no focus, selection or editing; check boxes still click.
      p->setFocusPolicy(Qt::NoFocus);
      p->setSelectionMode(QAbstractItemView::NoSelection);
      p->setEditTriggers(QAbstractItemView::NoEditTriggers);
      p->setAutoScroll(false);
    }
    // A check-box handler may Refresh the sheet in the middle of the click,
    // which leaves the view an invalid index to report.
    connect(p, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
      if (i.isValid()) emit CellClicked(i.column(), i.row());
    });
    connect(p, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
      if (i.isValid()) emit CellDoubleClicked(i.column(), i.row());
    });
    return p;
  };
  // The corner and top parts show the fixed rows and so allow edge dragging; only the body takes
  // keys, focus and selection.
  corner_ = makePart("sheetCorner", false, true);
  top_ = makePart("sheetTop", false, true);
  left_ = makePart("sheetLeft", false, false);
  body_ = makePart("sheetBody", true, false);
  setFocusProxy(body_);
  hbar_ = new QScrollBar(Qt::Horizontal, area);
  vbar_ = new QScrollBar(Qt::Vertical, area);
  hbar_->hide();
  vbar_->hide();
  auto* g = new QGridLayout(area);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(0);
  g->addWidget(corner_, 0, 0);
  g->addWidget(top_, 0, 1);
  g->addWidget(left_, 1, 0);
  g->addWidget(body_, 1, 1);
  g->addWidget(vbar_, 1, 2);
  g->addWidget(hbar_, 2, 1);
  g->setRowStretch(1, 1);
  g->setColumnStretch(1, 1);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(2);
  main->addWidget(searchBar_);
  main->addWidget(area, 1);

  // The body's hidden bars drive the outside ones; the top part follows the body horizontally, the
  // left part vertically.
  Mirror(body_->horizontalScrollBar(), hbar_);
  Mirror(body_->verticalScrollBar(), vbar_);
  Link(body_->horizontalScrollBar(), top_->horizontalScrollBar());
  Link(body_->verticalScrollBar(), left_->verticalScrollBar());
  // The remaining directions of the fixed parts never scroll.
  Pin(top_->verticalScrollBar());
  Pin(left_->horizontalScrollBar());
  Pin(corner_->horizontalScrollBar());
  Pin(corner_->verticalScrollBar());

  auto* sm = body_->selectionModel();
  connect(sm, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
    // Changes made during Refresh (syncing_) and moves onto fixed cells are not written to the
    // grid.
    if (syncing_ || !cur.isValid() || model_->IsFixed(cur.column(), cur.row())) return;
    grid_.SetCol(cur.column());
    grid_.SetRow(cur.row());
    emit CurrentCellChanged(cur.column(), cur.row());
  });
  connect(sm, &QItemSelectionModel::selectionChanged, this, [this] { SyncSelectionToGrid(); });
  // A single edit is reported as a one-cell rectangle.
  connect(model_, &SheetModel::CellEdited, this, [this](int col, int row) { emit CellsEdited({col, row, col, row}); });

  // The first Refresh takes the counts, layout and current cell from the grid.
  Refresh();
}

SheetView::~SheetView() = default;

// With one fixed row and one fixed column, cell (0,0) lies in the corner, (3,0) in the top part,
// (0,3) in the left part, and (3,3) in the body.
QTableView* SheetView::PartFor(int col, int row) const {
  const bool fixedRow = row < grid_.FixedRows();
  const bool fixedCol = col < grid_.FixedCols();
  if (fixedRow) return fixedCol ? corner_ : top_;
  return fixedCol ? left_ : body_;
}

bool SheetView::Editable() const { return model_->Editable(); }

void SheetView::SetEditable(bool editable) { model_->SetEditable(editable); }

void SheetView::UpdateModelLook() {
  model_->SetHeaderBrushes(palette().button(), palette().buttonText());
  model_->SetBaseFont(font());
}

void SheetView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    UpdateModelLook();
    // Every part repaints, since all of them draw with the header brushes and base font.
    for (QTableView* p : {corner_, top_, left_, body_}) p->viewport()->update();
  }
  QWidget::changeEvent(event);
}

void SheetView::Refresh() {
  // syncing_ keeps currentChanged and selectionChanged from writing the view's passing state back
  // into the grid while the model resets.
  syncing_ = true;
  // The user's place stays unless the program moved the current cell.
  const QModelIndex shown = body_->currentIndex();
  // If the body has no current index, or it differs from the grid's cell, the program moved it and
  // the view scrolls there; otherwise the user's scroll position stays.
  const bool moved = !shown.isValid() || shown.column() != grid_.Col() || shown.row() != grid_.Row();
  UpdateModelLook();
  // Reset comes before ApplyLayout, because a reset discards hidden rows and spans, and they must
  // be applied to the new counts.
  model_->Reset();
  ApplyLayout();
  ApplyCurrent(moved);
  syncing_ = false;
}

void SheetView::ApplyLayout() {
  const int rows = model_->rowCount();
  const int cols = model_->columnCount();
  const int fixedRows = std::min(grid_.FixedRows(), rows);
  const int fixedCols = std::min(grid_.FixedCols(), cols);
  const auto& heights = grid_.RowHeightMap();

  for (QTableView* p : {corner_, top_, left_, body_}) {
    // Uniform rows cost nothing per row; only rows with a height of their
    // own are touched.
    auto* vh = p->verticalHeader();
    auto* hh = p->horizontalHeader();
    // Each default is set only when it differs, which avoids a relayout on every Refresh.
    if (vh->defaultSectionSize() != grid_.DefaultRowHeight()) vh->setDefaultSectionSize(grid_.DefaultRowHeight());
    if (hh->defaultSectionSize() != grid_.DefaultColWidth()) hh->setDefaultSectionSize(grid_.DefaultColWidth());
    // Each part hides the fixed rows or columns that another part shows; the rest is cut off by
    // the part's fixed size and pinned scrolling.
    const bool hidesFixedRows = p == left_ || p == body_;
    const bool hidesFixedCols = p == top_ || p == body_;
    // Every column is set on each Refresh, and a width of 0 hides it.
    for (int c = 0; c < cols; ++c) {
      const int w = grid_.ColWidths(c);
      const bool hidden = w == 0 || (hidesFixedCols && c < fixedCols);
      if (!hidden) {
        p->setColumnHidden(c, false);
        p->setColumnWidth(c, w);
      } else {
        p->setColumnHidden(c, true);
      }
    }
    // Only rows listed in the height map are touched; a height of 0 hides the row.
    for (const auto& [r, h] : heights) {
      if (r >= rows) continue;
      if (h == 0) {
        p->setRowHidden(r, true);
      } else {
        if (p->isRowHidden(r)) p->setRowHidden(r, false);
        p->setRowHeight(r, h);
      }
    }
    // This runs after the heights, so a height entry cannot unhide a fixed row in the left part or
    // the body.
    if (hidesFixedRows)
      for (int r = 0; r < fixedRows; ++r) p->setRowHidden(r, true);
    p->clearSpans();
    for (const grid::GridRect& m : grid_.Merges()) {
      const int bottom = std::min(m.bottom, rows - 1);
      const int right = std::min(m.right, cols - 1);
      // Merges are clamped to the model: rows 8..12 with 10 rows become 8..9. Merges wholly
      // outside it, or reduced to one cell, are skipped.
      if (bottom < m.top || right < m.left || (bottom == m.top && right == m.left)) continue;
      p->setSpan(m.top, m.left, bottom - m.top + 1, right - m.left + 1);
    }
  }

  ApplyFixedSizes();
}

void SheetView::ApplyFixedSizes() {
  const int fixedRows = std::min(grid_.FixedRows(), model_->rowCount());
  const int fixedCols = std::min(grid_.FixedCols(), model_->columnCount());
  // The frozen parts are exactly as tall/wide as the fixed rows/columns.
  int fixedHeight = 0;
  // The sum of the fixed rows' grid heights: two fixed rows of 20 and 24 make the top part 44
  // pixels tall.
  for (int r = 0; r < fixedRows; ++r) fixedHeight += grid_.RowHeights(r);
  int fixedWidth = 0;
  for (int c = 0; c < fixedCols; ++c) fixedWidth += grid_.ColWidths(c);
  corner_->setFixedSize(fixedWidth, fixedHeight);
  // A part with no fixed rows or columns to show is hidden.
  corner_->setVisible(fixedWidth > 0 && fixedHeight > 0);
  top_->setFixedHeight(fixedHeight);
  top_->setVisible(fixedHeight > 0);
  left_->setFixedWidth(fixedWidth);
  left_->setVisible(fixedWidth > 0);
}

void SheetView::ApplyCurrent(bool scroll) {
  const int col = grid_.Col();
  const int row = grid_.Row();
  auto* sm = body_->selectionModel();
  // A current cell outside the model, or on a fixed cell, clears the body's selection instead of
  // pointing at a header.
  if (col < 0 || row < 0 || col >= model_->columnCount() || row >= model_->rowCount() || model_->IsFixed(col, row)) {
    sm->clear();
    return;
  }
  grid::GridRect s = grid_.Selection();
  // The grid's selection is kept only if it holds the current cell, fits the model and starts
  // outside the fixed area; otherwise it shrinks to the current cell, and the grid is told.
  const bool usable = s.Contains(col, row) && s.right < model_->columnCount() && s.bottom < model_->rowCount() &&
                      !model_->IsFixed(s.left, s.top);
  if (!usable) {
    s = grid::GridRect{col, row, col, row};
    grid_.SetSelection(s);
  }
  const QModelIndex current = model_->index(row, col);
  // The view would scroll to a new current index by itself.
  const bool autoScroll = body_->hasAutoScroll();
  // Auto-scroll is off while the index is set, so scrolling happens only when scroll asks for it.
  body_->setAutoScroll(false);
  // The current index is set without touching the selection; the rectangle is then selected as a
  // whole.
  sm->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  sm->select(QItemSelection(model_->index(s.top, s.left), model_->index(s.bottom, s.right)),
             QItemSelectionModel::ClearAndSelect);
  body_->setAutoScroll(autoScroll);
  if (!scroll) return;
  // Before the first show the viewport has no size yet: scroll once shown.
  if (body_->isVisible())
    body_->scrollTo(current);
  else
    scrollOnShow_ = true;
}

void SheetView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a scroll that ApplyCurrent put off because the body was not yet visible runs here.
  if (!scrollOnShow_) return;
  scrollOnShow_ = false;
  // After the layout has given the body its size.
  QMetaObject::invokeMethod(
      this,
      [this] {
        const QModelIndex current = body_->currentIndex();
        if (current.isValid()) body_->scrollTo(current);
      },
      Qt::QueuedConnection);
}

void SheetView::SelectCell(int col, int row, bool scroll) {
  const QModelIndex idx = model_->index(row, col);
  // The selection signals this raises write the cell into the grid as current and selected.
  body_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  if (scroll) body_->scrollTo(idx);
}

void SheetView::SyncSelectionToGrid() {
  if (syncing_) return;
  const QItemSelection sel = body_->selectionModel()->selection();
  // An empty selection collapses the grid's selection to its current cell.
  if (sel.isEmpty()) {
    grid_.SetSelection(grid::GridRect{grid_.Col(), grid_.Row(), grid_.Col(), grid_.Row()});
    return;
  }
  // The grid keeps the bounding rectangle of all ranges: (left 2, top 3, right 4, bottom 5) and
  // (6, 1, 6, 2) give (2, 1, 6, 5).
  grid::GridRect r{sel.front().left(), sel.front().top(), sel.front().right(), sel.front().bottom()};
  for (const QItemSelectionRange& range : sel) {
    r.left = std::min(r.left, range.left());
    r.top = std::min(r.top, range.top());
    r.right = std::max(r.right, range.right());
    r.bottom = std::max(r.bottom, range.bottom());
  }
  // Select-all takes in the headers too; the grid's selection never does.
  r.left = std::max(r.left, grid_.FixedCols());
  r.top = std::max(r.top, grid_.FixedRows());
  grid_.SetSelection(r);
}

void SheetView::AutoSizeColumns(bool includeFixed, int extra) {
  grid_.AutoSizeColumns(includeFixed, extra, Measure());
  ApplyLayout();
}

grid::SheetGrid::TextMeasure SheetView::Measure() const {
  const QFont base = model_->BaseFont();
  const QFontMetricsF baseMetrics(base);
  // Most cells are short ASCII texts (numbers, codes) in the view's font: a
  // table of advances measures them without laying out text. The advances
  // are fractional: rounded per character, twelve digits came out a pixel
  // short and the painted number lost its last digits.
  std::array<double, 128> advance{};
  // Only printable ASCII, 32 to 126, is tabulated; other bytes take the slow path.
  for (int c = 32; c < 127; ++c) advance[static_cast<std::size_t>(c)] = baseMetrics.horizontalAdvance(QChar(c));
  QStyle* st = body_->style();
  // Both sides' margins, each the same as the delegate's TextMargin.
  const int textMargins = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, body_) + 1);
  // A cell is painted one pixel narrower than its column when the grid
  // draws its lines.
  const int margin = textMargins + (body_->showGrid() ? 1 : 0);
  const int checkWidth = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, body_) + textMargins;

  // The measure captures this, so it must not be called after the view is destroyed. It returns
  // ceil(text width) + margin, plus the check-box width for cells with a box: "12" with digits 7.3
  // wide gives ceil(14.6) = 15 plus margin.
  return [this, advance, baseMetrics, margin, checkWidth](std::string_view text, int col, int row) {
    const grid::CellAttributes* a = grid_.Attributes(col, row);
    const bool ownFont = a != nullptr && (a->fontStyle != 0 || !a->fontName.empty() || a->fontSize > 0);
    double width = 0;
    bool simple = !ownFont;
    if (simple) {
      for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        // Any byte outside printable ASCII, such as CR, LF or part of a multi-byte UTF-8 sequence,
        // sends the cell to the font-metric path, which measures each LF-separated line and keeps
        // the widest.
        if (u < 32 || u >= 127) {
          simple = false;
          break;
        }
        width += advance[u];
      }
    }
    if (!simple) {
      width = 0;
      const QFontMetricsF fm = ownFont ? QFontMetricsF(model_->CellFont(col, row)) : baseMetrics;
      for (const QString& line : SheetModel::ToDisplayText(text).split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    }
    int pixels = static_cast<int>(std::ceil(width)) + margin;
    if (a != nullptr && a->hasCheckBox) pixels += checkWidth;
    return pixels;
  };
}

void SheetView::RepaintCells() {
  // Repaints the whole model without a reset.
  model_->CellsChanged({0, 0, model_->columnCount() - 1, model_->rowCount() - 1});
}

void SheetView::ResizeColumn(int col, int width) {
  if (col < 0 || col >= model_->columnCount()) return;
  grid_.SetColWidths(col, width);
  // Only parts in which the column is shown get the width, so columns a part hides stay hidden.
  for (QTableView* p : {corner_, top_, left_, body_})
    if (!p->isColumnHidden(col)) p->setColumnWidth(col, width);
  // A fixed column's width also sets the corner's and left part's widths.
  ApplyFixedSizes();
}

void SheetView::SetEditorProvider(EditorProvider provider) { editorProvider_ = std::move(provider); }

void SheetView::SetEnterHandler(std::function<void()> handler) { enterHandler_ = std::move(handler); }

void SheetView::CommitEdit() {
  // Does nothing when no editor is open on the body's current cell.
  QWidget* editor = body_->indexWidget(body_->currentIndex());
  if (auto* delegate = dynamic_cast<CellDelegate*>(body_->itemDelegate()); editor != nullptr && delegate != nullptr)
    delegate->Finish(editor);
}

void SheetView::SetHintProvider(HintProvider provider) { model_->SetHintProvider(std::move(provider)); }

void SheetView::SetCellsCentred(bool centred) {
  model_->SetCellsCentred(centred);
  RepaintCells();
}

void SheetView::CopySelection() {
  const grid::GridRect s = grid_.Selection();
  // An empty selection rectangle copies nothing.
  if (s.right < s.left || s.bottom < s.top) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(grid_.RectText(s)));
}

void SheetView::PasteClipboard() {
  if (!model_->Editable()) return;
  const int col = grid_.Col();
  const int row = grid_.Row();
  // Pasting starts at the grid's current cell and is refused on fixed cells or outside the model.
  if (col < 0 || row < 0 || col >= model_->columnCount() || row >= model_->rowCount() || model_->IsFixed(col, row))
    return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) return;
  // PasteText returns the rectangle written, which is empty when nothing was pasted.
  const grid::GridRect pasted = grid_.PasteText(col, row, text.toStdString());
  if (pasted.right >= pasted.left && pasted.bottom >= pasted.top) grid_.SetSelection(pasted);
  // Refresh redraws the sheet and makes the pasted rectangle, set just before, the body's
  // selection; CellsEdited follows only after that.
  Refresh();
  if (pasted.right >= pasted.left && pasted.bottom >= pasted.top) emit CellsEdited(pasted);
}

bool SheetView::SearchBarVisible() const { return !searchBar_->isHidden(); }

void SheetView::SetSearchBarVisible(bool visible) { searchBar_->setVisible(visible); }

void SheetView::SetSearchBarsVisible(QWidget* root, bool visible) {
  if (root == nullptr) return;
  if (auto* self = qobject_cast<SheetView*>(root)) self->SetSearchBarVisible(visible);
  // findChildren searches all descendants, so nested sheet views change too.
  for (SheetView* v : root->findChildren<SheetView*>()) v->SetSearchBarVisible(visible);
}

QString SheetView::SearchStatus() const { return searchStatus_->text(); }

bool SheetView::FindNext(const QString& text) { return Find(text, false); }

bool SheetView::FindFirst(const QString& text) { return Find(text, true); }

bool SheetView::Find(const QString& text, bool fromStart) {
  searchStatus_->clear();
  if (text.isEmpty()) return false;
  const int rows = model_->rowCount();
  const int cols = model_->columnCount();
  const int fixedRows = std::min(grid_.FixedRows(), rows);
  const int fixedCols = std::min(grid_.FixedCols(), cols);
  const int width = cols - fixedCols;
  // The number of body cells, counted in 64 bits so rows times columns cannot overflow: 11 rows
  // and 5 columns, with one fixed of each, give width 4 and total 40.
  const std::int64_t total = static_cast<std::int64_t>(rows - fixedRows) * width;
  if (total > 0) {
    // Cells in reading order, from the one after the current cell, wrapping
    // round to the current cell itself last.
    std::int64_t start = 0;
    const int col = grid_.Col();
    const int row = grid_.Row();
    // Search starts one cell past the current cell: with that layout, column 3 and row 2 give k =
    // (2-1)×4 + (3-1) + 1 = 7. The index wraps modulo total, so the current cell (k = 6) is
    // checked last.
    if (!fromStart && col >= fixedCols && col < cols && row >= fixedRows && row < rows)
      start = static_cast<std::int64_t>(row - fixedRows) * width + (col - fixedCols) + 1;
    std::vector<char> colShown(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) colShown[static_cast<std::size_t>(c)] = grid_.ColWidths(c) != 0;
    const auto& heights = grid_.RowHeightMap();
    const bool merged = !grid_.Merges().empty();
    const TextMatcher matcher(text);
    int shownRow = -1;
    bool rowShown = true;
    for (std::int64_t i = 0; i < total; ++i) {
      const std::int64_t k = (start + i) % total;
      const int r = fixedRows + static_cast<int>(k / width);
      const int c = fixedCols + static_cast<int>(k % width);
      if (r != shownRow) {
        shownRow = r;
        // Row visibility is looked up once per row; an empty height map means every row is shown.
        rowShown = heights.empty() || grid_.RowHeights(r) != 0;
      }
      if (!rowShown || !colShown[static_cast<std::size_t>(c)]) continue;
      if (merged) {
        const grid::GridRect f = grid_.FullCell(c, r);
        if (f.left != c || f.top != r) continue;  // covered by a merged block
      }
      if (matcher.Matches(grid_.CellView(c, r))) {
        // The match becomes the current and selected cell, which SelectCell's selection signals
        // pass on to the grid.
        SelectCell(c, r, true);
        return true;
      }
    }
  }
  // The status is set only when nothing matched; each search clears it first.
  searchStatus_->setText(QString::fromUtf8(kNotFound));
  return false;
}

}  // namespace kestrova::ui
