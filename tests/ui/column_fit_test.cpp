// Sheets fit their columns to their texts after every load and computation:
// a 12-digit applicant number is shown whole on the score tabs, the adjusted
// pages, the final table and both pages of the pass list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scores/score_book.h"
#include "screening/screening.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/score_page.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
using kestrova::grid::SheetGrid;
using kestrova::test::ScriptedPrompter;
using kestrova::ui::MainWindow;
using kestrova::ui::ScorePage;
using kestrova::ui::SheetView;

namespace {

const fs::path kDemo = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025";

bool IsApplicantNumber(std::string_view text) {
  return text.size() == 12 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Every cell of the sheet holding a 12-digit number, with the width its text
// takes in the cell's font and the width the view gives the text: the
// column less the grid line and the text margins on both sides, as the cell
// is painted.
struct Shown {
  std::string text;
  double needed = 0;
  int room = 0;
};
std::vector<Shown> ApplicantNumbers(SheetView* view) {
  std::vector<Shown> found;
  const SheetGrid& grid = view->model()->grid();
  QTableView* body = view->tableView();
  const int margins = 2 * (body->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, body) + 1);
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      const std::string_view text = grid.CellView(c, r);
      if (!IsApplicantNumber(text)) continue;
      const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      QTableView* part = view->PartFor(c, r);
      int room = part->columnWidth(c) - (part->showGrid() ? 1 : 0) - margins;
      // The fixed columns stay put: their part must also be wide enough to show them.
      if (part != body && part != view->PartFor(grid.FixedCols(), r))
        room = std::min(room, part->viewport()->width() - part->columnViewportPosition(c) - margins);
      found.push_back({std::string(text), QFontMetricsF(view->model()->CellFont(c, r)).horizontalAdvance(shown), room});
    }
  }
  return found;
}

void ExpectNumbersShownWhole(SheetView* view, const char* where) {
  ASSERT_NE(view, nullptr) << where;
  const std::vector<Shown> numbers = ApplicantNumbers(view);
  ASSERT_FALSE(numbers.empty()) << where << ": no applicant number on the sheet";
  int cut = 0;
  for (const Shown& n : numbers) {
    if (n.room >= n.needed) continue;
    if (++cut <= 3)
      ADD_FAILURE() << where << ": " << n.text << " needs " << n.needed << " pixels, its cell gives " << n.room;
  }
  EXPECT_EQ(cut, 0) << where;
}

class ColumnFitTest : public kestrova::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    fs::create_directories(dir_ / "2025data" / "docData");
    fs::copy_file(kDemo / "sunbalCnt.csv", dir_ / "2025data" / "docData" / "sunbalCnt.csv");
    Start();
    window_->loginPage()->scoreButton()->click();
    ASSERT_TRUE(window_->loggedIn()) << prompter_.Transcript();
  }
  void Load(const char* button, const char* file) { LoadDemo(button, file); }
};

TEST_F(ColumnFitTest, ApplicantNumbersAreShownWholeAfterLoadsAndComputations) {
  const struct {
    const char* button;
    const char* file;
    const char* grid;
  } loads[] = {
      {"AdvToolButton9", "written.xlsx", "AdvGrid1"},     {"AdvToolButton13", "fitness.csv", "AdvGrid2"},
      {"AdvToolButton17", "interview.xlsx", "AdvGrid3"},  {"AdvToolButton29", "bonus.xlsx", "AdvGrid4"},
      {"AdvToolButton10", "physical.csv", "AdvGrid5"},
  };
  for (const auto& l : loads) {
    Load(l.button, l.file);
    ExpectNumbersShownWhole(Find<SheetView>(l.grid), l.grid);
  }

  Find<QLineEdit>("ManjumEdit1")->setText("100");
  Find<QToolButton>("AdvToolButton4")->click();
  ExpectNumbersShownWhole(Find<SheetView>("TJumGrid"), "TJumGrid");

  // The adjusted-score pages, and the men's page taken as the written test.
  Find<QAction>("N2")->trigger();
  Load("AdvToolButton1", "raw.xlsx");
  ExpectNumbersShownWhole(Find<SheetView>("WonJumGrid1"), "WonJumGrid1");
  Find<QToolButton>("AdvToolButton2")->click();
  for (const char* grid : {"JumGrid1", "JumGrid2", "JumGrid3", "JumGrid4"})
    ExpectNumbersShownWhole(Find<SheetView>(grid), grid);

  // The written-test button, answered "남": the men's page becomes the sheet.
  window_->scorePage()->pages()->setCurrentIndex(ScorePage::kWritten);
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    answer.stop();
    dialog->findChild<QComboBox*>("SheetAdvComboBox1")->setCurrentIndex(1);  // 남
    dialog->findChild<QPushButton*>("OkBtn")->click();
  });
  answer.start(10);
  Find<QToolButton>("AdvToolButton9")->click();
  answer.stop();
  ASSERT_EQ(window_->scoreBook().sheets[0].RowCount(), window_->scoreBook().adjusted[2].RowCount());
  ExpectNumbersShownWhole(Find<SheetView>("AdvGrid1"), "AdvGrid1 (조정점수(남))");
}

TEST_F(ColumnFitTest, ThePassListShowsWholeNumbersOnBothPages) {
  Load("AdvToolButton9", "written.xlsx");
  Load("AdvToolButton13", "fitness.xlsx");
  Load("AdvToolButton17", "interview.xlsx");
  Find<QLineEdit>("ManjumEdit1")->setText("100");
  Find<QToolButton>("AdvToolButton4")->click();

  // Looked at while the dialog is open, then cancelled.
  bool looked = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      auto* numbers = dialog->findChild<SheetView*>("AdvGrid1");
      auto* rows = dialog->findChild<SheetView*>("AdvGrid2");
      if (!numbers || !rows) continue;
      looked = true;
      ExpectNumbersShownWhole(numbers, "합격자 응시번호");
      ExpectNumbersShownWhole(rows, "합격자 리스트");
      dialog->reject();
    }
  });
  Find<QToolButton>("AdvToolButton33")->click();
  EXPECT_TRUE(looked);
}

}  // namespace
