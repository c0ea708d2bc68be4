/*
 * Tests the final-table commands: exporting the table as an xlsx workbook, and saving a pass list
 * chosen through a selection form. The fixture builds a four-row, five-column final table with two
 * passes and one failure, a workspace set to 2024, a type combo on its second entry and a fixed
 * date, then hands all of them to PassListCommands. Modal forms are handled by OnModal callbacks
 * that must be queued before the command runs. Save dialogs and yes/no questions are answered by
 * the scripted prompter. Workbook contents are read back through a Python probe, and tests that
 * need it are skipped when openpyxl is missing.
 */
#include "ui/pass_list_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "record/processing_record.h"
#include "support/on_modal.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"
#include "ui/select_form.h"
#include "workbook/grid_export.h"
#include "workbook/python_probe.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PromptCall;
using Kind = PromptCall::Kind;
using test::OnModal;
using workbook::probe::Check;
using workbook::probe::kXlsxProbe;
using workbook::probe::ScratchFolder;

void ConfirmExportWindow() {
  // Clicks OK on the export window as soon as it opens modally. Call this before the command that
  // opens the window.
  OnModal("TXLform", [](QWidget* w) { w->findChild<QPushButton*>("OkBtn")->click(); });
}

grid::SheetGrid FinalTable() {
  grid::SheetGrid g(5, 4);
  g.SetRows(0, {"순번", "응시번호", "이름", "총점", "합격여부"});
  g.SetRows(1, {"2401A:서울_공채", "240101A00002", "김가람", "81.5", "합격"});
  g.SetRows(2, {"2401A:서울_공채", "240101A00001", "이나래", "90", "합격"});
  g.SetRows(3, {"2401A:서울_공채", "240101A00003", "박다온", "0", "불합격(체력평가)"});
  // Only the two pass cells in column 4 are coloured.
  g.SetColors(4, 1, grid::kClYellow);
  g.SetColors(4, 2, grid::kClYellow);
  return g;
}

class PassListCommandsTest : public ::testing::Test {
 protected:
  // dir_ is declared before workspace_, so the scratch folder already exists when the workspace is
  // built from its path.
  PassListCommandsTest() : workspace_(dir_.Path()) {
    workspace_.SetYear(2024, 0);
    window_.resize(1000, 700);
    // Index 1 selects the first non-empty type, whose text begins every proposed file name checked
    // below.
    typeBox_.addItems({QString(), QStringLiteral("공채"), QStringLiteral("경채")});
    typeBox_.setCurrentIndex(1);
    commands_ = std::make_unique<PassListCommands>(finalSheet_, workspace_, prompter_, &typeBox_, &window_);
    // A fixed date makes the date part of the proposed export name, 20240305, the same on every
    // run.
    commands_->today = [] { return std::chrono::year_month_day{2024y / 3 / 5}; };
  }

  // Every command writes the final table to this cache file first, including runs that are later
  // cancelled.
  fs::path CachePath() const { return workspace_.DocDataDir() / "Temp" / "TJumGrid.csv"; }

  ScratchFolder dir_;
  app::Workspace workspace_;
  test::ScriptedPrompter prompter_;
  QWidget window_;
  QComboBox typeBox_;
  grid::SheetGrid finalSheet_ = FinalTable();
  std::unique_ptr<PassListCommands> commands_;
};

TEST_F(PassListCommandsTest, ExportWritesTheFinalTableAsTheSheetFinalScores) {
  KESTROVA_REQUIRE_ORACLE(workbook::probe::HaveOpenpyxl(), "openpyxl is not installed");
  const fs::path target = dir_ / "final.xlsx";
  // The save dialog returns this path with filter index 2 (xlsx), and No answers the one yes/no
  // question that follows.
  prompter_.WillSave(target, 2).WillAnswerNo();
  ConfirmExportWindow();

  const app::SaveResult result = commands_->AdvToolButton7Click();

  ASSERT_EQ(result.status, app::SaveStatus::Saved) << prompter_.Transcript();
  EXPECT_EQ(prompter_.CallsOf(Kind::SaveFile).at(0).detail, "공채_최종점수(20240305).xlsx");
  EXPECT_TRUE(fs::exists(CachePath()));
  // Numbers come back as numbers (81.5) and text stays text. The header plus three data rows give
  // max_row 4.
  EXPECT_PROBE(kXlsxProbe, target,
               (std::vector<Check>{
                   {"wb.sheetnames", "['최종점수']"},
                   {"[c.value for c in wb['최종점수'][1]]", "['순번', '응시번호', '이름', '총점', '합격여부']"},
                   {"[c.value for c in wb['최종점수'][2]]", "['2401A:서울_공채', '240101A00002', '김가람', 81.5, '합격']"},
                   {"wb['최종점수']['E4'].value", "'불합격(체력평가)'"},
                   {"wb['최종점수'].max_row", "4"},
               }));
}

TEST_F(PassListCommandsTest, ExportOverAnOlderWorkbookKeepsNothingOfIt) {
  KESTROVA_REQUIRE_ORACLE(workbook::probe::HaveOpenpyxl(), "openpyxl is not installed");
  const fs::path target = dir_ / "final.xlsx";
  grid::SheetGrid old(8, 12);
  old.SetCells(7, 11, "old corner");
  // The target already holds two sheets. After the export, only the new sheet remains, with the
  // new table's 4 by 5 extent.
  workbook::XLSExport(old, target, "Old");
  workbook::XLSExport(old, target, "최종점수");
  // Over an existing workbook the export asks one more question, so two answers are queued: Yes,
  // then No.
  prompter_.WillSave(target, 2).WillAnswerYes().WillAnswerNo();
  ConfirmExportWindow();

  ASSERT_EQ(commands_->AdvToolButton7Click().status, app::SaveStatus::Saved) << prompter_.Transcript();
  EXPECT_PROBE(kXlsxProbe, target,
               (std::vector<Check>{{"wb.sheetnames", "['최종점수']"},
                                   {"(wb['최종점수'].max_row, wb['최종점수'].max_column)", "(4, 5)"}}));
}

TEST_F(PassListCommandsTest, CancellingTheExportWindowWritesNothingAndSaysNothing) {
  const fs::path target = dir_ / "final.xlsx";
  // The old content lets the check below show that the file was left alone.
  text::WriteFileAtomically(target, "old");
  prompter_.WillSave(target, 2).WillAnswerYes();
  // Closing the export window cancels the whole command.
  OnModal("TXLform", [](QWidget* w) { w->findChild<QPushButton*>("CloseBtn")->click(); });

  EXPECT_EQ(commands_->AdvToolButton7Click().status, app::SaveStatus::Cancelled);
  EXPECT_EQ(text::ReadWholeFile(target), "old");
  EXPECT_TRUE(prompter_.Messages().empty()) << prompter_.Transcript();
  // The cache is written before the export window opens, so it exists even after a cancel.
  EXPECT_TRUE(fs::exists(CachePath()));
}

TEST_F(PassListCommandsTest, PassListShowsBothPagesAndOffersTheRowPageWithTheWindowPresetToMode0) {
  KESTROVA_REQUIRE_ORACLE(workbook::probe::HaveOpenpyxl(), "openpyxl is not installed");
  // A stored transfer mode other than 0: the save-as routine presets 0.
  {
    // The block ends the ini object's lifetime before the command reads the same file.
    app::IniFile ini(workspace_.XlsInfoPath());
    ini.WriteInteger("XLSave", "cmbSetEvent", 2);
  }
  // No extension is given, so the saved file gains .xlsx, as result.file confirms.
  const fs::path target = dir_ / "list";
  prompter_.WillSave(target, 2).WillAnswerNo();
  struct Seen {
    QString tab2, tab3;
    bool tab2Visible = false, tab3Visible = false;
    int page = -1, width = 0, height = 0;
    std::vector<std::string> numberRow;
    int mode = -1;
  } seen;
  // The form is recorded before being driven: tab texts and visibility, the starting page, the
  // size and the number row. Then the row page is chosen and OK is pressed, and the nested OnModal
  // answers the export window this opens.
  OnModal("TSelectForm", [&seen](QWidget* w) {
    auto* form = static_cast<SelectForm*>(w);
    QTabWidget* pages = form->pages();
    seen.tab2 = pages->tabText(SelectForm::kAdvTabSheet2);
    seen.tab3 = pages->tabText(SelectForm::kAdvTabSheet3);
    seen.tab2Visible = pages->isTabVisible(SelectForm::kAdvTabSheet2);
    seen.tab3Visible = pages->isTabVisible(SelectForm::kAdvTabSheet3);
    seen.page = pages->currentIndex();
    seen.width = form->width();
    seen.height = form->height();
    // Row 2 of the first grid lists the pass numbers in ascending order, padded with empty cells
    // to four columns.
    seen.numberRow = form->advGrid1().Rows(2).Items();
    pages->setCurrentIndex(SelectForm::kAdvTabSheet3);
    form->findChild<QPushButton*>("OKButton")->click();
    OnModal("TXLform", [&seen](QWidget* x) {
      seen.mode = x->findChild<QComboBox*>("cmbSetEvent")->currentIndex();
      x->findChild<QPushButton*>("OkBtn")->click();
    });
  });

  const app::SaveResult result = commands_->AdvToolButton33Click();

  EXPECT_EQ(seen.tab2, "합격자 응시번호");
  EXPECT_EQ(seen.tab3, "합격자 리스트");
  EXPECT_TRUE(seen.tab2Visible);
  EXPECT_TRUE(seen.tab3Visible);
  EXPECT_EQ(seen.page, SelectForm::kAdvTabSheet2);
  EXPECT_EQ(seen.width, 800);
  EXPECT_EQ(seen.height, 560);
  EXPECT_EQ(seen.numberRow, (std::vector<std::string>{"240101A00001", "240101A00002", "", ""}));
  EXPECT_EQ(seen.mode, 0);
  ASSERT_EQ(result.status, app::SaveStatus::Saved) << prompter_.Transcript();
  EXPECT_EQ(result.file, dir_ / "list.xlsx");
  EXPECT_EQ(prompter_.CallsOf(Kind::SaveFile).at(0).detail, "공채(합격자 점수일람표)");
  EXPECT_TRUE(fs::exists(CachePath()));
  // The saved list holds only the pass rows, in table order (002 before 001), not the sorted order
  // of the number page.
  EXPECT_PROBE(kXlsxProbe, target.string() + ".xlsx",
               (std::vector<Check>{
                   {"wb.sheetnames", "['Sheet1']"},
                   {"[[c.value for c in r] for r in wb['Sheet1'].iter_rows(min_col=2, max_col=2)]",
                    "[['응시번호'], ['240101A00002'], ['240101A00001']]"},
               }));
}

TEST_F(PassListCommandsTest, TheNumberPageIsOfferedAsTheNumberListUnlessThereIsNoNumberColumn) {
  struct Case {
    bool numberColumn;
    const char* proposed;
  };
  const Case cases[] = {{true, "공채(합격자리스트)"}, {false, "공채(합격자 점수일람표)"}};
  for (const Case& c : cases) {
    // The cases run in order, so this header rename is in effect only for the second case and
    // removes the number column.
    if (!c.numberColumn) finalSheet_.SetCells(1, 0, "수험번호");
    // A fresh prompter and command object per case keep the SaveFile count per case.
    test::ScriptedPrompter prompter;
    PassListCommands commands(finalSheet_, workspace_, prompter, &typeBox_, &window_);
    prompter.WillCancelSave();
    std::string shown;
    OnModal("TSelectForm", [&shown](QWidget* w) {
      auto* form = static_cast<SelectForm*>(w);
      // Cell (0, 1) heads the number page: the type with the pass count (2), or a notice when
      // there is no number column.
      shown = form->advGrid1().Cells(0, 1);
      form->findChild<QPushButton*>("OKButton")->click();
    });
    commands.AdvToolButton33Click();
    ASSERT_EQ(prompter.CallsOf(Kind::SaveFile).size(), 1u) << prompter.Transcript();
    EXPECT_EQ(prompter.CallsOf(Kind::SaveFile)[0].detail, c.proposed);
    EXPECT_EQ(shown, c.numberColumn ? "서울_공채(2명)" : "응시번호 컬럼이 없습니다.");
  }
}

TEST_F(PassListCommandsTest, ASavedPassListIsRecordedWithTheCachedTable) {
  // The recorder is given the workspace's year folder and a fixed label, so the record can be read
  // back from there.
  commands_->recorder = record::Recorder([this] { return workspace_.YearDataDir(); }, [] { return std::string("창"); });
  // Filter index 3 saves the list as csv.
  prompter_.WillSave(dir_ / "list.csv", 3).WillAnswerNo();
  OnModal("TSelectForm", [](QWidget* w) { w->findChild<QPushButton*>("OKButton")->click(); });
  ASSERT_EQ(commands_->AdvToolButton33Click().status, app::SaveStatus::Saved) << prompter_.Transcript();

  const record::RecordContents r = record::ReadRecord(record::RecordFileIn(workspace_.YearDataDir()));
  ASSERT_EQ(r.entries.size(), 1u);
  const record::StoredEntry& e = r.entries[0];
  EXPECT_EQ(e.command, "합격자목록 저장");
  EXPECT_EQ(e.Setting("쪽"), "합격자 응시번호");
  // Applicants are the table rows minus the header (4 - 1 = 3), and passes are 2.
  EXPECT_EQ(e.counts, (record::Pairs{{"응시자", std::to_string(finalSheet_.RowCount() - 1)}, {"합격", "2"}}));
  ASSERT_EQ(e.outputs.size(), 2u);
  EXPECT_EQ(e.outputs[0].path, "docData/Temp/TJumGrid.csv");
  EXPECT_EQ(e.outputs[0].digest, record::DigestOfFile(CachePath()));
  EXPECT_EQ(e.outputs[1].path, (dir_ / "list.csv").string());
  EXPECT_EQ(e.outputs[1].digest, record::DigestOfFile(dir_ / "list.csv"));
  // The cached table is both the first output and the first input, so their digests match.
  EXPECT_EQ(e.inputs.at(0).digest, e.outputs[0].digest);
}

TEST_F(PassListCommandsTest, CancellingThePassListOffersNothingButCachesTheTable) {
  // AdvToolButton5 cancels the form, so no save dialog or message follows.
  OnModal("TSelectForm", [](QWidget* w) { w->findChild<QToolButton*>("AdvToolButton5")->click(); });
  EXPECT_EQ(commands_->AdvToolButton33Click().status, app::SaveStatus::Cancelled);
  EXPECT_TRUE(prompter_.Calls().empty()) << prompter_.Transcript();
  EXPECT_TRUE(fs::exists(CachePath()));
}

TEST_F(PassListCommandsTest, ConnectRunsTheExportOnBothExportButtonsAndThePassListOnItsOwn) {
  QToolButton export7, list33, export25;
  commands_->Connect(&export7, &list33, &export25);
  // One cancelled save is queued for each export button; button 7 and button 25 both run the
  // export.
  prompter_.WillCancelSave().WillCancelSave();
  export7.click();
  export25.click();
  EXPECT_EQ(prompter_.CallsOf(Kind::SaveFile).size(), 2u);
  bool listShown = false;
  OnModal("TSelectForm", [&listShown](QWidget* w) {
    listShown = true;
    w->close();
  });
  // The pass-list button opens the selection form; closing the form ends the command.
  list33.click();
  EXPECT_TRUE(listShown);
}

}  // namespace
}  // namespace kestrova::ui
