/*
 * Exercises the XLForm dialog against an ini file in a per-process temporary folder. Each test
 * builds a form, changes its check boxes or combo box, then runs it modally. A zero-delay timer
 * presses a button or closes the window once exec() is running. OK gives Tag 1 and stores the
 * options under the XLSave section. CloseBtn gives -1 and writes nothing, and closing the window
 * gives 0 but keeps the options as shown for ExportGrid.
 */
#include "ui/xl_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "support/scripted_prompter.h"

namespace fs = std::filesystem;
using kestrova::ui::XLForm;

namespace {

class XLFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name depends on the pid, so a leftover folder from an earlier run with the same pid is
    // removed first.
    dir_ = fs::temp_directory_path() / ("kestrova-xlform-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ini_ = dir_ / "xlsInfo.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Shows the window modally and presses a button once it is up.
  static void PressLater(XLForm& form, const char* button) {
    // The timer fires once exec() starts its event loop; the found button is not checked for null.
    QTimer::singleShot(0, &form, [&form, button] { form.findChild<QPushButton*>(button)->click(); });
  }
  fs::path dir_, ini_;
  kestrova::test::ScriptedPrompter prompter_;
};

TEST_F(XLFormTest, OptionsStartAtTheirDefaultsAndOkStoresThem) {
  {
    XLForm form(ini_, prompter_);
    EXPECT_EQ(form.Tag(), -1);
    EXPECT_TRUE(form.findChild<QCheckBox*>("chkLineDraw")->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>("MergeCellsCheck")->isChecked());
    EXPECT_FALSE(form.findChild<QCheckBox*>("chkCellColor")->isChecked());
    EXPECT_EQ(form.findChild<QComboBox*>("cmbSetEvent")->currentIndex(), 0);
    form.findChild<QCheckBox*>("chkCellColor")->setChecked(true);
    form.findChild<QComboBox*>("cmbSetEvent")->setCurrentIndex(2);
    PressLater(form, "OkBtn");
    form.exec();
    EXPECT_EQ(form.Tag(), 1);
  }
  kestrova::app::IniFile ini(ini_);
  EXPECT_TRUE(ini.ReadBool("XLSave", "chkCellColor", false));
  EXPECT_EQ(ini.ReadInteger("XLSave", "cmbSetEvent", 0), 2);
  XLForm again(ini_, prompter_);
  EXPECT_TRUE(again.findChild<QCheckBox*>("chkCellColor")->isChecked());
  // transferMode comes from the combo box index stored as cmbSetEvent.
  EXPECT_EQ(again.options().transferMode, 2);
}

TEST_F(XLFormTest, CancelGivesMinusOneAndStoresNothing) {
  XLForm form(ini_, prompter_);
  form.findChild<QCheckBox*>("chkAutoSize")->setChecked(true);
  PressLater(form, "CloseBtn");
  form.exec();
  EXPECT_EQ(form.Tag(), -1);
  // The ini file is not even created.
  EXPECT_FALSE(fs::exists(ini_));
}

TEST_F(XLFormTest, ClosingTheWindowLeavesTagZeroAndTheOptionsAsShown) {
  XLForm form(ini_, prompter_);
  QTimer::singleShot(0, &form, [&form] {
    form.findChild<QCheckBox*>("WrapTextCheck")->setChecked(true);
    form.close();
  });
  form.exec();
  EXPECT_EQ(form.Tag(), 0);
  EXPECT_FALSE(fs::exists(ini_));
  // The export still runs with the options as shown.
  kestrova::grid::SheetGrid g(1, 1);
  g.SetCells(0, 0, "x");
  // The closed form still exports the 1×1 grid and returns 1, with wrapText as it was checked.
  EXPECT_EQ(form.ExportGrid(g, (dir_ / "out.xlsx").string(), 1, "s"), 1);
  EXPECT_TRUE(form.options().wrapText);
}

}  // namespace
