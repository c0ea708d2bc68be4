#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <optional>

#include "scores/score_book.h"

class QComboBox;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace kestrova::ui {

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

  ScorePage(scores::ScoreBook& book, QWidget* parent = nullptr);

  QTabWidget* pages() const { return advPage1_; }
  QTabWidget* adjustedPages() const { return advPage2_; }
  // The sheet view of a score sheet (1 … 5) or the final sheet (6).
  SheetView* sheetView(int tab) const;
  // JumColComboBox1 … JumColComboBox5: the chosen source columns.
  QComboBox* sourceColumnBox(int sheetNumber) const { return jumColComboBox_[static_cast<std::size_t>(sheetNumber - 1)]; }

  // Loads a raw written-test file into the adjusted-score sheets; fileType 0
  // decides the type by the file name's extension. The adjusted-score work
  // is not built yet: the request is kept so that it can be answered.
  void LoadRawScoreFile(const std::filesystem::path& file, int fileType);
  const std::optional<std::filesystem::path>& pendingRawScoreFile() const { return pendingRawScoreFile_; }

 signals:
  void closeRequested();

 private:
  scores::ScoreBook& book_;
  QTabWidget* advPage1_;
  QTabWidget* advPage2_;
  std::array<SheetView*, scores::kScoreSheetCount> sheetViews_{};
  SheetView* finalView_ = nullptr;
  std::array<QComboBox*, scores::kScoreSheetCount> jumColComboBox_{};
  std::optional<std::filesystem::path> pendingRawScoreFile_;
};

}  // namespace kestrova::ui
