/*
 * Builds the controls of the final-score tab and reads them into the settings of the computation.
 * Compute and RebuildGroups pass the score book, those settings or the folder, the prompter and
 * the recorder to the scores functions, then report only through signals. A pass/fail box the
 * caller leaves null is made here and refilled from its source box whenever that box's model
 * gains, loses, resets or changes entries. The compute button only emits computeRequested, so the
 * owner decides whether Compute runs; the group button calls RebuildGroups directly.
 */
#include "ui/final_score_panel.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "scores/quota.h"
#include "text/number.h"

namespace kestrova::ui {
namespace {

// The object name lets the field be found by name later; the width is capped at 80 because it
// holds only a short number.
QLineEdit* Edit(const QString& name, const QString& text, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setMaximumWidth(80);
  return e;
}

QSpinBox* Spin(const QString& name, int low, int high, int value, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(low, high);
  s->setValue(value);
  return s;
}

QCheckBox* Check(const QString& name, const QString& caption, bool checked, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  c->setChecked(checked);
  return c;
}

// "반올림" / "버림", cutting by default.
QComboBox* RoundingBox(const QString& name, QWidget* parent) {
  auto* b = new QComboBox(parent);
  b->setObjectName(name);
  b->addItems({QStringLiteral("반올림"), QStringLiteral("버림")});
  b->setCurrentIndex(1);
  return b;
}

QToolButton* Button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// A null box or one with nothing selected (index -1) gives an empty choice. Otherwise both the
// index and the shown text are kept, so the computation can match a column by either.
scores::ColumnChoice ChoiceOf(const QComboBox* box) {
  if (!box || box->currentIndex() < 0) return {};
  return {box->currentIndex(), box->itemText(box->currentIndex()).toStdString()};
}

}  // namespace

FinalScorePanel::FinalScorePanel(scores::ScoreBook& book, app::Prompter& prompter, FolderSource docDataDir,
                                 const ColumnBoxes& sourceBoxes, const ColumnBoxes& passFailBoxes, QWidget* parent)
    : QWidget(parent), book_(book), prompter_(prompter), docDataDir_(std::move(docDataDir)), sourceBoxes_(sourceBoxes) {
  setObjectName("FinalScorePanel");
  // Sheets are numbered from 1, and i = n - 1 indexes the arrays. Every source box must exist, but
  // a pass/fail box may be null. A missing one is made with the name JumColComboBox(n + 10); for
  // example, sheet 2 gives JumColComboBox12. It is flagged in ownPassFail_.
  for (int n = 1; n <= scores::kScoreSheetCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    Q_ASSERT(sourceBoxes_[i]);
    passFailBoxes_[i] = passFailBoxes[i];
    if (!passFailBoxes_[i]) {
      auto* box = new QComboBox(this);
      box->setObjectName(QStringLiteral("JumColComboBox%1").arg(n + 10));
      box->setMinimumContentsLength(8);
      passFailBoxes_[i] = box;
      ownPassFail_[i] = true;
      // Inserts, removals, resets and data changes all trigger a refill, so renamed entries are
      // copied as well as added or removed ones.
      QAbstractItemModel* model = sourceBoxes_[i]->model();
      for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this, n] { MirrorEntries(n); });
      connect(model, &QAbstractItemModel::modelReset, this, [this, n] { MirrorEntries(n); });
      connect(model, &QAbstractItemModel::dataChanged, this, [this, n] { MirrorEntries(n); });
      // The source box may already hold entries when the panel is built, so the copy is filled
      // once now.
      MirrorEntries(n);
    }
  }

  auto* elements = new QHBoxLayout;
  // 필기평가
  auto* written = new QGroupBox(QStringLiteral("필기평가"), this);
  auto* writtenForm = new QFormLayout(written);
  // The default full marks are 300, 60 and 150, and the default weights are 50, 25 and 25, which
  // add up to 100. Only the first three elements have these two controls.
  manjumEdit_[0] = Edit("ManjumEdit1", "300", written);
  weightSpin_[0] = Spin("JumbBYSpinEdit1", 0, 100, 50, written);
  gmSpin1_ = Spin("GMSpin1", 0, 99, 0, written);
  writtenForm->addRow(QStringLiteral("만점:"), manjumEdit_[0]);
  writtenForm->addRow(QStringLiteral("점수항목:"), sourceBoxes_[0]);
  writtenForm->addRow(QStringLiteral("비율:"), weightSpin_[0]);
  writtenForm->addRow(QStringLiteral("합격여부:"), passFailBoxes_[0]);
  writtenForm->addRow(QStringLiteral("과목수"), gmSpin1_);
  elements->addWidget(written);
  // 체력평가
  auto* fitness = new QGroupBox(QStringLiteral("체력평가"), this);
  auto* fitnessForm = new QFormLayout(fitness);
  manjumEdit_[1] = Edit("ManjumEdit2", "60", fitness);
  weightSpin_[1] = Spin("JumbBYSpinEdit2", 0, 100, 25, fitness);
  jumCheckBox2_ = Check("JumCheckBox2", QStringLiteral("체력평가"), true, fitness);
  fitnessForm->addRow(QStringLiteral("체력만점:"), manjumEdit_[1]);
  fitnessForm->addRow(QStringLiteral("점수항목:"), sourceBoxes_[1]);
  fitnessForm->addRow(QStringLiteral("비율:"), weightSpin_[1]);
  fitnessForm->addRow(QStringLiteral("합격여부:"), passFailBoxes_[1]);
  fitnessForm->addRow(jumCheckBox2_);
  elements->addWidget(fitness);
  // 면접평가
  auto* interview = new QGroupBox(QStringLiteral("면접평가"), this);
  auto* interviewForm = new QFormLayout(interview);
  manjumEdit_[2] = Edit("ManjumEdit3", "150", interview);
  weightSpin_[2] = Spin("JumbBYSpinEdit3", 0, 100, 25, interview);
  jumCheckBox3_ = Check("JumCheckBox3", QStringLiteral("면접평가"), true, interview);
  interviewForm->addRow(QStringLiteral("면접만점:"), manjumEdit_[2]);
  interviewForm->addRow(QStringLiteral("면접항목:"), sourceBoxes_[2]);
  interviewForm->addRow(QStringLiteral("비율:"), weightSpin_[2]);
  interviewForm->addRow(QStringLiteral("합격여부:"), passFailBoxes_[2]);
  interviewForm->addRow(jumCheckBox3_);
  elements->addWidget(interview);
  // 가산점: no pass/fail column of its own (the box stays, hidden).
  auto* bonus = new QGroupBox(QStringLiteral("가산점"), this);
  auto* bonusForm = new QFormLayout(bonus);
  bonusForm->addRow(QStringLiteral("가산점항목:"), sourceBoxes_[3]);
  // The bonus element has no pass/fail row, but its box is still moved into the bonus group and
  // kept hidden. This is because settings() reads all kScoreSheetCount pass/fail boxes. A mirrored
  // box has no selection, so it yields an empty choice.
  passFailBoxes_[3]->setParent(bonus);
  passFailBoxes_[3]->setVisible(false);
  elements->addWidget(bonus);
  // 신체검사 및 서류전형
  auto* physical = new QGroupBox(QStringLiteral("신체검사 및 서류전형"), this);
  auto* physicalForm = new QFormLayout(physical);
  jumCheckBox5_ = Check("JumCheckBox5", QStringLiteral("신체검사 및 서류전형"), false, physical);
  physicalForm->addRow(QStringLiteral("불합격사유:"), sourceBoxes_[4]);
  physicalForm->addRow(QStringLiteral("합격여부:"), passFailBoxes_[4]);
  physicalForm->addRow(jumCheckBox5_);
  elements->addWidget(physical);
  for (QCheckBox* box : {jumCheckBox2_, jumCheckBox3_, jumCheckBox5_})
    box->setToolTip(QStringLiteral("필기점수에 없는 응시생을 이 시트에서 추가합니다."));

  auto* options = new QHBoxLayout;
  auto* scoreDecimals = new QGroupBox(QStringLiteral("환산점수 소수자리"), this);
  auto* scoreRow = new QHBoxLayout(scoreDecimals);
  // Converted scores default to 12 decimals and totals to 2, both limited to kMaxDecimals. Both
  // rounding boxes start on index 1.
  advSpinEdit2_ = Spin("AdvSpinEdit2", 0, scores::kMaxDecimals, 12, scoreDecimals);
  advComboBox2_ = RoundingBox("AdvComboBox2", scoreDecimals);
  scoreRow->addWidget(advSpinEdit2_);
  scoreRow->addWidget(advComboBox2_);
  options->addWidget(scoreDecimals);
  auto* totalDecimals = new QGroupBox(QStringLiteral("최종점수 소수자리"), this);
  auto* totalRow = new QHBoxLayout(totalDecimals);
  advSpinEdit1_ = Spin("AdvSpinEdit1", 0, scores::kMaxDecimals, 2, totalDecimals);
  advComboBox1_ = RoundingBox("AdvComboBox1", totalDecimals);
  totalRow->addWidget(advSpinEdit1_);
  totalRow->addWidget(advComboBox1_);
  options->addWidget(totalDecimals);
  checkBox3_ = Check("CheckBox3", QStringLiteral("응시생기준 : 필기점수"), false, this);
  options->addWidget(checkBox3_);
  options->addStretch(1);
  groupButton_ = Button("AdvToolButton8", QStringLiteral("응시분야 만들기"), this);
  groupButton_->setToolTip(QStringLiteral("필기점수에서 선택한 컬럼으로 응시분야(모집인원 표)를 다시 만듭니다."));
  options->addWidget(groupButton_);
  computeButton_ = Button("AdvToolButton4", QStringLiteral("최종점수 산출"), this);
  options->addWidget(computeButton_);
  // The click is only forwarded as computeRequested. Compute must be connected by the owner,
  // unlike RebuildGroups, which is wired directly.
  connect(computeButton_, &QToolButton::clicked, this, &FinalScorePanel::computeRequested);
  connect(groupButton_, &QToolButton::clicked, this, &FinalScorePanel::RebuildGroups);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(elements);
  layout->addLayout(options);
}

// The target box is cleared and refilled with the text and data of every source entry. It is then
// left with no selection, so any earlier pass/fail choice for this sheet is dropped each time the
// source box changes.
void FinalScorePanel::MirrorEntries(int sheet) {
  const auto i = static_cast<std::size_t>(sheet - 1);
  QComboBox* source = sourceBoxes_[i];
  QComboBox* target = passFailBoxes_[i];
  target->clear();
  for (int k = 0; k < source->count(); ++k) target->addItem(source->itemText(k), source->itemData(k));
  target->setCurrentIndex(-1);
}

scores::FinalScoreSettings FinalScorePanel::settings() const {
  scores::FinalScoreSettings s;
  for (std::size_t i = 0; i < 3; ++i) {
    // Full marks come from the leading number of each edit's text, and weights come from the spin
    // boxes. Only indices 0 to 2 exist for these two settings.
    s.fullMarks[i] = text::LeadingNumber(manjumEdit_[i]->text().toStdString());
    s.weights[i] = weightSpin_[i]->value();
  }
  s.subjects = gmSpin1_->value();
  s.addFromFitness = jumCheckBox2_->isChecked();
  s.addFromInterview = jumCheckBox3_->isChecked();
  s.addFromPhysical = jumCheckBox5_->isChecked();
  // Each sheet contributes one source choice and one pass/fail choice, both built through
  // ChoiceOf.
  for (std::size_t i = 0; i < scores::kScoreSheetCount; ++i) {
    s.source[i] = ChoiceOf(sourceBoxes_[i]);
    s.passFail[i] = ChoiceOf(passFailBoxes_[i]);
  }
  s.scoreDecimals = advSpinEdit2_->value();
  s.scoreRounding = scores::RoundingOfChoice(advComboBox2_->currentIndex());
  s.totalDecimals = advSpinEdit1_->value();
  s.totalRounding = scores::RoundingOfChoice(advComboBox1_->currentIndex());
  s.writtenOnly = checkBox3_->isChecked();
  return s;
}

void FinalScorePanel::Compute() {
  // Without a folder source, an empty path is passed. The folder is fetched on every call because
  // it changes with the year.
  const std::filesystem::path folder = docDataDir_ ? docDataDir_() : std::filesystem::path();
  const auto summary = scores::ComputeFinalScores(book_, settings(), prompter_, folder, recorder);
  // An empty result means the computation stopped. In that case no table or quota signal is sent
  // and no status is shown.
  if (!summary) return;
  emit finalTableChanged();
  emit quotaChanged();
  // This is the status line. For example, 120 applicants with 110 ranked, 30 passed, 70 failed at
  // the cut and 10 eliminated reads "최종점수 120명: 석차 110명, 합격 30명, 불합격 70명, 과락 10명". Each warning is
  // then appended after " / 경고: ".
  QString status = QStringLiteral("최종점수 %1명: 석차 %2명, 합격 %3명, 불합격 %4명, 과락 %5명")
                       .arg(summary->applicants)
                       .arg(summary->ranked)
                       .arg(summary->passed)
                       .arg(summary->failedCut)
                       .arg(summary->eliminated);
  for (const std::string& warning : summary->warnings) status += QStringLiteral(" / 경고: ") + QString::fromStdString(warning);
  emit statusMessage(status);
}

void FinalScorePanel::RebuildGroups() {
  const std::filesystem::path folder = docDataDir_ ? docDataDir_() : std::filesystem::path();
  const scores::GroupRebuild rebuilt = scores::RebuildQuotaGroups(book_, folder, prompter_, recorder);
  // quotaChanged is sent only when at least one column was used to rebuild the groups. A status
  // message is sent only when the rebuild returned non-empty text.
  if (rebuilt.columns > 0) emit quotaChanged();
  if (!rebuilt.status.empty()) emit statusMessage(QString::fromStdString(rebuilt.status));
}

}  // namespace kestrova::ui
