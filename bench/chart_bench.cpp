// The "분포" views on 100,000 applicants: the chart figures computed from the
// score sheets and both views (the subjects' three charts, a group's chart)
// built, shown offscreen and painted. The sheets themselves are made and
// computed before the clock starts.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "scores/adjusted_scores.h"
#include "scores/final_scores.h"
#include "silent_prompter.h"
#include "ui/score_charts_view.h"

namespace sc = kestrova::scores;
using kestrova::grid::SheetGrid;

namespace {

// Also the row count of the sheets less the header row.
constexpr int kApplicants = 100000;

// Deterministic scores: a spread over 20 … 100 in halves.
std::string ScoreText(int seed) { return std::to_string(20 + (seed * 7919 % 161) / 2) + ((seed % 2) ? ".5" : ""); }

// Each applicant takes one elective: odd numbers 행정법 in column 6, even numbers 소방학 in column 7;
// every third is 여 and every tenth gets 2 bonus points. The sheet is prepared and its subject
// roles built only once all cells are set.
void FillRawScores(sc::ScoreBook& book) {
  const std::vector<std::string> header{"순번", "응시번호", "성별", "국어", "한국사", "영어", "행정법_선택", "소방학_선택", "가산점"};
  SheetGrid& raw = book.rawScores;
  raw.Clear();
  raw.SetColCount(static_cast<int>(header.size()));
  raw.SetRowCount(kApplicants + 1);
  for (std::size_t c = 0; c < header.size(); ++c) raw.SetCells(static_cast<int>(c), 0, header[c]);
  for (int i = 1; i <= kApplicants; ++i) {
    raw.SetCells(0, i, std::to_string(i));
    raw.SetCells(1, i, std::to_string(251110000000LL + i));
    raw.SetCells(2, i, i % 3 ? "남" : "여");
    for (int c = 3; c <= 5; ++c) raw.SetCells(c, i, ScoreText(i * 13 + c));
    raw.SetCells(i % 2 ? 6 : 7, i, ScoreText(i * 31 + 1));
    if (i % 10 == 0) raw.SetCells(8, i, "2");
  }
  sc::PrepareRawSheet(raw);
  sc::BuildSubjectRoles(raw, book.subjectRoles);
}

// Sixteen quota groups, region by field, named like 남부권_공채(여) with quotas 100 to 250 in steps of
// 10. Applicant i gets region i % 4 and field (i / 4) % 4, so the pair follows i % 16 and each
// group holds exactly 6,250 applicants.
void FillFinalTable(sc::ScoreBook& book) {
  SheetGrid written(5, kApplicants + 1);
  const char* header[] = {"응시번호", "성명", "응시지역", "응시분야", "필기평균"};
  for (int c = 0; c < 5; ++c) written.SetCells(c, 0, header[c]);
  const char* regions[] = {"중부권", "남부권", "동부권", "서부권"};
  const char* fields[] = {"공채(남)", "공채(여)", "구급", "화학"};
  SheetGrid& quota = book.quota;
  quota.SetRowCount(17);
  for (int g = 0; g < 16; ++g) {
    quota.SetCells(0, g + 1, std::string(regions[g / 4]) + "_" + fields[g % 4]);
    quota.SetCells(1, g + 1, std::to_string(100 + g * 10));
  }
  for (int i = 1; i <= kApplicants; ++i) {
    written.SetCells(0, i, std::to_string(251110000000LL + i));
    written.SetCells(1, i, "응시자");
    written.SetCells(2, i, regions[i % 4]);
    written.SetCells(3, i, fields[(i / 4) % 4]);
    written.SetCells(4, i, ScoreText(i * 17 + 3));
  }
  // The written sheet is the only source: full marks 100, weight 100, its column 4.
  book.sheets[0] = std::move(written);
  sc::FinalScoreSettings settings;
  settings.fullMarks[0] = 100;
  settings.weights[0] = 100;
  settings.source[0] = {4, "4번 컬럼(필기평균)"};
  sc::BuildFinalTable(book, settings, book.finalSheet);
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen unless a platform is already set.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A fixed folder name; it is neither made nor removed here.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "kestrova-chart-bench";
  kestrova::app::Workspace workspace(home);
  SilentPrompter prompter;

  sc::ScoreBook book;
  FillRawScores(book);
  if (!sc::ComputeAdjustedScores(book, prompter, 2).computed) {
    std::fprintf(stderr, "adjusted scores were not computed\n");
    return 1;
  }
  FillFinalTable(book);
  // One row per applicant plus the header is expected.
  if (book.finalSheet.RowCount() != kApplicants + 1) {
    std::fprintf(stderr, "the final table has %d rows\n", book.finalSheet.RowCount());
    return 1;
  }

  // Each round starts from nothing chosen: the first subject and group.
  std::vector<double> rounds;
  // Construction, showing, event handling and painting of both views all fall inside the timed
  // span.
  for (int round = 0; round < 5; ++round) {
    book.chartSubject.clear();
    book.chartGroup.clear();
    QElapsedTimer timer;
    timer.start();
    kestrova::ui::ScoreChartsView subjects(kestrova::ui::ScoreChartsView::Kind::Subjects, book, workspace, prompter);
    kestrova::ui::ScoreChartsView groups(kestrova::ui::ScoreChartsView::Kind::Groups, book, workspace, prompter);
    for (QWidget* w : {static_cast<QWidget*>(&subjects), static_cast<QWidget*>(&groups)}) {
      w->resize(1100, 760);
      w->show();
    }
    // Pending show and resize events are handled first, so the forced repaints draw the views at
    // their final size.
    QCoreApplication::processEvents();
    subjects.repaint();
    groups.repaint();
    rounds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    // 국어 is the first score column of the raw sheet.
    if (book.chartSubject != "국어" || book.chartGroup.empty()) {
      std::fprintf(stderr, "the views did not choose a subject and a group\n");
      return 1;
    }
  }
  std::sort(rounds.begin(), rounds.end());
  // With five rounds sorted, index 2 is the median.
  std::printf("BENCH chart_100k_ms %.1f ms\n", rounds[rounds.size() / 2]);
  return 0;
}
