// Reading .xlsx parts on two threads (one inflating and running the
// handlers, one parsing) gives what reading on one thread gives: the same
// workbook to the last cell, and for a bad file the same message, whether the
// fault lies in the compressed data, the XML or a cell.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <tuple>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "grid/sheet_grid.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"
#include "workbook/grid_import.h"
#include "workbook/number_format.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_limit_cases.h"
#include "workbook/xlsx_reader.h"
#include "workbook/xlsx_writer.h"

namespace fs = std::filesystem;
namespace kw = kestrova::workbook;

namespace {

fs::path Fixture(const std::string& name) { return fs::path(KESTROVA_FIXTURES) / name; }

constexpr kw::XlsxThreads kOneThread{false};
constexpr kw::XlsxThreads kTwoThreads{true, 0};  // every part, however small

// The workbook, or the message that stopped the read.
struct Outcome {
  std::optional<kw::Workbook> book;
  std::string message;
};

Outcome Read(const fs::path& file, const kw::XlsxThreads& threads, const kw::XlsxLimits& limits = {}) {
  Outcome out;
  try {
    out.book = kw::ReadXlsx(file, limits, threads);
  } catch (const kw::WorkbookError& e) {
    out.message = e.what();
  }
  return out;
}

// Every cell's type, style, number (to the bit) and text, and everything else
// a sheet and the workbook hold.
void ExpectSameBooks(const kw::Workbook& a, const kw::Workbook& b, const std::string& what) {
  ASSERT_EQ(a.sheets.size(), b.sheets.size()) << what;
  EXPECT_EQ(a.activeSheet, b.activeSheet) << what;
  EXPECT_EQ(a.date1904, b.date1904) << what;
  EXPECT_TRUE(a.Styles() == b.Styles()) << what;
  for (std::size_t s = 0; s < a.sheets.size(); ++s) {
    const kw::Sheet& x = a.sheets[s];
    const kw::Sheet& y = b.sheets[s];
    const std::string where = what + " sheet " + x.name;
    EXPECT_EQ(x.name, y.name) << where;
    EXPECT_EQ(x.hidden, y.hidden) << where;
    EXPECT_EQ(x.merges, y.merges) << where;
    EXPECT_EQ(x.colWidths, y.colWidths) << where;
    EXPECT_EQ(x.rowHeights, y.rowHeights) << where;
    EXPECT_EQ(x.hiddenCols, y.hiddenCols) << where;
    EXPECT_EQ(x.defaultColWidth, y.defaultColWidth) << where;
    EXPECT_EQ(x.defaultRowHeight, y.defaultRowHeight) << where;
    ASSERT_EQ(x.RowCount(), y.RowCount()) << where;
    int differing = 0;
    for (int r = 0; r < x.RowCount(); ++r) {
      ASSERT_EQ(x.ColCountOf(r), y.ColCountOf(r)) << where << " row " << r;
      for (int c = 0; c < x.ColCountOf(r); ++c) {
        const kw::Cell& p = *x.Find(r, c);
        const kw::Cell& q = *y.Find(r, c);
        if (p.type != q.type || p.style != q.style || std::bit_cast<std::uint64_t>(p.number) !=
                                                          std::bit_cast<std::uint64_t>(q.number) ||
            p.text != q.text) {
          if (++differing <= 5) ADD_FAILURE() << where << ": cell " << kw::CellName(r, c) << " differs";
        }
      }
    }
    EXPECT_EQ(differing, 0) << where;
  }
}

void ExpectSameOutcome(const fs::path& file, const kw::XlsxLimits& limits = {}) {
  const Outcome one = Read(file, kOneThread, limits);
  const Outcome two = Read(file, kTwoThreads, limits);
  const std::string what = file.filename().string();
  EXPECT_EQ(one.message, two.message) << what;
  ASSERT_EQ(one.book.has_value(), two.book.has_value()) << what;
  if (one.book) ExpectSameBooks(*one.book, *two.book, what);
}

class XlsxThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  // A package of one sheet whose XML is given.
  fs::path Package(const std::string& name, const std::string& sheetXml) {
    const fs::path file = folder_ / name;
    const std::string workbook =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="응시자" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" )"
        R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
        R"(</Relationships>)";
    EXPECT_TRUE(kestrova::test::WriteZip(file, {{"xl/workbook.xml", workbook},
                                                {"xl/_rels/workbook.xml.rels", rels},
                                                {"xl/worksheets/sheet1.xml", sheetXml}}));
    return file;
  }

  kestrova::test::ScratchFolder folder_;
};

// Sheet XML of `rows` rows of five cells, with `fault` put in place of row
// faultRow's cells when given.
std::string SheetXml(int rows, int faultRow = -1, const std::string& fault = {}) {
  std::string xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\">";
    if (r == faultRow) {
      xml += fault;
    } else {
      xml += "<c r=\"A" + n + "\" t=\"inlineStr\"><is><t>응시자" + n + "</t></is></c>";
      xml += "<c r=\"B" + n + "\"><v>" + std::to_string(r * 0.25) + "</v></c>";
      xml += "<c r=\"C" + n + "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c>";
      xml += "<c r=\"D" + n + "\" t=\"str\"><v>T" + std::to_string(r * 31) + "</v></c>";
      xml += "<c r=\"E" + n + "\" t=\"e\"><v>#N/A</v></c>";
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

TEST_F(XlsxThreadsTest, EveryFixtureReadsTheSameOnTwoThreads) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(KESTROVA_FIXTURES)) {
    if (entry.path().extension() != ".xlsx") continue;
    ++files;
    ExpectSameOutcome(entry.path());
  }
  EXPECT_GE(files, 20);  // the folder holds the reader's fixtures
}

TEST_F(XlsxThreadsTest, LimitsStopTheReadWithTheSameMessage) {
  std::vector<kw::test::XlsxLimitCase> cases = kw::test::XlsxLimitCases();
  // A file too deep under any limit: refused on the parser thread.
  cases.push_back({"xlsx_bad_deep.xlsx", [](kw::XlsxLimits& l) { l.maxDepth = 16; }, "깊게 중첩"});
  for (const auto& c : cases) {
    kw::XlsxLimits limits;
    c.lower(limits);
    const Outcome two = Read(Fixture(c.fixture), kTwoThreads, limits);
    EXPECT_NE(two.message.find(c.says), std::string::npos) << c.fixture << ": " << two.message;
    EXPECT_EQ(Read(Fixture(c.fixture), kOneThread, limits).message, two.message) << c.fixture;
  }
}

// 100,000 rows written by our own writer: texts (shared strings), numbers,
// booleans, a few styles and merges.
TEST_F(XlsxThreadsTest, AHundredThousandRowsFromOurWriterReadTheSame) {
  kw::Workbook book;
  kw::Sheet& sheet = book.sheets.emplace_back("응시자");
  kw::Style bold;
  bold.font.bold = true;
  const std::uint32_t boldId = book.Intern(bold);
  kw::Style money;
  money.numberFormat = "#,##0.00";
  const std::uint32_t moneyId = book.Intern(money);
  constexpr int kRows = 100000;
  sheet.ReserveRows(kRows);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 8; ++c) {
      kw::Cell& cell = sheet.At(r, c);
      if (c < 3) {
        cell.type = kw::CellType::Text;
        cell.text = (c == 0 ? "응시자" : "학과") + std::to_string(c == 0 ? r : r % 97);
        cell.style = c == 0 && r % 10 == 0 ? boldId : 0;
      } else if (c < 7) {
        cell.type = kw::CellType::Number;
        cell.number = r * 0.5 + c / 3.0;
        cell.style = c == 4 ? moneyId : 0;
      } else {
        cell.type = kw::CellType::Boolean;
        cell.number = r % 3 == 0;
      }
    }
  }
  sheet.merges.push_back({kRows, 0, kRows + 1, 2});
  sheet.colWidths[1] = 20;
  const fs::path file = folder_ / "big.xlsx";
  kw::WriteXlsx(book, file);

  const Outcome one = Read(file, kOneThread);
  ASSERT_TRUE(one.book) << one.message;
  ASSERT_EQ(one.book->sheets[0].RowCount(), kRows + 2);  // the merge's rows too
  // The default choice takes the second thread for this file's sheet.
  const Outcome usual = Read(file, kw::XlsxThreads{});
  ASSERT_TRUE(usual.book) << usual.message;
  ExpectSameBooks(*one.book, *usual.book, "big.xlsx");
}

// A fault in the middle of a large sheet, found by either thread, stops the
// read with the message one thread gives; the first fault in the file's
// order is the one reported.
TEST_F(XlsxThreadsTest, AFaultInTheMiddleStopsBothThreadsWithTheSameMessage) {
  constexpr int kRows = 100000;
  const struct {
    const char* name;
    std::string xml;
    const char* says;
  } cases[] = {
      {"cell.xlsx", SheetXml(kRows, 60000, R"(<c r="XFE60000"><v>1</v></c>)"), "시트 범위"},
      {"xml.xlsx", SheetXml(kRows, 60000, "<c r=\"A60000\"><v>1</v></x>"), "XML이 올바르지 않습니다"},
      // A bad cell before broken XML: the cell, as one thread reports it.
      {"order.xlsx",
       [] {
         std::string xml = SheetXml(kRows, 30000, R"(<c r="A0"/>)");
         xml.insert(xml.size() / 10 * 7, "</broken>");
         return xml;
       }(),
       "셀 위치 'A0'"},
  };
  for (const auto& c : cases) {
    const fs::path file = Package(c.name, c.xml);
    const Outcome one = Read(file, kOneThread);
    const Outcome two = Read(file, kTwoThreads);
    EXPECT_NE(one.message.find(c.says), std::string::npos) << c.name << ": " << one.message;
    EXPECT_EQ(one.message, two.message) << c.name;
    EXPECT_FALSE(two.book) << c.name;
  }
}

// The sheet's compressed data cut in half: the archive's headers (local and
// central) say so, the part inflates up to the cut and its stream ends
// unfinished.
TEST_F(XlsxThreadsTest, ATruncatedCompressedStreamGivesTheSameMessage) {
  const fs::path file = Package("truncated.xlsx", SheetXml(100000));
  std::string bytes = kestrova::test::ReadBytes(file);
  const std::string part = "xl/worksheets/sheet1.xml";
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
  auto halve = [&](std::size_t at) {
    std::uint32_t size = 0;
    std::memcpy(&size, &bytes[at], 4);
    size /= 2;
    std::memcpy(&bytes[at], &size, 4);
  };
  int patched = 0;
  // (signature, offset of the compressed size, of the name's length, of the name)
  for (const auto& [signature, sizeAt, nameLengthAt, nameAt] :
       {std::tuple{std::string("PK\x03\x04", 4), 18, 26, 30}, std::tuple{std::string("PK\x01\x02", 4), 20, 28, 46}}) {
    for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
      if (bytes.compare(at + nameAt, part.size(), part) == 0 && u16(at + nameLengthAt) == part.size()) {
        halve(at + sizeAt);
        ++patched;
      }
    }
  }
  ASSERT_EQ(patched, 2);
  kestrova::test::WriteBytes(file, bytes);

  const Outcome one = Read(file, kOneThread);
  const Outcome two = Read(file, kTwoThreads);
  EXPECT_NE(one.message.find("압축된 데이터가 손상되었거나 잘렸습니다"), std::string::npos) << one.message;
  EXPECT_EQ(one.message, two.message);
}

TEST_F(XlsxThreadsTest, AnEntryInflatingPastTheRatioStopsInTheMiddle) {
  // The same row over and over inflates at several hundred to one; the check
  // fires once a megabyte has come out, many pieces into the part.
  std::string xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (int r = 0; r < 200000; ++r) xml += R"(<row><c t="inlineStr"><is><t>같은 줄</t></is></c></row>)";
  xml += "</sheetData></worksheet>";
  const fs::path file = Package("ratio.xlsx", xml);
  const Outcome one = Read(file, kOneThread);
  const Outcome two = Read(file, kTwoThreads);
  EXPECT_NE(one.message.find("압축률이 비정상적으로 높은 부분이 있습니다 (xl/worksheets/sheet1.xml, 100:1 초과"),
            std::string::npos)
      << one.message;
  EXPECT_EQ(one.message, two.message);
}

// A sheet large enough for the grid import to share its rows out between two
// threads gives every cell the text one cell at a time gives, plain and as
// shown, with rows of different lengths so the halves are uneven.
TEST(GridImportThreads, ALargeSheetImportsCellForCell) {
  kw::Workbook book;
  kw::Sheet& sheet = book.sheets.emplace_back("점수");
  kw::Style percent;
  percent.numberFormat = "0.0%";
  const std::uint32_t percentId = book.Intern(percent);
  constexpr int kRows = 30000;
  for (int r = 0; r < kRows; ++r) {
    const int cols = r < kRows / 3 ? 9 : 3;  // the first third holds most of the cells
    for (int c = 0; c < cols; ++c) {
      kw::Cell& cell = sheet.At(r, c);
      if (c % 3 == 0) {
        cell.type = kw::CellType::Text;
        cell.text = "응시자" + std::to_string(r);
      } else {
        cell.type = c % 3 == 1 ? kw::CellType::Number : kw::CellType::Boolean;
        cell.number = c % 3 == 1 ? r / 7.0 : r % 2;
        cell.style = c == 4 ? percentId : 0;
      }
    }
  }
  for (const bool displayed : {false, true}) {
    kestrova::grid::SheetGrid grid;
    kw::GridImportOptions options;
    options.importCellFormats = displayed;
    kw::ImportSheetIntoGrid(book, 0, grid, options);
    ASSERT_EQ(grid.RowCount(), kRows);
    ASSERT_EQ(grid.ColCount(), 9);
    int differing = 0;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < 9; ++c) {
        const kw::Cell* cell = sheet.Find(r, c);
        const std::string expected = cell != nullptr ? kw::CellText(book, *cell, displayed) : std::string();
        if (grid.CellView(c, r) != expected && ++differing <= 5)
          ADD_FAILURE() << kw::CellName(r, c) << ": \"" << grid.Cells(c, r) << "\", expected \"" << expected << "\"";
      }
    }
    EXPECT_EQ(differing, 0) << (displayed ? "as shown" : "plain");
  }
}

}  // namespace
