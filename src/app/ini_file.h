// Settings in INI files: "[Section]" header lines followed by "key=value"
// lines, as other installations (made on Windows) write them.
//
// - Section and key names compare without regard to ASCII case.
// - Keys and values are trimmed of blanks (spaces, tabs) around '='.
// - Lines whose first non-blank character is ';' are comments; they, blank
//   lines, unknown sections and anything else we do not understand are kept
//   exactly as they are when the file is written back.
// - Integers are written as decimal text. An integer is read from the whole
//   value after trimming blanks: an optional sign and digits only, within the
//   range of int ("12abc", "abc", "" and overflow yield the default).
// - Booleans are written "1"/"0" and read as an integer by the same rule:
//   non-zero is true ("2" true, "0" false, "abc" the default).
// - A missing key yields the caller's default; a missing or unreadable file
//   reads as an empty one. Reads never throw.
// - Every write goes to the file at once, as an atomic rewrite of the whole
//   file. A missing section is appended at the end of the file; a missing key
//   at the end of its section (after its last entry, so trailing blank and
//   comment lines stay below it). Nothing is ever deleted.
// - The file is read by the common reading rule (CP949, or UTF-8 with or
//   without a byte-order mark) and written as CP949, or as UTF-8 with a
//   byte-order mark when CP949 cannot hold its text. Written lines end CR LF;
//   lines ending LF alone are accepted.
//
// - A CP949 file's lines are written back as they were read, byte for byte,
//   except the lines a write changes: bytes that CP949 cannot decode (the
//   file's own business) never turn the file into UTF-8 or lose a byte.
// - A file larger than kMaxBytes is not read (reads give the defaults, writes
//   are refused) and Problem() says so.
//
// The parsed file is kept in memory and read again when the file on disk has
// changed since we last read or wrote it, so that several objects (or another
// process) may share one file. Look-ups go through an index by section and
// key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova::app {

class IniFile {
 public:
  // Settings files are a few kilobytes; anything near this is no settings file.
  static constexpr std::uintmax_t kMaxBytes = 1 << 20;

  explicit IniFile(std::filesystem::path path);

  // Why the file could not be used (too large), in Korean; empty when it can.
  std::string Problem() const;

  const std::filesystem::path& path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Throw text::FileError (with a Korean message naming the file) when the
  // file cannot be written, for example when its folder does not exist; the
  // file and this object then keep their previous content. A line break in
  // a value becomes a blank, since a value is one line.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  // What identifies one version of the file on disk. A save replaces the file
  // by rename, so the inode changes with every save even when the size and
  // the time stamp (coarse on some file systems) do not.
  struct Stamp {
    bool exists = false;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Stamp&) const = default;
  };

  Stamp CurrentStamp() const;
  void Refresh() const;  // re-reads the file when its stamp changed

  void Index() const;
  std::optional<std::size_t> Find(std::string_view section, std::string_view key) const;

  std::filesystem::path path_;
  // The file's lines without their line ends, in UTF-8.
  mutable std::vector<std::string> lines_;
  // For a CP949 file, each line's bytes as read; nothing for a line a write
  // changed or added (and for every line of a UTF-8 file).
  mutable std::vector<std::optional<std::string>> raw_;
  // First line of each "section\x1Fkey" (ASCII letters folded).
  mutable std::unordered_map<std::string, std::size_t> index_;
  mutable std::string problem_;
  mutable Stamp stamp_;
  mutable bool loaded_ = false;
};

}  // namespace kestrova::app
