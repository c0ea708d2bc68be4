#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "app/workspace.h"
#include "record/processing_record.h"
#include "scores/adjusted_scores.h"
#include "scores/score_book.h"

class QSpinBox;
class QTabWidget;
class QToolButton;

namespace kestrova::ui {

class ScoreChartsView;
class SheetView;
class XLForm;

// Tab 0 of the score pages (AdvTabSheet2, "조정점수 산출"): the raw written-test
// scores with their subject roles, the adjusted-score computation and its
// result pages (AdvPage2), and saving. The work itself is in
// scores/adjusted_scores; this page reads its controls and shows the sheets.
class AdjustedScorePage : public QWidget {
  Q_OBJECT

 public:
  AdjustedScorePage(scores::ScoreBook& book, app::Workspace& workspace, app::IniFile& settings,
                    app::Prompter& prompter, QWidget* parent = nullptr);
  ~AdjustedScorePage() override;

  QTabWidget* pages() const { return advPage2_; }  // AdvPage2
  QSpinBox* roundSpinEdit() const { return roundSpinEdit_; }
  SheetView* rawView() const { return rawView_; }      // WonJumGrid1
  SheetView* rolesView() const { return rolesView_; }  // HMinfoGrid
  // JumGrid1 … JumGrid4 (i = 0 … 3) and PJumGrid1, PJumGrid2 (i = 0, 1).
  SheetView* resultView(int i) const { return resultViews_[static_cast<std::size_t>(i)]; }
  SheetView* workView(int i) const { return workViews_[static_cast<std::size_t>(i)]; }
  // The "분포" tab: the subjects' and the averages' charts.
  ScoreChartsView* chartsView() const { return chartsView_; }

  // Loads a raw-score file into the raw sheet and the role table and shows
  // the raw tab. fileType is the open dialog's filter index (1 XLS, 2 XLSX,
  // 3 CSV), 0 to decide by the file's name (command-line modes). False when
  // the file could not be read (the user has been told; nothing changed).
  bool LoadRawScores(const std::filesystem::path& file, int fileType);
  // The raw file loaded last (proposed name when saving).
  const std::filesystem::path& rawFile() const { return rawFile_; }

  void AdvToolButton1Click();  // 원점수 불러오기
  void AdvToolButton2Click();  // 조정점수 산출
  void AdvToolButton3Click();  // 결과 저장

  // Run after every computation to map the written-test sheet's columns
  // again (it may hold a sheet by sex); empty: nothing.
  std::function<void()> remapWrittenTest;
  // Where computations and saves are recorded (nothing unless set).
  record::Recorder recorder;
  // Shows the export window before a workbook is written; the export goes
  // ahead however the window is closed. Tests replace the modal showing.
  std::function<void(XLForm&)> runExportWindow;

 signals:
  void closeRequested();

 private:
  void ShowSheets(bool fitResults);
  void OnRoleBoxClicked(int col, int row, bool state);

  scores::ScoreBook& book_;
  app::Workspace& workspace_;
  app::IniFile& settings_;
  app::Prompter& prompter_;
  std::filesystem::path rawFile_;
  scores::RawScoreSource rawSource_;  // how the raw sheet was read, for the record

  QTabWidget* advPage2_ = nullptr;
  QSpinBox* roundSpinEdit_ = nullptr;
  SheetView* rawView_ = nullptr;
  SheetView* rolesView_ = nullptr;
  std::array<SheetView*, 4> resultViews_{};
  std::array<SheetView*, 2> workViews_{};
  ScoreChartsView* chartsView_ = nullptr;
  bool refreshQueued_ = false;
};

}  // namespace kestrova::ui
