// A large file is read on two threads; what it gives must be what reading it
// on one thread gives: the same cells, row and column counts, warnings, and
// on an error the same message with the same rows kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "grid/csv.h"
#include "grid/sheet_grid.h"
#include "support/scratch_folder.h"
#include "text/encoding.h"

namespace fs = std::filesystem;
namespace kg = kestrova::grid;

namespace {

struct Outcome {
  int rows = 0, cols = 0;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
  std::size_t storage = 0;
};

// Loads into a grid that already holds `before` (cells beyond a short line
// keep their text), on one thread or on two.
Outcome Load(const fs::path& file, bool twoThreads, kg::CsvLimits limits = {},
             const std::vector<std::vector<std::string>>& before = {}) {
  limits.twoThreadsFromBytes = twoThreads ? 0 : std::numeric_limits<std::size_t>::max();
  kg::SheetGrid g(2, 2);
  for (std::size_t r = 0; r < before.size(); ++r) {
    if (static_cast<int>(r) >= g.RowCount()) g.SetRowCount(static_cast<int>(r) + 1);
    if (static_cast<int>(before[r].size()) > g.ColCount()) g.SetColCount(static_cast<int>(before[r].size()));
    g.SetRows(static_cast<int>(r), before[r]);
  }
  Outcome out;
  try {
    out.warnings = g.LoadFromCSV(file, limits).warnings;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  out.rows = g.RowCount();
  out.cols = g.ColCount();
  for (int r = 0; r < g.RowCount(); ++r) out.cells.push_back(g.Rows(r).Items());
  out.storage = g.StorageBytes();
  return out;
}

void ExpectSame(const Outcome& one, const Outcome& two) {
  EXPECT_EQ(two.error, one.error);
  EXPECT_EQ(two.rows, one.rows);
  EXPECT_EQ(two.cols, one.cols);
  EXPECT_EQ(two.warnings, one.warnings);
  EXPECT_EQ(two.storage, one.storage);
  ASSERT_EQ(two.cells.size(), one.cells.size());
  for (std::size_t r = 0; r < one.cells.size(); ++r) ASSERT_EQ(two.cells[r], one.cells[r]) << "row " << r;
}

class CsvThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }
  fs::path Write(const std::string& name, std::string_view bytes) {
    const auto p = scratch_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  kestrova::test::ScratchFolder scratch_;
};

// Lines in CP949 with what the reader must get right across batches: quoted
// cells over line ends, doubled and lone quotes, NUL bytes, short and long
// lines, empty trailing cells.
std::string GeneratedFile(int lines, std::uint32_t seed) {
  const std::vector<std::string> pieces = {
      "a", "7", "12.5", " ", "\"\"", "\xB0\xA1",  // 가
      "\xC8\xAB\xB1\xE6\xB5\xBF",                  // 홍길동
      "", "", "-3"};
  std::mt19937 rng(seed);
  std::string bytes = "순번,응시번호,성명,점수,비고\r\n";
  std::string header;
  kestrova::text::AppendUtf8AsCp949(header, bytes);
  bytes = header;
  for (int i = 0; i < lines; ++i) {
    const int cols = 1 + static_cast<int>(rng() % 8);
    for (int c = 0; c < cols; ++c) {
      if (c > 0) bytes += ',';
      const int kind = static_cast<int>(rng() % 40);
      if (kind == 0) {
        bytes += "\"in quotes, with\na break\"";
      } else if (kind == 1) {
        bytes += "lone\"quote";
      } else if (kind == 2) {
        bytes += std::string("nul\0byte", 8);
      } else {
        const int len = static_cast<int>(rng() % 4);
        for (int k = 0; k < len; ++k) bytes += pieces[rng() % pieces.size()];
      }
    }
    bytes += "\r\n";
  }
  return bytes;
}

TEST_F(CsvThreadsTest, TwoThreadsGiveTheGridsOfOne) {
  std::vector<fs::path> files;
  // The sample working files.
  for (const auto& entry : fs::recursive_directory_iterator(KESTROVA_DEMO_DIR))
    if (entry.path().extension() == ".csv") files.push_back(entry.path());
  ASSERT_GE(files.size(), 5u);
  // Small files of the kinds the reader treats apart (each is one batch).
  files.push_back(Write("unterminated.csv", "a,b\r\n\"x,1\ny,2\nz,3\r\nlast,row\r\n"));
  files.push_back(Write("lf.csv", "a;b\n1;2\n3\n"));
  files.push_back(Write("bom.csv", "\xEF\xBB\xBF\xEC\x9D\xB4,x\r\n\xC3,y\r\n"));
  files.push_back(Write("no-delimiter.csv", "one\r\ntwo\r\n"));
  files.push_back(Write("empty.csv", ""));
  // Many batches.
  files.push_back(Write("generated.csv", GeneratedFile(100000, 27)));
  // Long lines among short ones are made apart from the batches.
  std::string longLines = GeneratedFile(20000, 3);
  std::string longLine;
  for (int i = 0; i < 9000; ++i) longLine += "\xB0\xA1\xB0\xA1,\"q\"\"x\",";
  longLines.insert(longLines.find("\r\n", 300000) + 2, longLine + "\r\n");
  longLines.insert(longLines.find("\r\n", 100000) + 2, std::string(70000, 'z') + "\r\n");
  files.push_back(Write("long-lines.csv", longLines));
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    ExpectSame(Load(file, false), Load(file, true));
  }

  // Into a grid whose rows reach further than the lines.
  const std::vector<std::vector<std::string>> before = {{"p", "q", "r", "s", "t", "u", "v", "w", "x", "y"},
                                                        {"", "", "", "", "", "", "", "", "", "kept"}};
  const fs::path generated = scratch_ / "generated.csv";
  ExpectSame(Load(generated, false, {}, before), Load(generated, true, {}, before));
  const Outcome loaded = Load(generated, true, {}, before);
  EXPECT_EQ(loaded.cells[1].back(), "kept");
}

// The first failing line ends the reading on both: earlier rows are kept,
// its message is told, whether the error is met while splitting (too many
// columns) or while finding lines (too many rows, a line too long).
TEST_F(CsvThreadsTest, AnErrorStopsAtTheSameLineWithTheSameMessage) {
  std::string body = GeneratedFile(30000, 5);
  std::string wide(70, ',');
  const auto at = [&](int line) {
    std::size_t pos = 0;
    for (int i = 0; i < line; ++i) pos = body.find("\r\n", pos) + 2;
    return pos;
  };
  std::string wideLater = body;
  wideLater.insert(at(12000), wide + "\r\n");
  std::string longLater = body;
  longLater.insert(at(9000), std::string(3000, 'L') + "\r\n");
  std::string longAndWide = body;
  longAndWide.insert(at(11000), std::string(70000, 'W') + wide + "\r\n");

  struct Case {
    const char* name;
    std::string bytes;
    kg::CsvLimits limits;
  };
  kg::CsvLimits columns;
  columns.maxColumns = 50;
  kg::CsvLimits rowsAndColumns = columns;
  rowsAndColumns.maxRows = 14000;  // after the wide line: the columns are the first fault
  kg::CsvLimits rowsFirst = columns;
  rowsFirst.maxRows = 10000;  // before it
  kg::CsvLimits lineBytes;
  lineBytes.maxLineBytes = 2000;
  const Case cases[] = {
      {"too many columns", wideLater, columns},
      {"columns before the row limit", wideLater, rowsAndColumns},
      {"the row limit before the columns", wideLater, rowsFirst},
      {"a line too long", longLater, lineBytes},
      {"a long line with too many columns", longAndWide, columns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Write("faulty.csv", c.bytes);
    const Outcome one = Load(file, false, c.limits);
    ASSERT_TRUE(one.error.has_value());
    EXPECT_GT(one.rows, 1000);
    ExpectSame(one, Load(file, true, c.limits));
  }
}

}  // namespace
