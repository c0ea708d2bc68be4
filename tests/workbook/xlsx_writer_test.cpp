/*
 * Tests the XLSX writer by building Workbook models in memory, writing them into scratch folders
 * and reading the result back through a Python openpyxl probe. The probe evaluates each Check
 * expression against the written file and compares it with the expected text. Helpers build a
 * small uncompressed PNG in memory and read or write raw files, so picture placement and
 * ReadImageInfo can be tested without image files. Other tests cover the sheet-name rules and the
 * failure paths: invalid models, unwritable targets, a small file-size limit and a read-only
 * folder. Each failure path expects a WorkbookError with the old target left as it was, and most
 * also expect no leftover files.
 */
#include "workbook/xlsx_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "python_probe.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;
using probe::Check;
using probe::kXlsxProbe;
using probe::ScratchFolder;

// Guards the tests that read the written workbook back with openpyxl, passing the availability
// check and its message to KESTROVA_REQUIRE_ORACLE.
#define REQUIRE_OPENPYXL() \
  KESTROVA_REQUIRE_ORACLE(probe::HaveOpenpyxl(), "/usr/bin/python3 with openpyxl is needed to read the file back")

// Returns the whole file as raw bytes, with no newline translation because the stream is binary; a
// file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file's contents with exactly these bytes, creating the file if needed.
void WriteAll(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Files in the folder other than the ones named (temporary files left behind).
std::vector<std::string> Leftovers(const fs::path& folder, const std::vector<std::string>& expected) {
  // Each directory entry whose file name is not in the expected list counts as a leftover, so an
  // empty result means the writer left no temporary files behind.
  std::vector<std::string> extra;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
  }
  return extra;
}

// --- a small PNG, stored without compression --------------------------------------

std::uint32_t Crc32(std::string_view data) {
  // Standard CRC-32 computed bit by bit: 0u - (crc & 1u) is all ones when the low bit is set, so
  // the polynomial is XORed in only for those bits.
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char ch : data) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends v most significant byte first, so 0x0102 becomes 00 00 01 02, the byte order PNG uses
// for lengths and sizes.
void PutBe32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// A PNG chunk is its data length, then the type and data, then a CRC over the type and data only
// (not over the length).
void Chunk(std::string& png, std::string_view type, const std::string& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + data;
  png += body;
  PutBe32(png, Crc32(body));
}

// A width x height RGB picture; dpi > 0 adds a resolution chunk.
std::string MakePng(int width, int height, int dpi = 0) {
  // Builds the PNG signature, then IHDR, an optional pHYs chunk, a single IDAT chunk and IEND, in
  // that order.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBe32(ihdr, static_cast<std::uint32_t>(width));
  PutBe32(ihdr, static_cast<std::uint32_t>(height));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  Chunk(png, "IHDR", ihdr);
  if (dpi > 0) {
    std::string phys;
    // Converts dots per inch to pixels per metre, rounded: 192 / 0.0254 = 7559.06, giving 7559,
    // which reads back as about 191.999 dpi.
    const auto ppm = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    PutBe32(phys, ppm);
    PutBe32(phys, ppm);
    // Ends the pHYs data with its unit byte, after the same density has been written for x and y.
    phys += '\x01';
    Chunk(png, "pHYs", phys);
  }
  std::string raw;
  // Each scanline is a filter byte followed by three bytes per pixel, so a 40-pixel row takes 1 +
  // 120 = 121 bytes.
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    // The cast lets x * 5 and y * 9 wrap into a byte, which gives the picture varied pixel values
    // without any bounds checks.
    for (int x = 0; x < width; ++x) raw += std::string{static_cast<char>(x * 5), static_cast<char>(y * 9), '\x40'};
  }
  // Wraps the scanlines in a zlib stream holding one uncompressed deflate block, so the test needs
  // no compression library.
  std::string z("\x78\x01", 2);
  z += '\x01';  // final stored block (the test pictures stay below 64 KB)
  // A stored block gives its length in 16 bits, followed by that length's ones' complement, both
  // low byte first. A 40x30 picture needs 30 * 121 = 3630 bytes; anything over 65535 would be cut
  // by this cast.
  const auto len = static_cast<std::uint16_t>(raw.size());
  z += static_cast<char>(len & 0xFF);
  z += static_cast<char>(len >> 8);
  z += static_cast<char>(~len & 0xFF);
  z += static_cast<char>((~len >> 8) & 0xFF);
  z += raw;
  // Adler-32 of the uncompressed data, which the zlib stream carries after the deflate block;
  // 65521 is the Adler-32 modulus.
  std::uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  // Packs the two sums as b in the high half and a in the low half, written big-endian.
  PutBe32(z, b << 16 | a);
  Chunk(png, "IDAT", z);
  // IEND has no data, so its length field is 0 and its CRC covers only the four type letters.
  Chunk(png, "IEND", "");
  return png;
}

// Copies the book's first style so that a test can change a few fields and intern the result as a
// new cell style.
Style Plain(Workbook& book) { return book.Styles()[0]; }

// --- sheets -----------------------------------------------------------------------

TEST(WriteXlsx, SheetsKeepOrderNamesAndHiddenState) {
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook book;
  // Non-ASCII names check that sheet names pass through the file unchanged, and the hidden middle
  // sheet checks that order is kept around it.
  book.sheets = {Sheet("점수"), Sheet("숨김"), Sheet("Summary")};
  book.sheets[1].hidden = true;
  book.activeSheet = 2;
  // Each sheet's A1 holds its own name, so reading A1 of the hidden sheet shows that hidden sheets
  // are still written with their cells.
  for (auto& s : book.sheets) s.At(0, 0) = Cell{CellType::Text, 0, 0, s.name};
  WriteXlsx(book, dir / "book.xlsx");
  const std::vector<Check> checks = {
      {"wb.sheetnames", "['점수', '숨김', 'Summary']"},
      {"[ws.sheet_state for ws in wb.worksheets]", "['visible', 'hidden', 'visible']"},
      {"wb.active.title", "'Summary'"},
      {"wb['숨김']['A1'].value", "'숨김'"},
  };
  EXPECT_PROBE(kXlsxProbe, dir / "book.xlsx", checks);
}

// A workbook must show one sheet, and the active sheet must be shown.
TEST(WriteXlsx, ActiveSheetIsAlwaysVisible) {
  REQUIRE_OPENPYXL();
  struct Case {
    std::vector<bool> hidden;
    int active;
    std::string states, activeTitle;
  };
  const std::vector<Case> cases = {
      {{false, false, false}, 1, "['visible', 'visible', 'visible']", "'S1'"},
      {{true, false, false}, 0, "['hidden', 'visible', 'visible']", "'S1'"},  // hidden active: first shown one
      {{true, true, false}, 7, "['hidden', 'hidden', 'visible']", "'S2'"},    // out of range: as sheet 0
      {{true, true, true}, 1, "['hidden', 'visible', 'hidden']", "'S1'"},     // all hidden: the active one shows
  };
  // Each case writes into a fresh folder and book, so the results of one case cannot affect the
  // next.
  for (const auto& c : cases) {
    ScratchFolder dir;
    Workbook book;
    book.sheets = {Sheet("S0"), Sheet("S1"), Sheet("S2")};
    for (std::size_t i = 0; i < 3; ++i) book.sheets[i].hidden = c.hidden[i];
    book.activeSheet = c.active;
    WriteXlsx(book, dir / "b.xlsx");
    const std::vector<Check> checks = {{"[ws.sheet_state for ws in wb.worksheets]", c.states},
                                       {"wb.active.title", c.activeTitle}};
    SCOPED_TRACE("active " + std::to_string(c.active));
    EXPECT_PROBE(kXlsxProbe, dir / "b.xlsx", checks);
  }
}

// --- cell values ------------------------------------------------------------------

TEST(WriteXlsx, CellValuesKeepTheirTypes) {
  // One cell per kind of value and per edge case; the checks below give the value openpyxl reads
  // back for each one.
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook book;
  book.sheets = {Sheet("값")};
  Sheet& s = book.sheets[0];
  s.At(0, 0) = Cell{CellType::Text, 0, 0, "홍길동"};
  s.At(0, 1) = Cell{CellType::Number, 0, 87.5, ""};
  s.At(0, 2) = Cell{CellType::Number, 0, -1234567890123.0, ""};
  s.At(0, 3) = Cell{CellType::Boolean, 0, 1, ""};
  s.At(0, 4) = Cell{CellType::Boolean, 0, 0, ""};
  s.At(0, 5) = Cell{CellType::Error, 0, 0, "#N/A"};
  s.At(1, 0) = Cell{CellType::Text, 0, 0, "  앞뒤 공백  "};
  s.At(1, 1) = Cell{CellType::Text, 0, 0, "첫 줄\n둘째 줄"};
  s.At(1, 2) = Cell{CellType::Text, 0, 0, "0012"};  // a text stays a text
  // A NaN number is expected back as the error text '#NUM!', not as a number.
  s.At(1, 3) = Cell{CellType::Number, 0, std::numeric_limits<double>::quiet_NaN(), ""};
  s.At(1, 4) = Cell{CellType::Text, 0, 0, "a\xFF" "b"};  // not UTF-8
  // 40000 characters is more than a cell holds, so the check expects the text cut to 32767
  // characters.
  s.At(2, 0) = Cell{CellType::Text, 0, 0, std::string(40000, 'x')};
  s.At(2, 1) = Cell{CellType::Text, 0, 0, "<&>\"'"};
  // Numbers come back as the same double, written plainly where a
  // spreadsheet shows plain digits.
  s.At(3, 0) = Cell{CellType::Number, 0, 0.1 + 0.2, ""};
  s.At(3, 1) = Cell{CellType::Number, 0, std::numeric_limits<double>::max(), ""};
  s.At(3, 2) = Cell{CellType::Number, 0, 123456789012345678.0, ""};
  s.At(3, 3) = Cell{CellType::Number, 0, 100000, ""};
  s.At(3, 4) = Cell{CellType::Number, 0, 1e-5, ""};
  // Negative zero is expected back as plain 0.
  s.At(3, 5) = Cell{CellType::Number, 0, -0.0, ""};
  WriteXlsx(book, dir / "v.xlsx");
  // Values are compared as Python reprs, so 1e-5 appears as '1e-05', and the quote and newline
  // escapes are doubled for the C++ string.
  const std::vector<Check> checks = {
      {"wb['값']['A1'].value", "'홍길동'"},
      {"wb['값']['B1'].value", "87.5"},
      {"wb['값']['C1'].value", "-1234567890123"},
      {"wb['값']['D1'].value", "True"},
      {"wb['값']['E1'].value", "False"},
      {"wb['값']['F1'].value", "'#N/A'"},
      {"wb['값']['A2'].value", "'  앞뒤 공백  '"},
      {"wb['값']['B2'].value", "'첫 줄\\n둘째 줄'"},
      {"wb['값']['C2'].value", "'0012'"},
      {"wb['값']['D2'].value", "'#NUM!'"},
      {"wb['값']['E2'].value", "'a\uFFFDb'"},
      {"len(wb['값']['A3'].value)", "32767"},  // the most a cell holds
      {"wb['값']['B3'].value", "'<&>\"\\''"},
      {"wb['값']['A4'].value", "0.30000000000000004"},
      {"wb['값']['B4'].value", "1.7976931348623157e+308"},
      {"wb['값']['C4'].value", "1.2345678901234568e+17"},
      {"wb['값']['D4'].value", "100000"},
      {"wb['값']['E4'].value", "1e-05"},
      {"wb['값']['F4'].value", "0"},
      {"wb['값'].max_row, wb['값'].max_column", "(4, 6)"},
  };
  EXPECT_PROBE(kXlsxProbe, dir / "v.xlsx", checks);
}

// The file is written in the 1900 date system; a 1904 book's dates keep
// their day, other numbers their value.
TEST(WriteXlsx, DatesOfA1904BookKeepTheirDay) {
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook book;
  book.date1904 = true;
  book.sheets = {Sheet("날짜")};
  // A date-formatted cell holding serial 0 is 1904-01-01 in the 1904 system. Since the file uses
  // the 1900 system, it must read back as that same day.
  Style date = book.Styles()[0];
  date.numberFormat = "yyyy-mm-dd";
  book.sheets[0].At(0, 0) = Cell{CellType::Number, book.Intern(date), 0, ""};
  // B1 has the plain style, so it is treated as a number rather than a date and must stay exactly
  // 5.
  book.sheets[0].At(0, 1) = Cell{CellType::Number, 0, 5, ""};
  WriteXlsx(book, dir / "d.xlsx");
  const std::vector<Check> checks = {{"wb.active['A1'].value", "datetime.datetime(1904, 1, 1, 0, 0)"},
                                     {"wb.active['B1'].value", "5"}};
  EXPECT_PROBE(kXlsxProbe, dir / "d.xlsx", checks);
}

// --- formats ----------------------------------------------------------------------

TEST(WriteXlsx, StylesBecomeCellFormats) {
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook book;
  book.sheets = {Sheet("서식")};
  Sheet& s = book.sheets[0];
  // Parses an A1-style reference into a row and column, interns the style, and stores the cell
  // there with the interned style index. ASSERT_TRUE inside the lambda only returns from the
  // lambda.
  auto put = [&](const char* ref, const Style& style, Cell cell) {
    int r, c;
    ASSERT_TRUE(ParseCellName(ref, r, c));
    cell.style = book.Intern(style);
    s.At(r, c) = cell;
  };
  const Cell text{CellType::Text, 0, 0, "가나다"};
  const Cell number{CellType::Number, 0, 7, ""};

  Style font = Plain(book);
  // The four flags are expected back as bold, italic, single underline and strikethrough; the
  // colour is expected back with an FF alpha prefix, as 'FFFF0000'.
  font.font = Font{"굴림체", 14, true, true, true, true, 0xFF0000};
  put("A1", font, text);

  Style black = Plain(book);
  // An all-zero RGB value must still be written as a colour and read back as 'FF000000'.
  black.font.color = 0x000000;  // black must not read as "no colour"
  put("B1", black, text);

  Style fill = Plain(book);
  fill.fill = 0xF0F0F0;
  fill.hAlign = HAlign::Center;
  fill.vAlign = VAlign::Center;
  fill.wrap = true;
  put("C1", fill, text);

  Style right = Plain(book);
  right.hAlign = HAlign::Right;
  right.vAlign = VAlign::Top;
  right.numberFormat = "@";
  put("D1", right, number);

  Style decimals = Plain(book);
  decimals.numberFormat = "#,##0.00";
  put("E1", decimals, number);

  Style lines = Plain(book);
  // The four line styles map to left, right, top and bottom in that order, and the last value is
  // the line colour checked on the left edge.
  lines.borders = Borders{BorderStyle::Thin, BorderStyle::Medium, BorderStyle::Double, BorderStyle::Dashed, 0x0000FF};
  put("F1", lines, text);

  // The unchanged first style must give the model's default font, expected as '맑은 고딕' at 11
  // points, and no fill.
  put("G1", Plain(book), text);  // the model's default font, not the library's
  WriteXlsx(book, dir / "f.xlsx");

  const std::string ws = "wb['서식']";
  const std::vector<Check> checks = {
      {ws + "['A1'].font.name", "'굴림체'"},
      {ws + "['A1'].font.sz", "14.0"},
      {"(lambda f: (f.b, f.i, f.u, f.strike))(" + ws + "['A1'].font)", "(True, True, 'single', True)"},
      {ws + "['A1'].font.color.rgb", "'FFFF0000'"},
      {ws + "['B1'].font.color.rgb", "'FF000000'"},
      {ws + "['C1'].fill.fill_type", "'solid'"},
      {ws + "['C1'].fill.fgColor.rgb", "'FFF0F0F0'"},
      {"(lambda a: (a.horizontal, a.vertical, a.wrap_text))(" + ws + "['C1'].alignment)", "('center', 'center', True)"},
      {"(lambda a: (a.horizontal, a.vertical))(" + ws + "['D1'].alignment)", "('right', 'top')"},
      {ws + "['D1'].number_format", "'@'"},
      {ws + "['E1'].number_format", "'#,##0.00'"},
      {"(lambda b: (b.left.style, b.right.style, b.top.style, b.bottom.style))(" + ws + "['F1'].border)",
       "('thin', 'medium', 'double', 'dashed')"},
      {ws + "['F1'].border.left.color.rgb", "'FF0000FF'"},
      {"(" + ws + "['G1'].font.name, " + ws + "['G1'].font.sz)", "('맑은 고딕', 11.0)"},
      {ws + "['G1'].fill.fill_type", "None"},
  };
  EXPECT_PROBE(kXlsxProbe, dir / "f.xlsx", checks);
}

// Merged areas over several rows, within one row, and reaching past the
// cells the sheet holds must all keep every cell's lines.
TEST(WriteXlsx, MergedAreasKeepEveryCellsFormat) {
  REQUIRE_OPENPYXL();
  struct Case {
    std::string name;
    // A Range is firstRow, firstCol, lastRow, lastCol, all zero-based; {1, 1, 2, 3} becomes B2:D3.
    std::vector<Range> merges;  // the first holds a text, the second a number
    std::vector<std::string> coveredCells;
    std::string ranges;
  };
  const std::vector<Case> cases = {
      {"over several rows", {{1, 1, 2, 3}, {4, 0, 6, 0}}, {"C2", "D2", "B3", "C3", "A6", "A7"}, "['A5:A7', 'B2:D3']"},
      {"within rows", {{1, 1, 1, 3}, {4, 0, 4, 2}}, {"C2", "D2", "B5", "C5"}, "['A5:C5', 'B2:D2']"},
      // E2 and F2 are no cells of the sheet: they take the top-left look.
      {"past the stored cells",
       {{1, 2, 2, 5}, {4, 0, 6, 0}},
       {"D2", "E2", "F2", "C3", "D3", "F3", "A6", "A7"},
       "['A5:A7', 'C2:F3']"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    Workbook book;
    book.sheets = {Sheet("병합")};
    Sheet& s = book.sheets[0];
    const Range& text = c.merges[0];
    const Range& number = c.merges[1];
    // The cell right of the text's top-left corner also gets a value, which the checks expect to
    // be blank after merging.
    s.At(text.firstRow, text.firstCol) = Cell{CellType::Text, 0, 0, "합격자"};
    s.At(text.firstRow, text.firstCol + 1) = Cell{CellType::Text, 0, 0, "가려지는 값"};
    s.At(number.firstRow, number.firstCol) = Cell{CellType::Number, 0, 42, ""};
    for (const Range& m : c.merges) s.Merge(m);
    // Lines on every cell of the sheet's used area, as "셀 선그리기" does.
    book.FormatRange(s, Range{0, 0, 6, 3}, [](Style& st) {
      st.borders.left = st.borders.right = st.borders.top = st.borders.bottom = BorderStyle::Thin;
    });
    // A covered cell with a look of its own keeps it.
    book.FormatRange(s, Range{text.lastRow, text.lastCol, text.lastRow, text.lastCol},
                     [](Style& st) { st.borders.bottom = BorderStyle::Thick; });
    WriteXlsx(book, dir / "m.xlsx");

    // The border probe gives each side as a (style, colour) pair, and here every side is thin with
    // no colour.
    const std::string all = "{'left': ('thin', None), 'right': ('thin', None), 'top': ('thin', None), "
                            "'bottom': ('thin', None)}";
    const std::string textCell = CellName(text.firstRow, text.firstCol);
    const std::string hidden = CellName(text.firstRow, text.firstCol + 1);
    const std::string special = CellName(text.lastRow, text.lastCol);
    std::vector<Check> checks = {
        {"sorted(str(r) for r in wb['병합'].merged_cells.ranges)", c.ranges},
        {"wb['병합']['" + textCell + "'].value", "'합격자'"},
        {"wb['병합']['" + CellName(number.firstRow, number.firstCol) + "'].value", "42"},
        {"wb['병합']['" + hidden + "'].value", "None"},
        {"border('병합', '" + textCell + "')", all},
        {"border('병합', '" + special + "')['bottom']", "('thick', None)"},
    };
    // For the "within rows" case the special cell D2 is in the covered list and is skipped here;
    // in the "past the stored cells" case F3 is skipped.
    for (const auto& ref : c.coveredCells)
      if (ref != special) checks.push_back({"border('병합', '" + ref + "')", all});
    EXPECT_PROBE(kXlsxProbe, dir / "m.xlsx", checks);
  }
}

// --- sizes ------------------------------------------------------------------------

TEST(WriteXlsx, ColumnWidthsAndRowHeights) {
  REQUIRE_OPENPYXL();
  ScratchFolder dir;
  Workbook book;
  book.sheets = {Sheet("크기"), Sheet("기본폭")};
  Sheet& s = book.sheets[0];
  s.At(0, 0) = Cell{CellType::Text, 0, 0, "x"};
  // A width of 0 must hide column D, and hiddenCols hides E while keeping no width entry for it;
  // indexes are zero-based, so 1 is column B.
  s.colWidths = {{1, 20}, {2, 15}, {3, 0}};
  s.hiddenCols = {{4, true}};
  // Row index 2 with height 0 must hide row 3, because openpyxl counts rows from 1. Row 2 has no
  // entry and reads back with no height.
  s.rowHeights = {{0, 30}, {2, 0}, {5, 82}};
  Sheet& wide = book.sheets[1];
  wide.defaultColWidth = 12;
  wide.defaultRowHeight = 18;
  // The default width 12 must be written as ranges around column C, A:B and D through the last
  // column 16384, with C keeping its own width of 5.
  wide.colWidths = {{2, 5}};
  WriteXlsx(book, dir / "s.xlsx");

  // The file stores a width with the cell padding added (5 pixels of 7 per
  // character): 20 -> 145 px -> 20.7109375.
  const std::vector<Check> checks = {
      {"wb['크기'].column_dimensions['B'].width", "20.7109375"},
      {"wb['크기'].column_dimensions['C'].width", "15.7109375"},
      {"wb['크기'].column_dimensions['D'].hidden", "True"},
      {"wb['크기'].column_dimensions['E'].hidden", "True"},
      {"wb['크기'].column_dimensions['B'].hidden", "False"},
      {"wb['크기'].row_dimensions[1].height", "30.0"},
      {"wb['크기'].row_dimensions[3].hidden", "True"},
      {"wb['크기'].row_dimensions[6].height", "82.0"},
      {"wb['크기'].row_dimensions[2].height", "None"},
      {"(lambda d: (d.min, d.max, d.width))(wb['기본폭'].column_dimensions['A'])", "(1, 2, 12.7109375)"},
      {"wb['기본폭'].column_dimensions['C'].width", "5.7109375"},
      {"(lambda d: (d.min, d.max, d.width))(wb['기본폭'].column_dimensions['D'])", "(4, 16384, 12.7109375)"},
      {"wb['기본폭'].sheet_format.defaultRowHeight", "18.0"},
  };
  EXPECT_PROBE(kXlsxProbe, dir / "s.xlsx", checks);
}

// --- pictures ---------------------------------------------------------------------

TEST(WriteXlsx, PictureGetsTheModelsPlaceAndSize) {
  REQUIRE_OPENPYXL();
  KESTROVA_REQUIRE_ORACLE(probe::HavePillow(), "openpyxl keeps pictures only with Pillow (python3-pil)");
  ScratchFolder dir;
  // 192 dpi: the picture must still come out at the pixel size asked for.
  WriteAll(dir / "photo.png", MakePng(40, 30, 192));
  WriteAll(dir / "not-a-picture.png", "plain text");
  Workbook book;
  book.sheets = {Sheet("사진")};
  Sheet& s = book.sheets[0];
  // Column B at width 15 is 15 * 7 + 5 = 110 pixels, and row 3 at 82 points is 82 * 96 / 72, about
  // 109 pixels. So a 110 x 109 picture starting one pixel in reaches one pixel past both edges.
  s.colWidths[1] = 15;
  s.rowHeights[2] = 82;
  s.pictures.push_back(Picture{(dir / "photo.png").string(), 2, 1, 1, 1, 110, 109});
  // A file that does not exist and a file that is not an image must both be reported in
  // failedPictures, in model order, without stopping the write.
  s.pictures.push_back(Picture{(dir / "missing.png").string(), 0, 0, 0, 0, 10, 10});
  s.pictures.push_back(Picture{(dir / "not-a-picture.png").string(), 0, 0, 0, 0, 10, 10});
  const XlsxWriteReport report = WriteXlsx(book, dir / "p.xlsx");

  ASSERT_EQ(report.failedPictures.size(), 2u);
  EXPECT_EQ(report.failedPictures[0].picture.file, (dir / "missing.png").string());
  EXPECT_EQ(report.failedPictures[1].picture.file, (dir / "not-a-picture.png").string());
  EXPECT_EQ(report.failedPictures[1].sheet, 0);

  const std::vector<Check> checks = {
      {"len(wb['사진']._images)", "1"},
      {"(lambda f: (f.row, f.col, f.rowOff, f.colOff))(wb['사진']._images[0].anchor._from)",
       "(2, 1, 9525, 9525)"},  // one pixel in from the top-left corner of B3
      // B is 110 pixels wide and row 3 109 high, so the far corner is one
      // pixel into C4.
      {"(lambda t: (t.row, t.col, t.rowOff, t.colOff))(wb['사진']._images[0].anchor.to)", "(3, 2, 9525, 9525)"},
      {"re.findall(r'<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"', part('xl/drawings/drawing1.xml'))",
       "[('1047750', '1038225')]"},  // 110 x 109 pixels at 9525 units each
  };
  EXPECT_PROBE(kXlsxProbe, dir / "p.xlsx", checks);
}

TEST(ReadImageInfo, ReadsSizeAndResolutionFromHeaders) {
  // The 192 dpi picture reads back as 40 x 30 with a resolution within 0.01 of 192, because pixels
  // per metre are stored rounded.
  const std::string png = MakePng(40, 30, 192);
  auto info = ReadImageInfo(png);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 40);
  EXPECT_EQ(info->height, 30);
  EXPECT_NEAR(info->xDpi, 192, 0.01);

  // Without a pHYs chunk the reader is expected to report 96 dpi.
  info = ReadImageInfo(MakePng(7, 3));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->xDpi, 96);

  // JPEG: SOI, JFIF APP0 at 300 dpi, an EXIF-like APP1, then SOF2 (progressive).
  std::string jpeg("\xFF\xD8", 2);
  jpeg += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x01\x2C\x01\x2C\x00\x00", 18);
  jpeg += std::string("\xFF\xE1\x00\x06\x00\x00\x00\x00", 8);
  jpeg += std::string("\xFF\xC2\x00\x11\x08\x01\xE0\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
  jpeg += std::string("\xFF\xDA\x00\x02", 4);
  // The reader must go past the APP0 and APP1 segments to the progressive frame header to find the
  // size.
  info = ReadImageInfo(jpeg);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 640);
  EXPECT_EQ(info->height, 480);
  EXPECT_EQ(info->xDpi, 300);

  // The inputs to reject are empty input, plain text, a PNG cut at 20 bytes (past the signature
  // and chunk header but before IHDR's height), a JPEG cut 2 bytes into its frame segment, and a
  // short JPEG-like fragment.
  for (const std::string& bad :
       {std::string(), std::string("plain text"), png.substr(0, 20), jpeg.substr(0, 30), std::string("\xFF\xD8\xFF\xC0\x00\x01", 6)})
    EXPECT_FALSE(ReadImageInfo(bad)) << bad.size() << " bytes";
  // Cut-off and damaged headers are read without reading past their end
  // (the sanitizer build checks that).
  for (const std::string& whole : {png, jpeg})
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      std::string cut = whole.substr(0, n);
      (void)ReadImageInfo(cut);
      if (n > 0) cut[n - 1] = '\xFF';
      (void)ReadImageInfo(cut);
    }
}

// --- sheet names ------------------------------------------------------------------

TEST(IsValidSheetName, FollowsTheSpreadsheetRules) {
  Workbook book;
  // The existing names include Latin and Greek letters with case, so that duplicate checks are
  // tested beyond ASCII.
  book.sheets = {Sheet("Sheet1"), Sheet("점수"), Sheet("Ärger"), Sheet("ΣΧΟΛΗ")};
  struct Case {
    std::string name;
    int except;
    bool valid;
  };
  // The limit is 31 characters, not bytes: 31 '가' (93 bytes in UTF-8) pass and 32 fail. Names
  // clash regardless of letter case, and "History" is refused in any case.
  const std::vector<Case> cases = {
      {"최종점수", -1, true},
      {"It's", -1, true},
      {std::string(31, 'a'), -1, true},
      {std::string(32, 'a'), -1, false},
      {[] { std::string s; for (int i = 0; i < 31; ++i) s += "가"; return s; }(), -1, true},  // 93 bytes
      {[] { std::string s; for (int i = 0; i < 32; ++i) s += "가"; return s; }(), -1, false},
      {"", -1, false},
      {"a[b", -1, false},
      {"a]b", -1, false},
      {"a:b", -1, false},
      {"a*b", -1, false},
      {"a?b", -1, false},
      {"a/b", -1, false},
      {"a\\b", -1, false},
      {"'quoted", -1, false},
      {"quoted'", -1, false},
      {"tab\there", -1, false},
      {"bad\xFFutf8", -1, false},
      {"History", -1, false},
      {"history", -1, false},
      {"sheet1", -1, false},   // same name in another letter case
      {"SHEET1", -1, false},
      {"점수", -1, false},
      {"ärger", -1, false},
      {"σχολη", -1, false},
      {"sheet1", 0, true},    // renaming that sheet itself
      {"점수", 0, false},
      {"Sheet2", -1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidSheetName(c.name, book, c.except), c.valid) << "'" << c.name << "'";
}

// --- bad models and unwritable targets ------------------------------------------------

TEST(WriteXlsx, ModelsThatCannotBeAFileAreRefusedAndTheOldFileStays) {
  struct Case {
    std::string what;
    std::function<void(Workbook&)> make;
  };
  // Each case breaks the one-sheet model in a single way. Row 1048576 and column 16384 are one
  // past the last zero-based index.
  const std::vector<Case> cases = {
      {"no sheets", [](Workbook& b) { b.sheets.clear(); }},
      {"duplicate names", [](Workbook& b) { b.sheets = {Sheet("명단"), Sheet("명단")}; }},
      {"forbidden character", [](Workbook& b) { b.sheets = {Sheet("1/2")}; }},
      {"row beyond the last",
       [](Workbook& b) { b.sheets[0].At(1048576, 0) = Cell{CellType::Text, 0, 0, "x"}; }},
      {"column beyond the last", [](Workbook& b) { b.sheets[0].At(0, 16384) = Cell{CellType::Number, 0, 1, ""}; }},
      {"merged area too large", [](Workbook& b) { b.sheets[0].Merge(Range{0, 0, 1048575, 1}); }},
  };
  for (const auto& c : cases) {
    ScratchFolder dir;
    // The target already exists with known contents, so a refused write can be shown to have left
    // it untouched.
    WriteAll(dir / "old.xlsx", "old contents");
    Workbook book;
    book.sheets = {Sheet("Sheet1")};
    c.make(book);
    try {
      WriteXlsx(book, dir / "old.xlsx");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const WorkbookError& e) {
      // Any WorkbookError is accepted as long as it carries a message.
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_EQ(ReadAll(dir / "old.xlsx"), "old contents") << c.what;
    EXPECT_TRUE(Leftovers(dir.Path(), {"old.xlsx"}).empty()) << c.what;
  }
}

TEST(WriteXlsx, TargetThatCannotBeWrittenGivesAnError) {
  ScratchFolder dir;
  Workbook book;
  book.sheets = {Sheet("Sheet1")};
  book.sheets[0].At(0, 0) = Cell{CellType::Text, 0, 0, "x"};
  // A target whose folder does not exist must fail with a WorkbookError.
  EXPECT_THROW(WriteXlsx(book, dir / "no-such-folder" / "a.xlsx"), WorkbookError);
  // A target that is a non-empty folder must also fail, and the file inside it must stay as it
  // was.
  fs::create_directory(dir / "a-folder.xlsx");
  WriteAll(dir / "a-folder.xlsx" / "inside", "kept");
  EXPECT_THROW(WriteXlsx(book, dir / "a-folder.xlsx"), WorkbookError);
  EXPECT_EQ(ReadAll(dir / "a-folder.xlsx" / "inside"), "kept");
  EXPECT_TRUE(Leftovers(dir.Path(), {"a-folder.xlsx"}).empty());
}

// The disk filling up half way: the write fails, and neither a half-written
// target nor the temporary file is left. (A file size limit stands in for the
// full disk; it runs in a child process so that the limit stays there.)
TEST(WriteXlsxDeathTest, FailingHalfWayLeavesTheOldFile) {
  ScratchFolder dir;
  const fs::path target = dir / "scores.xlsx";
  WriteAll(target, "old contents");
  Workbook book;
  book.sheets = {Sheet("Sheet1")};
  // 30000 text cells make a workbook large enough to go past the 16 KiB size limit set below.
  for (int r = 0; r < 3000; ++r)
    for (int c = 0; c < 10; ++c)
      book.sheets[0].At(r, c) = Cell{CellType::Text, 0, 0, "응시자" + std::to_string(r * 10 + c)};
  // Runs in the death-test child: ignoring SIGXFSZ makes a write past the limit fail with an error
  // instead of killing the process. Exit code 3 means a WorkbookError was thrown, while 0 means
  // the write succeeded and the test fails.
  auto writeWithLittleSpace = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 16 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteXlsx(book, target);
    } catch (const WorkbookError&) {
      // _Exit ends the child at once, without running destructors or test teardown inside it.
      std::_Exit(3);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(writeWithLittleSpace(), ::testing::ExitedWithCode(3), "");
  // These checks run in the parent process, which has no size limit.
  EXPECT_EQ(ReadAll(target), "old contents");
  EXPECT_TRUE(Leftovers(dir.Path(), {"scores.xlsx"}).empty());
}

TEST(WriteXlsx, ReadOnlyFolderGivesAnError) {
  // Root ignores the folder's permissions, so the write would succeed and the test would mean
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  ScratchFolder dir;
  fs::create_directory(dir / "locked");
  WriteAll(dir / "locked" / "a.xlsx", "old contents");
  // Read and execute only: the existing file can be seen, but nothing can be created or renamed
  // inside the folder.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  Workbook book;
  book.sheets = {Sheet("Sheet1")};
  EXPECT_THROW(WriteXlsx(book, dir / "locked" / "a.xlsx"), WorkbookError);
  // Write permission is restored before the old file is read back, so the folder can be changed or
  // removed again afterwards.
  fs::permissions(dir / "locked", fs::perms::owner_all);
  EXPECT_EQ(ReadAll(dir / "locked" / "a.xlsx"), "old contents");
}

}  // namespace
}  // namespace kestrova::workbook
