// The processing record ("처리기록.csv"): one line per command that computed
// or changed results — when, what, in which mode, from which files (size and
// SHA-256), with which settings, how many applicants, into which files — so
// that an office can show later how a result came about and that it has not
// been changed since.
//
// The file is ours alone (no other installation reads it), so it is always
// UTF-8 with a byte-order mark: a path outside CP949 never forces a change of
// encoding half way through. Line 1 holds the column names; every further
// line is one entry of ten fields:
//
//   번호, 시각, 명령, 모드, 입력, 설정, 건수, 출력, 이전해시, 해시
//
// 입력 and 출력 list files as "role|path|size|sha256" joined by ';' (an
// empty path: a result kept in the window only, recorded as the CSV it would
// be); 설정 and 건수 are "key=value" joined by ';'. Inside those, '%', ';',
// '|', '=' and control characters are written as %XX, so an entry never
// spans two lines and a torn last line can be told from a whole one. Paths
// below the record's folder are stored relative to it, others absolute.
//
// 해시 is the SHA-256 of the line up to and including the comma before it,
// which holds 이전해시, the 해시 of the entry before (64 zeros for the first):
// an entry that is edited or removed breaks the chain.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/prompter.h"
#include "record/digest.h"

namespace kestrova::record {

inline constexpr std::string_view kRecordFileName = "처리기록.csv";
inline constexpr std::array<std::string_view, 10> kRecordColumns = {
    "번호", "시각", "명령", "모드", "입력", "설정", "건수", "출력", "이전해시", "해시"};
inline constexpr std::string_view kFirstPreviousHash =
    "0000000000000000000000000000000000000000000000000000000000000000";

// A file a command read or wrote. Without a path it is a result the command
// keeps in memory only; its digest must then be given.
struct FileItem {
  std::string role{};              // "필기점수", "최종점수표", …
  std::filesystem::path path{};    // empty: not a file
  std::optional<Digest> digest{};  // known already; otherwise the file is read when the entry is appended
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What a command tells about one run.
struct Entry {
  std::string command{};
  std::vector<FileItem> inputs{};
  Pairs settings{};
  std::vector<std::pair<std::string, long long>> counts{};
  std::vector<FileItem> outputs{};
};

// A file as the record holds it.
struct FileFact {
  std::string role{};
  std::string path{};  // as stored: relative to the record's folder, or absolute; "" for none
  Digest digest{};

  bool operator==(const FileFact&) const = default;
};

// One entry read back.
struct StoredEntry {
  int line = 0;  // its line in the file, from 1
  int number = 0;
  std::string time, command, mode;
  std::vector<FileFact> inputs;
  Pairs settings;
  Pairs counts;
  std::vector<FileFact> outputs;
  std::string previousHash, hash;

  // The value of a setting, or nothing.
  std::optional<std::string> Setting(std::string_view key) const;
};

struct LineProblem {
  int line = 0;
  std::string text;  // Korean
};

struct RecordContents {
  std::vector<StoredEntry> entries;  // lines whose hash holds, in file order
  // Lines that are no whole entry: torn by an interrupted write, or changed
  // since they were written.
  std::vector<LineProblem> damaged;
  // Entries that do not follow the one before them: one between was removed
  // or changed.
  std::vector<LineProblem> breaks;
  std::string foreign;  // a Korean message when the file is not a record at all
  int lines = 0;        // lines in the file, the column line included
  bool lastLineDamaged = false;
};

// The record of a year folder or a batch output folder.
std::filesystem::path RecordFileIn(const std::filesystem::path& folder);

RecordContents ParseRecord(std::string_view bytes);
// Throws text::FileError when the file cannot be read.
RecordContents ReadRecord(const std::filesystem::path& file);

// How a file's path is stored, and found again.
std::string StoredPath(const std::filesystem::path& recordFolder, const std::filesystem::path& file);
std::filesystem::path ResolvePath(const std::filesystem::path& recordFolder, std::string_view stored);

// %XX for '%', ';', '|', '=', control characters and bytes that are not
// UTF-8; and back.
std::string EscapeValue(std::string_view text);
std::string UnescapeValue(std::string_view text);

// The local time as "2025-03-05T14:03:22+09:00".
std::string NowIso8601();

// The "모드" of this program: "창" or "kestrova-batch" and the version
// set at start (SetProgramVersion).
void SetProgramVersion(std::string version);
const std::string& ProgramVersion();

// Appends entries to the record of a folder. A default Recorder records
// nothing (no year chosen, `--no-record`, tests of other things). A command
// records its run in one line once its results are saved, for example
//
//   recorder.Append({.command = "기록 저장", .inputs = {{"응시생명렬", rosterFile}},
//                    .outputs = {{"평가기록", recordFile}}}, prompter);
class Recorder {
 public:
  using FolderSource = std::function<std::filesystem::path()>;
  using ModeSource = std::function<std::string()>;

  Recorder() = default;
  // The folder and the mode may change (the year, the start-up mode): they
  // are asked at every append.
  Recorder(FolderSource folder, ModeSource mode);
  Recorder(const std::filesystem::path& folder, std::string mode);

  // The record file of the moment; empty when nothing is recorded.
  std::filesystem::path File() const;
  bool Enabled() const { return !File().empty(); }
  std::string Mode() const { return mode_ ? mode_() : std::string(); }

  // Appends one line: the files without a digest are hashed now (by
  // streaming), the line is written with one write in append mode under an
  // exclusive lock and synced. A torn or changed last line is told (warning)
  // and left as it is; the new entry starts on a line of its own and follows
  // the last whole entry. Returns the entry's number; nothing when it was not
  // recorded (disabled, or the prompter was told why). The results the entry
  // describes are never touched.
  std::optional<int> Append(const Entry& entry, app::Prompter& prompter) const;

  // The time stamp of new entries (tests fix it).
  std::function<std::string()> clock = NowIso8601;

 private:
  FolderSource folder_;
  ModeSource mode_;
};

}  // namespace kestrova::record
