/*
 * Tests WriteHtml, which writes one sheet of a Workbook as an HTML page with a table. Some tests
 * read the page back through a Python probe (kHtmlProbe, checked by EXPECT_PROBE with pairs of an
 * expression and the repr of its expected value) and start with REQUIRE_PYTHON. Other tests search
 * the raw page text. The tests cover merges becoming colspan and rowspan with hidden rows and
 * columns left out, escaping, styles as CSS rules keyed by style id, column widths in pixels,
 * number formats and an empty sheet. They also check that a bad sheet index or target throws
 * WorkbookError and keeps an existing page.
 */
#include "workbook/html_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "python_probe.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;
using probe::Check;
using probe::kHtmlProbe;
using probe::ScratchFolder;

// Guards the tests that read the page back through python3; the message says what is needed.
#define REQUIRE_PYTHON() KESTROVA_REQUIRE_ORACLE(probe::HavePython(), "/usr/bin/python3 is needed to read the page back")

// Reads the whole file in binary so bytes compare exactly. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a Text cell with style 0 and number 0. Cell's fields are type, style, number, text, in
// that order.
Cell Text(std::string s) { return Cell{CellType::Text, 0, 0, std::move(s)}; }

// A sheet with merged areas, a hidden row and column, and texts that need
// escaping:
//        A        B          C      D(hidden)  E
//   1    제목     [B1:C2 merged]     x          끝
//   2    a                          y          b
//   3    (hidden row)
//   4    [A4:A5]  1.5        TRUE   z          [C4:E4 merged, D hidden]
//   5             <&>"'      #N/A
Workbook SampleBook() {
  Workbook book;
  book.sheets = {Sheet("점수<표>")};
  Sheet& s = book.sheets[0];
  s.At(0, 0) = Text("제목");
  s.At(0, 1) = Text("병합 칸");
  // C1 lies under the B1:C2 merge, so its text must not appear on the page. D1's "x" is hidden
  // with column D.
  s.At(0, 2) = Text("가려짐");
  s.At(0, 3) = Text("x");
  s.At(0, 4) = Text("끝");
  s.At(1, 0) = Text("a");
  s.At(1, 3) = Text("y");
  s.At(1, 4) = Text("b");
  s.At(2, 0) = Text("숨은 행");
  s.At(3, 0) = Text("세로\n병합");
  s.At(3, 1) = Cell{CellType::Number, 0, 1.5, ""};
  s.At(3, 2) = Cell{CellType::Boolean, 0, 1, ""};
  s.At(3, 3) = Text("z");
  s.At(4, 1) = Text("<&>\"'");
  s.At(4, 2) = Cell{CellType::Error, 0, 0, "#N/A"};
  // Range is {firstRow, firstCol, lastRow, lastCol}, so this block is B1:C2.
  s.Merge(Range{0, 1, 1, 2});
  s.Merge(Range{3, 0, 4, 0});
  // C4:E4 spans the hidden column D, so its colspan counts only C and E.
  s.Merge(Range{3, 2, 3, 4});
  // A height of 0 hides row 3. Row 1's height of 30 is set after the map already has that entry,
  // which is harmless because maps take entries in any order.
  s.rowHeights[2] = 0;
  s.rowHeights[0] = 30;
  s.hiddenCols[3] = true;
  s.colWidths[1] = 20;
  return book;
}

// The texts of row 2 are only A2 and E2, because B2 and C2 are covered and D2 is hidden. In row 5,
// A5 is covered by A4:A5, so the list is B5, C5 and an empty E5.
TEST(WriteHtml, MergedAreasBecomeSpansAndTextsAreEscaped) {
  REQUIRE_PYTHON();
  ScratchFolder dir;
  WriteHtml(SampleBook(), 0, dir / "page.html");
  const std::vector<Check> checks = {
      {"[m.get('charset') for m in meta]", "['utf-8']"},
      {"title", "'점수<표>'"},
      {"len(rows)", "4"},  // the hidden row is left out
      {"texts(0)", "['제목', '병합 칸', '끝']"},
      {"rows[0][1][1]", "{'class': 's0', 'colspan': '2', 'rowspan': '2'}"},
      {"texts(1)", "['a', 'b']"},
      {"texts(2)", "['세로\\n병합', '1.5', 'TRUE']"},
      {"rows[2][0][1].get('rowspan'), rows[2][0][1].get('colspan')", "('2', None)"},
      {"rows[2][2][1].get('colspan')", "'2'"},  // C4:E4 without the hidden D
      {"texts(3)", "['<&>\"\\'', '#N/A', '']"},
  };
  EXPECT_PROBE(kHtmlProbe, dir / "page.html", checks);
}

// Copies style 0, changes it and interns it; the returned id names the CSS class "s<id>". Only the
// rule's text up to its closing brace is searched, so a declaration belonging to another rule
// cannot satisfy a check.
TEST(WriteHtml, StylesBecomeCssRules) {
  Workbook book;
  book.sheets = {Sheet("서식")};
  Style s = book.Styles()[0];
  s.font = Font{"굴림체", 12, true, true, true, true, 0xFF0000};
  s.fill = 0xF0F0F0;
  s.hAlign = HAlign::Center;
  s.vAlign = VAlign::Top;
  s.wrap = true;
  // From the expected declarations, the third border field is the top edge (Medium, 2px) and the
  // fourth is the bottom edge (Dotted). Colours appear as #RRGGBB in the same order as the hex
  // value.
  s.borders = Borders{BorderStyle::Thin, BorderStyle::Thin, BorderStyle::Medium, BorderStyle::Dotted, 0x0000FF};
  Cell cell = Text("가");
  cell.style = book.Intern(s);
  book.sheets[0].At(0, 0) = cell;
  ScratchFolder dir;
  WriteHtml(book, 0, dir / "s.html");
  const std::string page = ReadAll(dir / "s.html");
  const std::string id = std::to_string(cell.style);
  const auto start = page.find("td.s" + id + "{");
  ASSERT_NE(start, std::string::npos) << page;
  const std::string rule = page.substr(start, page.find('}', start) - start);
  for (const char* part :
       {"font-family:'굴림체'", "font-size:12pt", "font-weight:bold", "font-style:italic",
        "text-decoration: underline line-through", "color:#FF0000", "background-color:#F0F0F0", "text-align:center",
        "vertical-align:top", "white-space:normal", "border-left:1px solid #0000FF", "border-top:2px solid #0000FF",
        "border-bottom:1px dotted #0000FF"})
    EXPECT_NE(rule.find(part), std::string::npos) << part << " in " << rule;
  // The cell itself carries the class that links it to the rule.
  EXPECT_NE(page.find("<td class=\"s" + id + "\">가</td>"), std::string::npos);
}

// Five columns give four col elements, because the hidden D gets none.
TEST(WriteHtml, ColumnWidthsInPixels) {
  ScratchFolder dir;
  WriteHtml(SampleBook(), 0, dir / "w.html");
  // A: default 8.43 -> 64 px, B: 20 -> 145 px, C: 64, D hidden, E: 64.
  EXPECT_NE(ReadAll(dir / "w.html")
                .find("<colgroup><col style=\"width:64px\"><col style=\"width:145px\"><col style=\"width:64px\">"
                      "<col style=\"width:64px\"></colgroup>"),
            std::string::npos);
}

// Sheet numbers here count from 0, so index 1 is out of range for a book with one sheet. A refused
// write must leave old.html unchanged.
TEST(WriteHtml, BadIndexOrTargetGivesAnErrorAndKeepsTheOldPage) {
  ScratchFolder dir;
  const Workbook book = SampleBook();
  {
    std::ofstream(dir / "old.html") << "old page";
  }
  EXPECT_THROW(WriteHtml(book, 1, dir / "old.html"), WorkbookError);
  EXPECT_THROW(WriteHtml(book, -1, dir / "old.html"), WorkbookError);
  EXPECT_EQ(ReadAll(dir / "old.html"), "old page");
  EXPECT_THROW(WriteHtml(book, 0, dir / "missing-folder" / "p.html"), WorkbookError);

  // One formatted cell far out would make a page of 17 billion cells.
  Workbook far;
  far.sheets = {Sheet("넓은 시트")};
  Style bold = far.Styles()[0];
  bold.font.bold = true;
  // One styled cell at the last row and column stretches the used range to 1048576 × 16384 cells,
  // and the write must refuse it before touching old.html.
  far.sheets[0].At(1048575, 16383).style = far.Intern(bold);
  EXPECT_THROW(WriteHtml(far, 0, dir / "old.html"), WorkbookError);
  EXPECT_EQ(ReadAll(dir / "old.html"), "old page");
}

// Each case is put in its own column of row 1 with its own interned style. The expected value is
// the Python list repr of the shown texts.
TEST(WriteHtml, NumbersShowAsTheirFormatShowsThem) {
  REQUIRE_PYTHON();
  struct Case {
    double value;
    std::string format;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {87.5, "0.00", "87.50"},   {1234567, "#,##0", "1,234,567"}, {0.125, "0.0%", "12.5%"},
      {1.5, "General", "1.5"},   {0.1 + 0.2, "General", "0.3"},    {12, "@", "12"},
  };
  Workbook book;
  book.sheets = {Sheet("숫자")};
  std::string expected = "[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Style s = book.Styles()[0];
    s.numberFormat = cases[i].format;
    book.sheets[0].At(0, static_cast<int>(i)) = Cell{CellType::Number, book.Intern(s), cases[i].value, ""};
    // Writes quote, text, quote with ", " between items, matching Python's repr as long as no
    // shown text contains a quote.
    expected += (i ? ", '" : "'") + cases[i].shown + "'";
  }
  expected += "]";
  ScratchFolder dir;
  WriteHtml(book, 0, dir / "n.html");
  const std::vector<Check> checks = {{"texts(0)", expected}};
  EXPECT_PROBE(kHtmlProbe, dir / "n.html", checks);
}

// A sheet with no cells still writes a page: the title is the sheet's name and the table has no
// rows.
TEST(WriteHtml, EmptySheetGivesAnEmptyTable) {
  REQUIRE_PYTHON();
  ScratchFolder dir;
  Workbook book;
  book.sheets = {Sheet("빈 시트")};
  WriteHtml(book, 0, dir / "e.html");
  const std::vector<Check> checks = {{"title, len(rows)", "('빈 시트', 0)"}};
  EXPECT_PROBE(kHtmlProbe, dir / "e.html", checks);
}

}  // namespace
}  // namespace kestrova::workbook
