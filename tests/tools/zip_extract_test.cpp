/*
 * Tests archive extraction at three levels. CheckEntryName splits an entry name into path
 * components or gives a refusal reason. ExtractZip writes an archive into a destination under size
 * limits and logs to a listener. ArchiveExtractor adds the open dialog and the overwrite question
 * through a prompter. The last tests run the batch program's extract command as a separate
 * process. The fixture builds archives in a scratch folder next to a "dest" subfolder, and
 * Outside() shows anything written beyond them.
 */
#include "tools/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/zip_builder.h"

namespace kestrova::tools {
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

// Keeps what the window would show.
class RecordingListener : public ExtractListener {
 public:
  void Log(std::string_view line) override { lines.emplace_back(line); }
  // Lines in call order. Each string_view is copied into an owned string, so the lines outlive the
  // call.
  std::vector<std::string> lines;
};

// One row of the name table: the raw name, the components expected when it is accepted, and a
// fragment expected in the refusal. Components are checked only for accepted rows.
struct NameCase {
  const char* name;
  std::vector<std::string> components;
  const char* refusal;  // a word of the reason; "" when accepted
};

TEST(ZipEntryName, ComponentsOrWhyRefused) {
  // Accepted names drop "." and empty components and treat a backslash as a separator. "a..b.csv"
  // shows that ".." counts only as a whole component. Names that climb above the root, start with
  // a separator or start with a drive letter (with or without a separator after it) are refused.
  const NameCase cases[] = {
      {"a/b.csv", {"a", "b.csv"}, ""},
      {"./a//b.csv", {"a", "b.csv"}, ""},
      {"a\\b.csv", {"a", "b.csv"}, ""},
      {"a..b.csv", {"a..b.csv"}, ""},
      {"../evil.csv", {}, "상위 폴더"},
      {"a/../../evil.csv", {}, "상위 폴더"},
      {"..\\evil.csv", {}, "상위 폴더"},
      {"/etc/passwd", {}, "절대 경로"},
      {"\\evil.csv", {}, "절대 경로"},
      {"C:\\evil.csv", {}, "드라이브"},
      {"c:evil.csv", {}, "드라이브"},
  };
  for (const NameCase& c : cases) {
    const EntryPath p = CheckEntryName(c.name);
    // An empty refusal marks an accepted row. Refused rows are matched by substring, so the full
    // message may say more.
    if (*c.refusal == '\0') {
      EXPECT_EQ(p.refusal, "") << c.name;
      EXPECT_EQ(p.components, c.components) << c.name;
    } else {
      EXPECT_NE(p.refusal.find(c.refusal), std::string::npos) << c.name << ": " << p.refusal;
    }
  }
  // A trailing slash marks the entry as a directory.
  EXPECT_TRUE(CheckEntryName("sub/dir/").directory);
}

class ZipExtractTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dest_); }
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  fs::path Make(const std::vector<ZipItem>& items, const std::string& name = "a.zip") {
    const fs::path file = folder_ / name;
    EXPECT_TRUE(test::WriteZip(file, items));
    return file;
  }
  // Everything in the scratch folder outside the destination and the archives.
  std::vector<std::string> Outside() const {
    std::vector<std::string> found;
    // Matching names by prefix and suffix drops the destination tree and every archive made by
    // Make, leaving only stray files.
    for (const std::string& n : test::TreeOf(folder_.Path()))
      if (!n.starts_with("dest") && !n.ends_with(".zip")) found.push_back(n);
    return found;
  }

  test::ScratchFolder folder_;
  // Declared after folder_, so folder_ is constructed before this initialiser reads it.
  fs::path dest_ = folder_ / "dest";
  RecordingListener listener_;
};

TEST_F(ZipExtractTest, FoldersAreCreatedAndEveryFileWritten) {
  // The "empty/" directory entry is created but not counted, so three entries give an extracted
  // count of 2.
  const fs::path zip = Make({{"sub/dir/1001.csv", "가,나\r\n"}, {"empty/"}, {"top.csv", "x", true}});
  const ExtractOutcome out = ExtractZip(zip, dest_, false, {}, listener_);
  EXPECT_TRUE(out.Complete()) << out.error;
  EXPECT_EQ(out.extracted, 2);
  EXPECT_EQ(test::ReadBytes(dest_ / "sub/dir/1001.csv"), "가,나\r\n");
  EXPECT_EQ(test::ReadBytes(dest_ / "top.csv"), "x");
  EXPECT_TRUE(fs::is_directory(dest_ / "empty"));
  // The entry's date and time are the file's.
  EXPECT_EQ(fs::last_write_time(dest_ / "top.csv"),
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1577901846)));
}

TEST_F(ZipExtractTest, NamesInTheKoreanCodePageBecomeUtf8) {
  const fs::path zip = Make({{"\xC7\xD1\xB1\xDB.csv", "1", false, false, false, true}});  // 한글.csv in CP949
  const ExtractOutcome out = ExtractZip(zip, dest_, false, {}, listener_);
  EXPECT_EQ(out.extracted, 1) << out.error;
  // The file appears under its UTF-8 spelling, so the name was converted before it reached the
  // file system.
  EXPECT_TRUE(fs::exists(dest_ / "한글.csv"));
}

// One hostile entry, paired with the word the user must be told.
struct HostileCase {
  const char* what;
  ZipItem item;
  const char* reason;  // a word of what the user is told
  bool stopsAll;       // nothing at all is extracted
};

// Each archive holds one good file and one hostile entry: the hostile one
// writes nothing outside the destination and is told with its reason.
TEST_F(ZipExtractTest, HostileEntriesWriteNothingOutsideAndSayWhy) {
  const std::string outsideAbs = (folder_ / "abs.csv").string();
  // The absolute case points inside the scratch folder, so a write there would show up in
  // Outside(). The ratio bomb is 8u << 20 = 8,388,608 zero bytes packed into a tiny entry. It is
  // the only case expected to stop the whole archive; the others are refused one entry at a time.
  std::vector<HostileCase> cases = {
      {"dot-dot", {"../evil.csv", "bad"}, "상위 폴더", false},
      {"deep dot-dot", {"a/../../evil.csv", "bad"}, "상위 폴더", false},
      {"backslash dot-dot", {"..\\evil.csv", "bad"}, "상위 폴더", false},
      {"absolute", {outsideAbs, "bad"}, "절대 경로", false},
      {"drive letter", {"C:\\evil.csv", "bad"}, "드라이브", false},
      {"symlink", {"link", "../evil.csv", false, true}, "심볼릭 링크", false},
      {"ratio bomb", {"bomb.bin", std::string(8u << 20, '\0')}, "압축률", true},
  };
  // libzip is asked whether this build supports AES-256, and the encrypted case is added only if
  // it does.
  if (zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0)
    cases.push_back({"encrypted", {"secret.csv", "pw", false, false, true}, "암호", false});
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    const fs::path zip = Make({{"ok.csv", "fine"}, c.item});
    RecordingListener listener;
    const ExtractOutcome out = ExtractZip(zip, dest_, false, {}, listener);
    EXPECT_EQ(Outside(), std::vector<std::string>{});
    // The reason may come as the whole-run error or as the first refusal, so both are joined
    // before searching.
    const std::string told = out.error + (out.refused.empty() ? "" : out.refused.front().reason);
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    if (c.stopsAll) {
      EXPECT_EQ(test::TreeOf(dest_), std::vector<std::string>{});
    } else {
      EXPECT_EQ(out.extracted, 1);
      EXPECT_EQ(test::TreeOf(dest_), std::vector<std::string>{"ok.csv"});
      ASSERT_EQ(out.refused.size(), 1u);
      // The refusal names the entry as stored in the archive, not as a cleaned-up path.
      EXPECT_EQ(out.refused.front().name, c.item.name);
    }
  }
}

TEST_F(ZipExtractTest, TruncatedArchiveWritesNothingAndSaysWhy) {
  // Cutting the file in half removes the zip central directory, which sits at the end, so not even
  // the first entry is written.
  const fs::path zip = Make({{"ok.csv", std::string(5000, 'a')}, {"two.csv", "b"}});
  const std::string bytes = test::ReadBytes(zip);
  test::WriteBytes(zip, bytes.substr(0, bytes.size() / 2));
  const ExtractOutcome out = ExtractZip(zip, dest_, false, {}, listener_);
  EXPECT_NE(out.error.find("잘렸습니다"), std::string::npos) << out.error;
  EXPECT_EQ(out.extracted, 0);
  EXPECT_EQ(test::TreeOf(dest_), std::vector<std::string>{});
}

// A damaged entry leaves neither a half-written file nor its temporary
// file, and an existing file of its name stays as it was.
TEST_F(ZipExtractTest, DamagedEntryLeavesTheOldFile) {
  std::string text;
  // The text is long and varied, so the flipped range below falls inside the entry's compressed
  // data rather than its headers.
  for (int i = 0; i < 4000; ++i) text += std::to_string(i * 7919) + ",";
  const fs::path zip = Make({{"1001.csv", text}});
  std::string bytes = test::ReadBytes(zip);
  // XOR with 0x5A changes all 60 bytes from offset 200 to 259.
  for (std::size_t i = 200; i < 260; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  test::WriteBytes(zip, bytes);
  test::WriteBytes(dest_ / "1001.csv", "old");
  const ExtractOutcome out = ExtractZip(zip, dest_, true, {}, listener_);
  EXPECT_EQ(out.extracted, 0);
  ASSERT_EQ(out.refused.size(), 1u);
  EXPECT_NE(out.refused.front().reason.find("손상"), std::string::npos);
  // Only the old file is left: no partly written file and no temporary file beside it.
  EXPECT_EQ(test::TreeOf(dest_), std::vector<std::string>{"1001.csv"});
  EXPECT_EQ(test::ReadBytes(dest_ / "1001.csv"), "old");
}

TEST_F(ZipExtractTest, TotalBeyondTheBoundStopsBeforeWriting) {
  const fs::path zip = Make({{"a.csv", std::string(3000, 'a')}, {"b.csv", std::string(3000, 'b')}});
  ExtractLimits limits;
  // The two entries total 6000 bytes against a bound of 4000, so the whole archive is refused
  // before writing, even though a.csv alone would fit.
  limits.maxTotalBytes = 4000;
  const ExtractOutcome out = ExtractZip(zip, dest_, false, limits, listener_);
  EXPECT_NE(out.error.find("한도"), std::string::npos) << out.error;
  EXPECT_EQ(test::TreeOf(dest_), std::vector<std::string>{});
}

// A link planted in the destination does not lead a file out of it.
TEST_F(ZipExtractTest, LinkInTheDestinationIsNotFollowed) {
  fs::create_directories(folder_ / "elsewhere");
  // dest/sub is a link to a folder outside the destination, and the entry "sub/evil.csv" would
  // pass through it.
  fs::create_directory_symlink(folder_ / "elsewhere", dest_ / "sub");
  const fs::path zip = Make({{"sub/evil.csv", "bad"}});
  const ExtractOutcome out = ExtractZip(zip, dest_, true, {}, listener_);
  EXPECT_EQ(out.extracted, 0);
  EXPECT_EQ(out.refused.size(), 1u);
  // Nothing reached the link's target.
  EXPECT_EQ(test::TreeOf(folder_ / "elsewhere"), std::vector<std::string>{});
}

// The archive window's steps: an archive of three files into a folder that
// holds one of them asks once; the answer decides for the existing file.
TEST_F(ZipExtractTest, ExistingFileAsksOnceAndTheAnswerDecides) {
  // The same steps run twice: first answering No, then Yes.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    const fs::path zip = Make({{"1.csv", "new1"}, {"2.csv", "new2"}, {"3.csv", "new3"}});
    test::WriteBytes(dest_ / "2.csv", "old2");
    // The existing file is dated at time 0, far older than the entry. This keeps dates from
    // deciding the result, so only the answer does.
    fs::last_write_time(dest_ / "2.csv", fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(0)));
    test::ScriptedPrompter prompter;
    if (yes) prompter.WillAnswerYes();
    else prompter.WillAnswerNo();
    ArchiveExtractor extractor;
    RecordingListener listener;
    const int count = extractor.ExtractArchive(zip, dest_, prompter, listener);
    const auto* asked = prompter.Find(test::PromptCall::Kind::AskYesNo, std::string(kExistingFilesQuestion));
    ASSERT_NE(asked, nullptr) << prompter.Transcript();
    EXPECT_EQ(asked->caption, "확인");
    EXPECT_EQ(asked->icon, app::Prompter::Icon::Question);
    // With No, 2.csv is kept, so two of the three files count.
    EXPECT_EQ(count, yes ? 3 : 2);
    EXPECT_EQ(extractor.lastCount(), count);
    EXPECT_EQ(test::ReadBytes(dest_ / "2.csv"), yes ? "new2" : "old2");
    EXPECT_EQ(test::ReadBytes(dest_ / "3.csv"), "new3");
    // The log ends with the count line between two lines of 25 asterisks.
    ASSERT_GE(listener.lines.size(), 3u);
    const std::vector<std::string> tail(listener.lines.end() - 3, listener.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{std::string(25, '*'), std::to_string(count) + "개의 파일 압축 풀기가 완료 되었습니다.",
                                              std::string(25, '*')}));

    // Nothing exists in a new folder: no question, the answer stays.
    fs::create_directories(folder_ / "dest/fresh");
    // No file in the fresh folder matches, so no question is asked, and overwriteAnswer still
    // holds the answer given in the first call.
    EXPECT_EQ(extractor.ExtractArchive(zip, dest_ / "fresh", prompter, listener), 3);
    EXPECT_EQ(extractor.overwriteAnswer, yes);
  }
}

// "No" keeps an existing file also when it is newer than the entry: the
// answer is the user's, whatever the dates say.
TEST_F(ZipExtractTest, NoKeepsANewerExistingFileToo) {
  const fs::path zip = Make({{"1.csv", "archived"}});
  test::WriteBytes(dest_ / "1.csv", "typed today");
  test::ScriptedPrompter prompter;
  prompter.WillAnswerNo();
  ArchiveExtractor extractor;
  EXPECT_EQ(extractor.ExtractArchive(zip, dest_, prompter, listener_), 0);
  // kept counts existing files left in place.
  EXPECT_EQ(extractor.lastOutcome().kept, 1);
  EXPECT_EQ(test::ReadBytes(dest_ / "1.csv"), "typed today");
}

TEST_F(ZipExtractTest, CancelledDialogAndMissingFolderGiveZero) {
  test::ScriptedPrompter prompter;
  prompter.WillCancelOpen();
  ArchiveExtractor extractor;
  // Given a folder rather than an archive, the extractor opens the file dialog in that folder, and
  // cancelling yields 0.
  EXPECT_EQ(extractor.ExtractArchive(folder_.Path(), dest_, prompter, listener_), 0);
  const auto* dialog = prompter.Find(test::PromptCall::Kind::OpenFile, "백업파일|*.zip");
  ASSERT_NE(dialog, nullptr) << prompter.Transcript();
  EXPECT_EQ(dialog->path, folder_.Path());
  const fs::path zip = Make({{"1.csv", "1"}});
  // A missing destination gives 0 and is not created.
  EXPECT_EQ(extractor.ExtractArchive(zip, folder_ / "missing", prompter, listener_), 0);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// --- kestrova-batch extract ----------------------------------------------------

TEST_F(ZipExtractTest, BatchExtractsAndTellsRefusals) {
  const fs::path zip = Make({{"a/1001.csv", "1"}, {"../evil.csv", "bad"}});
  // Exit code 1 when any entry is refused, even though the good entry was written. The count goes
  // to stdout and each refusal to stderr.
  const auto run = test::RunProgram({KESTROVA_BATCH_EXE, "extract", zip.string(), (dest_ / "new").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "1개의 파일 압축 풀기가 완료 되었습니다.\n");
  EXPECT_NE(run.err.find("../evil.csv - 상위 폴더"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadBytes(dest_ / "new/a/1001.csv"), "1");
  EXPECT_EQ(Outside(), std::vector<std::string>{});

  // Existing files stay without --overwrite and are replaced with it.
  const fs::path good = Make({{"a/1001.csv", "2"}}, "good.zip");
  // Keeping an existing file is not an error, so the exit code is 0.
  const auto kept = test::RunProgram({KESTROVA_BATCH_EXE, "extract", good.string(), (dest_ / "new").string()});
  EXPECT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_EQ(test::ReadBytes(dest_ / "new/a/1001.csv"), "1");
  const auto replaced =
      test::RunProgram({KESTROVA_BATCH_EXE, "extract", good.string(), (dest_ / "new").string(), "--overwrite"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(test::ReadBytes(dest_ / "new/a/1001.csv"), "2");
}

TEST_F(ZipExtractTest, BatchFailsOnUnreadableArchiveAndPrintsHelp) {
  test::WriteBytes(folder_ / "bad.zip", "not a zip");
  // An input that is not a zip fails with 1. "--help" exits with 0, and a wrong argument count
  // exits with 2.
  const auto bad = test::RunProgram({KESTROVA_BATCH_EXE, "extract", (folder_ / "bad.zip").string(), dest_.string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("압축 파일(zip) 형식이 아니거나"), std::string::npos) << bad.err;
  const auto help = test::RunProgram({KESTROVA_BATCH_EXE, "extract", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("extract ARCHIVE DEST [--overwrite]"), std::string::npos);
  const auto usage = test::RunProgram({KESTROVA_BATCH_EXE, "extract", "only-one"});
  EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace kestrova::tools
