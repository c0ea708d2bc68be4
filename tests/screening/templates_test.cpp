// The sample templates of a new installation: their generator gives the same
// bytes again, and the evaluation template has the rows the program relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "screening/field_sheet.h"
#include "screening/review_report.h"
#include "screening/screening.h"
#include "text/atomic_file.h"
#include "workbook/grid_import.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
const fs::path kResources = KESTROVA_SOURCE_RESOURCES;
const fs::path kTemplates = kResources / "ini" / "documentInfo";

TEST(SampleTemplates, TheGeneratorGivesTheCommittedBytes) {
  const fs::path out = fs::temp_directory_path() / ("kestrova-templates-" + std::to_string(::getpid()));
  fs::remove_all(out);
  // Needs /usr/bin/python3 with xlwt; without them this fails.
  const std::string command =
      "/usr/bin/python3 '" + (kResources / "make_templates.py").string() + "' --out '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"documentForm01.xls", "UnivHakgwa.xls", "docReport.xls"})
    EXPECT_EQ(text::ReadWholeFile(out / name), text::ReadWholeFile(kTemplates / name)) << name;
  fs::remove_all(out);
}

TEST(SampleTemplates, EvaluationTemplateHasTheRowsTheSheetsUse) {
  Screening s;
  workbook::XLSImport(s.docForm, kTemplates / "documentForm01.xls", 1, {});
  const grid::SheetGrid& t = s.docForm;
  EXPECT_EQ(t.Cells(3, 0).find("데이터"), 0u);
  EXPECT_EQ(t.Cells(t.ColCount() - 1, 0), "인쇄여부");
  const char* facts[] = {"응시분야", "응시번호", "성명", "생년월일", "성별", "응시성별", "휴대전화", "계급", "나이(만)"};
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(t.Cells(1, r), facts[r - 1]) << r;
  const auto items = TemplateItems(t);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[3].label, "응시요건자격(면허)");
  EXPECT_EQ(items[6].label, "최종 평가 결과");
  // A merged block is one item: the career block spans 11 rows.
  EXPECT_EQ(t.FullCell(1, items[4].row).bottom - items[4].row + 1, 11);
  BuildFieldRows(s);
  EXPECT_EQ(s.fields.Cells(1, 2), "복무기간");
  EXPECT_EQ(s.fields.Cells(0, 9), "자격증");
}

TEST(SampleTemplates, ReviewReportTemplateHasOneTwoAndThreeCountColumns) {
  grid::SheetGrid report;
  workbook::XLSImport(report, kTemplates / "docReport.xls", 1, {.importCellFormats = true, .importCellProperties = true});
  EXPECT_EQ(report.RowCount(), kReviewReportFirstLine);
  EXPECT_EQ(RequirementSpans(report), (std::array<int, 6>{3, 2, 3, 1, 2, 3}));
  for (int i = 0, c = kReviewRequirementFirstCol; i < kReviewRequirementCount; c += RequirementSpans(report)[i++])
    EXPECT_EQ(report.Cells(c, kReviewRequirementHeaderRow), kReviewRequirements[static_cast<std::size_t>(i)]);
  // The title cell spans the report.
  EXPECT_EQ(report.FullCell(0, 0).right, report.ColCount() - 1);
}

}  // namespace
}  // namespace kestrova::screening
