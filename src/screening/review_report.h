// The document review results: one summary line per recruitment field, read
// from the field's consolidated table (TData) and laid out on the report
// template "docReport.xls".
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"

namespace kestrova::screening {

inline constexpr std::string_view kReviewReportFileName = "제출서류조회결과.xlsx";
// The export window's transfer mode the report is saved with.
inline constexpr int kReviewReportExportMethod = 1;
// Rows 0 to 5 of the template are its header; field lines start below.
inline constexpr int kReviewReportFirstLine = 6;
// Row 3 holds the requirements' headers, from column 5 on.
inline constexpr int kReviewRequirementHeaderRow = 3;
inline constexpr int kReviewRequirementFirstCol = 5;

// The requirements the report counts, in the order of its columns.
inline constexpr std::array<std::string_view, 6> kReviewRequirements = {
    "응시연령", "운전면허", "신체검사", "가산특전자격", "취업지원가산", "경력사항"};
inline constexpr int kReviewRequirementCount = static_cast<int>(kReviewRequirements.size());

// AppDir/ini/documentInfo/docReport.xls
std::filesystem::path ReviewReportTemplate(const std::filesystem::path& appDir);

// DocDataDir/<code>/<code>_TData.csv; empty for a code that cannot be a
// folder name (no such table can have been written).
std::filesystem::path FieldTDataFile(const std::filesystem::path& docDataDir, std::string_view fieldCode);

// yearText + "년도 " + region + " 소방공무원 신규채용 제출서류 조회 결과"
std::string ReviewReportTitle(std::string_view yearText, std::string_view regionName);

// Columns of a TData that the counts read, found by their row-0 item label
// and row-1 sub-item label. A role without a column reads column 0, whose
// running numbers never count as "O" or "X".
struct ReviewColumns {
  int number = 0;  // 응시번호 / 수험번호
  int result = 0;  // 결과, (합격/불합격)
  std::array<int, kReviewRequirementCount> requirements{};
  bool operator==(const ReviewColumns&) const = default;
};
ReviewColumns FindReviewColumns(const grid::SheetGrid& tdata);

enum Mark { kMarkO = 0, kMarkX = 1, kMarkNone = 2 };

struct FieldReview {
  long long storedCount = 0;  // the applicant count the table was built with (row 1, column 0)
  int applicants = 0;         // distinct applicants with a line
  int passes = 0;
  int failures = 0;
  // Per requirement: applicants marked "O", "X" and neither.
  std::array<std::array<int, 3>, kReviewRequirementCount> marks{};
  bool operator==(const FieldReview&) const = default;
};

// Counts one field's table. Each applicant counts once, from its first line;
// later lines of the same number (an applicant's further entries) are skipped.
FieldReview CountFieldReview(const grid::SheetGrid& tdata);

// How many count columns each requirement has on the template: the width of
// its merged header cell in row 3, the headers following each other from
// column 5. A requirement beyond the sheet's last column has none.
std::array<int, kReviewRequirementCount> RequirementSpans(const grid::SheetGrid& report);

// Writes a field's line at row: code, stored count, applicants, passes,
// failures, then per requirement as many of its "O", "X" and neither counts as
// it has columns (columns beyond three stay empty). The report grows to hold
// the line.
void WriteReviewLine(grid::SheetGrid& report, int row, std::string_view fieldCode, const FieldReview& review,
                     const std::array<int, kReviewRequirementCount>& spans);

struct ReviewReportInputs {
  std::filesystem::path templateFile;  // ReviewReportTemplate
  std::filesystem::path docDataDir;
  std::string yearText;
  std::string regionName;
  std::vector<std::string> fieldCodes;  // in the field list's order
};

enum class ReviewReportStatus {
  NoTemplate,  // nothing done, nothing said
  Failed,      // the user was told why; the report is not to be shown
  Built,
};

struct ReviewReportResult {
  ReviewReportStatus status = ReviewReportStatus::NoTemplate;
  int lines = 0;  // fields with a table
};

// The whole report into `report`: the template with its look, the title in
// cell (0,0), one line per field with a table from row 6 on, no fixed rows.
// A template or a table that cannot be read stops with a Korean message.
ReviewReportResult BuildReviewReport(grid::SheetGrid& report, const ReviewReportInputs& inputs,
                                     app::Prompter& prompter);

}  // namespace kestrova::screening
