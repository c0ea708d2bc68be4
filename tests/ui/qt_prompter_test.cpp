/*
 * Exercises QtPrompter against real Qt dialogs: message boxes, yes/no questions, file dialogs,
 * text input, progress and folder opening. Each of these calls blocks in a modal exec() loop, so
 * the test queues an OnModal action first. A zero-delay timer then fires inside that loop, acts on
 * the active modal widget and closes it. OnMessageBox builds on OnModal to record a QMessageBox's
 * caption, text, icon and button labels and to click one button. File tests work in a fresh
 * mkdtemp folder, which TearDown removes.
 */
#include "ui/qt_prompter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using Icon = app::Prompter::Icon;

// Runs action on the modal dialog as soon as its exec() loop is running. The
// action should close the dialog; a dialog it leaves open, or none appearing,
// fails the test and every dialog is rejected, rather than waiting for ever.
void OnModal(std::function<void(QWidget*)> action, int attemptsLeft = 100) {
  // The timer fires from inside the dialog's event loop, so activeModalWidget is the dialog opened
  // after this call.
  QTimer::singleShot(0, [action = std::move(action), attemptsLeft]() mutable {
    // QPointer becomes null if the action deletes the widget, so the visibility check below never
    // touches a destroyed object.
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      action(modal);
      if (auto* dialog = qobject_cast<QDialog*>(modal.data()); dialog && dialog->isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        dialog->reject();
      }
    } else if (attemptsLeft > 0) {
      // The dialog is not up yet, so this retries on the next event-loop pass, up to 100 passes in
      // all.
      OnModal(std::move(action), attemptsLeft - 1);
    } else {
      ADD_FAILURE() << "no modal dialog appeared";
      // Rejecting every visible dialog lets the blocking call return, so the test fails instead of
      // hanging.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
      }
    }
  });
}

// What a message box showed.
struct Shown {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Records the message box and clicks the button with that text (or presses
// Escape when the text is empty).
void OnMessageBox(Shown& shown, const QString& click) {
  OnModal([&shown, click](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      ADD_FAILURE() << "not a message box: " << modal->metaObject()->className();
      return;
    }
    // The button list starts empty and is filled below in the box's own order.
    shown = {box->windowTitle(), box->text(), box->icon(), {}};
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      shown.buttons << button->text();
      if (button->text() == click) target = button;
    }
    if (target != nullptr) {
      target->click();
    } else {
      // Escape on a yes/no box counts as No, as the third AskYesNo case checks.
      QTest::keyClick(box, Qt::Key_Escape);
    }
  });
}

TEST(QtPrompter, MessageShowsCaptionIconAndKoreanOk) {
  struct Case {
    Icon icon;
    QMessageBox::Icon expected;
  };
  const std::vector<Case> cases = {
      {Icon::Information, QMessageBox::Information},
      {Icon::Warning, QMessageBox::Warning},
      {Icon::Error, QMessageBox::Critical},
      {Icon::None, QMessageBox::NoIcon},
  };
  // One prompter serves every case; each Message call opens and closes its own box.
  QtPrompter prompter;
  for (const Case& c : cases) {
    Shown shown;
    OnMessageBox(shown, QStringLiteral("확인"));
    prompter.Message("파일을 읽을 수 없습니다.", "오류", c.icon);
    EXPECT_EQ(shown.caption, QStringLiteral("오류"));
    EXPECT_EQ(shown.text, QStringLiteral("파일을 읽을 수 없습니다."));
    EXPECT_EQ(shown.icon, c.expected);
    EXPECT_EQ(shown.buttons, QStringList{QStringLiteral("확인")});
  }

  Shown shown;
  OnMessageBox(shown, QStringLiteral("확인"));
  // Called through the base interface, the default caption and icon apply: the OK label and
  // Information.
  static_cast<app::Prompter&>(prompter).Message("저장하였습니다.");
  EXPECT_EQ(shown.caption, QStringLiteral("확인"));
  EXPECT_EQ(shown.icon, QMessageBox::Information);
}

TEST(QtPrompter, PlainMessageHasNoIconAndTheWindowTitle) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("소방공무원 점수 처리 프로그램"));
  QtPrompter prompter(&window);
  Shown shown;
  OnMessageBox(shown, QStringLiteral("확인"));
  // PlainMessage takes its caption from the parent window's title and shows no icon.
  prompter.PlainMessage("완료");
  EXPECT_EQ(shown.caption, QStringLiteral("소방공무원 점수 처리 프로그램"));
  EXPECT_EQ(shown.text, QStringLiteral("완료"));
  EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
}

TEST(QtPrompter, AskYesNoReadsKoreanAndMapsTheAnswer) {
  struct Case {
    QString click;  // empty: Escape
    bool expected;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("예"), true},
      {QStringLiteral("아니요"), false},
      {QString(), false},
  };
  QtPrompter prompter;
  for (const Case& c : cases) {
    Shown shown;
    OnMessageBox(shown, c.click);
    EXPECT_EQ(prompter.AskYesNo("종료 하시겠습니까?", "종료", Icon::Information), c.expected) << c.click.toStdString();
    EXPECT_EQ(shown.caption, QStringLiteral("종료"));
    EXPECT_EQ(shown.text, QStringLiteral("종료 하시겠습니까?"));
    EXPECT_EQ(shown.icon, QMessageBox::Information);
    EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("예"), QStringLiteral("아니요")}));
  }
}

TEST(QtPrompter, ConvertsFiltersToQtNameFilters) {
  struct Case {
    std::string filter;
    QStringList expected;
  };
  // Names and patterns alternate, separated by '|'. Each pair becomes "name (patterns)" with ';'
  // turned into a space, so "x|*.xls;*.xlsx" gives "x (*.xls *.xlsx)". An empty filter gives an
  // empty list.
  const std::vector<Case> cases = {
      {"엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx",
       {QStringLiteral("엑셀파일(XLS) (*.xls)"), QStringLiteral("엑셀호환파일(XLSX) (*.xlsx)")}},
      {"엑셀|*.xls;*.xlsx|모든파일|*.*", {QStringLiteral("엑셀 (*.xls *.xlsx)"), QStringLiteral("모든파일 (*.*)")}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QtPrompter::ToQtNameFilters(c.filter), c.expected) << c.filter;
  }
}

class QtPrompterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "kestrova-prompt-XXXXXX").string();
    // mkdtemp fills in the X's in place, so name then holds the folder it created.
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

constexpr const char* kExcelFilter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx";

TEST_F(QtPrompterFiles, OpenSelectsTheFilterByIndexAndReportsTheChosenOne) {
  const fs::path file = root_ / "명단.xls";
  std::ofstream(file) << "x";
  QStringList filters;
  QString selectedAtStart;
  QString folderAtStart;
  OnModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    selectedAtStart = dialog->selectedNameFilter();
    folderAtStart = dialog->directory().absolutePath();
    // filterIndex counts from 1. Index 2 preselects the second Qt filter, and switching back to
    // the first reports filterIndex 1.
    dialog->selectNameFilter(filters.value(0));
    dialog->selectFile(QString::fromStdString(file.string()));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
  });
  QtPrompter prompter;
  const auto result = prompter.OpenFile({.title = "열기", .filter = kExcelFilter, .filterIndex = 2, .initialDir = root_});
  EXPECT_EQ(filters, QtPrompter::ToQtNameFilters(kExcelFilter));
  EXPECT_EQ(selectedAtStart, filters.value(1));
  EXPECT_EQ(folderAtStart.toStdString(), root_.string());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->path, file);
  EXPECT_EQ(result->filterIndex, 1);
}

TEST_F(QtPrompterFiles, SaveAddsTheExtensionOfTheFilterTheUserPicked) {
  QString acceptLabel;
  OnModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    acceptLabel = dialog->labelText(QFileDialog::Accept);
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);  // as the user would: XLS -> XLSX
    static_cast<QDialog*>(dialog)->accept();
  });
  QtPrompter prompter;
  const auto result = prompter.SaveFile(
      {.title = "저장", .filter = kExcelFilter, .filterIndex = 1, .initialDir = root_, .fileName = "합격자"});
  EXPECT_EQ(acceptLabel, QStringLiteral("저장"));
  ASSERT_TRUE(result.has_value());
  // Nothing was typed, so the suggested name gets the extension of the filter the user picked,
  // XLSX; the reported index follows the pick too.
  EXPECT_EQ(result->path, root_ / "합격자.xlsx");
  EXPECT_EQ(result->filterIndex, 2);
}

TEST_F(QtPrompterFiles, CancelledFileDialogGivesNothing) {
  // A rejected file dialog gives an empty optional, not an empty path.
  OnModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  QtPrompter prompter;
  EXPECT_FALSE(prompter.OpenFile({.title = "열기", .filter = kExcelFilter, .initialDir = root_}).has_value());
}

TEST(QtPrompter, InputTextReturnsTheTextOrNothing) {
  QtPrompter prompter;
  QString okText;
  QString defaultText;
  OnModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    okText = dialog->okButtonText();
    defaultText = dialog->textValue();
    dialog->setTextValue(QStringLiteral("2024년"));
    dialog->accept();
  });
  // The dialog shows the default text, and the accepted text comes back unchanged.
  EXPECT_EQ(prompter.InputText("연도", "연도를 입력하세요", "2023"), "2024년");
  EXPECT_EQ(okText, QStringLiteral("확인"));
  EXPECT_EQ(defaultText, QStringLiteral("2023"));

  OnModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(prompter.InputText("연도", "연도를 입력하세요", "2023").has_value());
}

TEST(QtPrompter, ProgressGoesToTheWindowsHooks) {
  std::vector<std::string> seen;
  QtPrompter prompter;
  // Once hooks are set, progress calls go to them and no dialog is created.
  prompter.SetProgressHooks({
      .start = [&](int maximum, const QString& caption) {
        seen.push_back("start " + std::to_string(maximum) + " " + caption.toStdString());
      },
      .step = [&](int position) { seen.push_back("step " + std::to_string(position)); },
      .end = [&] { seen.push_back("end"); },
  });
  {
    app::ProgressScope progress(prompter, 4, "계산 중");
    for (int i = 1; i <= 4; ++i) progress.Step(i);
  }
  // The "step 0" entry comes before the loop's first step, so it is issued as the scope starts;
  // "end" comes when the scope is left.
  const std::vector<std::string> expected = {"start 4 계산 중", "step 0", "step 1", "step 2",
                                             "step 3",          "step 4", "end"};
  EXPECT_EQ(seen, expected);
}

TEST(QtPrompter, ProgressWithoutHooksUsesAProgressDialog) {
  QWidget window;
  QtPrompter prompter(&window);
  prompter.ProgressStart(50, "읽는 중");
  prompter.ProgressStep(25);
  // The fallback dialog is a child of the window, so findChild finds it. After ProgressEnd the
  // second lookup finds none.
  auto* dialog = window.findChild<QProgressDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->maximum(), 50);
  EXPECT_EQ(dialog->value(), 25);
  EXPECT_EQ(dialog->labelText(), QStringLiteral("읽는 중"));
  prompter.ProgressEnd();
  EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
}

TEST(QtPrompter, OpenFolderSaysWhenTheFolderCannotBeShown) {
  const fs::path here = fs::temp_directory_path();
  const struct {
    const char* name;
    fs::path folder;
    bool desktopTakesIt;
    QString message;  // its first line; empty: none
  } cases[] = {
      {"a file manager shows it", here, true, ""},
      {"no file manager", here, false, "폴더를 열 수 없습니다. 파일 관리자가 설치되어 있는지 확인하세요."},
      {"no such folder", here / "kestrova-no-such-folder", true, "폴더가 없습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QtPrompter prompter;
    QList<QUrl> handed;
    // urlOpener takes the place of the desktop call and reports whether the desktop accepted the
    // URL.
    prompter.urlOpener = [&](const QUrl& url) {
      handed << url;
      return c.desktopTakesIt;
    };
    Shown shown;
    // A box is expected only when a message is; otherwise OpenFolder must return without showing
    // anything modal.
    if (!c.message.isEmpty()) OnMessageBox(shown, QStringLiteral("확인"));
    prompter.OpenFolder(c.folder);
    if (c.message.isEmpty()) {
      // The folder is handed over once, as a local-file URL.
      EXPECT_EQ(handed, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(c.folder.string()))});
      continue;
    }
    // The reason is on the first line and the folder path on the second, shown with a Warning
    // icon.
    EXPECT_EQ(shown.text.split('\n').value(0), c.message);
    EXPECT_EQ(shown.text.split('\n').value(1), QString::fromStdString(c.folder.string()));
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
  }
}

}  // namespace
}  // namespace kestrova::ui
