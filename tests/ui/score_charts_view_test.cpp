// The "분포" views: the demo year's subjects and a small final table's
// groups drawn, saved as PNG and PDF, and handed to the print engine.
#include "ui/score_charts_view.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPrinter>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <filesystem>
#include <memory>
#include <string>

#include "app/save_as.h"
#include "app/workspace.h"
#include "reports/print_form.h"
#include "reports/recording_canvas.h"
#include "scores/adjusted_scores.h"
#include "scores/final_scores.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"
#include "ui/score_charts.h"
#include "workbook/grid_export.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;
using Kind = PromptCall::Kind;

// 300 applicants' raw scores. The subject tests' titles count them.
const fs::path kDemoRaw = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025" / "raw.csv";

QStringList SeriesNames(QChartView* view) {
  QStringList names;
  for (QAbstractSeries* s : view->chart()->series()) names << s->name();
  return names;
}

void Screenshot(QWidget& w, const char* name) {
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  EXPECT_TRUE(w.grab().save(QString::fromStdString((shots / name).string())));
}

class ScoreChartsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    // A separate prompter keeps the loading prompts out of prompter_, whose calls the tests
    // inspect.
    test::ScriptedPrompter quiet;
    ASSERT_TRUE(scores::LoadRawScores(book_, kDemoRaw, scores::kTypeByName, quiet));
    ASSERT_TRUE(scores::ComputeAdjustedScores(book_, quiet, 2).computed);
    // Two groups: 서울 with 2 places and a tie at the cut, 부산 without places.
    book_.sheets[0] = test::MakeSheet({{"응시번호", "성명", "응시지역", "응시분야", "필기평균"},
                                       {"1001", "가", "서울", "공채", "90"},
                                       {"1002", "나", "서울", "공채", "85"},
                                       {"1003", "다", "서울", "공채", "85"},
                                       {"1004", "라", "서울", "공채", "71.5"},
                                       {"2001", "마", "부산", "구급", "64"}});
    // Only 서울_공채 gets places. 부산_구급 has no entry, so it has 0.
    book_.quota = test::MakeSheet({{"응시분야", "모집인원"}, {"서울_공채", "2"}});
    scores::FinalScoreSettings s;
    s.fullMarks[0] = 100;
    s.weights[0] = 100;
    // The final score is column 4 alone, with full marks of 100 and weight 100. So 서울 scores 90,
    // 85, 85 and 71.5, and with 2 places the tie at 85 gives 3 passers and a cut of 85.
    s.source[0] = {4, "4번 컬럼(필기평균)"};
    // An empty error string means the final table was built.
    ASSERT_EQ(scores::BuildFinalTable(book_, s, book_.finalSheet).error, "");
  }

  std::unique_ptr<ScoreChartsView> Show(ScoreChartsView::Kind kind) {
    auto view = std::make_unique<ScoreChartsView>(kind, book_, workspace_, prompter_);
    // The view is shown at a fixed size for the screenshots.
    view->resize(1100, 760);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
  }

  test::ScratchFolder dir_;
  // Declared after dir_, so it is built from an existing scratch path.
  app::Workspace workspace_{dir_.Path()};
  test::ScriptedPrompter prompter_;
  scores::ScoreBook book_;
};

TEST_F(ScoreChartsViewTest, SubjectChartsFollowTheChosenSubject) {
  auto view = Show(ScoreChartsView::Kind::Subjects);
  // The subject view has no group chart.
  EXPECT_EQ(view->chartView(kGroupChart), nullptr);
  QComboBox* box = view->choiceBox();
  ASSERT_EQ(box->count(), 8);
  EXPECT_EQ(box->currentText(), "국어");
  EXPECT_TRUE(view->chartView(kRawChart)->chart()->title().startsWith("국어 원점수 — 300명, 평균 "))
      << view->chartView(kRawChart)->chart()->title().toStdString();
  // A required subject has no T-scores; the title says so.
  EXPECT_EQ(view->chartView(kStandardChart)->chart()->title(), "국어 조정점수(T점수): 필수과목은 조정점수가 없습니다");

  const int social = box->findText("사회_선택");
  ASSERT_GE(social, 0);
  box->setCurrentIndex(social);
  // setCurrentIndex alone does not emit activated, so the user's choice is simulated by emitting
  // it.
  emit box->activated(social);
  EXPECT_EQ(book_.chartSubject, "사회_선택");
  const QStringList names = SeriesNames(view->chartView(kStandardChart));
  for (const char* name : {"인원", "과목과락 40", "평균과락 60"}) EXPECT_TRUE(names.contains(name)) << name;
  // The T-score mean lies near 50, so its series name contains "평균 5".
  EXPECT_TRUE(names.filter("평균 5").size() == 1) << names.join("|").toStdString();  // the T mean, near 50
  EXPECT_TRUE(names.filter("±1 표준편차").size() == 2);
  EXPECT_TRUE(SeriesNames(view->chartView(kAverageChart)).contains("평균과락 60"));
  QTest::qWait(50);
  Screenshot(*view, "score-charts-subjects.png");

  // Another load keeps the choice while the subject is still there.
  view->DataChanged();
  EXPECT_EQ(view->choiceBox()->currentText(), "사회_선택");
}

TEST_F(ScoreChartsViewTest, GroupChartMarksPassersAndTheCut) {
  auto view = Show(ScoreChartsView::Kind::Groups);
  // Two groups: 서울_공채 and 부산_구급.
  ASSERT_EQ(view->choiceBox()->count(), 2);
  QChartView* chart = view->chartView(kGroupChart);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->chart()->title(), "서울_공채 총점 — 4명, 모집 2명, 합격 3명, 합격선 85");
  EXPECT_TRUE(SeriesNames(chart).contains("합격선 85"));
  QTest::qWait(50);
  Screenshot(*view, "score-charts-group.png");

  // A group without places: ranked, nobody passes, no cut line.
  emit view->choiceBox()->activated(1);
  // Index 1 is the group without places.
  EXPECT_EQ(book_.chartGroup, "부산_구급");
  EXPECT_EQ(chart->chart()->title(), "부산_구급 총점 — 1명, 모집 0명, 합격 0명");
  EXPECT_TRUE(SeriesNames(chart).filter("합격선").isEmpty());

  // An empty final table: the chart says what to do.
  book_.finalSheet = grid::SheetGrid();
  // Reloads after the final table is emptied. The choice list clears and the chart title turns
  // into a hint.
  view->DataChanged();
  EXPECT_EQ(view->choiceBox()->count(), 0);
  EXPECT_EQ(chart->chart()->title(), "(모집단위 없음) 총점: 최종점수를 산출하세요");
}

TEST_F(ScoreChartsViewTest, ChartsAreSavedAsPngAndPdfWholeOrNotAtAll) {
  auto view = Show(ScoreChartsView::Kind::Subjects);
  // Choice 1 saves a PNG at the given path with .png added. Choice 2, below, saves a PDF.
  prompter_.WillSave(dir_ / "국어", 1).WillAnswerNo();
  view->findChild<QToolButton*>("SaveChart1")->click();
  EXPECT_EQ(prompter_.CallsOf(Kind::SaveFile).front().detail, "국어_원점수분포");
  QImage png;
  ASSERT_TRUE(png.load(QString::fromStdString((dir_ / "국어.png").string()))) << prompter_.Transcript();
  // The saved picture has the fixed chart size, not the 1100×760 view's size.
  EXPECT_EQ(png.size(), kChartPictureSize);

  prompter_.WillSave(dir_ / "평균", 2).WillAnswerNo();
  view->findChild<QToolButton*>("SaveChart4")->click();
  const auto text = test::RunProgram({"/usr/bin/pdftotext", "-enc", "UTF-8", (dir_ / "평균.pdf").string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << "pdftotext (poppler-utils) is needed: " << text.err;
  // The PDF keeps the chart's texts as text (its blanks come out as
  // control characters, so they are left out here).
  QString pdfText = QString::fromStdString(text.out);
  // Drops the \x01 characters that stand for blanks, and the spaces, so titles are compared
  // without blanks.
  pdfText.remove(QChar(1)).remove(QChar(' '));
  EXPECT_TRUE(pdfText.contains("조정점수평균—300명,평균")) << text.out;
  EXPECT_TRUE(pdfText.contains("평균과락60")) << text.out;

  // A folder that is not there: told, nothing written.
  prompter_.WillSave(dir_ / "없는폴더" / "국어", 1);
  view->findChild<QToolButton*>("SaveChart2")->click();
  EXPECT_NE(prompter_.Find(Kind::Message, std::string(app::kSaveFailedMessage)), nullptr) << prompter_.Transcript();
  // The save fails and the missing folder is not created.
  EXPECT_FALSE(fs::exists(dir_ / "없는폴더"));
}

TEST_F(ScoreChartsViewTest, APrintFormGetsTheFourChartsInItsChartCells) {
  // Each $TCHART_ChartN cell marks where the Nth chart is drawn. The rows are 200 high so the
  // charts have room.
  grid::SheetGrid form = test::MakeSheet({{"$TCHART_Chart1", "$TCHART_Chart2"}, {"$TCHART_Chart3", "$TCHART_Chart4"}}, 0);
  form.SetFixedCols(0);
  for (int r = 0; r < 2; ++r) form.SetRowHeights(r, 200);
  reports::TprintForm1 printForm(workspace_.PrintSettingsDir());
  printForm.LoadPrintLayout("");
  // Fills printForm's Chart1 to Chart4 from the score book.
  OfferScoreCharts(printForm, book_);
  reports::RecordingCanvas canvas;
  printForm.PrintSheet(canvas, form);
  const auto charts = canvas.CallsOf(reports::CanvasCall::Kind::Chart);
  ASSERT_EQ(charts.size(), 4u);
  const QImage* pictures[] = {&printForm.Chart1, &printForm.Chart2, &printForm.Chart3, &printForm.Chart4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pictures[i]->size(), kChartPictureSize);
    // The Nth chart call on the canvas must draw the Nth picture, matched by its cacheKey.
    EXPECT_EQ(charts[static_cast<std::size_t>(i)].picture, pictures[i]->cacheKey()) << i;
  }

  // Through the button: a form workbook, printed in the preview as a PDF page
  // with the charts as pictures.
  const fs::path formFile = dir_ / "분포양식.xlsx";
  workbook::XLSExport(form, formFile, "양식");
  auto view = Show(ScoreChartsView::Kind::Groups);
  int pages = 0;
  const fs::path pdf = dir_ / "분포양식.pdf";
  // Replaces the modal preview, painting the report once into a PDF printer instead.
  view->runPreview = [&](ReportPreview& preview) {
    EXPECT_EQ(preview.windowTitle(), "분포양식");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    emit preview.paintRequested(&printer);
    pages = preview.PageCount();
  };
  prompter_.WillOpen(formFile, 2);
  view->findChild<QToolButton*>("ChartFormPrint")->click();
  EXPECT_EQ(pages, 1) << prompter_.Transcript();
  const auto images = test::RunProgram({"/usr/bin/pdfimages", "-list", pdf.string()});
  ASSERT_EQ(images.exitCode, 0) << "pdfimages (poppler-utils) is needed: " << images.err;
  // pdfimages -list prints two header lines and then one line per image, so at least four images
  // are expected.
  EXPECT_GE(std::count(images.out.begin(), images.out.end(), '\n'), 2 + 4) << images.out;

  // A file that is no workbook: a message, no preview.
  text::WriteFileAtomically(dir_ / "망가진.xlsx", "not a workbook");
  bool previewed = false;
  view->runPreview = [&](ReportPreview&) { previewed = true; };
  prompter_.WillOpen(dir_ / "망가진.xlsx", 2);
  view->findChild<QToolButton*>("ChartFormPrint")->click();
  EXPECT_FALSE(previewed);
  EXPECT_FALSE(prompter_.Messages().empty());
  EXPECT_TRUE(prompter_.Messages().back().starts_with("양식 파일을 읽지 못했습니다: 망가진.xlsx"))
      << prompter_.Transcript();
}

}  // namespace
}  // namespace kestrova::ui
