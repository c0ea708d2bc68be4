/*
 * Tests the final-score export in three parts: the proposed file name, ExportFinalSheet and
 * SaveGridAs. ExportFinalSheet first caches the table as Temp/TJumGrid.csv under the data folder
 * and then offers a save dialog; SaveGridAs saves other tables. A ScriptedPrompter answers the
 * dialogs and questions in the scripted order and records each call for inspection. An .xlsx
 * writer can be passed in as a callback. Saved .xls files are checked by reading them back with
 * Python's xlrd through ReadXls.
 */
#include "scores/final_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scripted_prompter.h"
#include "text/atomic_file.h"
#include "workbook/python_probe.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PromptCall;
using Kind = PromptCall::Kind;
using workbook::probe::ScratchFolder;

// Sheet names and every row's values, as xlrd reads an .xls file.
constexpr const char* kXlsRead = R"PY(
import sys
try:
    import xlrd
except ImportError:
    sys.exit(77)
sys.stdout.reconfigure(encoding='utf-8')
book = xlrd.open_workbook(sys.argv[1])
for s in book.sheets():
    print(repr((s.name, [s.row_values(r) for r in range(s.nrows)])))
)PY";

// Runs the xlrd script on the file and returns one line per sheet, holding its name and row
// values. A failed run, which exits with 77 when xlrd is missing, becomes a single line naming the
// exit code, so comparisons fail with a readable value.
std::vector<std::string> ReadXls(const fs::path& file) {
  const auto r = workbook::probe::RunPython(kXlsRead, {file.string()});
  if (r.exitCode != 0) return {"xlrd failed: exit " + std::to_string(r.exitCode)};
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < r.out.size()) {
    const auto end = r.out.find('\n', start);
    lines.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Three rows of five columns, a header and two applicants, with the first applicant's verdict cell
// coloured yellow.
grid::SheetGrid FinalTable() {
  grid::SheetGrid g(5, 3);
  g.SetRows(0, {"순번", "응시번호", "이름", "총점", "합격여부"});
  g.SetRows(1, {"2401A:서울_공채", "240101A00001", "김가람", "81.5", "합격"});
  g.SetRows(2, {"2401A:서울_공채", "240101A00002", "이나래", "70", "불합격"});
  g.SetColors(4, 1, grid::kClYellow);
  return g;
}

// The compound-file signature that opens every 97-2003 workbook.
bool IsCompoundFile(const fs::path& file) {
  // rfind at position 0 only tests whether the file's content starts with these eight bytes.
  return text::ReadWholeFile(file).rfind(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 0) == 0;
}

using workbook::probe::HaveXlrd;

TEST(FinalExport, ProposedNameIsTheTypeTheDateAndXlsx) {
  struct Case {
    const char* type;
    std::chrono::year_month_day day;
    const char* name;
  };
  // The name is the type, an underscore, 최종점수 and the date as eight digits in parentheses. An
  // empty type leaves the underscore first.
  const Case cases[] = {
      {"공채", 2024y / 3 / 5, "공채_최종점수(20240305).xlsx"},
      {"", 2023y / 12 / 31, "_최종점수(20231231).xlsx"},
  };
  for (const Case& c : cases) EXPECT_EQ(FinalExportFileName(c.type, c.day), c.name);
}

TEST(FinalExport, CachesTheTableThenOffersItUnderTheProposedName) {
  ScratchFolder dir;
  const fs::path docData = dir / "2024data/docData";
  const grid::SheetGrid table = FinalTable();
  test::ScriptedPrompter prompter;
  // Filter 2 is the second entry of the dialog's filter list, the .xlsx one.
  prompter.WillSave(dir / "out.xlsx", 2).WillAnswerNo();
  std::vector<fs::path> written;
  // Records each file it is asked to write, puts a short text there and reports the write as done.
  auto xlsx = [&](const fs::path& file) {
    // The cache is there before the workbook is written.
    EXPECT_TRUE(fs::exists(docData / "Temp/TJumGrid.csv"));
    written.push_back(file);
    text::WriteFileAtomically(file, "book");
    return app::WriteOutcome::Written;
  };

  const app::SaveResult result = ExportFinalSheet(prompter, table, docData, "공채", 2024y / 3 / 5, xlsx);

  EXPECT_EQ(result.status, app::SaveStatus::Saved);
  EXPECT_EQ(written, std::vector<fs::path>{dir / "out.xlsx"});
  // Exactly one save dialog appears, proposing the name from FinalExportFileName and offering
  // .xls, .xlsx and .ods.
  const auto dialogs = prompter.CallsOf(Kind::SaveFile);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].detail, "공채_최종점수(20240305).xlsx");
  EXPECT_EQ(dialogs[0].text, "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|ODS파일(ODS)|*.ods");
  // The cache holds every row of the table unchanged.
  grid::SheetGrid cached;
  cached.LoadFromCSV(docData / "Temp/TJumGrid.csv");
  for (int r = 0; r < table.RowCount(); ++r) EXPECT_EQ(cached.Rows(r).Items(), table.Rows(r).Items());
}

TEST(FinalExport, ACacheThatCannotBeWrittenIsReportedAndTheExportGoesOn) {
  ScratchFolder dir;
  // A file named docData blocks the folder the cache needs, so caching must fail.
  text::WriteFileAtomically(dir / "docData", "a file where the folder should be");
  test::ScriptedPrompter prompter;
  prompter.WillCancelSave();
  // The save dialog is cancelled, so no writer is needed and none is passed.
  ExportFinalSheet(prompter, FinalTable(), dir / "docData", "공채", 2024y / 3 / 5, nullptr);
  const auto messages = prompter.CallsOf(Kind::Message);
  ASSERT_EQ(messages.size(), 1u) << prompter.Transcript();
  EXPECT_EQ(messages[0].text.rfind("최종점수 작업파일을 저장하지 못했습니다.", 0), 0u) << messages[0].text;
  // The failure is reported in one message, and the save dialog is still offered.
  EXPECT_EQ(prompter.CallsOf(Kind::SaveFile).size(), 1u);
}

TEST(FinalExport, XlsIsTheFinalSheetAloneEvenOverAnOlderWorkbook) {
  KESTROVA_REQUIRE_ORACLE(HaveXlrd(), "python3-xlrd is not installed");
  ScratchFolder dir;
  const fs::path target = dir / "out.xls";
  // An older workbook with a sheet of its own: the new file does not keep it.
  grid::SheetGrid other(1, 1);
  other.SetCells(0, 0, "old");
  workbook::XLSExport(other, target, "Old");
  // The older file reads back as one sheet before the export.
  ASSERT_EQ(ReadXls(target).size(), 1u) << ReadXls(target)[0];

  test::ScriptedPrompter prompter;
  // Filter 1 is .xls; the export's questions take the scripted answers in order.
  prompter.WillSave(target, 1).WillAnswerYes().WillAnswerNo();
  const app::SaveResult result = ExportFinalSheet(prompter, FinalTable(), {}, "공채", 2024y / 3 / 5, nullptr);

  EXPECT_EQ(result.status, app::SaveStatus::Saved) << prompter.Transcript();
  // The new file is a 97-2003 compound file holding only 최종점수. The numeric texts 81.5 and 70 come
  // back as numbers.
  EXPECT_TRUE(IsCompoundFile(target));
  EXPECT_EQ(ReadXls(target),
            std::vector<std::string>{"('최종점수', [['순번', '응시번호', '이름', '총점', '합격여부'], "
                                     "['2401A:서울_공채', '240101A00001', '김가람', 81.5, '합격'], "
                                     "['2401A:서울_공채', '240101A00002', '이나래', 70.0, '불합격']])"});
}

TEST(SaveGridAs, WritesXlsAsSheet1AndCsvInTheProgramsFormat) {
  ScratchFolder dir;
  const grid::SheetGrid table = FinalTable();
  test::ScriptedPrompter prompter;
  // Filter 3 saves CSV, which is read back with the program's own loader.
  prompter.WillSave(dir / "list.csv", 3).WillAnswerNo();
  EXPECT_EQ(SaveGridAs(prompter, table, "공채(합격자 점수일람표)", nullptr).status, app::SaveStatus::Saved);
  grid::SheetGrid back;
  back.LoadFromCSV(dir / "list.csv");
  ASSERT_EQ(back.RowCount(), table.RowCount());
  for (int r = 0; r < table.RowCount(); ++r) EXPECT_EQ(back.Rows(r).Items(), table.Rows(r).Items());

  KESTROVA_REQUIRE_ORACLE(HaveXlrd(), "python3-xlrd is not installed");
  // A name without an extension gets the filter's .xls added, and the sheet is named Sheet1 rather
  // than after the table's caption.
  prompter.WillSave(dir / "list", 1).WillAnswerNo();
  EXPECT_EQ(SaveGridAs(prompter, table, "공채(합격자 점수일람표)", nullptr).status, app::SaveStatus::Saved);
  EXPECT_TRUE(IsCompoundFile(dir / "list.xls"));
  const auto sheets = ReadXls(dir / "list.xls");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rfind("('Sheet1', [['순번', '응시번호', '이름', '총점', '합격여부'], ", 0), 0u) << sheets[0];
}

}  // namespace
}  // namespace kestrova::scores
