/*
 * Drives the chooser dialog on its own: its widgets when created, one page shown at a given size,
 * how each way of closing sets Tag, the department search over two lists, and sorting the second
 * list by a column. Each test builds the form with a scripted prompter, so any message the form
 * raises is recorded rather than shown on screen. Tests that need the dialog on screen go through
 * RunWith. RunWith queues the test's action before exec starts, so the action runs inside the
 * modal loop, and it closes the form afterwards if the form is still open.
 */
#include "ui/select_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {
namespace {

using test::PromptCall;

// Runs the dialog modally and does action once it is up.
int RunWith(SelectForm& form, std::function<void()> action) {
  // A zero-delay single shot fires only once exec's event loop runs, because this function reaches
  // exec without returning to any loop. The form is captured by reference, which holds because the
  // caller owns it across exec. The action is captured by value.
  QTimer::singleShot(0, &form, [&form, action] {
    // Waits up to two seconds for the window to be exposed, so visibility and size checks inside
    // the action see it laid out. If it never shows, the action is skipped, and the test's flags
    // keep their starting values and fail later.
    if (QTest::qWaitForWindowExposed(&form, 2000)) action();
    // A dialog still open after the action is closed the window's way.
    if (form.isVisible()) form.close();
  });
  // The caller may ignore exec's result; these tests read Tag instead.
  return form.exec();
}

TEST(SelectForm, IsCreatedWithItsPagesAndEveryTabHidden) {
  test::ScriptedPrompter prompter;
  SelectForm form(prompter);
  EXPECT_EQ(form.objectName(), "TSelectForm");
  EXPECT_EQ(form.windowTitle(), "확인");
  // Tag starts at 0 before any run.
  EXPECT_EQ(form.Tag(), 0);

  QTabWidget* pages = form.pages();
  const QStringList names = {"PasswordSheet", "hakgwaSheet", "ScanTabSheet", "ImageViewSheet", "AdvTabSheet2",
                             "AdvTabSheet3"};
  // Six pages in a fixed order. The Page constants index them, for example kHakgwaSheet is tab 1.
  ASSERT_EQ(pages->count(), names.size());
  for (int i = 0; i < pages->count(); ++i) {
    EXPECT_EQ(pages->widget(i)->objectName(), names[i]);
    // Every tab starts hidden. Callers reveal a tab through SetTabVisible, which also gives it a
    // caption.
    EXPECT_FALSE(pages->isTabVisible(i)) << names[i].toStdString();
  }
  EXPECT_EQ(pages->tabText(SelectForm::kHakgwaSheet), "학과검색");
  EXPECT_EQ(pages->tabText(SelectForm::kScanTabSheet), "문서스캔");
  EXPECT_EQ(pages->tabText(SelectForm::kImageViewSheet), "문서");

  // findChild without a name returns the first QGroupBox, which is the password group.
  auto* group = form.findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "사용자 암호를 입력 하세요");
  for (const char* name : {"pwAdvEdit1", "pwAdvEdit2"}) {
    auto* edit = form.findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr) << name;
    // Both password entries hide what is typed.
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  }
  EXPECT_EQ(form.findChild<QCheckBox*>("PwCheckBox1")->text(), "암호설정 안함");
  EXPECT_NE(form.findChild<QLineEdit*>("AdvEdit1"), nullptr);
  EXPECT_NE(form.findChild<QLineEdit*>("AdvEdit2"), nullptr);
  EXPECT_EQ(form.findChild<QToolButton*>("AdvToolButton1")->text(), "검색");
  EXPECT_EQ(form.findChild<QPushButton*>("OKButton")->text(), "확인");
  EXPECT_EQ(form.findChild<QToolButton*>("AdvToolButton5")->text(), "취소");
  for (const char* name : {"hakgwaGrid1", "hakgwaGrid2", "AdvGrid1", "AdvGrid2"})
    EXPECT_NE(form.findChild<SheetView*>(name), nullptr) << name;
  QStringList labels;
  for (auto* label : form.findChildren<QLabel*>()) labels << label->text();
  // The labels are checked for presence only, not for order.
  for (const char* text : {"암호입력:", "암호확인:", "대학:", "학과:"}) EXPECT_TRUE(labels.contains(text)) << text;
}

TEST(SelectForm, ShowsTheSelectedPageAtTheGivenSize) {
  test::ScriptedPrompter prompter;
  SelectForm form(prompter);
  // ShowPage before exec picks the page and the size that the dialog takes once it is shown.
  form.ShowPage(SelectForm::kPasswordSheet, 415, 350);
  int shownPage = -1;
  bool pageVisible = false;
  QSize size;
  RunWith(form, [&] {
    shownPage = form.pages()->currentIndex();
    // Visibility holds only while the dialog is on screen, so it is read inside RunWith.
    pageVisible = form.page(SelectForm::kPasswordSheet)->isVisible() && form.pwAdvEdit1()->isVisible();
    size = form.size();
  });
  EXPECT_EQ(shownPage, SelectForm::kPasswordSheet);
  EXPECT_TRUE(pageVisible);
  EXPECT_EQ(size, QSize(415, 350));

  // A caller that lets the user switch pages shows the tabs with captions.
  SelectForm lists(prompter);
  // ShowPage alone selects the page but leaves its tab hidden, as the check on kPasswordSheet
  // shows.
  lists.ShowPage(SelectForm::kAdvTabSheet3, 600, 400);
  lists.SetTabVisible(SelectForm::kAdvTabSheet2, true, "합격자 응시번호");
  lists.SetTabVisible(SelectForm::kAdvTabSheet3, true, "합격자 리스트");
  EXPECT_EQ(lists.pages()->currentIndex(), SelectForm::kAdvTabSheet3);
  EXPECT_EQ(lists.pages()->tabText(SelectForm::kAdvTabSheet2), "합격자 응시번호");
  EXPECT_TRUE(lists.pages()->isTabVisible(SelectForm::kAdvTabSheet3));
  EXPECT_EQ(lists.pages()->tabText(SelectForm::kAdvTabSheet3), "합격자 리스트");
  EXPECT_FALSE(lists.pages()->isTabVisible(SelectForm::kPasswordSheet));
  bool listVisible = false;
  // On page 3 the second list is visible and the first is not, so each list page shows only its
  // own view.
  RunWith(lists, [&] { listVisible = lists.advView2()->isVisible() && !lists.advView1()->isVisible(); });
  EXPECT_TRUE(listVisible);
}

TEST(SelectForm, TagTellsHowTheDialogWasClosed) {
  struct Case {
    const char* name;
    SelectForm::Page page;
    QString first, second;
    const char* button;  // nullptr: closed the window's way
    int tag;
    bool mismatchMessage;
  };
  // Unequal passwords with OK still give Tag 1, but only after one information message. Cancel and
  // closing the window both give 0. On the list page no passwords are compared, so unequal entries
  // raise nothing.
  const std::vector<Case> cases = {
      {"same passwords", SelectForm::kPasswordSheet, "abc", "abc", "OKButton", 1, false},
      {"different passwords", SelectForm::kPasswordSheet, "abc", "abd", "OKButton", 1, true},
      {"cancel", SelectForm::kPasswordSheet, "abc", "abd", "AdvToolButton5", 0, false},
      {"closed", SelectForm::kPasswordSheet, "abc", "abd", nullptr, 0, false},
      {"list page", SelectForm::kAdvTabSheet2, "abc", "abd", "OKButton", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedPrompter prompter;
    SelectForm form(prompter);
    form.SetTag(7);  // each run starts from 0
    form.ShowPage(c.page, 415, 350);
    form.pwAdvEdit1()->setText(c.first);
    form.pwAdvEdit2()->setText(c.second);
    RunWith(form, [&] {
      // With no button the action does nothing, and RunWith's close() ends the dialog the window's
      // way.
      if (c.button) QTest::mouseClick(form.findChild<QAbstractButton*>(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(form.Tag(), c.tag);
    // Every path leaves the dialog hidden.
    EXPECT_FALSE(form.isVisible());
    const auto messages = prompter.CallsOf(PromptCall::Kind::Message);
    if (c.mismatchMessage) {
      ASSERT_EQ(messages.size(), 1u) << prompter.Transcript();
      EXPECT_EQ(messages[0].text, "암호가 일치 하지 않습니다.");
      EXPECT_EQ(messages[0].caption, "Lumeta");
      EXPECT_EQ(messages[0].icon, PromptCall::Icon::Information);
    } else {
      // Apart from the mismatch, no prompt of any kind is raised.
      EXPECT_TRUE(prompter.Calls().empty()) << prompter.Transcript();
    }
    // The entries stay for the caller to read.
    EXPECT_EQ(form.pwAdvEdit2()->text(), c.second);
  }
}

TEST(SelectForm, DepartmentSearchMarksListsAndLeadsToTheChosenRow) {
  test::ScriptedPrompter prompter;
  SelectForm form(prompter);
  grid::SheetGrid& list = form.hakgwaGrid1();
  list.SetColCount(3);
  // Data rows 1 to 199: every fiftieth row (50, 100 and 150) names the searched university, so the
  // search makes three matches.
  list.SetRowCount(200);
  list.SetRows(0, {"번호", "대학명", "학과명"});
  for (int r = 1; r < 200; ++r)
    list.SetRows(r, {std::to_string(r), r % 50 == 0 ? "서울대학교" : "다른대학교", "소방학과"});
  form.ShowPage(SelectForm::kHakgwaSheet, 800, 300);

  bool firstShown = false;
  bool chosenShown = false;
  bool clickedShown = false;
  int resultRows = 0;
  RunWith(form, [&] {
    form.advEdit1()->setText("서울");
    // The search fills hakgwaGrid2 with the matches and colours each matching cell in the list.
    QTest::mouseClick(form.findChild<QToolButton*>("AdvToolButton1"), Qt::LeftButton);
    resultRows = form.hakgwaGrid2().RowCount();
    // The first match, row 50 in the university column 1, must be the list's current cell and lie
    // inside the viewport.
    QTableView* body1 = form.hakgwaView1()->tableView();
    firstShown = body1->currentIndex() == body1->model()->index(50, 1) &&
                 body1->visualRect(body1->currentIndex()).intersects(body1->viewport()->rect());
    // The user picks result 3 (list row 150).
    QTableView* body2 = form.hakgwaView2()->tableView();
    // Result row 3 is the third match, list row 150. Column 3 only serves to make the current
    // index change.
    body2->setCurrentIndex(body2->model()->index(3, 3));
    chosenShown = body1->currentIndex() == body1->model()->index(150, 1) &&
                  body1->visualRect(body1->currentIndex()).intersects(body1->viewport()->rect());
    // A click on a result row leads there too.
    emit form.hakgwaView2()->CellClicked(3, 1);
    clickedShown = body1->currentIndex() == body1->model()->index(50, 1);
  });
  // A header row plus three matches.
  EXPECT_EQ(resultRows, 3 + 1);
  // Colors takes column, row: the matched university cell in list row 100 turns yellow.
  EXPECT_EQ(list.Colors(1, 100), grid::kClYellow);
  EXPECT_EQ(form.hakgwaGrid2().Cells(3, 2), "서울대학교");
  // In the results the list's columns sit one place to the right. Column 1 holds the row number
  // and column 3 the university, so result row 2 is list row 100.
  EXPECT_EQ(form.hakgwaGrid2().Cells(1, 2), "100");
  EXPECT_TRUE(firstShown) << "the first match is the list's current cell, in view";
  EXPECT_TRUE(chosenShown) << "choosing a result moves the list to it";
  EXPECT_TRUE(clickedShown);
  // The grid's own current cell follows the view.
  EXPECT_EQ(list.Row(), 50);
  EXPECT_EQ(list.Col(), 1);
}

TEST(SelectForm, SortsTheSecondListByAColumnKeepingRowColours) {
  test::ScriptedPrompter prompter;
  SelectForm form(prompter);
  grid::SheetGrid& g = form.advGrid2();
  g.SetColCount(3);
  g.SetRowCount(6);
  // With no fixed column, column 0 is an ordinary column and can be sorted and clicked.
  g.SetFixedCols(0);
  const std::vector<std::vector<std::string>> rows = {
      {"응시번호", "성명", "점수"}, {"104", "라", "9.5"}, {"101", "가", "10"},
      {"103", "다", "abc"},         {"102", "나", "-3"}, {"105", "마", "10"},
  };
  for (int r = 0; r < 6; ++r) g.SetRows(r, rows[static_cast<std::size_t>(r)]);
  g.SetColors(1, 1, grid::kClYellow);  // 라's row
  g.AddCheckBox(0, 3, true);            // 다's row
  auto column = [&](int col) {
    std::vector<std::string> texts;
    for (int r = 1; r < g.RowCount(); ++r) texts.push_back(g.Cells(col, r));
    return texts;
  };

  // Sorting moves each row's colour and check box with its texts. Yellow 104 goes from row 1 to
  // row 4, and 103's box stays at row 3 because 103 lands there.
  form.Sort(0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"101", "102", "103", "104", "105"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"가", "나", "다", "라", "마"}));
  EXPECT_EQ(g.Colors(1, 4), grid::kClYellow);
  EXPECT_EQ(g.Colors(1, 1), std::nullopt);
  EXPECT_EQ(g.GetCheckBoxState(0, 3), true);
  EXPECT_FALSE(g.HasCheckBox(0, 1));
  EXPECT_EQ(g.Rows(0).Items(), rows[0]) << "the header row stays";

  // Numbers by value (10 after 9.5), then texts; equal keys keep their order.
  form.Sort(2);
  EXPECT_EQ(column(2), (std::vector<std::string>{"-3", "9.5", "10", "10", "abc"}));
  // The ties keep the order from the previous sort: 101 was above 105, so it stays above. The text
  // abc (103) comes last.
  EXPECT_EQ(column(0), (std::vector<std::string>{"102", "104", "101", "105", "103"}));

  // Header clicks: the first sorts up, the second on the same column down.
  SheetView* view = form.advView2();
  // Column 1 comes first, then row: a click in header row 0 sorts column 1 upward.
  emit view->CellClicked(1, 0);
  EXPECT_EQ(column(1), (std::vector<std::string>{"가", "나", "다", "라", "마"}));
  // A second click on the same header column reverses the order.
  emit view->CellClicked(1, 0);
  EXPECT_EQ(column(1), (std::vector<std::string>{"마", "라", "다", "나", "가"}));
  emit view->CellClicked(1, 2);  // a body cell sorts nothing
  EXPECT_EQ(column(1), (std::vector<std::string>{"마", "라", "다", "나", "가"}));
  // The model reads the sorted sheet. Model row 4 counts the header row, so it is the fourth data
  // row, 나, after the downward sort.
  EXPECT_EQ(view->model()->data(view->model()->index(4, 1), Qt::DisplayRole).toString(), "나")
      << "the view shows the sorted sheet";
}

}  // namespace
}  // namespace kestrova::ui
