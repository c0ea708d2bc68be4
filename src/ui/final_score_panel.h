// The controls of the final-score tab (최종점수): one group box per element
// with its full marks, source column, weight and pass/fail column, the
// decimals and rounding of converted scores and totals, the "written test
// decides who is in the table" box, the final-score button and the group
// rebuild button.
//
// The column boxes belong to the score page, which fills them when it maps a
// sheet; the panel shows them in its group boxes (they move into the panel's
// layout) and reads them. A pass/fail box the page does not supply is made
// here and kept a copy of its source box's entries.
#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>

#include "app/prompter.h"
#include "record/processing_record.h"
#include "scores/final_scores.h"
#include "scores/score_book.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kestrova::ui {

class FinalScorePanel : public QWidget {
  Q_OBJECT

 public:
  using ColumnBoxes = std::array<QComboBox*, scores::kScoreSheetCount>;
  // The working folder of the moment (it changes with the year).
  using FolderSource = std::function<std::filesystem::path()>;

  // sourceBoxes: JumColComboBox1 … 5 (all required); passFailBoxes:
  // JumColComboBox11 … 15, each may be null.
  FinalScorePanel(scores::ScoreBook& book, app::Prompter& prompter, FolderSource docDataDir,
                  const ColumnBoxes& sourceBoxes, const ColumnBoxes& passFailBoxes = {}, QWidget* parent = nullptr);

  // Every control read into the settings of the computation.
  scores::FinalScoreSettings settings() const;

  QComboBox* sourceBox(int sheet) const { return sourceBoxes_[static_cast<std::size_t>(sheet - 1)]; }
  QComboBox* passFailBox(int sheet) const { return passFailBoxes_[static_cast<std::size_t>(sheet - 1)]; }
  QToolButton* computeButton() const { return computeButton_; }
  QToolButton* groupButton() const { return groupButton_; }

  // Where the computation and the group rebuild are recorded (nothing
  // unless set).
  record::Recorder recorder;

 public slots:
  // The whole final-score button: compute, mark, report, save.
  void Compute();
  // The group rebuild from the ticked columns of the column table.
  void RebuildGroups();

 signals:
  // AdvToolButton4 was clicked; the owner decides what runs (Compute()).
  void computeRequested();
  void finalTableChanged();
  void quotaChanged();
  void statusMessage(const QString& text);

 private:
  void MirrorEntries(int sheet);

  scores::ScoreBook& book_;
  app::Prompter& prompter_;
  FolderSource docDataDir_;
  ColumnBoxes sourceBoxes_{};
  ColumnBoxes passFailBoxes_{};
  std::array<bool, scores::kScoreSheetCount> ownPassFail_{};
  std::array<QLineEdit*, 3> manjumEdit_{};
  std::array<QSpinBox*, 3> weightSpin_{};
  QSpinBox* gmSpin1_ = nullptr;
  QCheckBox* jumCheckBox2_ = nullptr;
  QCheckBox* jumCheckBox3_ = nullptr;
  QCheckBox* jumCheckBox5_ = nullptr;
  QSpinBox* advSpinEdit1_ = nullptr;
  QSpinBox* advSpinEdit2_ = nullptr;
  QComboBox* advComboBox1_ = nullptr;
  QComboBox* advComboBox2_ = nullptr;
  QCheckBox* checkBox3_ = nullptr;
  QToolButton* computeButton_ = nullptr;
  QToolButton* groupButton_ = nullptr;
};

}  // namespace kestrova::ui
