/*
 * Drives a FinalScorePanel built inside a window that holds the score page's column boxes. It
 * checks the panel's control defaults, how settings() reads the controls into FinalScoreSettings,
 * how missing pass/fail boxes are made and kept in step, and what its two tool buttons set off.
 * Each test builds a Page, which owns the window, the ScoreBook and the scripted prompter the
 * panel is given. The compute button only emits computeRequested, so the tests call Compute
 * directly. The group button rebuilds book.quota itself.
 */
#include "ui/final_score_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"

namespace kestrova::ui {
namespace {

// Builds a grid from literal rows. It starts 2 by 2, then takes the column count from the first
// row alone and the row count from the number of rows, and writes each cell as (column, row). rows
// must not be empty, and no row should be longer than the first. Example: three rows of five cells
// give a 5-column, 3-row grid.
grid::SheetGrid Sheet(const std::vector<std::vector<std::string>>& rows) {
  grid::SheetGrid g(2, 2);
  g.SetColCount(static_cast<int>(rows[0].size()));
  g.SetRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) g.SetCells(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  return g;
}

// The score page's side: a window holding the column boxes it fills.
struct Page {
  // Makes one source box per score sheet, named JumColComboBox1 upward. With withPassFail it also
  // makes a pass/fail box named n + 10, so sheet 2's is JumColComboBox12. Without it passFail
  // stays all null, which leaves the panel to make those boxes itself. The panel is made last so
  // it gets the finished arrays, plus a callback that returns an empty path.
  explicit Page(bool withPassFail) {
    for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      source[i] = new QComboBox(&window);
      source[i]->setObjectName(QStringLiteral("JumColComboBox%1").arg(n));
      if (withPassFail) {
        passFail[i] = new QComboBox(&window);
        passFail[i]->setObjectName(QStringLiteral("JumColComboBox%1").arg(n + 10));
      }
    }
    panel = new FinalScorePanel(book, prompter, [] { return std::filesystem::path(); }, source, passFail, &window);
  }
  // Refills source box n (1-based) the way a loaded sheet would. Each caption's item data is its
  // position k, and selected then becomes the current item; for example, 2 picks the third caption
  // and its data 2.
  void Fill(int n, const QStringList& captions, int selected) {
    QComboBox* box = source[static_cast<std::size_t>(n - 1)];
    box->clear();
    for (int k = 0; k < captions.size(); ++k) box->addItem(captions[k], k);
    box->setCurrentIndex(selected);
  }
  // Searches the whole window by object name and expects exactly one match, so a box made twice
  // shows up as a failure. Returns null when nothing matches.
  template <typename T>
  T* Find(const char* name) const {
    const auto found = window.findChildren<T*>(name);
    EXPECT_EQ(found.size(), 1) << name;
    return found.isEmpty() ? nullptr : found.front();
  }

  // Qt parent of every box and of the panel, so deleting it deletes them; the raw pointers below
  // are never freed separately.
  QWidget window;
  scores::ScoreBook book;
  test::ScriptedPrompter prompter;
  // Indexed by sheet number minus one. Value-initialised to null, so pass/fail boxes that are
  // never made stay null.
  FinalScorePanel::ColumnBoxes source{}, passFail{};
  // Owned by window through its Qt parent.
  FinalScorePanel* panel = nullptr;
};

// Checks each control, looked up by name, for its starting text, value, limit, caption or tick. It
// then checks that settings() read from the untouched controls matches a default
// FinalScoreSettings, with 12 score decimals, 2 total decimals and Cut rounding for both.
TEST(FinalScorePanel, HasEveryControlWithItsDefault) {
  Page page(true);
  struct EditCase {
    const char* name;
    const char* text;
  };
  for (const EditCase& c : {EditCase{"ManjumEdit1", "300"}, EditCase{"ManjumEdit2", "60"}, EditCase{"ManjumEdit3", "150"}})
    EXPECT_EQ(page.Find<QLineEdit>(c.name)->text(), c.text) << c.name;
  struct SpinCase {
    const char* name;
    int value, maximum;
  };
  // AdvSpinEdit2 starts at its maximum of 12 and feeds scoreDecimals. AdvSpinEdit1 starts at 2 and
  // feeds totalDecimals.
  for (const SpinCase& c : {SpinCase{"JumbBYSpinEdit1", 50, 100}, SpinCase{"JumbBYSpinEdit2", 25, 100},
                            SpinCase{"JumbBYSpinEdit3", 25, 100}, SpinCase{"GMSpin1", 0, 99},
                            SpinCase{"AdvSpinEdit1", 2, 12}, SpinCase{"AdvSpinEdit2", 12, 12}}) {
    EXPECT_EQ(page.Find<QSpinBox>(c.name)->value(), c.value) << c.name;
    EXPECT_EQ(page.Find<QSpinBox>(c.name)->maximum(), c.maximum) << c.name;
  }
  struct CheckCase {
    const char* name;
    const char* caption;
    bool checked;
  };
  for (const CheckCase& c : {CheckCase{"JumCheckBox2", "체력평가", true}, CheckCase{"JumCheckBox3", "면접평가", true},
                             CheckCase{"JumCheckBox5", "신체검사 및 서류전형", false},
                             CheckCase{"CheckBox3", "응시생기준 : 필기점수", false}}) {
    EXPECT_EQ(page.Find<QCheckBox>(c.name)->isChecked(), c.checked) << c.name;
    EXPECT_EQ(page.Find<QCheckBox>(c.name)->text(), c.caption) << c.name;
  }
  // Both rounding boxes list HalfUp ("반올림") first, so the current "버림" is the second item, which
  // settings() reads as Cut.
  for (const char* name : {"AdvComboBox1", "AdvComboBox2"}) {
    const QComboBox* box = page.Find<QComboBox>(name);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "반올림");
    EXPECT_EQ(box->currentText(), "버림");
  }
  EXPECT_EQ(page.Find<QToolButton>("AdvToolButton4")->text(), "최종점수 산출");
  EXPECT_NE(page.Find<QToolButton>("AdvToolButton8"), nullptr);

  // The page's boxes are shown in the panel, not doubled.
  for (int n : {1, 2, 3, 4, 5, 11, 12, 13, 14, 15}) {
    // Find's single-match check shows that no box was copied, and isAncestorOf shows the page's
    // own boxes were moved into the panel.
    QComboBox* box = page.Find<QComboBox>(QStringLiteral("JumColComboBox%1").arg(n).toUtf8().constData());
    EXPECT_TRUE(page.panel->isAncestorOf(box)) << n;
  }
  EXPECT_TRUE(page.passFail[3]->isHidden());

  // defaults is default-constructed, and the whole arrays are compared against it.
  const scores::FinalScoreSettings read = page.panel->settings(), defaults;
  EXPECT_EQ(read.fullMarks, defaults.fullMarks);
  EXPECT_EQ(read.weights, defaults.weights);
  EXPECT_EQ(read.subjects, defaults.subjects);
  EXPECT_EQ(read.scoreDecimals, 12);
  EXPECT_EQ(read.scoreRounding, scores::Rounding::Cut);
  EXPECT_EQ(read.totalDecimals, 2);
  EXPECT_EQ(read.totalRounding, scores::Rounding::Cut);
  // The boxes are empty, so nothing is selected and neither column choice counts as chosen.
  EXPECT_FALSE(read.source[0].Chosen());
  EXPECT_FALSE(read.passFail[0].Chosen());
}

// Moves one control of each kind away from its default and checks the field settings() fills from
// it. ManjumEdit1 holds "250점" and still reads as 250, so text after the number does not stop the
// number being read.
TEST(FinalScorePanel, ReadsItsControlsIntoTheSettings) {
  Page page(true);
  // Sheet 1's source box selects item 2; its data 2 and its caption land in source[0].
  page.Fill(1, {"0번 컬럼(응시번호)", "1번 컬럼(성명)", "2번 컬럼(필기평균)"}, 2);
  // Sheet 2's pass/fail box gets items with no item data, yet Column() still reports 1 for the
  // second item.
  page.passFail[1]->addItems({"0번 컬럼(응시번호)", "1번 컬럼(합격여부)"});
  page.passFail[1]->setCurrentIndex(1);
  page.Find<QLineEdit>("ManjumEdit1")->setText("250점");
  page.Find<QSpinBox>("JumbBYSpinEdit3")->setValue(40);
  page.Find<QSpinBox>("GMSpin1")->setValue(3);
  page.Find<QCheckBox>("JumCheckBox2")->setChecked(false);
  page.Find<QCheckBox>("JumCheckBox5")->setChecked(true);
  page.Find<QCheckBox>("CheckBox3")->setChecked(true);
  page.Find<QSpinBox>("AdvSpinEdit2")->setValue(4);
  page.Find<QComboBox>("AdvComboBox2")->setCurrentIndex(0);
  page.Find<QSpinBox>("AdvSpinEdit1")->setValue(0);

  const scores::FinalScoreSettings s = page.panel->settings();
  EXPECT_EQ(s.fullMarks[0], 250);
  EXPECT_EQ(s.weights[2], 40);
  EXPECT_EQ(s.subjects, 3);
  // Only JumCheckBox2 is unticked, so fitness is dropped while interview stays set and physical
  // becomes set.
  EXPECT_FALSE(s.addFromFitness);
  EXPECT_TRUE(s.addFromInterview);
  EXPECT_TRUE(s.addFromPhysical);
  EXPECT_TRUE(s.writtenOnly);
  EXPECT_EQ(s.scoreDecimals, 4);
  EXPECT_EQ(s.scoreRounding, scores::Rounding::HalfUp);
  EXPECT_EQ(s.totalDecimals, 0);
  EXPECT_EQ(s.totalRounding, scores::Rounding::Cut);
  EXPECT_EQ(s.source[0].index, 2);
  EXPECT_EQ(s.source[0].caption, "2번 컬럼(필기평균)");
  EXPECT_EQ(s.passFail[1].Column(), 1);
  // Sheet 2's source box was never filled, so its choice stays unchosen.
  EXPECT_FALSE(s.source[1].Chosen());
}

// With no pass/fail boxes given, the panel makes JumColComboBox12 for sheet 2 and keeps it in step
// with the source box. Filling the source box copies its captions and item data but not its
// selection. Refilling it clears the copy's selection as well.
TEST(FinalScorePanel, MakesMissingPassFailBoxesAsCopiesOfTheSourceBoxes) {
  Page page(false);
  page.Fill(2, {"0번 컬럼(응시번호)", "1번 컬럼(총점)", "2번 컬럼(합격여부)"}, 1);
  QComboBox* passFail = page.Find<QComboBox>("JumColComboBox12");
  // passFailBox takes the 1-based sheet number, matching the n + 10 in the box's name.
  ASSERT_EQ(passFail, page.panel->passFailBox(2));
  ASSERT_EQ(passFail->count(), 3);
  EXPECT_EQ(passFail->itemText(2), "2번 컬럼(합격여부)");
  EXPECT_EQ(passFail->itemData(2).toInt(), 2);
  EXPECT_EQ(passFail->currentIndex(), -1);
  passFail->setCurrentIndex(2);
  // After the refill the copy has a single item and no selection, so the old index 2 does not
  // outlive the list.
  page.Fill(2, {"0번 컬럼(응시번호)"}, 0);  // the sheet was loaded again
  EXPECT_EQ(passFail->count(), 1);
  EXPECT_EQ(passFail->currentIndex(), -1);
}

TEST(FinalScorePanel, TheButtonAsksAndComputeDoesTheWholeRun) {
  Page page(true);
  // Two applicants share one region and field, and the quota row's key joins region and field with
  // "_".
  page.book.sheets[0] = Sheet({{"응시번호", "성명", "응시지역", "응시분야", "필기평균"},
                               {"1001", "가", "서울", "공채", "240"},
                               {"1002", "나", "서울", "공채", "210"}});
  page.book.quota = Sheet({{"응시분야", "모집인원"}, {"서울_공채", "1"}});
  // Selects item 4, the written-average column, as sheet 1's score source.
  page.Fill(1, {"0번 컬럼(응시번호)", "1번 컬럼(성명)", "2번 컬럼(응시지역)", "3번 컬럼(응시분야)", "4번 컬럼(필기평균)"}, 4);

  QSignalSpy requested(page.panel, &FinalScorePanel::computeRequested);
  QSignalSpy changed(page.panel, &FinalScorePanel::finalTableChanged);
  QSignalSpy status(page.panel, &FinalScorePanel::statusMessage);
  // The click only emits computeRequested: no prompt appears and no table changes until Compute
  // runs.
  page.Find<QToolButton>("AdvToolButton4")->click();
  EXPECT_EQ(requested.count(), 1);
  EXPECT_EQ(changed.count(), 0);  // the owner decides what the click runs
  EXPECT_TRUE(page.prompter.Calls().empty());

  // Compute fills book.finalSheet and emits finalTableChanged once. It also shows the completion
  // message through the prompter and reports the counts with a single statusMessage.
  page.panel->Compute();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(page.prompter.Messages(), std::vector<std::string>{"점수산출이 완료 되었습니다?"});
  const grid::SheetGrid& t = page.book.finalSheet;
  EXPECT_EQ(t.Cells(9, 0), "총점");
  // 1001 wrote 240 against the default full marks of 300 at the default weight of 50: 240 / 300 ×
  // 50 = 40. 1002 gets 210 / 300 × 50 = 35, so with a quota of 1 for 서울_공채 only 1001 passes.
  EXPECT_EQ(t.Cells(9, 1), "40");
  EXPECT_EQ(t.Cells(11, 1), "합격");
  EXPECT_EQ(t.Cells(11, 2), "불합격");
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status.front().front().toString(), "최종점수 2명: 석차 2명, 합격 1명, 불합격 1명, 과락 0명");
}

// The group button builds quota rows from the applicant columns ticked in book.columns, joining
// each applicant's values with "_" in order of first appearance. A count already set for a known
// key is kept. Here the rows give 서울_공채 with an empty count and 부산_구급 still at 4.
TEST(FinalScorePanel, GroupButtonRebuildsTheQuotaTable) {
  Page page(true);
  page.book.sheets[0] = Sheet({{"응시번호", "응시지역", "응시분야"}, {"1001", "서울", "공채"}, {"1002", "부산", "구급"}});
  page.book.quota = Sheet({{"응시분야", "모집인원"}, {"부산_구급", "4"}});
  // Column 1 lists the applicant columns' captions from row 1 down, and column 0 receives the
  // checkboxes.
  page.book.columns = Sheet({{"", ""}, {"", "0번 컬럼(응시번호)"}, {"", "1번 컬럼(응시지역)"}, {"", "2번 컬럼(응시분야)"}});
  // Ticks rows 2 and 3 only, region and field, so the applicant number in row 1 is left out of the
  // key.
  for (int r = 1; r <= 3; ++r) page.book.columns.AddCheckBox(0, r, r >= 2);
  QSignalSpy changed(page.panel, &FinalScorePanel::quotaChanged);
  QSignalSpy status(page.panel, &FinalScorePanel::statusMessage);
  page.Find<QToolButton>("AdvToolButton8")->click();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(page.book.quota.Cols(0).Items(), (std::vector<std::string>{"응시분야", "서울_공채", "부산_구급"}));
  EXPECT_EQ(page.book.quota.Cols(1).Items(), (std::vector<std::string>{"모집인원", "", "4"}));
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status.front().front().toString(), "선택한 컬럼 2개로 응시분야 2개를 만들었습니다.");
}

}  // namespace
}  // namespace kestrova::ui
