// The confirmation documents of a recruitment field: the evaluation form of
// every checked applicant, the career confirmations (one document per
// company and applicant, shown or saved as one PDF per company), and the
// education confirmation lists (one list per university).
//
// The applicants' data come from the consolidated table (docGrid2): row 0
// the item headers (an item of several parts is one block of equal or merged
// headers, "경력사항", "학력사항"), row 1 the part headers, applicants from
// row 2.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "reports/report_canvas.h"
#include "reports/report_job.h"

namespace kestrova::reports {

inline constexpr std::string_view kEvaluationFormName = "Report01.xls";
inline constexpr std::string_view kEvaluationOptionsName = "Report01_Opt.xls";
inline constexpr std::string_view kCareerFormName = "Report02.xls";
inline constexpr std::string_view kCareerOptionsName = "Report02_Opt.xls";

inline constexpr std::string_view kNoCareerMessage = "경력사항이 존재 하지 않습니다.";
inline constexpr std::string_view kNoDataMessage = "데이터가 존재 하지 않습니다.";
inline constexpr std::string_view kSavedOpenFolderQuestion = "저장되었습니다. 저장위치의 탐색기 실행 하시겠습니까?";
inline constexpr std::string_view kCareerProgressText = "근무경력 확인서인쇄중";
inline constexpr std::string_view kCareerBodyFont = "바탕체";

// --- forms ------------------------------------------------------------------

// A template below the program's ini/ folder: the first existing of
// ini/documentInfo/<name> (where the samples are installed) and ini/<name>;
// empty when neither exists.
std::filesystem::path FindFormTemplate(const std::filesystem::path& iniDir, std::string_view name);

// A form template and its option sheet, read once per command.
struct ConfirmationForm {
  std::filesystem::path settingsDir;     // the print settings folder (ini/)
  grid::SheetGrid sheet{0, 0};           // the template's first sheet, no fixed rows or columns
  std::optional<grid::SheetGrid> options;  // the option workbook's first sheet, when there is one
};

// Reads the template formName (and optionsName when present) found below
// iniDir. Nothing when the template is missing; an unreadable template or
// option workbook throws workbook::WorkbookError (Korean message).
std::optional<ConfirmationForm> LoadConfirmationForm(const std::filesystem::path& iniDir, std::string_view formName,
                                                     std::string_view optionsName);

// A name from data (company, university) as one file name: separators,
// control characters and the characters file systems refuse (< > : " | ? *)
// become "_". Nothing when the name is empty, only dots, or still not a safe
// file name (a device name of other systems).
std::optional<std::string> DocumentFileName(std::string_view name);

// --- evaluation forms ---------------------------------------------------------

// Rows (from 1) of the applicant list whose box in column 0 is checked.
std::vector<int> CheckedApplicantRows(const grid::SheetGrid& applicants);

struct EvaluationFacts {
  std::string period;  // AdvEdit7 "기간:"
  std::string field;   // MojipComboBox
};

// The print event of the evaluation form: one page per checked applicant
// (columns 1 and 2 of the list: number and name), the form fitted to the page
// with margins 20/20/15/15 mm. Returns the pages; none checked prints nothing.
int PrintEvaluationForms(ReportCanvas& job, const ConfirmationForm& form, const grid::SheetGrid& applicants,
                         const EvaluationFacts& facts);

// --- career confirmations -------------------------------------------------

// Columns of the consolidated table; -1 when not found.
struct CareerColumns {
  int number = -1, name = -1, birthDate = -1;
  int registration = -1, company = -1, representative = -1, location = -1, department = -1, position = -1,
      duties = -1, careerStart = -1, careerEnd = -1, periodStart = -1, periodEnd = -1, employment = -1,
      discipline = -1, totalHours = -1;
};
CareerColumns FindCareerColumns(const grid::SheetGrid& table);

// The documents of one company (PrintdocGrid): 22 columns, rows from 1 —
// column 0 the company (the group key), 1-3 number, name, date of birth,
// 11-21 company, representative, location, department, position, duties,
// career start and end, employment type, disciplinary record, total hours.
inline constexpr int kPrintDocColumns = 22;
struct CareerGroup {
  std::string company;  // the company name cut at its first "="
  grid::SheetGrid documents{kPrintDocColumns, 1};
};

// Every applicant row with a company, grouped by company (letter case
// ignored), ordered by applicant number and row within a company.
std::vector<CareerGroup> GatherCareerGroups(const grid::SheetGrid& table, const CareerColumns& columns);

// Career lines the form holds (rows 6 to 9); a document with more goes on
// over further pages of the same heading.
inline constexpr int kCareerFirstRow = 6;
inline constexpr int kCareerLinesPerPage = 4;

// The print event of the career confirmation: one document per applicant
// of the group, the year line in cell (1, 20). Returns the pages.
int PrintCareerDocuments(ReportCanvas& job, const ConfirmationForm& form, const grid::SheetGrid& documents,
                         std::string_view year);

// "근무경력확인서(" + company + ").pdf".
std::string CareerPdfName(std::string_view company);

struct CareerRunInput {
  const grid::SheetGrid& table;   // docGrid2
  const ConfirmationForm& form;   // Report02
  std::string year;               // yearCombo
  bool preview = false;           // CheckBox1 "인쇄미리보기"
  std::filesystem::path folder;   // the field folder the PDFs go into
  bool offerFolder = true;        // the closing question about the folder
};

struct CareerRunResult {
  int groups = 0;     // companies output
  int documents = 0;  // applicant documents
  int pages = 0;
  std::vector<std::filesystem::path> files;  // PDFs written
  bool failed = false;  // a PDF could not be written (told); later companies were not output
};

// The career command after its checks: the columns, the groups, and each
// group through a report job (preview, or a PDF into the folder created when
// missing). A company whose name cannot name a file is told and skipped.
// "경력사항이 존재 하지 않습니다." when there is no company column or no
// record.
CareerRunResult RunCareerConfirmations(const CareerRunInput& input, app::Prompter& prompter,
                                       const ReportJob::PreviewRunner& preview = {});

// --- education lists --------------------------------------------------------

struct EducationList {
  std::string university;
  grid::SheetGrid sheet{1, 1};  // header row ("연번", …), then the records numbered from 1
};

struct EducationLists {
  bool universityColumn = false;  // a "학력사항" column with "대학명" was found
  std::vector<EducationList> lists;  // one per university, in name order (letter case ignored)
};

EducationLists GatherEducationLists(const grid::SheetGrid& table);

}  // namespace kestrova::reports
