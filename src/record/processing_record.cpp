/*
 * Writes and reads the hash-chained processing record. Append hashes the files an Entry names,
 * then under an exclusive flock reads the whole record, parses it with ParseRecord to find the
 * last whole entry, and writes one line chained to it. ParseRecord splits the bytes into lines,
 * checks each with ParseEntryLine and follows the chain, sorting problems into damaged lines and
 * breaks. The escape, field and parse helpers turn file lists and key/value lists into single
 * fields and back.
 */
#include "record/processing_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <system_error>
#include <type_traits>
#include <variant>

#include "grid/csv.h"
#include "text/atomic_file.h"
#include "text/encoding.h"

namespace kestrova::record {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A record larger than this is not read whole (a record grows by a few
// kilobytes a run; this is far beyond any exam).
constexpr std::uintmax_t kMaxRecordBytes = std::uintmax_t{512} << 20;

// The column names joined by bare commas; ParseRecord compares the first line with it byte for
// byte.
std::string ColumnLine() {
  std::string line;
  for (std::size_t i = 0; i < kRecordColumns.size(); ++i) {
    if (i > 0) line.push_back(',');
    line.append(kRecordColumns[i]);
  }
  return line;
}

// The length of the UTF-8 sequence starting at text[i], or 0 when none does.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  // Lead bytes 0xC0, 0xC1 and above 0xF4, stray continuation bytes and a sequence cut off by the
  // end all give 0; for example C3 A9 gives 2, a lone C3 at the end gives 0.
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) n = 3;
  else if (b >= 0xF0 && b <= 0xF4) n = 4;
  else return 0;
  if (i + n > text.size()) return 0;
  std::string_view seq = text.substr(i, n);
  return text::IsValidUtf8(seq) ? n : 0;
}

// Only lower-case digits pass, as Finish writes them.
bool IsHex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  // The whole text must be a number: "12" gives 12, while "12a", "" or a value outside T give
  // nothing.
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty text gives no parts at all, so an empty field lists no files or pairs; otherwise adjacent
// separators give empty parts, "a;;b" giving three.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Role and path are escaped so a '|' or ';' inside them cannot split the item; size and hash need
// no escaping.
std::string FilesField(const std::vector<FileFact>& files) {
  std::string out;
  for (const FileFact& f : files) {
    if (!out.empty()) out.push_back(';');
    out += EscapeValue(f.role) + '|' + EscapeValue(f.path) + '|' + std::to_string(f.digest.size) + '|' +
           f.digest.sha256;
  }
  return out;
}

// Numeric values such as the counts go through to_string, text values are escaped like the keys,
// so a key "a=b" is written "a%3Db".
template <typename Values>
std::string PairsField(const Values& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out.push_back(';');
    out += EscapeValue(key) + '=';
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>) {
      out += std::to_string(value);
    } else {
      out += EscapeValue(value);
    }
  }
  return out;
}

// An item without exactly four parts, a size that is not a number or a malformed hash fails the
// whole field, which ParseEntryLine reports as a format problem.
std::optional<std::vector<FileFact>> ParseFiles(std::string_view field) {
  std::vector<FileFact> files;
  for (std::string_view item : Split(field, ';')) {
    const auto parts = Split(item, '|');
    if (parts.size() != 4) return std::nullopt;
    const auto size = ParseNumber<std::uintmax_t>(parts[2]);
    if (!size || !IsHex64(parts[3])) return std::nullopt;
    files.push_back({UnescapeValue(parts[0]), UnescapeValue(parts[1]), {*size, std::string(parts[3])}});
  }
  return files;
}

std::optional<Pairs> ParsePairs(std::string_view field) {
  Pairs pairs;
  for (std::string_view item : Split(field, ';')) {
    // Splitting at the first '=' is enough because escaped keys never hold a raw '='.
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    pairs.emplace_back(UnescapeValue(item.substr(0, eq)), UnescapeValue(item.substr(eq + 1)));
  }
  return pairs;
}

// One line (without its line end) as an entry; the problem in Korean when
// it is none.
std::variant<StoredEntry, std::string> ParseEntryLine(std::string_view line) {
  const auto lastComma = line.rfind(',');
  const std::vector<std::string> fields = grid::SplitCsvLine(line, ',');
  if (fields.size() != kRecordColumns.size() || lastComma == std::string_view::npos)
    return std::string("칸 수가 맞지 않습니다(") + std::to_string(fields.size()) + "칸)";
  // The stored hash covers every byte up to and including the last comma, which is exactly what
  // Append hashed, so a change in any earlier field shows here before the fields are parsed.
  const Digest own = DigestOf(line.substr(0, lastComma + 1));
  if (fields[9] != own.sha256) return std::string("내용이 그 줄의 해시와 맞지 않습니다");
  StoredEntry e;
  const auto number = ParseNumber<int>(fields[0]);
  auto inputs = ParseFiles(fields[4]);
  auto settings = ParsePairs(fields[5]);
  auto counts = ParsePairs(fields[6]);
  auto outputs = ParseFiles(fields[7]);
  if (!number || !inputs || !settings || !counts || !outputs || !IsHex64(fields[8]))
    return std::string("칸의 형식이 맞지 않습니다");
  e.number = *number;
  e.time = fields[1];
  e.command = UnescapeValue(fields[2]);
  e.mode = UnescapeValue(fields[3]);
  e.inputs = std::move(*inputs);
  e.settings = std::move(*settings);
  e.counts = std::move(*counts);
  e.outputs = std::move(*outputs);
  e.previousHash = fields[8];
  e.hash = fields[9];
  return e;
}

std::string& VersionText() {
  static std::string version;
  return version;
}

// Appends bytes with as few write calls as the system allows (normally one).
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads from the descriptor's offset in 64 KiB pieces until end of file; growing past
// kMaxRecordBytes (512 MiB) throws.
std::string ReadFd(int fd) {
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw text::FileError(std::string("처리기록을 읽을 수 없습니다: ") + std::strerror(errno));
    }
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > kMaxRecordBytes) throw text::FileError("처리기록 파일이 너무 큽니다.");
  }
}

// The open record, locked against other appenders until closed.
class LockedFile {
 public:
  // O_APPEND makes every write land at the end while reads still start at the beginning; O_CREAT
  // makes a missing record here. flock blocks until any other holder closes, retrying when a
  // signal interrupts it.
  explicit LockedFile(const fs::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) throw text::FileError("처리기록 파일을 열 수 없습니다: " + file.string() + "\n" + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) throw text::FileError("처리기록 파일을 잠글 수 없습니다: " + file.string());
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);  // also releases the lock
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Flushes the folder entry of a newly made record; a folder that cannot be opened is skipped, as
// the record itself was already synced.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A digest given by the caller wins and the file is not read; a path alone is hashed now; neither
// throws, which Append turns into a warning.
FileFact FactOf(const fs::path& folder, const FileItem& item) {
  FileFact f;
  f.role = item.role;
  if (!item.path.empty()) f.path = StoredPath(folder, item.path);
  if (item.digest) {
    f.digest = *item.digest;
  } else if (!item.path.empty()) {
    f.digest = DigestOfFile(item.path);
  } else {
    throw text::FileError("기록할 결과의 파일도 해시도 없습니다: " + item.role);
  }
  return f;
}

}  // namespace

std::optional<std::string> StoredEntry::Setting(std::string_view key) const {
  for (const auto& [k, v] : settings)
    if (k == key) return v;
  return std::nullopt;
}

fs::path RecordFileIn(const fs::path& folder) { return folder / std::string(kRecordFileName); }

// Valid multi-byte UTF-8 is copied whole, as are ASCII bytes that are not special; each special
// byte and each byte that starts no valid sequence becomes %XX in upper case. For example "a;b"
// gives "a%3Bb", a newline "%0A" and a stray 0xFF "%FF".
std::string EscapeValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceAt(text, i);
    const bool special = b == '%' || b == ';' || b == '|' || b == '=' || b < 0x20 || b == 0x7F;
    if (n == 0 || (n == 1 && special)) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Accepts hex digits in either case; a '%' not followed by two hex digits is kept as it is.
std::string UnescapeValue(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// With folder /y/f, the file /y/f/out/a.csv is stored as "out/a.csv" with forward slashes, while
// /z/b.csv, whose relative form starts with "..", is stored as its absolute normal path.
std::string StoredPath(const fs::path& recordFolder, const fs::path& file) {
  std::error_code ec;
  const fs::path full = fs::absolute(file, ec).lexically_normal();
  const fs::path base = fs::absolute(recordFolder, ec).lexically_normal();
  const fs::path relative = full.lexically_relative(base);
  if (!relative.empty() && *relative.begin() != ".." && relative.is_relative()) return relative.generic_string();
  return full.string();
}

// Absolute text is returned unchanged; relative text is joined to the folder and normalized,
// undoing StoredPath.
fs::path ResolvePath(const fs::path& recordFolder, std::string_view stored) {
  const fs::path p{std::string(stored)};
  if (p.is_absolute()) return p;
  return (recordFolder / p).lexically_normal();
}

// lastLineDamaged is reset for every line, so after the loop it tells only whether the last line
// was damaged.
RecordContents ParseRecord(std::string_view bytes) {
  RecordContents r;
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  if (bytes.empty()) return r;
  // The chain starts from 64 zeros and number 0, so the first entry must be number 1 and carry
  // kFirstPreviousHash.
  std::string previousHash(kFirstPreviousHash);
  int previousNumber = 0;
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < bytes.size()) {
    const auto end = bytes.find('\n', start);
    const bool hasEnd = end != std::string_view::npos;
    std::string_view line = bytes.substr(start, hasEnd ? end - start : std::string_view::npos);
    start = hasEnd ? end + 1 : bytes.size();
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++lineNumber;
    r.lastLineDamaged = false;
    if (lineNumber == 1) {
      if (!hasEnd && ColumnLine().starts_with(line)) {
        // The first write of the file was cut short: no entry was made.
        r.damaged.push_back({lineNumber, "잘린 줄입니다(줄 끝이 없습니다): 처음 기록하던 중에 멈춘 흔적입니다"});
        r.lastLineDamaged = true;
        // Parsing stops, since nothing can follow an unfinished first line.
        break;
      }
      // Any other first line marks the file as foreign; lines then counts just that line and no
      // entries are read.
      if (line != ColumnLine()) {
        r.foreign = "처리기록 파일이 아닙니다: 첫 줄이 처리기록의 칸 이름이 아닙니다.";
        r.lines = lineNumber;
        return r;
      }
      continue;
    }
    auto parsed = ParseEntryLine(line);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
      // A line without a line end is reported as torn whatever its parse problem; otherwise the
      // parse problem is kept and the line is called changed or cut.
      std::string text = !hasEnd ? "잘린 줄입니다(줄 끝이 없습니다): 기록하던 중에 멈춘 흔적입니다"
                                 : *problem + ": 기록한 뒤에 바뀌었거나 기록하던 중에 잘렸습니다";
      r.damaged.push_back({lineNumber, std::move(text)});
      r.lastLineDamaged = true;
      // A damaged line moves neither previousHash nor previousNumber, so the next whole entry is
      // checked against the last whole one before it.
      continue;
    }
    StoredEntry& e = r.entries.emplace_back(std::move(std::get<StoredEntry>(parsed)));
    e.line = lineNumber;
    if (!hasEnd) {
      // Whole and hashed, only the line end is missing: the write stopped
      // at the very end. The entry stands; the next append starts a new line.
      r.lastLineDamaged = false;
    }
    // A hash mismatch adds the missing range where numbers skip: after entry 2, an entry 4 that
    // does not chain reports 3 to 3 missing. Matching hashes with a wrong number are reported as a
    // numbering break only.
    if (e.previousHash != previousHash) {
      std::string text = std::to_string(e.number) + "번 기록이 " +
                         (previousNumber > 0 ? "앞의 " + std::to_string(previousNumber) + "번 기록" : std::string("파일의 처음")) +
                         "에 이어지지 않습니다: 그 사이의 기록이 지워졌거나 고쳐졌습니다";
      if (e.number != previousNumber + 1)
        text += " (" + std::to_string(previousNumber + 1) + "번부터 " + std::to_string(e.number - 1) + "번까지가 없습니다)";
      r.breaks.push_back({lineNumber, std::move(text)});
    } else if (e.number != previousNumber + 1) {
      r.breaks.push_back({lineNumber, std::to_string(e.number) + "번 기록의 번호가 앞의 " +
                                          std::to_string(previousNumber) + "번에 이어지지 않습니다"});
    }
    previousHash = e.hash;
    previousNumber = e.number;
  }
  r.lines = lineNumber;
  return r;
}

RecordContents ReadRecord(const fs::path& file) {
  std::error_code ec;
  // The size check runs only when file_size succeeds; otherwise the problem is left to the read.
  const auto size = fs::file_size(file, ec);
  if (!ec && size > kMaxRecordBytes) throw text::FileError("처리기록 파일이 너무 큽니다: " + file.string());
  return ParseRecord(text::ReadWholeFile(file));
}

std::string NowIso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is the offset from UTC in seconds: 32400 gives "+09:00", -12600 gives "-03:30".
  long offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
  return std::string(stamp) + zone;
}

void SetProgramVersion(std::string version) { VersionText() = std::move(version); }
const std::string& ProgramVersion() { return VersionText(); }

Recorder::Recorder(FolderSource folder, ModeSource mode) : folder_(std::move(folder)), mode_(std::move(mode)) {}

Recorder::Recorder(const fs::path& folder, std::string mode)
    : folder_([folder] { return folder; }), mode_([mode = std::move(mode)] { return mode; }) {}

// Empty when no folder source was given or when it now returns an empty path; Enabled depends on
// this.
fs::path Recorder::File() const {
  if (!folder_) return {};
  const fs::path folder = folder_();
  return folder.empty() ? fs::path() : RecordFileIn(folder);
}

std::optional<int> Recorder::Append(const Entry& entry, app::Prompter& prompter) const {
  const fs::path file = File();
  if (file.empty()) return std::nullopt;
  const fs::path folder = file.parent_path();
  // Reports the reason with a warning and returns nothing; every failure after this point goes
  // through it.
  auto fail = [&](const std::string& why) -> std::optional<int> {
    prompter.Message("처리기록을 남기지 못했습니다: " + file.string() + "\n" + why +
                         "\n처리한 결과는 그대로 있습니다.",
                     "확인", app::Prompter::Icon::Warning);
    return std::nullopt;
  };
  try {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("폴더가 없습니다: " + folder.string());
    // Hashed before the lock: reading large outputs must not hold up
    // another program's append.
    std::vector<FileFact> inputs, outputs;
    for (const FileItem& item : entry.inputs) inputs.push_back(FactOf(folder, item));
    for (const FileItem& item : entry.outputs) outputs.push_back(FactOf(folder, item));

    // Checked before LockedFile opens with O_CREAT, so it tells whether this append made the file,
    // which decides the folder sync at the end.
    const bool existed = fs::exists(file, ec);
    LockedFile locked(file);
    // The whole record is read under the lock, so the last number and hash cannot change before
    // the new line is written.
    std::string before = ReadFd(locked.fd());
    if (before.find('\n') == std::string::npos && (std::string(kBom) + ColumnLine()).starts_with(before) &&
        !before.empty()) {
      // Only the start of the column line, cut short when the file was
      // made: it holds no entry, so the file starts afresh.
      prompter.Message("처리기록 파일의 첫 줄이 잘려 있어 새로 시작합니다: " + file.string(), "확인",
                       app::Prompter::Icon::Warning);
      // Truncating to zero drops the partial column line so that the BOM and column line are
      // written again below.
      if (::ftruncate(locked.fd(), 0) != 0) return fail(std::strerror(errno));
      before.clear();
    }
    const RecordContents contents = ParseRecord(before);
    if (!contents.foreign.empty()) return fail(contents.foreign);
    if (contents.lastLineDamaged) {
      const LineProblem& last = contents.damaged.back();
      prompter.Message("처리기록의 마지막 줄(" + std::to_string(last.line) + "번째 줄)이 온전하지 않습니다: " +
                           last.text + ".\n그 줄은 그대로 두고, 새 기록은 다음 줄에 " +
                           (contents.entries.empty() ? std::string("첫 기록으로")
                                                     : std::to_string(contents.entries.back().number) + "번 기록에 이어") +
                           " 남깁니다.",
                       "확인", app::Prompter::Icon::Warning);
    }
    // Numbering and chaining follow the last whole entry, passing over damaged lines after it.
    const int number = contents.entries.empty() ? 1 : contents.entries.back().number + 1;
    const std::string previous =
        contents.entries.empty() ? std::string(kFirstPreviousHash) : contents.entries.back().hash;

    std::string line = std::to_string(number) + ',';
    auto field = [&line](std::string_view text) {
      grid::AppendCsvField(line, text);
      line.push_back(',');
    };
    field(clock ? clock() : NowIso8601());
    field(EscapeValue(entry.command));
    field(EscapeValue(Mode()));
    field(FilesField(inputs));
    field(PairsField(entry.settings));
    field(PairsField(entry.counts));
    field(FilesField(outputs));
    line += previous;
    line.push_back(',');
    // The line ends with the previous hash and a comma, and the hash of everything so far, that
    // comma included, is appended; ParseEntryLine recomputes exactly this.
    line += DigestOf(line).sha256;
    line += "\r\n";

    std::string bytes;
    const std::string_view data = before;
    // An empty file gets the BOM and column line; a file holding only the BOM gets the column line
    // alone.
    if (data.empty() || data == kBom) {
      bytes = std::string(data.empty() ? kBom : std::string_view()) + ColumnLine() + "\r\n";
    } else if (!data.ends_with('\n')) {
      bytes = "\r\n";  // the torn line ends here; the new entry gets a line of its own
    }
    bytes += line;
    if (!WriteAll(locked.fd(), bytes) || ::fsync(locked.fd()) != 0) {
      // errno is saved before ftruncate can change it.
      const std::string why = std::strerror(errno);
      // Nothing half written stays behind when it can be taken back.
      if (::ftruncate(locked.fd(), static_cast<off_t>(before.size())) == 0) ::fsync(locked.fd());
      return fail(why);
    }
    if (!existed) SyncFolder(folder);
    return number;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace kestrova::record
