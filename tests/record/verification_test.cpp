/*
 * Tests VerifyRecord, which reads a folder's processing record and compares each entry's recorded
 * outputs with the files now on disk. It also tests the text report and the grid sheet built from
 * the result. In the fixture, two runs both write the cached table, so the first run's copy counts
 * as superseded by the second instead of changed. Marks() flattens a Verification into one line
 * per entry and per output, so a whole result can be compared as one string.
 */
#include "record/verification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "text/atomic_file.h"

namespace kestrova::record {
namespace {

namespace fs = std::filesystem;
using test::ScriptedPrompter;

// Binary mode keeps the bytes exactly as given.
void Put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Two runs: the first writes the cached table and the quota table, the
// second (an export) rewrites the cached table and writes a workbook.
class VerificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    fs::create_directories(dir_ / "docData" / "Temp");
    Put(Table(), "표 1");
    Put(dir_ / "docData" / "sunbalCnt.csv", "응시분야,모집인원\r\n");
    Append({"최종점수 산출", {}, {}, {}, {{"최종점수표", Table()}, {"모집인원표", dir_ / "docData" / "sunbalCnt.csv"}}});
    // The table is rewritten between the two appends, so its digest in entry 1 no longer matches
    // the disk; this is what makes entry 1's table superseded.
    Put(Table(), "표 2");
    Put(dir_ / "out.xlsx", "엑셀");
    Append({"최종점수 내보내기", {}, {}, {}, {{"최종점수표", Table()}, {"저장 파일", dir_ / "out.xlsx"}}});
  }
  fs::path Table() const { return dir_ / "docData" / "Temp" / "TJumGrid.csv"; }
  void Append(const Entry& e) {
    ScriptedPrompter prompter;
    ASSERT_TRUE(Recorder(dir_.Path(), "창").Append(e, prompter)) << prompter.Transcript();
  }
  // Each entry's mark and its outputs' marks, one line each.
  std::string Marks() {
    const Verification v = VerifyRecord(dir_.Path());
    std::string out;
    for (const EntryCheck& c : v.entries) {
      // Each output line shows the state as a number, followed by "<" and the superseding entry's
      // number when supersededBy is not 0.
      out += std::to_string(c.entry->number) + ":" + std::string(c.Mark()) + "\n";
      for (const OutputCheck& o : c.outputs)
        out += "  " + o.fact.path + " " + std::to_string(static_cast<int>(o.state)) +
               (o.supersededBy ? "<" + std::to_string(o.supersededBy) : "") + "\n";
    }
    return out + (v.Passed() ? "passed" : "failed");
  }

  test::ScratchFolder dir_;
};

TEST_F(VerificationTest, EachOutputIsComparedWithTheNewestRunThatWroteIt) {
  // State numbers: 0 일치, 1 변경됨, 2 없음, 3 대체됨.
  EXPECT_EQ(Marks(),
            "1:일치\n  docData/Temp/TJumGrid.csv 3<2\n  docData/sunbalCnt.csv 0\n"
            "2:일치\n  docData/Temp/TJumGrid.csv 0\n  out.xlsx 0\npassed");

  // Changing the quota table turns entry 1 into changed, and deleting the workbook turns entry 2
  // into missing, so verification fails.
  Put(dir_ / "docData" / "sunbalCnt.csv", "응시분야,모집인원\r\n서울_공채,3\r\n");
  fs::remove(dir_ / "out.xlsx");
  EXPECT_EQ(Marks(),
            "1:변경됨\n  docData/Temp/TJumGrid.csv 3<2\n  docData/sunbalCnt.csv 1\n"
            "2:없음\n  docData/Temp/TJumGrid.csv 0\n  out.xlsx 2\nfailed");
}

TEST_F(VerificationTest, TheReportNamesEveryEntryAndFileAndTheVerdict) {
  // Rewriting the table after both runs changes entry 2's copy, while entry 1's copy stays
  // superseded rather than changed.
  Put(Table(), "표 3");
  const Verification v = VerifyRecord(dir_.Path());
  // The second argument is the path shown on the report's first line.
  const std::string report = VerificationReport(v, "2025data/처리기록.csv");
  const std::string time = v.contents.entries[0].time;
  const std::string time2 = v.contents.entries[1].time;
  EXPECT_EQ(report, "처리기록: 2025data/처리기록.csv (기록 2개)\n"
                    "1번 " + time + " 최종점수 산출: 일치\n"
                    "  대체됨(2번) 최종점수표 docData/Temp/TJumGrid.csv\n"
                    "  일치 모집인원표 docData/sunbalCnt.csv\n"
                    "2번 " + time2 + " 최종점수 내보내기: 변경됨\n"
                    "  변경됨 최종점수표 docData/Temp/TJumGrid.csv\n"
                    "  일치 저장 파일 out.xlsx\n"
                    "해시 사슬: 이어짐\n"
                    "검증 결과: 이상 있음 - 변경된 출력 1개\n");
}

TEST_F(VerificationTest, TheSheetShowsTheNewestFirstAndTheMarksOnceVerified) {
  const RecordContents contents = ReadRecord(RecordFileIn(dir_.Path()));
  // Without a Verification, the sheet lists the newest entry in row 1 and leaves the mark column
  // empty.
  const grid::SheetGrid plain = RecordSheet(contents);
  ASSERT_EQ(plain.RowCount(), 3);
  EXPECT_EQ(plain.CellView(0, 0), "번호");
  EXPECT_EQ(plain.CellView(kRecordSheetMarkColumn, 0), "검증");
  EXPECT_EQ(plain.CellView(0, 1), "2");
  EXPECT_EQ(plain.CellView(2, 1), "최종점수 내보내기");
  EXPECT_EQ(plain.CellView(2, 2), "최종점수 산출");
  EXPECT_EQ(plain.CellView(kRecordSheetMarkColumn, 1), "");

  fs::remove(dir_ / "out.xlsx");
  const Verification v = VerifyRecord(dir_.Path());
  const grid::SheetGrid marked = RecordSheet(v.contents, &v);
  // The mark cell holds the entry's mark, then each output whose state is not a match; matching
  // outputs are left out.
  EXPECT_EQ(marked.CellView(kRecordSheetMarkColumn, 1), "없음 / 없음 out.xlsx");
  EXPECT_EQ(marked.CellView(kRecordSheetMarkColumn, 2), "일치 / 대체됨(2번) docData/Temp/TJumGrid.csv");
  // Column 9 holds the entry's hash; row 2 is entry 1, the older one.
  EXPECT_EQ(marked.CellView(9, 2), v.contents.entries[0].hash);
}

TEST_F(VerificationTest, NoRecordIsAnError) {
  // The docData folder has no record file, so VerifyRecord throws FileError.
  EXPECT_THROW(VerifyRecord(dir_ / "docData"), text::FileError);
}

}  // namespace
}  // namespace kestrova::record
