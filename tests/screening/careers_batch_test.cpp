// kestrova-batch careers: a CSV of careers comes back with 총일수 and
// 인정일수 as the evaluation sheet counts them; files that cannot be used
// are refused with a Korean message and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screening/calculation_batch.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/sheet_rows.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Careers of the sheet's cases, with a licence column (UTF-8 with BOM, as
// another program may write it).
const std::string kCareers =
    "\xEF\xBB\xBF"
    "근무처,근무형태,주근무시간,시작일,종료일,면허 발급일\n"
    "가람병원,상근,,2020-01-01,2021-12-31,2021-03-01\n"  // counted from the licence on
    "나래의원,상근,,2020-01-01,2020-12-31,2021-03-01\n"  // ended before it
    "다온센터,비상근,20,2021-01-01,2021-12-31,\n"         // no licence given: from the start
    "라온병원,비상근,30,20210101,2021-12-31,\n"           // no dash: skipped
    "마루의원,상근,,2021-01-01,2021-12-31,2099-01-01\n"   // licence not issued yet
    "바다병원,비상근,,2021-01-01,2021-12-31,미정\n";      // licence no date

const std::vector<std::vector<std::string>> kExpected = {
    {"근무처", "근무형태", "주근무시간", "시작일", "종료일", "면허 발급일", "총일수", "인정일수"},
    {"가람병원", "상근", "", "2020-01-01", "2021-12-31", "2021-03-01", "731일", "306일"},
    {"나래의원", "상근", "", "2020-01-01", "2020-12-31", "2021-03-01", "366일", ""},
    {"다온센터", "비상근", "20", "2021-01-01", "2021-12-31", "", "365일", "182일"},
    {"라온병원", "비상근", "30", "20210101", "2021-12-31", "", "", ""},
    {"마루의원", "상근", "", "2021-01-01", "2021-12-31", "2099-01-01", "365일", ""},
    {"바다병원", "비상근", "", "2021-01-01", "2021-12-31", "미정", "365일", ""},
};

std::string Joined(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
    text += '\n';
  }
  return text;
}

TEST(CareersBatch, TheFileComesBackWithTheSheetsDays) {
  test::ScratchFolder folder;
  WriteText(folder / "careers.csv", kCareers);
  const test::ProgramRun run = test::RunProgram(
      {KESTROVA_BATCH_EXE, "careers", (folder / "careers.csv").string(), "--out", (folder / "out.csv").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "경력 계산 완료: 날짜가 있는 경력 5건 -> " + (folder / "out.csv").string() + "\n");
  // Read back by Python's csv module, in the program's code page.
  const test::ProgramRun back = test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import csv, sys\n"
       "rows = list(csv.reader(open(sys.argv[1], encoding='cp949', newline='')))\n"
       "sys.stdout.buffer.write(''.join('|'.join(r) + '\\n' for r in rows).encode('utf-8'))\n",
       (folder / "out.csv").string()});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.out, Joined(kExpected));
  EXPECT_EQ(ReadText(folder / "careers.csv"), kCareers);  // the input stays as it was
}

TEST(CareersBatch, WithoutOutTheCsvGoesToStandardOutputAndOldResultsAreRefilled) {
  test::ScratchFolder folder;
  WriteText(folder / "careers.csv",
            "시작일,종료일,근무형태,주근무시간,총일수,인정일수\n"
            "2021-01-01,2021-12-31,비상근,30,1일,1일\n");
  const test::ProgramRun run = test::RunProgram({KESTROVA_BATCH_EXE, "careers", (folder / "careers.csv").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "시작일,종료일,근무형태,주근무시간,총일수,인정일수\n"
            "2021-01-01,2021-12-31,비상근,30,365일,273일\n");
}

TEST(CareersBatch, FilesThatCannotBeUsedAreRefusedAndNothingIsWritten) {
  test::ScratchFolder folder;
  WriteText(folder / "no-hours.csv", "시작일,종료일,근무형태\n2021-01-01,2021-12-31,상근\n");
  WriteText(folder / "good.csv", "시작일,종료일,근무형태,주근무시간\n2021-01-01,2021-12-31,상근,\n");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{(folder / "no-hours.csv").string(), "--out", (folder / "out.csv").string()}, 1,
       "경력 파일의 첫 행에 열이 없습니다: 주근무시간"},
      {{(folder / "missing.csv").string(), "--out", (folder / "out.csv").string()}, 1, "경력 파일이 없습니다"},
      {{(folder / "good.csv").string(), "--out", (folder / "no-folder" / "out.csv").string()}, 1,
       "결과 파일을 저장할 수 없습니다"},
      {{(folder / "good.csv").string(), "--out"}, 2, "--out 뒤에 저장할 CSV 파일을 적으세요."},
      {{}, 2, "사용법: kestrova-batch careers FILE.csv [--out OUT.csv]"},
      {{(folder / "good.csv").string(), "--xlsx", "x"}, 2, "알 수 없는 옵션입니다: --xlsx"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{KESTROVA_BATCH_EXE, "careers"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProgramRun run = test::RunProgram(argv);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(folder / "out.csv"));
  EXPECT_FALSE(fs::exists(folder / "no-folder"));
}

TEST(CareersBatch, ALicenceCountsFromTheDayItWasIssued) {
  // The same careers with today fixed: the licence of 2025-06-02 is not yet
  // issued on 2025-06-01 and is on 2025-06-02.
  grid::SheetGrid careers = test::MakeSheet({{"시작일", "종료일", "근무형태", "주근무시간", "면허발급일"},
                                             {"2025-01-01", "2025-12-31", "상근", "", "2025-06-02"}});
  AddCareerDays(careers, {2025, 6, 1});
  EXPECT_EQ(careers.Cells(6, 1), "");
  AddCareerDays(careers, {2025, 6, 2});
  EXPECT_EQ(careers.Cells(5, 1), "365일");
  EXPECT_EQ(careers.Cells(6, 1), "213일");  // 2025-06-02 to 2025-12-31
  EXPECT_EQ(careers.ColCount(), 7);         // refilled, not added again
}

}  // namespace
}  // namespace kestrova::screening
