// Extracting zip archives (the archive window and `kestrova-batch extract`).
//
// Entries are outside input, so every one is checked before a byte is
// written. Refused, logged and counted as not extracted, with the others
// going on: a name that is absolute, has ".." as a component, or a drive
// letter (a backslash counts as a separator, as the systems that make these
// archives mean it); a symbolic link; an encrypted entry (no password is
// asked). Stopping the whole extraction before anything is written: entries
// that add up to more than the size bound, or an entry that inflates more
// than the ratio bound (a zip bomb). An entry that turns out larger than it
// said while it is written stops the extraction there.
//
// Every file is written under a temporary name in its folder and renamed
// when complete, so a damaged archive never leaves a half-written file. The
// folders below the destination are opened one by one without following
// links, so nothing is ever written outside the destination.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"

namespace kestrova::tools {

inline constexpr std::string_view kZipFilter = "백업파일|*.zip";
inline constexpr std::string_view kExistingFilesQuestion = "파일이 존재 합니다. 덮어 쓰시겠습니까?";
inline constexpr std::string_view kExtractingCaption = "압축 푸는중입니다..";
inline constexpr std::string_view kCountLineSuffix = "개의 파일 압축 풀기가 완료 되었습니다.";
inline constexpr std::string_view kStarLine = "*************************";  // 25
inline constexpr std::string_view kItemSeparator = "--------------------";    // 20, before each file
inline constexpr std::string_view kBatchSeparator = "----------------------";  // 22, after the last file
inline constexpr std::string_view kErrorPrefix = "Error Msg: ";

// One entry of the archive's directory.
struct ZipEntry {
  std::string name{};  // UTF-8 (names without the UTF-8 flag are read as CP949)
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::time_t modified = 0;  // local time of the entry's date and time
  bool directory = false;
  bool symlink = false;
  bool encrypted = false;
};

struct ZipDirectory {
  std::vector<ZipEntry> entries;
  std::string error;  // Korean; set when the archive cannot be read
};

ZipDirectory ReadZipDirectory(const std::filesystem::path& archive);

// The listing's date and time: "2025-03-05  14:03:22".
std::string EntryTimeText(std::time_t modified);

struct ExtractLimits {
  // Uncompressed bytes of all entries together (setting ProgramInfo/ZipMaxTotalMb).
  std::uint64_t maxTotalBytes = std::uint64_t{2048} << 20;
  double maxRatio = 200;
  // Entries that inflate to less are not judged by their ratio: a small
  // file of repeated commas compresses far but can do no harm, and the
  // total bound holds anyway.
  std::uint64_t ratioCheckFrom = std::uint64_t{1} << 20;
};

// Where an entry's name leads below the destination: its components with
// '\\' taken as '/', or nothing with a Korean reason why it is refused.
struct EntryPath {
  std::vector<std::string> components;
  bool directory = false;  // the name ended with a separator
  std::string refusal;     // non-empty: refused
};
EntryPath CheckEntryName(std::string_view name);

// The reason an entry is refused (name, link, encryption); empty when it
// may be extracted.
std::string RefusalOf(const ZipEntry& entry);

// The reason the archive may not be extracted at all (size or ratio
// bound); empty when it may.
std::string BombCheck(const std::vector<ZipEntry>& entries, const ExtractLimits& limits);

// Whether an existing file is replaced: the user's answer to the question
// asked once per extraction decides for every file that exists when its
// entry is written; a file that does not exist is written.
inline bool DecideOverwrite(bool fileExists, bool overwriteAnswer) { return !fileExists || overwriteAnswer; }

// What the window shows while an extraction runs; the default shows nothing.
class ExtractListener {
 public:
  virtual ~ExtractListener() = default;
  virtual void Log(std::string_view /*line*/) {}
  virtual void Progress(int /*percent*/) {}
  // The archive's directory, once read (the listing).
  virtual void Listing(const std::vector<ZipEntry>& /*entries*/) {}
};

struct RefusedEntry {
  std::string name;
  std::string reason;  // Korean
};

struct ExtractOutcome {
  int extracted = 0;    // files written
  int kept = 0;         // existing files left as they were (the answer No)
  std::vector<RefusedEntry> refused;  // refused or failed entries, with why
  std::string error;    // Korean: the archive could not be read, or the extraction stopped
  bool cancelled = false;  // the open dialog was cancelled or the folder is missing

  bool Complete() const { return error.empty() && refused.empty() && !cancelled; }
};

// Extracts every file of an archive into a destination folder that exists,
// creating sub-folders as needed. Existing files are replaced as
// DecideOverwrite says with `overwriteAnswer`. Entries that are refused are
// listed in the outcome; a stop says why in `error`.
ExtractOutcome ExtractZip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                          bool overwriteAnswer, const ExtractLimits& limits, ExtractListener& listener);

// The archive window's extraction without the window: its state (the
// overwrite answer kept from one extraction to the next, the last count)
// and its steps — the open dialog when the path is no file, the listing,
// the question asked once when entries exist already, the extraction, the
// closing lines of the log.
class ArchiveExtractor {
 public:
  explicit ArchiveExtractor(ExtractLimits limits = {}) : limits_(limits) {}

  // The number of files extracted; 0 when the dialog was cancelled or the
  // destination is no folder. lastOutcome() tells the rest.
  int ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                     app::Prompter& prompter, ExtractListener& listener);

  bool overwriteAnswer = false;
  int lastCount() const { return lastCount_; }
  const ExtractOutcome& lastOutcome() const { return outcome_; }
  const ExtractLimits& limits() const { return limits_; }
  void SetLimits(const ExtractLimits& limits) { limits_ = limits; }

 private:
  ExtractLimits limits_;
  int lastCount_ = 0;
  ExtractOutcome outcome_;
};

// The count line of the log: count + "개의 파일 압축 풀기가 완료 되었습니다.".
std::string CountLine(int count);

}  // namespace kestrova::tools
