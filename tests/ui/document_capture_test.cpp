// Scanning and viewing documents as an officer does, offscreen, on SANE's
// virtual test device: the scan page of the helper dialog (single pages,
// multi-page PDF, the time as name, turns, both sides, no scanner, the
// scanner settings), the viewer page (zoom, pages, wheel, files that fail),
// and both opened from "서류전형 자료 입력" on the demo year, with the image
// marks following the files; screenshots of both pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "capture/sane_scanner.h"
#include "screening/applicant_list.h"
#include "support/run_program.h"
#include "support/sane_test_device.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"
#include "ui/evaluation_page.h"
#include "ui/image_view_page.h"
#include "ui/login_page.h"
#include "ui/main_window.h"
#include "ui/scan_page.h"
#include "ui/scanner_settings_dialog.h"
#include "ui/screening_page.h"
#include "ui/select_form.h"
#include "ui/sheet_model.h"
#include "ui/sheet_view.h"

namespace kestrova::ui {
namespace {
namespace fs = std::filesystem;
using test::FeederOf;
using test::PromptCall;
using test::SaneTestDevice;

// The question asked once after a scan that wrote files; tests count it to check one question per
// scan.
constexpr const char* kFolderQuestion = "저장 폴더를 여시겠습니까?";

// Returns the sorted file names in a folder; a missing folder sets ec, which ends the loop, so the
// result is empty rather than an exception.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every scanner made for a device is the SANE scanner wrapped in FeederOf with the given page
// count; scans made with FeederFactory(3) are expected to write three pages.
capture::ScannerFactory FeederFactory(int pages) {
  return [pages](const std::string& device) { return std::make_unique<FeederOf>(capture::MakeSaneScanner(device), pages); };
}

// Gives a null image when the file cannot be read, so a size check fails instead of crashing.
QImage Load(const fs::path& file) { return QImage(QString::fromStdString(file.string())); }

void Shot(QWidget* w, const char* name) {
  const fs::path out = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(out);
  // The wait lets pending paints finish before the widget is grabbed into the screenshot folder.
  QTest::qWait(50);
  EXPECT_TRUE(w->grab().save(QString::fromStdString((out / name).string())));
}

// Runs action as soon as a modal dialog of type T is up; the dialog is
// closed afterwards if the action left it open.
template <typename T>
void WhenModal(std::function<void(T*)> action) {
  // singleShot(0) queues the action so it runs from the event loop that the modal dialog's exec
  // starts; it polls for the dialog up to 200 × 10 ms, two seconds. ASSERT_NE only returns from
  // this lambda, and the dialog is closed afterwards so its exec cannot block the test.
  QTimer::singleShot(0, [action] {
    T* dialog = nullptr;
    for (int i = 0; i < 200 && dialog == nullptr; ++i) {
      dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr) QTest::qWait(10);
    }
    ASSERT_NE(dialog, nullptr) << "no modal dialog came up";
    action(dialog);
    if (dialog->isVisible()) dialog->close();
  });
}

// --- the scan page -----------------------------------------------------------------------------

class ScanPageTest : public ::testing::Test {
 protected:
  // The form shows the scan tab at 560 × 480 and the page is prepared with the settings file, a
  // three-page feeder, the field's docImage folder and the name 1001.
  void SetUp() override {
    form_ = std::make_unique<SelectForm>(prompter_);
    form_->ShowPage(SelectForm::kScanTabSheet, 560, 480);
    Page()->Prepare(settings_, FeederFactory(3), folder_, QStringLiteral("1001"));
  }
  void TearDown() override { form_.reset(); }
  ScanPage* Page() const { return form_->scanPage(); }
  fs::path Written(const std::string& name) const { return folder_ / name; }

  // Constructed before the form and destroyed after it, so the test device is there for the page's
  // whole life.
  SaneTestDevice device_;
  test::ScratchFolder scratch_;
  // Initialised from scratch_, so these members must stay declared after it.
  fs::path folder_ = scratch_.Path() / "2025data" / "docData" / "03-구급" / "docImage";
  app::IniFile settings_{scratch_.Path() / "ZQwin.ini"};
  test::ScriptedPrompter prompter_;
  std::unique_ptr<SelectForm> form_;
};

TEST_F(ScanPageTest, HasItsControlsWithTheirDefaults) {
  ScanPage* page = Page();
  EXPECT_EQ(form_->pages()->currentWidget(), page);
  EXPECT_EQ(page->objectName(), "ScanTabSheet");
  EXPECT_EQ(page->advToolButton26()->text(), "스캐너설정");
  EXPECT_EQ(page->advToolButton25()->text(), "문서스캔");
  EXPECT_EQ(page->paperScanOptCombo1()->currentText(), "단면");
  EXPECT_EQ(page->paperScanOptCombo2()->currentText(), "회전없음");
  EXPECT_EQ(page->paperScanOptCombo3()->currentText(), "회전없음");
  EXPECT_FALSE(page->paperScanOptCombo3()->isEnabled());
  EXPECT_EQ(page->advComboBox1()->currentText(), "JPG 파일저장");
  EXPECT_EQ(page->advComboBox1()->itemText(1), "PDF 파일저장");
  EXPECT_EQ(page->multipageCheckBox()->text(), "다중페이지 스캔");
  EXPECT_TRUE(page->multipageCheckBox()->isChecked());
  // Name and folder sit in hidden edits: the name 1001 and the folder with a trailing slash.
  EXPECT_FALSE(page->advEdit5()->isVisibleTo(page));
  EXPECT_FALSE(page->imgSaveDirEdit()->isVisibleTo(page));
  EXPECT_EQ(page->advEdit5()->text(), "1001");
  EXPECT_EQ(page->imgSaveDirEdit()->text().toStdString(), folder_.string() + "/");
  // Row 0 of the scan list is a header, column 1 being the front side.
  EXPECT_EQ(page->scanImgGrid().Cells(1, 0), "앞면");
  const auto* group = page->findChild<QWidget*>("ScanOptionGroup");
  ASSERT_NE(group, nullptr);

  // "양면" lets the back rotation be chosen; "단면" takes it back.
  page->paperScanOptCombo1()->setCurrentIndex(1);
  EXPECT_TRUE(page->paperScanOptCombo3()->isEnabled());
  page->paperScanOptCombo3()->setCurrentIndex(2);
  page->paperScanOptCombo1()->setCurrentIndex(0);
  EXPECT_FALSE(page->paperScanOptCombo3()->isEnabled());
  // Going back to one side also resets the back rotation to none.
  EXPECT_EQ(page->paperScanOptCombo3()->currentText(), "회전없음");
}

TEST_F(ScanPageTest, ThreeSinglePagesOfApplicant1001AreWrittenListedAndTheFolderOffered) {
  Page()->multipageCheckBox()->setChecked(false);
  // Turning by 90 degrees swaps each page's width and height, which the size check below relies
  // on.
  Page()->paperScanOptCombo2()->setCurrentIndex(1);  // "90도 회전"
  // Yes to the folder question makes the page open the folder.
  prompter_.WillAnswerYes();
  Page()->advToolButton25()->click();

  const std::vector<std::string> expected{"1001(001).JPG", "1001(002).JPG", "1001(003).JPG"};
  EXPECT_EQ(FilesIn(folder_), expected);
  for (const std::string& name : expected) EXPECT_EQ(Load(Written(name)).size(), QSize(196, 157)) << name;  // turned
  const grid::SheetGrid& list = Page()->scanImgGrid();
  // The header row plus one row per page: a sequence number in column 0, the file in column 1 and
  // the folder in column 10.
  ASSERT_EQ(list.RowCount(), 4);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(list.Cells(0, row), std::to_string(row));
    EXPECT_EQ(list.Cells(1, row), expected[static_cast<std::size_t>(row - 1)]);
    EXPECT_EQ(list.Cells(10, row), folder_.string() + "/");
  }
  // The view's model shows the same name as the grid, row 2 being the second page.
  EXPECT_EQ(Page()->scanImgView()->tableView()->model()->data(Page()->scanImgView()->model()->index(2, 1)).toString(),
            "1001(002).JPG");
  const auto questions = prompter_.CallsOf(PromptCall::Kind::AskYesNo);
  ASSERT_EQ(questions.size(), 1u) << prompter_.Transcript();
  EXPECT_EQ(questions[0].text, kFolderQuestion);
  EXPECT_EQ(questions[0].caption, "생성");
  const auto opened = prompter_.CallsOf(PromptCall::Kind::OpenFolder);
  ASSERT_EQ(opened.size(), 1u);
  // The opened folder carries a trailing separator.
  EXPECT_EQ(opened[0].path, folder_ / "");
  EXPECT_TRUE(prompter_.Messages().empty()) << prompter_.Transcript();

  // The five settings of the scan command.
  EXPECT_EQ(settings_.ReadInteger("PaperScanInfo", "Duplex", -1), 0);
  EXPECT_EQ(settings_.ReadInteger("PaperScanInfo", "Rotate_A", -1), 1);
  EXPECT_EQ(settings_.ReadInteger("PaperScanInfo", "Rotate_B", -1), 0);
  EXPECT_EQ(settings_.ReadInteger("PaperScanInfo", "imgSizeSpin2", -1), 100);
  EXPECT_EQ(settings_.ReadString("PaperScanInfo", "imgSaveDirEdit", ""), folder_.string() + "/");
}

// With no name, files are named by the scan's time as six digits, a dash, six digits, then the
// page number.
TEST_F(ScanPageTest, AnEmptyFileNameTakesTheTimeOfTheScan) {
  Page()->advEdit5()->clear();
  Page()->multipageCheckBox()->setChecked(false);
  // No to the question means no folder is opened.
  prompter_.WillAnswerNo();
  Page()->advToolButton25()->click();
  const std::vector<std::string> files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 3u);
  for (const std::string& name : files)
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{6}-\d{6}\(00[123]\)\.JPG)"))) << name;
  EXPECT_TRUE(prompter_.CallsOf(PromptCall::Kind::OpenFolder).empty());
}

TEST_F(ScanPageTest, MultiPagePdfHoldsTheThreePagesAndAsksOnce) {
  // With multiple pages checked and PDF chosen, one file gets all three pages and the list has one
  // row.
  Page()->advComboBox1()->setCurrentIndex(1);  // "PDF 파일저장", multi-page checked
  prompter_.WillAnswerNo();
  Page()->advToolButton25()->click();
  EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"1001.pdf"});
  EXPECT_EQ(Page()->scanImgGrid().Cells(1, 1), "1001.pdf");
  EXPECT_EQ(prompter_.CallsOf(PromptCall::Kind::AskYesNo).size(), 1u);
  // pdfinfo from poppler-utils counts the PDF's pages; the test stops early when it is not
  // installed.
  const test::ProgramRun info = test::RunProgram({"/usr/bin/pdfinfo", Written("1001.pdf").string()});
  ASSERT_EQ(info.exitCode, 0) << "pdfinfo (poppler-utils) is needed: " << info.err;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Pages:\s+3\b)"))) << info.out;
}

TEST_F(ScanPageTest, WithoutAScannerNothingIsWrittenAndNoFolderIsOffered) {
  // NoSaneDevice hides every device for its scope; the page is re-prepared with the plain SANE
  // factory so nothing wraps the missing device.
  test::NoSaneDevice none;
  Page()->Prepare(settings_, capture::MakeSaneScanner, folder_, QStringLiteral("1001"));
  Page()->advToolButton25()->click();
  EXPECT_TRUE(FilesIn(folder_).empty());
  EXPECT_TRUE(prompter_.CallsOf(PromptCall::Kind::AskYesNo).empty());
  const auto messages = prompter_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "스캐너를 찾을 수 없습니다. 스캐너의 연결과 전원을 확인하세요.");
  // "스캐너설정" says the same and opens nothing.
  Page()->advToolButton26()->click();
  // Scanner settings give the same message and open no dialog.
  EXPECT_EQ(prompter_.Messages().size(), 2u);
}

TEST_F(ScanPageTest, AFileNameThatCannotNameAFileIsRefused) {
  // A name with path parts is refused before scanning; the parent folder is checked too, so
  // nothing was written one level up.
  Page()->advEdit5()->setText(QStringLiteral("../1001"));
  Page()->advToolButton25()->click();
  EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{"파일명으로 쓸 수 없는 이름입니다: \"../1001\""});
  EXPECT_TRUE(FilesIn(folder_.parent_path()).empty());
}

TEST_F(ScanPageTest, TwoSidedScanningFillsTheBackColumn) {
  // The test device scans one side; prepared pages stand for a two-sided feeder.
  std::vector<QImage> pages(4, QImage(40, 60, QImage::Format_RGB32));
  for (QImage& p : pages) p.fill(Qt::white);
  Page()->Prepare(settings_, [&pages](const std::string&) { return std::make_unique<test::FakeScanner>(pages, true); },
                  folder_, QStringLiteral("1001"));
  // Two sides enables the back column; with single pages each pair of scanned pages makes one row.
  Page()->paperScanOptCombo1()->setCurrentIndex(1);
  Page()->multipageCheckBox()->setChecked(false);
  prompter_.WillAnswerNo();
  Page()->advToolButton25()->click();
  const grid::SheetGrid& list = Page()->scanImgGrid();
  EXPECT_EQ(list.Cells(2, 0), "뒷면");
  EXPECT_FALSE(Page()->scanImgView()->tableView()->isColumnHidden(2));
  // Four pages give two rows under the header: pages 3 and 4 pair into row 2, front in column 1,
  // back in column 2.
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.Cells(1, 2), "1001(003).JPG");
  EXPECT_EQ(list.Cells(2, 2), "1001(004).JPG");
  EXPECT_EQ(settings_.ReadInteger("PaperScanInfo", "Duplex", -1), 1);
}

TEST_F(ScanPageTest, ScannerSettingsShowTheDevicesOptionsAndAreRememberedForTheNextScan) {
  // The test device is set to draw a colour pattern, so a scan in colour mode is not gray.
  SaneTestDevice device("test-picture \"Color pattern\"\n");
  WhenModal<ScannerSettingsDialog>([this](ScannerSettingsDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "스캐너설정");
    EXPECT_EQ(dialog->deviceCombo()->count(), 1);
    EXPECT_TRUE(dialog->deviceCombo()->currentText().contains("test:0"));
    // Resolution, mode, source and paper size have editors; the scan area coordinates do not.
    for (const char* name : {"opt_resolution", "opt_mode", "opt_source", "PaperSizeCombo"})
      EXPECT_NE(dialog->editor(name), nullptr) << name;
    EXPECT_EQ(dialog->editor("opt_tl-x"), nullptr);  // the paper size stands for the area
    auto* resolution = qobject_cast<QSpinBox*>(dialog->editor("opt_resolution"));
    ASSERT_NE(resolution, nullptr);
    // The test device starts at 50 dpi.
    EXPECT_EQ(resolution->value(), 50);
    resolution->setValue(100);
    QCoreApplication::processEvents();  // the form is rebuilt with the device's values
    auto* mode = qobject_cast<QComboBox*>(dialog->editor("opt_mode"));
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(mode->findData("Color"));
    emit mode->activated(mode->currentIndex());
    QCoreApplication::processEvents();
    auto* paper = qobject_cast<QComboBox*>(dialog->editor("PaperSizeCombo"));
    ASSERT_NE(paper, nullptr);
    paper->setCurrentIndex(paper->findData("A5"));
    emit paper->activated(paper->currentIndex());
    // After the form was rebuilt by the mode and paper changes, the resolution set before is still
    // 100.
    EXPECT_EQ(qobject_cast<QSpinBox*>(dialog->editor("opt_resolution"))->value(), 100);
    Shot(dialog, "scanner_settings.png");
    dialog->findChild<QPushButton*>("SettingsOkButton")->click();
  });
  Page()->advToolButton26()->click();
  // OK writes the device, the paper size and the changed options into PaperScanInfo.
  EXPECT_EQ(settings_.ReadString("PaperScanInfo", "Device", ""), "test:0");
  EXPECT_EQ(settings_.ReadString("PaperScanInfo", "PaperSize", ""), "A5");
  const std::string options = settings_.ReadString("PaperScanInfo", "Options", "");
  EXPECT_NE(options.find("resolution=100"), std::string::npos) << options;
  EXPECT_NE(options.find("mode=Color"), std::string::npos) << options;

  // The next scan: colour, 100 dpi, A5 cut to the device's 200 mm.
  Page()->multipageCheckBox()->setChecked(false);
  prompter_.WillAnswerNo();
  Page()->advToolButton25()->click();
  const QImage page = Load(Written("1001(001).JPG"));
  // A5 is 148 mm wide: 148 / 25.4 × 100 ≈ 583 px; its 210 mm height is cut to the device's 200 mm:
  // 200 / 25.4 × 100 ≈ 787 px, each within 2 px.
  EXPECT_NEAR(page.width(), 148 / 25.4 * 100, 2);
  EXPECT_NEAR(page.height(), 200 / 25.4 * 100, 2);
  // allGray being false shows the colour mode reached the scan.
  EXPECT_FALSE(page.allGray());

  // "취소" keeps what was remembered.
  WhenModal<ScannerSettingsDialog>([](ScannerSettingsDialog* dialog) {
    qobject_cast<QSpinBox*>(dialog->editor("opt_resolution"))->setValue(300);
    dialog->reject();
  });
  Page()->advToolButton26()->click();
  EXPECT_NE(settings_.ReadString("PaperScanInfo", "Options", "").find("resolution=100"), std::string::npos);
}

TEST_F(ScanPageTest, TheFeederChosenInTheSettingsGivesAllItsPages) {
  // As the README runs it: the plain device, its feeder chosen in "스캐너설정".
  Page()->Prepare(settings_, capture::MakeSaneScanner, folder_, QStringLiteral("1001"));
  WhenModal<ScannerSettingsDialog>([](ScannerSettingsDialog* dialog) {
    auto* source = qobject_cast<QComboBox*>(dialog->editor("opt_source"));
    ASSERT_NE(source, nullptr);
    // The plain device starts on the flatbed; choosing the feeder in the dialog is what yields
    // more than one page.
    EXPECT_EQ(source->currentData().toString(), "Flatbed");
    source->setCurrentIndex(source->findData("Automatic Document Feeder"));
    emit source->activated(source->currentIndex());
    QCoreApplication::processEvents();
    dialog->findChild<QPushButton*>("SettingsOkButton")->click();
  });
  Page()->advToolButton26()->click();
  Page()->multipageCheckBox()->setChecked(false);
  prompter_.WillAnswerNo();
  Page()->advToolButton25()->click();
  const std::vector<std::string> files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 10u);  // the test device's feeder holds ten
  EXPECT_EQ(files.back(), "1001(010).JPG");
  EXPECT_EQ(Page()->scanImgGrid().Cells(1, 10), "1001(010).JPG");
  // Ten files still bring one folder question.
  EXPECT_EQ(prompter_.CallsOf(PromptCall::Kind::AskYesNo).size(), 1u);
}

// --- the viewer page ----------------------------------------------------------------------------

class ImageViewPageTest : public ::testing::Test {
 protected:
  void SetUp() override { form_ = std::make_unique<SelectForm>(prompter_); }
  ImageViewPage* Page() const { return form_->imageViewPage(); }
  // Writes a solid-colour image; the format follows the file's suffix.
  fs::path MakeFile(const char* name, QSize size, QColor fill) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    const fs::path file = scratch_ / name;
    EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
    return file;
  }
  // The size of the pixmap on the label, the picture as scaled by the zoom.
  QSize Shown() const { return Page()->viewImage1()->pixmap().size(); }
  QImage Picture() const { return Page()->viewImage1()->pixmap().toImage(); }

  test::ScratchFolder scratch_;
  test::ScriptedPrompter prompter_;
  std::unique_ptr<SelectForm> form_;
};

TEST_F(ImageViewPageTest, ShowsTheFilesPageByPageAtTheChosenZoomWithARedFrame) {
  const std::vector<fs::path> files{MakeFile("1001(001).JPG", {2000, 3000}, Qt::white),
                                    MakeFile("1001(002).JPG", {800, 600}, Qt::gray)};
  form_->ShowPage(SelectForm::kImageViewSheet, 900, 700);
  Page()->ShowFiles(files);
  EXPECT_EQ(Page()->objectName(), "ImageViewSheet");
  // advGrid1 lists each file's page number in column 0 and its full path in column 1.
  EXPECT_EQ(form_->advGrid1().Cells(0, 2), "2");
  EXPECT_EQ(form_->advGrid1().Cells(1, 2), files[1].string());
  EXPECT_EQ(Page()->pageEdit()->maximum(), 2);
  // The zoom is a percentage from 10 to 100; 100 shows the picture at full size.
  EXPECT_EQ(Page()->advSpinEdit1()->minimum(), 10);
  EXPECT_EQ(Page()->advSpinEdit1()->maximum(), 100);
  EXPECT_EQ(Page()->lastResult(), "성공");
  EXPECT_EQ(Shown(), QSize(2000, 3000));
  EXPECT_EQ(Page()->viewImage1()->toolTip().toStdString(), files[0].string());

  // At 50 % the 2000 × 3000 picture becomes 1000 × 1500, with red on the corners and edge
  // midpoints and not inside.
  Page()->advSpinEdit1()->setValue(50);
  ASSERT_EQ(Shown(), QSize(1000, 1500));
  const QImage picture = Picture();
  for (const QPoint& p : {QPoint(0, 0), QPoint(999, 1499), QPoint(500, 0), QPoint(0, 700), QPoint(999, 700)})
    EXPECT_EQ(picture.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
  EXPECT_NE(picture.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_NE(picture.pixel(500, 700), qRgb(255, 0, 0));

  // "다음" and "이전" walk the pages at the zoom chosen.
  Page()->advToolButton3()->click();
  EXPECT_EQ(Page()->pageEdit()->value(), 2);
  EXPECT_EQ(Shown(), QSize(400, 300));
  Page()->advToolButton3()->click();  // there is no third page
  EXPECT_EQ(Page()->pageEdit()->value(), 2);
  // Two presses back stop at page 1, again shown at 1000 × 1500.
  Page()->advToolButton2()->click();
  Page()->advToolButton2()->click();
  EXPECT_EQ(Page()->pageEdit()->value(), 1);
  EXPECT_EQ(Shown(), QSize(1000, 1500));
  EXPECT_TRUE(prompter_.Messages().empty());
}

// The wheel scrolls the picture 50 px per notch wherever it turns inside the dialog.
TEST_F(ImageViewPageTest, TheWheelOverTheDialogScrollsThePictureFiftyPixels) {
  form_->ShowPage(SelectForm::kImageViewSheet, 600, 500);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  // A 3000 px tall picture in a 500 px high dialog leaves room to scroll.
  Page()->ShowFiles({MakeFile("tall.jpg", {500, 3000}, Qt::white)});
  QCoreApplication::processEvents();
  QScrollBar* bar = Page()->scrollBox()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 200);
  // Sends one synthetic wheel event of the given angle delta to the middle of target and returns
  // whether it was accepted.
  auto wheel = [](QWidget* target, int delta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  };
  // Over the picture, over the zoom box (which keeps its value) and over the dialog.
  EXPECT_TRUE(wheel(Page()->scrollBox()->viewport(), -120));
  EXPECT_EQ(bar->value(), 50);
  wheel(Page()->advSpinEdit1(), -120);
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(Page()->advSpinEdit1()->value(), 100);
  wheel(form_.get(), 120);
  EXPECT_EQ(bar->value(), 50);
  form_->close();
}

TEST_F(ImageViewPageTest, AFileThatCannotBeLoadedLeavesThePictureEmpty) {
  // A text file with a picture's name cannot be loaded.
  std::ofstream(scratch_ / "1001(001).JPG") << "no picture";
  const fs::path good = MakeFile("1001(002).JPG", {30, 40}, Qt::white);
  Page()->ShowFiles({scratch_ / "1001(001).JPG", good});
  // The first file fails, so the result is empty and an information message without caption is
  // shown.
  EXPECT_EQ(Page()->lastResult(), "");
  const auto* told = prompter_.Find(PromptCall::Kind::Message, "이미지로드 실패!");
  ASSERT_NE(told, nullptr) << prompter_.Transcript();
  EXPECT_EQ(told->caption, "");
  EXPECT_EQ(told->icon, app::Prompter::Icon::Information);
  // The label shrinks to 10 × 10 with no pixmap.
  EXPECT_EQ(Page()->viewImage1()->size(), QSize(10, 10));
  EXPECT_TRUE(Page()->viewImage1()->pixmap().isNull());
  // A file gone since it was listed shows nothing, and says nothing.
  EXPECT_EQ(Page()->ShowImage(scratch_ / "gone.jpg", 100), "");
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  // A picture too small to be drawn at that zoom: "실패".
  const fs::path dot = MakeFile("dot.png", {2, 2}, Qt::white);
  // At 10 % a 2 × 2 picture scales to under one pixel and gives "실패", while the 30 × 40 one still
  // gives "성공".
  EXPECT_EQ(Page()->ShowImage(dot, 10), "실패");
  EXPECT_EQ(Page()->ShowImage(good, 10), "성공");
}

// --- from the evaluation page -------------------------------------------------------------------

class DocumentCaptureWindowTest : public test::WindowFixture {
 protected:
  // Same workspace as the distribution tests, with the settings file kept so tests can reach the
  // field folders through workspace_.
  void SetUp() override {
    WindowFixture::SetUp();
    workspace_ = std::make_unique<app::Workspace>(dir_);
    workspace_->InstallDefaults(fs::path(KESTROVA_SOURCE_RESOURCES) / "ini");
    settings_ = std::make_unique<app::IniFile>(workspace_->SettingsFilePath());
    settings_->WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
    const fs::path docData = dir_ / "2025data" / "docData";
    fs::create_directories(docData);
    fs::copy_file(test::kDemoYear / "sunbalInfo.csv", docData / "sunbalInfo.csv");
    fs::copy_file(test::kDemoYear / "roster.csv", docData / "student.csv");
  }
  // Logs in to the document pages and picks the field in the evaluation page's box.
  EvaluationPage* StartOnField(const QString& field) {
    Start();
    window_->loginPage()->documentButton()->click();
    EvaluationPage* page = window_->screeningPage()->evaluationPage();
    page->mojipComboBox()->setCurrentIndex(page->mojipComboBox()->findText(field));
    return page;
  }
  // A double click on a cell of StuGrid1, as the window system sends it.
  void DoubleClick(EvaluationPage* page, int row) {
    QTableView* body = page->stuGrid1()->tableView();
    const QModelIndex cell = page->stuGrid1()->model()->index(row, 2);
    body->scrollTo(cell);
    const QPoint at = body->visualRect(cell).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent e(type, QPointF(at), body->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                    Qt::NoModifier);
      QApplication::sendEvent(body->viewport(), &e);
    }
  }
};

TEST_F(DocumentCaptureWindowTest, AnApplicantsPagesAreScannedMarkedAndViewed) {
  // Colour mode at 150 dpi with a colour pattern for every scan.
  SaneTestDevice device("mode Color\nresolution 150\ntest-picture \"Color pattern\"\n");
  EvaluationPage* page = StartOnField(QStringLiteral("03-구급"));
  // The evaluation page gets a three-page feeder in place of its own factory.
  page->SetScannerFactory(FeederFactory(3));
  const grid::SheetGrid& list = screening_.applicants;
  ASSERT_GT(list.RowCount(), 3);
  page->SelectApplicant(2);
  const std::string number = list.Cells(1, 2);
  const fs::path images = workspace_->FieldDir("03-구급") / "docImage";
  // Applicant row 2 starts without the image mark.
  EXPECT_EQ(screening::ImageFlagColor(list, 2), screening::kUnmarkedColor);
  // Pages of a longer number that begins with this one are not this applicant's.
  fs::create_directories(images);
  // A page of the number followed by 7 is in the folder before scanning.
  QImage other(300, 400, QImage::Format_RGB32);
  other.fill(Qt::magenta);
  ASSERT_TRUE(other.save(QString::fromStdString((images / (number + "7(001).JPG")).string())));

  // "문서스캔": the scan page for the applicant; three pages, one question.
  prompter_.WillAnswerNo();
  WhenModal<SelectForm>([&](SelectForm* form) {
    EXPECT_EQ(form->pages()->currentWidget(), form->scanPage());
    EXPECT_EQ(form->width(), 560);
    // The scan form is 560 wide with no OK button, preset to the applicant's number and the
    // field's docImage folder.
    EXPECT_FALSE(form->okButton()->isVisible());
    EXPECT_EQ(form->scanPage()->advEdit5()->text().toStdString(), number);
    EXPECT_EQ(form->scanPage()->imgSaveDirEdit()->text().toStdString(), images.string() + "/");
    form->scanPage()->multipageCheckBox()->setChecked(false);
    form->scanPage()->advToolButton25()->click();
    Shot(form, "scan_page.png");
  });
  page->scanImageButton()->click();
  // The three new pages sit beside the longer number's page in sorted order.
  EXPECT_EQ(FilesIn(images), (std::vector<std::string>{number + "(001).JPG", number + "(002).JPG",
                                                       number + "(003).JPG", number + "7(001).JPG"}));
  ASSERT_NE(prompter_.Find(PromptCall::Kind::AskYesNo, kFolderQuestion), nullptr) << prompter_.Transcript();
  // The image mark and the scan button follow the files.
  EXPECT_EQ(screening::ImageFlagColor(list, 2), screening::kMarkedColor);
  EXPECT_EQ(page->scanImageButton()->palette().color(QPalette::ButtonText), QColor(0, 0, 255));

  // A double click shows the three pages, not the longer number's.
  bool viewed = false;
  WhenModal<SelectForm>([&](SelectForm* form) {
    viewed = true;
    ImageViewPage* viewer = form->imageViewPage();
    EXPECT_EQ(form->pages()->currentWidget(), viewer);
    // The viewer opens at 90 % of the main window's width with three pages, skipping the longer
    // number's.
    EXPECT_EQ(form->width(), static_cast<int>(window_->width() * 0.9));
    EXPECT_EQ(viewer->pageEdit()->maximum(), 3);
    EXPECT_EQ(form->advGrid1().Cells(1, 3), (images / (number + "(003).JPG")).string());
    EXPECT_EQ(viewer->lastResult(), "성공");
    const QSize scanned = Load(images / (number + "(001).JPG")).size();
    EXPECT_EQ(scanned, QSize(472, 590));  // 80 × 100 mm at 150 dpi
    EXPECT_EQ(viewer->viewImage1()->pixmap().size(), scanned);
    viewer->advSpinEdit1()->setValue(60);
    // At 60 %: 472 × 0.6 = 283.2 → 283 and 590 × 0.6 = 354.
    EXPECT_EQ(viewer->viewImage1()->pixmap().size(), QSize(283, 354));
    viewer->advToolButton3()->click();
    Shot(form, "viewer_page.png");
  });
  DoubleClick(page, 2);
  EXPECT_TRUE(viewed);
}

TEST_F(DocumentCaptureWindowTest, AnApplicantWithoutPagesOpensNothing) {
  EvaluationPage* page = StartOnField(QStringLiteral("03-구급"));
  const grid::SheetGrid& list = screening_.applicants;
  page->SelectApplicant(1);
  // Another applicant's pages, and a longer number's, are there.
  const fs::path images = workspace_->FieldDir("03-구급") / "docImage";
  fs::create_directories(images);
  // Row 2's page and a page of row 1's number followed by 0 are there, but none of row 1's own.
  for (const std::string& name : {list.Cells(1, 2) + "(001).JPG", list.Cells(1, 1) + "0(001).JPG"}) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString((images / name).string())));
  }
  DoubleClick(page, 1);
  // After a short wait no modal dialog is up and no message was shown.
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(prompter_.Messages().empty());
  // The double click edits nothing either: the list is the roster's.
  EXPECT_EQ(page->stuGrid1()->tableView()->findChildren<QLineEdit*>().size(), 0);
}

}  // namespace
}  // namespace kestrova::ui
