/*
 * Runs the period and career calculations from command-line arguments, writing results to `out`
 * and problems to `err`. RunPeriodBatch reads two dates and an optional --days flag and prints
 * PeriodText. RunCareersBatch parses its arguments and loads the careers CSV. It then has
 * AddCareerDays locate the headers and fill two result columns per row through CountCareer.
 * Finally it writes the sheet as CSV text on `out`, or saves it to the --out file. Each function
 * returns kBatchOk, kBatchUsage or kBatchFailed as its exit code.
 */
#include "screening/calculation_batch.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "grid/csv.h"
#include "scores/adjusted_batch.h"
#include "screening/period.h"
#include "screening/sheet_calculation.h"
#include "text/strings.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using scores::kBatchFailed;
using scores::kBatchOk;
using scores::kBatchUsage;

// The first header holding the word (blanks ignored); -1 when none does.
int FindHeader(const grid::SheetGrid& g, std::string_view word) {
  // Blanks are removed from each row-0 header before matching, so "시 작 일" matches "시작일".
  for (int c = 0; c < g.ColCount(); ++c)
    if (text::Contains(text::RemoveBlanks(g.CellView(c, 0)), word)) return c;
  return -1;
}

// A result column: the sheet's own when it has one, else a new last column.
int ResultColumn(grid::SheetGrid& g, std::string_view header) {
  int col = FindHeader(g, header);
  if (col < 0) {
    col = g.ColCount();
    g.SetColCount(col + 1);
    g.SetCells(col, 0, header);
  }
  return col;
}

std::string CsvText(const grid::SheetGrid& g) {
  std::string out;
  for (int r = 0; r < g.RowCount(); ++r) {
    for (int c = 0; c < g.ColCount(); ++c) {
      // Fields are joined by commas and each row ends with a newline. How a field is written is
      // left to AppendCsvField.
      if (c > 0) out += ',';
      grid::AppendCsvField(out, g.CellView(c, r));
    }
    out += '\n';
  }
  return out;
}

}  // namespace

int RunPeriodBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> dates;
  PeriodMode mode = PeriodMode::Text;
  for (const std::string& a : args) {
    // Options may appear in any position among the dates, and a repeated --days changes nothing.
    if (a == "--days") {
      mode = PeriodMode::Days;
    } else if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << '\n';
      return kBatchUsage;
    } else {
      dates.push_back(a);
    }
  }
  if (dates.size() != 2) {
    err << "시작일과 종료일 두 날짜를 적으세요.\n사용법: kestrova-batch " << kPeriodBatchUsage << '\n';
    return kBatchUsage;
  }
  const std::string text = PeriodText(dates[0], dates[1], mode);
  // An empty result prints nothing, yet the exit code is still kBatchOk.
  if (!text.empty()) out << text << '\n';
  return kBatchOk;
}

int AddCareerDays(grid::SheetGrid& careers, const text::Date& today) {
  const int start = FindHeader(careers, kStartHeader);
  const int end = FindHeader(careers, kEndHeader);
  const int form = FindHeader(careers, kWorkFormHeader);
  const int hours = FindHeader(careers, kHoursHeader);
  std::string missing;
  // Every missing header is gathered first so that one message names them all. For example, a
  // missing start and hours give "시작일, 주근무시간".
  for (const auto& [col, header] : {std::pair{start, kStartHeader}, std::pair{end, kEndHeader},
                                    std::pair{form, kWorkFormHeader}, std::pair{hours, kHoursHeader}})
    if (col < 0) missing += (missing.empty() ? "" : ", ") + std::string(header);
  if (!missing.empty()) throw std::runtime_error("경력 파일의 첫 행에 열이 없습니다: " + missing);
  // The licence column is optional, and a sheet without it gets no licence rule.
  const int licence = FindHeader(careers, kLicenceHeader);
  // The result columns are found or appended only after the required headers pass, so a failing
  // sheet gains no columns.
  const int total = ResultColumn(careers, kTotalHeader);
  const int counted = ResultColumn(careers, kCountedHeader);

  int dated = 0;
  for (int r = 1; r < careers.RowCount(); ++r) {
    // A row's licence stands for a licence row on the sheet holding that
    // one licence, marked as qualifying.
    LicenceRule rule;
    // A blank licence cell leaves the rule off for that row.
    if (licence >= 0 && !careers.CellView(licence, r).empty()) {
      rule.applies = true;
      std::string issued = careers.Cells(licence, r);
      // A licence that is not a date, or is dated after today, leaves `applies` set but `earliest`
      // empty.
      if (const auto date = text::ParseDateWithRepair(issued); date && !(today < *date)) rule.earliest = date;
    }
    const std::string startText = careers.Cells(start, r), endText = careers.Cells(end, r);
    const std::string formText = careers.Cells(form, r), hoursText = careers.Cells(hours, r);
    const CareerDays days = CountCareer({startText, endText, formText, hoursText}, rule);
    dated += days.dated ? 1 : 0;
    // Days get the suffix "일", so 731 becomes "731일". A row without dates gets an empty cell.
    careers.SetCells(total, r, days.dated ? std::to_string(days.total) + "일" : "");
    careers.SetCells(counted, r, days.counted ? std::to_string(days.countedDays) + "일" : "");
  }
  return dated;
}

int RunCareersBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::optional<fs::path> outFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out") {
      // --out needs a non-empty next argument, which ++i consumes so it is not taken as the input
      // file.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << "--out 뒤에 저장할 CSV 파일을 적으세요.\n";
        return kBatchUsage;
      }
      outFile = args[++i];
    } else if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << '\n';
      return kBatchUsage;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) {
    err << "경력 CSV 파일 하나를 적으세요.\n사용법: kestrova-batch " << kCareersBatchUsage << '\n';
    return kBatchUsage;
  }
  const fs::path in = files[0];
  std::error_code ec;
  // The error_code form keeps a filesystem error from throwing. Any non-regular path is reported
  // as a failure.
  if (!fs::is_regular_file(in, ec)) {
    err << "경력 파일이 없습니다: " << in.string() << '\n';
    return kBatchFailed;
  }

  grid::SheetGrid careers(2, 2);
  try {
    const grid::CsvLoadReport report = careers.LoadFromCSV(in);
    // Load warnings are printed but do not stop the run.
    for (const std::string& warning : report.warnings) err << "경고: " << warning << '\n';
  } catch (const std::exception& e) {
    err << "경력 파일을 읽을 수 없습니다: " << in.string() << '\n' << e.what() << '\n';
    return kBatchFailed;
  }
  int dated = 0;
  try {
    // Only std::runtime_error, such as the missing-column error, is caught here.
    dated = AddCareerDays(careers, text::Today());
  } catch (const std::runtime_error& e) {
    err << e.what() << " (" << in.string() << ")\n";
    return kBatchFailed;
  }
  // Without --out, the whole sheet, result columns included, goes to `out`.
  if (!outFile) {
    out << CsvText(careers);
    return kBatchOk;
  }
  try {
    careers.SaveToCSV(*outFile);
  } catch (const std::exception& e) {
    err << "결과 파일을 저장할 수 없습니다: " << outFile->string() << '\n' << e.what() << '\n';
    return kBatchFailed;
  }
  out << "경력 계산 완료: 날짜가 있는 경력 " << dated << "건 -> " << outFile->string() << '\n';
  return kBatchOk;
}

}  // namespace kestrova::screening
