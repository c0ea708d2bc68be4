// The page-layout settings a printed form is laid out with. Lengths in
// millimetres, font sizes in points. The defaults are those LoadPrintLayout
// starts from.
#pragma once

#include <string>

#include "reports/report_canvas.h"

namespace kestrova::reports {

struct PrintLayout {
  std::string settingsName;  // prefix of the options file name
  double pageWidthOverride = 0;   // above 0: used instead of the job's page width
  double pageHeightOverride = 0;  // above 0: used instead of the job's page height
  double topMargin = 10;     // first printed y of every page
  double bottomMargin = 10;  // page-break limit and page-number position
  double leftMargin = 10;    // x of the first column
  double rightMargin = 10;
  // Height of every body row in uniform mode ("줄간격"); while a sheet
  // prints, the height of the row being drawn.
  double rowHeight = 6;
  double headerRowHeight = 9;  // title, header and approval-box rows
  std::string bodyFontName = "굴림체";  // empty: the first printed cell's font
  int bodyFontSize = 9;                 // 0 or less: every cell in its own font and size
  std::string headerFontName = "굴림체";
  int headerFontSize = 9;  // 0 or less: header cells in their own font and size
  std::string title;       // printed centred and bold above the first header
  std::string titleFontName = "바탕체";
  int titleFontSize = 15;
  bool pageNumbers = false;   // "- n -" in the bottom margin of every page
  bool repeatHeader = true;   // title and header rows again after each page break
  bool boldMarkup = false;    // "<B>" … "</B>" in left-aligned cells
  bool uniformRows = true;    // off: rows scaled to fill the page (fit-to-page)
  bool outerFrame = false;    // a heavier frame around everything printed on a page
  bool headerFill = false;    // header cells filled with their background colour
  Color noPrintColor = kRed;  // a cell of exactly this colour gets neither fill nor box; kNoColor: off
  ReportPicture externalChart;  // printed by the "printChart1" directive
  int groupLineRows = 0;  // every this many body rows a heavier bottom line; 0: never
  int penWidth = -1;      // box lines, in the canvas's pen convention
  bool printLines = true;     // off: text only, no box edges, no fills
  bool useFontColors = false;  // each cell's text in its font colour
  std::string fileExtension = ".csv";  // of the options and approval files
  int approvers = 0;                   // approver columns of the approval box; 0: none
  bool secondApprovalSheet = false;    // print SignGrid2 as a second approval box
};

}  // namespace kestrova::reports
