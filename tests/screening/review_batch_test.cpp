// kestrova-batch review-report: the demo year's field tables give the
// summary the window shows, written as a workbook that openpyxl reads back;
// folders, templates and tables that cannot be used are refused with a
// Korean message and nothing written.
#include "screening/review_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "text/atomic_file.h"
#include "workbook/python_probe.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using workbook::probe::Check;
using workbook::probe::kXlsxProbe;

// Runs the batch program's review-report command against a scratch installation that SetUp builds
// from the source tree's resources: the sample report template, a settings file naming the
// project, and the demo 2025 year's review tables. The success test checks the summary line and,
// through an openpyxl probe, the workbook's title, one data row, the row count and the merged
// header cells; a second run with an empty --region changes the title. The refusal test expects
// each unusable folder, template, table or argument to exit with 1 or 2 and a message on standard
// error, leaving an existing output file as it was.
const fs::path kResources = KESTROVA_SOURCE_RESOURCES;

// An installation's base folder with the sample report template, a project
// of the Aldren edition and the demo year's two field tables.
class ReviewBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base_ / "ini" / "documentInfo");
    // Runs without --template succeed, so the command finds the template here.
    fs::copy_file(kResources / "ini/documentInfo/docReport.xls", base_ / "ini/documentInfo/docReport.xls");
    // The title's region comes from this project name, as the first test's title shows.
    text::WriteFileAtomically(base_ / "ini/ZQwin.ini", "[ProgramInfo]\r\nProjectName=Aldren 소방 채용\r\n");
    fs::create_directories(Year() / "docData");
    // The recursive copy brings the per-field subfolders of the demo tables into docData.
    fs::copy(kResources / "demo/2025/review", Year() / "docData", fs::copy_options::recursive);
  }
  // The folder name starts with the year, which the command needs; the damaged folder is refused
  // because its name does not.
  fs::path Year() const { return base_ / "2025data"; }
  test::ProgramRun Run(std::vector<std::string> args) {
    // Prepends the program and subcommand, so each test passes only the command's own arguments.
    args.insert(args.begin(), {KESTROVA_BATCH_EXE, "review-report"});
    return test::RunProgram(args);
  }

  test::ScratchFolder folder_;
  // Initialised after folder_ because members are built in declaration order; swapping the two
  // would read an unbuilt folder.
  fs::path base_ = folder_.Path();
};

TEST_F(ReviewBatchTest, TheDemoYearGivesTheWindowsSummary) {
  // The workbook is checked through openpyxl, so this test needs it installed.
  KESTROVA_REQUIRE_ORACLE(workbook::probe::HaveOpenpyxl(), "python3-openpyxl is missing");
  const fs::path out = base_ / "review.xlsx";
  const test::ProgramRun run = Run({Year().string(), out.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "서류검토결과 완료: 채용분야 2개 -> " + out.string() + "\n");
  EXPECT_PROBE(kXlsxProbe, out,
               (std::vector<Check>{
                   {"wb['Sheet1']['A1'].value", "'2025년도 Aldren도 소방공무원 신규채용 제출서류 조회 결과'"},
                   {"[c.value for c in wb['Sheet1'][7]]",
                    "['03-구급', 52, 24, 7, 15, 24, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 8, 13, 3]"},
                   {"wb['Sheet1']['A8'].value", "'04-화학'"},
                   {"wb['Sheet1'].max_row", "8"},
                   {"sorted(str(r) for r in wb['Sheet1'].merged_cells.ranges if r.min_row == 4)",
                    "['F4:H4', 'I4:J4', 'K4:M4', 'O4:P4', 'Q4:S4']"},
               }));

  // --region replaces the installation's region; the title then has it.
  const test::ProgramRun other = Run({(Year() / "").string(), out.string(), "--region", ""});
  // The year folder is accepted with a trailing separator, and the empty region leaves two spaces
  // in the title.
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_PROBE(kXlsxProbe, out,
               (std::vector<Check>{{"wb['Sheet1']['A1'].value", "'2025년도  소방공무원 신규채용 제출서류 조회 결과'"}}));
}

TEST_F(ReviewBatchTest, WhatCannotBeUsedIsRefusedAndNothingIsWritten) {
  const fs::path out = base_ / "review.xlsx";
  // An output with known content lets each case prove that nothing was written.
  text::WriteFileAtomically(out, "old");
  const fs::path damaged = base_ / "damaged";
  fs::create_directories(damaged / "docData" / "03-구급");
  // A header with 20000 commas, far more columns than the reader accepts; it is refused with 열이 너무
  // 많아 once it sits in a year folder.
  text::WriteFileAtomically(damaged / "docData/03-구급/03-구급_TData.csv", "순번" + std::string(20000, ',') + "\n");
  const fs::path template_ = (base_ / "ini/documentInfo/docReport.xls").string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{(base_ / "1999data").string(), out.string()}, 1, "년도 폴더가 없습니다"},
      {{Year().string(), out.string(), "--template", (base_ / "none.xls").string()}, 1, "서식 파일이 없습니다"},
      {{damaged.string(), out.string(), "--template", template_.string()}, 1, "년도로 시작하지 않습니다"},
      {{Year().string(), out.string(), "--template", (Year() / "docData/03-구급/03-구급_TData.csv").string()},
       1,
       "서류검토결과를 만들 수 없습니다"},
      {{Year().string()}, 2, "년도 폴더와 저장할 엑셀 파일을 적으세요"},
      {{Year().string(), out.string(), "--colour"}, 2, "알 수 없는 옵션입니다: --colour"},
      {{Year().string(), out.string(), "--region"}, 2, "--region 뒤에 값을 적으세요"},
  };
  for (const auto& c : cases) {
    const test::ProgramRun run = Run(c.args);
    // In these cases, 1 marks input that cannot be used and 2 a wrong command line.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(text::ReadWholeFile(out), "old") << c.message;
  }

  // A table the reader refuses, in a year folder.
  const fs::path year = base_ / "2024data";
  fs::create_directories(year / "docData" / "03-구급");
  // Inside a folder named for a year, the table passes the year check, so the reader's own column
  // limit is what refuses it.
  fs::copy_file(damaged / "docData/03-구급/03-구급_TData.csv", year / "docData/03-구급/03-구급_TData.csv");
  const test::ProgramRun run = Run({year.string(), out.string()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("열이 너무 많아"), std::string::npos) << run.err;
  EXPECT_EQ(text::ReadWholeFile(out), "old");
}

TEST_F(ReviewBatchTest, HelpExplainsTheCommandOnStandardOutput) {
  const test::ProgramRun run = Run({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // Position 0 requires the usage line to open the output.
  EXPECT_EQ(run.out.find("사용법: kestrova-batch review-report YEARFOLDER OUT.xlsx"), 0u) << run.out;
  // The program's general help must list this command too.
  const test::ProgramRun all = test::RunProgram({KESTROVA_BATCH_EXE, "--help"});
  EXPECT_NE(all.out.find("review-report YEARFOLDER OUT.xlsx"), std::string::npos) << all.out;
}

}  // namespace
}  // namespace kestrova::screening
