/*
 * Tests for the .xls writer, which check a written file from several sides. Most tests build a
 * Workbook in memory, save it with WriteXls into a ScratchFolder, and read it back in one of two
 * ways. The first is xlrd, through the Python script kXlsProbe, whose printed results EXPECT_PROBE
 * compares with the expected text. The second is this library's ReadXls, so every attribute can be
 * compared with what went in. Other tests make a save fail on purpose and require the old file to
 * stay as it was with no extra file left behind; others pick the output format from the file name
 * through WriteWorkbook, drive the grid's export and import helpers, or convert a file with an
 * office suite when one is installed.
 */
#include "workbook/xls_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "grid/sheet_grid.h"
#include "python_probe.h"
#include "workbook/grid_export.h"
#include "workbook/grid_import.h"
#include "workbook/workbook_io.h"
#include "workbook/xls_reader.h"
#include "xls_test_support.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;
using namespace xlstest;
using probe::Check;
using probe::ScratchFolder;

// Names an expression may use:
//   book            the workbook as xlrd opens it (formatting_info=True)
//   value(s, ref)   (type, value) of a cell: ('text', '가'), ('number', 1.5), ...
//   look(s, ref)    the cell's format in the words of Describe() in
//                   xls_test_support.h, from xlrd's XF, FONT, FORMAT and
//                   palette records
//   width(s, col)   (width in 1/256 characters, hidden) of a column, or None
//   height(s, row)  (height in twips, hidden, custom) of a row, or None
//   records()       [(type, length)] of every record of the workbook stream
constexpr const char* kXlsProbe = R"PY(
import sys
try:
    import xlrd
    from xlrd import compdoc
except ImportError:
    sys.exit(77)
sys.stdout.reconfigure(encoding='utf-8')
path, exprs = sys.argv[1], sys.argv[2]
book = xlrd.open_workbook(path, formatting_info=True)
TYPES = {0: 'empty', 1: 'text', 2: 'number', 3: 'date', 4: 'boolean', 5: 'error', 6: 'blank'}
H = ['general', 'left', 'center', 'right', 'fill', 'justify', 'across', 'justify']
V = ['top', 'center', 'bottom', 'justify', 'justify']
LINES = ['none', 'thin', 'medium', 'dashed', 'dotted', 'thick', 'double', 'hair']
def rc(ref):
    col = 0
    i = 0
    while ref[i].isalpha():
        col = col * 26 + ord(ref[i].upper()) - 64
        i += 1
    return int(ref[i:]) - 1, col - 1
def hexrgb(index):
    c = book.colour_map.get(index)
    return None if c is None else '%02X%02X%02X' % c
def value(s, ref):
    r, c = rc(ref)
    cell = book.sheet_by_index(s).cell(r, c)
    v = cell.value
    if cell.ctype == 5:
        v = xlrd.error_text_from_code[v]
    return (TYPES[cell.ctype], v)
def look(s, ref):
    r, c = rc(ref)
    xf = book.xf_list[book.sheet_by_index(s).cell_xf_index(r, c)]
    f = book.font_list[xf.font_index]
    out = []
    if f.weight >= 700: out.append('bold')
    if f.italic: out.append('italic')
    if f.underline_type: out.append('underline')
    if f.struck_out: out.append('strike')
    out.append('font=%s/%g' % (f.name, f.height / 20))
    if f.colour_index != 0x7FFF: out.append('color=%s' % hexrgb(f.colour_index))
    if xf.background.fill_pattern == 1: out.append('fill=%s' % hexrgb(xf.background.pattern_colour_index))
    a = xf.alignment
    if a.hor_align: out.append('h=' + H[a.hor_align])
    if a.vert_align != 2: out.append('v=' + V[a.vert_align])
    if a.text_wrapped: out.append('wrap')
    fmt = book.format_map[xf.format_key].format_str
    if fmt != 'General': out.append('fmt=' + fmt)
    b = xf.border
    sides = [b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style]
    if any(sides):
        colours = [b.left_colour_index, b.right_colour_index, b.top_colour_index, b.bottom_colour_index]
        colour = [c for s, c in zip(sides, colours) if s][0]
        out.append('border=%s/%s' % (','.join(LINES[s] for s in sides), hexrgb(colour) or 'auto'))
    return ' '.join(out)
def width(s, col):
    info = book.sheet_by_index(s).colinfo_map.get(col)
    return None if info is None else (info.width, info.hidden)
def height(s, row):
    info = book.sheet_by_index(s).rowinfo_map.get(row)
    return None if info is None else (info.height, info.hidden, info.height_mismatch)
def records():
    stream = compdoc.CompDoc(open(path, 'rb').read()).get_named_stream('Workbook')
    out, pos = [], 0
    while pos + 4 <= len(stream):
        t = stream[pos] | stream[pos + 1] << 8
        n = stream[pos + 2] | stream[pos + 3] << 8
        if t == 0 and n == 0:
            break
        out.append((t, n))
        pos += 4 + n
    return out
ns = dict(book=book, value=value, look=look, width=width, height=height, records=records, xlrd=xlrd)
for line in open(exprs, encoding='utf-8').read().split('\n'):
    if not line.strip():
        continue
    try:
        print(repr(eval(line, ns)))
    except Exception as e:
        print('ERROR %s: %s' % (type(e).__name__, str(e).replace('\n', ' ')))
)PY";

// The xlrd tests begin with this so they depend on probe::HaveXlrd() finding python3 with xlrd;
// the probe script itself also exits with 77 when xlrd cannot be imported.
#define REQUIRE_XLRD() \
  KESTROVA_REQUIRE_ORACLE(probe::HaveXlrd(), "/usr/bin/python3 with xlrd is needed to read the file back")

// Cell fields go in the order type, style, number, text, as every Cell built in this file shows; a
// text cell keeps 0 as its number and a number cell an empty text.
Cell TextCell(std::string s, std::uint32_t style = 0) { return Cell{CellType::Text, style, 0, std::move(s)}; }
Cell NumberCell(double v, std::uint32_t style = 0) { return Cell{CellType::Number, style, v, {}}; }

// A book that uses every attribute the writer keeps.
Workbook ShowcaseBook() {
  // Both xlrd tests write this same book. Each of the five styles is copied from the default style
  // at index 0, changed, and interned once so cells share it by index.
  Workbook book;
  Style title = book.Styles()[0];
  title.font.bold = true;
  title.font.size = 14;
  title.fill = 0xFFFF00;
  title.hAlign = HAlign::Center;
  title.vAlign = VAlign::Center;
  // Sides in the order left, right, top, bottom, then one colour; the probe reports this as
  // border=thin,thin,thin,double/0000FF.
  title.borders = Borders{BorderStyle::Thin, BorderStyle::Thin, BorderStyle::Thin, BorderStyle::Double, 0x0000FF};
  Style head = book.Styles()[0];
  head.font.bold = true;
  // White font on a dark fill; look() must report fill=123456 exactly, so the writer has to put
  // this colour into its palette rather than use a near standard entry.
  head.font.color = 0xFFFFFF;
  head.fill = 0x123456;  // not in the standard palette
  head.hAlign = HAlign::Center;
  Style date = book.Styles()[0];
  date.numberFormat = "yyyy-mm-dd";
  Style money = book.Styles()[0];
  money.numberFormat = "#,##0.00";
  money.hAlign = HAlign::Right;
  Style note = book.Styles()[0];
  note.wrap = true;
  note.vAlign = VAlign::Top;
  note.font.italic = true;
  note.font.underline = true;
  note.font.strikeOut = true;
  note.font.name = "굴림";
  note.font.size = 9;
  note.font.color = 0xFF0000;

  Sheet& s = book.sheets.emplace_back("점수표");
  const auto t = book.Intern(title), h = book.Intern(head), d = book.Intern(date), m = book.Intern(money),
             n = book.Intern(note);
  // All six cells of rows 0–1 and columns 0–2 get the title style, five of them without a value,
  // so every cell the merge covers already has the block's format.
  s.At(0, 0) = TextCell("소방공무원 채용시험", t);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      if (r + c > 0) s.At(r, c).style = t;
  s.Merge(Range{0, 0, 1, 2});
  s.At(0, 3) = TextCell("필기", t);  // a merged block whose covered cells are not in the model
  // Only D1 exists in the model for D1:E2, yet the checks expect E2 as a blank cell with the title
  // look, so the writer supplies the covered cells itself.
  s.Merge(Range{0, 3, 1, 4});
  const char* heads[] = {"번호", "성명", "점수", "응시일", "비고"};
  for (int c = 0; c < 5; ++c) s.At(2, c) = TextCell(heads[c], h);
  s.At(3, 0) = NumberCell(1);
  s.At(3, 1) = TextCell("김철수");
  s.At(3, 2) = NumberCell(87.5, m);
  // In the 1900 date system this serial is 45062; xlrd reports it as a date only because the
  // cell's format is yyyy-mm-dd.
  s.At(3, 3) = NumberCell(DateSerial(2023, 5, 16, 0, false), d);
  // The note style sets wrap, top alignment, italic, underline, strike-out, another font, 9 points
  // and a red font colour, so one cell covers every font flag.
  s.At(3, 4) = TextCell("줄\n바꿈", n);
  s.At(4, 0) = NumberCell(-123456789.25);
  // A Boolean keeps true as the number 1; xlrd reads it back as ('boolean', 1).
  s.At(4, 1) = Cell{CellType::Boolean, 0, 1, {}};
  s.At(4, 2) = Cell{CellType::Error, 0, 0, "#DIV/0!"};
  // NaN has no form as a stored number; the xlrd check expects D5 to come back as the error #NUM!.
  s.At(4, 3) = NumberCell(std::numeric_limits<double>::quiet_NaN());
  s.At(4, 4) = TextCell("김철수");  // the same text again: one shared string
  // Widths are in characters at 7 pixels each plus 5: 6 gives 47 pixels, and 47*256/7 = 1718.9 is
  // stored as 1719; 20 gives 145 pixels and 5303. Column 5 has no width of its own and is written
  // hidden at the default 8.43, which is 64 pixels and 2341.
  s.colWidths[0] = 6;
  s.colWidths[1] = 20;
  s.hiddenCols[5] = true;
  // Heights in points are stored as twips, 20 a point: 30 becomes 600 and 24.75 becomes 495, both
  // with the custom flag. Row 6 at 0 comes back hidden at the default 300 twips.
  s.rowHeights[0] = 30;
  s.rowHeights[6] = 0;
  s.rowHeights[300] = 24.75;  // a row with a height and no cells
  // A hidden second sheet and an active third one; xlrd must see visibility 1 only on the second
  // and sheet_selected only on the third.
  book.sheets.emplace_back("숨김").hidden = true;
  book.sheets[1].At(0, 0) = TextCell("보이지 않는 시트");
  book.sheets.emplace_back("Summary").At(0, 0) = TextCell("끝");
  book.activeSheet = 2;
  return book;
}

// --- read back with xlrd ---------------------------------------------------------------

TEST(WriteXls, IndependentReaderSeesCellsAndSheets) {
  REQUIRE_XLRD();
  ScratchFolder dir;
  WriteXls(ShowcaseBook(), dir / "book.xls");
  // Each pair is a Python expression for kXlsProbe and the repr it must print. xlrd gives merged
  // cells as half-open (first row, row after last, first column, column after last), so
  // Range{0,0,1,2} becomes (0, 2, 0, 3).
  const std::vector<Check> checks = {
      {"book.sheet_names()", "['점수표', '숨김', 'Summary']"},
      {"[s.visibility for s in book.sheets()]", "[0, 1, 0]"},
      {"[s.sheet_selected for s in book.sheets()]", "[0, 0, 1]"},
      {"book.datemode", "0"},
      {"value(0, 'A1')", "('text', '소방공무원 채용시험')"},
      {"value(0, 'B1')", "('blank', '')"},
      {"value(0, 'A4')", "('number', 1.0)"},
      {"value(0, 'B4')", "('text', '김철수')"},
      {"value(0, 'C4')", "('number', 87.5)"},
      {"value(0, 'D4')", "('date', 45062.0)"},  // xlrd tells dates by their format
      {"value(0, 'E4')", "('text', '줄\\n바꿈')"},
      {"value(0, 'A5')", "('number', -123456789.25)"},
      {"value(0, 'B5')", "('boolean', 1)"},
      {"value(0, 'C5')", "('error', '#DIV/0!')"},
      {"value(0, 'D5')", "('error', '#NUM!')"},
      {"value(0, 'E5')", "('text', '김철수')"},
      {"value(1, 'A1')", "('text', '보이지 않는 시트')"},
      {"sorted(book.sheet_by_index(0).merged_cells)", "[(0, 2, 0, 3), (0, 2, 3, 5)]"},
      {"book.sheet_by_index(0).cell_type(1, 4)", "6"},  // covered cells carry the block's format
  };
  EXPECT_PROBE(kXlsProbe, dir / "book.xls", checks);
}

TEST(WriteXls, IndependentReaderSeesFormats) {
  REQUIRE_XLRD();
  ScratchFolder dir;
  WriteXls(ShowcaseBook(), dir / "book.xls");
  // Every look names the default style's font, because each style began as Styles()[0] and only
  // the note style changes the font.
  const std::string title = "'bold font=맑은 고딕/14 fill=FFFF00 h=center v=center border=thin,thin,thin,double/0000FF'";
  // width() and height() give xlrd's column and row entries, (1/256 characters, hidden) and
  // (twips, hidden, custom flag). Column 2 has no entry, row 3 holds cells at the default 300
  // twips, and defcolwidth 8 is the whole-character default.
  const std::vector<Check> checks = {
      {"look(0, 'A1')", title},
      {"look(0, 'C2')", title},
      {"look(0, 'E2')", title},
      {"look(0, 'A3')", "'bold font=맑은 고딕/11 color=FFFFFF fill=123456 h=center'"},
      {"look(0, 'A4')", "'font=맑은 고딕/11'"},
      {"look(0, 'C4')", "'font=맑은 고딕/11 h=right fmt=#,##0.00'"},
      {"look(0, 'D4')", "'font=맑은 고딕/11 fmt=yyyy-mm-dd'"},
      {"look(0, 'E4')", "'italic underline strike font=굴림/9 color=FF0000 v=top wrap'"},
      {"width(0, 0)", "(1719, 0)"},  // 47 pixels
      {"width(0, 1)", "(5303, 0)"},  // 145 pixels
      {"width(0, 5)", "(2341, 1)"},
      {"width(0, 2)", "None"},
      {"height(0, 0)", "(600, 0, 1)"},
      {"height(0, 6)", "(300, 1, 0)"},
      {"height(0, 300)", "(495, 0, 1)"},
      {"height(0, 3)", "(300, 0, 0)"},
      {"book.sheet_by_index(0).defcolwidth", "8"},
  };
  EXPECT_PROBE(kXlsProbe, dir / "book.xls", checks);
}

TEST(WriteXls, RecordsStayWithinTheirLimits) {
  REQUIRE_XLRD();
  ScratchFolder dir;
  Workbook book;
  Sheet& s = book.sheets.emplace_back("Sheet1");
  // Long texts in both widths, one that ends on a surrogate pair at the record
  // edge, and enough strings for many index buckets.
  std::string hangul, emoji;
  for (int i = 0; i < 6000; ++i) hangul += "가";
  for (int i = 0; i < 5000; ++i) emoji += "\xF0\x9F\x98\x80";  // 😀, two UTF-16 units
  s.At(0, 0) = TextCell(std::string(20000, 'A'));
  s.At(1, 0) = TextCell(hangul);
  s.At(2, 0) = TextCell("x" + emoji);
  // 3000 distinct short strings fill the shared string table well past a single index bucket.
  for (int r = 3; r < 3003; ++r) s.At(r, 0) = TextCell("문자열 " + std::to_string(r));
  // 1500 two-row merges of columns C:D, more ranges than one merged-cells record can hold.
  for (int k = 0; k < 1500; ++k) s.Merge(Range{k * 2, 2, k * 2 + 1, 3});
  WriteXls(book, dir / "long.xls");
  // 8224 is the BIFF8 limit on a record's data. Records of type 0x3C carry the rest of a longer
  // record. 0xE5 records hold merged ranges at 8 bytes each after a 2-byte count: 2 + 1026*8 =
  // 8210 and 2 + 474*8 = 3794.
  const std::vector<Check> checks = {
      {"max(n for t, n in records()) <= 8224", "True"},
      {"len([1 for t, n in records() if t == 0x3C]) > 3", "True"},
      {"book.sheet_by_index(0).cell_value(0, 0) == 'A' * 20000", "True"},
      {"book.sheet_by_index(0).cell_value(1, 0) == '가' * 6000", "True"},
      {"book.sheet_by_index(0).cell_value(2, 0) == 'x' + '\\U0001F600' * 5000", "True"},
      {"book.sheet_by_index(0).cell_value(3002, 0)", "'문자열 3002'"},
      {"len(book.sheet_by_index(0).merged_cells)", "1500"},
      {"[n for t, n in records() if t == 0xE5]", "[8210, 3794]"},  // 1026 + 474 ranges
  };
  EXPECT_PROBE(kXlsProbe, dir / "long.xls", checks);
  // Our own reader must join split texts back, both the two-byte ones and the surrogate pairs, and
  // collect merges from both merged-cells records.
  const Workbook back = ReadXls(dir / "long.xls");
  EXPECT_EQ(back.sheets[0].Find(2, 0)->text, "x" + emoji);
  EXPECT_EQ(back.sheets[0].Find(1, 0)->text, hangul);
  EXPECT_EQ(back.sheets[0].merges.size(), 1500u);
}

TEST(WriteXls, PaletteOfManyColours) {
  REQUIRE_XLRD();
  ScratchFolder dir;
  Workbook book;
  Sheet& s = book.sheets.emplace_back("Sheet1");
  // 70 distinct greys and reds; the standard palette holds few of them.
  std::vector<Rgb> colours;
  // For i below 35 the colours are greys with 7*i in each channel, from 0x000000 to 0xEEEEEE. The
  // rest are reds with (i-34)*7 in the top byte and blue 0x0F, from 0x07000F to 0xF5000F. That
  // makes 70 colours for 56 palette slots.
  for (int i = 0; i < 70; ++i)
    colours.push_back(i < 35 ? static_cast<Rgb>(0x010101 * (i * 7)) : static_cast<Rgb>((i - 34) * 7) << 16 | 0x0F);
  for (int i = 0; i < 70; ++i) {
    Style st = book.Styles()[0];
    st.fill = colours[static_cast<std::size_t>(i)];
    // The probe reads cell_xf_index for each row, so these empty cells must still be written with
    // their style.
    s.At(i, 0) = Cell{CellType::Empty, book.Intern(st), 0, {}};
  }
  WriteXls(book, dir / "colours.xls");
  // Every fill comes out as its own colour or, past 56 colours, as the
  // palette entry nearest to it.
  std::string wanted = "[";
  // A Python list of (r, g, b) tuples, one per row in row order; for example 0x07000F becomes
  // (7,0,15).
  for (Rgb c : colours)
    wanted += "(" + std::to_string(c >> 16) + "," + std::to_string((c >> 8) & 0xFF) + "," + std::to_string(c & 0xFF) + "),";
  wanted += "]";
  const std::string nearest =
      "all(d(book.colour_map[book.xf_list[book.sheet_by_index(0).cell_xf_index(r, 0)].background.pattern_colour_index], "
      "want) == min(d(book.colour_map[i], want) for i in range(8, 64)) for r, want in enumerate(" + wanted + "))";
  const std::vector<Check> checks = {
      {"[d := lambda a, b: sum((x - y) ** 2 for x, y in zip(a, b))] and " + nearest, "True"},
  };
  EXPECT_PROBE(kXlsProbe, dir / "colours.xls", checks);
  // Counts the fills that our reader returns unchanged from the written colours.
  std::size_t exact = 0;
  const Workbook back = ReadXls(dir / "colours.xls");
  for (std::size_t i = 0; i < colours.size(); ++i)
    if (back.StyleOf(*back.sheets[0].Find(static_cast<int>(i), 0)).fill == colours[i]) ++exact;
  EXPECT_GE(exact, 56u);  // all the entries there are hold a colour used
}

// --- round trip through our own reader ------------------------------------------------------

TEST(WriteXls, RoundTripKeepsEveryAttributeWritten) {
  ScratchFolder dir;
  Workbook book;
  // A 1904 date system and a default style with a half-point size; both must survive the round
  // trip.
  book.date1904 = true;
  Style plain = book.Styles()[0];
  plain.font.name = "바탕";
  plain.font.size = 10.5;
  book.SetDefaultStyle(plain);
  // Each case changes one copy of the default style and fills column B of its own row, so row i
  // holds case i. The numbers include 536870911 and -536870912, the ends of a 30-bit integer, and
  // 12.34 and 5368709.13, which are whole after multiplying by 100, the second just past that
  // 30-bit range.
  struct Case {
    std::function<void(Style&)> change;
    Cell value;
  };
  const std::vector<Case> cases = {
      {[](Style&) {}, TextCell("보통")},
      {[](Style& s) { s.font.bold = true; }, TextCell("굵게")},
      {[](Style& s) { s.font.italic = s.font.underline = s.font.strikeOut = true; }, TextCell("")},
      {[](Style& s) { s.font.name = "Courier New", s.font.size = 20.25; }, NumberCell(0.1)},
      {[](Style& s) { s.font.color = 0x000000; }, NumberCell(-0.5)},
      {[](Style& s) { s.font.color = 0x336699; }, NumberCell(1e300)},
      {[](Style& s) { s.fill = 0xFFFFFF; }, NumberCell(123456789012345.0)},
      {[](Style& s) { s.fill = 0xABCDEF; }, NumberCell(536870911)},
      {[](Style& s) { s.hAlign = HAlign::Left, s.vAlign = VAlign::Top; }, NumberCell(-536870912)},
      {[](Style& s) { s.hAlign = HAlign::Center, s.vAlign = VAlign::Center; }, NumberCell(1.0 / 3)},
      {[](Style& s) { s.hAlign = HAlign::Right; }, NumberCell(-1e-300)},
      {[](Style& s) { s.hAlign = HAlign::Fill, s.vAlign = VAlign::Justify; }, NumberCell(12.34)},
      {[](Style& s) { s.hAlign = HAlign::Justify, s.wrap = true; }, NumberCell(5368709.13)},
      {[](Style& s) { s.hAlign = HAlign::CenterAcross; }, Cell{CellType::Boolean, 0, 0, {}}},
      {[](Style& s) { s.numberFormat = "0.00"; }, Cell{CellType::Error, 0, 0, "#N/A"}},
      {[](Style& s) { s.numberFormat = "@"; }, TextCell("00123")},
      {[](Style& s) { s.numberFormat = "yyyy\"년\" mm\"월\" dd\"일\""; }, NumberCell(45000)},
      {[](Style& s) { s.numberFormat = "[h]:mm:ss"; }, NumberCell(1.75)},
      {[](Style& s) { s.borders = {BorderStyle::Thin, BorderStyle::Medium, BorderStyle::Thick, BorderStyle::Dashed, {}}; },
       TextCell("선")},
      {[](Style& s) { s.borders = {BorderStyle::Dotted, BorderStyle::Double, BorderStyle::Hair, BorderStyle::None, 0xC0C0C0}; },
       TextCell("😀 emoji")},
      {[](Style&) {}, Cell{CellType::Error, 0, 0, "#SPILL!"}},  // an error the format has no code for: a text
  };
  // Room for both sheets up front keeps the reference s valid when the second sheet is added; s is
  // used after that, and a reallocation would leave it dangling.
  book.sheets.reserve(2);
  Sheet& s = book.sheets.emplace_back("왕복");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Style st = book.Styles()[0];
    cases[i].change(st);
    Cell c = cases[i].value;
    c.style = book.Intern(st);
    s.At(static_cast<int>(i), 1) = c;
  }
  // Range{0,3,2,5} merges D1:F3 beside the cases.
  s.Merge(Range{0, 3, 2, 5});
  // Widths run from 0.5 to 255 characters. Column 2 is hidden without a width; the reader gives it
  // the default 8.43, hence the extra entry expected below.
  s.colWidths = {{0, 0.5}, {1, 30}, {4, 255}};
  s.hiddenCols = {{2, true}};
  // Row heights of 0, 409 and 0.75 points, plus row 65535, the last row the format has.
  s.rowHeights = {{0, 0}, {1, 409}, {2, 0.75}, {65535, 20}};
  s.defaultRowHeight = 13.5;
  book.sheets.emplace_back("둘째").hidden = true;
  book.activeSheet = 0;

  WriteXls(book, dir / "round.xls");
  const Workbook back = ReadXls(dir / "round.xls");
  EXPECT_TRUE(back.date1904);
  EXPECT_EQ(back.activeSheet, 0);
  ASSERT_EQ(back.sheets.size(), 2u);
  EXPECT_EQ(back.sheets[0].name, "왕복");
  EXPECT_TRUE(back.sheets[1].hidden);
  EXPECT_EQ(back.Styles()[0], book.Styles()[0]);
  const Sheet& b = back.sheets[0];
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Cell& want = *s.Find(static_cast<int>(i), 1);
    const Cell* got = b.Find(static_cast<int>(i), 1);
    ASSERT_NE(got, nullptr) << i;
    // #SPILL! has no error code in the format, so it is stored as text with the same letters; only
    // its type changes.
    const bool unknownError = want.type == CellType::Error && want.text == "#SPILL!";
    EXPECT_EQ(got->type, unknownError ? CellType::Text : want.type) << i;
    EXPECT_EQ(got->text, want.text) << i;
    EXPECT_EQ(got->number, want.number) << i;
    // Describe comes first so a mismatch prints readable words; the full equality after it catches
    // anything Describe leaves out.
    EXPECT_EQ(Describe(back.StyleOf(*got)), Describe(book.StyleOf(want))) << i;
    EXPECT_TRUE(back.StyleOf(*got) == book.StyleOf(want)) << i;
  }
  EXPECT_EQ(b.merges, s.merges);
  EXPECT_EQ(b.colWidths, (std::map<int, double>{{0, 0.5}, {1, 30}, {2, 8.43}, {4, 255}}));
  EXPECT_EQ(b.hiddenCols, s.hiddenCols);
  EXPECT_EQ(b.rowHeights, s.rowHeights);
  EXPECT_EQ(b.defaultRowHeight, 13.5);
  EXPECT_NEAR(b.defaultColWidth, 8.43, 1e-9);
}

TEST(WriteXls, DefaultColumnWidthOtherThanTheStandard) {
  ScratchFolder dir;
  Workbook book;
  Sheet& s = book.sheets.emplace_back("Sheet1");
  // Every column without a width of its own, checked at 0, 2, 4, 100 and the last one, 255, must
  // come back as 12, and column 3 must keep its 5.
  s.defaultColWidth = 12;  // 89 pixels
  s.colWidths[3] = 5;
  WriteXls(book, dir / "w.xls");
  const Workbook back = ReadXls(dir / "w.xls");
  const Sheet& b = back.sheets[0];
  for (int c : {0, 2, 4, 100, 255}) EXPECT_EQ(b.colWidths.at(c), 12) << c;
  EXPECT_EQ(b.colWidths.at(3), 5);
}

TEST(WriteXls, LimitsOfTheFormatAreRefusedBeforeWriting) {
  ScratchFolder dir;
  struct Case {
    std::string name;
    std::function<void(Workbook&)> make;
    std::string message;
  };
  // Each case names what it breaks, how, and a piece of the message WorkbookError must carry. A
  // styled cell with no value at row 70000 is refused as well as a value; so is a merge reaching
  // column 260. "SHEET1" beside "Sheet1" is refused, so names are compared without case.
  const std::vector<Case> cases = {
      {"a row beyond 65,536", [](Workbook& b) { b.sheets[0].At(65536, 0) = TextCell("x"); },
       "XLS 형식에는 65,536행 × 256열까지만 저장할 수 있습니다"},
      {"a column beyond 256", [](Workbook& b) { b.sheets[0].At(0, 256) = NumberCell(1); },
       "XLS 형식에는 65,536행 × 256열까지만 저장할 수 있습니다"},
      {"a styled cell beyond", [&](Workbook& b) {
         Style st = b.Styles()[0];
         st.font.bold = true;
         b.sheets[0].At(70000, 3).style = b.Intern(st);
       },
       "65,536행 × 256열"},
      {"a merged area beyond", [](Workbook& b) { b.sheets[0].Merge(Range{0, 250, 1, 260}); }, "65,536행 × 256열"},
      {"no sheets", [](Workbook& b) { b.sheets.clear(); }, "저장할 시트가 없습니다"},
      {"a bad sheet name", [](Workbook& b) { b.sheets[0].name = "a/b"; }, "시트 이름으로 쓸 수 없습니다"},
      {"a duplicate sheet name", [](Workbook& b) { b.sheets.emplace_back("SHEET1"); }, "시트 이름으로 쓸 수 없습니다"},
  };
  // Every case starts from a fresh valid book saved once, so the target exists. After the failing
  // save its bytes must be unchanged, and the folder must still hold only that one file.
  for (const auto& c : cases) {
    Workbook book;
    book.sheets.emplace_back("Sheet1").At(0, 0) = TextCell("old");
    const fs::path target = dir / "target.xls";
    WriteXls(book, target);
    const std::string before = ReadFile(target);
    c.make(book);
    // Stays "(no error)" when nothing throws, so the find below fails and the failure text says
    // so.
    std::string message = "(no error)";
    try {
      WriteXls(book, target);
    } catch (const WorkbookError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(ReadFile(target), before) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1) << c.name;
  }
  // The largest sheet the format holds is fine.
  Workbook edge;
  // Row 65535, column 255 is the last cell the format holds; it must save and read back.
  edge.sheets.emplace_back("Sheet1").At(65535, 255) = TextCell("끝");
  WriteXls(edge, dir / "edge.xls");
  EXPECT_EQ(ReadXls(dir / "edge.xls").sheets[0].Find(65535, 255)->text, "끝");
}

TEST(WriteXls, ATargetThatCannotBeReplacedLeavesNoTemporaryFile) {
  ScratchFolder dir;
  // A non-empty directory under the target's name cannot be replaced by a file, and a target in a
  // missing folder cannot be created. After both throws the scratch folder must hold only
  // folder.xls.
  fs::create_directory(dir / "folder.xls");
  fs::create_directory(dir / "folder.xls" / "inside");
  Workbook book;
  book.sheets.emplace_back("Sheet1").At(0, 0) = TextCell("x");
  EXPECT_THROW(WriteXls(book, dir / "folder.xls"), WorkbookError);
  EXPECT_THROW(WriteXls(book, dir / "missing" / "a.xls"), WorkbookError);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(WriteXls, AFailedSaveLeavesTheOldFile) {
  // A folder with mode 0500 stops any file from being created in it, so the second save must fail;
  // the superuser is not stopped by the mode, hence the skip.
  if (::geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop the superuser";
  ScratchFolder dir;
  Workbook book;
  book.sheets.emplace_back("Sheet1").At(0, 0) = TextCell("old");
  const fs::path target = dir / "keep.xls";
  WriteXls(book, target);
  const std::string before = ReadFile(target);
  ::chmod(dir.Path().c_str(), 0500);
  // The mode is changed only after the first save, so only replacing the file is blocked.
  book.sheets[0].At(0, 0) = TextCell("new");
  EXPECT_THROW(WriteXls(book, target), WorkbookError);
  ::chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ(ReadFile(target), before);
}

// --- choosing the writer by name; the grid's helpers ---------------------------------------

TEST(WriteWorkbook, FormatFollowsTheLowerCasedName) {
  ScratchFolder dir;
  Workbook book;
  book.sheets.emplace_back("Sheet1").At(0, 0) = TextCell("값");
  struct Case {
    std::string name, startsWith;
  };
  // The expected heads: a name containing .xlsx anywhere starts with PK; one containing .html
  // gives HTML even with .xlsx after it. Anything else, including no extension, .csv and .xlsm,
  // gets the same head as a.xls. Upper case makes no difference.
  const std::vector<Case> cases = {
      {"a.xls", "\xD0\xCF\x11\xE0"}, {"a.XLSX", "PK"},        {"a.xlsx.bak", "PK"},
      {"a.Html", "<"},               {"a.html.xlsx", "<"},    {"a", "\xD0\xCF\x11\xE0"},
      {"a.csv", "\xD0\xCF\x11\xE0"}, {"a.xlsm", "\xD0\xCF\x11\xE0"},
  };
  for (const auto& c : cases) {
    WriteWorkbook(book, dir / c.name);
    const std::string head = ReadFile(dir / c.name).substr(0, c.startsWith.size());
    // For HTML the check is only that a <table tag appears.
    if (c.startsWith == "<")
      EXPECT_NE(ReadFile(dir / c.name).find("<table"), std::string::npos) << c.name;
    else
      EXPECT_EQ(head, c.startsWith) << c.name;
  }
}

TEST(WriteWorkbook, GridExportAndImportThroughXls) {
  ScratchFolder dir;
  grid::SheetGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  grid.SetCells(0, 0, "이름");
  grid.SetCells(1, 0, "점수");
  grid.SetCells(0, 1, "홍길동");
  grid.SetCells(1, 1, "95.5");
  grid.SetCells(2, 2, "끝");
  GridExportOptions options;
  // The check on Find(1,1) below expects the text "95.5" to be exported as a number cell.
  options.cellFormats = true;
  const fs::path file = dir / "grid.xls";
  XLSExport(grid, file, "성적", options);
  EXPECT_EQ(ReadFile(file).substr(0, 4), "\xD0\xCF\x11\xE0");
  // A second export keeps the first sheet and adds another.
  XLSExport(grid, file, "사본", options);
  const Workbook book = ReadWorkbook(file);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name, "성적");
  EXPECT_EQ(book.sheets[1].name, "사본");
  EXPECT_EQ(book.sheets[0].Find(1, 1)->type, CellType::Number);

  grid::SheetGrid back;
  // Sheet index 1 is the copy from the second export.
  XLSImport(back, file, 1, GridImportOptions{});
  EXPECT_EQ(back.Cells(0, 1), "홍길동");
  EXPECT_EQ(back.Cells(1, 1), "95.5");
  EXPECT_EQ(back.Cells(2, 2), "끝");
  grid::SheetGrid loaded;
  LoadFromXLS(loaded, file);  // the active sheet: the one written last
  EXPECT_EQ(loaded.Cells(0, 0), "이름");
  EXPECT_EQ(loaded.ColCount(), 3);
}

// --- an office suite, where one is installed ------------------------------------------------

TEST(WriteXls, OfficeSuiteConvertsItToCsv) {
  // When several candidates are executable, the last one found is used.
  const char* candidates[] = {"/usr/bin/soffice", "/usr/bin/libreoffice", "/usr/local/bin/soffice"};
  std::string office;
  for (const char* c : candidates)
    if (::access(c, X_OK) == 0) office = c;
  if (office.empty()) GTEST_SKIP() << "no office suite installed";
  ScratchFolder dir;
  Workbook book;
  Sheet& s = book.sheets.emplace_back("시트");
  s.At(0, 0) = TextCell("소방공무원 채용시험");
  s.At(1, 0) = NumberCell(87.5);
  WriteXls(book, dir / "book.xls");
  // A profile folder inside the scratch folder keeps the conversion apart from any user's own
  // settings. Output is discarded; only the exit status and the book.csv made beside the input are
  // checked.
  const std::string command = office + " --headless -env:UserInstallation=file://" + (dir / "profile").string() +
                              " --convert-to csv --outdir " + dir.Path().string() + " " + (dir / "book.xls").string() +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string csv = ReadFile(dir / "book.csv");
  EXPECT_NE(csv.find("소방공무원 채용시험"), std::string::npos) << csv;
  EXPECT_NE(csv.find("87.5"), std::string::npos) << csv;
}

}  // namespace
}  // namespace kestrova::workbook
