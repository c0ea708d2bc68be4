#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <optional>

#include "app/prompter.h"
#include "app/workspace.h"
#include "app/ini_file.h"
#include "record/processing_record.h"
#include "scores/score_book.h"
#include "scores/score_files.h"
#include "scores/score_mapping.h"

class QComboBox;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace kestrova::ui {

class AdjustedScorePage;
class FinalScorePanel;
class ScoreChartsView;
class SheetView;

// Page 2 of the top-level pages: the score work.
class ScorePage : public QWidget {
  Q_OBJECT

 public:
  // Page indexes of AdvPage1.
  enum Tab {
    kAdjusted = 0,  // 조정점수 산출
    kWritten = 1,   // 필기점수
    kFitness = 2,   // 체력점수
    kInterview = 3, // 면접점수
    kBonus = 4,     // 가산점
    kPhysical = 5,  // 신체검사및서류전형
    kFinal = 6,     // 최종점수
    kScratch = 7,   // imsiSheet
    kTabCount = 8,
  };

  ScorePage(scores::ScoreBook& book, app::Workspace& workspace, app::IniFile& settings, app::Prompter& prompter,
            QWidget* parent = nullptr);

  QTabWidget* pages() const { return advPage1_; }
  FinalScorePanel* finalPanel() const { return finalPanel_; }
  AdjustedScorePage* adjustedPage() const { return adjustedPage_; }
  QTabWidget* adjustedPages() const { return advPage2_; }
  // The sheet view of a score sheet (1 … 5) or the final sheet (6).
  SheetView* sheetView(int tab) const;
  SheetView* quotaView() const { return quotaView_; }    // sunbalGrid1
  SheetView* columnView() const { return columnView_; }  // columntGrid
  // The "분포" page of the final-score tab: the groups' totals.
  ScoreChartsView* groupCharts() const { return groupCharts_; }
  // JumColComboBox1 … JumColComboBox5: the chosen source columns.
  QComboBox* sourceColumnBox(int sheetNumber) const { return jumColComboBox_[static_cast<std::size_t>(sheetNumber - 1)]; }
  // JumColComboBox11 … JumColComboBox15: the chosen pass/fail columns.
  QComboBox* passFailColumnBox(int sheetNumber) const { return passFailBox_[static_cast<std::size_t>(sheetNumber - 1)]; }
  QComboBox* partAdvComboBox() const { return partAdvComboBox_; }
  QSpinBox* dataStartSpin() const { return dataStartSpin_; }

  // Loads a raw written-test file into the adjusted-score sheets; fileType 0
  // decides the type by the file name's extension. The adjusted-score work
  // is not built yet: the request is kept so that it can be answered.
  void LoadRawScoreFile(const std::filesystem::path& file, int fileType);
  const std::optional<std::filesystem::path>& pendingRawScoreFile() const { return pendingRawScoreFile_; }

  // Every load button of a score sheet (tag = sheet number): asks for a file
  // and loads, maps and caches it.
  void AdvToolButton9Click(int tag);
  // Loads a file (none: only maps) into sheet n and shows the mapping; the
  // sheet's row count. filterIndex is the open dialog's entry.
  int LoadScoreFile(const std::filesystem::path& file, int n, int filterIndex = scores::kXlsxFilterIndex);
  void MapScoreColumns(int n);
  // Menu 필기/체력/면접점수 불러오기: a workbook's values into sheet n, as
  // they are.
  void LoadWorkbookSheet(int n);
  // The year change's restore: sheets and quota table from the cached copies
  // when sync is on (emptied either way), then the final sheet.
  void RestoreCachedSheets(bool sync);
  void RestoreFinalSheet(bool sync);
  // Where the score commands of this page record their runs.
  void SetRecorder(const record::Recorder& recorder);

 signals:
  void closeRequested();

 private:
  void ApplyMapping(int n, const scores::ScoreMapping& mapping);
  // The question of the written-test loader once adjusted scores exist: 0
  // for a file, kAdjustedMen or kAdjustedWomen for that page.
  int AskAdjustedChoice();
  const std::filesystem::path& DocDataDir() const { return workspace_.DocDataDir(); }
  scores::WorkbookImport WindowWorkbookImport();
  void RefreshSheet(int n);
  // Refresh and fit the columns to the new contents.
  void ShowLoadedSheet(int n);

  scores::ScoreBook& book_;
  app::Workspace& workspace_;
  app::Prompter& prompter_;
  QTabWidget* advPage1_;
  QTabWidget* advPage2_;
  std::array<SheetView*, scores::kScoreSheetCount> sheetViews_{};
  SheetView* finalView_ = nullptr;
  SheetView* quotaView_ = nullptr;
  FinalScorePanel* finalPanel_ = nullptr;
  AdjustedScorePage* adjustedPage_ = nullptr;
  SheetView* columnView_ = nullptr;
  ScoreChartsView* groupCharts_ = nullptr;
  std::array<QComboBox*, scores::kScoreSheetCount> jumColComboBox_{};
  std::array<QComboBox*, scores::kScoreSheetCount> passFailBox_{};
  QComboBox* partAdvComboBox_ = nullptr;
  QSpinBox* dataStartSpin_ = nullptr;
  std::optional<std::filesystem::path> pendingRawScoreFile_;
};

}  // namespace kestrova::ui
