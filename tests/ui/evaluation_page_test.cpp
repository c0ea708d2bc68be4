// The page "서류전형 자료 입력" on the demo year, driven offscreen as an
// officer uses it: a field chosen, the sheet built and the first applicant
// shown, applicants walked, each editor kind opened, Enter, the check boxes
// of the list, the settings the page keeps; a screenshot of the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scores/score_book.h"
#include "screening/applicant_list.h"
#include "record/processing_record.h"
#include "screening/evaluation_records.h"
#include "screening/evaluation_sheet.h"
#include "screening/record_table.h"
#include "screening/roster.h"
#include "screening/sheet_calculation.h"
#include "support/on_modal.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"
#include "ui/evaluation_page.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/screening_page.h"
#include "ui/select_form.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"

namespace fs = std::filesystem;
namespace ka = kestrova::app;
namespace ks = kestrova::screening;
using kestrova::grid::SheetGrid;
using kestrova::test::PromptCall;
using kestrova::ui::EvaluationPage;
using kestrova::ui::MainWindow;
using kestrova::ui::ScreeningPage;
using kestrova::ui::SelectForm;
using kestrova::ui::SheetModel;
using kestrova::ui::SheetView;

namespace {

const fs::path kResources = KESTROVA_SOURCE_RESOURCES;

// Rows of the sample template.
constexpr int kNumberRow = 2, kNameRow = 3, kServiceStart = 10, kServiceEnd = 11, kAgeVerdict = 14;
constexpr int kLicenceKind = 16, kCareerForm = 22, kDepartment = 33;

// A double click as the window system delivers it (press, release, double
// click, release); QTest's own leaves item views without an editor.
void DoubleClick(QWidget* w, QPoint at) {
  // The four events are sent one after another to the same widget. Each release carries no held
  // button because the button has come up, while the press and the double click hold the left
  // button.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The event gets both a local and a global position, the global one mapped from the widget, so
    // the two agree with where the widget sits on screen.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers at once, and callers search the viewport for the new editor as soon as
    // this returns.
    QApplication::sendEvent(w, &e);
  }
}

// Each test gets a new scratch folder with the default settings installed and the demo year's
// field sheet and roster copied in. StartAndLogIn must run before Page() or any helper that
// reaches window_, because those dereference it.
class EvaluationPageTest : public ::testing::Test {
 protected:
  // The workspace is created on the scratch folder and given the default ini files from the
  // resources before the IniFile is opened on its settings path. The project name is then written
  // into that file.
  void SetUp() override {
    workspace_ = std::make_unique<ka::Workspace>(folder_.Path());
    workspace_->InstallDefaults(kResources / "ini");
    settings_ = std::make_unique<ka::IniFile>(workspace_->SettingsFilePath());
    settings_->WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
    // The demo year as the README leaves it: the field sheet in place and the
    // roster saved (processed again at every login).
    const fs::path docData = folder_.Path() / "2025data" / "docData";
    fs::create_directories(docData);
    // The roster is saved as student.csv in the year's docData folder, and StartAndLogIn expects
    // rosterTag to be 1 after the login.
    fs::copy_file(kResources / "demo/2025/sunbalInfo.csv", docData / "sunbalInfo.csv");
    fs::copy_file(kResources / "demo/2025/roster.csv", docData / "student.csv");
  }
  // window_ is released before the prompter it was built with.
  void TearDown() override {
    window_.reset();
    prompter_.reset();
  }
  // Any earlier window is destroyed first, so a second call acts as a restart and the settings
  // written by the first window are read back. Each start gets a fresh prompter, so transcripts
  // and Find only see this run's calls. The helper waits up to two seconds for the startup step,
  // then clicks the login page's document button.
  MainWindow& StartAndLogIn() {
    window_.reset();
    prompter_ = std::make_unique<kestrova::test::ScriptedPrompter>();
    window_ = std::make_unique<MainWindow>(*workspace_, *settings_, *prompter_, screening_, scoreBook_,
                                           std::vector<std::string>{}, 2025);
    // A fixed size keeps the cell rectangles used by clicks, and the screenshots, the same from
    // run to run.
    window_->resize(1400, 850);
    window_->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->startupStepDone(); }, 2000));
    window_->loginPage()->documentButton()->click();
    EXPECT_EQ(screening_.rosterTag, 1) << prompter_->Transcript();
    return *window_;
  }
  EvaluationPage* Page() const { return window_->screeningPage()->evaluationPage(); }
  // findText gives -1 when the code is not an item. ASSERT_GE in a void helper only leaves the
  // helper, not the test. Setting the index is what makes the page build the field's sheet and
  // write the settings, as the first test checks.
  void ChooseField(const QString& code) {
    QComboBox* box = Page()->mojipComboBox();
    const int index = box->findText(code);
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
  }
  QTableView* Body(SheetView* v) const { return v->tableView(); }
  // Arguments come as column then row, matching SheetGrid::Cells(col, row), and are swapped for
  // the model's index(row, col).
  QModelIndex Index(SheetView* v, int col, int row) const { return v->model()->index(row, col); }
  // Starts editing a cell of docGrid1; the editor, or null.
  QWidget* Edit(int col, int row) {
    // The current index is set before edit so the grid's own row and column follow the edited
    // cell. The editor is the first visible direct child of the viewport, so null means edit
    // opened nothing.
    SheetView* sheet = Page()->docGrid1();
    QTableView* body = Body(sheet);
    QCoreApplication::processEvents();  // editors closed before are gone
    body->setFocus();
    body->setCurrentIndex(Index(sheet, col, row));
    body->edit(Index(sheet, col, row));
    for (QWidget* w : body->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Returns every item text in order, the empty first item included.
  static QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  // A short wait lets pending paints finish before grab renders the widget. A failed save is only
  // an expectation and does not stop the test.
  void Shot(QWidget* w, const char* name) {
    const fs::path out = KESTROVA_SCREENSHOT_DIR;
    fs::create_directories(out);
    QTest::qWait(50);
    EXPECT_TRUE(w->grab().save(QString::fromStdString((out / name).string())));
  }
  // The folder where a field's records are written, which the save and merge tests look into.
  fs::path FieldDir(const char* code) const { return workspace_->FieldDir(code); }

  // Members are destroyed in reverse order, so window_ goes first and the scratch folder last,
  // after everything that used its files.
  kestrova::test::ScratchFolder folder_;
  std::unique_ptr<ka::Workspace> workspace_;
  std::unique_ptr<ka::IniFile> settings_;
  std::unique_ptr<kestrova::test::ScriptedPrompter> prompter_;
  // The fixture owns the grids the window works on, so tests read applicants, evaluation, records
  // and roster straight after a UI action.
  ks::Screening screening_;
  kestrova::scores::ScoreBook scoreBook_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(EvaluationPageTest, AFieldIsChosenItsSheetBuiltAndItsApplicantsWalked) {
  auto& w = StartAndLogIn();
  ASSERT_EQ(w.screeningPage()->pages()->currentIndex(), ScreeningPage::kEvaluation);
  EvaluationPage* page = Page();
  // Each named widget must exist on the page; the name is printed when one is missing.
  for (const char* name : {"StuGrid1", "docGrid1", "printGrid", "MojipComboBox", "CalendarCheck", "AutoDataCheck",
                           "ScanImageButton", "dataSaveButton", "AdvEdit7"})
    EXPECT_NE(page->findChild<QWidget*>(name), nullptr) << name;
  // printGrid exists but is never shown on this page.
  EXPECT_FALSE(page->printGrid()->isVisible());
  EXPECT_EQ(page->calendarCheck()->text(), QStringLiteral("달력입력"));
  EXPECT_EQ(page->autoDataCheck()->text(), QStringLiteral("데이터 자동계산"));
  EXPECT_EQ(page->scanImageButton()->text(), QStringLiteral("문서스캔"));

  // The second 03-구급 applicant has a record and a scanned page.
  const fs::path dir = workspace_->DocDataDir() / "03-구급";
  // Roster row 0 is the header. Column 0 holds the field and column 1 the number, so numbers keeps
  // the field's applicants in roster order, which the list is expected to repeat.
  std::vector<std::string> numbers;
  for (int r = 1; r < screening_.roster.RowCount(); ++r)
    if (screening_.roster.CellView(0, r) == "03-구급") numbers.push_back(screening_.roster.Cells(1, r));
  ASSERT_GE(numbers.size(), 3u);
  fs::create_directories(dir / "docImage");
  // The record of the second applicant has one item row whose data is "O". It is expected to land
  // in sheet cell (3, 15). The image named number(001).JPG in docImage is what turns the scan
  // button blue.
  kestrova::test::MakeSheet({{"번호", "항목", "세부항목", "데이터1"}, {"", "신체조건", "적합", "O"}})
      .SaveToCSV(dir / (numbers[1] + ".csv"));
  std::ofstream(dir / "docImage" / (numbers[1] + "(001).JPG")) << "jpg";

  // The box is ticked and the period typed before the field is chosen. Choosing the field then
  // writes the period to ProgramInfo/InputDate.
  QTest::mouseClick(page->autoDataCheck(), Qt::LeftButton);
  EXPECT_TRUE(settings_->ReadBool("JumsuView", "AutoDataCheck", false));
  page->advEdit7()->setText(QStringLiteral("2025.03.01~2025.03.10"));
  ChooseField(QStringLiteral("03-구급"));
  // 03-구급 is the third item, so the stored index is 2.
  EXPECT_EQ(settings_->ReadInteger("JumsuView", "MojipComboBox", -1), 2);
  EXPECT_EQ(settings_->ReadString("ProgramInfo", "InputDate", ""), "2025.03.01~2025.03.10");

  // What the README's demo says of 03-구급.
  const SheetGrid& list = screening_.applicants;
  const SheetGrid& sheet = screening_.evaluation;
  // RowCount includes the header row, so 53 rows mean 52 applicants.
  EXPECT_EQ(list.RowCount() - 1, 52);
  const std::vector<std::string> facts = {"03-구급", "251110300001", "우희호", "1998-09-05", "여", "양성"};
  // Sheet rows 1 to 6 of column 3 hold the first applicant's facts in this order, with row 8
  // holding the rank.
  for (std::size_t i = 0; i < facts.size(); ++i) EXPECT_EQ(sheet.Cells(3, static_cast<int>(i) + 1), facts[i]);
  EXPECT_EQ(sheet.Cells(3, 8), "소방사");
  // Every applicant of a freshly chosen field starts ticked.
  for (int r = 1; r < list.RowCount(); ++r) EXPECT_EQ(list.GetCheckBoxState(0, r), true) << r;

  // The list: the field's applicants; the one with a record blue.
  ASSERT_EQ(list.RowCount(), static_cast<int>(numbers.size()) + 1);
  EXPECT_EQ(list.Cells(1, 1), numbers[0]);
  // Only row 2, the applicant given a record above, carries the marked colour.
  EXPECT_EQ(list.FontColors(1, 2), ks::kMarkedColor);
  EXPECT_EQ(list.FontColors(1, 1), ks::kUnmarkedColor);
  EXPECT_TRUE(Body(page->stuGrid1())->isColumnHidden(3));
  // The sheet: built for the field, the first applicant's facts shown.
  EXPECT_EQ(sheet.Cells(3, kNumberRow), numbers[0]);
  EXPECT_EQ(sheet.Cells(3, kNameRow), list.Cells(2, 1));
  // The department row is hidden for this field while the licence kind row stays visible.
  EXPECT_TRUE(Body(page->docGrid1())->isRowHidden(kDepartment));  // 학력사항 is not the field's
  EXPECT_FALSE(Body(page->docGrid1())->isRowHidden(kLicenceKind));
  EXPECT_TRUE(page->docGrid1()->PartFor(0, 5)->isColumnHidden(0));
  // The age verdict cell is centred both ways.
  EXPECT_EQ(page->docGrid1()->model()->data(Index(page->docGrid1(), 3, kAgeVerdict), Qt::TextAlignmentRole),
            QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter));
  Shot(&w, "evaluation_page.png");

  // Down in the list shows the next applicant: its record and its scan.
  Body(page->stuGrid1())->setFocus();
  // The list needs focus for the key to reach it. Down moves the current row from 1 to 2, and the
  // sheet reloads for that applicant.
  QTest::keyClick(Body(page->stuGrid1()), Qt::Key_Down);
  EXPECT_EQ(list.Row(), 2);
  EXPECT_EQ(sheet.Cells(3, kNumberRow), numbers[1]);
  // The value comes from the record file, and the blue button text comes from the scanned image.
  EXPECT_EQ(sheet.Cells(3, 15), "O");  // 신체조건_적합 from the record
  EXPECT_EQ(page->scanImageButton()->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
  QTest::keyClick(Body(page->stuGrid1()), Qt::Key_Down);
  // The third applicant has neither a record nor a scan. The cell is emptied rather than left from
  // the second applicant, and the button text goes back to black.
  EXPECT_EQ(sheet.Cells(3, kNumberRow), numbers[2]);
  EXPECT_EQ(sheet.Cells(3, 15), "");
  EXPECT_EQ(page->scanImageButton()->palette().color(QPalette::ButtonText), QColor(0, 0, 0));
  Shot(&w, "evaluation_page_record.png");

  // The next start of the program comes back to that field and applicant.
  window_.reset();
  EXPECT_EQ(settings_->ReadInteger("JumsuView", "StuGrid1Row", 0), 3);
  // After the restart the field, the tick box, the list row and the sheet's applicant all come
  // back from the settings.
  StartAndLogIn();
  EXPECT_EQ(Page()->mojipComboBox()->currentText(), QStringLiteral("03-구급"));
  EXPECT_TRUE(Page()->autoDataCheck()->isChecked());
  EXPECT_EQ(screening_.applicants.Row(), 3);
  EXPECT_EQ(screening_.evaluation.Cells(3, kNumberRow), numbers[2]);
}

TEST_F(EvaluationPageTest, EachEditorKindOpensAndEnterMovesOn) {
  StartAndLogIn();
  ChooseField(QStringLiteral("03-구급"));
  EvaluationPage* page = Page();
  SheetGrid& sheet = screening_.evaluation;

  // The field's certificates on the licence kind row; a double click opens
  // the list.
  QTableView* body = Body(page->docGrid1());
  // Scrolling first makes the cell's visualRect real; for a cell outside the viewport the click
  // would land elsewhere.
  body->scrollTo(Index(page->docGrid1(), 3, kLicenceKind));
  DoubleClick(body->viewport(), body->visualRect(Index(page->docGrid1(), 3, kLicenceKind)).center());
  QComboBox* licence = nullptr;
  // The last visible viewport child is taken; the cast gives null if it is not a combo box.
  for (QWidget* w : body->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) licence = qobject_cast<QComboBox*>(w);
  ASSERT_NE(licence, nullptr);
  EXPECT_EQ(licence->itemText(0), QStringLiteral("응급구조사 1급"));
  EXPECT_EQ(licence->itemText(2), QStringLiteral("간호사"));
  licence->setCurrentIndex(2);
  // Return commits the chosen item and moves the current row down by one.
  QTest::keyClick(licence, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.Cells(3, kLicenceKind), "간호사");
  EXPECT_EQ(sheet.Row(), kLicenceKind + 1);  // Enter moved on

  // "combobox_OX" and a "combobox_" list.
  auto* ox = qobject_cast<QComboBox*>(Edit(3, kAgeVerdict));
  ASSERT_NE(ox, nullptr);
  EXPECT_EQ(Items(ox), (QStringList{"", "O", "X"}));
  QTest::keyClick(ox, Qt::Key_Escape);
  auto* form = qobject_cast<QComboBox*>(Edit(4, kCareerForm));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Items(form), (QStringList{"", "상근", "비상근"}));
  QTest::keyClick(form, Qt::Key_Escape);

  // A date row: text without the calendar, repaired on Enter.
  auto* typed = qobject_cast<QLineEdit*>(Edit(3, kServiceStart));
  ASSERT_NE(typed, nullptr);
  typed->setText(QStringLiteral("20200301"));
  QTest::keyClick(typed, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.Cells(3, kServiceStart), "2020-03-01");
  EXPECT_EQ(sheet.Row(), kServiceEnd);
  // Letters: the warning, the text stays.
  typed = qobject_cast<QLineEdit*>(Edit(3, kServiceEnd));
  ASSERT_NE(typed, nullptr);
  typed->setText(QStringLiteral("작년"));
  QTest::keyClick(typed, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.Cells(3, kServiceEnd), "작년");
  const auto* warning = prompter_->Find(PromptCall::Kind::Message, ks::kNotADateMessage);
  ASSERT_NE(warning, nullptr) << prompter_->Transcript();
  EXPECT_EQ(warning->icon, ka::Prompter::Icon::Warning);

  // With "달력입력" a date picker; its click writes the setting.
  QTest::mouseClick(page->calendarCheck(), Qt::LeftButton);
  EXPECT_TRUE(settings_->ReadBool("JumsuView", "CalendarCheck", false));
  auto* picker = qobject_cast<QDateEdit*>(Edit(3, kServiceStart));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->date(), QDate(2020, 3, 1));
  EXPECT_TRUE(picker->calendarPopup());
  picker->setDate(QDate(2021, 2, 28));
  QTest::keyClick(picker, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.Cells(3, kServiceStart), "2021-02-28");

  // Enter without an editor moves to the next shown row.
  body->setCurrentIndex(Index(page->docGrid1(), 3, 31));
  QTest::keyClick(body, Qt::Key_Return);
  EXPECT_EQ(sheet.Row(), 37);  // 학력사항 (32 to 36) is hidden
  Shot(page, "evaluation_editors.png");
}

TEST_F(EvaluationPageTest, TheListsCheckBoxesAndTheDepartmentHint) {
  StartAndLogIn();
  ChooseField(QStringLiteral("04-화학"));
  SheetView* stuGrid1 = Page()->stuGrid1();
  SheetGrid& list = screening_.applicants;
  const int rows = list.RowCount();
  ASSERT_GT(rows, 3);
  // The box of row 0 unticks them all.
  stuGrid1->model()->setData(Index(stuGrid1, 0, 0), Qt::Unchecked, Qt::CheckStateRole);
  for (int r = 1; r < rows; ++r) EXPECT_EQ(list.GetCheckBoxState(0, r), false) << r;
  // A box inside the selection ticks the selected rows.
  list.SetSelection({1, 2, 2, 3});
  stuGrid1->model()->setData(Index(stuGrid1, 0, 3), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(list.GetCheckBoxState(0, 2), true);
  EXPECT_EQ(list.GetCheckBoxState(0, 3), true);
  EXPECT_EQ(list.GetCheckBoxState(0, 1), false);

  SheetView* sheet = Page()->docGrid1();
  // The hint text is on the department row only; the row below has no tooltip at all.
  EXPECT_EQ(sheet->model()->data(Index(sheet, 3, kDepartment), Qt::ToolTipRole).toString().toStdString(),
            ks::kDepartmentHint);
  EXPECT_FALSE(sheet->model()->data(Index(sheet, 3, kDepartment + 1), Qt::ToolTipRole).isValid());
}

// Step 12 of the README's demo: the calculation follows what the officer
// types while "데이터 자동계산" is ticked, and stops when it is not.
TEST_F(EvaluationPageTest, TheCalculationFollowsWhatTheOfficerTypes) {
  // Rows of the sample template used only by the calculation checks.
  constexpr int kAgeRow = 9, kServiceText = 12, kLicenceIssued = 18, kLicenceMark = 19, kCareerHours = 23;
  constexpr int kCareerStart = 24, kCareerEnd = 25, kCareerTotal = 26, kCareerKind = 27, kPublicCheck = 28;
  constexpr int kCounted = 29, kCountedSum = 30;
  StartAndLogIn();
  EvaluationPage* page = Page();
  // The automatic calculation is ticked before the field is chosen, so age 27 and the yellow "O"
  // verdict are computed when the first applicant loads.
  QTest::mouseClick(page->autoDataCheck(), Qt::LeftButton);
  ChooseField(QStringLiteral("03-구급"));
  SheetGrid& sheet = screening_.evaluation;
  SheetView* view = page->docGrid1();
  EXPECT_EQ(sheet.Cells(3, kAgeRow), "27");
  EXPECT_EQ(sheet.Cells(3, kAgeVerdict), "O");
  EXPECT_EQ(sheet.Colors(3, kAgeVerdict), ks::kVerdictYellow);

  // Dates typed and Enter: repaired, and the period follows.
  const std::pair<int, const char*> service[] = {{kServiceStart, "20200301"}, {kServiceEnd, "2021-08-31"}};
  // Each date goes through the editor and Enter so it is repaired first. From 2020-03-01 to
  // 2021-08-31 is 1 year, 5 months and 30 days. The 549 counts both end days: 548 days between
  // them plus one.
  for (const auto& [row, typed] : service) {
    auto* edit = qobject_cast<QLineEdit*>(Edit(3, row));
    ASSERT_NE(edit, nullptr) << row;
    edit->setText(QString::fromUtf8(typed));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(sheet.Cells(3, kServiceStart), "2020-03-01");
  EXPECT_EQ(sheet.Cells(3, kServiceText), "1년5월30일(총일수:549일)");

  // A licence and a career, as the editors commit them.
  auto type = [&](int row, const char* text) {
    view->model()->setData(Index(view, 3, row), QString::fromUtf8(text), Qt::EditRole);
    QCoreApplication::processEvents();
  };
  type(kLicenceIssued, "2021-03-01");
  type(kLicenceMark, "O");
  type(kCareerForm, "상근");
  type(kCareerEnd, "2021-12-31");
  // The start typed without dashes: the career counts once Enter has made
  // it a date, not at the next change.
  auto* start = qobject_cast<QLineEdit*>(Edit(3, kCareerStart));
  ASSERT_NE(start, nullptr);
  start->setText(QStringLiteral("20200101"));
  QTest::keyClick(start, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.Cells(3, kCareerStart), "2020-01-01");
  // 731 is 2020-01-01 to 2021-12-31 counted inclusive (366 + 365). 306 matches the days from the
  // licence date 2021-03-01 to 2021-12-31, counted inclusive.
  EXPECT_EQ(sheet.Cells(3, kCareerHours), "40");
  EXPECT_EQ(sheet.Cells(3, kCareerTotal), "731일");
  EXPECT_EQ(sheet.Cells(3, kCounted), "306일");
  EXPECT_EQ(sheet.Cells(3, kCountedSum), "306일");
  // The licence date cell is shown with a green background after the calculation.
  EXPECT_EQ(view->model()->data(Index(view, 3, kLicenceIssued), Qt::BackgroundRole).value<QBrush>().color(),
            QColor(0x00, 0x80, 0x00));
  // A public career kind turns the check row pink until a value is typed there, which makes it
  // white again.
  type(kCareerKind, "공공");
  EXPECT_EQ(view->model()->data(Index(view, 3, kPublicCheck), Qt::BackgroundRole).value<QBrush>().color(),
            QColor(0xFF, 0xC8, 0xC8));
  Shot(page, "evaluation_calculation.png");
  type(kPublicCheck, "확인서");
  EXPECT_EQ(sheet.Colors(3, kPublicCheck), ks::kWhite);

  // Unticked: the setting is kept and changes are not calculated.
  QTest::mouseClick(page->autoDataCheck(), Qt::LeftButton);
  EXPECT_FALSE(settings_->ReadBool("JumsuView", "AutoDataCheck", true));
  type(kCareerEnd, "2021-06-30");
  EXPECT_EQ(sheet.Cells(3, kCounted), "306일");

  // What the README says of it.
  std::ifstream in(kResources.parent_path() / "README.md");
  std::ostringstream readme;
  readme << in.rdbuf();
  for (const char* stated : {"나이(만) 27", "\"O\" in 응시연령 적합", "1년5월30일(총일수:549일)", "근무일수 731일",
                             "실제근무기간 306일"})
    EXPECT_NE(readme.str().find(stated), std::string::npos) << stated;
}

// --- records, the pop-up menus, the search page, the merge-back -------------------

QAction* MenuItem(QMenu* menu, const char* name) {
  // Looks only at the menu's own actions, by object name. Returns null when no action matches.
  for (QAction* a : menu->actions())
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

TEST_F(EvaluationPageTest, TheMenusCarryTheirCaptionsShortcutsAndTargets) {
  StartAndLogIn();
  ChooseField(QStringLiteral("03-구급"));
  struct Item {
    const char* name;
    const char* caption;
    QKeySequence keys;
  };
  QMenu* menu1 = Page()->advPopupMenu1();
  ASSERT_NE(menu1, nullptr);
  EXPECT_EQ(menu1->objectName(), "AdvPopupMenu1");
  // Each action's caption and shortcut are checked by object name; the name is printed on failure.
  for (const Item& item : {Item{"N14", "저장하기", QKeySequence("Ctrl+S")}, Item{"N20", "복사하기", QKeySequence("Ctrl+C")},
                           Item{"N15", "붙여넣기", QKeySequence("Ctrl+V")}, Item{"N27", "검색하기", QKeySequence("Ctrl+F")},
                           Item{"N16", "삭제", QKeySequence("Ctrl+Del")}}) {
    QAction* a = MenuItem(menu1, item.name);
    ASSERT_NE(a, nullptr) << item.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
    EXPECT_EQ(a->shortcut(), item.keys) << item.name;
  }
  QMenu* menu2 = window_->screeningPage()->advPopupMenu2();
  ASSERT_NE(menu2, nullptr);
  for (const Item& item : {Item{"N21", "복사하기", QKeySequence("Ctrl+C")}, Item{"PasteMenu", "붙여넣기", QKeySequence("Ctrl+V")},
                           Item{"N28", "검색", QKeySequence("Ctrl+F")}}) {
    QAction* a = MenuItem(menu2, item.name);
    ASSERT_NE(a, nullptr) << item.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
    EXPECT_EQ(a->shortcut(), item.keys) << item.name;
  }

  // The hints name the target: a cell chosen in a grid makes it the target.
  QAction* gridName = MenuItem(menu1, "GridName");
  QAction* menuName2 = MenuItem(menu2, "MenuName2");
  ASSERT_TRUE(gridName && menuName2);
  // Before any click, the second menu's hint names AdvGrid11.
  EXPECT_EQ(menuName2->toolTip(), "AdvGrid11");
  auto click = [](SheetView* v, int col, int row) {
    QTableView* body = v->tableView();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(v->model()->index(row, col)).center());
  };
  // A click on a grid cell makes that grid the menu target. The hint and MenuTargetView follow the
  // last grid clicked.
  click(Page()->stuGrid1(), 2, 3);
  EXPECT_EQ(gridName->toolTip(), "StuGrid1");
  EXPECT_EQ(Page()->MenuTargetView(), Page()->stuGrid1());
  click(Page()->docGrid1(), 3, 5);
  EXPECT_EQ(gridName->toolTip(), "docGrid1");
  // The page is switched before clicking so its grid is visible and laid out. The short wait lets
  // that happen.
  window_->screeningPage()->pages()->setCurrentIndex(ScreeningPage::kRoster);
  QTest::qWait(20);
  click(window_->screeningPage()->studentGrid(), 1, 2);
  EXPECT_EQ(menuName2->toolTip(), "studentGrid");
  window_->screeningPage()->pages()->setCurrentIndex(ScreeningPage::kFields);
  QTest::qWait(20);
  click(window_->screeningPage()->advGrid11(), 2, 2);
  EXPECT_EQ(menuName2->toolTip(), "AdvGrid11");
}

TEST_F(EvaluationPageTest, SavingWhileACellIsBeingTypedKeepsItsText) {
  StartAndLogIn();
  QTest::mouseClick(Page()->autoDataCheck(), Qt::LeftButton);
  ChooseField(QStringLiteral("03-구급"));
  const std::string number = screening_.applicants.Cells(1, 1);
  // The text is left in the open editor without Enter. Triggering save must still put it into the
  // written record.
  auto* typed = qobject_cast<QLineEdit*>(Edit(3, kServiceEnd));
  ASSERT_NE(typed, nullptr);
  typed->setText(QStringLiteral("2021-02-28"));
  // The save action is found on the page by object name and triggered directly.
  auto* save = Page()->findChild<QAction*>("N14");  // "저장하기", Ctrl+S
  ASSERT_NE(save, nullptr);
  save->trigger();
  ASSERT_TRUE(fs::exists(FieldDir("03-구급") / (number + ".csv"))) << prompter_->Transcript();
  SheetGrid record;
  record.LoadFromCSV(FieldDir("03-구급") / (number + ".csv"));
  EXPECT_EQ(record.Cells(3, kServiceEnd), "2021-02-28") << prompter_->Transcript();
}

TEST_F(EvaluationPageTest, SaveCopyPasteDeleteAndSearchThroughTheMenu) {
  StartAndLogIn();
  QTest::mouseClick(Page()->autoDataCheck(), Qt::LeftButton);
  ChooseField(QStringLiteral("03-구급"));
  EvaluationPage* page = Page();
  SheetGrid& sheet = screening_.evaluation;
  SheetGrid& list = screening_.applicants;
  const std::string number = list.Cells(1, 1);

  // Save (Ctrl+S): the period kept, the record written, the number blue.
  page->advEdit7()->setText(QStringLiteral("2025.03.01~2025.03.10"));
  // The value is written straight into the grid, without an editor, so it is in the sheet when
  // Ctrl+S saves.
  sheet.SetCells(3, kCareerForm, "상근");
  page->docGrid1()->tableView()->setFocus();
  QTest::keyClick(page->docGrid1()->tableView(), Qt::Key_S, Qt::ControlModifier);
  const fs::path record = FieldDir("03-구급") / (number + ".csv");
  ASSERT_TRUE(fs::exists(record)) << prompter_->Transcript();
  EXPECT_EQ(settings_->ReadString("ProgramInfo", "InputDate", ""), "2025.03.01~2025.03.10");
  // A saved applicant's number takes the marked colour in the grid and a blue foreground in the
  // view.
  EXPECT_EQ(list.FontColors(1, 1), ks::kMarkedColor);
  EXPECT_EQ(page->stuGrid1()->model()->data(Index(page->stuGrid1(), 1, 1), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(0, 0, 255));
  // One save adds exactly one entry to the year's processing record.
  const auto entries = kestrova::record::ReadRecord(kestrova::record::RecordFileIn(workspace_->YearDataDir())).entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].command, ks::kSaveRecordCommand);

  // Copy two value cells through the system clipboard and paste them one
  // column on.
  sheet.SetCells(3, kCareerForm + 1, "20");
  sheet.SetCol(3);
  sheet.SetRow(kCareerForm);
  sheet.SetSelection({3, kCareerForm, 3, kCareerForm + 1});
  page->N20Click();
  sheet.SetCol(4);
  sheet.SetSelection({4, kCareerForm, 4, kCareerForm});
  page->N15Click();
  EXPECT_EQ(sheet.Cells(4, kCareerForm), "상근");
  EXPECT_EQ(sheet.Cells(4, kCareerForm + 1), "20");

  // Delete (Ctrl+Del) empties the selection.
  sheet.SetSelection({3, kCareerForm, 4, kCareerForm});
  page->docGrid1()->tableView()->setFocus();
  QTest::keyClick(page->docGrid1()->tableView(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(sheet.Cells(3, kCareerForm), "");
  EXPECT_EQ(sheet.Cells(4, kCareerForm), "");

  // Search for 홍 in the list's name column.
  int withHong = 0, first = -1;
  for (int r = 1; r < list.RowCount(); ++r)
    if (list.Cells(2, r).find("홍") != std::string::npos) {
      ++withHong;
      if (first < 0) first = r;
    }
  ASSERT_GT(withHong, 0) << "the demo roster has names with 홍";
  // The target is set directly to the applicant list and column 2 is made current. WillType queues
  // the reply the text prompt will return.
  page->SelectApplicant(1);
  list.SetCol(2);
  screening_.sheetMenuTarget = ks::SheetMenuTarget::Applicants;
  prompter_->WillType("홍");
  MenuItem(page->advPopupMenu1(), "N27")->trigger();
  // The prompt text, trailing spaces included, must match exactly.
  const auto* asked = prompter_->Find(PromptCall::Kind::InputText, "검색할 데이터를 입력 하세요!             ");
  ASSERT_NE(asked, nullptr) << prompter_->Transcript();
  EXPECT_EQ(asked->caption, "데이터 검색");
  EXPECT_EQ(list.Row(), first);
  EXPECT_EQ(sheet.Cells(3, kNumberRow), list.Cells(1, first));  // and the sheet shows that applicant
  // Every name holding the text is coloured as a hit and every other name white.
  for (int r = 1; r < list.RowCount(); ++r)
    EXPECT_EQ(list.Colors(2, r), list.Cells(2, r).find("홍") != std::string::npos ? ks::kSearchHitColor : ks::kWhite)
        << r;
  Shot(page, "evaluation_search.png");
}

TEST_F(EvaluationPageTest, CtrlFOnADepartmentRowOpensTheDepartmentSearch) {
  StartAndLogIn();
  ChooseField(QStringLiteral("04-화학"));
  SheetGrid& sheet = screening_.evaluation;
  // Rows 32 and 33 hold the university and the department. Refresh makes the view show values
  // written straight into the grid.
  sheet.SetCells(3, 32, "누리대학교");
  sheet.SetCells(3, kDepartment, "화학과");
  Page()->docGrid1()->Refresh();
  QTableView* body = Page()->docGrid1()->tableView();
  body->setFocus();
  body->setCurrentIndex(Index(Page()->docGrid1(), 3, kDepartment));
  ASSERT_EQ(sheet.Row(), kDepartment);
  QString university, department;
  int rows = 0;
  // The callback runs when a modal of that class opens. It reads the form and rejects it so the
  // Ctrl+F key click can return. An ASSERT inside only leaves the callback.
  kestrova::test::OnModal("TSelectForm", [&](QWidget* modal) {
    auto* form = qobject_cast<SelectForm*>(modal);
    ASSERT_NE(form, nullptr);
    university = form->advEdit1()->text();
    department = form->advEdit2()->text();
    rows = form->hakgwaGrid1().RowCount();
    EXPECT_EQ(form->pages()->currentWidget()->objectName(), "hakgwaSheet");
    Shot(form, "department_search.png");
    form->reject();
  });
  QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(university, QStringLiteral("누리대학교"));
  EXPECT_EQ(department, QStringLiteral("화학과"));
  EXPECT_GT(rows, 20);  // the sample university list
  // The department row opens the form instead of the usual text prompt, so no InputText call may
  // appear.
  EXPECT_TRUE(prompter_->CallsOf(PromptCall::Kind::InputText).empty()) << prompter_->Transcript();
}

TEST_F(EvaluationPageTest, TheSearchPageShowsAFieldsTableOrNothing) {
  auto& w = StartAndLogIn();
  ScreeningPage* screening = w.screeningPage();
  QComboBox* box = screening->mojipComboBox1();
  SheetView* docGrid2 = screening->docGrid2();
  ASSERT_NE(docGrid2, nullptr);
  EXPECT_EQ(docGrid2->objectName(), "docGrid2");
  screening->pages()->setCurrentIndex(ScreeningPage::kSearch);

  // No table for 03-구급: an empty page, the tag -1.
  box->setCurrentIndex(box->findText(QStringLiteral("03-구급")));
  EXPECT_EQ(box->property("tag").toInt(), -1);
  EXPECT_EQ(screening_.records.RowCount(), 2);
  EXPECT_EQ(screening_.records.ColCount(), 2);

  // A table of 04-화학.
  const fs::path dir = FieldDir("04-화학");
  fs::create_directories(dir);
  // Rows 0 and 1 are fixed headers. The three equal 경력사항 headers merge into columns 2 to 4 of row
  // 0, and 응시번호, equal in rows 0 and 1, merges down into one cell.
  kestrova::test::MakeSheet({{"순번", "응시번호", "경력사항", "경력사항", "경력사항"},
                             {"1", "응시번호", "근무처", "근무형태", "적합"},
                             {"1", "251110400001", "누리화학", "상근", "O"},
                             {"1", "251110400001", "한빛화학", "비상근", ""}})
      .SaveToCSV(dir / "04-화학_TData.csv");
  // The tag is reset to 0 beforehand; loading a table is expected to leave it at 0.
  box->setProperty("tag", 0);
  box->setCurrentIndex(box->findText(QStringLiteral("04-화학")));
  EXPECT_EQ(box->property("tag").toInt(), 0);
  const SheetGrid& table = screening_.records;
  EXPECT_EQ(table.RowCount(), 4);
  EXPECT_EQ(table.FixedRows(), 2);
  EXPECT_EQ(table.FullCell(2, 0), (kestrova::grid::GridRect{2, 0, 4, 0}));
  EXPECT_EQ(table.FullCell(1, 0), (kestrova::grid::GridRect{1, 0, 1, 1}));
  // The "O" cell at row 2, column 4 is yellow, and data cells are centred.
  EXPECT_EQ(docGrid2->model()->data(docGrid2->model()->index(2, 4), Qt::BackgroundRole).value<QBrush>().color(),
            QColor(255, 255, 0));
  EXPECT_EQ(docGrid2->model()->data(docGrid2->model()->index(3, 2), Qt::TextAlignmentRole),
            QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter));
  Shot(screening, "search_page.png");

  // The window's search switch shows the search bar of this page's grid too.
  w.findChild<QCheckBox*>("CheckBox2")->setChecked(true);
  EXPECT_TRUE(docGrid2->SearchBarVisible());
  EXPECT_TRUE(Page()->docGrid1()->SearchBarVisible());
  w.findChild<QCheckBox*>("CheckBox2")->setChecked(false);
  EXPECT_FALSE(docGrid2->SearchBarVisible());
}

TEST_F(EvaluationPageTest, TheMergeBackWritesRecordsFromAChosenTable) {
  auto& w = StartAndLogIn();
  ChooseField(QStringLiteral("03-구급"));
  ScreeningPage* screening = w.screeningPage();
  const SheetGrid& list = screening_.applicants;
  const std::string first = list.Cells(1, 1), second = list.Cells(1, 2);
  const fs::path dir = FieldDir("03-구급");
  // An older record of the first applicant, replaced by the merge.
  kestrova::test::MakeSheet({{"번호", "항목", "세부항목", "데이터1"}, {"", "신체조건", "적합", "X"}})
      .SaveToCSV(dir / (first + ".csv"));
  const std::string old = kestrova::text::ReadWholeFile(dir / (first + ".csv"));
  const fs::path table = folder_.Path() / "받은_TData.csv";
  // There are three data rows for two applicants, the first with two careers. The message's
  // expected count of 2 matches the distinct 응시번호 values.
  kestrova::test::MakeSheet({{"순번", "응시번호", "성명", "신체조건", "경력사항", "경력사항"},
                             {"52", "", "", "적합", "근무처", "근무형태"},
                             {"1", first, "가", "O", "한빛소방서", "상근"},
                             {"1", first, "가", "", "가람소방서", "비상근"},
                             {"2", second, "나", "O", "", ""}})
      .SaveToCSV(table);
  // The button is hidden yet still exists and answers click().
  auto* load = screening->findChild<QToolButton*>("AdvToolButton19");
  ASSERT_NE(load, nullptr);
  EXPECT_FALSE(load->isVisible());
  EXPECT_NE(screening->findChild<QToolButton*>("AdvToolButton21"), nullptr);

  // WillOpen queues the path the open-file prompt will return. The prompt must use this filter and
  // start in DocDataDir.
  prompter_->WillOpen(table);
  load->click();
  const auto* asked = prompter_->Find(PromptCall::Kind::OpenFile, "CSV파일(TData.CSV)|*TData.csv");
  ASSERT_NE(asked, nullptr) << prompter_->Transcript();
  EXPECT_EQ(asked->path, workspace_->DocDataDir());
  const std::vector<std::string> messages = prompter_->Messages();
  ASSERT_FALSE(messages.empty());
  // Only the message's first line is compared exactly; the rest must name the backup folder.
  EXPECT_EQ(messages.back().substr(0, messages.back().find('\n')), "2개의 데이터를 처리 하였습니다.");
  // The table is on the search page; the records written; the old one kept.
  EXPECT_EQ(screening_.records.RowCount(), 5);
  EXPECT_EQ(screening->mojipComboBox1()->property("hint").toString(), QString());
  const SheetGrid record = [&] {
    SheetGrid g;
    g.LoadFromCSV(dir / (first + ".csv"));
    return g;
  }();
  // The first table row fills data column 3, and the second career of the same applicant goes to
  // column 4, replacing the old "X".
  EXPECT_EQ(record.Cells(3, 15), "O");
  EXPECT_EQ(record.Cells(4, 21), "가람소방서");
  EXPECT_EQ(list.FontColors(1, 2), ks::kMarkedColor);
  // Exactly one backup- folder is made, holding the first applicant's old record. The second
  // applicant had no record before the merge, so nothing of theirs is copied.
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory() && e.path().filename().string().starts_with("backup-")) backups.push_back(e.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(kestrova::text::ReadWholeFile(backups[0] / (first + ".csv")), old);
  EXPECT_FALSE(fs::exists(backups[0] / (second + ".csv")));
  EXPECT_NE(messages.back().find(backups[0].string()), std::string::npos) << messages.back();

  // A file that is gone: nothing happens, the tag goes back to 0.
  prompter_->WillOpen(folder_.Path() / "없는_TData.csv");
  load->click();
  EXPECT_EQ(screening->mojipComboBox1()->property("tag").toInt(), 0);
  EXPECT_EQ(prompter_->Messages().size(), messages.size());

  // "통합파일 병합" of the print menu is the same command.
  auto* n25 = w.findChild<QAction*>("N25");
  ASSERT_NE(n25, nullptr);
  prompter_->WillOpen(folder_.Path() / "없는_TData.csv");
  // Only the calls made after this count are searched, so the earlier open-file prompts are not
  // counted.
  const std::size_t asks = prompter_->Calls().size();
  n25->trigger();
  bool asked25 = false;
  for (std::size_t i = asks; i < prompter_->Calls().size(); ++i)
    asked25 = asked25 || (prompter_->Calls()[i].kind == PromptCall::Kind::OpenFile &&
                          prompter_->Calls()[i].text == "CSV파일(TData.CSV)|*TData.csv");
  EXPECT_TRUE(asked25) << prompter_->Transcript();
}

}  // namespace
