// The score commands in the processing record: what each run writes there,
// and a recorded run computed again (replay), in the window's way and
// through kestrova-batch.
#include "scores/score_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "record/verification.h"
#include "scores/final_export.h"
#include "scores/quota.h"
#include "scores/score_files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using test::RunProgram;
using test::ScriptedPrompter;

// Demo files for the year run, under the resources folder whose path the build supplies as
// KESTROVA_SOURCE_RESOURCES.
const fs::path kDemo = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025";

// Writes the bytes unchanged in binary mode and replaces any earlier file, so line ends such as
// \r\n stay as written.
void Put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
// Appends one space, which changes the file's size and digest. The tests use it to stand for an
// edit made after a run.
void AppendByte(const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << ' '; }

// SHA-256 by another implementation: coreutils.
std::string Sha256Sum(const fs::path& file) {
  // sha256sum prints the 64 hex digits of the digest before the file name, so only the first 64
  // characters are kept.
  const ProgramRun run = RunProgram({"/usr/bin/sha256sum", file.string()});
  EXPECT_EQ(run.exitCode, 0) << "sha256sum is needed as the checksum oracle";
  return run.out.substr(0, 64);
}

// Reads the processing record kept in the given folder.
record::RecordContents Record(const fs::path& folder) { return record::ReadRecord(record::RecordFileIn(folder)); }

// The recorded files checked against the files themselves, by role.
void ExpectFiles(const std::vector<record::FileFact>& facts, const fs::path& folder,
                 const std::vector<std::pair<std::string, std::string>>& rolesAndPaths) {
  // Facts and expected pairs are matched by position, so the record must list the files in the
  // expected order.
  ASSERT_EQ(facts.size(), rolesAndPaths.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    SCOPED_TRACE(facts[i].role);
    EXPECT_EQ(facts[i].role, rolesAndPaths[i].first);
    EXPECT_EQ(facts[i].path, rolesAndPaths[i].second);
    // Recorded paths are either relative to the record's folder or absolute. ResolvePath turns
    // either kind into a file to hash.
    const fs::path file = record::ResolvePath(folder, facts[i].path);
    EXPECT_EQ(facts[i].digest.sha256, Sha256Sum(file));
    // Both the digest and the byte size must match the file as it stands now.
    EXPECT_EQ(facts[i].digest.size, fs::file_size(file));
  }
}

class ScoreRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
  test::ScratchFolder dir_;
};

// The README's demo year in the window's way: the three files loaded with
// the load buttons into the year's working folder, full marks 100, compute.
TEST_F(ScoreRecordTest, TheDemoYearsFinalRunIsRecordedAndReplaysIdentically) {
  // The record lives in the year folder, while loading and computing work in its docData
  // subfolder. That is why the recorded paths begin with docData/.
  const fs::path year = dir_ / "2025data";
  const fs::path work = year / "docData";
  fs::create_directories(work);
  // The demo quota file is copied in before loading, so mapping the written sheet finds the stored
  // places.
  fs::copy_file(kDemo / "sunbalCnt.csv", work / "sunbalCnt.csv");
  auto book = std::make_unique<ScoreBook>();
  ScriptedPrompter prompter;
  FinalScoreSettings settings;
  settings.fullMarks[0] = 100;
  const char* files[] = {"written.xlsx", "fitness.xlsx", "interview.xlsx"};
  // Sheets 1 to 3 are loaded in order. The recorded inputs are the cached copies under
  // docData/Temp.
  for (int n = 1; n <= 3; ++n) {
    const ScoreFileLoad load = LoadAndCacheScoreFile(*book, kDemo / files[n - 1], n, kXlsxFilterIndex, work,
                                                     SessionWorkbookImport(prompter), prompter);
    ASSERT_TRUE(load.read && load.mapping) << prompter.Transcript();
    const ColumnBox& box = load.mapping->source;
    // Each sheet's source is the entry the mapping selected by default, taken by index and
    // caption, as a user keeping the default would leave it.
    settings.source[static_cast<std::size_t>(n - 1)] = {box.selected, box.items[static_cast<std::size_t>(box.selected)].caption};
  }
  const record::Recorder recorder(year, "창 1.0");
  const auto summary = ComputeFinalScores(*book, settings, prompter, work, recorder);
  ASSERT_TRUE(summary) << prompter.Transcript();
  EXPECT_EQ(summary->passed, 74);
  EXPECT_EQ(prompter.Messages(), std::vector<std::string>{std::string(kComputeDoneMessage)});

  const record::RecordContents r = Record(year);
  ASSERT_EQ(r.entries.size(), 1u);
  const record::StoredEntry& e = r.entries[0];
  EXPECT_EQ(e.command, "최종점수 산출");
  EXPECT_EQ(e.mode, "창 1.0");
  ExpectFiles(e.inputs, year,
              {{"필기점수", "docData/Temp/AdvGrid1.csv"}, {"체력점수", "docData/Temp/AdvGrid2.csv"},
               {"면접점수", "docData/Temp/AdvGrid3.csv"}});
  ExpectFiles(e.outputs, year, {{"최종점수표", "docData/Temp/TJumGrid.csv"}, {"모집인원표", "docData/sunbalCnt.csv"}});
  // Of 300 applicants, 158 fell under a cut-off and 142 were ranked. 74 passed and 68 did not: 74
  // + 68 = 142 and 142 + 158 = 300.
  EXPECT_EQ(e.counts, (record::Pairs{{"응시자", "300"}, {"석차", "142"}, {"합격", "74"}, {"불합격", "68"}, {"과락", "158"}}));
  EXPECT_EQ(e.Setting("필기 만점"), "100");
  EXPECT_EQ(e.Setting("필기점수 점수항목"), settings.source[0].caption);
  EXPECT_EQ(e.Setting("모집인원 행수"), "17");

  ScriptedPrompter again;
  // The replay checks the recorded inputs against their digests, computes again from them, and
  // compares each output byte for byte with its recorded digest.
  const Replay replay = ReplayEntry(year, e, again);
  EXPECT_TRUE(replay.error.empty()) << replay.error;
  ASSERT_EQ(replay.outputs.size(), 2u);
  for (const ReplayedOutput& o : replay.outputs) EXPECT_TRUE(o.Identical()) << o.recorded.role;
  EXPECT_TRUE(replay.Identical());
  EXPECT_TRUE(ReplayReport(e, replay).ends_with("결과: 기록된 출력과 바이트 단위로 같습니다.\n"));

  // An input changed since: nothing is computed.
  AppendByte(work / "Temp" / "AdvGrid2.csv");
  ScriptedPrompter third;
  const Replay refused = ReplayEntry(year, e, third);
  // The changed input stops the replay before any computation, so no outputs are produced.
  EXPECT_EQ(refused.error, "입력 파일이 기록과 다릅니다(변경됨): docData/Temp/AdvGrid2.csv\n다시 계산하지 않았습니다.");
  EXPECT_TRUE(refused.outputs.empty());
  EXPECT_FALSE(refused.Identical());
}

TEST_F(ScoreRecordTest, AdjustedRunsAndTheirSavesAreRecordedAndReplayIdentically) {
  const fs::path raw = dir_ / "raw scores.csv";
  // Five applicants; counting from 0 at 순번, 행정법_선택 and 소방학_선택 are columns 6 and 7.
  Put(raw,
      "순번,응시번호,성별,국어,한국사,영어,행정법_선택,소방학_선택,가산점\n"
      "1,1001,남,80,70,60,40,,2\n2,1002,여,90,85,39,50,,0\n3,1003,남,70,75,80,60,55,1\n"
      "4,1004,여,65,60,70,,65,0\n5,1005,남,88,92,77,,0,5\n");
  const fs::path year = dir_ / "2025data";
  const fs::path data = dir_ / "data";
  fs::create_directories(year);
  fs::create_directories(data);
  // The run is made twice against the same year folder: first with results kept in the window,
  // then writing hand-off files to the data folder. The record keeps growing, so the second pass
  // finds two entries and checks the last one.
  for (const bool handOff : {false, true}) {
    SCOPED_TRACE(handOff ? "hand-off written" : "results kept in the window");
    auto book = std::make_unique<ScoreBook>();
    ScriptedPrompter prompter;
    ASSERT_TRUE(LoadRawScores(*book, raw, kTypeByName, prompter));
    // A role changed by hand: 소방학 is not counted as an elective.
    book->subjectRoles.SetCheckBoxState(kRoleElective, 8, false);
    AdjustedCommandOptions options;
    options.decimals = 3;
    options.dataDir = handOff ? data.string() : std::string();
    options.raw = {raw, kTypeByName, 0};
    options.recorder = record::Recorder(year, "창");
    ASSERT_TRUE(RunAdjustedScores(*book, prompter, options).computed) << prompter.Transcript();

    const record::RecordContents r = Record(year);
    ASSERT_EQ(r.entries.size(), handOff ? 2u : 1u);
    const record::StoredEntry& e = r.entries.back();
    EXPECT_EQ(e.command, "조정점수 산출");
    ExpectFiles(e.inputs, year, {{"원점수 파일", raw.string()}});
    EXPECT_EQ(e.Setting("소수자리"), "3");
    // With 소방학_선택 unticked, only column 6, 행정법_선택, is recorded as the elective column.
    EXPECT_EQ(e.Setting("선택과목 열"), "6");
    ASSERT_EQ(e.outputs.size(), 5u);
    // Hand-off outputs are recorded by their absolute paths under the 7.조정점수 subfolder of the data
    // folder.
    if (handOff) {
      ExpectFiles(e.outputs, year,
                  {{"원점수", (data / "7.조정점수/원점수.csv").string()},
                   {"과락자 산출", (data / "7.조정점수/과락자 산출.csv").string()},
                   {"조정점수 산출", (data / "7.조정점수/조정점수 산출.csv").string()},
                   {"조정점수(남)", (data / "7.조정점수/조정점수(남).csv").string()},
                   {"조정점수(여)", (data / "7.조정점수/조정점수(여).csv").string()}});
    } else {
      // Kept in the window only: recorded as the files they would be.
      WriteAdjustedCsvFiles(*book, dir_.Path());
      // Writing the same pages into the scratch folder gives files to hash. Their digests must
      // equal the ones recorded with empty paths.
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e.outputs[i].path, "");
        EXPECT_EQ(e.outputs[i].digest.sha256, Sha256Sum(dir_ / std::string(kHandOffFileNames[i])));
      }
    }
    ScriptedPrompter again;
    const Replay replay = ReplayEntry(year, e, again);
    // Replay must match for both kinds of run, including outputs recorded without a path.
    EXPECT_TRUE(replay.Identical()) << ReplayReport(e, replay);
    EXPECT_EQ(replay.outputs.size(), 5u);
  }

  // Saving the adjusted page as CSV: the saved file, tied to the page it holds.
  auto book = std::make_unique<ScoreBook>();
  ScriptedPrompter prompter;
  ASSERT_TRUE(LoadRawScores(*book, raw, kTypeByName, prompter));
  // Computed with 2 decimals.
  ASSERT_TRUE(ComputeAdjustedScores(*book, prompter, 2).computed);
  // The save dialog returns 결과.csv as CSV, and the question that follows is answered no.
  prompter.WillSave(dir_ / "결과.csv", kTypeCsv).WillAnswerNo();
  SaveRequest request;
  request.rawFile = raw;
  request.activeTab = kAdjustedTab;
  request.recorder = record::Recorder(year, "창");
  ASSERT_TRUE(SaveAdjustedResults(*book, prompter, request)) << prompter.Transcript();
  const record::StoredEntry saved = Record(year).entries.back();
  EXPECT_EQ(saved.command, "조정점수 저장");
  // The saved name gets the page name added in parentheses.
  ExpectFiles(saved.outputs, year, {{"저장 파일", (dir_ / "결과(조정점수 산출).csv").string()}});
  ASSERT_EQ(saved.inputs.size(), 2u);
  // The second input is the page itself, and the saved file holds exactly that page, so the two
  // digests are equal.
  EXPECT_EQ(saved.inputs[1].role, "조정점수 산출");
  EXPECT_EQ(saved.inputs[1].digest.sha256, saved.outputs[0].digest.sha256);
}

TEST_F(ScoreRecordTest, QuotaRebuildsAndExportsAreRecorded) {
  const fs::path year = dir_ / "2025data";
  const fs::path work = year / "docData";
  fs::create_directories(work);
  ScoreBook book;
  // A three-column sheet with a header row and two applicants: 1001 in 서울 공채 and 1002 in 부산 구급.
  book.sheets[0].SetColCount(3);
  book.sheets[0].SetRowCount(3);
  for (auto [c, r, t] : {std::tuple{0, 0, "응시번호"}, {1, 0, "응시지역"}, {2, 0, "응시분야"}, {0, 1, "1001"},
                         {1, 1, "서울"}, {2, 1, "공채"}, {0, 2, "1002"}, {1, 2, "부산"}, {2, 2, "구급"}})
    book.sheets[0].SetCells(c, r, t);
  book.sheets[0].SetFixedRows(1);
  // Rows 1 to 3 of the column table stand for columns 0 to 2, and only rows 2 and 3 are ticked. So
  // columns 1 and 2 form the key, recorded as "1,2", which gives 서울_공채 and 부산_구급.
  book.columns.SetRowCount(4);
  for (int r = 1; r <= 3; ++r) {
    book.columns.SetCells(1, r, std::to_string(r - 1) + "번 컬럼");
    book.columns.AddCheckBox(0, r, r >= 2);
  }
  const record::Recorder recorder(year, "창");
  ScriptedPrompter prompter;
  ASSERT_TRUE(RebuildQuotaGroups(book, work, prompter, recorder).done) << prompter.Transcript();
  const record::StoredEntry rebuilt = Record(year).entries.back();
  EXPECT_EQ(rebuilt.command, "응시분야 만들기");
  EXPECT_EQ(rebuilt.Setting("선택 컬럼"), "1,2");
  EXPECT_EQ(rebuilt.Setting("응시분야[2]"), "부산_구급");
  EXPECT_EQ(rebuilt.counts, (record::Pairs{{"응시분야", "2"}}));
  ExpectFiles(rebuilt.outputs, year, {{"모집인원표", "docData/sunbalCnt.csv"}, {"선택컬럼표", "docData/SelectColumn.csv"}});

  // A header row plus two applicants, one 합격 and one 불합격.
  grid::SheetGrid table(3, 3);
  for (auto [c, r, t] : {std::tuple{0, 0, "순번"}, {1, 0, "응시번호"}, {2, 0, "합격여부"}, {1, 1, "1001"}, {2, 1, "합격"},
                         {1, 2, "1002"}, {2, 2, "불합격"}})
    table.SetCells(c, r, t);
  // The save dialog returns 최종.xls with filter index 1, and the question that follows is answered
  // no.
  prompter.WillSave(dir_ / "최종.xls", 1).WillAnswerNo();
  const app::SaveResult result =
      ExportFinalSheet(prompter, table, work, "공채", std::chrono::year{2025} / 3 / 5, nullptr, recorder);
  ASSERT_EQ(result.status, app::SaveStatus::Saved) << prompter.Transcript();
  const record::StoredEntry exported = Record(year).entries.back();
  // The rebuild was entry 1, so the export becomes entry 2.
  EXPECT_EQ(exported.number, 2);
  EXPECT_EQ(exported.command, "최종점수 내보내기");
  // The 2 applicants are the two data rows, and the 1 pass is the single 합격.
  EXPECT_EQ(exported.counts, (record::Pairs{{"응시자", "2"}, {"합격", "1"}}));
  // The export caches the table as TJumGrid.csv and saves the chosen file, and both are recorded
  // as outputs.
  ExpectFiles(exported.outputs, year,
              {{"최종점수표", "docData/Temp/TJumGrid.csv"}, {"저장 파일", (dir_ / "최종.xls").string()}});
  EXPECT_EQ(exported.inputs[0].digest, exported.outputs[0].digest);  // the table as cached

  // A cancelled export leaves no entry.
  prompter.WillCancelSave();
  ExportFinalSheet(prompter, table, work, "공채", std::chrono::year{2025} / 3 / 5, nullptr, recorder);
  // The count is still the two earlier entries.
  EXPECT_EQ(Record(year).entries.size(), 2u);
}

// --- kestrova-batch ---------------------------------------------------------------

class BatchRecordTest : public ScoreRecordTest {
 protected:
  // Every batch test gets three small inputs with CRLF line ends and an empty out folder for
  // results.
  void SetUp() override {
    ScoreRecordTest::SetUp();
    Put(dir_ / "written.csv",
        "응시번호,성명,응시지역,응시분야,필기평균\r\n120340001001,가,서울,공채,240\r\n"
        "120340001002,나,서울,공채,210\r\n120340002001,라,부산,구급,180\r\n");
    Put(dir_ / "interview.csv", "응시번호,성명,취득점\r\n120340001001,가,90\r\n120340001002,나,130\r\n");
    Put(dir_ / "quota.csv", "응시분야,모집인원\r\n서울_공채,1\r\n부산_구급,1\r\n");
    fs::create_directories(dir_ / "out");
  }
  ProgramRun Batch(std::vector<std::string> args) {
    // Puts the path of the built kestrova-batch program in front of the arguments.
    args.insert(args.begin(), KESTROVA_BATCH_EXE);
    return RunProgram(args);
  }
  // The final command with the three standard inputs and the result file. Extra options go after
  // them.
  ProgramRun Final(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"final",       "--written", (dir_ / "written.csv").string(),
                                     "--interview", (dir_ / "interview.csv").string(),
                                     "--quota",     (dir_ / "quota.csv").string(),
                                     "--out",       (dir_ / "out" / "final.csv").string()};
    args.insert(args.end(), more.begin(), more.end());
    return Batch(args);
  }
  fs::path Out() const { return dir_ / "out"; }
};

TEST_F(BatchRecordTest, ARunIsRecordedBesideItsResultVerifiedAndReplayed) {
  ASSERT_EQ(Final().exitCode, 0);
  // A second run with --no-record must add nothing, so the record keeps the first run's single
  // entry.
  const ProgramRun noRecord = Final({"--no-record"});
  ASSERT_EQ(noRecord.exitCode, 0) << noRecord.err;
  // The record is written in the folder of the result file.
  const record::RecordContents r = Record(Out());
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_TRUE(r.entries[0].mode.starts_with("kestrova-batch ")) << r.entries[0].mode;
  ExpectFiles(r.entries[0].inputs, Out(),
              {{"필기점수", (dir_ / "written.csv").string()}, {"면접점수", (dir_ / "interview.csv").string()},
               {"모집인원 파일", (dir_ / "quota.csv").string()}});
  // The output is recorded relative to that folder, while the inputs keep their absolute paths.
  ExpectFiles(r.entries[0].outputs, Out(), {{"최종점수표", "final.csv"}});

  // verify checks each entry's files and the hash chain that links the entries.
  const ProgramRun verify = Batch({"verify", Out().string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  EXPECT_EQ(verify.out, "처리기록: " + (Out() / "처리기록.csv").string() + " (기록 1개)\n1번 " + r.entries[0].time +
                            " 최종점수 산출: 일치\n  일치 최종점수표 final.csv\n해시 사슬: 이어짐\n검증 결과: 이상 없음\n");
  const ProgramRun replay = Batch({"replay", Out().string(), "1"});
  EXPECT_EQ(replay.exitCode, 0) << replay.out << replay.err;
  EXPECT_NE(replay.out.find("  동일 최종점수표 final.csv\n결과: 기록된 출력과 바이트 단위로 같습니다.\n"), std::string::npos)
      << replay.out;

  // The result edited after the run.
  AppendByte(Out() / "final.csv");
  // After the result changes, verify exits 1, names the changed output and counts it in the
  // closing line.
  const ProgramRun changed = Batch({"verify", Out().string()});
  EXPECT_EQ(changed.exitCode, 1);
  EXPECT_NE(changed.out.find("1번 " + r.entries[0].time + " 최종점수 산출: 변경됨\n  변경됨 최종점수표 final.csv\n"),
            std::string::npos)
      << changed.out;
  EXPECT_TRUE(changed.out.ends_with("검증 결과: 이상 있음 - 변경된 출력 1개\n")) << changed.out;
}

TEST_F(BatchRecordTest, AnEntryRemovedFromTheRecordIsNamed) {
  // Three identical runs give entries 1 to 3.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Final().exitCode, 0);
  const std::string bytes = text::ReadWholeFile(Out() / "처리기록.csv");
  // Adding 1 steps past the newline to the start of entry 2's line. Cutting from there to the
  // start of entry 3's line removes entry 2 only, so the file's third line now holds entry 3.
  const auto second = bytes.find("\n2,") + 1;
  const auto third = bytes.find("\n3,") + 1;
  Put(Out() / "처리기록.csv", bytes.substr(0, second) + bytes.substr(third));
  const ProgramRun verify = Batch({"verify", Out().string()});
  // The gap shows as one chain break: entry 3 does not follow entry 1.
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_NE(verify.out.find("해시 사슬 끊김: 3번째 줄 - 3번 기록이 앞의 1번 기록에 이어지지 않습니다"), std::string::npos)
      << verify.out;
  EXPECT_TRUE(verify.out.ends_with("검증 결과: 이상 있음 - 해시 사슬 끊김 1곳\n")) << verify.out;
}

TEST_F(BatchRecordTest, AdjustedRunsReplayAndADifferentOutputIsTold) {
  Put(dir_ / "raw.csv",
      "순번,응시번호,성별,국어,한국사,영어,행정법_선택,가산점\n1,1001,남,80,70,60,40,2\n2,1002,여,90,85,75,50,0\n"
      "3,1003,남,70,75,80,60,1\n");
  const fs::path out = dir_ / "adjusted";
  ASSERT_EQ(Batch({"adjusted", (dir_ / "raw.csv").string(), out.string(), "--decimals", "4"}).exitCode, 0);
  const ProgramRun replay = Batch({"replay", out.string(), "1"});
  EXPECT_EQ(replay.exitCode, 0) << replay.out << replay.err;
  EXPECT_TRUE(replay.out.ends_with("결과: 기록된 출력과 바이트 단위로 같습니다.\n")) << replay.out;
  EXPECT_EQ(Batch({"verify", out.string()}).exitCode, 0);

  // The same run recorded with other results (as a program that computed
  // differently would have): the replay says so.
  record::StoredEntry first = Record(out).entries[0];
  record::Entry other{first.command};
  other.inputs.push_back({"원점수 파일", dir_ / "raw.csv"});
  other.settings = first.settings;
  for (const record::FileFact& f : first.outputs) other.outputs.push_back({f.role, {}, record::DigestOf("다른 결과")});
  ScriptedPrompter prompter;
  // Append returns the new entry's number, 2.
  ASSERT_EQ(record::Recorder(out, "kestrova-batch").Append(other, prompter), 2);
  const ProgramRun differs = Batch({"replay", out.string(), "2"});
  EXPECT_EQ(differs.exitCode, 1);
  // An output recorded without a path is named with (화면).
  EXPECT_NE(differs.out.find("  다름 조정점수 산출 (화면)\n"), std::string::npos) << differs.out;
  EXPECT_TRUE(differs.out.ends_with("결과: 기록된 출력과 다릅니다.\n")) << differs.out;
}

TEST_F(BatchRecordTest, BadArgumentsAndMissingRecordsAreToldInKorean) {
  ASSERT_EQ(Final().exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Usage and option errors exit 2, and a missing record or entry exits 1. Every message goes to
  // standard error, with nothing on standard output.
  const Case cases[] = {
      {{"verify"}, 2, "사용법: kestrova-batch verify FOLDER\n"},
      {{"verify", Out().string(), "--all"}, 2, "알 수 없는 옵션입니다: --all\n"},
      {{"verify", dir_.Path().string()}, 1, "처리기록이 없습니다: " + (dir_ / "처리기록.csv").string() + "\n"},
      {{"replay", Out().string()}, 2, "사용법: kestrova-batch replay FOLDER ENTRY\n"},
      {{"replay", Out().string(), "x"}, 2, "기록 번호는 1 이상의 정수여야 합니다: x\n"},
      {{"replay", Out().string(), "7"}, 1, "7번 기록이 없습니다: " + (Out() / "처리기록.csv").string() + "\n"},
      {{"replay", dir_.Path().string(), "1"}, 1, "처리기록이 없습니다: " + (dir_ / "처리기록.csv").string() + "\n"},
  };
  for (const Case& c : cases) {
    // The trace names the command and the argument count, since the arguments hold long scratch
    // paths.
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    const ProgramRun run = Batch(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // A record that cannot be written: the result stays, the exit code says so.
  fs::remove(Out() / "처리기록.csv");
  // A directory in place of the record file makes appending the entry fail.
  fs::create_directories(Out() / "처리기록.csv");
  const ProgramRun blocked = Final();
  // The run still writes final.csv, but it exits 1 and says that the record could not be left.
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_TRUE(blocked.err.starts_with("처리기록을 남기지 못했습니다: ")) << blocked.err;
  EXPECT_TRUE(fs::exists(Out() / "final.csv"));
}

}  // namespace
}  // namespace kestrova::scores
