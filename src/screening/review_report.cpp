/*
 * Builds the document review summary, one line per field, on a template workbook. For each field
 * code it loads the field's consolidated table and locates the number, result and requirement
 * columns from the two header rows. It then counts distinct applicants, passes, failures and the
 * O, X and neither marks per requirement. RequirementSpans reads from the template how many
 * columns each requirement header covers, and WriteReviewLine fills that many of them. An
 * exception while importing the template or loading a table ends the build with a warning and the
 * Failed status.
 */
#include "screening/review_report.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>

#include "app/workspace.h"
#include "screening/consolidation.h"
#include "text/atomic_file.h"
#include "text/number.h"
#include "text/strings.h"
#include "workbook/grid_import.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using text::Contains;
using text::StartsWith;

constexpr std::string_view kCannotBuild = "서류검토결과를 만들 수 없습니다.\n";

// The unused sub-item parameter keeps the same shape as IsResultColumn.
bool IsNumberColumn(std::string_view item, std::string_view) {
  return Contains(item, "응시번호") || Contains(item, "수험번호");
}

// The sub-item must hold both "(합격" and "불합격)", as in a "(합격/불합격)" label.
bool IsResultColumn(std::string_view item, std::string_view sub) {
  return Contains(item, "결과") && Contains(sub, "(합격") && Contains(sub, "불합격)");
}

// "O" is tested first, so a cell holding both letters counts as O. The returned mark is used as an
// index into a requirement's three counts.
Mark RequirementMark(std::string_view cell) {
  if (Contains(cell, "O")) return kMarkO;
  if (Contains(cell, "X")) return kMarkX;
  return kMarkNone;
}

// The stored count is written as a whole number; a damaged cell must not
// overflow the conversion.
long long StoredCount(std::string_view cell) {
  // For example, "12.7" gives 12 by truncation toward zero. NaN, infinity or a magnitude above
  // 9e15 gives 0.
  const double value = text::LeadingNumber(cell);
  if (!std::isfinite(value) || std::fabs(value) > 9.0e15) return 0;
  return static_cast<long long>(value);
}

}  // namespace

fs::path ReviewReportTemplate(const fs::path& appDir) { return appDir / "ini" / "documentInfo" / "docReport.xls"; }

fs::path FieldTDataFile(const fs::path& docDataDir, std::string_view fieldCode) {
  // An empty path tells callers to skip the code.
  if (docDataDir.empty() || !app::IsSafeFileName(fieldCode)) return {};
  return TDataFile(docDataDir / std::string(fieldCode), fieldCode);
}

std::string ReviewReportTitle(std::string_view yearText, std::string_view regionName) {
  std::string title(yearText);
  title += "년도 ";
  title += regionName;
  title += " 소방공무원 신규채용 제출서류 조회 결과";
  return title;
}

ReviewColumns FindReviewColumns(const grid::SheetGrid& tdata) {
  ReviewColumns columns;
  for (int c = 0; c < tdata.ColCount(); ++c) {
    const std::string_view item = tdata.CellView(c, 0);
    const std::string_view sub = tdata.CellView(c, 1);
    // A column takes the first role it fits; a later column of the same
    // role replaces an earlier one.
    if (IsNumberColumn(item, sub)) {
      columns.number = c;
      continue;
    }
    if (IsResultColumn(item, sub)) {
      columns.result = c;
      continue;
    }
    for (int i = 0; i < kReviewRequirementCount; ++i) {
      // The first requirement whose name the item label contains takes the column, and only if its
      // sub-item holds "적합".
      if (Contains(item, kReviewRequirements[static_cast<std::size_t>(i)]) && Contains(sub, "적합")) {
        columns.requirements[static_cast<std::size_t>(i)] = c;
        break;
      }
    }
  }
  return columns;
}

FieldReview CountFieldReview(const grid::SheetGrid& tdata) {
  FieldReview review;
  // The stored count is read from row 1 of column 0, under the "순번" heading.
  review.storedCount = StoredCount(tdata.CellView(0, 1));
  const ReviewColumns columns = FindReviewColumns(tdata);
  std::unordered_set<std::string> seen;
  for (int r = 2; r < tdata.RowCount(); ++r) {
    const std::string_view number = tdata.CellView(columns.number, r);
    // Every applicant's first line carries the number (a record is only
    // saved with one); a line without it is a further entry whose
    // identifying columns were not copied, not another applicant.
    if (number.empty()) continue;
    // A number seen before is counted once, whatever lines repeat it.
    if (!seen.emplace(number).second) continue;
    ++review.applicants;
    const std::string_view result = tdata.CellView(columns.result, r);
    // Failure is tested first. A result matching neither rule still counts the applicant, but as
    // neither a pass nor a failure.
    if (Contains(result, "X") || StartsWith(result, "불합격")) {
      ++review.failures;
    } else if (Contains(result, "O") || StartsWith(result, "합격")) {
      ++review.passes;
    }
    for (std::size_t i = 0; i < review.marks.size(); ++i)
      ++review.marks[i][RequirementMark(tdata.CellView(columns.requirements[i], r))];
  }
  return review;
}

std::array<int, kReviewRequirementCount> RequirementSpans(const grid::SheetGrid& report) {
  std::array<int, kReviewRequirementCount> spans{};
  // For example, a header at column 5 merged to column 7 gives a span of 3, and the next header is
  // read at column 8. The right edge is clamped to the last column and each span is at least 1.
  // Once the template runs out of columns, the remaining spans stay 0.
  int c = kReviewRequirementFirstCol;
  for (int& span : spans) {
    if (c >= report.ColCount()) break;
    const grid::GridRect header = report.FullCell(c, kReviewRequirementHeaderRow);
    span = std::max(1, std::min(header.right, report.ColCount() - 1) - c + 1);
    c += span;
  }
  return spans;
}

void WriteReviewLine(grid::SheetGrid& report, int row, std::string_view fieldCode, const FieldReview& review,
                     const std::array<int, kReviewRequirementCount>& spans) {
  int width = kReviewRequirementFirstCol;
  for (int span : spans) width += span;
  // The report grows to hold every span, so lines never write past the last column.
  if (report.ColCount() < width) report.SetColCount(width);
  if (report.RowCount() <= row) report.SetRowCount(row + 1);

  report.SetCells(0, row, fieldCode);
  report.SetCells(1, row, std::to_string(review.storedCount));
  report.SetCells(2, row, std::to_string(review.applicants));
  report.SetCells(3, row, std::to_string(review.passes));
  report.SetCells(4, row, std::to_string(review.failures));
  int c = kReviewRequirementFirstCol;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // One, two or three columns take "O", "X" and neither in that order;
    // the columns of a wider header stay empty.
    for (int k = 0; k < spans[i] && k < 3; ++k)
      report.SetCells(c + k, row, std::to_string(review.marks[i][static_cast<std::size_t>(k)]));
    c += spans[i];
  }
}

ReviewReportResult BuildReviewReport(grid::SheetGrid& report, const ReviewReportInputs& inputs,
                                     app::Prompter& prompter) {
  ReviewReportResult result;
  // A missing template returns the result as it was initialised, with no message.
  if (!text::IsRegularFile(inputs.templateFile)) return result;
  try {
    // Fixed rows and columns are cleared before the import.
    report.SetFixedRows(0);
    report.SetFixedCols(0);
    workbook::XLSImport(report, inputs.templateFile, 1, {.importCellFormats = true, .importCellProperties = true});
    report.SetCells(0, 0, ReviewReportTitle(inputs.yearText, inputs.regionName));
    const auto spans = RequirementSpans(report);
    int row = kReviewReportFirstLine;
    for (const std::string& code : inputs.fieldCodes) {
      const fs::path file = FieldTDataFile(inputs.docDataDir, code);
      // Codes without a table are skipped and leave no empty line, so the line count equals the
      // fields written.
      if (file.empty() || !text::IsRegularFile(file)) continue;
      grid::SheetGrid tdata;
      // A table that cannot be read throws, leaving the lines already written in the report and
      // returning Failed.
      tdata.LoadFromCSV(file);
      WriteReviewLine(report, row++, code, CountFieldReview(tdata), spans);
      ++result.lines;
    }
  } catch (const std::exception& e) {
    prompter.Message(std::string(kCannotBuild) + e.what(), "확인", app::Prompter::Icon::Warning);
    result.status = ReviewReportStatus::Failed;
    return result;
  }
  result.status = ReviewReportStatus::Built;
  return result;
}

}  // namespace kestrova::screening
