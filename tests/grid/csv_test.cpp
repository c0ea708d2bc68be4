#include "grid/csv.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>

#include "grid/sheet_grid.h"
#include "text/atomic_file.h"
#include "text/encoding.h"

namespace fs = std::filesystem;
namespace kg = kestrova::grid;
using kestrova::text::FileError;

namespace {

class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kestrova-csv-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }
  fs::path Write(const std::string& name, std::string_view bytes) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Read(const fs::path& p) { return kestrova::text::ReadWholeFile(p); }
  static std::string Saved(const kg::SheetGrid& g, const fs::path& p) {
    g.SaveToCSV(p);
    return Read(p);
  }
  static std::vector<std::vector<std::string>> Cells(const kg::SheetGrid& g) {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < g.RowCount(); ++r) out.push_back(g.Rows(r).Items());
    return out;
  }
  fs::path dir_;
};

TEST_F(CsvTest, FieldsAreWrittenByTheQuotingRulesInOrder) {
  const struct {
    const char* cell;
    const char* field;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"1,5", "\"1,5\""},
      {"\"", "\"\"\"\""},  // one quote becomes four
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\r\nb", "\"a\x0B" "b\""},
      {"a,b\r\nc", "\"a,b\x0B" "c\""},
      {"q\"\r\nx", "\"q\"\"\nx\""},  // already quoted: the break is written as LF
      {"lone\nbreak", "\"lone\x0B" "break\""},
      {"홍길동", "홍길동"},
  };
  for (const auto& c : cases) {
    std::string out;
    kg::AppendCsvField(out, c.cell);
    EXPECT_EQ(out, c.field) << c.cell;
  }
}

TEST_F(CsvTest, LinesAreSplitAsTheReaderDoes) {
  using V = std::vector<std::string>;
  const struct {
    const char* line;
    char delim;
    V fields;
  } cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {"a,,c", ',', {"a", "", "c"}},
      {"a,b,", ',', {"a", "b"}},  // a trailing delimiter adds no field
      {"\"1,5\",x", ',', {"1,5", "x"}},
      {"\"\"\"\",x", ',', {"\"", "x"}},
      {"x,\"a,b\"", ',', {"x", "a,b"}},
      {"x,\"a\"\"b\"", ',', {"x", "a\"b"}},
      {"ab\"c,d", ',', {"abc", "d"}},        // a lone quote inside a field is dropped
      {"d,ab\"c", ',', {"d", "ab\"c"}},      // ... but kept in the last field
      {"\"ab\"junk,d", ',', {"ab", "d"}},    // text after the closing quote is skipped
      {"\"a\x0B" "b\",c", ',', {"a\r\nb", "c"}},
      {"\"open,quote", ',', {"open,quote"}},  // never closed: runs to the line end
      {"a;b;c", ';', {"a", "b", "c"}},
      {"only one field", '\0', {"only one field"}},
      {"\"quoted\"", '\0', {"quoted"}},
      {"", ',', {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kg::SplitCsvLine(c.line, c.delim), c.fields) << c.line;
}

TEST_F(CsvTest, DelimiterIsDetectedFromTheFirstTwoLines) {
  const struct {
    const char* line1;
    const char* line2;
    char delim;
  } cases[] = {
      {"a,b,c", "1,2,3", ','},
      {"a;b;c", "1;2;3", ';'},
      {"2024-01-01", "2024-02-01", '-'},
      {"a\tb", "1\t2", '\t'},
      {"a|b|c", "1|2|3", '|'},
      {"a,b;c", "1,2;3", ','},             // equal counts: the earlier candidate stays
      {"a;b;c,d", "1;2;3,4", ';'},         // the higher equal count wins
      {"a,b", "", ','},                    // single line: highest count in either line
      {"a--b--c", "1--2--3", '-'},         // doubled only: pass 2 uses plain counts
      {"x,y,z", "1,2", ','},               // unequal: pass 3
      {"plain", "text", '\0'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kg::DetectDelimiter(c.line1, c.line2), c.delim) << c.line1 << " / " << c.line2;
}

TEST_F(CsvTest, QuotedCommaAndLineBreakSurviveSaveAndLoad) {
  kg::SheetGrid g(3, 1);
  g.SetRows(0, {"1,5", "x", "two\r\nlines"});
  const auto p = dir_ / "a.csv";
  EXPECT_EQ(Saved(g, p), "\"1,5\",x,\"two\x0Blines\"\r\n");
  kg::SheetGrid back(2, 2);
  back.LoadFromCSV(p);
  EXPECT_EQ(back.ColCount(), 3);
  EXPECT_EQ(back.RowCount(), 1);
  EXPECT_EQ(back.Cells(0, 0), "1,5");
  EXPECT_EQ(back.Cells(2, 0), "two\r\nlines");
}

TEST_F(CsvTest, ColumnCountIsRaisedButNeverLoweredAndUnreachedCellsKeepTheirText) {
  const auto p = Write("ragged.csv", "a,b,c\r\n1,2,3,4,5\r\nw,x,y,z\r\n");
  kg::SheetGrid wide(8, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c) wide.SetCells(c, r, "old");
  wide.LoadFromCSV(p);
  EXPECT_EQ(wide.ColCount(), 8);
  EXPECT_EQ(wide.Rows(0).Items(), (std::vector<std::string>{"a", "b", "c", "old", "old", "old", "old", "old"}));
  EXPECT_EQ(wide.Cells(4, 1), "5");
  EXPECT_EQ(wide.Cells(5, 1), "old");

  kg::SheetGrid narrow(2, 2);
  narrow.LoadFromCSV(p);
  EXPECT_EQ(narrow.ColCount(), 5);
  EXPECT_EQ(narrow.RowCount(), 3);
}

TEST_F(CsvTest, RowCountBecomesTheNumberOfLinesAndFixedRowsStay) {
  kg::SheetGrid g(2, 50);
  g.SetFixedRows(2);
  g.SetCells(0, 40, "stale");
  g.LoadFromCSV(Write("three.csv", "h1,h2\r\n1,2\r\n\r\n"));
  EXPECT_EQ(g.RowCount(), 3);  // the empty third line is a row
  EXPECT_EQ(g.FixedRows(), 2);
  g.SetRowCount(50);
  EXPECT_EQ(g.Cells(0, 40), "");  // rows beyond the file are gone

  kg::SheetGrid empty(2, 2);
  empty.LoadFromCSV(Write("empty.csv", ""));
  EXPECT_EQ(empty.RowCount(), 0);
}

TEST_F(CsvTest, TrailingEmptyColumnWritesAClosingCommaAndAddsNoColumnOnLoad) {
  kg::SheetGrid g(3, 2);
  g.SetRows(0, {"a", "b", ""});
  g.SetRows(1, {"1", "2", ""});
  const auto p = dir_ / "t.csv";
  EXPECT_EQ(Saved(g, p), "a,b,\r\n1,2,\r\n");
  kg::SheetGrid fresh(2, 2);
  fresh.LoadFromCSV(p);
  EXPECT_EQ(fresh.ColCount(), 2);
}

TEST_F(CsvTest, CheckBoxesOfEmptyCellsAreWrittenAsYAndN) {
  kg::SheetGrid g(3, 1);
  g.AddCheckBox(0, 0, true);
  g.AddCheckBox(1, 0, false);
  g.AddCheckBox(2, 0, true);
  g.SetCells(2, 0, "text wins");
  EXPECT_EQ(Saved(g, dir_ / "cb.csv"), "Y,N,text wins\r\n");
}

TEST_F(CsvTest, HandWrittenCp949FileIsReadAndWrittenByteExact) {
  // 응시번호,성명,점수 / 0101,홍길동,95.5 / 0102,"김,똠",
  const std::string bytes =
      "\xC0\xC0\xBD\xC3\xB9\xF8\xC8\xA3,\xBC\xBA\xB8\xED,\xC1\xA1\xBC\xF6\r\n"
      "0101,\xC8\xAB\xB1\xE6\xB5\xBF,95.5\r\n"
      "0102,\"\xB1\xE8,\x8C\x63\",\r\n";
  const auto p = Write("hand.csv", bytes);
  kg::SheetGrid g(2, 2);
  g.LoadFromCSV(p);
  EXPECT_EQ(Cells(g), (std::vector<std::vector<std::string>>{
                          {"응시번호", "성명", "점수"}, {"0101", "홍길동", "95.5"}, {"0102", "김,똠", ""}}));
  EXPECT_EQ(Saved(g, dir_ / "out.csv"), bytes);
}

TEST_F(CsvTest, LinesDecodeAsTheirFieldsWouldEachOnTheirOwn) {
  // The reader decodes a line whole; what it gives must be what splitting
  // the bytes and decoding each field gives, also where a byte above ASCII
  // stands next to a delimiter, a quote or a line break.
  const struct {
    std::string line;
    bool mark;  // UTF-8 with a byte-order mark, else CP949
  } cases[] = {
      {"\xB0,\xA1x,\xB0\xA1", false},             // a lead byte cut off by the delimiter
      {"\xB0\"\xA1,z", false},                     // a dropped quote joins 0xB0 0xA1: 가
      {"\x8C\"c,z", false},                        // ... and 0x8C 'c': 똠
      {"\"\xB1\xE8\"\"x\xB0\",\xB0\"", false},     // quotes after lead bytes, kept
      {"\"\xB0\x0B\xA1\",\"\xB0\n\xA1\",z", false},  // line breaks after lead bytes
      {"\xB0|\xA1|\xB1\xE8", false},               // '|' is never a trail byte
      {"\xEA\"\xB0\x80,z", true},                  // a dropped quote joins a UTF-8 sequence
      {"\xEA\xB0,\"\xEA\"\xB0\x80\",x\xEA", true},  // broken sequences at field edges
  };
  for (const auto& c : cases) {
    const std::string bytes = (c.mark ? std::string(kestrova::text::kUtf8Bom) : std::string()) + c.line +
                              "\r\n" + c.line + "\r\n";
    kg::SheetGrid g(1, 1);
    g.LoadFromCSV(Write("line.csv", bytes));
    std::vector<std::string> expected;
    for (const auto& field : kg::SplitCsvLine(c.line, kg::DetectDelimiter(c.line, c.line))) {
      std::string text;
      if (c.mark) {
        kestrova::text::AppendUtf8Sanitized(text, field);
      } else {
        text = kestrova::text::Cp949ToUtf8(field);
      }
      expected.push_back(text);
    }
    ASSERT_EQ(g.RowCount(), 2) << c.line;
    auto row = g.Rows(1).Items();
    row.resize(expected.size());
    EXPECT_EQ(row, expected) << c.line;
  }
}

TEST_F(CsvTest, TextsCp949CannotHoldMakeTheWholeFileUtf8WithMark) {
  kg::SheetGrid g(2, 2);
  g.SetRows(0, {"홍길동", "José"});
  g.SetRows(1, {"가", "😀"});
  const auto p = dir_ / "u.csv";
  EXPECT_EQ(Saved(g, p), "\xEF\xBB\xBF홍길동,José\r\n가,😀\r\n");
  kg::SheetGrid back(2, 2);
  back.LoadFromCSV(p);
  EXPECT_EQ(Cells(back), Cells(g));
  // UTF-8 without a mark (as other programs write it) is read as UTF-8 too.
  back.LoadFromCSV(Write("nomark.csv", "이름,점수\n홍길동,90\n"));
  EXPECT_EQ(back.Cells(0, 1), "홍길동");
}

TEST_F(CsvTest, FilesWithLfLineEndsAreRead) {
  kg::SheetGrid g(2, 2);
  g.LoadFromCSV(Write("lf.csv", "a,b\n\"x\",y\nlast,line"));
  EXPECT_EQ(Cells(g), (std::vector<std::vector<std::string>>{{"a", "b"}, {"x", "y"}, {"last", "line"}}));
}

TEST_F(CsvTest, MissingOrUnwritableFilesRaiseTheFileMessages) {
  kg::SheetGrid g(2, 2);
  try {
    g.LoadFromCSV(dir_ / "missing.csv");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir_ / "missing.csv").string());
  }
  EXPECT_THROW(g.LoadFromCSV(dir_), FileError);
  try {
    g.SaveToCSV(dir_ / "no-such-folder" / "x.csv");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot Create file " + (dir_ / "no-such-folder" / "x.csv").string());
  }
}

TEST_F(CsvTest, AFailedSaveLeavesTheOldFile) {
  const auto p = Write("keep.csv", "old,content\r\n");
  kg::SheetGrid g(2, 20000);
  for (int r = 0; r < 20000; ++r) g.SetRows(r, {"new", "content that fills the disk"});
  // A file size limit stands in for a full disk (it holds for root too).
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(g.SaveToCSV(p), FileError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Read(p), "old,content\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(CsvTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
  const auto p = Write("s.csv", std::string(100000, 'x'));
  kg::SheetGrid g(1, 1);
  g.SetCells(0, 0, "short");
  EXPECT_EQ(Saved(g, p), "short\r\n");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(CsvTest, MalformedFilesLoadWithoutCrashingOrHanging) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> row0;
  } cases[] = {
      {"unterminated quote", "a,\"never closed\r\nb,c\r\n", {"a", "never closed"}},
      {"nul bytes", std::string("a\0b,c\r\n", 7), {"ab", "c"}},
      {"broken cp949", "\xB0\xA1,\xB0\r\n\xFF,x\r\n", {"가", "\xEF\xBF\xBD"}},
      {"lone quotes", "\",\",\"\r\n", {","}},
      {"only delimiters", ",,,,\r\n,,,,\r\n", {"", "", "", ""}},
      {"bom only", "\xEF\xBB\xBF", {}},
      {"bom and broken utf8", "\xEF\xBB\xBF\xC3,x\r\n", {"\xEF\xBF\xBD", "x"}},
  };
  for (const auto& c : cases) {
    kg::SheetGrid g(1, 1);
    ASSERT_NO_THROW(g.LoadFromCSV(Write("m.csv", c.bytes))) << c.name;
    if (c.row0.empty()) {
      EXPECT_EQ(g.RowCount(), 0) << c.name;
      continue;
    }
    auto row = g.Rows(0).Items();
    row.resize(c.row0.size());
    EXPECT_EQ(row, c.row0) << c.name;
  }
}

TEST_F(CsvTest, OverlongLinesAndTooManyColumnsStopWithAMessageKeepingEarlierRows) {
  kg::CsvLimits limits;
  limits.maxLineBytes = 1000;
  limits.maxColumns = 50;
  // Each file is read whole under the usual limits: only the lowered one stops it.
  const fs::path longLine = Write("long.csv", "ok,row\r\n" + std::string(5000, 'x') + "\r\n");
  const fs::path noEnd = Write("noend.csv", std::string(5000, 'y'));
  std::string wideBytes = "a,b\r\n";
  for (int i = 0; i < 60; ++i) wideBytes += "x,";
  const fs::path wide = Write("wide.csv", wideBytes + "\r\n");
  for (const auto& file : {longLine, noEnd, wide}) {
    kg::SheetGrid whole(2, 2);
    EXPECT_NO_THROW(whole.LoadFromCSV(file)) << file;
  }

  kg::SheetGrid g(2, 2);
  EXPECT_THROW(g.LoadFromCSV(longLine, limits), kg::CsvError);
  EXPECT_EQ(g.RowCount(), 1);
  EXPECT_EQ(g.Cells(1, 0), "row");

  // A single line that never ends is refused just the same (no line break at all).
  EXPECT_THROW(g.LoadFromCSV(noEnd, limits), kg::CsvError);

  EXPECT_THROW(g.LoadFromCSV(wide, limits), kg::CsvError);
  EXPECT_LE(g.ColCount(), 50);
}

TEST_F(CsvTest, WhatWasReadButNotAsWrittenIsToldWithItsLine) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> warnings;  // texts each warning holds, in order
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"a quote never closed swallows the lines after it",
       "a,b\r\n\"x,1\ny,2\nz,3\r\nlast,row\r\n",
       {"따옴표가 닫히지 않았습니다: 2번째 줄의 따옴표부터 4번째 줄까지 한 칸으로 읽었습니다."},
       {{"a", "b"}, {"x,1\r\ny,2\r\nz,3"}, {"last", "row"}}},
      {"a closed quoted cell over two lines is no fault",
       "a,b\r\n\"x\ny\",2\r\n",
       {},
       {{"a", "b"}, {"x\r\ny", "2"}}},
      {"NUL bytes are dropped and counted",
       std::string("a,b\r\nc\0d,e\0\0\r\n", 14),
       {"NUL 문자(0x00)가 3개 있어 지웠습니다 (처음 2번째 줄)."},
       {{"a", "b"}, {"cd", "e"}}},
      {"an ordinary file", "a,b\r\n1,2\r\n", {}, {{"a", "b"}, {"1", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kg::SheetGrid g(1, 1);
    const kg::CsvLoadReport report = g.LoadFromCSV(Write("w.csv", c.bytes));
    ASSERT_EQ(report.warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
      EXPECT_NE(report.warnings[i].find(c.warnings[i]), std::string::npos) << report.warnings[i];
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < g.RowCount(); ++r) {
      auto row = g.Rows(r).Items();
      while (!row.empty() && row.back().empty()) row.pop_back();
      rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(CsvTest, ALineOfNothingButDelimitersIsRefusedAtTheColumnLimit) {
  kg::SheetGrid g(2, 2);
  const std::string wide = "a,b\r\n" + std::string(1 << 20, ',') + "\r\n";
  EXPECT_THROW(g.LoadFromCSV(Write("commas.csv", wide)), kg::CsvError);
  EXPECT_EQ(g.RowCount(), 1);
  EXPECT_LE(g.ColCount(), kg::CsvLimits{}.maxColumns);
}

TEST_F(CsvTest, QuotedCellsSpanningLinesStayInTheirRow) {
  // A cell with a quote and a line break is written with a bare LF inside
  // quotes; the reader keeps it in the cell.
  kg::SheetGrid g(2, 2);
  g.SetRows(0, {"say \"a\"\r\nthen b", "x"});
  g.SetRows(1, {"1", "2"});
  const auto p = dir_ / "ml.csv";
  EXPECT_EQ(Saved(g, p), "\"say \"\"a\"\"\nthen b\",x\r\n1,2\r\n");
  kg::SheetGrid back(2, 2);
  back.LoadFromCSV(p);
  EXPECT_EQ(Cells(back), Cells(g));
}

// Random sheets with commas, quotes, line breaks, Hangul and empty cells come
// back cell for cell, and saving again gives the same bytes.
TEST_F(CsvTest, RandomSheetsRoundTripCellExactAndByteExact) {
  const std::vector<std::string> pieces = {"a", "Z", "7", ".", " ", ",", "\"", "\r\n", "홍", "길", "동", "똠", "점수", "", ""};
  std::mt19937 rng(20261212);
  for (int round = 0; round < 60; ++round) {
    const int cols = 1 + static_cast<int>(rng() % 6);
    const int rows = 1 + static_cast<int>(rng() % 8);
    kg::SheetGrid g(cols, rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        std::string text;
        const int len = static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k) text += pieces[rng() % pieces.size()];
        g.SetCells(c, r, text);
      }
    // The reader finds the delimiter from the first two lines; a sheet of one
    // column has none, so give it a second (empty) one as the program does.
    if (cols == 1) g.SetColCount(2);
    const auto p1 = dir_ / "r1.csv";
    const auto p2 = dir_ / "r2.csv";
    const std::string first = Saved(g, p1);
    kg::SheetGrid back(1, 1);
    back.LoadFromCSV(p1);
    back.SetColCount(g.ColCount());  // trailing empty columns add none on load
    ASSERT_EQ(Cells(back), Cells(g)) << "round " << round << "\n" << first;
    EXPECT_EQ(Saved(back, p2), first) << "round " << round;
  }
}

}  // namespace
