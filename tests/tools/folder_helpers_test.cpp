/*
 * Tests the folder helpers: ListFolderEntries appends the names matching a pattern joined onto a
 * folder text, ListFilesRecursive appends the full path of each file and adds owner write
 * permission, CopyFolderTree copies a tree with an excluded name and a running counter,
 * CopyMissingFiles copies only absent files and reports, and CopyFileInto replaces one file. Each
 * test works in its own mkdtemp folder. DeepTree builds and removes trees deeper than PATH_MAX
 * through directory descriptors, one level at a time.
 */
#include "tools/folder_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova::tools {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Takes a copy and sorts it, so lists can be compared whatever order the file system returned them
// in.
Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Creates the parent folders first, then writes the bytes, replacing any existing file.
void Put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next step.
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// lstat reports a link's own mode, not its target's; the 07777 mask keeps the permission and
// special bits and drops the file type.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every regular file below root, relative to it, sorted.
Names FilesBelow(const fs::path& root) {
  Names files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
  }
  return Sorted(files);
}

class FolderHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why name.data() is passed; each
    // test gets a new unique folder.
    std::string name = (fs::temp_directory_path() / "kestrova-fh-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  void TearDown() override {
    // Read-only folders left by a test must not stop the clean-up.
    std::error_code ec;
    // Permissions are restored first because entries in a 0555 folder cannot be removed; links are
    // skipped so nothing outside root changes, and errors are ignored through ec.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }
  // Joins as text, not with the path operator, so At("img/") keeps its trailing slash and At("")
  // ends in "/"; the cases below depend on this exact text.
  std::string At(const std::string& relative) const { return root_.string() + "/" + relative; }

  fs::path root_;
};

TEST_F(FolderHelpersTest, ListFolderEntriesJoinsFolderAndPatternAsTheyStand) {
  for (const char* name : {"img/1234.jpg", "img/123.jpg", "img/a1234.jpg", "img/123.png", "img/x.JPG", "img123x.jpg",
                           "img1234.jpg", "other.jpg", "img/123dir/inside.jpg"})
    Put(At(name), "x");
  struct Case {
    std::string folder;
    std::string pattern;
    Names expected;
  };
  // Folder and pattern are concatenated as text: At("img") + "123*.jpg" becomes root/img123*.jpg,
  // which matches files in root, not in img.
  const std::vector<Case> cases = {
      {At("img/"), "123*.jpg", {"123.jpg", "1234.jpg"}},
      // No trailing separator: the pattern continues the folder's last name.
      {At("img"), "123*.jpg", {"img123x.jpg", "img1234.jpg"}},
      {At(""), "/img/123*.jpg", {"123.jpg", "1234.jpg"}},
      {At("img/"), "12?.jpg", {"123.jpg"}},
      {At("img/"), "*.jpg", {"123.jpg", "1234.jpg", "a1234.jpg"}},  // letter case counts
      {At("img/"), "*.JPG", {"x.JPG"}},
      // Folders match as well, "." and ".." included.
      {At("img/"), "123*", {"123.jpg", "123.png", "1234.jpg", "123dir"}},
      {At("img/"), "*.*", {".", "..", "123.jpg", "123.png", "1234.jpg", "a1234.jpg", "x.JPG"}},
      {At("img/"), "[ab]*", {"a1234.jpg"}},
      {At("missing/"), "*", {}},
      {At("img/"), "", {}},
  };
  for (const Case& c : cases) {
    // The list starts with "kept" to prove matches are appended, not written over the list.
    Names list{"kept"};
    ListFolderEntries(c.folder, c.pattern, list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "kept") << "entries are appended";
    Names found(list.begin() + 1, list.end());
    EXPECT_EQ(Sorted(found), Sorted(c.expected)) << c.folder << " + " << c.pattern;
  }
}

TEST_F(FolderHelpersTest, ListFilesRecursiveListsEveryFileWithItsFullPath) {
  Put(At("data/a.csv"), "a");
  Put(At("data/sub/b.csv"), "b");
  Put(At("data/sub/deeper/c.txt"), "c");
  fs::create_directories(At("data/empty"));
  const Names expected = {At("data/a.csv"), At("data/sub/b.csv"), At("data/sub/deeper/c.txt")};

  // With or without a trailing slash the same full paths come back, with no doubled separator.
  for (const std::string& folder : {At("data"), At("data/")}) {
    Names list;
    ListFilesRecursive(folder, list);
    EXPECT_EQ(Sorted(list), expected) << folder;
  }
}

TEST_F(FolderHelpersTest, ListFilesRecursiveAddsNothingForMissingOrEmptyFolderTexts) {
  Put(At("a.csv"), "a");
  Names list{"kept"};
  ListFilesRecursive(At("missing"), list);
  ListFilesRecursive(At("a.csv"), list);  // a file is no folder
  ListFilesRecursive("", list);
  EXPECT_EQ(list, Names{"kept"});
}

TEST_F(FolderHelpersTest, ListFilesRecursiveMakesReadOnlyFilesAndFoldersWritable) {
  Put(At("data/a.csv"), "a");
  Put(At("data/locked/b.csv"), "b");
  Put(At("data/locked/inner/c.csv"), "c");
  ::chmod(At("data/a.csv").c_str(), 0444);
  ::chmod(At("data/locked/b.csv").c_str(), 0440);
  ::chmod(At("data/locked/inner/c.csv").c_str(), 0400);
  ::chmod(At("data/locked/inner").c_str(), 0555);
  ::chmod(At("data/locked").c_str(), 0555);

  // The 0555 folders can still be read, so all three files are found, and each entry met gets
  // owner write permission: 0444 becomes 0644, 0555 becomes 0755.
  Names list;
  ListFilesRecursive(At("data"), list);
  EXPECT_EQ(list.size(), 3u);
  // Only the owner's write permission is added; the other bits stay.
  EXPECT_EQ(ModeOf(At("data/a.csv")), 0644u);
  EXPECT_EQ(ModeOf(At("data/locked/b.csv")), 0640u);
  EXPECT_EQ(ModeOf(At("data/locked/inner/c.csv")), 0600u);
  EXPECT_EQ(ModeOf(At("data/locked/inner")), 0755u);
  EXPECT_EQ(ModeOf(At("data/locked")), 0755u);
}

TEST_F(FolderHelpersTest, ListFilesRecursiveListsLinksToFilesButNeverFollowsLinksToFolders) {
  Put(At("data/a.csv"), "a");
  Put(At("outside/o.csv"), "o");
  ::chmod(At("outside/o.csv").c_str(), 0444);
  // The link to a file is listed as a file, while the links to folders are not followed, so
  // data/loop cannot recurse forever and outside is not walked.
  fs::create_symlink(At("outside/o.csv"), At("data/link.csv"));
  fs::create_directory_symlink(At("data"), At("data/loop"));  // would never end
  fs::create_directory_symlink(At("outside"), At("data/away"));

  Names list;
  ListFilesRecursive(At("data"), list);
  EXPECT_EQ(Sorted(list), (Names{At("data/a.csv"), At("data/link.csv")}));
  EXPECT_EQ(ModeOf(At("outside/o.csv")), 0444u) << "a file outside the folder keeps its permissions";
}

TEST_F(FolderHelpersTest, CopyFolderTreeCopiesEverythingButTheExcludedFolder) {
  Put(At("src/a.txt"), "alpha");
  Put(At("src/sub/b.txt"), "beta");
  Put(At("src/sub/deeper/c.txt"), "gamma");
  Put(At("src/skip/d.txt"), "delta");
  Put(At("src/sub/skip/e.txt"), "epsilon");  // excluded at any depth
  fs::create_directories(At("src/empty"));
  ::chmod(At("src/a.txt").c_str(), 0640);
  // The time is set 30 hours back, so a copy stamped with the time of copying would fail the
  // check.
  const auto mtime = fs::last_write_time(At("src/sub/b.txt")) - std::chrono::hours(30);
  fs::last_write_time(At("src/sub/b.txt"), mtime);

  // The counter is not reset: it starts at 5 and the three copied files bring it to 8. The
  // excluded name is skipped both at the top and inside sub.
  int counter = 5;
  EXPECT_TRUE(CopyFolderTree(At("src"), At("dst"), false, counter, "skip"));
  EXPECT_EQ(counter, 5 + 3);
  EXPECT_EQ(FilesBelow(At("dst")), (Names{"a.txt", "sub/b.txt", "sub/deeper/c.txt"}));
  EXPECT_TRUE(fs::is_directory(At("dst/empty")));
  EXPECT_FALSE(fs::exists(At("dst/skip")));
  EXPECT_EQ(Read(At("dst/sub/deeper/c.txt")), "gamma");
  EXPECT_EQ(ModeOf(At("dst/a.txt")), 0640u);
  EXPECT_EQ(fs::last_write_time(At("dst/sub/b.txt")), mtime);

  // An empty excluded name excludes nothing.
  counter = 0;
  // With nothing excluded all five files are copied and counted.
  EXPECT_TRUE(CopyFolderTree(At("src"), At("all"), false, counter, ""));
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(FilesBelow(At("all")).size(), 5u);
}

TEST_F(FolderHelpersTest, CopyFolderTreeReplacesExistingFilesWithoutKeepExisting) {
  Put(At("src/a.txt"), "new");
  // The old file is longer and read-only; the copy must replace it whole, with no tail of the old
  // bytes.
  Put(At("dst/a.txt"), "old and longer");
  ::chmod(At("dst/a.txt").c_str(), 0444);
  int counter = 0;
  EXPECT_TRUE(CopyFolderTree(At("src"), At("dst"), false, counter, ""));
  EXPECT_EQ(Read(At("dst/a.txt")), "new");
  EXPECT_EQ(counter, 1);
}

TEST_F(FolderHelpersTest, KeepExistingStopsAtTheFirstExistingFile) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) Put(At(std::string("src/") + name), name);
  // The file the walk meets first, in the file system's order.
  Names order;
  // The walk's order is taken from ListFolderEntries so that the first file met can be made to
  // exist already.
  ListFolderEntries(At("src/"), "*.txt", order);
  ASSERT_EQ(order.size(), 4u);
  Put(At("dst/" + order.front()), "mine");

  int counter = 0;
  // With keepExisting the copy stops at the first file already present and returns false, though
  // each of the four files is counted.
  EXPECT_FALSE(CopyFolderTree(At("src"), At("dst"), true, counter, ""));
  EXPECT_EQ(counter, 4) << "every file met is counted, copied or not";
  EXPECT_EQ(FilesBelow(At("dst")), Names{order.front()}) << "nothing after the existing file is copied";
  EXPECT_EQ(Read(At("dst/" + order.front())), "mine");

  counter = 0;
  // In a fresh target nothing exists yet, so each file is copied and the result is true.
  EXPECT_TRUE(CopyFolderTree(At("src"), At("fresh"), true, counter, ""));
  EXPECT_EQ(counter, 4);
  EXPECT_EQ(FilesBelow(At("fresh")), (Names{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST_F(FolderHelpersTest, CopyMissingFilesKeepsExistingFilesAndGoesOnPastThem) {
  for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt", "bad/e.txt"}) Put(At(std::string("src/") + name), name);
  Put(At("dst/a.txt"), "mine");
  Put(At("dst/sub/c.txt"), "mine too");
  // A folder the copy cannot enter: its file is named.
  Put(At("dst/bad"), "a file where the folder would go");

  // copied counts b.txt and sub/d.txt, kept counts the two existing files, and failed names
  // bad/e.txt relative to the source because a file blocks its folder.
  const CopyReport report = CopyMissingFiles(At("src"), At("dst"));
  EXPECT_EQ(report.copied, 2);
  EXPECT_EQ(report.kept, 2);
  EXPECT_EQ(report.failed, Names{"bad/e.txt"});
  EXPECT_EQ(Read(At("dst/a.txt")), "mine");
  EXPECT_EQ(Read(At("dst/sub/c.txt")), "mine too");
  EXPECT_EQ(Read(At("dst/b.txt")), "b.txt");
  EXPECT_EQ(Read(At("dst/sub/d.txt")), "sub/d.txt");
}

TEST_F(FolderHelpersTest, CopyFileIntoReplacesTheFileAndKeepsItsMode) {
  Put(At("bin/tool"), "new program");
  ::chmod(At("bin/tool").c_str(), 0755);
  Put(At("pkg/tool"), "old");
  EXPECT_TRUE(CopyFileInto(At("bin/tool"), At("pkg")));
  EXPECT_EQ(Read(At("pkg/tool")), "new program");
  EXPECT_EQ(ModeOf(At("pkg/tool")), 0755u);
  // A missing source file or a missing target folder gives false.
  EXPECT_FALSE(CopyFileInto(At("bin/missing"), At("pkg")));
  EXPECT_FALSE(CopyFileInto(At("bin/tool"), At("no/such")));
}

TEST_F(FolderHelpersTest, CopyFolderTreeWithMissingFolders) {
  // A source that cannot be listed copies nothing and is no failure; the
  // target is created all the same.
  int counter = 0;
  // The missing source yields no files and a count of 0, yet dst exists afterwards.
  EXPECT_TRUE(CopyFolderTree(At("missing"), At("dst"), false, counter, ""));
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(fs::is_directory(At("dst")));

  // A target whose parent is missing: the copies fail.
  Put(At("src/a.txt"), "a");
  Put(At("src/b.txt"), "b");
  // counter is still 0 here; both files are met and counted even though every copy fails, and no
  // parent folders are made for the target.
  EXPECT_FALSE(CopyFolderTree(At("src"), At("no/such/dst"), false, counter, ""));
  EXPECT_EQ(counter, 2);
  EXPECT_FALSE(fs::exists(At("no")));
}

TEST_F(FolderHelpersTest, CopyFolderTreeIntoAFolderInsideTheSourceEnds) {
  Put(At("src/a.txt"), "a");
  Put(At("src/sub/b.txt"), "b");
  int counter = 0;
  // The target lies inside the source, yet the walk ends: backup holds only the two original
  // files, not a copy of itself.
  EXPECT_TRUE(CopyFolderTree(At("src"), At("src/backup"), false, counter, ""));
  EXPECT_EQ(FilesBelow(At("src/backup")), (Names{"a.txt", "sub/b.txt"}));
  EXPECT_EQ(counter, 2);
}

TEST_F(FolderHelpersTest, CopyFolderTreeLeavesNoTemporaryFiles) {
  Put(At("src/a.txt"), std::string(200000, 'x'));
  Put(At("src/b.txt"), "b");
  Put(At("dst/b.txt"), "b");
  int counter = 0;
  // The first call stops at the existing b.txt; the second replaces both, and afterwards only the
  // two real files are there, with a.txt complete.
  EXPECT_FALSE(CopyFolderTree(At("src"), At("dst"), true, counter, ""));
  EXPECT_TRUE(CopyFolderTree(At("src"), At("dst"), false, counter, ""));
  EXPECT_EQ(FilesBelow(At("dst")), (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(Read(At("dst/a.txt")).size(), 200000u);
}

TEST_F(FolderHelpersTest, PathsLongerThan255Characters) {
  const std::string name(100, 'n');
  // Three 100-character names plus the root make a path over 255 characters, while each single
  // name stays within the limit.
  const std::string deep = At("src/" + name + "/" + name + "/" + name);
  Put(deep + "/file.txt", "deep");
  ASSERT_GT((deep + "/file.txt").size(), 255u);

  Names list;
  ListFilesRecursive(At("src"), list);
  EXPECT_EQ(list, Names{deep + "/file.txt"});

  int counter = 0;
  EXPECT_TRUE(CopyFolderTree(At("src"), At("dst"), false, counter, ""));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Read(At("dst/" + name + "/" + name + "/" + name + "/file.txt")), "deep");

  Names entries;
  ListFolderEntries(deep + "/", "*.txt", entries);
  EXPECT_EQ(entries, Names{"file.txt"});
}

// Paths beyond what the kernel takes in one text (PATH_MAX) are built and
// removed one folder at a time, as the helpers walk them.
class DeepTree {
 public:
  DeepTree(const fs::path& base, int levels, const std::string& name) : name_(name), levels_(levels) {
    // Each level is created and opened relative to the previous descriptor, so no long path text
    // is ever passed to the kernel; O_PATH descriptors serve only as anchors.
    int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < levels; ++i) {
      ::mkdirat(fd, name.c_str(), 0755);
      const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    const int file = ::openat(fd, "file.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::write(file, "far", 3), 3);
    ::close(file);
    ::close(fd);
  }
  // The path below base, e.g. with 2 levels of name d: "d/d/file.txt".
  std::string Relative() const {
    std::string path;
    for (int i = 0; i < levels_; ++i) path += name_ + "/";
    return path + "file.txt";
  }
  // The file's contents, read by walking down from base.
  std::string ReadFile(const fs::path& base) const {
    // Walks down level by level the same way; "(missing)" marks a level or a file that cannot be
    // opened, and at most 16 bytes are read.
    int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < levels_ && fd >= 0; ++i) {
      const int next = ::openat(fd, name_.c_str(), O_PATH | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    if (fd < 0) return "(missing)";
    const int file = ::openat(fd, "file.txt", O_RDONLY);
    ::close(fd);
    if (file < 0) return "(missing)";
    char buffer[16] = {};
    const ssize_t n = ::read(file, buffer, sizeof buffer);
    ::close(file);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  // Removes the chain below base, deepest first.
  static void Remove(int dirFd, const std::string& name) {
    // O_NOFOLLOW makes a link or a plain file fail the open, and that entry is then unlinked as a
    // file.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
      ::unlinkat(dirFd, name.c_str(), 0);
      return;
    }
    DIR* dir = ::fdopendir(fd);
    // Names are gathered before any removal so that the readdir stream is not changed while it is
    // read.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    // Children are removed through the open directory's descriptor, then the folder itself last.
    for (const std::string& n : names) Remove(::dirfd(dir), n);
    ::closedir(dir);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }

 private:
  std::string name_;
  int levels_;
};

TEST_F(FolderHelpersTest, PathsLongerThanTheSystemLimit) {
  fs::create_directories(At("src"));
  // 20 levels of 240 characters plus separators give about 4820 characters, above PATH_MAX.
  const DeepTree tree(At("src"), 20, std::string(240, 'd'));
  ASSERT_GT(At("src/" + tree.Relative()).size(), static_cast<std::size_t>(PATH_MAX));

  Names list;
  ListFilesRecursive(At("src"), list);
  EXPECT_EQ(list, Names{At("src/" + tree.Relative())});

  int counter = 0;
  EXPECT_TRUE(CopyFolderTree(At("src"), At("dst"), false, counter, ""));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(tree.ReadFile(At("dst")), "far");

  // A folder text beyond the limit is opened too.
  const std::string deepFolder = At("src/" + tree.Relative().substr(0, tree.Relative().size() - 8));
  // deepFolder is Relative() without its 8-character "file.txt", so it ends with "/", ready to be
  // joined with the pattern.
  Names entries;
  ListFolderEntries(deepFolder, "*.txt", entries);
  EXPECT_EQ(entries, Names{"file.txt"});

  // The deep source and copy are removed here through descriptors, deepest first, before TearDown
  // runs.
  const int base = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  DeepTree::Remove(base, "src");
  DeepTree::Remove(base, "dst");
  ::close(base);
}

}  // namespace
}  // namespace kestrova::tools
