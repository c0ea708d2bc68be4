/*
 * Builds the confirmation documents from the consolidated table, whose row 0 holds item headers
 * and row 1 part headers. FindCareerColumns locates the applicant and career columns.
 * GatherCareerGroups turns every row with a company into one document grid per company.
 * RunCareerConfirmations then sends each group through a ReportJob whose print event,
 * PrintCareerDocuments, fills fresh copies of the form sheet page by page. Evaluation forms fill
 * one form copy per checked applicant, and education lists group rows by university with ASCII
 * case ignored, in the same sorted, stable way as the career groups.
 */
#include "reports/confirmations.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/workspace.h"
#include "reports/form_sheet.h"
#include "reports/print_form.h"
#include "text/atomic_file.h"
#include "text/strings.h"
#include "workbook/grid_import.h"

namespace kestrova::reports {
namespace fs = std::filesystem;
using grid::SheetGrid;
using text::Contains;
using text::StartsWith;

namespace {

// Data rows start after the item row and the part row.
constexpr int kHeaderRows = 2;

// The header block of row 0 that holds col: the merged block, or else the
// run of neighbouring columns with the same header (a table read back from
// its CSV file has lost its merges but repeats the item on every column).
std::pair<int, int> HeaderBlock(const SheetGrid& table, int col) {
  // A merge wider than one column decides the block outright. Otherwise the run grows while a
  // neighbour is unmerged at row 0 and has the identical untrimmed text; an empty header never
  // groups. Example: unmerged headers A, 경력사항, 경력사항, 경력사항, B give block (1, 3) for column 2.
  const grid::GridRect merged = table.FullCell(col, 0);
  if (merged.right > merged.left) return {merged.left, merged.right};
  const std::string_view head = table.CellView(col, 0);
  int left = col, right = col;
  if (head.empty()) return {left, right};
  while (left > 0 && table.FullCell(left - 1, 0).right == left - 1 && table.CellView(left - 1, 0) == head) --left;
  while (right + 1 < table.ColCount() && table.FullCell(right + 1, 0).left == right + 1 &&
         table.CellView(right + 1, 0) == head)
    ++right;
  return {left, right};
}

std::string_view Header(const SheetGrid& table, int col, int row) { return text::Trim(table.CellView(col, row)); }

// take fills a slot only while it is still -1, so the first matching column wins. 근무경력 and 근무기간
// need 시작 or 종료 as well, and 총근무시간 may sit anywhere in the part text.
void AssignCareerPart(CareerColumns& c, std::string_view part, int col) {
  const auto take = [col](int& slot) {
    if (slot < 0) slot = col;
  };
  if (StartsWith(part, "사업자등록")) return take(c.registration);
  if (StartsWith(part, "업체명")) return take(c.company);
  if (StartsWith(part, "대표자")) return take(c.representative);
  if (StartsWith(part, "소재지")) return take(c.location);
  if (StartsWith(part, "근무부서")) return take(c.department);
  if (StartsWith(part, "직위")) return take(c.position);
  if (StartsWith(part, "담당업무")) return take(c.duties);
  if (StartsWith(part, "근무경력") && Contains(part, "시작")) return take(c.careerStart);
  if (StartsWith(part, "근무경력") && Contains(part, "종료")) return take(c.careerEnd);
  if (StartsWith(part, "근무기간") && Contains(part, "시작")) return take(c.periodStart);
  if (StartsWith(part, "근무기간") && Contains(part, "종료")) return take(c.periodEnd);
  if (StartsWith(part, "근무형태")) return take(c.employment);
  if (StartsWith(part, "징계여부")) return take(c.discipline);
  if (Contains(part, "총근무시간")) return take(c.totalHours);
}

// A column not found (-1) reads as empty text instead of indexing the grid.
std::string_view CellOf(const SheetGrid& table, int col, int row) {
  return col < 0 ? std::string_view() : table.CellView(col, row);
}

// Row numbers of equal width, so that text order is row order.
std::string RowKey(int row, int width) {
  // Example: row 7 with width 4 gives "0007".
  std::string digits = std::to_string(row);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// At least four digits, more when the row count needs them: 12345 rows give width 5. A negative
// count is treated as 0.
int RowKeyWidth(int rows) { return std::max(4, static_cast<int>(std::to_string(std::max(0, rows)).size())); }

// Applicant rows keyed by a text, sorted by that key with ASCII letter case
// ignored (stable: equal keys keep their row order).
struct KeyedRow {
  std::string sortKey;  // lower-cased
  // The original spelling, from which a group or list takes its name.
  std::string key;
  int row = 0;
};

void SortKeys(std::vector<KeyedRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const KeyedRow& a, const KeyedRow& b) { return a.sortKey < b.sortKey; });
}

// The printing part shared by both documents: the print window with the
// stored settings, rows fitted to the page, and the form's options.
void PreparePrintWindow(TprintForm1& print, const ConfirmationForm& form) {
  print.LoadPrintLayout("");
  print.layout.uniformRows = false;
  // Without an options workbook, OptGrid1 keeps the value the print window was built with.
  if (form.options) print.OptGrid1 = *form.options;
}

// Fills the heading and the career lines [first, first + count) of one page.
void FillCareerPage(SheetGrid& page, const SheetGrid& docs, int headingRow, int first, int count,
                    std::string_view discipline, std::string_view year) {
  // The heading comes from the document's first row, headingRow: name and birth date at row 4,
  // company and representative at row 2, location at row 3. Every continuation page therefore
  // repeats it. The caller keeps count at most kCareerLinesPerPage so the lines stay in rows 6 to
  // 9.
  page.SetCells(3, 4, docs.CellView(2, headingRow));
  page.SetCells(8, 4, docs.CellView(3, headingRow));
  page.SetCells(3, 2, docs.CellView(11, headingRow));
  page.SetCells(8, 2, docs.CellView(12, headingRow));
  page.SetCells(3, 3, docs.CellView(13, headingRow));
  page.SetCells(3, 10, "");
  page.SetCells(3, 11, discipline);
  for (int i = 0; i < count; ++i) {
    const int d = first + i, r = kCareerFirstRow + i;
    page.SetCells(2, r, docs.CellView(14, d));
    page.SetCells(4, r, docs.CellView(15, d));
    page.SetCells(5, r, docs.CellView(16, d));
    // Career start and end share one cell on two lines.
    page.SetCells(7, r, std::string(docs.CellView(17, d)) + "\n" + std::string(docs.CellView(18, d)));
    page.SetCells(10, r, docs.CellView(19, d));
  }
  page.SetCells(1, 20, std::string(year) + "년   월   일");
}

// Company and applicant number joined by "_"; consecutive rows with an equal key form one
// applicant's document.
std::string DocumentKey(const SheetGrid& docs, int row) {
  return std::string(docs.CellView(0, row)) + "_" + std::string(docs.CellView(1, row));
}

}  // namespace

fs::path FindFormTemplate(const fs::path& iniDir, std::string_view name) {
  for (const fs::path& candidate : {iniDir / "documentInfo" / std::string(name), iniDir / std::string(name)})
    if (text::IsRegularFile(candidate)) return candidate;
  return {};
}

std::optional<ConfirmationForm> LoadConfirmationForm(const fs::path& iniDir, std::string_view formName,
                                                     std::string_view optionsName) {
  const fs::path file = FindFormTemplate(iniDir, formName);
  if (file.empty()) return std::nullopt;
  ConfirmationForm form;
  form.settingsDir = iniDir;
  LoadFormSheet(form.sheet, file);
  // The options sit beside the template they belong to.
  const fs::path options = file.parent_path() / std::string(optionsName);
  if (text::IsRegularFile(options)) {
    // Sheet 1 of the options workbook is read into a grid with no fixed rows or columns, values
    // only, without cell formats or properties.
    SheetGrid opt(2, 2);
    opt.SetFixedRows(0);
    opt.SetFixedCols(0);
    workbook::XLSImport(opt, options, 1, {.importCellFormats = false, .importCellProperties = false});
    form.options = std::move(opt);
  }
  return form;
}

std::optional<std::string> DocumentFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Works byte by byte, so bytes 0x80 and above, which make up multibyte UTF-8 characters, pass
  // unchanged. Example: "A/B:C" becomes "A_B_C".
  for (const char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    const bool refused = b < 0x20 || b == 0x7F || std::string_view("/\\<>:\"|?*").find(ch) != std::string_view::npos;
    out.push_back(refused ? '_' : ch);
  }
  // An empty result also gives npos here, so it is refused together with all-dot names.
  if (out.find_first_not_of('.') == std::string::npos) return std::nullopt;
  if (!app::IsSafeFileName(out)) return std::nullopt;
  return out;
}

// --- evaluation forms ---------------------------------------------------------

std::vector<int> CheckedApplicantRows(const SheetGrid& applicants) {
  // Row 0 is the header; a cell with no box state counts as unchecked.
  std::vector<int> rows;
  for (int r = 1; r < applicants.RowCount(); ++r)
    if (applicants.GetCheckBoxState(0, r).value_or(false)) rows.push_back(r);
  return rows;
}

int PrintEvaluationForms(ReportCanvas& job, const ConfirmationForm& form, const SheetGrid& applicants,
                         const EvaluationFacts& facts) {
  // One copy of the form sheet is reused, and each applicant overwrites only cells (0, 1) and (0,
  // 2). NewPage comes only between applicants, never before the first. The page total is the sum
  // of what PrintSheet returns.
  TprintForm1 print(form.settingsDir);
  PreparePrintWindow(print, form);
  print.layout.topMargin = print.layout.bottomMargin = 20;
  print.layout.leftMargin = print.layout.rightMargin = 15;
  SheetGrid page = form.sheet;
  int pages = 0;
  bool first = true;
  for (const int r : CheckedApplicantRows(applicants)) {
    if (!first) job.NewPage();
    first = false;
    page.SetCells(0, 1, "□기 간 : " + facts.period);
    page.SetCells(0, 2, "□분 야 : " + facts.field + "  □응시번호 : " + applicants.Cells(1, r) + "  □성 명 : " +
                            applicants.Cells(2, r));
    pages += print.PrintSheet(job, page);
  }
  return pages;
}

// --- career confirmations -------------------------------------------------

CareerColumns FindCareerColumns(const SheetGrid& table) {
  // Walks row 0 one block at a time. It keeps the left column of the first 응시번호, 성명 and 생년월일
  // blocks and stops at the first 경력사항 block, whose row-1 parts go to AssignCareerPart. Columns
  // after that block are never read, so applicant columns must come before it.
  CareerColumns c;
  for (int col = 0; col < table.ColCount();) {
    const auto [left, right] = HeaderBlock(table, col);
    const std::string_view head = Header(table, left, 0);
    if (StartsWith(head, "경력사항")) {
      for (int k = left; k <= right; ++k) AssignCareerPart(c, Header(table, k, 1), k);
      break;
    }
    if (c.number < 0 && StartsWith(head, "응시번호")) c.number = left;
    if (c.name < 0 && StartsWith(head, "성명")) c.name = left;
    if (c.birthDate < 0 && StartsWith(head, "생년월일")) c.birthDate = left;
    col = std::max(right, left) + 1;
  }
  return c;
}

std::vector<CareerGroup> GatherCareerGroups(const SheetGrid& table, const CareerColumns& c) {
  std::vector<CareerGroup> groups;
  // Without a company column there are no groups, and the caller reports that as no career data.
  if (c.company < 0) return groups;
  const int width = RowKeyWidth(table.RowCount());
  std::vector<KeyedRow> keys;
  for (int r = kHeaderRows; r < table.RowCount(); ++r) {
    const std::string_view company = table.CellView(c.company, r);
    if (text::Trim(company).empty()) continue;
    // The key is "company=number_row", lower-cased for sorting, so rows order by company, then
    // number text, then zero-padded row. Example: rows 2 and 10 of company A with number 7 give
    // "a=7_0002" before "a=7_0010".
    std::string key = std::string(company) + "=" + std::string(CellOf(table, c.number, r)) + "_" + RowKey(r, width);
    keys.push_back({text::AsciiLower(key), std::move(key), r});
  }
  SortKeys(keys);

  const int parts[] = {c.company,  c.representative, c.location,   c.department, c.position, c.duties,
                       c.careerStart, c.careerEnd,   c.employment, c.discipline, c.totalHours};
  std::string groupLower;
  for (const KeyedRow& k : keys) {
    // The name is cut at its first "=", so a company containing "=" is named by the part before
    // it.
    const std::string company = k.key.substr(0, k.key.find('='));
    // Spellings that differ in letter case only are one company: they sort
    // together and would name one file where names ignore case.
    const std::string lower = text::AsciiLower(company);
    if (groups.empty() || lower != groupLower) {
      // A group's grid keeps row 0 unused and fills documents from row 1. The group is named by
      // the first spelling met in sort order.
      groups.push_back({company, SheetGrid(kPrintDocColumns, 1)});
      groupLower = lower;
    }
    SheetGrid& docs = groups.back().documents;
    const int d = docs.RowCount();
    docs.SetRowCount(d + 1);
    docs.SetCells(0, d, groups.back().company);
    docs.SetCells(1, d, CellOf(table, c.number, k.row));
    docs.SetCells(2, d, CellOf(table, c.name, k.row));
    docs.SetCells(3, d, CellOf(table, c.birthDate, k.row));
    // The eleven parts fill columns 11 to 21 in the order of parts; a part whose column was not
    // found stays empty through CellOf.
    for (int i = 0; i < 11; ++i) docs.SetCells(11 + i, d, CellOf(table, parts[i], k.row));
  }
  return groups;
}

int PrintCareerDocuments(ReportCanvas& job, const ConfirmationForm& form, const SheetGrid& documents,
                         std::string_view year) {
  // Rows j to last share a DocumentKey and make one document. Each page starts again from the form
  // sheet, so no cells of the previous document remain.
  TprintForm1 print(form.settingsDir);
  PreparePrintWindow(print, form);
  print.layout.bodyFontName = std::string(kCareerBodyFont);
  SheetGrid page(0, 0);
  int pages = 0;
  bool first = true;
  for (int j = 1; j < documents.RowCount();) {
    const std::string key = DocumentKey(documents, j);
    int last = j;
    while (last + 1 < documents.RowCount() && DocumentKey(documents, last + 1) == key) ++last;
    // The disciplinary record of a later record, else the first one's.
    std::string_view discipline;
    // Example: discipline cells "X" in row 1, "" in row 2 and "Y" in row 3 give "Y"; with every
    // later cell empty, row 1's "X" is used.
    for (int m = j + 1; m <= last && discipline.empty(); ++m) discipline = documents.CellView(20, m);
    if (discipline.empty()) discipline = documents.CellView(20, j);
    const std::string disciplineText(discipline);
    // More records than the form has lines go on over further pages with the
    // same heading, instead of into the rows of remarks below the lines.
    for (int start = j; start <= last; start += kCareerLinesPerPage) {
      if (!first) job.NewPage();
      first = false;
      page = form.sheet;
      FillCareerPage(page, documents, j, start, std::min(kCareerLinesPerPage, last - start + 1), disciplineText, year);
      pages += print.PrintSheet(job, page);
    }
    j = last + 1;
  }
  return pages;
}

std::string CareerPdfName(std::string_view company) { return "근무경력확인서(" + std::string(company) + ").pdf"; }

CareerRunResult RunCareerConfirmations(const CareerRunInput& input, app::Prompter& prompter,
                                       const ReportJob::PreviewRunner& preview) {
  CareerRunResult result;
  const CareerColumns columns = FindCareerColumns(input.table);
  const std::vector<CareerGroup> groups = GatherCareerGroups(input.table, columns);
  // No groups means no company column or no row with a company. The warning is shown and an empty
  // result returned, which the batch command turns into a failure with no further message.
  if (groups.empty()) {
    prompter.Message(kNoCareerMessage, "확인", app::Prompter::Icon::Warning);
    return result;
  }
  std::optional<app::ProgressScope> progress;
  // Progress is shown only when saving files, one step per company.
  if (!input.preview) progress.emplace(prompter, static_cast<int>(groups.size()), kCareerProgressText);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const CareerGroup& group = groups[i];
    ReportJob job;
    job.Tag = 2;
    int documents = 0;
    // The bool adds 1 at the start of each run of equal keys. Example: keys a, a, b give 2
    // documents.
    for (int d = 1; d < group.documents.RowCount(); ++d)
      documents += d == 1 || DocumentKey(group.documents, d) != DocumentKey(group.documents, d - 1);
    // The event captures group and input by reference; Execute below runs it within this
    // iteration.
    job.OnPrint = [&](ReportCanvas& canvas) { PrintCareerDocuments(canvas, input.form, group.documents, input.year); };
    if (input.preview) {
      job.DefaultDest = ReportJob::Destination::Preview;
      job.SystemSetups = true;
    } else {
      // Only saved output needs a file name. A company skipped here is counted neither in groups
      // nor in files.
      const std::optional<std::string> name = DocumentFileName(group.company);
      if (!name) {
        prompter.Message("업체명을 파일 이름으로 쓸 수 없어 저장하지 않았습니다: " + group.company, "확인",
                         app::Prompter::Icon::Warning);
        continue;
      }
      job.DefaultDest = ReportJob::Destination::File;
      job.SystemSetups = false;
      job.TitleStatus = std::string(kCareerProgressText);
      job.OutputFileName = input.folder / CareerPdfName(*name);
    }
    try {
      // Counts advance only after Execute returns its pages, so a failing company is not counted;
      // the loop then stops.
      result.pages += job.Execute(preview);
    } catch (const std::exception& e) {
      prompter.Message("PDF 파일을 저장할 수 없습니다: " + job.OutputFileName.string() + "\n" + e.what(), "확인",
                       app::Prompter::Icon::Warning);
      result.failed = true;
      break;
    }
    ++result.groups;
    result.documents += documents;
    if (!input.preview) result.files.push_back(job.OutputFileName);
    if (progress) progress->Step(static_cast<int>(i) + 1);
  }
  // Closes the progress before the closing question.
  progress.reset();
  // The folder question comes only after a save that wrote at least one file and had no failure.
  if (!input.preview && input.offerFolder && !result.failed && !result.files.empty() &&
      prompter.AskYesNo(kSavedOpenFolderQuestion, "", app::Prompter::Icon::Information))
    prompter.OpenFolder(input.folder);
  return result;
}

// --- education lists --------------------------------------------------------

EducationLists GatherEducationLists(const SheetGrid& table) {
  // The university column is the first whose row 0 contains 학력사항 and whose row 1 contains 대학명; its
  // header block gives the part columns. Columns 1 up to, but not including, the first 나이 column
  // come first in each list, under their row-0 headers. Without a 나이 column, age stays -1 and no
  // leading columns are taken.
  EducationLists out;
  int age = -1, university = -1;
  for (int c = 0; c < table.ColCount(); ++c) {
    if (age < 0 && Contains(table.CellView(c, 0), "나이")) age = c;
    if (university < 0 && Contains(table.CellView(c, 0), "학력사항") && Contains(table.CellView(c, 1), "대학명"))
      university = c;
  }
  if (university < 0) return out;
  out.universityColumn = true;
  const auto [left, right] = HeaderBlock(table, university);

  std::vector<int> columns;  // the table columns of list columns 1, 2, …
  SheetGrid header(1, 1);
  header.SetCells(0, 0, "연번");
  for (int c = 1; c < age; ++c) {
    header.SetCells(static_cast<int>(columns.size()) + 1, 0, table.CellView(c, 0));
    columns.push_back(c);
  }
  for (int c = left; c <= right; ++c) {
    header.SetCells(static_cast<int>(columns.size()) + 1, 0, table.CellView(c, 1));
    columns.push_back(c);
  }
  header.SetColCount(static_cast<int>(columns.size()) + 1);
  header.SetFixedRows(1);
  header.SetFixedCols(0);

  std::vector<KeyedRow> keys;
  for (int r = kHeaderRows; r < table.RowCount(); ++r) {
    const std::string_view name = table.CellView(university, r);
    if (text::Trim(name).empty()) continue;
    // The sort key is the lower-cased name alone, so the stable sort keeps row order within a
    // university.
    keys.push_back({text::AsciiLower(name), std::string(name), r});
  }
  SortKeys(keys);
  for (const KeyedRow& k : keys) {
    // A new list starts when the lower-cased name differs from the current list's. It is named by
    // the first spelling in sort order and starts as a copy of header.
    if (out.lists.empty() || text::AsciiLower(out.lists.back().university) != k.sortKey)
      out.lists.push_back({k.key, header});
    SheetGrid& list = out.lists.back().sheet;
    const int m = list.RowCount();
    list.SetRowCount(m + 1);
    // The serial number is the row index, so the first record under the header is numbered 1.
    list.SetCells(0, m, std::to_string(m));
    for (std::size_t i = 0; i < columns.size(); ++i)
      list.SetCells(static_cast<int>(i) + 1, m, table.CellView(columns[i], k.row));
  }
  return out;
}

}  // namespace kestrova::reports
