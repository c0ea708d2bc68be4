// The score charts drawn with Qt Charts from the figures of
// scores/score_charts: what a "분포" view shows, what is saved as PNG or PDF
// and what the print engine gets as Chart1 … Chart4.
#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <string>

#include "scores/score_book.h"

class QChart;

namespace kestrova::reports {
class TprintForm1;
}

namespace kestrova::ui {

// The charts by the names a print form gives them ("$TCHART_Chart1" …).
enum ChartNumber : int {
  kRawChart = 1,       // a subject's raw scores
  kStandardChart = 2,  // the same subject's T-scores
  kGroupChart = 3,     // a recruitment group's totals, passers and cut score
  kAverageChart = 4,   // the adjusted averages
};
inline constexpr int kChartCount = 4;

// The chart of that number for the subject and group the book has chosen
// (book.chartSubject, book.chartGroup; the first when empty). A chart without
// figures says so in its title.
std::unique_ptr<QChart> MakeScoreChart(const scores::ScoreBook& book, int number);

// Size of a chart drawn as a picture (saved, printed).
inline constexpr QSize kChartPictureSize{1600, 1000};

// The chart drawn as a picture of that size on white.
QImage ChartPicture(std::unique_ptr<QChart> chart, QSize size = kChartPictureSize);
// The chart as the bytes of a PNG file, or of a one-page PDF file (A4
// landscape, the chart as vector drawing). Empty when drawing failed.
std::string ChartPngBytes(std::unique_ptr<QChart> chart);
std::string ChartPdfBytes(std::unique_ptr<QChart> chart, const std::string& title);

// Gives the print window the four charts as pictures (Chart1 … Chart4), so
// that a form's "$TCHART_Chart<n>" cell prints chart n.
void OfferScoreCharts(reports::TprintForm1& form, const scores::ScoreBook& book);

}  // namespace kestrova::ui
