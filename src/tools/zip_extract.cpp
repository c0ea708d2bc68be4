/*
 * Reads a zip archive's directory through libzip and extracts its entries below a destination
 * folder, checking them before and while they are written. Extract runs the steps in order: it
 * reads the directory, reports the listing, rejects the whole archive through BombCheck, opens the
 * destination, plans each entry's path while counting the files already there, asks once about
 * overwriting, and then hands each entry to EntryWriter. EntryWriter opens the entry's folder
 * through Folders, and Extraction streams the data into a temporary file that is renamed into
 * place. ArchiveExtractor wraps Extract with the open dialog, the question and the closing lines
 * of the log.
 */
#include "tools/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>
#include <utility>

#include "text/atomic_file.h"
#include "text/encoding.h"
#include "tools/file_descriptor.h"

namespace kestrova::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;

// Rounds up to whole mebibytes: 1 byte gives "1MB", 0 gives "0MB", and the default bound 2048 <<
// 20 gives "2048MB".
std::string Mb(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + "MB"; }

std::string RatioText(double ratio) { return std::to_string(static_cast<long long>(ratio)) + ":1"; }

bool RatioAbove(std::uint64_t inflated, std::uint64_t compressed, double ratio) {
  // A compressed size of 0 counts as 1, so the bound is never zero; with ratio 200, 300 MiB
  // inflated from 1 MiB gives 300 > 200, which is above.
  return static_cast<double>(inflated) > ratio * static_cast<double>(std::max<std::uint64_t>(compressed, 1));
}

// The not-a-zip, inconsistent-archive and memory codes each get their own message, the three
// file-access codes share one, and any other code is shown by its number.
std::string OpenError(int code, const fs::path& archive) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return "압축 파일(zip) 형식이 아니거나 파일 끝부분이 잘렸습니다: " + archive.string();
    case ZIP_ER_INCONS:
      return "압축 파일이 손상되었습니다 (압축 목록이 맞지 않습니다): " + archive.string();
    case ZIP_ER_MEMORY:
      return "메모리가 부족합니다.";
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      return "압축 파일을 열 수 없습니다: " + archive.string();
    default:
      return "압축 파일을 읽을 수 없습니다 (오류 코드 " + std::to_string(code) + "): " + archive.string();
  }
}

// An open archive, discarded with its owner.
class Archive {
 public:
  explicit Archive(const fs::path& file) {
    int code = 0;
    // On failure libzip leaves the reason in code and zip_ stays null, so Directory reports the
    // stored message instead of reading.
    zip_ = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (zip_ == nullptr) error_ = OpenError(code, file);
  }
  ~Archive() {
    if (zip_ != nullptr) zip_discard(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  zip_t* Handle() const { return zip_; }
  const std::string& Error() const { return error_; }

  ZipDirectory Directory() const {
    ZipDirectory dir;
    if (zip_ == nullptr) {
      dir.error = error_;
      return dir;
    }
    // Entries are read by index from 0 to n-1, and Extract later opens each entry's data by the
    // same index, so dir.entries must keep this order.
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    dir.entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t st;
      zip_stat_init(&st);
      // The raw flag gives the name bytes as stored; any entry that cannot be read clears the
      // whole list, so a partial directory is never returned.
      if (zip_stat_index(zip_, index, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
        dir.error = "압축 목록이 손상되었습니다 (" + std::to_string(i + 1) + "번째 항목).";
        dir.entries.clear();
        return dir;
      }
      ZipEntry e;
      const std::string_view raw(st.name);
      // Archives made on the office's systems carry names in the Korean
      // code page without saying so.
      e.name = text::IsValidUtf8(raw) ? std::string(raw) : text::Cp949ToUtf8(raw);
      if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) e.compressedSize = st.comp_size;
      if ((st.valid & ZIP_STAT_SIZE) != 0) e.size = st.size;
      if ((st.valid & ZIP_STAT_MTIME) != 0) e.modified = st.mtime;
      e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
      // A trailing '/' or '\\' in the raw name marks a folder; the attributes below can also mark
      // one but never unmark it.
      e.directory = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
      zip_uint8_t system = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(zip_, index, 0, &system, &attributes) == 0) {
        if (system == ZIP_OPSYS_UNIX) {
          // For Unix archives the file mode sits in the upper 16 bits; a link is recorded so that
          // RefusalOf can refuse it.
          const auto mode = static_cast<mode_t>(attributes >> 16);
          e.symlink = S_ISLNK(mode);
          if (S_ISDIR(mode)) e.directory = true;
        } else if (system == ZIP_OPSYS_DOS && (attributes & 0x10) != 0) {
          e.directory = true;
        }
      }
      dir.entries.push_back(std::move(e));
    }
    return dir;
  }

 private:
  zip_t* zip_ = nullptr;
  std::string error_;
};

// The folders of the destination, opened component by component without
// following links (a link planted in the folder cannot lead a file out of
// it). The last folder stays open: entries of one folder come together.
class Folders {
 public:
  explicit Folders(const fs::path& root) : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  bool Valid() const { return root_.Valid(); }
  int Root() const { return root_.Get(); }

  // The descriptor of the folder made of the components (created as
  // needed); -1 when it cannot be made or opened.
  int Open(const std::vector<std::string>& components, std::size_t count) {
    // count selects a prefix: for {a, b, f.txt} a file uses count 2 and opens a/b, while a folder
    // entry uses all three components.
    const std::vector<std::string> path(components.begin(), components.begin() + static_cast<long>(count));
    if (count == 0) return root_.Get();
    // Consecutive entries of one folder reuse the descriptor kept from the previous call instead
    // of walking from the root again.
    if (last_.Valid() && path == lastPath_) return last_.Get();
    Fd at;
    int fd = root_.Get();
    for (const std::string& c : path) {
      // Each component is created and then opened relative to the previous descriptor; an existing
      // name is accepted, but O_NOFOLLOW and O_DIRECTORY make the open fail on a link or a
      // non-folder, which gives -1.
      if (::mkdirat(fd, c.c_str(), 0777) != 0 && errno != EEXIST) return -1;
      Fd next(::openat(fd, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.Valid()) return -1;
      at = std::move(next);
      fd = at.Get();
    }
    // A failure returns before this point, so the cache still holds the previous folder.
    last_ = std::move(at);
    lastPath_ = path;
    return last_.Get();
  }

 private:
  Fd root_;
  Fd last_;
  std::vector<std::string> lastPath_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked; the loop advances past them, retries after an
    // interruption and fails on any other error.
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

// Why one entry was not written, or why the whole extraction stops.
struct EntryResult {
  // A refusal skips only this entry, while a stop ends the whole extraction; File sets at most one
  // of the two.
  bool written = false;
  std::string refusal;
  std::string stop;
};

class Extraction {
 public:
  Extraction(zip_t* zip, const ExtractLimits& limits) : zip_(zip), limits_(limits) {}

  EntryResult File(zip_uint64_t index, const ZipEntry& entry, int folder, const std::string& leaf) {
    EntryResult r;
    std::string temp;
    // The temporary file lives in the target's own folder, so the final renameat stays in one
    // folder and replaces the target in one step.
    Fd out = CreateTemp(folder, temp);
    if (!out.Valid()) {
      r.refusal = "임시 파일을 만들 수 없습니다";
      return r;
    }
    auto discard = [&] {
      out.Reset();
      ::unlinkat(folder, temp.c_str(), 0);
    };
    zip_file_t* in = zip_fopen_index(zip_, index, 0);
    if (in == nullptr) {
      const int code = zip_error_code_zip(zip_get_error(zip_));
      // An unsupported compression method gets its own message; any other open failure gets a
      // general one.
      r.refusal = code == ZIP_ER_COMPNOTSUPP ? "지원하지 않는 압축 방식입니다" : "항목을 열 수 없습니다";
      discard();
      return r;
    }
    std::uint64_t written = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(in, buffer_.data(), buffer_.size());
      if (n < 0) {
        r.refusal = "압축된 데이터가 손상되었거나 잘렸습니다";
        break;
      }
      if (n == 0) break;
      const auto got = static_cast<std::uint64_t>(n);
      // written counts this entry and total_ counts every entry of this Extraction; both grow
      // before the checks, so a chunk that crosses a bound is never written.
      written += got;
      total_ += got;
      // The size declared in the directory, which BombCheck approved, is the bound on the real
      // data.
      if (written > entry.size) {
        r.stop = "항목 '" + entry.name + "'이(가) 밝힌 크기보다 크게 풀립니다 (손상되었거나 악의적으로 만든 파일일 수 있습니다)";
        break;
      }
      if (total_ > limits_.maxTotalBytes) {
        r.stop = "압축을 푼 내용이 모두 합쳐 한도(" + Mb(limits_.maxTotalBytes) + ")를 넘습니다";
        break;
      }
      // The ratio is judged only once this entry has passed ratioCheckFrom bytes, using the
      // running size against the declared compressed size.
      if (written > limits_.ratioCheckFrom && RatioAbove(written, entry.compressedSize, limits_.maxRatio)) {
        r.stop = "항목 '" + entry.name + "'의 압축률이 비정상적으로 높습니다 (" + RatioText(limits_.maxRatio) +
                 " 초과; 압축 폭탄일 수 있습니다)";
        break;
      }
      if (!WriteAll(out.Get(), buffer_.data(), static_cast<std::size_t>(n))) {
        r.refusal = "파일을 쓸 수 없습니다 (디스크 공간을 확인하세요)";
        break;
      }
    }
    zip_fclose(in);
    if (!r.refusal.empty() || !r.stop.empty()) {
      discard();
      return r;
    }
    if (entry.modified > 0) {
      const timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
      ::futimens(out.Get(), times);
    }
    // Release hands the descriptor to close, so out does not close it a second time; a close error
    // counts as a failed write, and the temporary file is removed.
    const bool closed = ::close(out.Release()) == 0;
    if (!closed || ::renameat(folder, temp.c_str(), folder, leaf.c_str()) != 0) {
      ::unlinkat(folder, temp.c_str(), 0);
      r.refusal = "파일을 쓸 수 없습니다";
      return r;
    }
    r.written = true;
    return r;
  }

 private:
  Fd CreateTemp(int folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Names take the form ".kzip-<pid>-<counter>", and O_EXCL creates only a new file; on EEXIST
      // the counter moves on, any other error returns at once, and after 100 names already taken
      // the function gives up.
      name = ".kzip-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_);
      Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd.Valid() || errno != EEXIST) return fd;
    }
    return Fd();
  }

  zip_t* zip_;
  const ExtractLimits& limits_;
  std::vector<char> buffer_ = std::vector<char>(kChunk);
  std::uint64_t total_ = 0;
  unsigned long counter_ = 0;
};

// Whether something (a file, a folder, a link) is at the entry's place.
enum class Existing { None, File, Folder };

Existing ExistingAt(const fs::path& destination, const EntryPath& path) {
  fs::path p = destination;
  for (const std::string& c : path.components) p /= c;
  struct stat st {};
  // lstat does not follow links, so a link at the place counts as File; a place that lstat cannot
  // reach counts as None.
  if (::lstat(p.c_str(), &st) != 0) return Existing::None;
  return S_ISDIR(st.st_mode) ? Existing::Folder : Existing::File;
}

using Question = std::function<bool(int existing)>;

// Where every entry goes, and how many of the entries that may be written
// find a file at their place already.
std::vector<EntryPath> PlanPaths(const std::vector<ZipEntry>& entries, const fs::path& destination, int& existing) {
  std::vector<EntryPath> paths;
  paths.reserve(entries.size());
  existing = 0;
  for (const ZipEntry& e : entries) {
    // paths[i] belongs to entries[i], and Extract indexes both with the same i.
    paths.push_back(CheckEntryName(e.name));
    // Only entries that will be written as files are counted, so refused entries and folders never
    // cause the question.
    if (RefusalOf(e).empty() && !paths.back().directory && !e.directory &&
        ExistingAt(destination, paths.back()) == Existing::File)
      ++existing;
  }
  return paths;
}

// Writes the entries one by one; refusals are logged and counted, a stop
// ends the loop.
class EntryWriter {
 public:
  EntryWriter(Archive& zip, Folders& folders, const ExtractLimits& limits, bool overwrite, ExtractListener& listener,
              ExtractOutcome& outcome)
      : folders_(folders), overwrite_(overwrite), listener_(listener), outcome_(outcome),
        extraction_(zip.Handle(), limits) {}

  // False when the extraction stops here.
  bool Write(zip_uint64_t index, const ZipEntry& e, const EntryPath& path) {
    if (std::string why = RefusalOf(e); !why.empty()) return Refuse(e, std::move(why));
    const bool isFolder = path.directory || e.directory;
    // A file opens every component but its last, the leaf; a folder opens all of them. Refused
    // names never reach this point, so a file always has at least one component.
    const std::size_t depth = isFolder ? path.components.size() : path.components.size() - 1;
    const int folder = folders_.Open(path.components, depth);
    if (folder < 0) return Refuse(e, "폴더를 만들 수 없습니다");
    if (isFolder) return true;
    const std::string& leaf = path.components.back();
    struct stat st {};
    // The leaf is checked again here because earlier entries may have created it after PlanPaths
    // counted.
    if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) return Refuse(e, "같은 이름의 폴더가 있습니다");
      // When the answer is No, each existing file is kept and counted; when it is Yes, the rename
      // in File replaces the entry at that place, so a link there is replaced rather than
      // followed.
      if (!DecideOverwrite(true, overwrite_)) {
        ++outcome_.kept;
        listener_.Log("이미 있는 파일을 그대로 둡니다: " + e.name);
        return true;
      }
    }
    listener_.Log(kItemSeparator);
    listener_.Log(e.name);
    EntryResult r = extraction_.File(index, e, folder, leaf);
    if (!r.stop.empty()) {
      // A stop is logged as this entry's refusal and also becomes the outcome's error, and the
      // false return ends Extract's loop.
      Refuse(e, r.stop);
      outcome_.error = std::move(r.stop) + "; 압축 풀기를 멈췄습니다.";
      return false;
    }
    if (!r.refusal.empty()) return Refuse(e, std::move(r.refusal));
    ++outcome_.extracted;
    return true;
  }

 private:
  bool Refuse(const ZipEntry& e, std::string reason) {
    listener_.Log(std::string(kErrorPrefix) + e.name + ": " + reason);
    outcome_.refused.push_back({e.name, std::move(reason)});
    // Returns true so that a refused entry never stops the remaining ones.
    return true;
  }

  Folders& folders_;
  bool overwrite_;
  ExtractListener& listener_;
  ExtractOutcome& outcome_;
  Extraction extraction_;
};

ExtractOutcome Extract(const fs::path& archive, const fs::path& destination, const Question& ask,
                       const ExtractLimits& limits, ExtractListener& listener) {
  ExtractOutcome outcome;
  text::IgnoreFileSizeSignal();
  Archive zip(archive);
  const ZipDirectory dir = zip.Directory();
  if (!dir.error.empty()) {
    outcome.error = dir.error;
    return outcome;
  }
  listener.Listing(dir.entries);
  if (std::string bomb = BombCheck(dir.entries, limits); !bomb.empty()) {
    outcome.error = std::move(bomb);
    return outcome;
  }
  Folders folders(destination);
  if (!folders.Valid()) {
    outcome.error = "압축을 풀 폴더를 열 수 없습니다: " + destination.string();
    return outcome;
  }
  // The question is asked once, when any entry that may be written exists.
  int existing = 0;
  const std::vector<EntryPath> paths = PlanPaths(dir.entries, destination, existing);
  // ask is called exactly once, even when existing is 0, and its answer applies to every entry.
  const bool overwrite = ask(existing);

  const auto count = static_cast<int>(dir.entries.size());
  std::uint64_t totalSize = 0;
  for (const ZipEntry& e : dir.entries) totalSize += e.size;
  listener.Log(std::to_string(count) + " files");
  // Whole KiB, rounded down: 5000 bytes logs "4 Kb".
  listener.Log("Total size: " + std::to_string(totalSize / 1024) + " Kb");
  EntryWriter writer(zip, folders, limits, overwrite, listener, outcome);
  int lastPercent = -1;
  for (int i = 0; i < count; ++i) {
    // Progress is reported only when the whole percentage changes: with 3 entries it reports 33,
    // 66 and 100; with 0 entries the loop never runs, so nothing is divided.
    const int percent = (i + 1) * 100 / count;
    if (percent != lastPercent) listener.Progress(lastPercent = percent);
    const auto at = static_cast<std::size_t>(i);
    // i serves as the libzip index and as the position in both entries and paths.
    if (!writer.Write(static_cast<zip_uint64_t>(i), dir.entries[at], paths[at])) break;
  }
  listener.Log(kBatchSeparator);
  // One flush of the whole file system instead of one per file: ten
  // thousand small records would otherwise take minutes.
  ::syncfs(folders.Root());
  return outcome;
}

}  // namespace

ZipDirectory ReadZipDirectory(const fs::path& archive) { return Archive(archive).Directory(); }

std::string EntryTimeText(std::time_t modified) {
  std::tm tm{};
  // A time that cannot be converted gives an empty text in the listing.
  if (::localtime_r(&modified, &tm) == nullptr) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d  %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

EntryPath CheckEntryName(std::string_view name) {
  EntryPath p;
  std::string n(name);
  // Backslashes become '/' before any check, so "a\\..\\b" is refused just like "a/../b".
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n.empty()) {
    p.refusal = "이름이 없는 항목입니다";
    return p;
  }
  if (n.front() == '/') {
    p.refusal = "절대 경로입니다";
    return p;
  }
  // A leading letter followed by ':', as in "C:x", is refused even when no separator follows.
  if (n.size() >= 2 && n[1] == ':' && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'))) {
    p.refusal = "드라이브 문자가 있는 경로입니다";
    return p;
  }
  p.directory = n.back() == '/';
  std::size_t start = 0;
  // The loop runs while start <= size, so the part after the last '/' is examined too; empty and
  // "." parts are dropped, so "./a//b/" gives {a, b} with directory true.
  while (start <= n.size()) {
    std::size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    const std::string_view c(n.data() + start, end - start);
    if (c == "..") {
      p.refusal = "상위 폴더(..)를 가리키는 경로입니다";
      p.components.clear();
      return p;
    }
    if (!c.empty() && c != ".") p.components.emplace_back(c);
    start = end + 1;
  }
  // A name made only of separators and dots, such as "./", stays allowed as a folder entry with no
  // components, which opens the destination itself.
  if (p.components.empty() && !p.directory) p.refusal = "이름이 없는 항목입니다";
  return p;
}

std::string RefusalOf(const ZipEntry& entry) {
  if (std::string why = CheckEntryName(entry.name).refusal; !why.empty()) return why;
  if (entry.symlink) return "심볼릭 링크 항목은 풀지 않습니다";
  if (entry.encrypted) return "암호가 걸린 항목은 풀지 않습니다";
  return {};
}

std::string BombCheck(const std::vector<ZipEntry>& entries, const ExtractLimits& limits) {
  std::uint64_t total = 0;
  for (const ZipEntry& e : entries) {
    total += e.size;
    // The second test catches a single entry that alone exceeds the bound; the first entry that
    // breaks any bound decides the message.
    if (total > limits.maxTotalBytes || e.size > limits.maxTotalBytes)
      return "압축을 풀면 모두 합쳐 한도(" + Mb(limits.maxTotalBytes) +
             ")를 넘습니다; 아무것도 풀지 않았습니다.";
    // Declared sizes are used, so this check runs before any data is read; File applies the same
    // bounds to the real data.
    if (e.size > limits.ratioCheckFrom && RatioAbove(e.size, e.compressedSize, limits.maxRatio))
      return "항목 '" + e.name + "'의 압축률이 비정상적으로 높습니다 (" + RatioText(limits.maxRatio) +
             " 초과; 압축 폭탄일 수 있습니다); 아무것도 풀지 않았습니다.";
  }
  return {};
}

ExtractOutcome ExtractZip(const fs::path& archive, const fs::path& destination, bool overwriteAnswer,
                          const ExtractLimits& limits, ExtractListener& listener) {
  return Extract(archive, destination, [overwriteAnswer](int) { return overwriteAnswer; }, limits, listener);
}

std::string CountLine(int count) { return std::to_string(count) + std::string(kCountLineSuffix); }

int ArchiveExtractor::ExtractArchive(const fs::path& archive, const fs::path& destination, app::Prompter& prompter,
                                     ExtractListener& listener) {
  // The previous run's results are cleared first, so lastOutcome and lastCount describe only this
  // call.
  outcome_ = {};
  lastCount_ = 0;
  fs::path file = archive;
  std::error_code ec;
  // A path that is not a regular file opens the file dialog, starting inside it when it is a
  // folder; cancelling returns 0 with cancelled set.
  if (!text::IsRegularFile(file)) {
    app::FileDialogRequest request;
    request.filter = std::string(kZipFilter);
    if (fs::is_directory(file, ec)) request.initialDir = file;
    const auto chosen = prompter.OpenFile(request);
    if (!chosen) {
      outcome_.cancelled = true;
      return 0;
    }
    file = chosen->path;
  }
  // The destination is checked before the archive is read, and a missing folder also counts as
  // cancelled.
  if (!fs::is_directory(destination, ec)) {
    outcome_.cancelled = true;
    outcome_.error = "압축을 풀 폴더가 없습니다: " + destination.string();
    return 0;
  }
  // The answer of the last question stays when no entry exists.
  const Question ask = [&](int existing) {
    // The question is asked only when files exist; otherwise the member keeps and returns its
    // previous answer, and a new answer is stored for the next extraction.
    if (existing > 0)
      overwriteAnswer = prompter.AskYesNo(kExistingFilesQuestion, "확인", app::Prompter::Icon::Question);
    return overwriteAnswer;
  };
  outcome_ = Extract(file, destination, ask, limits_, listener);
  if (!outcome_.error.empty()) listener.Log(std::string(kErrorPrefix) + outcome_.error);
  const int count = outcome_.extracted;
  listener.Log(kStarLine);
  listener.Log(CountLine(count));
  listener.Log(kStarLine);
  // The count is kept even when a stop set the error, so it tells how many files were written
  // before the stop.
  lastCount_ = count;
  return count;
}

}  // namespace kestrova::tools
