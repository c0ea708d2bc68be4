/*
 * Shows one scanned page at a time from the file-list grid. ShowFiles fills the grid and resets
 * the page and zoom boxes with their signals blocked, then shows the first file itself. After
 * that, any change of either box goes through ShowCurrent. ShowCurrent reads the path from column
 * 1 of the row numbered like the page and hands it to ShowImage. The two buttons only move the
 * page box, so the box's change signal does the showing, and ShowImage keeps each outcome in
 * lastResult_.
 */
#include "ui/image_view_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "capture/page_view.h"
#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace fs = std::filesystem;

namespace {

// Width and height in pixels of the picture label while nothing is drawn, so no scroll range from
// an earlier, larger picture is left behind.
constexpr int kEmptyPicture = 10;

// The caption's mnemonic moves focus to buddy; the label is owned by parent.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

ImageViewPage::ImageViewPage(grid::SheetGrid& fileList, app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), fileList_(fileList), prompter_(prompter) {
  setObjectName("ImageViewSheet");
  advSpinEdit1_ = new QSpinBox(this);
  advSpinEdit1_->setObjectName("AdvSpinEdit1");
  advSpinEdit1_->setRange(capture::kMinZoom, capture::kMaxZoom);
  advSpinEdit1_->setValue(capture::kMaxZoom);
  advSpinEdit1_->setSuffix(QStringLiteral(" %"));
  pageEdit_ = new QSpinBox(this);
  pageEdit_->setObjectName("PageEdit");
  pageEdit_->setRange(1, 1);
  advToolButton2_ = ToolButton("AdvToolButton2", QStringLiteral("이전"), this);
  advToolButton3_ = ToolButton("AdvToolButton3", QStringLiteral("다음"), this);

  viewImage1_ = new QLabel(this);
  viewImage1_->setObjectName("viewImage1");
  viewImage1_->setFixedSize(kEmptyPicture, kEmptyPicture);
  scrollBox_ = new QScrollArea(this);
  scrollBox_->setObjectName("ScrollBox1");
  scrollBox_->setWidget(viewImage1_);
  // Not resizable, so the label keeps the picture's own size and a picture larger than the view
  // gets scroll bars instead of being squeezed.
  scrollBox_->setWidgetResizable(false);
  scrollBox_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The same step as WheelScroll, so the bar's arrows and the wheel move the picture by equal
  // amounts.
  scrollBox_->verticalScrollBar()->setSingleStep(kWheelStep);

  auto* bar = new QHBoxLayout;
  bar->addWidget(Caption(QStringLiteral("이미지크기:"), advSpinEdit1_, this));
  bar->addWidget(advSpinEdit1_);
  bar->addSpacing(12);
  bar->addWidget(Caption(QStringLiteral("페이지:"), pageEdit_, this));
  bar->addWidget(pageEdit_);
  bar->addWidget(advToolButton2_);
  bar->addWidget(advToolButton3_);
  bar->addStretch(1);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addLayout(bar);
  box->addWidget(scrollBox_, 1);

  connect(advSpinEdit1_, &QSpinBox::valueChanged, this, &ImageViewPage::AdvSpinEdit1Change);
  connect(pageEdit_, &QSpinBox::valueChanged, this, &ImageViewPage::PageEditChange);
  connect(advToolButton2_, &QToolButton::clicked, this, &ImageViewPage::AdvToolButton2Click);
  connect(advToolButton3_, &QToolButton::clicked, this, &ImageViewPage::AdvToolButton3Click);
}

void ImageViewPage::ShowFiles(const std::vector<fs::path>& files) {
  fileList_.Clear();
  fileList_.SetColCount(2);
  // At least two rows, so one data row stays below the fixed header even with no files. For
  // example, 3 files give 4 rows: the files sit in rows 1 to 3 and are numbered 1 to 3 in column
  // 0.
  fileList_.SetRowCount(std::max(2, static_cast<int>(files.size()) + 1));
  fileList_.SetFixedRows(1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    fileList_.SetCells(0, row, std::to_string(row));
    fileList_.SetCells(1, row, files[i].string());
  }
  {
    // Blocked so that resetting the two boxes does not run ShowCurrent once per box; the first
    // file is shown exactly once below instead. With no files the range is 1 to 1 and nothing is
    // shown.
    const QSignalBlocker quietPage(pageEdit_);
    const QSignalBlocker quietZoom(advSpinEdit1_);
    pageEdit_->setRange(1, std::max(1, static_cast<int>(files.size())));
    pageEdit_->setValue(1);
    advSpinEdit1_->setValue(capture::kMaxZoom);
  }
  if (!files.empty()) ShowImage(files.front(), capture::kMaxZoom);
}

QString ImageViewPage::ShowImage(const fs::path& file, int zoomPercent) {
  // Emptied before rendering, so a file that fails leaves no earlier picture on screen.
  viewImage1_->setPixmap(QPixmap());
  viewImage1_->setFixedSize(kEmptyPicture, kEmptyPicture);
  viewImage1_->setToolTip(QString());
  const capture::PageView view = capture::RenderPage(file, zoomPercent);
  switch (view.result) {
    case capture::PageViewResult::NoFile:
      lastResult_.clear();
      break;
    case capture::PageViewResult::LoadFailed:
      prompter_.Message("이미지로드 실패!", "", app::Prompter::Icon::Information);
      lastResult_.clear();
      break;
    case capture::PageViewResult::DrawFailed:
      lastResult_ = QStringLiteral("실패");
      break;
    case capture::PageViewResult::Drawn:
      // The label takes the rendered size, which depends on zoomPercent, so the scroll range
      // follows the zoom.
      viewImage1_->setFixedSize(view.picture.size());
      viewImage1_->setPixmap(QPixmap::fromImage(view.picture));
      viewImage1_->setToolTip(QString::fromStdString(file.string()));
      lastResult_ = QStringLiteral("성공");
      break;
  }
  return lastResult_;
}

void ImageViewPage::ShowCurrent() {
  const int page = pageEdit_->value();
  // The page number is used directly as a grid row: row 0 is the header and RowCount is one past
  // the last file row.
  if (page < 1 || page >= fileList_.RowCount()) return;
  const std::string file = fileList_.Cells(1, page);
  // The padding row of an empty list holds no path, so nothing is shown for it.
  if (file.empty()) return;
  ShowImage(fs::path(file), advSpinEdit1_->value());
}

void ImageViewPage::AdvSpinEdit1Change() { ShowCurrent(); }

void ImageViewPage::PageEditChange() {
  // cleanText is the text without the suffix; while the user has emptied the box, no page is
  // shown.
  if (pageEdit_->cleanText().isEmpty()) return;
  ShowCurrent();
}

// QSpinBox clamps setValue to its range, so on the last page the value stays the same and no
// change signal fires.
void ImageViewPage::AdvToolButton3Click() { pageEdit_->setValue(pageEdit_->value() + 1); }

void ImageViewPage::AdvToolButton2Click() {
  if (pageEdit_->value() > 1) pageEdit_->setValue(pageEdit_->value() - 1);
}

void ImageViewPage::WheelScroll(int angleDelta) {
  QScrollBar* bar = scrollBox_->verticalScrollBar();
  // A negative delta adds kWheelStep and moves the view down; for example, -120 at value 100 gives
  // 150. QScrollBar clamps the value to its range.
  bar->setValue(bar->value() + (angleDelta < 0 ? kWheelStep : -kWheelStep));
}

}  // namespace kestrova::ui
