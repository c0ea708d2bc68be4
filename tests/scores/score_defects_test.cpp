// Score files as a new user brings them: sheets whose data repeat a header
// word, groups made of the field alone, numbers out of any score's range,
// duplicate numbers, footers. Each case is a small fixture run through the
// batch command (as scripts and other offices run it) and through the domain.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "final_test_sheets.h"
#include "grid/sheet_grid.h"
#include "scores/final_scores.h"
#include "scores/score_mapping.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::Choice;
using testing::MakeSheet;
using testing::Rows;

// Writes the text byte for byte, because binary mode keeps the fixtures' "\r\n" endings unchanged,
// and the temporary stream flushes and closes at the end of the statement.
void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A raw written-test file whose third applicant fails the average (its
// "평균과락" cell then reads "평균", the word the written-test column is
// headed with) and whose last one has no elective.
constexpr const char* kRawScores =
    "순번,응시번호,성별,국어,한국사,영어,행정법_선택,소방학_선택,가산점\n"
    "1,1001,남,80,70,60,40,,2\n"
    "2,1002,남,90,85,70,50,,0\n"
    "3,1003,남,45,50,45,60,,0\n"
    "4,1004,여,65,60,70,,65,0\n"
    "5,1005,남,88,92,77,,50,5\n"
    "6,1006,여,70,75,80,,60,0\n";

// One scenario for the batch command: the files written into a fresh scratch folder, the command
// line to run, and the exit code, standard-error texts and final-table cells it must produce.
struct BatchCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  bool adjustedFirst;              // run "adjusted raw.csv adjusted/" before
  std::vector<std::string> args;   // {dir} stands for the case's folder
  int exitCode;
  std::vector<std::string> errorsHave;  // texts standard error must hold
  // Applicant number -> the written score the final table must show ("" for
  // an applicant that must not be in it); checked when exitCode is 0.
  std::vector<std::pair<std::string, std::string>> writtenScores;
  std::vector<std::pair<std::string, std::string>> verdicts;  // number -> 합격여부
};

// Replaces only the first "{dir}" in the argument. For example, "{dir}/quota.csv" with the folder
// /tmp/x becomes "/tmp/x/quota.csv". An argument without the token comes back unchanged.
std::string Expand(const std::string& arg, const fs::path& dir) {
  const std::string token = "{dir}";
  std::string out = arg;
  if (const auto at = out.find(token); at != std::string::npos) out.replace(at, token.size(), dir.string());
  return out;
}

// Every case runs the real batch executable as a child process, so exit codes, standard error and
// the written CSV are checked exactly as a script would see them.
TEST(ScoreDefectsBatchTest, EachFaultAsTheBatchCommandMeetsIt) {
  // Keys are the fields alone (공채, 구급) with one place each and CRLF endings. In the field-only
  // case, 1001 (90) and 1002 (80) compete for the one 공채 place, so only 1001 passes, while 1003 is
  // alone in 구급 and passes.
  const std::string quota = "응시분야,모집인원\r\n공채,1\r\n구급,1\r\n";
  const BatchCase cases[] = {
      {"the adjusted sheet with an average failure in its data, overall",
       {{"raw.csv", kRawScores}, {"quota.csv", "응시분야,모집인원\r\n"}},
       true,
       {"final", "--written", "{dir}/adjusted/조정점수 산출.csv", "--quota", "{dir}/quota.csv", "--full-marks",
        "100,60,150", "--weights", "100,0,0"},
       0,
       {},
       {{"1001", "?"}, {"1002", "?"}, {"1003", "?"}, {"1004", "?"}, {"1005", "?"}, {"1006", "?"}},
       {}},
      {"the men's adjusted sheet",
       {{"raw.csv", kRawScores}, {"quota.csv", "응시분야,모집인원\r\n"}},
       true,
       {"final", "--written", "{dir}/adjusted/조정점수(남).csv", "--quota", "{dir}/quota.csv", "--full-marks",
        "100,60,150", "--weights", "100,0,0"},
       0,
       {},
       {{"1001", "?"}, {"1002", "?"}, {"1003", "?"}, {"1005", "?"}},
       {}},
      {"a field column without region: the quota's keys are the fields",
       {{"written.csv",
         "응시번호,성명,성별,응시분야,필기평균\r\n1001,가,남,공채,90\r\n1002,나,여,공채,80\r\n1003,다,남,구급,70\r\n"},
        {"quota.csv", quota}},
       false,
       {"final", "--written", "{dir}/written.csv", "--quota", "{dir}/quota.csv", "--full-marks", "100,60,150",
        "--weights", "100,0,0"},
       0,
       {},
       {{"1001", "90"}, {"1002", "80"}, {"1003", "70"}},
       {{"1001", "합격"}, {"1002", "불합격"}, {"1003", "합격"}}},
      {"a score beyond any range stops everything",
       {{"written.csv", "응시번호,성명,응시분야,필기평균\r\n1001,가,공채,90\r\n1002,나,공채,1e400\r\n"},
        {"quota.csv", quota}},
       false,
       {"final", "--written", "{dir}/written.csv", "--quota", "{dir}/quota.csv"},
       1,
       {"필기점수 시트 3행 4열(필기평균)", "1e400", "점수로 쓸 수 없는 수"},
       {},
       {}},
      {"a huge but finite score stops everything too",
       {{"written.csv", "응시번호,성명,응시분야,필기평균\r\n1001,가,공채,1E308\r\n"},
        {"fitness.csv", "응시번호,총점\r\n1001,-1e309\r\n"},
        {"quota.csv", quota}},
       false,
       {"final", "--written", "{dir}/written.csv", "--quota", "{dir}/quota.csv"},
       1,
       {"필기점수 시트 2행 4열(필기평균)", "1E308"},
       {},
       {}},
      {"a raw elective beyond range stops the adjusted scores",
       {{"raw.csv", "순번,응시번호,성별,국어,행정법_선택\n1,1001,남,80,60\n2,1002,여,70,1E308\n"}},
       false,
       {"adjusted", "{dir}/raw.csv", "{dir}/out"},
       1,
       {"원점수 시트 3행 5열(행정법_선택)", "1E308"},
       {},
       {}},
      {"full marks 0, duplicate numbers and a footer are told, the work goes on",
       {{"written.csv",
         "응시번호,성명,응시분야,필기평균\r\n1001,가,공채,90\r\n1002,나,공채,80\r\n\r\n1003,다,공채,70\r\n"
         ",합계,,240\r\n"},
        {"fitness.csv", "응시번호,총점\r\n1001,50\r\n1002,40\r\n1002,45\r\n1003,30\r\n"},
        {"quota.csv", quota}},
       false,
       {"final", "--written", "{dir}/written.csv", "--fitness", "{dir}/fitness.csv", "--quota", "{dir}/quota.csv",
        "--full-marks", "300,0,150", "--weights", "50,50,0"},
       0,
       {"체력점수의 만점이 0입니다", "체력점수 시트에 같은 응시번호가 두 번 이상 있습니다", "1002",
        "응시번호가 없는 행 2개", "6행"},
       {{"1001", "90"}, {"1002", "80"}, {"1003", "70"}},
       {{"1001", "불합격()"}}},
  };
  // Cases share nothing on disk: each one gets its own ScratchFolder, so one case's out.csv can
  // never satisfy a later case's checks.
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder dir;
    // An empty path means there is no folder to write into, and every later step would misplace
    // files.
    ASSERT_FALSE(dir.Path().empty());
    for (const auto& [name, content] : c.files) Put(dir / name, content);
    // The final command in these cases reads a sheet that the adjusted command writes under
    // adjusted/, so that command must run and succeed first. A failure there ends the case before
    // the final run.
    if (c.adjustedFirst) {
      const test::ProgramRun adjusted = test::RunProgram(
          {KESTROVA_BATCH_EXE, "adjusted", (dir / "raw.csv").string(), (dir / "adjusted").string()});
      ASSERT_EQ(adjusted.exitCode, 0) << adjusted.err;
    }
    std::vector<std::string> argv{KESTROVA_BATCH_EXE};
    for (const std::string& a : c.args) argv.push_back(Expand(a, dir.Path()));
    // Only the final command gets --out. The adjusted command's output folder comes from its own
    // arguments, which is why the failure check below looks for both "out.csv" and "out".
    const bool final = c.args.front() == "final";
    if (final) argv.insert(argv.end(), {"--out", (dir / "out.csv").string()});
    const test::ProgramRun run = test::RunProgram(argv);
    // EXPECT rather than ASSERT, so a wrong exit code still reports which expected stderr texts
    // are missing.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& text : c.errorsHave) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // A failing run must leave neither the final CSV nor the adjusted output folder behind. The
    // remaining checks apply only to a table that was written.
    if (c.exitCode != 0) {
      // Nothing half done: no result file at all.
      EXPECT_FALSE(fs::exists(dir / "out.csv"));
      EXPECT_FALSE(fs::exists(dir / "out"));
      continue;
    }
    // A successful adjusted run has no final table to inspect.
    if (!final) continue;
    grid::SheetGrid table;
    table.LoadFromCSV(dir / "out.csv");
    // The table must hold exactly the header plus one row per listed applicant, so the blank row
    // and the footer of the last case must add no rows.
    EXPECT_EQ(table.RowCount(), static_cast<int>(c.writtenScores.size()) + 1) << "applicants in the table";
    for (const auto& [number, score] : c.writtenScores) {
      const std::string shown = At(table, number, "필기점수");
      // "?" accepts any non-empty score: the adjusted sheets' values are not fixed by this test,
      // only that the written score reached the table.
      if (score == "?")
        EXPECT_NE(shown, "") << number << " lost the written score";
      else
        EXPECT_EQ(shown, score) << number;
    }
    for (const auto& [number, verdict] : c.verdicts) EXPECT_EQ(At(table, number, "합격여부"), verdict) << number;
  }
}

// What the container library says about a damaged legacy workbook is for
// developers: it goes to the installation's log, and the terminal shows our
// Korean message alone.
TEST(ScoreDefectsBatchTest, LibraryDiagnosticsGoToTheLogNotTheTerminal) {
  // KESTROVA_HOME points the child's installation folder at a scratch folder, so its log lands
  // where this test can read it. It is unset right after the run so later tests do not inherit it.
  test::ScratchFolder home;
  ASSERT_EQ(::setenv("KESTROVA_HOME", home.Path().c_str(), 1), 0);
  const test::ProgramRun run = test::RunProgram(
      {KESTROVA_BATCH_EXE, "adjusted", KESTROVA_FIXTURES "/xls_bad_fat_sector.xls", (home / "out").string()});
  ::unsetenv("KESTROVA_HOME");
  // The terminal must show the Korean "손상" message and neither library name, while the log must
  // hold the library's own text.
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("손상"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("libgsf"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("OLE2"), std::string::npos) << run.err;
  std::ifstream log(home / "log/kestrova.log");
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("libgsf"), std::string::npos) << logged;
}

// --- the domain -----------------------------------------------------------------

FinalScoreSettings WrittenAtFull(int column, std::string_view header) {
  // Settings in which only the written test counts: full marks 100, weight 100, taken from the
  // given column and header. Every other element keeps FinalScoreSettings' defaults.
  FinalScoreSettings s;
  s.fullMarks[0] = 100;
  s.weights[0] = 100;
  s.source[0] = Choice(column, header);
  return s;
}

// Applicant 1003's "평균과락" cell reads "평균", the same word as the header of column 6. The score must
// still come from column 6 for every row, so 1003 keeps 50.
TEST(ScoreDefectsTest, ACaptionWordInADataCellKeepsEveryApplicantsScore) {
  ScoreBook book;
  book.sheets[0] = MakeSheet({{"응시번호", "성명", "응시지역", "응시분야", "평균과락", "총점", "평균"},
                              {"1001", "가", "서울", "공채", "", "270", "90"},
                              {"1002", "나", "서울", "공채", "", "240", "80"},
                              {"1003", "다", "서울", "공채", "평균", "150", "50"},
                              {"1004", "라", "서울", "공채", "", "210", "70"}});
  grid::SheetGrid table;
  const FinalTableResult result = BuildFinalTable(book, WrittenAtFull(6, "평균"), table);
  ASSERT_EQ(result.error, "");
  for (const auto& [number, score] : std::vector<std::pair<const char*, const char*>>{
           {"1001", "90"}, {"1002", "80"}, {"1003", "50"}, {"1004", "70"}})
    EXPECT_EQ(At(table, number, "필기점수"), score) << number;
}

// Each case maps the sheet, collects the quota keys the mapping generated, gives each key one
// place and builds the table. Because every applicant is alone in a group, both passing shows that
// the table's group keys match the quota's keys.
TEST(ScoreDefectsTest, QuotaKeysAndTableKeysFollowOneRule) {
  struct Case {
    const char* name;
    Rows written;
    std::vector<std::string> keys;  // quota keys from the mapping, in order
  };
  const Case cases[] = {
      {"field, no region: the field alone (the sex column never replaces it)",
       {{"응시번호", "성명", "성별", "응시분야", "필기평균"}, {"1001", "가", "남", "공채", "90"}, {"1002", "나", "여", "구급", "80"}},
       {"공채", "구급"}},
      {"track and sex stand in for region and field",
       {{"응시번호", "성명", "계열", "성별", "필기평균"}, {"1001", "가", "인문", "남", "90"}, {"1002", "나", "자연", "여", "80"}},
       {"인문_남", "자연_여"}},
      {"region and field",
       {{"응시번호", "응시지역", "응시분야", "성별", "필기평균"}, {"1001", "서울", "공채", "남", "90"}, {"1002", "부산", "구급", "여", "80"}},
       {"서울_공채", "부산_구급"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreBook book;
    book.sheets[0] = MakeSheet(c.written);
    // Sheet 1 is mapped here, which fills book.quota. Its row 0 is the header, so the keys are
    // read from row 1 on.
    MapScoreColumns(book, 1, {});
    std::vector<std::string> keys;
    for (int r = 1; r < book.quota.RowCount(); ++r) {
      keys.push_back(book.quota.Cells(0, r));
      // Column 1 is the places column, so every generated group gets one place.
      book.quota.SetCells(1, r, "1");  // one place for every group
    }
    EXPECT_EQ(keys, c.keys);
    grid::SheetGrid table;
    ASSERT_EQ(BuildFinalTable(book, WrittenAtFull(4, "필기평균"), table).error, "");
    // Each applicant is alone in its group with one place: all pass.
    EXPECT_EQ(At(table, "1001", "합격여부"), "합격");
    EXPECT_EQ(At(table, "1002", "합격여부"), "합격");
  }
}

// Each value is put into the bonus sheet (sheets[3]) as source 3. Finite values such as "1e16" and
// "-2e15" must be refused as surely as the infinities, while 1e15 below still computes.
TEST(ScoreDefectsTest, AnUnusableScoreLeavesTheTableAsItWas) {
  for (const char* bad : {"1e400", "-1e309", "1E308", "1e16", "-2e15"}) {
    SCOPED_TRACE(bad);
    ScoreBook book;
    book.sheets[0] = MakeSheet({{"응시번호", "성명", "필기평균"}, {"1001", "가", "90"}});
    book.sheets[3] = MakeSheet({{"응시번호", "성명", "가산점결과"}, {"1001", "가", bad}});
    FinalScoreSettings s = WrittenAtFull(2, "필기평균");
    s.source[3] = Choice(2, "가산점결과");
    // A marker cell shows whether the build touched the output table before failing.
    grid::SheetGrid table = MakeSheet({{"그대로"}});
    const FinalTableResult result = BuildFinalTable(book, s, table);
    // The location counts from 1 with the header as row 1: the data at row index 1, column index 2
    // reads "2행 3열".
    EXPECT_NE(result.error.find("가산점 시트 2행 3열(가산점결과)"), std::string::npos) << result.error;
    EXPECT_EQ(table.Cells(0, 0), "그대로");
  }
  // The largest usable magnitude still computes.
  ScoreBook book;
  book.sheets[0] = MakeSheet({{"응시번호", "성명", "필기평균"}, {"1001", "가", "1e15"}});
  grid::SheetGrid table;
  EXPECT_EQ(BuildFinalTable(book, WrittenAtFull(2, "필기평균"), table).error, "");
}

// The blank row inside the data, the footer "합계" in the number column and the second 1002 each
// raise a warning. The written full marks of 0 raise a third.
class ScoreWarningsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Applicant 1002 twice; a blank row inside the data and a footer.
    book_.sheets[0] = MakeSheet({{"응시번호", "성명", "필기평균"},
                                 {"1001", "가", "90"},
                                 {"1002", "나", "80"},
                                 {"", "", ""},
                                 {"1002", "나", "85"},
                                 {"합계", "", "255"},
                                 {"", "", ""}});
    // A marker for the previous result, so each test can see whether computing replaced the final
    // sheet.
    book_.finalSheet = MakeSheet({{"이전 결과"}});
    settings_ = WrittenAtFull(2, "필기평균");
    settings_.fullMarks[0] = 0;
  }

  ScoreBook book_;
  FinalScoreSettings settings_;
};

TEST_F(ScoreWarningsTest, BuildingNamesEveryWarningAndLeavesOutRowsWithoutNumber) {
  grid::SheetGrid table;
  const FinalTableResult result = BuildFinalTable(book_, settings_, table);
  ASSERT_EQ(result.error, "");
  // The warnings come in a fixed order: rows without a number, then duplicate numbers, then zero
  // full marks.
  ASSERT_EQ(result.warnings.size(), 3u);
  EXPECT_NE(result.warnings[0].find("응시번호가 없는 행 2개"), std::string::npos) << result.warnings[0];
  // Row 6 counts from 1 with the header as row 1: header 1, 1001 2, 1002 3, blank 4, 1002 5, so
  // the footer "합계" is row 6.
  EXPECT_NE(result.warnings[0].find("6행"), std::string::npos) << result.warnings[0];
  EXPECT_NE(result.warnings[1].find("같은 응시번호가 두 번 이상 있습니다"), std::string::npos) << result.warnings[1];
  EXPECT_NE(result.warnings[1].find("1002"), std::string::npos);
  EXPECT_NE(result.warnings[2].find("필기점수의 만점이 0입니다"), std::string::npos) << result.warnings[2];
  // The footer and the blank rows are no applicants.
  EXPECT_EQ(table.RowCount(), 4);
  EXPECT_EQ(testing::ApplicantRow(table, "합계"), -1);
}

// All warnings go into a single yes/no question. "No" makes ComputeFinalScores return no summary
// and keeps the marker. "Yes" returns the same three warnings and replaces the final sheet.
TEST_F(ScoreWarningsTest, TheWindowAsksOnceAndNoLeavesEverythingAsItWas) {
  test::ScriptedPrompter no;
  no.WillAnswerNo();
  EXPECT_FALSE(ComputeFinalScores(book_, settings_, no, {}).has_value());
  EXPECT_EQ(book_.finalSheet.Cells(0, 0), "이전 결과");
  std::vector<std::string> asked;
  for (const test::PromptCall& call : no.Calls())
    if (call.kind == test::PromptCall::Kind::AskYesNo) asked.push_back(call.text);
  ASSERT_EQ(asked.size(), 1u) << no.Transcript();
  EXPECT_NE(asked[0].find("만점이 0입니다"), std::string::npos);
  EXPECT_NE(asked[0].find("같은 응시번호"), std::string::npos);
  EXPECT_NE(asked[0].find("계속 하시겠습니까?"), std::string::npos);

  test::ScriptedPrompter yes;
  yes.WillAnswerYes();
  const auto summary = ComputeFinalScores(book_, settings_, yes, {});
  ASSERT_TRUE(summary.has_value()) << yes.Transcript();
  EXPECT_EQ(summary->warnings.size(), 3u);
  // The marker is gone: the new table's header starts with "순번".
  EXPECT_EQ(book_.finalSheet.Cells(0, 0), "순번");
}

TEST_F(ScoreWarningsTest, ACleanSheetAsksNothing) {
  // A trailing blank row alone raises no warning. The prompter has no scripted answer, so any
  // question here would show up in its calls.
  book_.sheets[0] = MakeSheet({{"응시번호", "성명", "필기평균"}, {"1001", "가", "90"}, {"", "", ""}});
  settings_.fullMarks[0] = 100;
  test::ScriptedPrompter prompter;
  const auto summary = ComputeFinalScores(book_, settings_, prompter, {});
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->warnings.empty());
  // The completion message is the only thing shown.
  EXPECT_EQ(prompter.Messages(), std::vector<std::string>{std::string(kComputeDoneMessage)});
}

}  // namespace
}  // namespace kestrova::scores
