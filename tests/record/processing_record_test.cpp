/*
 * Tests the processing record, an append-only CSV in a chosen folder with one line per run. Each
 * line holds the entry's number, time, command, mode, inputs and outputs with sizes and SHA-256
 * digests, settings, counts, the previous entry's hash and its own hash. ReadRecord parses the
 * file back and reports damaged lines and breaks in the hash chain. The fixture fixes the clock
 * and gives each test a scratch folder, and SomeRun writes real input and output files for an
 * Entry. Digests are checked against the external sha256sum program.
 */
#include "record/processing_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"

namespace kestrova::record {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;
using test::ScriptedPrompter;

// Binary mode keeps "\r\n" and stray bytes exactly as given.
void Put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
std::string Read(const fs::path& file) { return text::ReadWholeFile(file); }

// SHA-256 by another implementation: coreutils.
std::string Sha256Sum(const fs::path& file) {
  // sha256sum prints the 64 hex digits of the digest first and then the file name, so the first 64
  // characters are the digest.
  const test::ProgramRun run = test::RunProgram({"/usr/bin/sha256sum", file.string()});
  EXPECT_EQ(run.exitCode, 0) << "sha256sum is needed as the checksum oracle";
  return run.out.substr(0, 64);
}

// getline splits on '\n' only, so each line keeps its trailing '\r', and a final "\r\n" adds no
// empty line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProcessingRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    // A fixed clock makes each entry's stored time predictable.
    recorder_.clock = [] { return std::string("2025-03-05T14:03:22+09:00"); };
  }
  fs::path File() const { return RecordFileIn(dir_.Path()); }
  // The input is rewritten with the same bytes on every call, while each output's bytes include
  // its own name, so different outputs get different digests. The braces give command, inputs,
  // settings, counts and outputs, in that order.
  Entry SomeRun(const std::string& output) {
    Put(dir_ / "in.csv", "응시번호,점수\r\n1,80\r\n");
    Put(dir_ / output, "결과 " + output);
    return {"최종점수 산출", {{"필기점수", dir_ / "in.csv"}}, {{"필기 만점", "100"}}, {{"응시자", 1}},
            {{"최종점수표", dir_ / output}}};
  }

  test::ScratchFolder dir_;
  // The second argument is stored as each entry's mode.
  Recorder recorder_{dir_.Path(), "창 1.0"};
};

TEST_F(ProcessingRecordTest, EachRunIsOneLineChainedToTheOneBeforeWithTheFilesChecksums) {
  ScriptedPrompter prompter;
  // Append returns the number given to the new entry: 1 for the first, 2 for the next.
  EXPECT_EQ(recorder_.Append(SomeRun("a.csv"), prompter), 1);
  EXPECT_EQ(recorder_.Append(SomeRun("b.csv"), prompter), 2);
  EXPECT_TRUE(prompter.Messages().empty()) << prompter.Transcript();

  const std::string bytes = Read(File());
  // The file starts with a UTF-8 byte order mark and the header; one header line plus two entries
  // makes three lines.
  ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF번호,시각,명령,모드,입력,설정,건수,출력,이전해시,해시\r\n")) << bytes;
  EXPECT_EQ(Lines(bytes).size(), 3u);
  EXPECT_TRUE(bytes.ends_with("\r\n"));

  const RecordContents r = ReadRecord(File());
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_TRUE(r.damaged.empty());
  EXPECT_TRUE(r.breaks.empty());
  const StoredEntry& first = r.entries[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.time, "2025-03-05T14:03:22+09:00");
  EXPECT_EQ(first.command, "최종점수 산출");
  EXPECT_EQ(first.mode, "창 1.0");
  // The first entry chains to the constant kFirstPreviousHash, and each later entry to the hash of
  // the one before.
  EXPECT_EQ(first.previousHash, kFirstPreviousHash);
  EXPECT_EQ(r.entries[1].previousHash, first.hash);
  // Paths below the record's folder are kept relative to it.
  ASSERT_EQ(first.inputs.size(), 1u);
  // in.csv sits in the record's folder, so it is stored as a bare relative path together with its
  // size and digest.
  EXPECT_EQ(first.inputs[0], (FileFact{"필기점수", "in.csv", {fs::file_size(dir_ / "in.csv"), Sha256Sum(dir_ / "in.csv")}}));
  ASSERT_EQ(first.outputs.size(), 1u);
  EXPECT_EQ(first.outputs[0].digest.sha256, Sha256Sum(dir_ / "a.csv"));
  EXPECT_EQ(first.Setting("필기 만점"), "100");
  EXPECT_EQ(first.counts, (Pairs{{"응시자", "1"}}));

  // Each entry's hash is that of its line up to the hash itself.
  const std::vector<std::string> lines = Lines(bytes);
  // lines[1] is the first entry. Cutting just after its last comma keeps everything up to, but not
  // including, the stored hash, and the digest of those bytes must equal that hash.
  std::string line = lines[1];
  line.pop_back();  // '\r'
  Put(dir_ / "line", line.substr(0, line.rfind(',') + 1));
  EXPECT_EQ(first.hash, Sha256Sum(dir_ / "line"));
}

// EscapeValue must remove every ';', '|', '=', CR, LF and tab so that a value stays in one field
// on one line, and UnescapeValue must restore it exactly. That includes invalid UTF-8 bytes, the
// empty text and a text that already contains a percent sign.
TEST_F(ProcessingRecordTest, TextsWithSeparatorsLineBreaksAndStrayBytesStayOnOneLineAndComeBack) {
  const std::vector<std::string> texts = {"서울_공채", "a;b|c=d%e", "줄\r\n바꿈\n", "탭\t", "\"따옴표\", 쉼표",
                                          std::string("깨진\xFF\xC3바이트"), "", "%41"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const std::string escaped = EscapeValue(t);
    EXPECT_EQ(escaped.find_first_of(";|=\r\n\t"), std::string::npos) << escaped;
    EXPECT_EQ(UnescapeValue(escaped), t);
  }

  ScriptedPrompter prompter;
  Entry e = SomeRun("a.csv");
  // A folder name with separator characters and a file name with a line break test that paths are
  // escaped like any other value.
  fs::create_directories(dir_ / "폴더;이름|=");
  Put(dir_ / "폴더;이름|=" / "x\ny.csv", "x");
  e.outputs.push_back({"저장 파일", dir_ / "폴더;이름|=" / "x\ny.csv"});
  for (const std::string& t : texts) e.settings.emplace_back("키" + t, t);
  ASSERT_EQ(recorder_.Append(e, prompter), 1);
  // Despite the line breaks inside the values, the file still has only the header and one entry
  // line.
  EXPECT_EQ(Lines(Read(File())).size(), 2u);
  const RecordContents r = ReadRecord(File());
  ASSERT_EQ(r.entries.size(), 1u);
  for (const std::string& t : texts) EXPECT_EQ(r.entries[0].Setting("키" + t), t);
  // The output path is kept relative to the record's folder with '/' between parts, and
  // ResolvePath joins it back onto the folder.
  EXPECT_EQ(r.entries[0].outputs[1].path, "폴더;이름|=/x\ny.csv");
  EXPECT_EQ(ResolvePath(dir_.Path(), r.entries[0].outputs[1].path), dir_ / "폴더;이름|=" / "x\ny.csv");
}

TEST_F(ProcessingRecordTest, ATornLastLineIsToldAndTheNextEntryFollowsTheLastWholeOne) {
  struct Case {
    const char* name;
    std::string (*tear)(const std::string& line);  // the last entry's line as it stays in the file
  };
  const Case cases[] = {
      {"cut short, no line end", [](const std::string& l) { return l.substr(0, l.size() / 2); }},
      {"wrong field count", [](const std::string& l) { return l.substr(0, l.find(',', 30)) + "\r\n"; }},
      {"hash does not match", [](const std::string& l) {
         // Changing the count keeps the line well formed but no longer matching its own hash.
         std::string edited = l;
         const std::string count = "응시자=1";
         edited.replace(edited.find(count), count.size(), "응시자=9");
         return edited;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no record file, so numbering restarts at 1.
    fs::remove(File());
    ScriptedPrompter quiet;
    ASSERT_EQ(recorder_.Append(SomeRun("a.csv"), quiet), 1);
    ASSERT_EQ(recorder_.Append(SomeRun("b.csv"), quiet), 2);
    const std::string whole = Read(File());
    // Searching back from size - 3 skips the file's final "\r\n", so rfind finds the '\n' that
    // ends entry 1's line, and lastStart is where entry 2's line begins.
    const std::size_t lastStart = whole.rfind('\n', whole.size() - 3) + 1;
    Put(File(), whole.substr(0, lastStart) + c.tear(whole.substr(lastStart)));

    const RecordContents torn = ReadRecord(File());
    ASSERT_EQ(torn.damaged.size(), 1u);
    EXPECT_EQ(torn.damaged[0].line, 3);
    EXPECT_TRUE(torn.lastLineDamaged);
    ASSERT_EQ(torn.entries.size(), 1u);

    ScriptedPrompter prompter;
    // The torn entry 2 is not counted, so the new entry takes number 2 again.
    EXPECT_EQ(recorder_.Append(SomeRun("c.csv"), prompter), 2);
    ASSERT_EQ(prompter.Messages().size(), 1u) << prompter.Transcript();
    EXPECT_TRUE(prompter.Messages()[0].starts_with("처리기록의 마지막 줄(3번째 줄)이 온전하지 않습니다"))
        << prompter.Messages()[0];
    EXPECT_EQ(prompter.CallsOf(PromptCall::Kind::Message)[0].icon, PromptCall::Icon::Warning);

    const RecordContents after = ReadRecord(File());
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[1].line, 4);  // a line of its own
    EXPECT_EQ(after.entries[1].previousHash, after.entries[0].hash);
    EXPECT_TRUE(after.breaks.empty());
    ASSERT_EQ(after.damaged.size(), 1u);  // still there, still told
    EXPECT_FALSE(after.lastLineDamaged);
  }
}

TEST_F(ProcessingRecordTest, RemovedOrEditedEntriesBreakTheChainAndAreNamed) {
  ScriptedPrompter prompter;
  for (const char* out : {"a.csv", "b.csv", "c.csv"}) ASSERT_TRUE(recorder_.Append(SomeRun(out), prompter));
  const std::vector<std::string> lines = Lines(Read(File()));
  ASSERT_EQ(lines.size(), 4u);

  // Each item from Lines still ends in '\r', so joining with "\n" writes proper "\r\n" lines with
  // entry 2 left out.
  Put(File(), lines[0] + "\n" + lines[1] + "\n" + lines[3] + "\n");  // entry 2 removed
  RecordContents r = ReadRecord(File());
  EXPECT_TRUE(r.damaged.empty());
  ASSERT_EQ(r.breaks.size(), 1u);
  // The break names the entry that does not follow on (3), the one it follows (1) and the missing
  // range.
  EXPECT_EQ(r.breaks[0].text,
            "3번 기록이 앞의 1번 기록에 이어지지 않습니다: 그 사이의 기록이 지워졌거나 고쳐졌습니다 (2번부터 2번까지가 "
            "없습니다)");

  // Entry 2 is edited but its stored hash is left as it was, so its line is reported as damaged.
  // It is also left out of the chain, which makes entry 3 fail to follow entry 1.
  std::string edited = lines[2];
  const std::string marks = "필기 만점=100";
  edited.replace(edited.find(marks), marks.size(), "필기 만점=300");
  Put(File(), lines[0] + "\n" + lines[1] + "\n" + edited + "\n" + lines[3] + "\n");
  r = ReadRecord(File());
  ASSERT_EQ(r.damaged.size(), 1u);
  EXPECT_EQ(r.damaged[0].line, 3);
  EXPECT_TRUE(r.damaged[0].text.starts_with("내용이 그 줄의 해시와 맞지 않습니다")) << r.damaged[0].text;
  ASSERT_EQ(r.breaks.size(), 1u);
  EXPECT_TRUE(r.breaks[0].text.starts_with("3번 기록이 앞의 1번 기록에 이어지지 않습니다")) << r.breaks[0].text;
}

// Each failure below makes Append return nullopt and show exactly one message, except when no
// folder is set, and leaves any existing file as it was.
TEST_F(ProcessingRecordTest, AFailedAppendIsToldAndChangesNothing) {
  // A file that is no record is never written into.
  Put(File(), "응시번호,성명\r\n1,가\r\n");
  ScriptedPrompter prompter;
  EXPECT_EQ(recorder_.Append(SomeRun("a.csv"), prompter), std::nullopt);
  ASSERT_EQ(prompter.Messages().size(), 1u);
  EXPECT_TRUE(prompter.Messages()[0].starts_with("처리기록을 남기지 못했습니다: ")) << prompter.Messages()[0];
  EXPECT_NE(prompter.Messages()[0].find("처리기록 파일이 아닙니다"), std::string::npos);
  EXPECT_EQ(Read(File()), "응시번호,성명\r\n1,가\r\n");

  // An output that cannot be read, a record that cannot be opened.
  fs::remove(File());
  ScriptedPrompter missing;
  Entry gone = SomeRun("a.csv");
  // An output that does not exist fails the append before the record file is ever created.
  gone.outputs.push_back({"저장 파일", dir_ / "없는 파일.xlsx"});
  EXPECT_EQ(recorder_.Append(gone, missing), std::nullopt);
  EXPECT_EQ(missing.Messages().size(), 1u);
  EXPECT_FALSE(fs::exists(File()));
  // A directory at the record file's path cannot be opened as a file.
  fs::create_directories(File());
  ScriptedPrompter blocked;
  EXPECT_EQ(recorder_.Append(SomeRun("a.csv"), blocked), std::nullopt);
  EXPECT_EQ(blocked.Messages().size(), 1u);

  // No folder chosen: nothing recorded, nothing said.
  ScriptedPrompter silent;
  // A default-built Recorder has no folder, so Append records nothing and shows no message.
  EXPECT_EQ(Recorder().Append(SomeRun("a.csv"), silent), std::nullopt);
  EXPECT_TRUE(silent.Messages().empty());
}

// Two threads, each with its own Recorder on the same folder, append 25 times apiece. Fifty
// entries with no breaks or damage show that appends through separate Recorder objects are
// serialized.
TEST_F(ProcessingRecordTest, AppendsFromTwoWritersAtOnceKeepOneChain) {
  const Entry run = SomeRun("a.csv");
  auto writer = [&] {
    ScriptedPrompter prompter;
    const Recorder own(dir_.Path(), "kestrova-batch");
    for (int i = 0; i < 25; ++i) own.Append(run, prompter);
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  const RecordContents r = ReadRecord(File());
  EXPECT_EQ(r.entries.size(), 50u);
  EXPECT_TRUE(r.breaks.empty());
  EXPECT_TRUE(r.damaged.empty());
}

}  // namespace
}  // namespace kestrova::record
