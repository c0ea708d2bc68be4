// OpenDocument spreadsheets: our files read by an independent library
// (odfpy), that library's files read by ours, and hostile files refused.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "python_probe.h"
#include "workbook/number_format.h"
#include "workbook/ods_reader.h"
#include "workbook/ods_writer.h"
#include "workbook/workbook_io.h"

namespace fs = std::filesystem;
namespace kw = kestrova::workbook;
namespace probe = kestrova::workbook::probe;
using probe::Check;

namespace {

// Find does not create cells the way At does. A cell that is absent maps to one shared static
// empty Cell, so comparisons also cover cells that were never written.
const kw::Cell& At(const kw::Sheet& sheet, int row, int col) {
  static const kw::Cell empty;
  const kw::Cell* c = sheet.Find(row, col);
  return c != nullptr ? *c : empty;
}

// A formatted sheet as the exports make them: a merged title over a header,
// numbers, a date, a percentage, a boolean, a text of two lines, sizes and
// hidden rows, columns and sheets.
kw::Workbook FormattedBook() {
  kw::Workbook book;
  book.sheets.emplace_back("점수");
  book.sheets.emplace_back("내부");
  kw::Sheet& s = book.sheets[0];
  kw::Style title;
  title.font.name = "굴림";
  title.font.size = 14;
  title.font.bold = true;
  title.fill = 0xFFFF00;
  title.hAlign = kw::HAlign::Center;
  // The border fields are left, a second edge, top (Medium) and bottom, then the colour. The probe
  // expects the left edge as 0.74pt and the top as 1.76pt.
  title.borders = {kw::BorderStyle::Thin, kw::BorderStyle::Thin, kw::BorderStyle::Medium, kw::BorderStyle::Thin,
                   0xFF0000};
  kw::Cell& a1 = s.At(0, 0);
  a1.type = kw::CellType::Text;
  a1.text = "2025 필기점수";
  a1.style = book.Intern(title);
  // A1:C1 as {row, col, row, col}. The probe reports it as starting at A1 and spanning 3 columns
  // and 1 row.
  s.Merge({0, 0, 0, 2});
  // Interns a fresh style per call with only its number format set, so each cell gets the style
  // for its own format.
  auto number = [&](int r, int c, double v, const char* format) {
    kw::Style st;
    st.numberFormat = format;
    kw::Cell& cell = s.At(r, c);
    cell.type = kw::CellType::Number;
    cell.number = v;
    cell.style = book.Intern(st);
  };
  kw::Cell& a3 = s.At(2, 0);
  a3.type = kw::CellType::Text;
  // The leading zeros, the double space and the line break must all survive the round trip
  // unchanged.
  a3.text = "0012  A\n둘째";
  number(2, 1, 87.5, "0.00");
  // The 1900-system serial of 2025-03-15. With the date format, the file must carry it as a date
  // value rather than a float.
  number(2, 2, kw::DateSerial(2025, 3, 15, 0, false), "yyyy-mm-dd");
  number(2, 3, 0.125, "0.0%");
  kw::Cell& e3 = s.At(2, 4);
  e3.type = kw::CellType::Boolean;
  e3.number = 1;
  kw::Cell& a4 = s.At(3, 0);
  a4.type = kw::CellType::Text;
  a4.text = "숨김";
  s.colWidths[1] = 20;
  s.hiddenCols[4] = true;
  // Height 0 hides row 4, which the probe must report as a hidden row while row 3 stays visible.
  s.rowHeights[1] = 30;
  s.rowHeights[3] = 0;
  // The hidden second sheet keeps a number, so both the hidden flag and its content are checked
  // after the round trip.
  book.sheets[1].hidden = true;
  kw::Cell& hidden = book.sheets[1].At(0, 0);
  hidden.type = kw::CellType::Number;
  hidden.number = 7;
  return book;
}

// The book is written with WriteOds, checked by the odfpy probe, then read back with ReadWorkbook
// and compared field by field against the book that was written.
TEST(OdsTest, OurFileReadsInTheIndependentLibraryAndBackInOurs) {
  KESTROVA_REQUIRE_ORACLE(probe::HaveOdfpy(), "python3-odf (odfpy) is not installed");
  probe::ScratchFolder dir;
  const fs::path file = dir.Path() / "점수.ods";
  const kw::Workbook book = FormattedBook();
  kw::WriteOds(book, file);

  const std::vector<Check> checks = {
      {"sheets()", "[('점수', False), ('내부', True)]"},
      {"active()", "'점수'"},
      {"merges('점수')", "[('A1', 3, 1)]"},
      {"covered('점수', 'B1')", "True"},
      {"val('점수', 'A1')", "'2025 필기점수'"},
      {"[style('점수', 'A1')[k] for k in ('font-weight', 'font-size', 'font-name', 'background-color', 'text-align')]",
       "['bold', '14pt', '굴림', '#ffff00', 'center']"},
      {"[style('점수', 'A1')['border-' + k] for k in ('left', 'top')]", "['0.74pt solid #ff0000', '1.76pt solid #ff0000']"},
      {"val('점수', 'A3')", "'0012  A\\n둘째'"},
      {"(val('점수', 'B3'), shown('점수', 'B3'))", "(87.5, '87.50')"},
      {"val('점수', 'C3')", "('date', '2025-03-15')"},
      {"(val('점수', 'D3'), shown('점수', 'D3'))", "(('%', 0.125), '12.5%')"},
      {"val('점수', 'E3')", "True"},
      {"(width('점수', 0), width('점수', 1))", "(1.69, 3.84)"},
      {"[colhidden('점수', c) for c in range(5)]", "[False, False, False, False, True]"},
      {"(height('점수', 1), rowhidden('점수', 3), rowhidden('점수', 2))", "(1.06, True, False)"},
      {"val('내부', 'A1')", "7.0"},
  };
  EXPECT_PROBE(probe::kOdsProbe, file, checks);

  // Read back by the program (chosen by content, as every load is).
  const kw::Workbook back = kw::ReadWorkbook(file);
  ASSERT_EQ(back.sheets.size(), 2u);
  const kw::Sheet& s = back.sheets[0];
  EXPECT_EQ(s.name, "점수");
  EXPECT_TRUE(back.sheets[1].hidden);
  // The first sheet must come back as the active one; the probe also checks this from its side.
  EXPECT_EQ(back.activeSheet, 0);
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0], (kw::Range{0, 0, 0, 2}));
  // Whole Style values are compared here, so A1's font, fill, alignment and borders must all
  // survive.
  EXPECT_EQ(back.StyleOf(At(s, 0, 0)), book.StyleOf(At(book.sheets[0], 0, 0)));
  // Covers A1:E4 in full, including never-written cells, which At maps to the empty Cell on both
  // sides.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) {
      const kw::Cell& want = At(book.sheets[0], r, c);
      const kw::Cell& got = At(s, r, c);
      EXPECT_EQ(got.type, want.type) << kw::CellName(r, c);
      EXPECT_EQ(got.text, want.text) << kw::CellName(r, c);
      EXPECT_EQ(got.number, want.number) << kw::CellName(r, c);
      EXPECT_EQ(back.StyleOf(got).numberFormat, book.StyleOf(want).numberFormat) << kw::CellName(r, c);
    }
  // Only the entries that were set come back: columns and rows at their default size add no
  // entries to these maps.
  EXPECT_EQ(s.colWidths, (std::map<int, double>{{1, 20}}));
  EXPECT_EQ(s.hiddenCols, (std::map<int, bool>{{4, true}}));
  EXPECT_EQ(s.rowHeights, (std::map<int, double>{{1, 30}, {3, 0}}));
}

// The independent library writes the file; odfpy's names for the attributes
// are the element attributes without their dashes.
constexpr const char* kMakeOds = R"PY(
import sys
from odf.opendocument import OpenDocumentSpreadsheet
from odf.style import Style, TableColumnProperties, TableRowProperties, TableCellProperties, TextProperties, ParagraphProperties, TableProperties
from odf.number import DateStyle, Year, Month, Day, Text as NText, PercentageStyle, Number
from odf.table import Table, TableColumn, TableRow, TableCell, CoveredTableCell
from odf.text import P
doc = OpenDocumentSpreadsheet()
ds = DateStyle(name='D1')
for e in (Year(style='long'), NText(text='-'), Month(style='long'), NText(text='-'), Day(style='long')):
    ds.addElement(e)
ps = PercentageStyle(name='P1')
ps.addElement(Number(decimalplaces='1', minintegerdigits='1'))
ps.addElement(NText(text='%'))
head = Style(name='head', family='table-cell')
head.addElement(TableCellProperties(backgroundcolor='#ccffcc', border='0.74pt solid #000000'))
head.addElement(ParagraphProperties(textalign='center'))
head.addElement(TextProperties(fontweight='bold', fontsize='13pt', color='#0000ff', fontfamily='Arial'))
dcell = Style(name='dcell', family='table-cell', datastylename='D1')
pcell = Style(name='pcell', family='table-cell', datastylename='P1')
wide = Style(name='wide', family='table-column')
wide.addElement(TableColumnProperties(columnwidth='5cm'))
tall = Style(name='tall', family='table-row')
tall.addElement(TableRowProperties(rowheight='1cm'))
hid = Style(name='hid', family='table')
hid.addElement(TableProperties(display='false'))
for s in (ds, ps, head, dcell, pcell, wide, tall, hid):
    doc.automaticstyles.addElement(s)
def cell(row, text=None, **kw):
    c = TableCell(**kw)
    if text is not None:
        c.addElement(P(text=text))
    row.addElement(c)
t = Table(name='명단')
t.addElement(TableColumn(stylename=wide))
t.addElement(TableColumn(numbercolumnsrepeated='2'))
t.addElement(TableColumn(visibility='collapse'))
r = TableRow(stylename=tall)
cell(r, '제목', stylename=head, numbercolumnsspanned='3', numberrowsspanned='1', valuetype='string')
r.addElement(CoveredTableCell())
r.addElement(CoveredTableCell())
t.addElement(r)
r = TableRow()
cell(r, '12.5', valuetype='float', value='12.5')
cell(r, '2024-02-29', valuetype='date', datevalue='2024-02-29', stylename=dcell)
cell(r, '25.0%', valuetype='percentage', value='0.25', stylename=pcell)
cell(r, 'TRUE', valuetype='boolean', booleanvalue='true')
t.addElement(r)
r = TableRow(numberrowsrepeated='3')
cell(r, '반복', valuetype='string', numbercolumnsrepeated='2')
t.addElement(r)
r = TableRow(visibility='collapse')
cell(r, '숨은 행', valuetype='string')
t.addElement(r)
doc.spreadsheet.addElement(t)
t2 = Table(name='숨김', stylename=hid)
r = TableRow()
cell(r, '7', valuetype='float', value='7')
t2.addElement(r)
doc.spreadsheet.addElement(t2)
doc.save(sys.argv[1])
)PY";

// The script runs in Python with the target path as its argument. It builds a sheet with a styled
// header over three columns followed by covered cells, a row of float, date, percentage and
// boolean cells, one row repeated three times whose cell repeats over two columns, and a collapsed
// row. It also sets column and row sizes in centimetres and adds a second table hidden through its
// table style.
TEST(OdsTest, TheIndependentLibrarysFileReadsInOurs) {
  KESTROVA_REQUIRE_ORACLE(probe::HaveOdfpy(), "python3-odf (odfpy) is not installed");
  probe::ScratchFolder dir;
  const fs::path file = dir.Path() / "명단.ods";
  ASSERT_EQ(probe::RunPython(kMakeOds, {file.string()}).exitCode, 0);

  const kw::Workbook book = kw::ReadWorkbook(file);
  ASSERT_EQ(book.sheets.size(), 2u);
  const kw::Sheet& s = book.sheets[0];
  EXPECT_EQ(s.name, "명단");
  EXPECT_FALSE(s.hidden);
  EXPECT_TRUE(book.sheets[1].hidden);
  EXPECT_EQ(At(book.sheets[1], 0, 0).number, 7);

  EXPECT_EQ(At(s, 0, 0).text, "제목");
  // A header spanning three columns becomes the merge A1:C1; the covered cells add no merges.
  EXPECT_EQ(s.merges, (std::vector<kw::Range>{{0, 0, 0, 2}}));
  const kw::Style& head = book.StyleOf(At(s, 0, 0));
  EXPECT_EQ(head.font.name, "Arial");
  EXPECT_TRUE(head.font.bold);
  EXPECT_EQ(head.font.size, 13);
  // '#0000ff' is read as Rgb 0x0000FF, in RGB order.
  EXPECT_EQ(head.font.color, kw::Rgb{0x0000FF});
  EXPECT_EQ(head.fill, kw::Rgb{0xCCFFCC});
  EXPECT_EQ(head.hAlign, kw::HAlign::Center);
  // The one 0.74pt border shorthand sets every edge to Thin; the top and left edges are checked.
  EXPECT_EQ(head.borders.top, kw::BorderStyle::Thin);
  EXPECT_EQ(head.borders.left, kw::BorderStyle::Thin);

  EXPECT_EQ(At(s, 1, 0).number, 12.5);
  // The ISO date value becomes a 1900-system serial, and the D1 date style gives the display text
  // 2024-02-29.
  EXPECT_EQ(At(s, 1, 1).number, kw::DateSerial(2024, 2, 29, 0, false));
  EXPECT_EQ(kw::CellText(book, At(s, 1, 1), true), "2024-02-29");
  EXPECT_EQ(At(s, 1, 2).number, 0.25);
  // The percentage style with one decimal place gives "25.0%" for 0.25.
  EXPECT_EQ(kw::CellText(book, At(s, 1, 2), true), "25.0%");
  EXPECT_EQ(At(s, 1, 3).type, kw::CellType::Boolean);
  EXPECT_EQ(At(s, 1, 3).number, 1);
  // Three repeated rows times two repeated columns give six cells, all holding the same text.
  for (int r = 2; r <= 4; ++r)
    for (int c = 0; c <= 1; ++c) EXPECT_EQ(At(s, r, c).text, "반복") << kw::CellName(r, c);
  EXPECT_EQ(At(s, 5, 0).text, "숨은 행");
  // 1 cm is 72 / 2.54 ≈ 28.35 pt. The collapsed row at index 5 is stored with height 0.
  EXPECT_EQ(s.rowHeights, (std::map<int, double>{{0, 28.35}, {5, 0}}));
  EXPECT_EQ(s.colWidths.at(0), 26.29);  // 5 cm: 189 pixels
  // The columns are the wide one (0), two repeated ones (1 and 2), then the collapsed one (3).
  EXPECT_EQ(s.hiddenCols, (std::map<int, bool>{{3, true}}));
}

// --- hostile and odd files -----------------------------------------------------------

class OdsFileTest : public ::testing::Test {
 protected:
  // A package of the mimetype and this table's rows as content.xml.
  fs::path Package(const std::string& name, const std::string& rows, const std::string& prolog = "",
                   const std::string& styles = "") {
    // The prolog goes between the XML declaration and the root element, where a DOCTYPE can
    // appear. Styles go into automatic-styles, and the rows into a single table named S.
    content_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog +
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:automatic-styles>" +
               styles + "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"S\">" +
               rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    const fs::path file = dir_.Path() / (name + ".ods");
    int error = 0;
    // ZIP_TRUNCATE overwrites a package left by an earlier case with the same name. EXPECT is used
    // instead of ASSERT because ASSERT_* cannot return a path.
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    static const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
    // libzip's zip_source_buffer does not copy the bytes. They must stay alive until zip_close,
    // which is why mime is static and the content is kept in the member content_.
    zip_file_add(zip, "mimetype", zip_source_buffer(zip, mime.data(), mime.size(), 0), 0);
    zip_file_add(zip, "content.xml", zip_source_buffer(zip, content_.data(), content_.size(), 0), 0);
    // zip_close is where the archive is actually written; 0 means success.
    EXPECT_EQ(zip_close(zip), 0);
    return file;
  }
  probe::ScratchFolder dir_;
  std::string content_;
};

// Returns n copies of s joined together; n of 0 or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each file must be refused with a message that contains its case's reason. In the area bomb, 100
// rows × 2000 columns are 200000 cells, against a limit of 100000 slots. In the spaces bomb, one
// text:s element asks for 2 million spaces. The DTD case declares an entity in the prolog, and the
// depth case nests 300 spans.
TEST_F(OdsFileTest, HostileFilesAreRefusedWithTheirReason) {
  kw::XlsxLimits small;
  small.maxCellSlots = 100000;
  struct Case {
    const char* name;
    std::string rows;
    std::string prolog;
    kw::XlsxLimits limits;
    const char* reason;
  };
  // One float cell that is reused in the row-bomb, DTD and depth cases.
  const std::string value = "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>";
  const Case cases[] = {
      {"row-bomb",
       "<table:table-row table:number-rows-repeated=\"1000000000\">" + value + "</table:table-row>", "", {}, "행 반복"},
      {"cell-bomb",
       "<table:table-row><table:table-cell table:number-columns-repeated=\"100000\" office:value-type=\"float\" "
       "office:value=\"1\"/></table:table-row>",
       "", {}, "셀 반복"},
      {"area-bomb",
       "<table:table-row table:number-rows-repeated=\"100\"><table:table-cell table:number-columns-repeated=\"2000\" "
       "office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
       "", small, "지나치게 많습니다"},
      {"spaces-bomb",
       "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2000000\"/>"
       "</text:p></table:table-cell></table:table-row>",
       "", {}, "긴 셀 글자"},
      {"dtd", "<table:table-row>" + value + "</table:table-row>", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>", {}, "DTD"},
      {"depth",
       "<table:table-row><table:table-cell><text:p>" + Repeat("<text:span>", 300) + "x" +
           Repeat("</text:span>", 300) + "</text:p></table:table-cell></table:table-row>",
       "", {}, "깊게"},
  };
  // Every case gets its own package name, so no case reads a file left by another.
  for (const Case& c : cases) {
    const fs::path file = Package(c.name, c.rows, c.prolog);
    try {
      kw::ReadOds(file, c.limits);
      ADD_FAILURE() << c.name << " was read";
    } catch (const kw::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST_F(OdsFileTest, RowsAndColumnsThatOnlyFillTheSheetCostNothing) {
  // As spreadsheet programs end every table: the rest of the sheet as one
  // repeated row of one repeated cell, styled (a fill, a fixed height).
  const fs::path file = Package(
      "filler",
      "<table:table-column table:number-columns-repeated=\"16384\" table:visibility=\"collapse\"/>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"16383\" table:style-name=\"x\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048575\" table:style-name=\"r\"><table:table-cell "
      "table:number-columns-repeated=\"2\" table:style-name=\"x\"/></table:table-row>",
      "",
      "<style:style style:name=\"x\" style:family=\"table-cell\"><style:table-cell-properties "
      "fo:background-color=\"#ffff00\"/></style:style><style:style style:name=\"r\" style:family=\"table-row\">"
      "<style:table-row-properties style:row-height=\"1cm\"/></style:style>");
  // This call uses the default limits, so filler covering a full 1048576 by 16384 sheet must not
  // count as cells.
  const kw::Workbook book = kw::ReadOds(file);
  const kw::Sheet& s = book.sheets[0];
  // Only the one text cell is stored. The 16383 styled empty cells and the repeated rows leave no
  // entries, and the row height on the filler rows is not kept either.
  EXPECT_EQ(s.RowCount(), 1);
  EXPECT_EQ(s.ColCountOf(0), 1);
  EXPECT_EQ(At(s, 0, 0).text, "a");
  EXPECT_TRUE(s.rowHeights.empty());
}

}  // namespace
