// Saving working files so that a failed save never leaves a half-written file:
// the bytes go to a temporary file in the target's folder, are flushed to
// disk, and the temporary file is renamed over the target.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::text {

// A file the program could not create, open, read or write. what() is the
// message shown to the user.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AtomicFile {
 public:
  // Creates the temporary file; throws FileError("Cannot Create file " + name)
  // when the folder cannot take it.
  explicit AtomicFile(const std::filesystem::path& target);
  ~AtomicFile();  // an uncommitted file is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  // Starts over (used when the encoding has to change half way).
  void Rewind();
  // Flushes, syncs and renames over the target; throws FileError on failure
  // and then leaves the old file as it was.
  void Commit();

 private:
  void Fail();
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

// Many files for one folder, each replacing its old version whole, for
// commands that write thousands of them: they are written into a staging
// folder inside the folder, made durable by one sync of the file system
// instead of one per file, and then renamed into place. Until Commit the
// folder is as it was; a reader never sees a file half written.
class StagedFiles {
 public:
  // Creates the staging folder; throws FileError when the folder cannot take it.
  explicit StagedFiles(const std::filesystem::path& folder);
  ~StagedFiles();  // the staging folder goes, with whatever was not committed
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Stages the file that is to become folder/name (a second one of the same
  // name replaces the first); throws FileError("Cannot Create file " + name).
  void Write(const std::string& name, std::string_view bytes);

  struct Committed {
    std::vector<std::string> moved;  // names now in the folder
    std::string error;               // why the others are not; empty when all are
  };
  // Syncs the staged files and moves each into the folder.
  Committed Commit();

 private:
  std::filesystem::path folder_;
  std::filesystem::path staging_;
  std::vector<std::string> names_;
};

// Whole-file convenience.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Writes a set of files into `folder` so that a reader sees the old set or
// the new one, never a mix: `write` fills a staging folder beside it (which
// already holds links to whatever else the folder had), and the staging
// folder then takes the folder's place in one step. A new folder is made the
// same way. On failure the folder is as it was, the staging folder is gone,
// and FileError says why.
void WriteFolderAtomically(const std::filesystem::path& folder,
                           const std::function<void(const std::filesystem::path& staging)>& write);

// A write beyond the process's file-size limit stops the process with
// SIGXFSZ unless the signal is ignored; ignored, the write fails with EFBIG
// and is reported like a full disk. Called at program start (and by the
// first AtomicFile); safe to call more than once.
void IgnoreFileSizeSignal();
// Whether the path names a regular file (following links); a path that
// cannot be examined reads as no.
bool IsRegularFile(const std::filesystem::path& path);

// Reads a whole file; throws FileError("Cannot open file " + name).
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace kestrova::text
