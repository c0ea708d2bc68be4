#include "grid/csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "grid/sheet_grid.h"
#include "text/atomic_file.h"
#include "text/encoding.h"

namespace kestrova::grid {

namespace {

constexpr char kVerticalTab = '\x0B';

// How often each delimiter candidate occurs in a line, in all and alone (not
// part of a run of the same character). One pass over the line, whatever
// its length: a line can be hundreds of megabytes.
struct CandidateCounts {
  std::array<int, kDelimiterCandidates.size()> plain{}, singles{};
};

CandidateCounts CountCandidates(std::string_view line) {
  std::array<signed char, 256> slot;
  slot.fill(-1);
  for (std::size_t k = 0; k < kDelimiterCandidates.size(); ++k)
    slot[static_cast<unsigned char>(kDelimiterCandidates[k])] = static_cast<signed char>(k);
  CandidateCounts counts;
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int k = slot[static_cast<unsigned char>(line[i])];
    if (k < 0) continue;
    ++counts.plain[k];
    const char c = line[i];
    if ((i == 0 || line[i - 1] != c) && (i + 1 == n || line[i + 1] != c)) ++counts.singles[k];
  }
  return counts;
}

// How the text between field boundaries is turned into the cell text.
enum class FieldKind {
  Quoted,    // between an opening and a closing quote: "" is one quote
  Unquoted,  // "" is one quote, a lone quote is dropped
  Last,      // after the last delimiter: "" is one quote, a lone one stays
};

// Appends a field's text: quotes resolved per kind, 0x0B and bare LF turned
// into CR LF. The bytes stay in the file's encoding.
void AppendFieldBytes(std::string& out, std::string_view raw, FieldKind kind) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '"') {
      if (i + 1 < raw.size() && raw[i + 1] == '"') {
        out.push_back('"');
        i += 2;
        continue;
      }
      if (kind != FieldKind::Unquoted) out.push_back('"');
      ++i;
      continue;
    }
    if (c == kVerticalTab) {
      out += "\r\n";
    } else if (c == '\n' && (i == 0 || raw[i - 1] != '\r')) {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
    ++i;
  }
}

// The first byte of s that is a, b, c or d; npos when there is none. Eight
// bytes at a time: in a word, the lowest byte flagged by the zero-byte test
// is exact.
std::size_t FindFirstOf(std::string_view s, char a, char b, char c, char d) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto zeroBytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  auto spread = [](char x) { return kOnes * static_cast<unsigned char>(x); };
  const std::uint64_t wa = spread(a), wb = spread(b), wc = spread(c), wd = spread(d);
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const std::uint64_t hit = zeroBytes(w ^ wa) | zeroBytes(w ^ wb) | zeroBytes(w ^ wc) | zeroBytes(w ^ wd);
    if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit) >> 3);
  }
  for (; i < s.size(); ++i) {
    const char x = s[i];
    if (x == a || x == b || x == c || x == d) return i;
  }
  return std::string_view::npos;
}

// The end of a field that needs no work (the delimiter), or the first byte
// that gives it work.
std::size_t FindFieldStop(std::string_view s, char delim) {
  return FindFirstOf(s, delim, '"', kVerticalTab, '\n');
}

bool NeedsFieldWork(std::string_view raw) {
  return FindFirstOf(raw, '"', '"', kVerticalTab, '\n') != std::string_view::npos;
}

// Splits a line the way the working files are read; emit(bytes) receives
// each field's text in the file's encoding.
template <typename Emit>
void SplitLine(std::string_view rest, char delim, std::string& scratch, Emit&& emit) {
  auto put = [&](std::string_view raw, FieldKind kind) {
    if (!NeedsFieldWork(raw)) {
      emit(raw);
      return;
    }
    scratch.clear();
    AppendFieldBytes(scratch, raw, kind);
    emit(std::string_view(scratch));
  };
  while (!rest.empty()) {
    if (delim && rest.front() != '"') {
      // Most fields hold no quote and no line break: up to the delimiter
      // they are taken as they are, which is all the rules below would do.
      const std::size_t stop = FindFieldStop(rest, delim);
      if (stop == std::string_view::npos) {
        emit(rest);
        return;
      }
      if (rest[stop] == delim) {
        emit(rest.substr(0, stop));
        rest.remove_prefix(stop + 1);
        continue;
      }
    }
    const std::size_t d = delim ? rest.find(delim) : std::string_view::npos;
    if (d == std::string_view::npos) {
      // The last field: one leading and one trailing quote come off.
      std::string_view last = rest;
      if (!last.empty() && last.front() == '"') last.remove_prefix(1);
      if (!last.empty() && last.back() == '"') last.remove_suffix(1);
      put(last, FieldKind::Last);
      return;
    }
    if (rest.front() == '"') {
      // Runs to the next quote that is not doubled.
      std::size_t q = 1;
      for (;;) {
        q = rest.find('"', q);
        if (q == std::string_view::npos || q + 1 >= rest.size() || rest[q + 1] != '"') break;
        q += 2;
      }
      if (q == std::string_view::npos) {
        // Never closed: the field is the rest of the line.
        put(rest.substr(1), FieldKind::Quoted);
        return;
      }
      put(rest.substr(1, q - 1), FieldKind::Quoted);
      const std::size_t next = rest.find(delim, q + 1);
      if (next == std::string_view::npos) return;
      rest.remove_prefix(next + 1);
    } else {
      put(rest.substr(0, d), FieldKind::Unquoted);
      rest.remove_prefix(d + 1);
    }
  }
}

}  // namespace

char DetectDelimiter(std::string_view line1, std::string_view line2) {
  const CandidateCounts c1 = CountCandidates(line1), c2 = CountCandidates(line2);
  char winner = 0;
  int best = 0;
  for (auto kind : {&CandidateCounts::singles, &CandidateCounts::plain}) {
    for (std::size_t k = 0; k < kDelimiterCandidates.size(); ++k) {
      const int a = (c1.*kind)[k];
      if (a > 0 && a == (c2.*kind)[k] && a > best) best = a, winner = kDelimiterCandidates[k];
    }
    if (winner) return winner;
  }
  for (std::size_t k = 0; k < kDelimiterCandidates.size(); ++k) {
    const int a = std::max(c1.plain[k], c2.plain[k]);
    if (a > best) best = a, winner = kDelimiterCandidates[k];
  }
  return winner;
}

void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of("\",\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  const bool hasQuote = text.find('"') != std::string_view::npos;
  const bool rewriteBreaks = text.find_first_of(",\r\n") != std::string_view::npos;
  // In a field quoted for its quotes a line break is written as LF; in any
  // other field as 0x0B, which keeps the record on one line of the file.
  const char breakAs = hasQuote ? '\n' : kVerticalTab;
  const bool enclose = hasQuote || rewriteBreaks;
  if (enclose) out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(breakAs);
    } else {
      out.push_back(c);
    }
  }
  if (enclose) out.push_back('"');
}

std::vector<std::string> SplitCsvLine(std::string_view line, char delimiter) {
  std::vector<std::string> fields;
  std::string scratch;
  SplitLine(line, delimiter, scratch, [&](std::string_view f) { fields.emplace_back(f); });
  return fields;
}

// --- loading ---------------------------------------------------------------------

class CsvLoader {
 public:
  CsvLoader(SheetGrid& grid, const std::filesystem::path& file, const CsvLimits& limits)
      : g_(grid), file_(file), limits_(limits) {}
  ~CsvLoader() {
    if (fd_ >= 0) ::close(fd_);
  }

  void Load() {
    fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))
      throw text::FileError("Cannot open file " + file_.string());
    // A small file (a record) is read in one piece of its own size: zeroing a
    // full chunk for each of thousands of small files costs more than reading them.
    if (S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<std::uintmax_t>(st.st_size) < kChunk)
      chunk_ = std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096);
    twoThreads_ = S_ISREG(st.st_mode) && st.st_size >= 0 &&
                  static_cast<std::uintmax_t>(st.st_size) >= limits_.twoThreadsFromBytes;
    try {
      Sniff();
      ReadLines();
    } catch (const std::bad_alloc&) {
      Finish();
      throw CsvError("메모리가 부족하여 파일을 끝까지 읽지 못했습니다: " + file_.string());
    } catch (...) {
      Finish();
      throw;
    }
    Finish();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kWholeLineBytes = 1 << 16;

  // Reads more of the file after the unprocessed part; false at the end.
  bool Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    const std::size_t old = buf_.size();
    buf_.resize(old + chunk_);
    ssize_t n;
    do {
      n = ::read(fd_, buf_.data() + old, chunk_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      buf_.resize(old);
      throw text::FileError("파일을 읽는 중 오류가 났습니다: " + file_.string());
    }
    buf_.resize(old + static_cast<std::size_t>(n));
    if (n == 0) eof_ = true;
    return n > 0;
  }

  void Sniff() {
    text::EncodingSniffer sniffer;
    std::string piece(chunk_, '\0');
    for (;;) {
      ssize_t n;
      do {
        n = ::read(fd_, piece.data(), piece.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) throw text::FileError("파일을 읽는 중 오류가 났습니다: " + file_.string());
      if (n == 0) break;
      sniffer.Feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
      if (sniffer.Decided()) break;
    }
    utf8_ = sniffer.Result() == text::FileEncoding::Utf8;
    bom_ = sniffer.HasBom();
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw text::FileError("Cannot open file " + file_.string());
  }

  void TooLong() const {
    throw CsvError("파일의 한 줄이 너무 길어(" + std::to_string(limits_.maxLineBytes >> 20) +
                   "MB 초과) 읽기를 멈췄습니다: " + file_.string());
  }

  // The first two lines decide the delimiter and whether line ends are CR LF.
  void DetectFormat() {
    // Line ends are looked for once each, relative to pos_ (Fill moves the
    // buffer): a first line of hundreds of megabytes is scanned once, not
    // again after every piece read.
    constexpr std::size_t npos = std::string::npos;
    std::size_t lf1 = npos, lf2 = npos, scanned = 0;
    for (;;) {
      const std::string_view rest(buf_.data() + pos_, buf_.size() - pos_);
      while (lf2 == npos) {
        const std::size_t lf = rest.find('\n', scanned);
        scanned = lf == npos ? rest.size() : lf + 1;
        if (lf == npos) break;
        (lf1 == npos ? lf1 : lf2) = lf;
      }
      if (lf2 != npos || eof_) break;
      if (rest.size() > 2 * limits_.maxLineBytes) TooLong();
      Fill();
    }
    const std::string_view rest(buf_.data() + pos_, buf_.size() - pos_);
    auto line = [&](std::size_t from, std::size_t lf) {
      std::string_view v = rest.substr(from, lf == npos ? npos : lf - from);
      if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
      return v;
    };
    const std::string_view l1 = line(0, lf1);
    const std::string_view l2 = lf1 == npos ? std::string_view() : line(lf1 + 1, lf2);
    delim_ = DetectDelimiter(l1, l2);
    // A file whose lines end in CR LF shows one early; a bare LF can then
    // only be part of a cell.
    crlf_ = buf_.find("\r\n", pos_) != std::string::npos;
  }

  // Scans [scanned_, lf) of the current line for quote state; true when the
  // LF at lf lies inside an open quoted field.
  bool InsideQuotes(std::size_t lineStart, std::size_t lf) {
    for (std::size_t i = lineStart + scanned_; i < lf; ++i) {
      const char c = buf_[i];
      if (inQuote_) {
        if (c == '"') {
          if (i + 1 < lf && buf_[i + 1] == '"') {
            ++i;
          } else {
            inQuote_ = false;
          }
        }
      } else if (delim_ && c == delim_) {
        fieldStart_ = true;
      } else {
        if (c == '"' && fieldStart_) inQuote_ = true;
        fieldStart_ = false;
      }
    }
    scanned_ = lf + 1 - lineStart;
    return inQuote_;
  }

  // Lines are found here in file order and handed on in batches; each batch
  // is turned into rows by whichever thread is free, and rows go into the
  // grid in file order. An error ends the reading where the one-thread
  // reading would have ended it: the rows before the first failing line
  // are kept, and that line's error is the one told.
  void ReadLines() {
    HelperStop stop{*this};
    try {
      DelimitLines();
    } catch (...) {
      // The lines before the failing one were read: they go in first, and
      // an error among them comes first in the file.
      const std::exception_ptr error = std::current_exception();
      Drain();
      std::rethrow_exception(error);
    }
    Drain();
  }

  void DelimitLines() {
    Fill();
    if (bom_ && buf_.compare(0, 3, text::kUtf8Bom) == 0) pos_ = 3;
    DetectFormat();
    std::size_t searchFrom = pos_;
    scanned_ = 0, inQuote_ = false, fieldStart_ = true;
    for (;;) {
      const void* hit = std::memchr(buf_.data() + searchFrom, '\n', buf_.size() - searchFrom);
      if (!hit) {
        if (buf_.size() - pos_ > limits_.maxLineBytes) TooLong();
        const std::size_t offset = searchFrom - pos_;
        if (!Fill()) {
          if (pos_ < buf_.size()) TakeLine(buf_.size(), buf_.size());
          return;
        }
        searchFrom = pos_ + offset;
        continue;
      }
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - buf_.data());
      if (lf - pos_ > limits_.maxLineBytes) TooLong();
      // In a file with CR LF line ends a bare LF inside a quoted field is
      // part of the cell (the writer puts line breaks of quoted cells so).
      if (crlf_ && (lf == pos_ || buf_[lf - 1] != '\r') &&
          std::memchr(buf_.data() + pos_, '"', lf - pos_) != nullptr && InsideQuotes(pos_, lf)) {
        searchFrom = lf + 1;
        continue;
      }
      TakeLine(lf, lf + 1);
      searchFrom = pos_;
    }
  }

  [[noreturn]] void TooManyColumns() const {
    throw CsvError("열이 너무 많아(" + std::to_string(limits_.maxColumns) + "열 초과) 읽기를 멈췄습니다: " +
                   file_.string());
  }

  void AppendDecoded(std::string& out, std::string_view bytes) const {
    if (utf8_) {
      text::AppendUtf8Sanitized(out, bytes);
    } else {
      text::AppendCp949AsUtf8(out, bytes);
    }
  }

  // Decoding a line whole equals decoding its fields one by one: the bytes
  // that split it (delimiters, quotes, line breaks) are ASCII below 0x41,
  // never part of a CP949 or UTF-8 sequence. Only a quote the splitter drops
  // (a lone one inside an unquoted field) joins the bytes on either side,
  // which may then form one character; a line where a quote stands between
  // a byte above ASCII and one that could continue it is decoded per field.
  static bool QuoteMayJoin(std::string_view line) {
    for (std::size_t q = line.find('"', 1); q != std::string_view::npos && q + 1 < line.size();
         q = line.find('"', q + 1)) {
      if (static_cast<unsigned char>(line[q - 1]) >= 0x80 && static_cast<unsigned char>(line[q + 1]) >= 0x41)
        return true;
    }
    return false;
  }

  // The line [pos_, end) becomes the next row; next is where the one after starts.
  void TakeLine(std::size_t end, std::size_t next) {
    std::string_view line(buf_.data() + pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const long long lineNumber = physicalLine_;
    if (scanned_ > 0) {
      // A row that ran over line ends inside quotes: a quote still open at
      // its end was never closed, and everything after it became one cell.
      const std::size_t lineEnd = pos_ + line.size();
      const long long breaks = std::count(buf_.data() + pos_, buf_.data() + lineEnd, '\n');
      if (InsideQuotes(pos_, lineEnd) && report_.warnings.size() < kMostWarnings)
        report_.warnings.push_back("따옴표가 닫히지 않았습니다: " + std::to_string(lineNumber) + "번째 줄의 따옴표부터 " +
                                   std::to_string(lineNumber + breaks) + "번째 줄까지 한 칸으로 읽었습니다. (" +
                                   file_.filename().string() + ")");
      physicalLine_ += breaks;
    }
    ++physicalLine_;
    pos_ = next;
    scanned_ = 0, inQuote_ = false, fieldStart_ = true;
    if (delimited_ >= limits_.maxRows)
      throw CsvError("행이 너무 많아(" + std::to_string(limits_.maxRows) + "행 초과) 읽기를 멈췄습니다: " +
                     file_.string());
    ++delimited_;
    if (line.size() > kWholeLineBytes) {
      // A long line (it may be hundreds of megabytes) is not copied into a
      // batch: the rows before it go in, then it is made here from the
      // buffer.
      Submit();
      InstallFinished(true);
      Batch one;
      one.rows.resize(1);
      one.fields.resize(1);
      MakeRow(line, lineNumber, one, scratch_, one.rows[0], one.fields[0]);
      StoreRow(lines_++, std::move(one.rows[0]), one.fields[0]);
      nulCount_ += one.nulCount;
      if (firstNulLine_ == 0) firstNulLine_ = one.firstNulLine;
      return;
    }
    Batch& batch = *current_;
    batch.bytes.append(line);
    batch.ends.push_back(static_cast<std::uint32_t>(batch.bytes.size()));
    batch.firstLines.push_back(lineNumber);
    if (batch.bytes.size() >= kBatchBytes || batch.ends.size() >= kBatchLines) Submit();
  }

  // --- rows from lines, on either thread ------------------------------------------

  // Lines handed on together, and the rows made of them.
  struct Batch {
    std::string bytes;                     // the lines back to back, without their ends
    std::vector<std::size_t> ends;         // where each line ends in bytes
    std::vector<long long> firstLines;     // the file's line where each starts
    std::vector<SheetGrid::RowData> rows;  // trailing empty cells already left off
    std::vector<int> fields;               // fields of each line, empty ones included
    std::size_t made = 0;                  // rows made; fewer than lines after an error
    std::exception_ptr error;              // what stopped the line after the last made row
    long long nulCount = 0, firstNulLine = 0;
    bool finished = false;                 // guarded by mutex_ while a helper runs
  };

  // What one thread needs for splitting lines of its own.
  struct Scratch {
    std::string lineText;  // the line in UTF-8
    std::string rowText;
    std::vector<std::uint32_t> rowEnds;
    std::string split;
    std::string withoutNuls;
  };

  void MakeRows(Batch& batch, Scratch& s) const {
    try {
      const std::size_t n = batch.ends.size();
      batch.rows.resize(n);
      batch.fields.resize(n);
      std::size_t from = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::string_view line(batch.bytes.data() + from, batch.ends[i] - from);
        from = batch.ends[i];
        MakeRow(line, batch.firstLines[i], batch, s, batch.rows[i], batch.fields[i]);
        batch.made = i + 1;
      }
    } catch (...) {
      batch.error = std::current_exception();
    }
    // The lines' bytes are not needed any more: memory goes back now, not
    // when the rows are in the grid.
    std::string().swap(batch.bytes);
  }

  void MakeRow(std::string_view line, long long lineNumber, Batch& batch, Scratch& s, SheetGrid::RowData& row,
               int& fields) const {
    std::string& rowText = s.rowText;
    std::vector<std::uint32_t>& rowEnds = s.rowEnds;
    rowText.clear();
    rowEnds.clear();
    // NUL bytes are no text: they are dropped, and the first line that had
    // one is named.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr) {
      s.withoutNuls.clear();
      for (char c : line) {
        if (c == '\0') {
          ++batch.nulCount;
        } else {
          s.withoutNuls.push_back(c);
        }
      }
      if (batch.firstNulLine == 0) batch.firstNulLine = lineNumber;
      line = s.withoutNuls;
    }
    // A UTF-8 file without a mark was checked whole by the sniffer; anything
    // else is decoded, the whole line at once where that gives what decoding
    // each field would (a very long line field by field, so that its text is
    // not held twice).
    const bool decode = !utf8_ || bom_;
    const bool fieldByField = decode && (line.size() > kWholeLineBytes || QuoteMayJoin(line));
    std::string_view text = line;
    if (decode && !fieldByField) {
      s.lineText.clear();
      AppendDecoded(s.lineText, line);
      text = s.lineText;
    }
    SplitLine(text, delim_, s.split, [&](std::string_view field) {
      // Checked field by field: a line of nothing but delimiters must be
      // refused before it costs memory.
      if (static_cast<int>(rowEnds.size()) >= limits_.maxColumns) TooManyColumns();
      if (fieldByField) {
        AppendDecoded(rowText, field);
      } else {
        rowText.append(field);
      }
      rowEnds.push_back(static_cast<std::uint32_t>(rowText.size()));
    });
    fields = static_cast<int>(rowEnds.size());
    SheetGrid::RowData::DropEmptyTail(rowEnds);
    row.text.assign(rowText.data(), rowEnds.empty() ? 0 : rowEnds.back());
    row.ends.assign(rowEnds.begin(), rowEnds.end());
  }

  // --- handing batches on -------------------------------------------------------------

  void Submit() {
    if (current_->ends.empty()) return;
    Batch* batch = current_.get();
    pending_.push_back(std::move(current_));
    current_ = std::make_unique<Batch>();
    if (twoThreads_ && !helper_.joinable()) StartHelper();
    if (!helper_.joinable()) {
      MakeRows(*batch, scratch_);
      batch->finished = true;
    } else {
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(batch);
      }
      wake_.notify_one();
      // The helper is behind: this thread makes rows too, so that few
      // batches wait.
      while (MakeQueuedRows(2)) {
      }
    }
    InstallFinished(false);
  }

  void StartHelper() {
    try {
      helper_ = std::thread([this] { HelperLoop(); });
    } catch (const std::system_error&) {
      twoThreads_ = false;  // no second thread to be had: all on this one
    }
  }

  void HelperLoop() {
    Scratch scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      Batch* batch = queue_.front();
      queue_.pop_front();
      lock.unlock();
      MakeRows(*batch, scratch);
      lock.lock();
      batch->finished = true;
      done_.notify_all();
    }
  }

  // Makes the rows of the first waiting batch when at least `least` wait;
  // false when none was taken.
  bool MakeQueuedRows(std::size_t least) {
    Batch* batch = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() < least) return false;
      batch = queue_.front();
      queue_.pop_front();
    }
    MakeRows(*batch, scratch_);
    std::lock_guard lock(mutex_);
    batch->finished = true;
    return true;
  }

  // Puts the rows of finished batches into the grid, in file order; with
  // wait, of every batch handed on. Throws the first error met.
  void InstallFinished(bool wait) {
    while (!pending_.empty()) {
      Batch& batch = *pending_.front();
      if (helper_.joinable()) {
        std::unique_lock lock(mutex_);
        if (!batch.finished) {
          if (!wait) return;
          lock.unlock();
          if (MakeQueuedRows(1)) continue;
          lock.lock();
          done_.wait(lock, [&] { return batch.finished; });
        }
      }
      for (std::size_t i = 0; i < batch.made; ++i) StoreRow(lines_++, std::move(batch.rows[i]), batch.fields[i]);
      nulCount_ += batch.nulCount;
      if (firstNulLine_ == 0) firstNulLine_ = batch.firstNulLine;
      if (batch.error) {
        // Later batches are dropped when the helper has stopped: it may be
        // working on one of them now.
        const std::exception_ptr error = batch.error;
        pending_.pop_front();
        failed_ = true;
        std::rethrow_exception(error);
      }
      pending_.pop_front();
    }
  }

  // The last lines handed on and every row put in the grid.
  void Drain() {
    if (failed_) return;
    Submit();
    InstallFinished(true);
  }

  // Ends the helper however the reading ends; batches it did not reach are
  // dropped.
  struct HelperStop {
    CsvLoader& loader;
    ~HelperStop() {
      if (!loader.helper_.joinable()) return;
      {
        std::lock_guard lock(loader.mutex_);
        loader.closing_ = true;
        loader.queue_.clear();
      }
      loader.wake_.notify_all();
      loader.helper_.join();
    }
  };

  void StoreRow(int r, SheetGrid::RowData&& made, int fields) {
    auto& rows = g_.rows_;
    const auto index = static_cast<std::size_t>(r);
    if (rows.size() <= index) {
      if (rows.capacity() <= index) rows.reserve(std::max<std::size_t>(index + 1000, rows.capacity() * 3 / 2));
      rows.resize(index + 1);
    }
    auto& row = rows[index];
    if (fields > g_.colCount_) g_.colCount_ = fields;
    if (row.ends.size() <= static_cast<std::size_t>(fields)) {
      row = std::move(made);
      return;
    }
    // Cells the line does not reach keep their text; the line's own empty
    // cells at its end count again before them.
    std::string& rowText = made.text;
    std::vector<std::uint32_t>& rowEnds = made.ends;
    rowEnds.resize(static_cast<std::size_t>(fields), rowEnds.empty() ? 0u : rowEnds.back());
    const std::uint32_t from = rowEnds.empty() ? 0 : row.ends[rowEnds.size() - 1];
    const auto base = static_cast<std::int64_t>(rowText.size()) - from;
    rowText.append(row.text, from, std::string::npos);
    for (std::size_t k = rowEnds.size(); k < row.ends.size(); ++k)
      rowEnds.push_back(static_cast<std::uint32_t>(row.ends[k] + base));
    SheetGrid::RowData::DropEmptyTail(rowEnds);
    row.text.assign(rowText.data(), rowEnds.empty() ? 0 : rowEnds.back());
    if (row.text.capacity() > row.text.size() + 15) row.text.shrink_to_fit();
    row.ends.assign(rowEnds.begin(), rowEnds.end());
  }

  void Finish() {
    if (nulCount_ > 0)
      report_.warnings.push_back("파일에 NUL 문자(0x00)가 " + std::to_string(nulCount_) + "개 있어 지웠습니다 (처음 " +
                                 std::to_string(firstNulLine_) + "번째 줄). (" + file_.filename().string() + ")");
    g_.SetRowCount(lines_);
    if (g_.rows_.capacity() > g_.rows_.size() + 1000) g_.rows_.shrink_to_fit();
  }

  SheetGrid& g_;
  std::filesystem::path file_;
  const CsvLimits limits_;
  int fd_ = -1;
  std::size_t chunk_ = kChunk;  // bytes asked for by one read
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool utf8_ = false;
  bool bom_ = false;
  bool crlf_ = false;
  char delim_ = 0;
  int lines_ = 0;
  // quote state of the line being delimited
  std::size_t scanned_ = 0;
  bool inQuote_ = false;
  bool fieldStart_ = true;
  int delimited_ = 0;  // lines found so far
  // batches
  static constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
  static constexpr std::size_t kBatchLines = 4096;
  bool twoThreads_ = false;
  std::unique_ptr<Batch> current_ = std::make_unique<Batch>();  // being filled
  std::deque<std::unique_ptr<Batch>> pending_;                   // handed on, rows not yet in the grid
  Scratch scratch_;                                              // this thread's
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a batch waits, or closing
  std::condition_variable done_;  // a batch finished
  std::deque<Batch*> queue_;      // waiting for a thread; guarded by mutex_
  bool closing_ = false;          // guarded by mutex_
  bool failed_ = false;           // a line of a batch could not be read
  // what the reader tells about the file
  static constexpr std::size_t kMostWarnings = 10;
  long long physicalLine_ = 1;  // the file's line where the current row starts
  long long nulCount_ = 0;
  long long firstNulLine_ = 0;

 public:
  CsvLoadReport report_;
};

CsvLoadReport SheetGrid::LoadFromCSV(const std::filesystem::path& file) { return LoadFromCSV(file, CsvLimits{}); }

CsvLoadReport SheetGrid::LoadFromCSV(const std::filesystem::path& file, const CsvLimits& limits) {
  CsvLoader loader(*this, file, limits);
  loader.Load();
  return std::move(loader.report_);
}

// --- saving -------------------------------------------------------------------------

void SheetGrid::WriteCSV(const std::function<void(std::string_view bytes)>& write,
                         const std::function<void()>& restart) const {
  std::string line, encoded;
  auto writeAll = [&](bool cp949) {
    encoded.clear();
    if (!cp949) encoded.append(text::kUtf8Bom);
    for (int r = 0; r < rowCount_; ++r) {
      line.clear();
      for (int c = 0; c < colCount_; ++c) {
        if (c > 0) line.push_back(',');
        std::string_view text = CellView(c, r);
        if (text.empty() && !attrs_.empty()) {
          if (const auto state = GetCheckBoxState(c, r)) text = *state ? "Y" : "N";
        }
        AppendCsvField(line, text);
      }
      line += "\r\n";
      if (cp949) {
        if (!text::AppendUtf8AsCp949(encoded, line)) return false;
      } else {
        encoded.append(line);
      }
      if (encoded.size() >= (1 << 20)) {
        write(encoded);
        encoded.clear();
      }
    }
    write(encoded);
    return true;
  };
  // CP949 as other installations expect; a text it cannot hold makes the
  // whole file UTF-8 with a byte-order mark, so nothing is lost.
  if (!writeAll(true)) {
    restart();
    writeAll(false);
  }
}

void SheetGrid::SaveToCSV(const std::filesystem::path& file) const {
  text::AtomicFile out(file);
  WriteCSV([&out](std::string_view bytes) { out.Write(bytes); }, [&out] { out.Rewind(); });
  out.Commit();
}

}  // namespace kestrova::grid
