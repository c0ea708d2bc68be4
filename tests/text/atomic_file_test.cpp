/*
 * Tests the atomic save helpers: WriteFileAtomically for one file, WriteFolderAtomically for a set
 * of files written into a staging folder by a callback and then put in place, and StagedFiles for
 * files held aside until Commit moves them in. Each test checks the visible contents with
 * ReadWholeFile and, through Names, that no temporary or staging entry is left behind. The
 * file-size limit test runs its saves in a forked child, so the lowered limit, and any signal it
 * raises, stays out of the test process.
 */
#include "text/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace kestrova::text {
namespace {

namespace fs = std::filesystem;

// Lists the plain entry names of one folder, without descending, sorted so that comparisons do not
// depend on the directory's order.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, NamesUpToTheFileSystemsLimitCanBeSaved) {
  test::ScratchFolder dir;
  // The lengths run up to 255, the usual limit for one name; the save must work at each of them,
  // whatever temporary name it uses on the way.
  for (std::size_t length : {1u, 200u, 244u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path target = dir / std::string(length, 'a');
    WriteFileAtomically(target, "new");
    EXPECT_EQ(ReadWholeFile(target), "new");
    fs::remove(target);
  }
  // Each target was removed after its check, so any name still here is a temporary file left
  // behind by a save.
  EXPECT_TRUE(Names(dir.Path()).empty()) << "temporary files left behind";
}

// In a child process with a small file-size limit: a save past the limit
// must fail like a full disk (the process lives on, the old file stays, no
// temporary file is left), not end the process.
TEST(AtomicFileTest, AFileSizeLimitIsAWriteErrorNotTheEnd) {
  test::ScratchFolder dir;
  const fs::path target = dir / "table.csv";
  WriteFileAtomically(target, "old");
  // The fork confines setrlimit to the child; the parent's own files and later writes are
  // unaffected.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Soft and hard limits of 4096 bytes, against 4 MiB (1 << 22) writes. Passing RLIMIT_FSIZE
    // normally raises SIGXFSZ, whose default action ends the process; the helpers must report
    // FileError instead.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Exit code is code + 2 * folderCode: 0 means both saves threw FileError, 1 the file save did
    // not, 2 the folder save did not, 3 neither did.
    int code = 1;
    try {
      WriteFileAtomically(target, std::string(1 << 22, 'x'));
    } catch (const FileError&) {
      code = 0;
    }
    int folderCode = 1;
    try {
      // The failure happens inside the callback, so the folder save must pass it on as FileError
      // and not swallow it.
      WriteFolderAtomically(dir / "set", [](const fs::path& staging) {
        WriteFileAtomically(staging / "a.csv", std::string(1 << 22, 'x'));
      });
    } catch (const FileError&) {
      folderCode = 0;
    }
    ::_exit(code + 2 * folderCode);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal means the limit killed the process instead of being reported as an
  // error.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file save, 2: the folder save did not report the failure";
  EXPECT_EQ(ReadWholeFile(target), "old");
  // Only the original file remains: no temporary file from the failed save and no "set" folder or
  // staging folder from the folder save.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"table.csv"});
}

TEST(WriteFolderAtomicallyTest, TheSetReplacesTheOldOneAndKeepsWhatElseIsThere) {
  test::ScratchFolder dir;
  const fs::path out = dir / "out";
  auto writeSet = [](std::string version) {
    return [version](const fs::path& staging) {
      WriteFileAtomically(staging / "a.csv", "a" + version);
      WriteFileAtomically(staging / "b.csv", "b" + version);
    };
  };
  WriteFolderAtomically(out, writeSet("1"));
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a.csv", "b.csv"}));
  // Files and folders added outside the set must survive the next folder save untouched.
  WriteFileAtomically(out / "memo.txt", "mine");
  fs::create_directories(out / "sub");
  WriteFileAtomically(out / "sub" / "x.txt", "x");

  WriteFolderAtomically(out, writeSet("2"));
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a.csv", "b.csv", "memo.txt", "sub"}));
  EXPECT_EQ(ReadWholeFile(out / "a.csv"), "a2");
  EXPECT_EQ(ReadWholeFile(out / "b.csv"), "b2");
  EXPECT_EQ(ReadWholeFile(out / "memo.txt"), "mine");
  EXPECT_EQ(ReadWholeFile(out / "sub" / "x.txt"), "x");

  // A failure half way leaves the old set whole.
  EXPECT_THROW(WriteFolderAtomically(out,
                                     [](const fs::path& staging) {
                                       WriteFileAtomically(staging / "a.csv", "a3");
                                       throw FileError("Cannot Create file b.csv");
                                     }),
               FileError);
  // a3 was written only into staging, so after the throw both files still hold version 2.
  EXPECT_EQ(ReadWholeFile(out / "a.csv"), "a2");
  EXPECT_EQ(ReadWholeFile(out / "b.csv"), "b2");
  // Nothing but out remains in the parent, so the staging folder made for the failed save was
  // removed.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out"}) << "staging folder left behind";
}

TEST(StagedFilesTest, FilesAppearOnlyAtTheCommitEachWholeAndTheStagingGoes) {
  test::ScratchFolder dir;
  const fs::path out = dir / "field";
  fs::create_directories(out);
  WriteFileAtomically(out / "1.csv", "old 1");
  WriteFileAtomically(out / "memo.txt", "mine");
  {
    // Writes go aside; until Commit the targets keep their old contents and new names do not
    // exist.
    StagedFiles batch(out);
    batch.Write("1.csv", "new 1");
    batch.Write("2.csv", "first 2");
    batch.Write("2.csv", "new 2");  // staged again: the later one counts
    EXPECT_EQ(ReadWholeFile(out / "1.csv"), "old 1");
    EXPECT_FALSE(fs::exists(out / "2.csv"));
    // On success error is empty and moved lists each name once, even 2.csv, which was staged
    // twice.
    const StagedFiles::Committed done = batch.Commit();
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(done.moved, (std::vector<std::string>{"1.csv", "2.csv"}));
  }
  EXPECT_EQ(ReadWholeFile(out / "1.csv"), "new 1");
  EXPECT_EQ(ReadWholeFile(out / "2.csv"), "new 2");
  // After the batch leaves scope only the committed files and the untouched memo.txt are in the
  // folder.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"1.csv", "2.csv", "memo.txt"})) << "staging folder left behind";

  // Without the commit nothing changes.
  {
    // Destroying a batch without Commit discards its staged files.
    StagedFiles batch(out);
    batch.Write("1.csv", "never");
  }
  EXPECT_EQ(ReadWholeFile(out / "1.csv"), "new 1");
  EXPECT_EQ(Names(out), (std::vector<std::string>{"1.csv", "2.csv", "memo.txt"}));
  // The constructor throws FileError when the target folder does not exist.
  EXPECT_THROW(StagedFiles(dir / "missing"), FileError);
}

}  // namespace
}  // namespace kestrova::text
