/*
 * Runs RunBatchFinal, the command-line form of the final-score computation, on four small CSV
 * files that the fixture writes into a scratch folder: written scores, fitness results, interview
 * scores and places per group. Run clears the captured output and error streams before each call,
 * and BaseArgs builds the usual argument list, so each test sees only its own run. The first test
 * builds the same result through the window's path, loading each file and calling
 * ComputeFinalScores, and requires identical bytes. The other tests cover workbook input and
 * output, the options that change the computation, and the exit codes and Korean messages for bad
 * input.
 */
#include "scores/batch_final.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scores/final_scores.h"
#include "scores/score_files.h"
#include "scores/score_mapping.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"
#include "workbook/grid_export.h"
#include "workbook/python_probe.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
namespace probe = workbook::probe;

// Binary mode keeps the \r\n line endings of the text exactly as given.
void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class BatchFinalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty scratch path would make every file below land relative to the current directory.
    ASSERT_FALSE(dir_.Path().empty());
    // Two applicants tie at 210, and the top written score of 270 belongs to one who fails
    // fitness. The 부산 applicant has no interview row, and the interview sheet holds one number
    // that appears nowhere else.
    Put(dir_ / "written.csv",
        "응시번호,성명,응시지역,응시분야,필기평균\r\n"
        "120340001001,가,서울,공채,240\r\n"
        "120340001002,나,서울,공채,210\r\n"
        "120340001003,다,서울,공채,270\r\n"
        "120340001004,마,서울,공채,210\r\n"
        "120340002001,라,부산,구급,180\r\n");
    Put(dir_ / "fitness.csv",
        "응시번호,성명,총점,합격여부\r\n"
        "120340001001,가,48,합격\r\n"
        "120340001002,나,55,합격\r\n"
        "120340001003,다,60,불합격\r\n"
        "120340001004,마,55,합격\r\n"
        "120340002001,라,40,합격\r\n");
    Put(dir_ / "interview.csv",
        "응시번호,성명,취득점\r\n"
        "120340001001,가,90\r\n"
        "120340001002,나,130\r\n"
        "120340001003,다,150\r\n"
        "120340001004,마,130\r\n"
        "120340009999,바,100\r\n");
    // One place in each group; each key joins region and field with an underscore.
    Put(dir_ / "quota.csv", "응시분야,모집인원\r\n서울_공채,1\r\n부산_구급,1\r\n");
  }

  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunBatchFinal(args, out_, err_);
  }
  // The --pass-columns value leaves the first entry empty and names column 3 for the fitness
  // sheet, the same choice the first test makes with passFail[1].
  std::vector<std::string> BaseArgs(const std::string& written = "written.csv") const {
    return {"--written",   (dir_ / written).string(),     "--fitness", (dir_ / "fitness.csv").string(),
            "--interview", (dir_ / "interview.csv").string(), "--quota", (dir_ / "quota.csv").string(),
            "--pass-columns", ",3",                       "--out",     (dir_ / "out.csv").string()};
  }

  probe::ScratchFolder dir_;
  std::ostringstream out_, err_;
};

TEST_F(BatchFinalTest, WritesWhatTheFinalScoreButtonSaves) {
  // Six applicants: the five written rows plus the one found only in the interview sheet.
  ASSERT_EQ(Run(BaseArgs()), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind("최종점수 산출 완료: 응시자 6명", 0), 0u) << out_.str();

  // The window's way: load buttons with a working folder holding the places,
  // the boxes as the mapping fills them, the fitness pass/fail column chosen.
  const fs::path work = dir_ / "work";
  fs::create_directories(work);
  fs::copy_file(dir_ / "quota.csv", work / "sunbalCnt.csv");
  ScoreBook book;
  test::ScriptedPrompter prompter;
  FinalScoreSettings settings;
  const char* files[] = {"written.csv", "fitness.csv", "interview.csv"};
  // Each file is loaded as sheet n, and the column its mapping box picks becomes that sheet's
  // source, as the window would fill the settings.
  for (int n = 1; n <= 3; ++n) {
    const ScoreFileLoad load = LoadAndCacheScoreFile(book, dir_ / files[n - 1], n, kXlsxFilterIndex, work,
                                                     SessionWorkbookImport(prompter), prompter);
    ASSERT_TRUE(load.mapping.has_value());
    const ColumnBox& box = load.mapping->source;
    ASSERT_GE(box.selected, 0);
    settings.source[static_cast<std::size_t>(n - 1)] = {box.selected,
                                                        box.items[static_cast<std::size_t>(box.selected)].caption};
  }
  settings.passFail[1] = {3, "3번 컬럼(합격여부)"};
  // A successful computation returns a summary and saves its table cache under the working folder,
  // and the batch output must equal that cache byte for byte.
  ASSERT_TRUE(ComputeFinalScores(book, settings, prompter, work).has_value());
  EXPECT_EQ(text::ReadWholeFile(dir_ / "out.csv"), text::ReadWholeFile(work / "Temp" / "TJumGrid.csv"));

  // And what that table says.
  grid::SheetGrid t(0, 0);
  t.LoadFromCSV(dir_ / "out.csv");
  // The converted scores fit full marks of 300, 60 and 150 at weights 50, 25 and 25: 240 / 300 ×
  // 50 = 40, 48 / 60 × 25 = 20 and 90 / 150 × 25 = 15, for a total of 75. Converted scores keep 12
  // cut decimals and totals keep 2, so 30 + 16.666… shows 46.66. The two applicants tied at 79.58
  // share rank 1 and both pass the single place. 가 ranks 3 and fails, and 다, who failed fitness,
  // gets no rank.
  const std::vector<std::vector<std::string>> expected{
      {"순번", "응시번호", "성명", "응시지역", "응시분야", "필기점수", "체력점수", "면접점수", "필기점수(환산점)",
       "체력점수(환산점)", "면접점수(환산점)", "총점", "석차", "합격여부"},
      {"12004:서울_공채", "120340001001", "가", "서울", "공채", "240", "48", "90", "40", "20", "15", "75", "3", "불합격"},
      {"12004:서울_공채", "120340001002", "나", "서울", "공채", "210", "55", "130", "35", "22.916666666666",
       "21.666666666666", "79.58", "1", "합격"},
      {"12004:서울_공채", "120340001003", "다", "서울", "공채", "270", "60", "150", "45", "25", "25", "95", "",
       "불합격(체력)"},
      {"12004:서울_공채", "120340001004", "마", "서울", "공채", "210", "55", "130", "35", "22.916666666666",
       "21.666666666666", "79.58", "1", "합격"},
      {"12004:부산_구급", "120340002001", "라", "부산", "구급", "180", "40", "", "30", "16.666666666666", "", "46.66", "",
       "불합격()"},
      // Only in the interview sheet: its own group (the row number), and both
      // elements it lacks fail without a name.
      {"12004:6", "120340009999", "바", "", "", "", "", "100", "", "", "16.666666666666", "16.66", "", "불합격(,)"},
  };
  // The row count also shows that no applicant was dropped or added twice.
  ASSERT_EQ(t.RowCount(), static_cast<int>(expected.size()));
  for (int r = 0; r < t.RowCount(); ++r) EXPECT_EQ(t.Rows(r).Items(), expected[static_cast<std::size_t>(r)]) << r;
}

TEST_F(BatchFinalTest, ReadsAndWritesWorkbooks) {
  // A first run on the CSV files gives the reference output.
  ASSERT_EQ(Run(BaseArgs()), 0) << err_.str();
  const std::string fromCsv = text::ReadWholeFile(dir_ / "out.csv");

  grid::SheetGrid written(0, 0);
  written.LoadFromCSV(dir_ / "written.csv");
  // The written sheet is saved again as a workbook, so the same data reaches the batch through the
  // workbook reader.
  workbook::XLSExport(written, dir_ / "written.xlsx", "필기");
  std::vector<std::string> args = BaseArgs("written.xlsx");
  // --xlsx asks for a workbook beside the CSV result, and the CSV must not change.
  args.insert(args.end(), {"--xlsx", (dir_ / "out.xlsx").string()});
  ASSERT_EQ(Run(args), 0) << err_.str();
  EXPECT_EQ(text::ReadWholeFile(dir_ / "out.csv"), fromCsv);

  // The workbook checks that follow read the file with Python's openpyxl, so they need it
  // installed.
  KESTROVA_REQUIRE_ORACLE(probe::HaveOpenpyxl(), "python3-openpyxl is missing");
  const auto values = probe::Evaluate(probe::kXlsxProbe, dir_ / "out.xlsx",
                                      {"wb.sheetnames",
                                       "[c.value for c in wb['최종점수'][1]][-3:]",
                                       "[r[13].value for r in wb['최종점수'].iter_rows(min_row=2)]",
                                       "wb['최종점수']['L3'].value",
                                       "wb['최종점수']['N3'].fill.fgColor.rgb[-6:]"});
  // The expected values are: one sheet named 최종점수, the last three headers, every verdict in column
  // N, 나's total in L3, and the yellow fill that marks the pass in N3.
  EXPECT_EQ(values, (std::vector<std::string>{"['최종점수']", "['총점', '석차', '합격여부']",
                                              "['불합격', '합격', '불합격(체력)', '합격', '불합격()', '불합격(,)']",
                                              "79.58", "'FFFF00'"}));
}

TEST_F(BatchFinalTest, ChoicesReachTheComputation) {
  std::vector<std::string> args = BaseArgs();
  // --columns ",-" keeps the default written column and drops fitness. --add-new 1,0,0 stops the
  // interview from adding applicants. --decimals 1,0 gives converted scores one decimal and the
  // total none. --round picks rounding over cutting.
  args.insert(args.end(), {"--full-marks", "300,60,150", "--weights", "60,20,20", "--decimals", "1,0", "--round",
                           "--columns", ",-", "--add-new", "1,0,0", "--subjects", "3"});
  ASSERT_EQ(Run(args), 0) << err_.str();
  grid::SheetGrid t(0, 0);
  t.LoadFromCSV(dir_ / "out.csv");
  // Fitness left out; the interview adds nobody; the written score divided
  // by three: 80 / 300 × 100 × 0.6 = 16; 90 / 150 × 100 × 0.2 = 12.
  EXPECT_EQ(t.Rows(0).Items()[6], "");
  // The header plus the five written applicants; the interview-only number is left out.
  EXPECT_EQ(t.RowCount(), 6);
  EXPECT_EQ(t.Rows(1).Items()[5], "80");
  EXPECT_EQ(t.Rows(1).Items()[8], "16");
  EXPECT_EQ(t.Rows(1).Items()[10], "12");
  EXPECT_EQ(t.Rows(1).Items()[11], "28");
  // 70 / 300 × 60 = 14, 130 / 150 × 20 = 17.333… rounded to 17.3; total 31.3 rounded to 31.
  EXPECT_EQ(t.Rows(2).Items()[10], "17.3");
  EXPECT_EQ(t.Rows(2).Items()[11], "31");
}

TEST_F(BatchFinalTest, BadInputStopsWithAKoreanMessage) {
  // Usage mistakes end with 2: a missing or unknown option, a bad value, a missing value, or two
  // options that exclude each other. Problems found in the files end with 1. Every case must leave
  // standard output empty and name its cause on the error stream.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::string written = (dir_ / "written.csv").string(), quota = (dir_ / "quota.csv").string(),
                    out = (dir_ / "x.csv").string();
  // A written sheet whose number header is neither 응시번호 nor 수험번호, so no number column can be
  // found.
  Put(dir_ / "nonumber.csv", "번호,성명,필기평균\r\n1,가,90\r\n");
  const Case cases[] = {
      {{"--quota", quota, "--out", out}, 2, "필기점수 파일(--written)을 지정하세요."},
      {{"--written", written, "--out", out}, 2, "모집인원 파일(--quota)을 지정하세요."},
      {{"--written", written, "--quota", quota}, 2, "결과 CSV 파일(--out)을 지정하세요."},
      {{"--written", written, "--quota", quota, "--out", out, "--bogus", "1"}, 2, "알 수 없는 옵션입니다: --bogus"},
      {{"--written", written, "--quota", quota, "--out", out, "--decimals", "13"}, 2,
       "소수자리는 0에서 12 사이의 정수여야 합니다: 13"},
      {{"--written", written, "--quota", quota, "--out", out, "--weights", "50,25"}, 2, "--weights에는"},
      {{"--written", written, "--quota", quota, "--out", out, "--round", "--cut"}, 2, "함께 쓸 수 없습니다"},
      {{"--written", written, "--quota", quota, "--out"}, 2, "--out 뒤에 값을 적으세요."},
      {{"--written", (dir_ / "missing.csv").string(), "--quota", quota, "--out", out}, 1, "필기점수 파일이 없습니다"},
      {{"--written", written, "--quota", (dir_ / "missing.csv").string(), "--out", out}, 1, "모집인원 파일이 없습니다"},
      {{"--written", written, "--quota", quota, "--out", out, "--columns", "9"}, 1, "필기점수 시트에 9번 컬럼이 없습니다."},
      {{"--written", (dir_ / "nonumber.csv").string(), "--quota", quota, "--out", out}, 1,
       "필기점수 시트에서 응시번호(수험번호) 컬럼을 찾지 못했습니다."},
      {{"--written", written, "--quota", quota, "--out", (dir_ / "no" / "x.csv").string()}, 1,
       "결과 파일을 저장할 수 없습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Run(c.args), c.code);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
  // Not even a run that got past parsing may leave a partial result behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
}

}  // namespace
}  // namespace kestrova::scores
