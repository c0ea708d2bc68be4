/*
 * Writes files so that a reader sees either the old contents or the new, never a partial file.
 * AtomicFile buffers writes up to kFlushAt, sends them to a mkstemp file beside the target, and on
 * Commit flushes, fdatasyncs and renames that file over the target. A write failure before Commit
 * only sets failed_, and Commit turns it into a FileError. StagedFiles collects many files in one
 * hidden folder, syncs the file system once and renames each file into place.
 * WriteFolderAtomically builds a full copy of a folder beside it and swaps it in.
 */
#include "text/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

namespace kestrova::text {
namespace {

// Buffered bytes go to the file once they reach 1 MiB. The constructor reserves 4 KiB beyond that,
// so small appends past the limit fit without growing the buffer.
constexpr std::size_t kFlushAt = 1 << 20;

mode_t CurrentUmask() {
  // umask can only be read by setting it, so it is set to 0 and restored at once.
  const mode_t old = ::umask(0);
  ::umask(old);
  return old;
}

}  // namespace

void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target) {
  IgnoreFileSizeSignal();
  // A short name of its own in the target's folder: a target name near the
  // file system's length limit must still be savable.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string pattern = (folder / ".ksave-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp replaces the XXXXXX in place, so the pattern is copied into a writable, NUL-terminated
  // buffer.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw FileError("Cannot Create file " + target.string());
  temp_ = std::filesystem::path(name.data());
  // Keep the target's permissions, or give a new file the usual ones.
  struct stat st {};
  // An existing target passes its permission bits, including setuid, setgid and sticky, to the
  // replacement. A new file gets 0666 less the umask, for example 0644 under umask 022.
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  ::fchmod(fd, mode);
  // Once fdopen succeeds the FILE owns the descriptor; only when it fails must the descriptor be
  // closed here.
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    ::unlink(temp_.c_str());
    throw FileError("Cannot Create file " + target.string());
  }
  buffer_.reserve(kFlushAt + 4096);
}

AtomicFile::~AtomicFile() {
  // Commit sets file_ to nullptr, so only an uncommitted temporary file is closed and removed
  // here.
  if (file_) {
    std::fclose(file_);
    ::unlink(temp_.c_str());
  }
}

void AtomicFile::Fail() {
  failed_ = true;
  buffer_.clear();
}

void AtomicFile::Write(std::string_view bytes) {
  if (failed_) return;
  buffer_.append(bytes);
  // After a failed write the buffer is dropped and later writes are ignored; the failure surfaces
  // only in Commit.
  if (buffer_.size() >= kFlushAt) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) Fail();
    buffer_.clear();
  }
}

void AtomicFile::Rewind() {
  // Buffered bytes are cleared even after a failure. Truncating and seeking to 0 also discards
  // what was already flushed, so the next Write starts the file afresh.
  buffer_.clear();
  if (failed_) return;
  if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) Fail();
}

void AtomicFile::Commit() {
  if (!failed_ && !buffer_.empty()) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) Fail();
    buffer_.clear();
  }
  // fflush hands the stdio data to the kernel and fdatasync puts it on disk; only then may the
  // rename expose the file.
  bool ok = !failed_ && std::fflush(file_) == 0 && ::fdatasync(::fileno(file_)) == 0;
  // fclose runs whatever came before, so the stream is released on every path, and its result
  // joins ok.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  // rename is atomic only within one file system, which is why the temporary file is made in the
  // target's folder.
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_.c_str());
    throw FileError("Cannot Create file " + target_.string());
  }
}

StagedFiles::StagedFiles(const std::filesystem::path& folder) : folder_(folder) {
  IgnoreFileSizeSignal();
  std::string pattern = (folder / ".kstage-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw FileError("Cannot Create file " + (folder / ".kstage").string());
  staging_ = pattern;
}

StagedFiles::~StagedFiles() {
  std::error_code ec;
  // Uses the error_code form so the destructor never throws. Committed files are no longer in
  // staging, so only the leftovers are removed.
  std::filesystem::remove_all(staging_, ec);
}

void StagedFiles::Write(const std::string& name, std::string_view bytes) {
  const std::filesystem::path file = staging_ / name;
  // O_TRUNC makes a second Write of the same name replace the first staged copy.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried. A zero-byte write counts as failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(file.c_str());
    throw FileError("Cannot Create file " + (folder_ / name).string());
  }
  // A name staged twice is recorded twice; Commit skips its second rename.
  names_.push_back(name);
}

StagedFiles::Committed StagedFiles::Commit() {
  Committed done;
  // One sync of the file system holding the staged files: each file renamed
  // into place below is then whole on disk, whatever happens next.
  const int dir = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // syncfs flushes the whole file system that holds the staging folder: one call for every staged
  // file instead of one fsync each.
  const bool synced = dir >= 0 && ::syncfs(dir) == 0;
  if (dir >= 0) ::close(dir);
  if (!synced) {
    done.error = "Cannot Create file " + staging_.string();
    return done;
  }
  // Taking the list out first means a second Commit moves nothing.
  std::vector<std::string> names = std::move(names_);
  names_.clear();
  for (const std::string& name : names) {
    if (::rename((staging_ / name).c_str(), (folder_ / name).c_str()) != 0) {
      // For a name staged twice, the first rename already moved the file, so the second gets
      // ENOENT and is skipped.
      if (errno == ENOENT) continue;  // staged twice: moved already
      done.error = "Cannot Create file " + (folder_ / name).string();
      // Stops at the first failure. Files already moved stay in the folder and are listed in
      // moved.
      break;
    }
    done.moved.push_back(name);
  }
  // The renames themselves.
  const int target = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // fsync of the target folder makes the new directory entries durable; its result does not affect
  // the Committed value.
  if (target >= 0) {
    ::fsync(target);
    ::close(target);
  }
  return done;
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFile file(target);
  file.Write(bytes);
  file.Commit();
}

void WriteFolderAtomically(const std::filesystem::path& folder,
                           const std::function<void(const std::filesystem::path& staging)>& write) {
  namespace fs = std::filesystem;
  IgnoreFileSizeSignal();
  std::error_code ec;
  // The staging folder is made in the parent, so the final rename or exchange stays within one
  // file system.
  const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  std::string pattern = (parent / ".kset-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw FileError("폴더를 만들 수 없습니다: " + folder.string());
  const fs::path staging(pattern);
  try {
    const bool existed = fs::is_directory(folder, ec);
    if (existed) {
      // What else the folder holds stays: linked (or copied) into the new one.
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path to = staging / entry.path().filename();
        std::error_code linkError;
        // Regular files are hard-linked, which copies no data. Directories, symlinks and files
        // whose link fails are copied instead, symlinks as links.
        if (entry.is_regular_file() && !entry.is_symlink()) fs::create_hard_link(entry.path(), to, linkError);
        if (!entry.is_regular_file() || entry.is_symlink() || linkError)
          fs::copy(entry.path(), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      }
    }
    write(staging);
    // A folder that did not exist is created by renaming the staging folder to its name.
    if (!existed) {
      fs::rename(staging, folder);
      return;
    }
    // RENAME_EXCHANGE swaps the two names in one step. Afterwards the folder holds the whole new
    // set and the staging path holds the old one.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
      fs::remove_all(staging, ec);  // now the old set
      return;
    }
    // A file system without the exchange: each file still replaces its old
    // version whole.
    for (const fs::directory_entry& entry : fs::directory_iterator(staging)) {
      const fs::path to = folder / entry.path().filename();
      // A subdirectory present in both places is left as it was, not renamed over an existing
      // directory.
      if (entry.is_directory() && fs::is_directory(to, ec)) continue;  // kept as it was
      fs::rename(entry.path(), to);
    }
    fs::remove_all(staging, ec);
  } catch (const FileError&) {
    fs::remove_all(staging, ec);
    throw;
  } catch (const std::exception& e) {
    fs::remove_all(staging, ec);
    throw FileError("폴더에 저장할 수 없습니다: " + folder.string() + "\n" + e.what());
  }
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  // is_regular_file follows links. Any error goes to ec and reads as false.
  return std::filesystem::is_regular_file(path, ec);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // On POSIX systems an ifstream can open a directory, so a directory is refused explicitly.
  if (!in || std::filesystem::is_directory(path, ec)) throw FileError("Cannot open file " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Tests bad() rather than fail(), because reaching the end of the file sets failbit as a matter
  // of course.
  if (in.bad()) throw FileError("Cannot open file " + path.string());
  return data;
}

}  // namespace kestrova::text
