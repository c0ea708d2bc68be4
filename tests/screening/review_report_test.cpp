// The document review summary: counts per field from consolidated tables
// written by hand in their stored layout (two header rows, the applicant
// count in row 1 column 0, further lines of an applicant repeating its number),
// laid out on the sample template.
#include "screening/review_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using test::MakeSheet;
using test::Rows;

const fs::path kTemplate = fs::path(KESTROVA_SOURCE_RESOURCES) / "ini" / "documentInfo" / "docReport.xls";

// A field table: 순번, number, name, the six requirements' 적합 columns, the
// final result; `lines` are the applicant lines below the two header rows.
grid::SheetGrid Table(const std::string& storedCount, const Rows& lines) {
  Rows rows = {
      {"순번", "응시번호", "성명", "응시연령", "운전면허", "신체검사", "가산특전자격", "취업지원가산", "경력사항",
       "최종 평가 결과"},
      {storedCount, "응시번호", "성명", "적합", "적합", "적합", "적합", "적합", "적합", "판정(합격/불합격)"},
  };
  rows.insert(rows.end(), lines.begin(), lines.end());
  return MakeSheet(rows, 2);
}

TEST(ReviewCounts, EachApplicantCountsOnceFromItsFirstLine) {
  // The second line of 1001 (a further career) says otherwise on every
  // column; only the first counts. A line whose number was not copied is
  // no applicant either.
  const grid::SheetGrid t = Table("5", {
                                           {"1", "1001", "가", "O", "O", "O", "O", "O", "O", "합격"},
                                           {"1", "1001", "가", "X", "X", "X", "X", "X", "X", "불합격"},
                                           {"1", "", "", "", "", "", "", "", "X", ""},
                                           {"2", "1002", "나", "X", "", "O", "", "", "", "불합격(연령)"},
                                       });
  const FieldReview r = CountFieldReview(t);
  EXPECT_EQ(r.storedCount, 5);
  EXPECT_EQ(r.applicants, 2);
  EXPECT_EQ(r.passes, 1);
  EXPECT_EQ(r.failures, 1);
  EXPECT_EQ(r.marks[0], (std::array<int, 3>{1, 1, 0}));  // 응시연령
  EXPECT_EQ(r.marks[1], (std::array<int, 3>{1, 0, 1}));  // 운전면허
  EXPECT_EQ(r.marks[5], (std::array<int, 3>{1, 0, 1}));  // 경력사항
}

TEST(ReviewCounts, ResultAndRequirementTextsAsTheyCount) {
  struct Case {
    const char* result;
    int pass, fail;
    const char* requirement;
    Mark mark;
  };
  const Case cases[] = {
      {"합격", 1, 0, "O", kMarkO},
      {"불합격(서류미제출)", 0, 1, "X", kMarkX},
      {"", 0, 0, "", kMarkNone},
      {"O", 1, 0, "O 비고: 원본 확인", kMarkO},
      {"X", 0, 1, "X(미제출)", kMarkX},
      {"보류", 0, 0, "해당없음", kMarkNone},
      // "불합격" begins a failure even though it holds "합격".
      {"불합격", 0, 1, "o", kMarkNone},
  };
  for (const Case& c : cases) {
    const grid::SheetGrid t = Table("1", {{"1", "1001", "가", c.requirement, "", "", "", "", "", c.result}});
    const FieldReview r = CountFieldReview(t);
    std::array<int, 3> marks{};
    marks[c.mark] = 1;
    EXPECT_EQ(r.passes, c.pass) << c.result;
    EXPECT_EQ(r.failures, c.fail) << c.result;
    EXPECT_EQ(r.marks[0], marks) << c.requirement;
  }
}

TEST(ReviewCounts, RoleColumnsByTheirLabelsTheLastMatchWinning) {
  const grid::SheetGrid t = MakeSheet(
      {
          {"순번", "수험번호", "응시연령", "경력사항", "경력사항", "최종 평가 결과", "최종 평가 결과", "운전면허"},
          {"3", "", "연장연수(년)", "적합", "적합", "판정(합격/불합격)", "사유", "종류"},
      },
      2);
  ReviewColumns expected;
  expected.number = 1;
  expected.result = 5;
  expected.requirements[5] = 4;  // 경력사항: the second of two
  // 응시연령 and 운전면허 lack "적합" below: no column, so column 0.
  EXPECT_EQ(FindReviewColumns(t), expected);

  // A column whose labels fit two roles takes the first.
  const grid::SheetGrid both = MakeSheet({{"순번", "응시번호 결과"}, {"1", "(합격/불합격)"}}, 2);
  EXPECT_EQ(FindReviewColumns(both).number, 1);
  EXPECT_EQ(FindReviewColumns(both).result, 0);
}

TEST(ReviewCounts, ATableWithoutRoleColumnsCountsApplicantsByRunningNumber) {
  const grid::SheetGrid t = MakeSheet({{"순번", "성명"}, {"abc", ""}, {"1", "가"}, {"1", "가"}, {"2", "나"}}, 2);
  const FieldReview r = CountFieldReview(t);
  EXPECT_EQ(r.storedCount, 0);
  EXPECT_EQ(r.applicants, 2);
  EXPECT_EQ(r.passes + r.failures, 0);
  EXPECT_EQ(r.marks[0], (std::array<int, 3>{0, 0, 2}));
}

TEST(ReviewReportTitle, YearRegionAndTheFixedWords) {
  EXPECT_EQ(ReviewReportTitle("2024", ""), "2024년도  소방공무원 신규채용 제출서류 조회 결과");
  EXPECT_EQ(ReviewReportTitle("2025", "경북"), "2025년도 경북 소방공무원 신규채용 제출서류 조회 결과");
}

// A report template of `widths` requirement headers in row 3 from column 5.
grid::SheetGrid ReportWith(const std::vector<int>& widths) {
  int cols = kReviewRequirementFirstCol;
  for (int w : widths) cols += w;
  grid::SheetGrid g(cols, 6);
  int c = kReviewRequirementFirstCol;
  for (int w : widths) {
    if (w > 1) g.MergeCells(c, kReviewRequirementHeaderRow, w, 1);
    c += w;
  }
  return g;
}

TEST(ReviewReportLine, EachRequirementGetsAsManyCountsAsItsHeaderSpans) {
  // 응시연령 over four columns (the fourth stays empty), 운전면허 over one
  // (only the "O" count), the others over three, two, three and one.
  grid::SheetGrid report = ReportWith({4, 1, 3, 2, 3, 1});
  const auto spans = RequirementSpans(report);
  EXPECT_EQ(spans, (std::array<int, 6>{4, 1, 3, 2, 3, 1}));
  FieldReview r;
  r.storedCount = 12;
  r.applicants = 9;
  r.passes = 7;
  r.failures = 2;
  for (std::size_t i = 0; i < r.marks.size(); ++i) {
    const int base = static_cast<int>(i + 1) * 10;
    r.marks[i] = {base + 1, base + 2, base + 3};
  }
  WriteReviewLine(report, kReviewReportFirstLine, "03-구급", r, spans);
  EXPECT_EQ(report.RowCount(), 7);
  EXPECT_EQ(report.Rows(6).Items(),
            (std::vector<std::string>{"03-구급", "12", "9", "7", "2", "11", "12", "13", "", "21", "31", "32", "33",
                                      "41", "42", "51", "52", "53", "61"}));
}

TEST(ReviewReportLine, HeadersEndingBeforeTheSixthLeaveTheRestWithoutColumns) {
  const grid::SheetGrid report = ReportWith({2, 3});
  EXPECT_EQ(RequirementSpans(report), (std::array<int, 6>{2, 3, 0, 0, 0, 0}));
}

class ReviewReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inputs_.templateFile = kTemplate;
    inputs_.docDataDir = dir_.Path() / "docData";
    inputs_.yearText = "2024";
    inputs_.fieldCodes = {"01-공채(남)", "02-공채(여)", "03-구급", "04-화학"};
  }
  void Put(const std::string& code, const grid::SheetGrid& table) {
    fs::create_directories(inputs_.docDataDir / code);
    table.SaveToCSV(inputs_.docDataDir / code / (code + "_TData.csv"));
  }

  test::ScratchFolder dir_;
  test::ScriptedPrompter prompter_;
  ReviewReportInputs inputs_;
  grid::SheetGrid report_;
};

TEST_F(ReviewReportTest, OneLinePerFieldWithATableInListOrderOnTheTemplate) {
  Put("04-화학", Table("2", {{"1", "4001", "가", "O", "", "", "", "", "O", "합격"}}));
  Put("01-공채(남)", Table("3", {{"1", "1001", "가", "X", "O", "O", "", "", "", "불합격"},
                                 {"2", "1002", "나", "O", "O", "O", "", "", "", "합격"}}));
  // A table under the other name is not this report's.
  fs::create_directories(inputs_.docDataDir / "03-구급");
  Table("1", {{"1", "3001", "가", "O", "", "", "", "", "", "합격"}}).SaveToCSV(inputs_.docDataDir / "03-구급" / "TData.csv");

  const ReviewReportResult result = BuildReviewReport(report_, inputs_, prompter_);

  ASSERT_EQ(result.status, ReviewReportStatus::Built) << prompter_.Transcript();
  EXPECT_EQ(result.lines, 2);
  EXPECT_EQ(report_.FixedRows(), 0);
  EXPECT_EQ(report_.RowCount(), 8);
  EXPECT_EQ(report_.Cells(0, 0), "2024년도  소방공무원 신규채용 제출서류 조회 결과");
  // The sample's counts: 응시연령 3, 운전면허 2, 신체검사 3, 가산특전자격 1,
  // 취업지원가산 2, 경력사항 3 columns.
  EXPECT_EQ(report_.Rows(6).Items(), (std::vector<std::string>{"01-공채(남)", "3", "2", "1", "1", "1", "1", "0", "2",
                                                               "0", "2", "0", "0", "0", "0", "0", "0", "0", "2"}));
  EXPECT_EQ(report_.Cells(0, 7), "04-화학");
  EXPECT_EQ(report_.Cells(2, 7), "1");
  // The template's look stays: its header merges and fills.
  EXPECT_EQ(report_.FullCell(5, 3), (grid::GridRect{5, 3, 7, 3}));
  EXPECT_EQ(report_.FullCell(0, 2), (grid::GridRect{0, 2, 0, 5}));
  EXPECT_TRUE(report_.Colors(5, 3).has_value());
  EXPECT_TRUE(prompter_.Messages().empty()) << prompter_.Transcript();
}

TEST_F(ReviewReportTest, WithoutTablesTheReportIsItsHeader) {
  ASSERT_EQ(BuildReviewReport(report_, inputs_, prompter_).status, ReviewReportStatus::Built);
  EXPECT_EQ(report_.RowCount(), kReviewReportFirstLine);
}

TEST_F(ReviewReportTest, WithoutTheTemplateNothingHappensAndNothingIsSaid) {
  inputs_.templateFile = dir_.Path() / "docReport.xls";
  report_.SetCells(1, 1, "as before");
  EXPECT_EQ(BuildReviewReport(report_, inputs_, prompter_).status, ReviewReportStatus::NoTemplate);
  EXPECT_EQ(report_.Cells(1, 1), "as before");
  EXPECT_TRUE(prompter_.Calls().empty());
}

TEST_F(ReviewReportTest, UnreadableFilesStopWithAMessage) {
  struct Case {
    const char* name;
    bool badTemplate;
    std::string table;  // the 03-구급 table's bytes, empty: none
  };
  // More columns than any sheet has: the reader refuses the table.
  const Case cases[] = {{"template", true, ""}, {"table", false, "순번" + std::string(20000, ',') + "\n"}};
  for (const Case& c : cases) {
    test::ScriptedPrompter prompter;
    grid::SheetGrid report;
    ReviewReportInputs inputs = inputs_;
    if (c.badTemplate) {
      inputs.templateFile = dir_.Path() / c.name;
      text::WriteFileAtomically(inputs.templateFile, "not a workbook");
    }
    if (!c.table.empty()) {
      fs::create_directories(inputs.docDataDir / "03-구급");
      text::WriteFileAtomically(inputs.docDataDir / "03-구급" / "03-구급_TData.csv", c.table);
    }
    EXPECT_EQ(BuildReviewReport(report, inputs, prompter).status, ReviewReportStatus::Failed) << c.name;
    ASSERT_EQ(prompter.Messages().size(), 1u) << c.name;
    EXPECT_EQ(prompter.Messages()[0].rfind("서류검토결과를 만들 수 없습니다.\n", 0), 0u) << prompter.Transcript();
  }
}

TEST_F(ReviewReportTest, AFolderNamedLikeATableIsNoTable) {
  fs::create_directories(inputs_.docDataDir / "03-구급" / "03-구급_TData.csv");
  const ReviewReportResult result = BuildReviewReport(report_, inputs_, prompter_);
  EXPECT_EQ(result.status, ReviewReportStatus::Built) << prompter_.Transcript();
  EXPECT_EQ(result.lines, 0);
}

TEST(ReviewReportFiles, UnsafeFieldCodesNameNoTable) {
  EXPECT_EQ(FieldTDataFile("/d/docData", "03-구급"), fs::path("/d/docData/03-구급/03-구급_TData.csv"));
  for (const char* code : {"", "..", "../x", "a/b", "CON"}) EXPECT_TRUE(FieldTDataFile("/d/docData", code).empty()) << code;
  EXPECT_TRUE(FieldTDataFile("", "03-구급").empty());
}

}  // namespace
}  // namespace kestrova::screening
