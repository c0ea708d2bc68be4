/*
 * Tests the import of a server archive: after the user picks a .zip, each .csv record whose name
 * matches an applicant's number (ignoring case) is copied, renamed in lower case, into that
 * applicant's field folder under the year's docData. Records with no matching applicant, or whose
 * field code cannot name a folder, are not copied, and the unsafe ones are reported. The unpacked
 * files stay in ServerFile. The import ends with a completion message and one entry in the
 * processing record. Cancelling the dialog or a rejected archive files nothing.
 */
#include "screening/server_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/workspace.h"
#include "record/processing_record.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/zip_builder.h"

namespace kestrova::screening {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;

class ServerImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_.SetYear(2025, 0);
    workspace_.EnsureYearFolders();
    grid::SheetGrid& r = s_.roster;
    r.SetColCount(3);
    r.SetRowCount(4);
    r.SetRows(0, {"채용분야_코드", "응시번호", "성명"});
    r.SetRows(1, {"03-일반", "1001", "가"});
    r.SetRows(2, {"01-공채", "A1002", "나"});
    // Supplies a roster of three applicants across two safe codes plus the one unsafe code on row
    // 3, and marks it processed with tag 1.
    r.SetRows(3, {"../x", "1003", "다"});  // a field code that cannot name a folder
    s_.rosterTag = 1;
  }
  ServerImportResult Run(const fs::path& zip) {
    // The scripted prompter answers the next open-file dialog with this archive.
    prompter_.WillOpen(zip);
    const ServerExtract extract = [](const fs::path& archive, const fs::path& folder) {
      tools::ExtractListener quiet;
      return tools::ExtractZip(archive, folder, true, {}, quiet);
    };
    return ImportServerData(s_, workspace_, prompter_, extract, recorder_);
  }

  test::ScratchFolder folder_;
  app::Workspace workspace_{folder_.Path()};
  Screening s_;
  test::ScriptedPrompter prompter_;
  record::Recorder recorder_{folder_.Path(), "창 test"};
};

// A record named with the applicant's number and an upper-case .CSV goes,
// lower-cased, into the folder of the applicant's field.
TEST_F(ServerImportTest, RecordsAreFiledUnderTheirFieldsInLowerCase) {
  const fs::path zip = folder_ / "server.zip";
  // Of these five entries, only two get copied. "up/1001.CSV" is matched by its file name even
  // inside a subfolder, and "a1002.csv" matches "A1002" without regard to case. The number 9999
  // has no applicant, 1003 belongs to the unsafe field code, and readme.txt is not a .csv record.
  ASSERT_TRUE(test::WriteZip(zip, {{"up/1001.CSV", "기록1"},
                                   {"a1002.csv", "기록2"},
                                   {"9999.csv", "not ours"},
                                   {"1003.csv", "unsafe field"},
                                   {"readme.txt", "x"}}));
  const ServerImportResult result = Run(zip);
  EXPECT_EQ(result.copied, 2);
  const fs::path docData = workspace_.DocDataDir();
  EXPECT_EQ(test::ReadBytes(docData / "03-일반/1001.csv"), "기록1");
  EXPECT_FALSE(fs::exists(docData / "03-일반/1001.CSV"));
  EXPECT_EQ(test::ReadBytes(docData / "01-공채/a1002.csv"), "기록2");
  EXPECT_FALSE(fs::exists(docData.parent_path() / "x"));
  // The server files stay where they were unpacked.
  EXPECT_TRUE(fs::exists(workspace_.YearDataDir() / "ServerFile/up/1001.CSV"));

  const auto dialog = prompter_.CallsOf(PromptCall::Kind::OpenFile);
  ASSERT_EQ(dialog.size(), 1u);
  EXPECT_EQ(dialog[0].text, "Zip파일(zip)|*.zip");
  const std::vector<std::string> messages = prompter_.Messages();
  // One message reports the record skipped for its unsafe code, and the other reports the count of
  // copied records.
  ASSERT_EQ(messages.size(), 2u) << prompter_.Transcript();
  EXPECT_NE(messages[0].find("1003.csv: 채용분야 코드 '../x'"), std::string::npos) << messages[0];
  const auto* done = prompter_.Find(PromptCall::Kind::Message, "2개의 서버데이터 복사가 완료 되었습니다.");
  ASSERT_NE(done, nullptr) << prompter_.Transcript();
  EXPECT_EQ(done->icon, app::Prompter::Icon::Warning);

  // One entry in the processing record, with the archive and the two records.
  const record::RecordContents record = record::ReadRecord(record::RecordFileIn(folder_.Path()));
  // The whole import is one record entry: the archive is its first input, and there is one 평가기록
  // output for each copied record.
  ASSERT_EQ(record.entries.size(), 1u);
  const record::StoredEntry& entry = record.entries[0];
  EXPECT_EQ(entry.command, "서버데이터 불러오기");
  ASSERT_FALSE(entry.inputs.empty());
  EXPECT_EQ(entry.inputs[0].path, "server.zip");
  ASSERT_EQ(entry.outputs.size(), 2u);
  EXPECT_EQ(entry.outputs[0].role, "평가기록");
}

// A damaged or hostile archive is told and files nothing, not even what an
// earlier import left in the server folder.
TEST_F(ServerImportTest, UnreadableArchiveFilesNothing) {
  fs::create_directories(workspace_.YearDataDir() / "ServerFile");
  test::WriteBytes(workspace_.YearDataDir() / "ServerFile/1001.csv", "earlier");
  const fs::path zip = folder_ / "bomb.zip";
  // Four MiB of a single repeated byte compresses far beyond the extractor's ratio limit, so the
  // archive is rejected and the message names the compression ratio.
  ASSERT_TRUE(test::WriteZip(zip, {{"1001.csv", std::string(4u << 20, '0')}}));
  const ServerImportResult result = Run(zip);
  EXPECT_FALSE(result.ran);
  EXPECT_FALSE(fs::exists(workspace_.DocDataDir() / "03-일반"));
  const std::vector<std::string> messages = prompter_.Messages();
  ASSERT_EQ(messages.size(), 1u) << prompter_.Transcript();
  EXPECT_NE(messages[0].find("압축률"), std::string::npos) << messages[0];
  // The rejected archive leaves the earlier ServerFile content as it was, and no field folder is
  // created from it.
  EXPECT_EQ(test::ReadBytes(workspace_.YearDataDir() / "ServerFile/1001.csv"), "earlier");
}

TEST_F(ServerImportTest, CancelledChoiceDoesNothing) {
  prompter_.WillCancelOpen();
  // If the import ever tries to unpack after the cancel, this extractor fails the test.
  const ServerExtract extract = [](const fs::path&, const fs::path&) -> tools::ExtractOutcome {
    ADD_FAILURE() << "nothing to unpack";
    return {};
  };
  EXPECT_FALSE(ImportServerData(s_, workspace_, prompter_, extract, recorder_).ran);
  EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrova::screening
