// The confirmation documents on the sample forms: evaluation forms one page
// per checked applicant, career confirmations grouped by company into PDFs
// (read back with poppler's tools), names from data made safe as file
// names, the education lists per university, and the demo year's PDFs
// rendered for a look.
#include "reports/confirmations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "reports/recording_canvas.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"

namespace kestrova::reports {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;
using Kind = PromptCall::Kind;

// The resources folder comes from a build macro; the form definitions are loaded from its ini
// subfolder.
const fs::path kResources = KESTROVA_SOURCE_RESOURCES;
const fs::path kIni = kResources / "ini";

// poppler-utils is installed by ./run; without it these checks fail.
#define REQUIRE_POPPLER()                                                                                       \
  ASSERT_TRUE(::access("/usr/bin/pdftotext", X_OK) == 0 && ::access("/usr/bin/pdfinfo", X_OK) == 0 &&          \
              ::access("/usr/bin/pdftoppm", X_OK) == 0)                                                        \
      << "poppler-utils (pdftotext, pdfinfo, pdftoppm) is needed"

// On a load failure the test is marked failed, but an empty form is still returned so the caller
// goes on to its own checks.
ConfirmationForm Form(std::string_view name, std::string_view options) {
  std::optional<ConfirmationForm> form = LoadConfirmationForm(kIni, name, options);
  EXPECT_TRUE(form.has_value()) << name;
  return form ? std::move(*form) : ConfirmationForm{};
}

// Lists every regular file below dir, relative and sorted. The error_code makes a missing folder
// give an empty list instead of throwing.
std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads the page count from pdfinfo's "Pages:" line, or returns "?" when that line is absent.
std::string PdfPages(const fs::path& pdf) {
  const test::ProgramRun info = test::RunProgram({"/usr/bin/pdfinfo", pdf.string()});
  const std::size_t at = info.out.find("Pages:");
  if (at == std::string::npos) return "?";
  const std::size_t digits = info.out.find_first_of("0123456789", at);
  return info.out.substr(digits, info.out.find('\n', digits) - digits);
}

std::string PageText(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  // -f and -l both set to the page extract that one page, and "-" sends the UTF-8 text to standard
  // output.
  return test::RunProgram({"/usr/bin/pdftotext", "-enc", "UTF-8", "-f", p, "-l", p, pdf.string(), "-"}).out;
}

bool Has(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// --- evaluation forms ---------------------------------------------------------

grid::SheetGrid ApplicantList(const std::vector<bool>& checked) {
  // Three columns: check box, applicant number and name. Row 0 is the header, so applicant r sits
  // in row r.
  grid::SheetGrid list(3, static_cast<int>(checked.size()) + 1);
  list.SetRows(0, {"", "응시번호", "성명"});
  for (std::size_t i = 0; i < checked.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    list.AddCheckBox(0, r, checked[i]);
    list.SetCells(1, r, "25111030000" + std::to_string(r));
    list.SetCells(2, r, "응시자" + std::to_string(r));
  }
  return list;
}

TEST(EvaluationForms, OnePagePerCheckedApplicantWithItsLines) {
  const ConfirmationForm form = Form(kEvaluationFormName, kEvaluationOptionsName);
  RecordingCanvas canvas;
  // Only the first and third applicants are checked, so two pages are expected, in list order.
  const int pages = PrintEvaluationForms(canvas, form, ApplicantList({true, false, true}),
                                         {"2025-03-01 ~ 2025-03-31", "03-구급"});
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(canvas.PageCount(), 2);
  const CanvasCall* first = canvas.FindText("□분 야 : 03-구급  □응시번호 : 251110300001  □성 명 : 응시자1");
  const CanvasCall* third = canvas.FindText("□분 야 : 03-구급  □응시번호 : 251110300003  □성 명 : 응시자3");
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first->page, 1);
  EXPECT_EQ(third->page, 2);
  EXPECT_FALSE(canvas.FindText("□분 야 : 03-구급  □응시번호 : 251110300002  □성 명 : 응시자2"));
  const CanvasCall* period = canvas.FindText("□기 간 : 2025-03-01 ~ 2025-03-31");
  ASSERT_TRUE(period);
  // The form fills the page between the margins of 20 mm.
  double lowest = 0;
  for (const CanvasCall& r : canvas.CallsOf(CanvasCall::Kind::Rectangle))
    if (r.page == 1) lowest = std::max(lowest, r.y2);
  // The lowest rectangle edge on page 1 must lie within 3 mm of 277, which is the 297 mm page
  // height less the 20 mm margin.
  EXPECT_NEAR(lowest, 297 - 20, 3);
}

TEST(EvaluationForms, NoCheckedApplicantPrintsNothing) {
  const ConfirmationForm form = Form(kEvaluationFormName, kEvaluationOptionsName);
  RecordingCanvas canvas;
  // With nothing checked, no page is started and the canvas records no call at all.
  EXPECT_EQ(PrintEvaluationForms(canvas, form, ApplicantList({false, false}), {"", "03-구급"}), 0);
  EXPECT_TRUE(canvas.Calls().empty());
  EXPECT_TRUE(CheckedApplicantRows(ApplicantList({false, false})).empty());
}

// --- career confirmations -------------------------------------------------

// The consolidated table as its CSV file gives it back: items repeated over
// the columns of a block, no merges.
grid::SheetGrid CareerTable(const test::Rows& records) {
  // Two header rows: row 0 repeats the block heading over columns 5 to 15, and row 1 names each
  // item. A second applicant-number heading follows the block in column 16.
  test::Rows rows = {
      {"순번", "응시번호", "성명", "생년월일", "나이(만)", "경력사항", "경력사항", "경력사항", "경력사항", "경력사항",
       "경력사항", "경력사항", "경력사항", "경력사항", "경력사항", "경력사항", "연락처"},
      {"", "응시번호", "성명", "생년월일", "나이(만)", "업체명", "대표자", "소재지", "근무부서", "직위", "담당업무",
       "근무경력(시작)", "근무경력(종료)", "근무기간(시작)", "근무형태", "징계여부", "응시번호"},
  };
  for (const auto& r : records) rows.push_back(r);
  return test::MakeSheet(rows, 2);
}

test::Rows::value_type Record(const std::string& number, const std::string& company, const std::string& department,
                              const std::string& discipline = "") {
  // The values follow the header columns: company at 5, department at 8, career dates at 11 and
  // 12, and discipline at 15.
  return {"1",     number, "이름" + number, "1990-01-01", "35",    company,    "대표", "서울", department,
          "주임", "업무", "2020-01-01",     "2020-12-31", "",      "상근", discipline, "9999"};
}

struct CareerRun {
  test::ScratchFolder dir;
  test::ScriptedPrompter prompter;
  CareerRunResult result;
  // The output folder sits inside the scratch folder and does not exist before the run.
  fs::path folder() const { return dir.Path() / "03-구급"; }
};

void RunPdf(CareerRun& run, const grid::SheetGrid& table, bool answerFolderQuestion = true) {
  // Static, so the form is loaded once for all callers. Tests that expect no open-folder question,
  // or that script their own answer, pass false.
  static const ConfirmationForm form = Form(kCareerFormName, kCareerOptionsName);
  if (answerFolderQuestion) run.prompter.WillAnswerNo();
  run.result = RunCareerConfirmations(
      {.table = table, .form = form, .year = "2025", .preview = false, .folder = run.folder()}, run.prompter);
}

TEST(CareerConfirmations, OneFilePerCompanyOnePagePerApplicant) {
  REQUIRE_POPPLER();
  CareerRun run;
  // Out of order on purpose: the documents come by applicant number.
  RunPdf(run, CareerTable({Record("1002", "A", "부서D"), Record("1001", "A", "부서A"), Record("1001", "A", "부서B"),
                           Record("1001", "A", "부서C")}));
  ASSERT_FALSE(run.result.failed) << run.prompter.Transcript();
  // The field folder did not exist: it was made, and holds the one file.
  EXPECT_EQ(Files(run.folder()), std::vector<std::string>{"근무경력확인서(A).pdf"});
  const fs::path pdf = run.folder() / "근무경력확인서(A).pdf";
  EXPECT_EQ(PdfPages(pdf), "2");
  const std::string first = PageText(pdf, 1), second = PageText(pdf, 2);
  for (const char* d : {"부서A", "부서B", "부서C", "이름1001", "2025년"}) EXPECT_TRUE(Has(first, d)) << d << first;
  EXPECT_FALSE(Has(first, "부서D"));
  EXPECT_TRUE(Has(second, "부서D") && Has(second, "이름1002")) << second;
  EXPECT_FALSE(Has(second, "부서A"));
  EXPECT_EQ(run.result.documents, 2);

  // After saving, the run asks whether to open the folder, with an empty caption and an
  // information icon, and shows one progress display.
  const PromptCall* question = run.prompter.Find(Kind::AskYesNo, kSavedOpenFolderQuestion);
  ASSERT_NE(question, nullptr) << run.prompter.Transcript();
  EXPECT_EQ(question->caption, "");
  EXPECT_EQ(question->icon, PromptCall::Icon::Information);
  ASSERT_EQ(run.prompter.CallsOf(Kind::ProgressStart).size(), 1u);
  EXPECT_EQ(run.prompter.CallsOf(Kind::ProgressStart)[0].caption, kCareerProgressText);
}

TEST(CareerConfirmations, YesOpensTheFieldFolder) {
  CareerRun run;
  run.prompter.WillAnswerYes();
  RunPdf(run, CareerTable({Record("1001", "A", "부서A")}), false);
  ASSERT_EQ(run.prompter.CallsOf(Kind::OpenFolder).size(), 1u) << run.prompter.Transcript();
  // Answering yes opens the output folder itself.
  EXPECT_EQ(run.prompter.CallsOf(Kind::OpenFolder)[0].path, run.folder());
}

// A company name becomes one file inside the field folder, whatever it holds.
struct NameCase {
  const char* company;
  std::vector<std::string> files;  // in the field folder afterwards
  bool refused = false;            // told, and no file
};

class CareerFileNames : public testing::TestWithParam<NameCase> {};

TEST_P(CareerFileNames, StayInsideTheFieldFolder) {
  const NameCase& c = GetParam();
  CareerRun run;
  RunPdf(run, CareerTable({Record("1001", c.company, "부서A")}), !c.refused);
  // Listing the whole scratch folder would also catch a file written outside the output folder.
  EXPECT_EQ(Files(run.dir.Path()), [&] {
    std::vector<std::string> in;
    for (const std::string& f : c.files) in.push_back("03-구급/" + f);
    return in;
  }()) << run.prompter.Transcript();
  // A message is shown exactly when the name is refused.
  const bool told = !run.prompter.CallsOf(Kind::Message).empty();
  EXPECT_EQ(told, c.refused) << run.prompter.Transcript();
}

// The name is cut at its first "=". Path separators and other unsafe characters each become one
// "_", as with "x\\y:z*?" giving "x_y_z__". A ".." anywhere, or an empty part before "=", is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CareerFileNames,
    testing::Values(NameCase{"가람=본사", {"근무경력확인서(가람).pdf"}},  // cut at the first "="
                    NameCase{"a/b", {"근무경력확인서(a_b).pdf"}},
                    NameCase{"a/../b", {}, true},  // ".." is never part of a name from data
                    NameCase{"x\\y:z*?", {"근무경력확인서(x_y_z__).pdf"}},
                    NameCase{"..", {}, true},
                    NameCase{"=뒤", {}, true}));  // nothing before the "="

TEST(CareerConfirmations, CompaniesCutAtTheirEqualsSignShareOneDocumentSet) {
  const ConfirmationForm form = Form(kCareerFormName, kCareerOptionsName);
  const grid::SheetGrid table =
      CareerTable({Record("1001", "가람=본사", "부서A"), Record("1001", "가람", "부서B"), Record("1002", "Gaon", "부서C"),
                   Record("1003", "GAON", "부서D")});
  // Companies are grouped by the name cut at "=" and compared regardless of letter case; groups
  // are sorted with Latin names before Korean ones.
  const std::vector<CareerGroup> groups = GatherCareerGroups(table, FindCareerColumns(table));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].company, "Gaon");  // Latin letters sort before Korean
  EXPECT_EQ(groups[1].company, "가람");
  // One group for both spellings of 가람: one document of two career lines,
  // whose company cell keeps the name as written.
  const grid::SheetGrid& docs = groups[1].documents;
  // A header row plus the two career lines of applicant 1001; column 0 holds the group's name,
  // while column 11 keeps each line's company as written.
  ASSERT_EQ(docs.RowCount(), 3);
  EXPECT_EQ(docs.Cells(0, 1), "가람");
  EXPECT_EQ(docs.Cells(0, 2), "가람");
  EXPECT_EQ(docs.Cells(11, 1), "가람");
  EXPECT_EQ(docs.Cells(11, 2), "가람=본사");
  RecordingCanvas canvas;
  // Both lines belong to one applicant, so one page holds both departments.
  EXPECT_EQ(PrintCareerDocuments(canvas, form, docs, "2025"), 1);
  EXPECT_TRUE(canvas.FindText("부서A") && canvas.FindText("부서B"));
  // "Gaon" and "GAON" differ in letter case only: one company, one file.
  EXPECT_EQ(groups[0].documents.RowCount(), 3);
}

TEST(CareerConfirmations, TheColumnsAreFoundUpToTheCareerBlockOnly) {
  const CareerColumns c = FindCareerColumns(CareerTable({}));
  // The search stops at the end of the career block, so the later heading in column 16 does not
  // replace column 1; -1 marks a column the table lacks.
  EXPECT_EQ(c.number, 1);  // not the "응시번호" after the block
  EXPECT_EQ(c.name, 2);
  EXPECT_EQ(c.birthDate, 3);
  EXPECT_EQ(c.company, 5);
  EXPECT_EQ(c.careerStart, 11);
  EXPECT_EQ(c.careerEnd, 12);
  EXPECT_EQ(c.periodStart, 13);
  EXPECT_EQ(c.employment, 14);
  EXPECT_EQ(c.discipline, 15);
  EXPECT_EQ(c.totalHours, -1);

  // A merged header block (the table as built) ends the search the same way.
  grid::SheetGrid merged = CareerTable({});
  for (int col = 6; col <= 15; ++col) merged.SetCells(col, 0, "");
  // Row 0's block cells are blanked and merged across the 11 columns from 5 to 15, and the columns
  // must still be found as before.
  merged.MergeCells(5, 0, 11, 1);
  EXPECT_EQ(FindCareerColumns(merged).discipline, 15);
  EXPECT_EQ(FindCareerColumns(merged).number, 1);
}

TEST(CareerConfirmations, NoCompanyColumnOrNoRecordIsTold) {
  for (const grid::SheetGrid& table :
       {test::MakeSheet({{"순번", "응시번호"}, {"", "응시번호"}, {"1", "1001"}}, 2), CareerTable({Record("1001", " ", "x")})}) {
    CareerRun run;
    RunPdf(run, table, false);
    const PromptCall* told = run.prompter.Find(Kind::Message, kNoCareerMessage);
    ASSERT_NE(told, nullptr) << run.prompter.Transcript();
    EXPECT_EQ(told->caption, "확인");
    EXPECT_EQ(told->icon, PromptCall::Icon::Warning);
    EXPECT_TRUE(Files(run.dir.Path()).empty());
  }
}

// The cells a document fills, with the disciplinary record of a later
// record, else of the first one.
TEST(CareerConfirmations, TheDisciplinaryRecordComesFromALaterRecordElseTheFirst) {
  const ConfirmationForm form = Form(kCareerFormName, kCareerOptionsName);
  const struct {
    test::Rows records;
    const char* shown;
  } cases[] = {
      {{Record("1001", "A", "부서A", "없음")}, "없음"},
      {{Record("1001", "A", "부서A", "없음"), Record("1001", "A", "부서B", "견책")}, "견책"},
      {{Record("1001", "A", "부서A", "경고"), Record("1001", "A", "부서B", "")}, "경고"},
  };
  for (const auto& c : cases) {
    const grid::SheetGrid table = CareerTable(c.records);
    const std::vector<CareerGroup> groups = GatherCareerGroups(table, FindCareerColumns(table));
    ASSERT_EQ(groups.size(), 1u);
    RecordingCanvas canvas;
    PrintCareerDocuments(canvas, form, groups[0].documents, "2025");
    const CanvasCall* label = canvas.FindText("징계여부");
    const CanvasCall* value = canvas.FindText(c.shown);
    ASSERT_TRUE(label && value) << c.shown;
    // The value is drawn on the same baseline as its label.
    EXPECT_NEAR(label->y1, value->y1, 0.01) << c.shown;  // in the labelled row
    ASSERT_TRUE(canvas.FindText("2025년   월   일"));
    EXPECT_EQ(value->font.name, "굴림");  // the form's own font; the body font is 바탕체
  }
}

TEST(CareerConfirmations, MoreRecordsThanTheFormHasLinesGoOnOverAFurtherPage) {
  const ConfirmationForm form = Form(kCareerFormName, kCareerOptionsName);
  test::Rows records;
  for (int i = 1; i <= 5; ++i) records.push_back(Record("1001", "A", "부서" + std::to_string(i)));
  const grid::SheetGrid table = CareerTable(records);
  const std::vector<CareerGroup> groups = GatherCareerGroups(table, FindCareerColumns(table));
  RecordingCanvas canvas;
  EXPECT_EQ(PrintCareerDocuments(canvas, form, groups.at(0).documents, "2025"), 2);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(canvas.FindText("부서" + std::to_string(i))->page, 1) << i;
  const CanvasCall* fifth = canvas.FindText("부서5");
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->page, 2);
  // In the first career line, with the heading repeated; the remarks stay empty.
  EXPECT_NEAR(fifth->y1, canvas.FindText("부서1")->y1, 0.01);
  int names = 0;
  for (const CanvasCall& t : canvas.Texts()) names += t.text == "이름1001";
  // The heading is printed on each page, so the applicant's name appears twice.
  EXPECT_EQ(names, 2);
}

// --- file names ---------------------------------------------------------------

TEST(DocumentFileNames, UnsafeCharactersBecomeUnderscoresAndDotsAloneAreRefused) {
  const struct {
    const char* name;
    std::optional<std::string> file;
  } cases[] = {
      {"한빛대학교", "한빛대학교"},
      {"a/b\\c", "a_b_c"},
      {"x<y>:\"|?*", "x_y______"},
      {"tab\there\x7F", "tab_here_"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"...", std::nullopt},
      {"", std::nullopt},
      {"CON", std::nullopt},
      {"a..b", std::nullopt},
  };
  // Each unsafe character, including tab and DEL, becomes one "_". Empty names, names made only of
  // dots, names containing "..", and "CON" are refused.
  for (const auto& c : cases) EXPECT_EQ(DocumentFileName(c.name), c.file) << c.name;
}

// --- education lists --------------------------------------------------------

TEST(EducationLists, OneListPerUniversityNumberedFromOne) {
  // The university block spans columns 4 to 6. The record without a university is left out, and U2
  // and u2 share one list while each row keeps its own spelling. Each list is renumbered from 1
  // and keeps only the running number, applicant number, name and block items.
  grid::SheetGrid table = test::MakeSheet(
      {
          {"순번", "응시번호", "성명", "나이(만)", "학력사항", "학력사항", "학력사항", "비고"},
          {"3", "응시번호", "성명", "나이(만)", "대학명", "학과", "졸업일자", ""},
          {"1", "1001", "가", "30", "U2", "화학과", "2020-02-01", "x"},
          {"2", "1002", "나", "31", "U1", "화학공학과", "2019-02-01", "y"},
          {"3", "1003", "다", "32", "", "", "", ""},
          {"4", "1004", "라", "33", "u2", "응용화학과", "2018-02-01", "z"},
      },
      2);
  const EducationLists lists = GatherEducationLists(table);
  ASSERT_TRUE(lists.universityColumn);
  ASSERT_EQ(lists.lists.size(), 2u);
  EXPECT_EQ(lists.lists[0].university, "U1");
  EXPECT_EQ(lists.lists[1].university, "U2");
  EXPECT_EQ(lists.lists[0].sheet.Rows(0).Items(),
            (std::vector<std::string>{"연번", "응시번호", "성명", "대학명", "학과", "졸업일자"}));
  EXPECT_EQ(lists.lists[0].sheet.Rows(1).Items(),
            (std::vector<std::string>{"1", "1002", "나", "U1", "화학공학과", "2019-02-01"}));
  ASSERT_EQ(lists.lists[1].sheet.RowCount(), 3);
  EXPECT_EQ(lists.lists[1].sheet.Rows(1).Items(),
            (std::vector<std::string>{"1", "1001", "가", "U2", "화학과", "2020-02-01"}));
  EXPECT_EQ(lists.lists[1].sheet.Rows(2).Items(),
            (std::vector<std::string>{"2", "1004", "라", "u2", "응용화학과", "2018-02-01"}));

  table.SetCells(5, 1, "학교명");
  table.SetCells(4, 1, "학교명");
  // After row 1's headings in columns 4 and 5 are renamed, no university column is reported.
  EXPECT_FALSE(GatherEducationLists(table).universityColumn);
}

// --- the demo year ------------------------------------------------------------

TEST(CareerConfirmations, TheDemoTablesGeneratorGivesTheCommittedBytes) {
  test::ScratchFolder out;
  const test::ProgramRun run = test::RunProgram(
      {"/usr/bin/python3", (kResources / "demo" / "make_confirmations.py").string(), "--out", out.Path().string()});
  // The demo generator runs into a scratch folder, and its CSV must match the stored demo file
  // byte for byte.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text::ReadWholeFile(out / "03-구급_TData.csv"),
            text::ReadWholeFile(kResources / "demo" / "2025" / "03-구급_TData.csv"));
}

TEST(CareerConfirmations, TheDemoYearsPdfsForALook) {
  REQUIRE_POPPLER();
  grid::SheetGrid table(2, 2);
  // LoadFromCSV fills the grid from the demo table, and the run is expected to produce three
  // company files.
  table.LoadFromCSV(kResources / "demo" / "2025" / "03-구급_TData.csv");
  CareerRun run;
  RunPdf(run, table);
  ASSERT_FALSE(run.result.failed) << run.prompter.Transcript();
  EXPECT_EQ(Files(run.folder()), (std::vector<std::string>{"근무경력확인서(가람병원).pdf", "근무경력확인서(나래의원).pdf",
                                                           "근무경력확인서(한빛구급센터(주)).pdf"}));
  EXPECT_EQ(PdfPages(run.folder() / "근무경력확인서(한빛구급센터(주)).pdf"), "2");
  const std::string hanbit = PageText(run.folder() / "근무경력확인서(한빛구급센터(주)).pdf", 1);
  for (const char* t : {"홍혜상", "2016-03-01", "2019-03-01", "비상근", "대전광역시"})
    EXPECT_TRUE(Has(hanbit, t)) << t << hanbit;

  // For a look: build/screenshots/career-<company>-<page>.png.
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  const struct {
    const char* file;
    const char* shot;
  } pdfs[] = {{"근무경력확인서(가람병원).pdf", "career-garam"},
              {"근무경력확인서(나래의원).pdf", "career-narae"},
              {"근무경력확인서(한빛구급센터(주)).pdf", "career-hanbit"}};
  for (const auto& p : pdfs) {
    // Page 1 of each PDF is rendered at 80 dpi into the screenshot folder; pdftoppm adds "-1.png"
    // for page 1.
    const auto png = test::RunProgram(
        {"/usr/bin/pdftoppm", "-r", "80", "-png", (run.folder() / p.file).string(), (shots / p.shot).string()});
    EXPECT_EQ(png.exitCode, 0) << png.err;
    EXPECT_TRUE(fs::exists(shots / (std::string(p.shot) + "-1.png"))) << p.shot;
  }
}

TEST(EvaluationForms, TheDemoFieldsFormsForALook) {
  REQUIRE_POPPLER();
  const ConfirmationForm form = Form(kEvaluationFormName, kEvaluationOptionsName);
  test::ScratchFolder dir;
  // The job renders through a real canvas to a PDF file, and Execute returns the page count, one
  // per checked applicant.
  ReportJob job;
  job.Tag = 1;
  job.DefaultDest = ReportJob::Destination::File;
  job.OutputFileName = dir / "evaluation.pdf";
  grid::SheetGrid list = ApplicantList({true, true});
  list.SetRows(1, {"", "251110300001", "우희호"});
  list.SetRows(2, {"", "251110300002", "홍혜상"});
  job.OnPrint = [&](ReportCanvas& canvas) {
    PrintEvaluationForms(canvas, form, list, {"2025-03-01 ~ 2025-03-31", "03-구급"});
  };
  EXPECT_EQ(job.Execute(), 2);
  EXPECT_EQ(PdfPages(job.OutputFileName), "2");
  const std::string second = PageText(job.OutputFileName, 2);
  EXPECT_TRUE(Has(second, "홍혜상") && Has(second, "03-구급") && Has(second, "부적합")) << second;
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  const auto png = test::RunProgram(
      {"/usr/bin/pdftoppm", "-r", "80", "-png", job.OutputFileName.string(), (shots / "evaluation-form").string()});
  EXPECT_EQ(png.exitCode, 0) << png.err;
}

// The README's example of kestrova-batch career-pdf, run as written (with
// build/ in a scratch folder), prints what the README shows.
std::string Block(const std::string& text, std::size_t from, const std::string& fence) {
  // Returns the text between the first fence line found after from and the next "```", or "" when
  // there is no such fence.
  const std::size_t open = text.find(fence + "\n", from);
  if (open == std::string::npos) return "";
  const std::size_t start = open + fence.size() + 1;
  return text.substr(start, text.find("```", start) - start);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // scanned again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

TEST(CareerPdfBatch, TheReadmeExampleRunsAsWritten) {
  const fs::path project = kResources.parent_path();
  const std::string readme = text::ReadWholeFile(project / "README.md");
  const std::size_t section = readme.find("### Career confirmations as PDF");
  ASSERT_NE(section, std::string::npos);
  const std::string command = Block(readme, section, "```sh");
  // The expected output is the first plain fenced block after the word "prints" in the same
  // section.
  const std::string shown = Block(readme, readme.find("prints", section), "```");
  ASSERT_FALSE(command.empty() || shown.empty());
  test::ScratchFolder dir;
  const auto here = [&](std::string t) {
    // The batch program's path is swapped for a placeholder first, so that rewriting "build/" to
    // the scratch folder does not touch it.
    t = ReplaceAll(t, "build/bin/kestrova-batch", "\x01");
    t = ReplaceAll(t, "build/", dir.Path().string() + "/");
    return ReplaceAll(t, "\x01", KESTROVA_BATCH_EXE);
  };
  const test::ProgramRun run =
      test::RunProgram({"/bin/sh", "-c", "cd '" + project.string() + "' && " + here(command)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The same substitutions are applied to the expected output, so paths in the printed text match.
  EXPECT_EQ(run.out, here(shown));
  EXPECT_EQ(Files(dir / "demo-confirmations"),
            (std::vector<std::string>{"근무경력확인서(가람병원).pdf", "근무경력확인서(나래의원).pdf",
                                      "근무경력확인서(한빛구급센터(주)).pdf"}));
}

TEST(CareerPdfBatch, NoCareerWritesNothingAndFails) {
  test::ScratchFolder dir;
  // The table has no career columns, so the batch run must exit with 1, print the warning to
  // stderr and create no output folder.
  text::WriteFileAtomically(dir / "t.csv", "순번,응시번호\r\n,응시번호\r\n1,1001\r\n");
  const test::ProgramRun run =
      test::RunProgram({KESTROVA_BATCH_EXE, "career-pdf", (dir / "t.csv").string(), (dir / "out").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(kNoCareerMessage), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
  // --help exits 0 and prints the usage line.
  const test::ProgramRun help = test::RunProgram({KESTROVA_BATCH_EXE, "career-pdf", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("career-pdf TABLE.csv OUTDIR"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace kestrova::reports
