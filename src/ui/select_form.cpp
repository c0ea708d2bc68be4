/*
 * Builds the helper dialog's six pages in the order of the Page enum and hands the caller the
 * member grids, which the pages' views display. A caller picks a page with ShowPage or
 * SetTabVisible, fills grids and edits, then calls exec(), which zeroes the tag and refreshes the
 * four sheet views first. "확인" sets the tag to 1 and "취소" sets it to 0 before closing. Clicks on
 * AdvGrid2's fixed rows sort its data rows through SortRows, keeping the last column and direction
 * to toggle on a repeat click. Wheel events from the dialog and its child widgets reach
 * FormMouseWheel first, which scrolls the image viewer only while it is the current page.
 */
#include "ui/select_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "screening/department_search.h"
#include "ui/image_view_page.h"
#include "ui/scan_page.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {
namespace {

// The sort key of a cell: a number when the whole text (blanks aside) is one.
std::optional<double> WholeNumber(std::string_view text) {
  // Leading and trailing spaces and tabs are trimmed, and a leading '+' is dropped because
  // std::from_chars rejects it. The rest must parse completely: "  7 " gives 7, while "12abc" and
  // an all-blank text give no number.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // from_chars ignores the locale, so the decimal separator is always '.'.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Resets every attribute of one cell to its empty value, including any check box.
void ClearAttributes(grid::SheetGrid& grid, int col, int row) {
  grid.SetColors(col, row, std::nullopt);
  grid.SetFontColors(col, row, std::nullopt);
  grid.SetFontStyles(col, row, 0);
  grid.SetFontNames(col, row, "");
  grid.SetFontSizes(col, row, 0);
  grid.SetAlignments(col, row, std::nullopt);
  grid.RemoveCheckBox(col, row);
}

// Reorders the rows below the fixed ones; the texts, cell attributes and row
// heights move with their rows.
void SortRows(grid::SheetGrid& grid, int col, bool ascending) {
  // The rows below FixedRows() are the data rows that get reordered; the fixed rows never move.
  const int first = grid.FixedRows();
  const int rows = grid.RowCount();
  // A column outside the grid or fewer than two data rows means there is nothing to reorder.
  if (col < 0 || col >= grid.ColCount() || rows - first < 2) return;
  // A merge that reaches any data row stops the sort, because moving rows would leave the merge
  // covering different cells.
  for (const grid::GridRect& m : grid.Merges()) {
    if (m.bottom >= first) return;
  }

  struct Key {
    std::optional<double> number;
    std::string text;
  };
  const int count = rows - first;
  std::vector<Key> keys(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    keys[static_cast<std::size_t>(i)].text = grid.Cells(col, first + i);
    // Each key is computed once per row, not again on every comparison.
    keys[static_cast<std::size_t>(i)].number = WholeNumber(keys[static_cast<std::size_t>(i)].text);
  }
  // Numbers compare by value and come before texts, and texts compare as byte strings. Ascending,
  // "10", "abc" and "9" become 9, 10, abc.
  auto less = [](const Key& a, const Key& b) {
    if (a.number && b.number) return *a.number < *b.number;
    if (a.number || b.number) return a.number.has_value();  // numbers first
    return a.text < b.text;
  };
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // Indexes are sorted instead of rows, so each row is read and written once. Descending swaps the
  // arguments, which puts texts before numbers, and stable_sort keeps rows with equal keys in
  // their old order in both directions.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Key& ka = keys[static_cast<std::size_t>(a)];
    const Key& kb = keys[static_cast<std::size_t>(b)];
    return ascending ? less(ka, kb) : less(kb, ka);
  });

  const int cols = grid.ColCount();
  // Every row's texts, attributes and heights are copied out before any row is written back,
  // because writing in place would overwrite rows that have not been read yet.
  std::vector<std::vector<std::string>> texts(static_cast<std::size_t>(count));
  std::vector<std::vector<std::optional<grid::CellAttributes>>> attributes(static_cast<std::size_t>(count));
  std::vector<int> heights(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    texts[k] = grid.Rows(first + i).Items();
    attributes[k].resize(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) {
      if (const grid::CellAttributes* a = grid.Attributes(c, first + i)) attributes[k][static_cast<std::size_t>(c)] = *a;
    }
    heights[k] = grid.RowHeights(first + i);
  }
  // Heights are written back only when the grid keeps per-row heights at all.
  const bool ownHeights = !grid.RowHeightMap().empty();
  for (int i = 0; i < count; ++i) {
    const auto from = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
    const int row = first + i;
    grid.SetRows(row, texts[from]);
    for (int c = 0; c < cols; ++c) {
      const auto& a = attributes[from][static_cast<std::size_t>(c)];
      // When the incoming row has no attributes for a cell, that cell's old attributes are cleared
      // so colours and check boxes do not stay behind in the wrong row.
      if (a)
        grid.MutableAttributes(c, row) = *a;
      else if (grid.Attributes(c, row) != nullptr)
        ClearAttributes(grid, c, row);
    }
    if (ownHeights) grid.SetRowHeights(row, heights[from]);
  }
}

// Creates a line edit that masks its text, used for both password boxes.
QLineEdit* MaskedEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
  return edit;
}

}  // namespace

// The addTab order must match the Page enum, because page() and ShowPage() look pages up by index.
SelectForm::SelectForm(app::Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setObjectName("TSelectForm");
  setWindowTitle(QStringLiteral("확인"));

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  pages_->addTab(BuildPasswordPage(), QString());
  pages_->addTab(BuildHakgwaPage(), QStringLiteral("학과검색"));
  scanPage_ = new ScanPage(prompter_, pages_);
  pages_->addTab(scanPage_, QStringLiteral("문서스캔"));
  // The image viewer and AdvTabSheet2 share the same advGrid1_, so files listed there are what the
  // viewer works with.
  imageViewPage_ = new ImageViewPage(advGrid1_, prompter_, pages_);
  pages_->addTab(imageViewPage_, QStringLiteral("문서"));
  pages_->addTab(BuildSheetPage("AdvTabSheet2", "AdvGrid1", advGrid1_, advView1_), QString());
  pages_->addTab(BuildSheetPage("AdvTabSheet3", "AdvGrid2", advGrid2_, advView2_), QString());

  okButton_ = new QPushButton(QStringLiteral("확인"), this);
  okButton_->setObjectName("OKButton");
  // Enter in the search boxes searches; it must not close the dialog.
  okButton_->setAutoDefault(false);
  advToolButton5_ = new QToolButton(this);
  advToolButton5_->setObjectName("AdvToolButton5");
  advToolButton5_->setText(QStringLiteral("취소"));
  advToolButton5_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  advToolButton5_->setMinimumWidth(okButton_->sizeHint().width());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(advToolButton5_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  connect(okButton_, &QPushButton::clicked, this, &SelectForm::OKButtonClick);
  connect(advToolButton5_, &QToolButton::clicked, this, &SelectForm::AdvToolButton5Click);
  // advView2_ exists only after the AdvTabSheet3 page is built, so this connect must come after
  // that page.
  connect(advView2_, &SheetView::CellClicked, this, &SelectForm::OnAdvGrid2Clicked);

  // FormCreate: every page's tab hidden.
  for (int i = 0; i < pages_->count(); ++i) pages_->setTabVisible(i, false);
  // The dialog sees the wheel before its controls (spin boxes and scroll
  // areas would take it themselves).
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

SelectForm::~SelectForm() {
  // The views read the grids, which are members: the views go first.
  delete pages_;
}

// Enter in the first box moves focus to the second, and Enter in the second acts like "확인".
QWidget* SelectForm::BuildPasswordPage() {
  auto* page = new QWidget(this);
  page->setObjectName("PasswordSheet");
  auto* group = new QGroupBox(QStringLiteral("사용자 암호를 입력 하세요"), page);
  group->setObjectName("PwGroupBox");
  pwAdvEdit1_ = MaskedEdit("pwAdvEdit1", group);
  pwAdvEdit2_ = MaskedEdit("pwAdvEdit2", group);
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("암호입력:"), pwAdvEdit1_);
  form->addRow(QStringLiteral("암호확인:"), pwAdvEdit2_);
  pwCheckBox1_ = new QCheckBox(QStringLiteral("암호설정 안함"), page);
  pwCheckBox1_->setObjectName("PwCheckBox1");
  auto* box = new QVBoxLayout(page);
  box->addWidget(group);
  box->addWidget(pwCheckBox1_);
  box->addStretch(1);

  // pwAdvEdit2_ is the context object, so the connection ends when that edit is destroyed.
  connect(pwAdvEdit1_, &QLineEdit::returnPressed, pwAdvEdit2_, [this] { pwAdvEdit2_->setFocus(); });
  connect(pwAdvEdit2_, &QLineEdit::returnPressed, this, &SelectForm::OKButtonClick);
  return page;
}

QWidget* SelectForm::BuildHakgwaPage() {
  auto* page = new QWidget(this);
  page->setObjectName("hakgwaSheet");
  advEdit1_ = new QLineEdit(page);
  advEdit1_->setObjectName("AdvEdit1");
  advEdit2_ = new QLineEdit(page);
  advEdit2_->setObjectName("AdvEdit2");
  auto* universityLabel = new QLabel(QStringLiteral("대학:"), page);
  universityLabel->setBuddy(advEdit1_);
  auto* departmentLabel = new QLabel(QStringLiteral("학과:"), page);
  departmentLabel->setBuddy(advEdit2_);
  advToolButton1_ = new QToolButton(page);
  advToolButton1_->setObjectName("AdvToolButton1");
  advToolButton1_->setText(QStringLiteral("검색"));
  advToolButton1_->setToolButtonStyle(Qt::ToolButtonTextOnly);

  // The result grid gets its layout before its view is created, so the view starts from that
  // layout.
  screening::ResetDepartmentResults(hakgwaGrid2_);
  auto* split = new QSplitter(Qt::Horizontal, page);
  hakgwaView2_ = new SheetView(hakgwaGrid2_, split);
  hakgwaView2_->setObjectName("hakgwaGrid2");
  hakgwaView2_->SetEditable(false);
  hakgwaView1_ = new SheetView(hakgwaGrid1_, split);
  hakgwaView1_->setObjectName("hakgwaGrid1");
  hakgwaView1_->SetEditable(false);
  split->addWidget(hakgwaView2_);
  split->addWidget(hakgwaView1_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);

  auto* search = new QHBoxLayout;
  search->addWidget(universityLabel);
  search->addWidget(advEdit1_, 1);
  search->addWidget(departmentLabel);
  search->addWidget(advEdit2_, 1);
  search->addWidget(advToolButton1_);
  auto* box = new QVBoxLayout(page);
  box->addLayout(search);
  box->addWidget(split, 1);

  connect(advToolButton1_, &QToolButton::clicked, this, &SelectForm::AdvToolButton1Click);
  connect(advEdit1_, &QLineEdit::returnPressed, this, &SelectForm::AdvToolButton1Click);
  connect(advEdit2_, &QLineEdit::returnPressed, this, &SelectForm::AdvToolButton1Click);
  connect(hakgwaView2_, &SheetView::CurrentCellChanged, this, &SelectForm::hakgwaGrid2SelectCell);
  // A click on the row that is already current moves nothing, yet the user
  // may have scrolled the list away from it since.
  connect(hakgwaView2_, &SheetView::CellClicked, this, [this](int col, int row) {
    // Only data rows count; clicks on the fixed header rows are ignored.
    if (row >= hakgwaGrid2_.FixedRows()) hakgwaGrid2SelectCell(col, row);
  });
  return page;
}

// Wraps a member grid in a margin-free view and passes the view back to the caller through view.
QWidget* SelectForm::BuildSheetPage(const char* pageName, const char* gridName, grid::SheetGrid& grid,
                                    SheetView*& view) {
  auto* page = new QWidget(this);
  page->setObjectName(QLatin1String(pageName));
  view = new SheetView(grid, page);
  view->setObjectName(QLatin1String(gridName));
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(view);
  return page;
}

QWidget* SelectForm::page(Page p) const { return pages_->widget(p); }

void SelectForm::ShowPage(Page page, int width, int height) { ShowPage(pages_->widget(page), width, height); }

// A widget that is not one of this dialog's pages leaves the current page unchanged, and the
// dialog is still resized.
void SelectForm::ShowPage(QWidget* page, int width, int height) {
  if (page != nullptr && pages_->indexOf(page) >= 0) pages_->setCurrentWidget(page);
  resize(width, height);
}

// Out-of-range pages are ignored. A null caption keeps the tab text, while an empty but non-null
// caption clears it.
void SelectForm::SetTabVisible(Page page, bool visible, const QString& caption) {
  if (page < 0 || page >= pages_->count()) return;
  if (!caption.isNull()) pages_->setTabText(page, caption);
  const int current = pages_->currentIndex();
  pages_->setTabVisible(page, visible);
  // Showing a tab while the current one is hidden makes the tab widget
  // switch to it; the page the caller selected stays.
  if (current >= 0 && pages_->currentIndex() != current) pages_->setCurrentIndex(current);
}

int SelectForm::exec() {
  tag_ = 0;
  RefreshSheets();
  return QDialog::exec();
}

void SelectForm::RefreshSheets() {
  // Only the four grid views are refreshed; the scan and image pages are not.
  for (SheetView* view : {hakgwaView1_, hakgwaView2_, advView1_, advView2_}) view->Refresh();
}

void SelectForm::OKButtonClick() {
  if (pages_->currentIndex() == kPasswordSheet && pwAdvEdit1_->text() != pwAdvEdit2_->text())
    prompter_.Message("암호가 일치 하지 않습니다.", "Lumeta", app::Prompter::Icon::Information);
  tag_ = 1;
  accept();
}

void SelectForm::AdvToolButton5Click() {
  tag_ = 0;
  reject();
}

// The search reads hakgwaGrid1_ and fills hakgwaGrid2_, so both views are refreshed afterwards.
void SelectForm::AdvToolButton1Click() {
  screening::SearchDepartments(hakgwaGrid1_, hakgwaGrid2_, advEdit1_->text().toStdString(),
                               advEdit2_->text().toStdString());
  hakgwaView2_->Refresh();
  // Names of any length fit; the hidden fixed columns stay hidden.
  hakgwaView2_->AutoSizeColumns(false);
  hakgwaView1_->Refresh();
}

void SelectForm::hakgwaGrid2SelectCell(int /*col*/, int row) {
  // When the result row maps to no cell, hakgwaGrid1's current cell stays where it was.
  const auto cell = screening::DepartmentResultCell(hakgwaGrid2_, row, hakgwaGrid1_);
  if (!cell) return;
  hakgwaGrid1_.SetCol(cell->col);
  hakgwaGrid1_.SetRow(cell->row);
  hakgwaView1_->Refresh();
}

void SelectForm::Sort(int col, bool ascending) {
  SortRows(advGrid2_, col, ascending);
  // The column and direction are stored so that the next header click on the same column reverses
  // the order.
  sortedCol_ = col;
  sortedAscending_ = ascending;
  advView2_->Refresh();
}

bool SelectForm::FormMouseWheel(int angleDelta) {
  // A delta of zero, as from a purely horizontal wheel, is not handled, and neither is any wheel
  // while another page is current.
  if (pages_->currentWidget() != imageViewPage_ || angleDelta == 0) return false;
  imageViewPage_->WheelScroll(angleDelta);
  return true;
}

bool SelectForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the event, so the child under the cursor does not scroll as well.
  if (event->type() == QEvent::Wheel && FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y()))
    return true;
  return QDialog::eventFilter(watched, event);
}

void SelectForm::wheelEvent(QWheelEvent* event) {
  // Covers wheel events over parts of the dialog that have no child widget.
  if (FormMouseWheel(event->angleDelta().y())) {
    event->accept();
    return;
  }
  QDialog::wheelEvent(event);
}

void SelectForm::OnAdvGrid2Clicked(int col, int row) {
  // Only clicks on the fixed rows sort. Clicking column 2 first sorts ascending, clicking it again
  // sorts descending, and clicking column 3 then sorts ascending.
  if (row >= advGrid2_.FixedRows()) return;
  Sort(col, col == sortedCol_ ? !sortedAscending_ : true);
}

}  // namespace kestrova::ui
