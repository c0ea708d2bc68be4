#include "tools/folder_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <utility>

#include "tools/file_descriptor.h"

namespace kestrova::tools {
namespace {

// A folder being listed. Takes over the descriptor it is opened from.
class DirStream {
 public:
  explicit DirStream(Fd fd) {
    if (!fd.Valid()) return;
    dir_ = ::fdopendir(fd.Get());
    if (dir_ != nullptr) fd.Release();
  }
  ~DirStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  bool Valid() const { return dir_ != nullptr; }
  int Handle() const { return ::dirfd(dir_); }
  // The next entry's name; null at the end.
  const char* Next() {
    const dirent* entry = ::readdir(dir_);
    return entry != nullptr ? entry->d_name : nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Opens a path (relative to the current folder unless it starts with '/').
// The kernel refuses path texts of PATH_MAX bytes or more, so a longer path
// is opened one folder at a time.
Fd OpenPath(std::string_view path, int flags) {
  if (path.empty()) return Fd();
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) return Fd(::open(std::string(path).c_str(), flags));
  const std::vector<std::string> parts = Components(path);
  Fd base(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parts.empty()) return base.Valid() ? Fd(::openat(base.Get(), ".", flags)) : Fd();
  for (std::size_t i = 0; i + 1 < parts.size() && base.Valid(); ++i)
    base = Fd(::openat(base.Get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base.Valid()) return Fd();
  return Fd(::openat(base.Get(), parts.back().c_str(), flags));
}

Fd OpenFolderForListing(std::string_view path) { return OpenPath(path, O_RDONLY | O_DIRECTORY); }

Fd OpenChildFolder(int parent, const char* name, int flags) {
  if (parent < 0) return Fd();
  return Fd(::openat(parent, name, flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

enum class EntryKind { Folder, File, LinkToFile, Other };

EntryKind KindOf(int dir, const char* name, struct stat& st) {
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (::fstatat(dir, name, &target, 0) == 0 && S_ISREG(target.st_mode)) return EntryKind::LinkToFile;
  }
  return EntryKind::Other;
}

void MakeOwnerWritable(int dir, const char* name, const struct stat& st) {
  if ((st.st_mode & S_IWUSR) == 0) ::fchmodat(dir, name, (st.st_mode & 07777) | S_IWUSR, 0);
}

void WalkFiles(DirStream& dir, const std::string& path, std::vector<std::string>& list) {
  while (const char* name = dir.Next()) {
    if (IsDotOrDotDot(name)) continue;
    struct stat st {};
    switch (KindOf(dir.Handle(), name, st)) {
      case EntryKind::Folder: {
        MakeOwnerWritable(dir.Handle(), name, st);
        DirStream sub(OpenChildFolder(dir.Handle(), name, O_RDONLY));
        if (sub.Valid()) WalkFiles(sub, path + '/' + name, list);
        break;
      }
      case EntryKind::File:
        MakeOwnerWritable(dir.Handle(), name, st);
        list.push_back(path + '/' + name);
        break;
      case EntryKind::LinkToFile:
        // The link's target may lie outside the folder: its permissions stay.
        list.push_back(path + '/' + name);
        break;
      case EntryKind::Other:
        break;
    }
  }
}

// --- copying -----------------------------------------------------------------

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyBytes(int in, int out) {
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

// A fresh temporary name in the target folder. Its length does not depend on
// the target's name, so a name of the longest allowed length still fits.
Fd CreateTemporary(int folder, std::string& name) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char text[40];
    std::snprintf(text, sizeof text, ".kestrova-copy-%016llx", static_cast<unsigned long long>(random()));
    Fd fd(::openat(folder, text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Valid()) {
      name = text;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return Fd();
}

// Gives the temporary file its final name; with keepExisting only when no
// entry of that name exists, checked by the rename itself.
bool Publish(int folder, const std::string& temp, const char* name, bool keepExisting) {
  if (!keepExisting) return ::renameat(folder, temp.c_str(), folder, name) == 0;
  if (::renameat2(folder, temp.c_str(), folder, name, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without no-replace renames: a hard link also refuses to
  // replace an existing entry.
  if (::linkat(folder, temp.c_str(), folder, name, 0) != 0) return false;
  ::unlinkat(folder, temp.c_str(), 0);
  return true;
}

bool CopyFileAt(int sourceDir, const char* name, int targetDir, bool keepExisting) {
  if (targetDir < 0) return false;
  struct stat existing {};
  if (keepExisting && ::fstatat(targetDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) return false;
  // Non-blocking, so that an entry swapped for a pipe cannot stall the open.
  Fd in(::openat(sourceDir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int flags = ::fcntl(in.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(in.Get(), F_SETFL, flags & ~O_NONBLOCK);

  std::string temp;
  Fd out = CreateTemporary(targetDir, temp);
  if (!out.Valid()) return false;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  bool ok = CopyBytes(in.Get(), out.Get()) && ::fchmod(out.Get(), st.st_mode & 07777) == 0 &&
            ::futimens(out.Get(), times) == 0 && ::fsync(out.Get()) == 0;
  ok = ::close(out.Release()) == 0 && ok;
  ok = ok && Publish(targetDir, temp, name, keepExisting);
  if (!ok) ::unlinkat(targetDir, temp.c_str(), 0);
  return ok;
}

struct CopyJob {
  bool keepExisting;
  std::string_view excludedName;
  int& counter;
  dev_t targetDev = 0;  // the top target folder, never copied into itself
  ino_t targetIno = 0;
  bool targetKnown = false;
  CopyReport* report = nullptr;  // set: existing files are passed over, every copy told
  std::string relative;          // the folder being walked, below the source, with '/'
};

// A copy that is told file by file: a file the target has already stays.
void CopyReported(int sourceDir, const char* name, int targetDir, CopyJob& job) {
  struct stat existing {};
  if (targetDir >= 0 && ::fstatat(targetDir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    ++job.report->kept;
  } else if (CopyFileAt(sourceDir, name, targetDir, true)) {
    ++job.report->copied;
  } else {
    job.report->failed.push_back(job.relative + name);
  }
}

bool IsTopTarget(const CopyJob& job, const struct stat& st) {
  return job.targetKnown && st.st_dev == job.targetDev && st.st_ino == job.targetIno;
}

bool CopyFolder(DirStream& source, int target, CopyJob& job);

// Creates the target folder (one level) and copies the source folder's
// entries into it. A source that cannot be listed copies nothing.
bool CopyChildFolder(int sourceParent, const char* name, int targetParent, CopyJob& job) {
  if (targetParent >= 0) ::mkdirat(targetParent, name, 0777);
  const Fd target = OpenChildFolder(targetParent, name, O_PATH);
  DirStream source(OpenChildFolder(sourceParent, name, O_RDONLY));
  if (!source.Valid()) return true;
  return CopyFolder(source, target.Get(), job);
}

bool CopyFolder(DirStream& source, int target, CopyJob& job) {
  bool ok = true;
  while (const char* name = source.Next()) {
    if (IsDotOrDotDot(name)) continue;
    struct stat st {};
    switch (KindOf(source.Handle(), name, st)) {
      case EntryKind::Folder:
        // A target inside the source would otherwise be copied into itself
        // again and again.
        if (name == job.excludedName || IsTopTarget(job, st)) break;
        if (ok) {
          const std::size_t depth = job.relative.size();
          job.relative += std::string(name) + '/';
          ok = CopyChildFolder(source.Handle(), name, target, job);
          job.relative.resize(depth);
        }
        break;
      case EntryKind::File:
      case EntryKind::LinkToFile:
        ++job.counter;
        if (job.report) {
          CopyReported(source.Handle(), name, target, job);
        } else if (ok) {
          ok = CopyFileAt(source.Handle(), name, target, job.keepExisting);
        }
        break;
      case EntryKind::Other:
        break;
    }
  }
  return ok;
}

// The parent folder of a path's last component, and that component.
std::pair<std::string, std::string> SplitLast(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  const std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  return {std::string(parent), std::string(path.substr(slash + 1))};
}

}  // namespace

void ListFolderEntries(std::string_view folderText, std::string_view pattern, std::vector<std::string>& list) {
  const std::string joined = std::string(folderText) + std::string(pattern);
  const std::size_t slash = joined.rfind('/');
  std::string folder = ".";
  if (slash != std::string::npos) folder = slash == 0 ? "/" : joined.substr(0, slash);
  const std::string namePattern = slash == std::string::npos ? joined : joined.substr(slash + 1);
  if (namePattern.empty()) return;
  DirStream dir(OpenFolderForListing(folder));
  if (!dir.Valid()) return;
  while (const char* name = dir.Next()) {
    if (::fnmatch(namePattern.c_str(), name, 0) == 0) list.emplace_back(name);
  }
}

void ListFilesRecursive(std::string_view folder, std::vector<std::string>& list) {
  // An empty text names no folder (it must not become the root folder).
  if (folder.empty()) return;
  if (folder.back() == '/') folder.remove_suffix(1);
  DirStream dir(OpenFolderForListing(folder.empty() ? std::string_view("/") : folder));
  if (!dir.Valid()) return;
  WalkFiles(dir, std::string(folder), list);
}

namespace {

bool RunCopy(std::string_view source, std::string_view target, CopyJob& job) {
  const auto [targetParent, targetName] = SplitLast(target);
  const Fd parent = OpenPath(targetParent, O_PATH | O_DIRECTORY);
  if (parent.Valid()) ::mkdirat(parent.Get(), targetName.c_str(), 0777);
  // The caller's own target may be a link to a folder; below it links are
  // never followed.
  const Fd targetFolder(parent.Valid() ? ::openat(parent.Get(), targetName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                                       : -1);
  struct stat st {};
  if (targetFolder.Valid() && ::fstat(targetFolder.Get(), &st) == 0) {
    job.targetDev = st.st_dev;
    job.targetIno = st.st_ino;
    job.targetKnown = true;
  }
  if (source.empty()) return true;
  DirStream dir(OpenFolderForListing(source));
  if (!dir.Valid()) return true;
  return CopyFolder(dir, targetFolder.Get(), job);
}

}  // namespace

bool CopyFolderTree(std::string_view source, std::string_view target, bool keepExisting, int& counter,
                    std::string_view excludedName) {
  CopyJob job{keepExisting, excludedName, counter, 0, 0, false, nullptr, {}};
  return RunCopy(source, target, job);
}

bool CopyFileInto(std::string_view sourceFile, std::string_view targetFolder) {
  const auto [sourceParent, name] = SplitLast(sourceFile);
  const Fd source = OpenPath(sourceParent, O_PATH | O_DIRECTORY);
  const Fd target = OpenPath(targetFolder, O_PATH | O_DIRECTORY);
  return source.Valid() && target.Valid() && CopyFileAt(source.Get(), name.c_str(), target.Get(), false);
}

CopyReport CopyMissingFiles(std::string_view source, std::string_view target) {
  CopyReport report;
  int counter = 0;
  CopyJob job{true, {}, counter, 0, 0, false, &report, {}};
  RunCopy(source, target, job);
  return report;
}

}  // namespace kestrova::tools
