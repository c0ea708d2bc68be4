// kestrova-batch convert, run as the user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "text/atomic_file.h"

namespace fs = std::filesystem;
namespace test = kestrova::test;

namespace {

// The demo raw-score workbook from the source resources; its converted sheet is reported as '원점수'.
const fs::path kRaw = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025" / "raw.xlsx";

// Puts the batch executable and its convert command in front of the user's own arguments, so each
// case lists only what the user would type. The result carries the exit code and both output
// streams.
test::ProgramRun Convert(std::vector<std::string> args) {
  args.insert(args.begin(), {KESTROVA_BATCH_EXE, "convert"});
  return test::RunProgram(std::move(args));
}

TEST(ConvertBatchTest, TheDemoSheetGoesThroughEveryFormatWithTheSameValues) {
  test::ScratchFolder dir;
  const std::string direct = (dir / "direct.csv").string();
  // A direct conversion to CSV is the reference that every round trip must reproduce.
  ASSERT_EQ(Convert({kRaw.string(), direct}).exitCode, 0);
  // .xlsx -> .ods -> .xls -> .xlsx -> .csv: every reader and writer once.
  const std::vector<std::string> chain = {kRaw.string(), (dir / "raw.ods").string(), (dir / "raw.xls").string(),
                                          (dir / "back.xlsx").string(), (dir / "back.csv").string()};
  // Each step converts one file into the next, so each output is read back as the input of the
  // following step.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const test::ProgramRun run = Convert({chain[i], chain[i + 1]});
    EXPECT_EQ(run.exitCode, 0) << chain[i + 1] << ": " << run.err;
    EXPECT_EQ(run.out, "변환 완료: " + chain[i] + " (시트 '원점수') -> " + chain[i + 1] + "\n");
  }
  EXPECT_EQ(kestrova::text::ReadWholeFile(dir / "back.csv"), kestrova::text::ReadWholeFile(direct));
  // A CSV back into a workbook: texts that are numbers become numbers.
  ASSERT_EQ(Convert({direct, (dir / "from-csv.ods").string()}).exitCode, 0);
  ASSERT_EQ(Convert({(dir / "from-csv.ods").string(), (dir / "again.csv").string()}).exitCode, 0);
  EXPECT_EQ(kestrova::text::ReadWholeFile(dir / "again.csv"), kestrova::text::ReadWholeFile(direct));
}

TEST(ConvertBatchTest, FailuresSayWhyAndWriteNothing) {
  test::ScratchFolder dir;
  // Plain text under a workbook name, so only the content can reveal the wrong format.
  kestrova::text::WriteFileAtomically(dir / "not-a-book.xlsx", "just text\n");
  const std::string out = (dir / "out.csv").string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Usage errors end with 2, and failures on the input end with 1.
  const Case cases[] = {
      {{kRaw.string()}, 2, "입력 파일과 출력 파일을 적으세요"},
      {{kRaw.string(), (dir / "out.txt").string()}, 2, "출력 파일의 형식을 알 수 없습니다"},
      {{kRaw.string(), out, "--values", "--displayed"}, 2, "함께 쓸 수 없습니다"},
      {{kRaw.string(), out, "--bogus"}, 2, "알 수 없는 옵션"},
      {{(dir / "missing.xlsx").string(), out}, 1, "입력 파일이 없습니다"},
      {{kRaw.string(), out, "--sheet", "9"}, 1, "그런 시트가 없습니다"},
      {{(dir / "not-a-book.xlsx").string(), out}, 1, "엑셀 파일 형식이 아닙니다"},
  };
  for (const Case& c : cases) {
    const test::ProgramRun run = Convert(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // No case may create the output file.
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
}

}  // namespace
