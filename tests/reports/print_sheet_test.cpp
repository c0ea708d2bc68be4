// The layout engine on the recording canvas: where boxes, edges, fills,
// bars, pictures and texts land, in millimetres on an A4 page (210 x 297)
// with the default settings (margins 10, uniform rows of 6 mm, 굴림체 9 pt)
// unless a case changes them.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "reports/print_form.h"
#include "reports/recording_canvas.h"
#include "reports/report_text.h"

namespace kestrova::reports {
namespace {

using Kind = CanvasCall::Kind;
constexpr double kEps = 1e-9;

// Bundles one print job: the form with its layout, a sheet that starts as a single cell, and a
// canvas that records every drawing call. A case fills the sheet and the layout, calls Print once,
// then reads the recorded calls through the helpers below.
struct Job {
  // The settings path points nowhere, so each case starts from the default layout the file header
  // describes.
  TprintForm1 form{"/nonexistent/print-settings"};
  grid::SheetGrid sheet{1, 1};
  RecordingCanvas canvas;
  int pages = 0;

  Job() {
    // With no fixed rows or columns, row 0 prints as an ordinary body row. Only the header-repeat
    // case turns one fixed row back on.
    sheet.SetFixedRows(0);
    sheet.SetFixedCols(0);
  }
  PrintLayout& Layout() { return form.layout; }
  // Sets the row count to the number of texts and puts each text in column 0 of its own row. Other
  // columns keep whatever the case set.
  void Rows(const std::vector<std::string>& texts) {
    sheet.SetRowCount(static_cast<int>(texts.size()));
    for (int r = 0; r < static_cast<int>(texts.size()); ++r) sheet.SetCells(0, r, texts[static_cast<std::size_t>(r)]);
  }
  // Keeps the page count PrintSheet returns, which the paging cases compare.
  void Print() { pages = form.PrintSheet(canvas, sheet); }

  // The boxes painted over without an outline (single-row cells).
  std::vector<CanvasCall> Fills() const {
    std::vector<CanvasCall> found;
    // Calls come back in drawing order, and the geometry cases index into that order. The brush
    // colour is not checked, so a white fill counts too.
    for (const CanvasCall& c : canvas.CallsOf(Kind::Rectangle))
      if (c.pen.style == PenStyle::Clear && !c.brush.clear) found.push_back(c);
    return found;
  }
  // Rectangles filled with a colour other than white, with an outline.
  std::vector<CanvasCall> Coloured() const {
    std::vector<CanvasCall> found;
    // White is left out so the ordinary cell fill is not counted. What remains are TabRGB fills,
    // cells in a colour the layout prints, and chart bars.
    for (const CanvasCall& c : canvas.CallsOf(Kind::Rectangle))
      if (c.pen.style == PenStyle::Solid && !c.brush.clear && c.brush.color != kWhite) found.push_back(c);
    return found;
  }
  const CanvasCall& Text(const std::string& text) const {
    // On a miss the failure is recorded without stopping the test, and a default-constructed call
    // is returned. The caller's field reads still work, but they then see default values.
    const CanvasCall* t = canvas.FindText(text);
    if (!t) {
      ADD_FAILURE() << "not printed: " << text;
      static const CanvasCall none;
      return none;
    }
    return *t;
  }
  // Which edges of a box were drawn, as "T", "R", "B", "L" in drawing order.
  std::string Edges(double left, double top, double right, double bottom) const {
    // Line ends are compared within 1e-6 mm rather than exactly.
    const auto at = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
    std::string edges;
    // Each edge is matched only in its own direction: the top left to right, the right side
    // downward, the bottom right to left, the left side upward. For the box 10,10 to 200,16, a
    // line from (200,16) to (10,16) adds 'B', while the same line drawn from (10,16) adds nothing.
    for (const CanvasCall& l : canvas.CallsOf(Kind::Line)) {
      if (at(l.x1, left) && at(l.y1, top) && at(l.x2, right) && at(l.y2, top)) edges += 'T';
      if (at(l.x1, right) && at(l.y1, top) && at(l.x2, right) && at(l.y2, bottom)) edges += 'R';
      if (at(l.x1, right) && at(l.y1, bottom) && at(l.x2, left) && at(l.y2, bottom)) edges += 'B';
      if (at(l.x1, left) && at(l.y1, bottom) && at(l.x2, left) && at(l.y2, top)) edges += 'L';
    }
    return edges;
  }
};

// --- One cell: its box (10,10)-(200,16), edges, fill and text. ------------

struct CellCase {
  const char* name;
  // The sheet cell's text, with any caret, Line_, TabRGB or other directive it carries.
  std::string text;
  std::string option;               // the option cell
  std::optional<Color> color;       // the cell's background
  Color noPrint = kRed;             // the layout's no-print colour
  std::string edges;                // drawn, in order
  bool whiteFill;                   // the box painted over without outline
  // The colour of the one outlined rectangle filled with a non-white colour, or empty when there
  // must be none.
  std::optional<Color> colouredFill;
  // Every text drawn, in drawing order.
  std::vector<std::string> printed;
};
// Failure messages name the case.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class CellBox : public testing::TestWithParam<CellCase> {};

TEST_P(CellBox, EdgesFillAndText) {
  const CellCase& c = GetParam();
  Job job;
  // One row in one column, so the box runs from margin to margin (10 to 200) and is one default
  // row of 6 mm high (10 to 16).
  job.Rows({c.text});
  job.sheet.SetColors(0, 0, c.color);
  // The option cell at the same position in OptGrid1 carries the case's options for this sheet
  // cell.
  job.form.OptGrid1.SetCells(0, 0, c.option);
  job.Layout().noPrintColor = c.noPrint;
  job.Print();
  EXPECT_EQ(job.Edges(10, 10, 200, 16), c.edges);
  EXPECT_EQ(job.Fills().size(), c.whiteFill ? 1u : 0u);
  const auto coloured = job.Coloured();
  if (c.colouredFill) {
    ASSERT_EQ(coloured.size(), 1u);
    EXPECT_EQ(coloured[0].brush.color, *c.colouredFill);
    EXPECT_EQ(coloured[0].pen.color, *c.colouredFill);  // outlined in its own colour
  } else {
    EXPECT_TRUE(coloured.empty());
  }
  std::vector<std::string> printed;
  // An empty list here proves that a directive or a lone caret printed nothing.
  for (const CanvasCall& t : job.canvas.Texts()) printed.push_back(t.text);
  EXPECT_EQ(printed, c.printed);
}

// A leading caret drops the top edge, a trailing one the bottom edge, and both drop the white
// fill. TabRGB=10,20,30 gives 0x1E140A with red in the low byte: 10 is 0x0A, 20 is 0x14, 30 is
// 0x1E. A background equal to the no-print colour removes the edges and the fill, yet the text
// still prints. With kNoColor as the no-print colour, the red cell is filled and outlined in red.
INSTANTIATE_TEST_SUITE_P(
    PrintSheet, CellBox,
    testing::Values(
        CellCase{"PlainCell", "abc", "", {}, kRed, "TRBL", true, {}, {"abc"}},
        CellCase{"CaretFirstNoTopEdge", "^abc", "", {}, kRed, "RBL", false, {}, {"abc"}},
        CellCase{"CaretLastNoBottomEdge", "abc^", "", {}, kRed, "TRL", false, {}, {"abc"}},
        CellCase{"CaretAloneNeitherAndNothingPrinted", "^", "", {}, kRed, "RL", false, {}, {}},
        CellCase{"BoxLine13TopAndBottomOnly", "abc", "Line_^BoxLine=13", {}, kRed, "TB", true, {}, {"abc"}},
        CellCase{"BoxLine1234NeitherEdgesNorFill", "abc", "Line_^BoxLine=1234^TabRGB=200,200,200", {}, kRed, "",
                 false, {}, {"abc"}},
        CellCase{"LineNoneInTheTextFillButNoEdge", "abcLine_NONE", "", {}, kRed, "", true, {}, {"abc"}},
        CellCase{"EdgeListInTheText", "abcLine_24", "", {}, kRed, "RL", true, {}, {"abc"}},
        CellCase{"TabRgbFill", "abc", "TabRGB=10,20,30", {}, kRed, "TRBL", true, 0x1E140A, {"abc"}},
        CellCase{"TextCutBeforeEqualsLine", "abc=Line13", "", {}, kRed, "TRBL", true, {}, {"abc"}},
        CellCase{"RedCellIsNotPrinted", "abc", "", kRed, kRed, "", false, {}, {"abc"}},
        CellCase{"RedCellWithoutNoPrintColour", "abc", "", kRed, kNoColor, "TRBL", true, kRed, {"abc"}},
        CellCase{"NoColourCountsAsWhite", "abc", "", kNoColor, kRed, "TRBL", true, {}, {"abc"}},
        CellCase{"TimageDirectivePrintsNothing", "$TIMAGE_photo", "", {}, kRed, "TRBL", true, {}, {}}),
    [](const testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

// --- Page geometry: each case arranges a job and states what it drew. -------

struct GeometryCase {
  const char* name;
  // Sets up the job's sheet and layout before printing.
  std::function<void(Job&)> arrange;
  // Reads the recorded calls after the single Print.
  std::function<void(const Job&)> check;
};
// Failure messages name the case.
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

class Geometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, Lands) {
  const GeometryCase& c = GetParam();
  Job job;
  c.arrange(job);
  job.Print();
  c.check(job);
}

// Each entry pairs an arrangement with its checks. Numbers in the checks come from the defaults in
// the file header unless the arrangement changes them.
const GeometryCase kGeometry[] = {
    {"FitToPageRowsShareTheRoomLeft",
     [](Job& j) {
       j.Rows({"위", "아래"});
       j.sheet.SetRowHeights(0, 24);
       j.sheet.SetRowHeights(1, 24);
       // With uniform rows off, the sheet's own heights count. The two equal heights of 24 become
       // two equal shares of the room between the margins.
       j.Layout().uniformRows = false;
       j.Layout().topMargin = 50;
       j.Layout().bottomMargin = 20;
     },
     [](const Job& j) {
       const auto fills = j.Fills();
       ASSERT_EQ(fills.size(), 2u);
       // (297 - 50 - 20) / 2 = 113.5 mm each.
       EXPECT_NEAR(fills[0].y1, 50, kEps);
       EXPECT_NEAR(fills[0].y2, 163.5, kEps);
       EXPECT_NEAR(fills[1].y1, 163.5, kEps);
       EXPECT_NEAR(fills[1].y2, 277, kEps);
       EXPECT_NEAR(j.form.layout.headerRowHeight, 113.5, kEps);  // the mean scaled height
     }},
    {"ColumnsShareThePrintableWidth",
     [](Job& j) {
       j.sheet.SetColCount(3);
       for (int c = 0; c < 3; ++c) j.sheet.SetCells(c, 0, "x");
       j.sheet.SetColWidths(0, 100);
       j.sheet.SetColWidths(1, 50);
       j.sheet.SetColWidths(2, 50);
       // Margins of 15 leave 210 - 30 = 180 mm, shared out 100 : 50 : 50 in the ratio of the sheet
       // widths.
       j.Layout().leftMargin = j.Layout().rightMargin = 15;
     },
     [](const Job& j) {
       const auto fills = j.Fills();
       ASSERT_EQ(fills.size(), 3u);
       const double edges[][2] = {{15, 105}, {105, 150}, {150, 195}};  // 90, 45 and 45 mm
       for (int i = 0; i < 3; ++i) {
         EXPECT_NEAR(fills[static_cast<std::size_t>(i)].x1, edges[i][0], kEps) << i;
         EXPECT_NEAR(fills[static_cast<std::size_t>(i)].x2, edges[i][1], kEps) << i;
       }
     }},
    {"ZeroWidthColumnsAreSkipped",
     [](Job& j) {
       j.sheet.SetColCount(3);
       j.sheet.SetCells(0, 0, "a");
       j.sheet.SetCells(1, 0, "숨은 열");
       j.sheet.SetCells(2, 0, "c");
       // The hidden middle column prints nothing. The other two share the 190 mm equally, so the
       // third column starts at 10 + 95 = 105.
       j.sheet.SetColWidths(1, 0);
     },
     [](const Job& j) {
       EXPECT_EQ(j.canvas.FindText("숨은 열"), nullptr);
       EXPECT_EQ(j.Fills().size(), 2u);
       EXPECT_NEAR(j.Fills()[1].x1, 105, kEps);
     }},
    {"VerticalBarOfChartY",
     [](Job& j) {
       // The number before CHART_Y is the share of the row the bar rises from its bottom. 75 of a
       // 10 mm row is 7.5 mm, so the bar runs from y 20 up to 12.5 and keeps 1.5 mm from each side
       // of the cell. No text is printed.
       j.Rows({"75CHART_Y"});
       j.Layout().rowHeight = 10;
     },
     [](const Job& j) {
       const auto bars = j.Coloured();
       ASSERT_EQ(bars.size(), 1u);
       EXPECT_EQ(bars[0].brush.color, kGreen);
       EXPECT_EQ(bars[0].pen.width, 3);
       // 7.5 mm from the bottom of the 10 mm row at y 10.
       EXPECT_NEAR(bars[0].x1, 11.5, kEps);
       EXPECT_NEAR(bars[0].y1, 12.5, kEps);
       EXPECT_NEAR(bars[0].x2, 198.5, kEps);
       EXPECT_NEAR(bars[0].y2, 20, kEps);
       EXPECT_TRUE(j.canvas.Texts().empty());
     }},
    {"TwoHorizontalBarsOfChart",
     [](Job& j) {
       // Two numbers give two bars, each 4 mm tall and stacked from 1 mm below the row top: 11 to
       // 15, then 15 to 19. Their lengths are 40 % and 80 % of 190 - 5 = 185, that is 74 and 148
       // mm from x 10. Each number prints at 8 pt, 1 mm past its bar's end, on the bar's bottom
       // line.
       j.Rows({"40/80CHART"});
       j.Layout().rowHeight = 10;
     },
     [](const Job& j) {
       const auto bars = j.Coloured();
       ASSERT_EQ(bars.size(), 2u);
       // The cell is 10 to 200; bars over 40 % and 80 % of its width less 5 mm.
       EXPECT_EQ(bars[0].brush.color, kBlue);
       EXPECT_NEAR(bars[0].x1, 10, kEps);
       EXPECT_NEAR(bars[0].y1, 11, kEps);
       EXPECT_NEAR(bars[0].x2, 84, kEps);
       EXPECT_NEAR(bars[0].y2, 15, kEps);
       EXPECT_EQ(bars[1].brush.color, kRed);
       EXPECT_NEAR(bars[1].x2, 158, kEps);
       EXPECT_NEAR(bars[1].y1, 15, kEps);
       EXPECT_NEAR(bars[1].y2, 19, kEps);
       const CanvasCall& p = j.Text("40");
       EXPECT_NEAR(p.x1, 85, kEps);
       EXPECT_NEAR(p.y1, 15, kEps);
       EXPECT_EQ(p.font.size, 8);
       const CanvasCall& q = j.Text("80");
       EXPECT_NEAR(q.x1, 159, kEps);
       EXPECT_NEAR(q.y1, 19, kEps);
     }},
    {"TabVisibleFalseRowTakesNoSpace",
     [](Job& j) { j.Rows({"가", "숨김 TabVisible_False", "나"}); },
     [](const Job& j) {
       EXPECT_EQ(j.canvas.FindText("숨김 TabVisible_False"), nullptr);
       const auto fills = j.Fills();
       ASSERT_EQ(fills.size(), 2u);
       EXPECT_NEAR(fills[1].y1, 16, kEps);
     }},
    {"NumericTextOnOneLineLongTextOnTwo",
     [](Job& j) {
       j.sheet.SetColCount(2);
       j.sheet.SetColWidths(0, 16);  // 15.2 mm of 190
       j.sheet.SetColWidths(1, 184);
       // Both texts go in the narrow column. The number stays on one line, while the eight letters
       // are cut into two halves of four, which makes three texts in all.
       j.Rows({"1234567.25", "가나다라마바사아"});
     },
     [](const Job& j) {
       // Row 0: 10 to 16, baseline 16 - (6 - 3.175) / 2.
       EXPECT_EQ(j.canvas.Texts().size(), 3u);
       // 25.4 / 8 is the 9 pt font height in millimetres: 9 / 72 of an inch, 3.175 mm.
       EXPECT_NEAR(j.Text("1234567.25").y1, 16 - (6 - 25.4 / 8) / 2, 1e-9);
       // Row 1: 16 to 22; the parts half a font height and 6/15 mm either side.
       const double baseline = 22 - (6 - 25.4 / 8) / 2, half = 25.4 / 16, d = 0.4;
       EXPECT_NEAR(j.Text("가나다라").y1, baseline - half - d, 1e-9);
       EXPECT_NEAR(j.Text("마바사아").y1, half + baseline + d, 1e-9);
     }},
    {"RowStartingJustAboveTheLimitPrintsWhole",
     [](Job& j) {
       j.Rows({"1행", "2행", "3행"});
       j.Layout().topMargin = 280;  // the limit is 297 - 10 = 287
     },
     [](const Job& j) {
       const auto fills = j.Fills();
       // Rows start at 280 and 286, both above the limit, so both print on page 1 even though the
       // second ends at 292. The third would start at 292, past the limit, so it moves to page 2
       // at the top margin of 280.
       ASSERT_EQ(fills.size(), 3u);
       EXPECT_EQ(fills[1].page, 1);
       EXPECT_NEAR(fills[1].y1, 286, kEps);
       EXPECT_NEAR(fills[1].y2, 292, kEps);
       EXPECT_EQ(fills[2].page, 2);
       EXPECT_NEAR(fills[2].y1, 280, kEps);
       EXPECT_EQ(j.pages, 2);
     }},
    {"PageNumbersOnEveryPage",
     [](Job& j) {
       // Two rows fit on a page from 280, so six rows make three pages. Each page is numbered "- n
       // -" 7 mm below the limit of 287, centred on the page width at 105.
       j.Rows({"1", "2", "3", "4", "5", "6"});
       j.Layout().topMargin = 280;
       j.Layout().pageNumbers = true;
     },
     [](const Job& j) {
       EXPECT_EQ(j.pages, 3);
       for (int page = 1; page <= 3; ++page) {
         const CanvasCall& n = j.Text("- " + std::to_string(page) + " -");
         EXPECT_EQ(n.page, page);
         EXPECT_NEAR(n.y1, 287 + 7, kEps);
         EXPECT_NEAR((n.x1 + n.x2) / 2, 105, kEps);
       }
       EXPECT_EQ(j.canvas.FindText("- 4 -"), nullptr);
     }},
    {"OptionsCarryForwardUntilTheNextOptionCell",
     [](Job& j) {
       j.sheet.SetColCount(3);
       j.sheet.SetRowCount(2);
       j.form.OptGrid1.SetCells(0, 0, "TabRGB=10,20,30");
       // Options are read cell by cell, left to right and then down. The colour from (0,0) holds
       // for all three cells of row 0 and for (0,1); the white option at (1,1) ends it, and
       // Coloured does not count white.
       j.form.OptGrid1.SetCells(1, 1, "TabRGB=255,255,255");
     },
     [](const Job& j) {
       // Row 0 all three cells and cell (0,1) before the next option cell.
       const auto coloured = j.Coloured();
       ASSERT_EQ(coloured.size(), 4u);
       for (const CanvasCall& c : coloured) EXPECT_EQ(c.brush.color, 0x1E140Au);
       // The fourth coloured box is cell (0,1): the second row, first of three equal columns.
       EXPECT_NEAR(coloured[3].y1, 16, kEps);
       EXPECT_NEAR(coloured[3].x2, 10 + 190.0 / 3, 1e-9);
     }},
    {"MergedBlockReadsAsOneBoxWithItsTextOnce",
     [](Job& j) {
       j.sheet.SetColCount(2);
       j.Rows({"병합", "", ""});
       // The block is column 0 over rows 0 to 2, as the edges below show; column 1 keeps its own
       // three cells. Each column is 95 mm wide.
       j.sheet.MergeCells(0, 0, 1, 3);
       for (int r = 0; r < 3; ++r) j.sheet.SetCells(1, r, "값" + std::to_string(r));
     },
     [](const Job& j) {
       EXPECT_EQ(j.Edges(10, 10, 105, 16), "TRL");   // first row: no bottom
       EXPECT_EQ(j.Edges(10, 16, 105, 22), "RL");    // middle: neither
       EXPECT_EQ(j.Edges(10, 22, 105, 28), "RBL");   // last: no top
       const CanvasCall& t = j.Text("병합");
       // Centred over the block's 18 mm on its last row.
       EXPECT_NEAR(t.y1, 28 - (18 - 25.4 / 8) / 2, 1e-9);
       // 57.5 is the centre of 10 to 105.
       EXPECT_NEAR((t.x1 + t.x2) / 2, 57.5, 1e-9);
       int blockTexts = 0;
       // The block's text is drawn once, not once per row.
       for (const CanvasCall& c : j.canvas.Texts()) blockTexts += c.text == "병합";
       EXPECT_EQ(blockTexts, 1);
     }},
    {"SpacerRowDrawsNothingAndAdvances",
     [](Job& j) {
       j.sheet.SetColCount(2);
       j.Rows({"위", "", "아래"});
       // Row 1 is merged across both columns and empty, so it draws neither edges nor fill but
       // still takes its 6 mm. Row 2 starts at 22.
       j.sheet.MergeCells(0, 1, 2, 1);
     },
     [](const Job& j) {
       const auto fills = j.Fills();
       ASSERT_EQ(fills.size(), 4u);  // two cells of rows 0 and 2
       EXPECT_NEAR(fills[2].y1, 22, kEps);
       EXPECT_TRUE(j.Edges(10, 16, 200, 22).empty());
     }},
    {"ApprovalBoxTakesTheRightTenthsWithTheTitleAbove",
     [](Job& j) {
       j.Rows({"본문"});
       j.Layout().approvers = 3;
       j.Layout().title = "서류전형 평가";
     },
     [](const Job& j) {
       // Title (15 pt) one rounded font height below the top margin, centred.
       const CanvasCall& title = j.Text("서류전형 평가");
       EXPECT_NEAR(title.y1, 16, kEps);
       EXPECT_NEAR((title.x1 + title.x2) / 2, 105, kEps);
       EXPECT_TRUE(title.font.bold);
       EXPECT_EQ(title.font.name, "바탕체");
       // The box of 3 approvers starts at 6/10 of the page width; rows of 8 mm
       // from y 24, framed; "결재" spread over its merged label.
       const auto frames = j.canvas.CallsOf(Kind::Rectangle);
       bool framed = false;
       for (const CanvasCall& r : frames)
         framed |= r.pen.width == -2 && std::fabs(r.x1 - 126) < kEps && std::fabs(r.y1 - 24) < kEps &&
                   std::fabs(r.x2 - 200) < kEps && std::fabs(r.y2 - 48) < kEps;
       EXPECT_TRUE(framed);
       // The label comes as two texts, 결 above 재.
       EXPECT_LT(j.Text("결").y1, j.Text("재").y1);
       EXPECT_TRUE(j.Text("팀장").font.bold);
       // The body starts 5 mm below the box, at the restored left margin.
       EXPECT_NEAR(j.Fills().back().y1, 53, kEps);
       EXPECT_NEAR(j.Fills().back().x1, 10, kEps);
       // Printing with approvers turns on the layout's outer frame.
       EXPECT_TRUE(j.form.layout.outerFrame);
     }},
    {"HeaderRowsAndTitleRepeatAfterAPageBreak",
     [](Job& j) {
       j.Rows({"머리", "1", "2", "3"});
       j.sheet.SetFixedRows(1);
       j.Layout().topMargin = 255;  // title to 270, header to 279, rows 279 and 285
       j.Layout().title = "명단";
     },
     [](const Job& j) {
       // The header row and the title are counted over all pages: once on each of the two.
       int heads = 0, titles = 0;
       for (const CanvasCall& t : j.canvas.Texts()) {
         heads += t.text == "머리";
         titles += t.text == "명단";
       }
       EXPECT_EQ(j.pages, 2);
       EXPECT_EQ(heads, 2);
       EXPECT_EQ(titles, 2);
       EXPECT_EQ(j.Text("3").page, 2);
     }},
    {"TitleOnTheFirstPageWithoutApprovalBoxOrHeader",
     [](Job& j) {
       j.Rows({"본문"});
       j.Layout().title = "시험 인쇄";
     },
     [](const Job& j) {
       EXPECT_EQ(j.Text("시험 인쇄").page, 1);
       // Title 6 mm down, then one header row of 9 mm.
       EXPECT_NEAR(j.Fills().front().y1, 25, kEps);
     }},
    {"LinesOfAMultiLineTextCentredInTheBlock",
     [](Job& j) {
       j.Rows({"2019-03-01\n2021-02-28"});
       // A 12 mm row holds two lines whose pitch is the font height plus 1 mm. The pair is
       // centred, so the first baseline sits one pitch below the top of the centred pair.
       j.Layout().rowHeight = 12;
     },
     [](const Job& j) {
       const double pitch = 25.4 / 8 + 1;
       const double first = 10 + (12 - 2 * pitch) / 2 + pitch;
       EXPECT_NEAR(j.Text("2019-03-01").y1, first, 1e-9);
       EXPECT_NEAR(j.Text("2021-02-28").y1, first + pitch, 1e-9);
     }},
    {"MoreThanAThousandColumns",
     [](Job& j) {
       j.sheet.SetColCount(1005);
       // 1005 columns of equal width share 190 mm, so the last one's centre is half a width short
       // of 200. All 1005 cells get a fill.
       for (int c = 0; c < 1005; ++c) j.sheet.SetColWidths(c, 1);
       j.sheet.SetCells(1004, 0, "끝");
     },
     [](const Job& j) {
       const CanvasCall& end = j.Text("끝");
       EXPECT_NEAR((end.x1 + end.x2) / 2, 200 - 190.0 / 1005 / 2, 1e-9);
       EXPECT_EQ(j.Fills().size(), 1005u);
     }},
    {"MoreThanAThousandRows",
     [](Job& j) {
       j.sheet.SetRowCount(1005);
       // Rows on a page start at 10, 16, …, 286: 47 of them, since 292 is past 287. Row 1004 comes
       // after 21 × 47 = 987 rows, so it is the 18th row of page 22, with its top at 10 + 17 × 6 =
       // 112.
       j.sheet.SetCells(0, 1004, "끝");
     },
     [](const Job& j) {
       // 47 rows a page: from y 10 while below the limit of 287.
       EXPECT_EQ(j.pages, 22);
       EXPECT_EQ(j.Text("끝").page, 22);
       EXPECT_NEAR(j.Text("끝").y1, 10 + (1004 - 21 * 47) * 6.0 + 6 - (6 - 25.4 / 8) / 2, 1e-9);
     }},
    {"BlockBeyondRow99AndColumn99CentresItsLines",
     [](Job& j) {
       j.sheet.SetColCount(110);
       j.sheet.SetRowCount(160);
       j.sheet.SetCells(105, 150, "위\n아래");
       // A block five columns wide and two rows tall, 12 mm in all.
       j.sheet.MergeCells(105, 150, 5, 2);
       // With print lines off, no line is drawn at all; the last check relies on that.
       j.Layout().printLines = false;
     },
     [](const Job& j) {
       // Rows 150 and 151 are the 10th and 11th of page 4: y 64 to 76.
       const double pitch = 25.4 / 8 + 1;
       // Page 4 starts at row 141 after three pages of 47, so row 150 is its tenth row, at 10 + 9
       // × 6 = 64.
       EXPECT_EQ(j.Text("위").page, 4);
       EXPECT_NEAR(j.Text("위").y1, 64 + (12 - 2 * pitch) / 2 + pitch, 1e-9);
       EXPECT_NEAR(j.Text("아래").y1, 64 + (12 - 2 * pitch) / 2 + 2 * pitch, 1e-9);
       EXPECT_TRUE(j.canvas.CallsOf(Kind::Line).empty());  // print lines off: text only
     }},
    {"ChartPictureStretchedIntoItsCell",
     [](Job& j) {
       j.Rows({"$TCHART_Chart1", "$TCHART_Chart2", "$TCHART_printChart1"});
       // Only Chart1 gets a picture. The other two directive cells have none and draw nothing.
       j.form.Chart1 = QImage(8, 4, QImage::Format_RGB32);
     },
     [](const Job& j) {
       const auto charts = j.canvas.CallsOf(Kind::Chart);
       ASSERT_EQ(charts.size(), 1u);  // Chart2 and the external chart were not given
       // The picture is matched by its cache key and stretched into the cell less 1 mm on each
       // side.
       EXPECT_EQ(charts[0].picture, j.form.Chart1.cacheKey());
       EXPECT_NEAR(charts[0].x1, 11, kEps);
       EXPECT_NEAR(charts[0].y1, 11, kEps);
       EXPECT_NEAR(charts[0].x2, 199, kEps);
       EXPECT_NEAR(charts[0].y2, 15, kEps);
       EXPECT_TRUE(j.canvas.Texts().empty());
     }},
    {"LogoCellsTakeTheLogoPicture",
     [](Job& j) {
       j.Rows({"LOGO_PRINT", "글"});
       // Only the LOGO_PRINT row takes the picture, over the row's full height, and the directive
       // text is not printed.
       j.form.SignImage1 = {QImage(4, 4, QImage::Format_RGB32), 1};
     },
     [](const Job& j) {
       const auto pictures = j.canvas.CallsOf(Kind::Picture);
       ASSERT_EQ(pictures.size(), 1u);
       EXPECT_EQ(pictures[0].picture, j.form.SignImage1.picture.cacheKey());
       EXPECT_NEAR(pictures[0].y1, 10, kEps);
       EXPECT_NEAR(pictures[0].y2, 16, kEps);
       EXPECT_EQ(j.canvas.FindText("LOGO_PRINT"), nullptr);
     }},
    {"FontSizeDirectiveAndBoldMarkup",
     [](Job& j) {
       // FontSize=20 at the end of row 0 sets that cell's font size and is cut from the printed
       // text.
       j.Rows({"크게FontSize=20", "앞<B>굵게</B>뒤"});
       // Row 1 is aligned left, so it begins 2 mm right of the margin.
       j.sheet.SetAlignments(0, 1, grid::Alignment::Left);
       // With bold markup on, the <B> tags split row 1 into three texts. Each part starts at the
       // previous part's right end rounded to a whole number, and the part after the bold one
       // starts 3 mm further on.
       j.Layout().boldMarkup = true;
     },
     [](const Job& j) {
       EXPECT_EQ(j.Text("크게").font.size, 20);
       const CanvasCall &before = j.Text("앞"), &bold = j.Text("굵게"), &after = j.Text("뒤");
       EXPECT_NEAR(before.x1, 12, kEps);
       EXPECT_FALSE(before.font.bold);
       EXPECT_TRUE(bold.font.bold);
       EXPECT_NEAR(bold.x1, std::nearbyint(before.x2), kEps);
       EXPECT_NEAR(after.x1, std::nearbyint(bold.x2) + 3, kEps);
     }},
    {"GroupLineEveryNRowsWithTheHeavierPen",
     [](Job& j) {
       j.Rows({"1", "2", "3", "4"});
       // Every second row's bottom edge is drawn with pen width -2, the others with -1.
       j.Layout().groupLineRows = 2;
     },
     [](const Job& j) {
       std::vector<int> bottoms;
       for (const CanvasCall& l : j.canvas.CallsOf(Kind::Line))
         if (l.y1 == l.y2 && l.x1 > l.x2) bottoms.push_back(l.pen.width);  // bottom edges run right to left
       EXPECT_EQ(bottoms, (std::vector<int>{-1, -2, -1, -2}));
     }},
};

INSTANTIATE_TEST_SUITE_P(PrintSheet, Geometry, testing::ValuesIn(kGeometry),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// --- Two-line split, in code-page bytes. -----------------------------------

TEST(SplitForTwoLines, CutsNearTheMiddleWithoutCuttingACharacter) {
  const struct {
    const char* text;
    const char* first;
    const char* second;
  } cases[] = {
      {"abcdef", "abcd", "ef"},
      {"가나다라", "가나", "다라"},  // four two-byte letters: two and two
      {"가나다", "가나", "다"},
      {"abc", "ab", "c"},
      {"a가b", "a가b", ""},          // the cut falls after the last byte
      {"결재", "결", "재"},
      {"서류 전형 평가", "서류 전", "형 평가"},
      {"ab가나", "ab가", "나"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Lengths count code-page bytes, two for each Korean letter, so "가나다" is six bytes and "ab가나"
    // is six as well. The empty text gives two empty parts.
    const auto [first, second] = SplitForTwoLines(c.text);
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
  }
}

}  // namespace
}  // namespace kestrova::reports
