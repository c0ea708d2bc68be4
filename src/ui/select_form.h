// The helper dialog (TSelectForm): one modal dialog with several pages for
// small tasks of the main window's commands — a new password entered twice,
// the university and department search, document scanning and viewing, and a
// sheet shown for inspection before it is used.
//
// A caller creates it, selects and sizes one page, fills the page's controls,
// runs it with exec(), reads Tag() (1 after "확인", 0 after "취소" or any
// other close) and the controls, and frees it. Every page's tab is hidden at
// creation, so the user sees only the selected page; a caller that lets the
// user switch pages makes those tabs visible with captions.
#pragma once

#include <QDialog>

#include "app/prompter.h"
#include "grid/sheet_grid.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kestrova::ui {

class ImageViewPage;
class ScanPage;
class SheetView;

class SelectForm : public QDialog {
  Q_OBJECT

 public:
  // The pages, in the order of the page control.
  enum Page {
    kPasswordSheet = 0,  // PasswordSheet
    kHakgwaSheet,        // hakgwaSheet "학과검색"
    kScanTabSheet,       // ScanTabSheet "문서스캔"
    kImageViewSheet,     // ImageViewSheet "문서"
    kAdvTabSheet2,       // AdvTabSheet2: AdvGrid1
    kAdvTabSheet3,       // AdvTabSheet3: AdvGrid2, sortable
    kPageCount,
  };

  // Messages of the dialog go through prompter.
  explicit SelectForm(app::Prompter& prompter, QWidget* parent = nullptr);
  ~SelectForm() override;

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Makes page the current one and sizes the dialog (pixels).
  void ShowPage(Page page, int width, int height);
  void ShowPage(QWidget* page, int width, int height);
  // Shows or hides a page's tab; a caption, when given, becomes its text.
  void SetTabVisible(Page page, bool visible, const QString& caption = QString());

  // Runs the dialog modally. Tag() starts at 0 for every run; the sheets are
  // shown as the caller filled them.
  int exec() override;
  // Shows the four sheets as their grids are now (exec() does it too).
  void RefreshSheets();

  QTabWidget* pages() const { return pages_; }
  QWidget* page(Page p) const;
  QPushButton* okButton() const { return okButton_; }

  // ScanTabSheet "문서스캔" and ImageViewSheet "문서" (whose file list is
  // AdvGrid1).
  ScanPage* scanPage() const { return scanPage_; }
  ImageViewPage* imageViewPage() const { return imageViewPage_; }

  // PasswordSheet
  QLineEdit* pwAdvEdit1() const { return pwAdvEdit1_; }
  QLineEdit* pwAdvEdit2() const { return pwAdvEdit2_; }
  QCheckBox* pwCheckBox1() const { return pwCheckBox1_; }

  // hakgwaSheet: the university and department list (filled by the caller)
  // and the result list.
  QLineEdit* advEdit1() const { return advEdit1_; }
  QLineEdit* advEdit2() const { return advEdit2_; }
  grid::SheetGrid& hakgwaGrid1() { return hakgwaGrid1_; }
  grid::SheetGrid& hakgwaGrid2() { return hakgwaGrid2_; }
  SheetView* hakgwaView1() const { return hakgwaView1_; }
  SheetView* hakgwaView2() const { return hakgwaView2_; }

  // AdvTabSheet2 and AdvTabSheet3.
  grid::SheetGrid& advGrid1() { return advGrid1_; }
  grid::SheetGrid& advGrid2() { return advGrid2_; }
  SheetView* advView1() const { return advView1_; }
  SheetView* advView2() const { return advView2_; }

  // --- handlers --------------------------------------------------------------
  // "확인": on the password page, two different entries are reported (the
  // caller checks them again); in every case Tag 1 and close.
  void OKButtonClick();
  // "취소": Tag 0 and close.
  void AdvToolButton5Click();
  // "검색": the department search over hakgwaGrid1 into hakgwaGrid2.
  void AdvToolButton1Click();
  // A result row chosen: its cell becomes hakgwaGrid1's current cell, which
  // scrolls it into view.
  void hakgwaGrid2SelectCell(int col, int row);

  // Sorts AdvGrid2's rows below its fixed rows by a column: numbers by value
  // before texts in text order (ascending), stable, each row keeping its
  // colours and check boxes. A sheet with merged data rows is left as it is.
  // A click on a header cell sorts by its column, a second click on the same
  // column the other way round.
  void Sort(int col, bool ascending = true);

  // The wheel anywhere over the dialog while the viewer page is shown
  // scrolls the picture one step; the event counts as handled.
  bool FormMouseWheel(int angleDelta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QWidget* BuildPasswordPage();
  QWidget* BuildHakgwaPage();
  QWidget* BuildSheetPage(const char* pageName, const char* gridName, grid::SheetGrid& grid, SheetView*& view);
  void OnAdvGrid2Clicked(int col, int row);

  app::Prompter& prompter_;
  int tag_ = 0;
  int sortedCol_ = -1;
  bool sortedAscending_ = true;

  grid::SheetGrid hakgwaGrid1_;
  grid::SheetGrid hakgwaGrid2_;
  grid::SheetGrid advGrid1_;
  grid::SheetGrid advGrid2_;

  QTabWidget* pages_ = nullptr;
  QLineEdit* pwAdvEdit1_ = nullptr;
  QLineEdit* pwAdvEdit2_ = nullptr;
  QCheckBox* pwCheckBox1_ = nullptr;
  QLineEdit* advEdit1_ = nullptr;
  QLineEdit* advEdit2_ = nullptr;
  QToolButton* advToolButton1_ = nullptr;
  SheetView* hakgwaView1_ = nullptr;
  SheetView* hakgwaView2_ = nullptr;
  SheetView* advView1_ = nullptr;
  SheetView* advView2_ = nullptr;
  ScanPage* scanPage_ = nullptr;
  ImageViewPage* imageViewPage_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QToolButton* advToolButton5_ = nullptr;
};

}  // namespace kestrova::ui
