#include "workbook/zip_xml.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "text/strings.h"
#include "workbook/number_format.h"

namespace kestrova::workbook::zipxml {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// One part, inflated piece by piece, with the size and ratio checks that stop
// a decompression bomb before it costs much.
class PartStream {
 public:
  PartStream(Archive& archive, const std::string& part) : archive_(archive), part_(part) {
    const zip_int64_t index = archive.Locate(part);
    if (index < 0) Fail("필요한 부분 " + Quoted(part) + "이(가) 파일에 없습니다");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.Handle(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
      Fail("압축 목록이 손상되었습니다 (" + part + ")");
    if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) compressed_ = st.comp_size;
    archive.CountCompressed(compressed_);
    if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > archive.Limits().maxPartBytes) TooLarge();
    file_ = zip_fopen_index(archive.Handle(), static_cast<zip_uint64_t>(index), 0);
    if (file_ == nullptr) {
      const int code = zip_error_code_zip(zip_get_error(archive.Handle()));
      if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
        Fail("암호가 걸린 부분이 있습니다 (" + part + ")");
      if (code == ZIP_ER_COMPNOTSUPP) Fail("지원하지 않는 압축 방식입니다 (" + part + ")");
      Fail("압축된 부분을 열 수 없습니다 (" + part + ")");
    }
  }
  ~PartStream() {
    if (file_ != nullptr) zip_fclose(file_);
  }
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  std::uint64_t Compressed() const { return compressed_; }

  // Up to cap inflated bytes into buf; 0 at the end of the part.
  std::size_t Read(char* buf, std::size_t cap) {
    const zip_int64_t n = zip_fread(file_, buf, cap);
    if (n < 0) Fail("압축된 데이터가 손상되었거나 잘렸습니다 (" + part_ + ")");
    const auto got = static_cast<std::uint64_t>(n);
    read_ += got;
    const XlsxLimits& lim = archive_.Limits();
    if (read_ > lim.maxPartBytes) TooLarge();
    if (read_ > lim.ratioCheckFrom && Archive::RatioAbove(read_, compressed_, lim.maxRatio))
      Fail("압축률이 비정상적으로 높은 부분이 있습니다 (" + part_ + ", " + Archive::RatioText(lim.maxRatio) +
           " 초과; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
    archive_.Count(got);
    return static_cast<std::size_t>(n);
  }

 private:
  [[noreturn]] void TooLarge() const {
    Fail("압축을 풀면 지나치게 커지는 부분이 있습니다 (" + part_ + ", 최대 " +
         std::to_string(archive_.Limits().maxPartBytes) + "바이트; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
  }

  Archive& archive_;
  std::string part_;
  zip_file_t* file_ = nullptr;
  std::uint64_t compressed_ = 0;
  std::uint64_t read_ = 0;
};

class Recorder;

struct ParseState {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  Recorder* recorder = nullptr;  // instead of the handler, on the parser thread
  int depth = 0;
  int maxDepth = 0;
  bool stopped = false;
  std::string failure;
  std::exception_ptr error;

  void Stop(std::string why) {
    if (!stopped) failure = std::move(why);
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
  void Stop(std::exception_ptr e) {
    if (!stopped) error = e;
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

// Exceptions must not cross expat's C frames: handlers catch them here and
// the parse loop throws them again.
template <typename F>
void Guarded(ParseState* st, F&& f) {
  try {
    f();
  } catch (...) {
    st->Stop(std::current_exception());
  }
}

// One element deeper; false (the parse stopped) past the depth limit.
bool Enter(ParseState* st) {
  if (st->stopped) return false;
  if (++st->depth > st->maxDepth) {
    st->Stop(std::string("XML이 지나치게 깊게 중첩되어 있습니다"));
    return false;
  }
  return true;
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ParseState*>(data);
  if (Enter(st)) Guarded(st, [&] { st->handler->Start(LocalName(name), atts); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped) return;
  --st->depth;
  Guarded(st, [&] { st->handler->End(LocalName(name)); });
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped || !st->handler->wantText) return;
  Guarded(st, [&] { st->handler->Text(std::string_view(s, static_cast<std::size_t>(len))); });
}

// Workbook parts never declare a DTD; refusing one removes entity expansion
// (the "billion laughs") and external entities altogether.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<ParseState*>(data)->Stop(std::string("허용되지 않는 문서 형식 선언(DTD)이 있습니다"));
}

void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
  static_cast<ParseState*>(data)->Stop(std::string("허용되지 않는 엔터티 선언이 있습니다"));
}

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// --- reading a part on two threads ---------------------------------------------------
//
// The calling thread inflates the part and runs the handler; a second thread
// runs expat, whose callbacks only record what they are given. Inflated
// pieces go one way and recorded events the other, each through a ring of a
// few fixed buffers. Whatever fails first in the file's order is what is
// reported: an inflation error travels behind the pieces read before it, a
// parse error behind the events before it, and a handler error stops both.

// A buffer of a ring: inflated bytes, or recorded events.
struct Slot {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0, size = 0;

  void Reserve(std::size_t n) {
    if (n <= capacity) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (size > 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = n;
  }
};

// A few slots passed from one thread to the other in order; `count` full
// ones from `head` on. Only the pipeline's lock guards head, count, ended and
// error; a slot's bytes belong to the side that holds it.
struct Ring {
  static constexpr std::size_t kSlots = 4;
  std::array<Slot, kSlots> slots;
  std::size_t head = 0, count = 0;
  bool ended = false;        // no more slots will come
  std::exception_ptr error;  // why, when it ended early

  explicit Ring(std::size_t bytes) {
    for (Slot& s : slots) s.Reserve(bytes);
  }
  bool Full() const { return count == kSlots; }
  Slot& Front() { return slots[head]; }
  Slot& Back() { return slots[(head + count) % kSlots]; }
  void Pop() {
    head = (head + 1) % kSlots;
    --count;
  }
};

// Thrown on the parser thread when the calling thread has stopped.
struct Cancelled {};

class Pipeline;

// What the parser thread's callbacks make of expat's reports: events in the
// events ring, replayed on the calling thread. Kinds: 'S' element name, then
// attribute name/value pairs, each string ended by a NUL, then a NUL; 'E'
// (the name is the one its start gave); 'T' 32-bit length and the text.
// Names go as expat gives them: the calling thread strips prefixes.
class Recorder {
 public:
  explicit Recorder(Pipeline& pipe) : pipe_(pipe) {}
  void Start(const XML_Char* name, const XML_Char** atts) {
    if (!TryStart(name, atts)) SlowStart(name, atts);
  }
  void End() { *Room(1) = 'E'; }
  void Text(const XML_Char* s, int len) {
    const auto n = static_cast<std::uint32_t>(len);
    char* at = Room(1 + sizeof n + n);
    *at++ = 'T';
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + sizeof n, s, n);
  }
  // Hands the slot being filled over to the calling thread.
  void Flush();

 private:
  // Copies a NUL-ended string up to `end`; null when it does not fit.
  static char* Copy(char* at, const char* end, const char* s) {
    while (at < end) {
      if ((*at++ = *s++) == '\0') return at;
    }
    return nullptr;
  }
  // The usual case: the whole tag fits in what is left of the slot.
  bool TryStart(const XML_Char* name, const XML_Char** atts) {
    if (slot_ == nullptr || slot_->size == slot_->capacity) return false;
    char* at = slot_->data.get() + slot_->size;
    const char* const end = slot_->data.get() + slot_->capacity;
    *at++ = 'S';
    if ((at = Copy(at, end, name)) == nullptr) return false;
    for (const XML_Char** a = atts; *a != nullptr; ++a)
      if ((at = Copy(at, end, *a)) == nullptr) return false;
    if (at == end) return false;
    *at++ = '\0';
    slot_->size = static_cast<std::size_t>(at - slot_->data.get());
    return true;
  }
  void SlowStart(const XML_Char* name, const XML_Char** atts) {
    std::size_t n = 1 + std::strlen(name) + 1 + 1;
    for (const XML_Char** a = atts; *a != nullptr; ++a) n += std::strlen(*a) + 1;
    char* at = Room(n);
    *at++ = 'S';
    at = ::stpcpy(at, name) + 1;
    for (const XML_Char** a = atts; *a != nullptr; ++a) at = ::stpcpy(at, *a) + 1;
    *at = '\0';
  }
  char* Room(std::size_t n);

  Pipeline& pipe_;
  Slot* slot_ = nullptr;  // the events slot being filled
};

// The parser thread's callbacks: the same checks as OnStart and the others,
// the handler's part left to the calling thread.
void XMLCALL RecordStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ParseState*>(data);
  if (Enter(st)) Guarded(st, [&] { st->recorder->Start(name, atts); });
}

void XMLCALL RecordEnd(void* data, const XML_Char*) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped) return;
  --st->depth;
  Guarded(st, [&] { st->recorder->End(); });
}

void XMLCALL RecordText(void* data, const XML_Char* s, int len) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped) return;
  Guarded(st, [&] { st->recorder->Text(s, len); });
}

// One part's expat parser, fed piece by piece, with its bounds.
class Feeder {
 public:
  // Callbacks go to the handler, or with a recorder to the recorder.
  Feeder(const Archive& archive, const std::string& part, XmlHandler& handler, Recorder* recorder = nullptr)
      : part_(part), maxHeld_(archive.Limits().maxTokenBytes), chunk_(ChunkFor(archive.Limits())) {
    parser_.reset(XML_ParserCreate(nullptr));
    if (!parser_) Fail("메모리가 부족합니다");
    XML_Parser p = parser_.get();
    st_.parser = p;
    st_.handler = &handler;
    st_.maxDepth = archive.Limits().maxDepth;
    XML_SetUserData(p, &st_);
    st_.recorder = recorder;
    if (recorder != nullptr) {
      XML_SetElementHandler(p, RecordStart, RecordEnd);
      XML_SetCharacterDataHandler(p, RecordText);
    } else {
      XML_SetElementHandler(p, OnStart, OnEnd);
      XML_SetCharacterDataHandler(p, OnText);
    }
    XML_SetStartDoctypeDeclHandler(p, OnDoctype);
    XML_SetEntityDeclHandler(p, OnEntityDecl);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef XML_DTD  // refused above anyway; the library's own guard as a second line
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 20.0f);
#endif
  }

  // The parser reads an unfinished tag again from its start with every new
  // piece of input, so a tag (or comment) spanning many pieces would cost
  // their square: what it holds unread is bounded instead. Between pieces
  // its position is just past the last thing it read whole. With pieces no
  // larger than that bound, a token of more than twice the bound is caught
  // wherever it lies.
  static std::size_t ChunkFor(const XlsxLimits& limits) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(limits.maxTokenBytes, 4096, kChunk));
  }
  std::size_t Chunk() const { return chunk_; }

  // Where the next piece (up to Chunk() bytes) goes.
  char* Buffer() {
    auto* buf = static_cast<char*>(XML_GetBuffer(parser_.get(), static_cast<int>(Chunk())));
    if (buf == nullptr) Fail("메모리가 부족합니다");
    return buf;
  }

  // Parses the n bytes put into Buffer(); n == 0 ends the part.
  void Parse(std::size_t n) {
    XML_Parser p = parser_.get();
    fed_ += n;
    if (XML_ParseBuffer(p, static_cast<int>(n), n == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      if (st_.error) std::rethrow_exception(st_.error);
      if (!st_.failure.empty()) Fail(Quoted(part_) + ": " + st_.failure);
      Fail(Quoted(part_) + "의 XML이 올바르지 않습니다 (" + std::to_string(XML_GetCurrentLineNumber(p)) + "행 " +
           std::to_string(XML_GetCurrentColumnNumber(p) + 1) + "열)");
    }
    if (const XML_Index at = XML_GetCurrentByteIndex(p); at >= 0 && fed_ - static_cast<std::uint64_t>(at) > maxHeld_)
      Fail(Quoted(part_) + "에 지나치게 긴 태그나 주석이 있습니다 (최대 " + std::to_string(maxHeld_) + "바이트)");
  }

 private:
  std::string part_;
  std::uint64_t maxHeld_;
  std::size_t chunk_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  ParseState st_;
  std::uint64_t fed_ = 0;
};

class Pipeline {
 public:
  static constexpr std::size_t kEventBytes = 256 * 1024;

  explicit Pipeline(std::size_t chunk) : chunk_(chunk), bytes_(chunk), events_(kEventBytes) {}

  // --- the calling thread --------------------------------------------------------
  // Inflates while there is room, replays events as they come, until the
  // parser thread has ended; then throws what ended it, if anything.
  void Run(PartStream& in, XmlHandler& handler) {
    bool inflating = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (events_.count > 0) {
        Slot& s = events_.Front();
        lock.unlock();
        Replay(s, handler);
        lock.lock();
        events_.Pop();
        changed_.notify_all();
      } else if (events_.ended) {
        break;
      } else if (inflating && !bytes_.Full()) {
        Slot& s = bytes_.Back();
        lock.unlock();
        std::exception_ptr failed;
        try {
          s.size = in.Read(s.data.get(), chunk_);
        } catch (...) {
          failed = std::current_exception();
        }
        lock.lock();
        if (failed) {
          bytes_.ended = true;
          bytes_.error = failed;
        } else {
          ++bytes_.count;
        }
        inflating = !failed && s.size > 0;
        changed_.notify_all();
      } else {
        changed_.wait(lock);
      }
    }
    if (events_.error) std::rethrow_exception(events_.error);
  }

  // Stops the parser thread wherever it waits.
  void Cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

  // --- the parser thread ---------------------------------------------------------
  void Parse(Feeder& feeder, Recorder& recorder) {
    try {
      for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || bytes_.count > 0 || bytes_.ended; });
        if (cancelled_) return;
        if (bytes_.count == 0) {  // inflation failed: what came before it is parsed
          const std::exception_ptr why = bytes_.error;
          lock.unlock();
          End(recorder, why);
          return;
        }
        Slot& s = bytes_.Front();
        lock.unlock();
        const std::size_t n = s.size;
        char* into = feeder.Buffer();
        if (n > 0) std::memcpy(into, s.data.get(), n);
        lock.lock();
        bytes_.Pop();
        changed_.notify_all();
        lock.unlock();
        feeder.Parse(n);
        if (n == 0) {
          End(recorder, nullptr);
          return;
        }
      }
    } catch (const Cancelled&) {
    } catch (...) {
      End(recorder, std::current_exception());
    }
  }

  // An empty events slot, waited for (throws Cancelled when the calling
  // thread has stopped).
  Slot& TakeEvents() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || !events_.Full(); });
    if (cancelled_) throw Cancelled{};
    Slot& s = events_.Back();
    s.size = 0;
    return s;
  }
  void GiveEvents() {
    const std::lock_guard lock(mutex_);
    ++events_.count;
    changed_.notify_all();
  }

 private:
  friend class Recorder;

  // The last events, then the end (with its reason).
  void End(Recorder& recorder, std::exception_ptr why) {
    try {
      recorder.Flush();
    } catch (const Cancelled&) {
      return;
    } catch (...) {
      if (!why) why = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    events_.ended = true;
    events_.error = why;
    changed_.notify_all();
  }

  void Replay(const Slot& s, XmlHandler& handler) {
    const char* p = s.data.get();
    const char* const end = p + s.size;
    while (p < end) {
      const char kind = *p++;
      if (kind == 'S') {
        const char* name = p;
        p += std::strlen(p) + 1;
        atts_.clear();
        while (*p != '\0') {
          atts_.push_back(p);
          p += std::strlen(p) + 1;
        }
        ++p;
        atts_.push_back(nullptr);
        const std::string_view local = LocalName(name);
        if (open_.size() <= depth_) open_.emplace_back();
        open_[depth_++].assign(local);
        handler.Start(local, atts_.data());
      } else if (kind == 'E') {
        handler.End(open_[--depth_]);
      } else {
        std::uint32_t n = 0;
        std::memcpy(&n, p, sizeof n);
        p += sizeof n;
        if (handler.wantText) handler.Text(std::string_view(p, n));
        p += n;
      }
    }
  }

  std::size_t chunk_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  Ring bytes_;   // inflated pieces, to the parser thread
  Ring events_;  // recorded events, back
  std::vector<const XML_Char*> atts_;
  std::vector<std::string> open_;  // local names of the open elements, for their ends
  std::size_t depth_ = 0;
};

char* Recorder::Room(std::size_t n) {
  if (slot_ != nullptr && slot_->size + n > slot_->capacity && slot_->size > 0) Flush();
  if (slot_ == nullptr) slot_ = &pipe_.TakeEvents();
  slot_->Reserve(n);  // an event larger than a slot (a long tag) grows it
  char* at = slot_->data.get() + slot_->size;
  slot_->size += n;
  return at;
}

void Recorder::Flush() {
  if (slot_ == nullptr || slot_->size == 0) return;
  slot_ = nullptr;
  pipe_.GiveEvents();
}

void ParseOnOneThread(PartStream& in, Feeder& feeder) {
  for (;;) {
    const std::size_t n = in.Read(feeder.Buffer(), feeder.Chunk());
    feeder.Parse(n);
    if (n == 0) break;
  }
}

}  // namespace

void ParsePart(Archive& archive, const std::string& part, XmlHandler& handler) {
  PartStream in(archive, part);
  const XlsxThreads& threads = archive.Threads();
  if (!threads.two || in.Compressed() < threads.fromCompressedBytes) {
    Feeder feeder(archive, part, handler);
    ParseOnOneThread(in, feeder);
    return;
  }
  Pipeline pipe(Feeder::ChunkFor(archive.Limits()));
  Recorder recorder(pipe);
  Feeder feeder(archive, part, handler, &recorder);
  std::thread parser;
  try {
    parser = std::thread([&] { pipe.Parse(feeder, recorder); });
  } catch (const std::system_error&) {  // no thread to be had: all on this one
    Feeder alone(archive, part, handler);
    ParseOnOneThread(in, alone);
    return;
  }
  // However Run ends (a handler's exception too), the parser thread is
  // stopped and joined before anything it uses goes away.
  struct Join {
    Pipeline& pipe;
    std::thread& thread;
    ~Join() {
      pipe.Cancel();
      thread.join();
    }
  } join{pipe, parser};
  pipe.Run(in, handler);
}

void Fail(const std::string& reason) { throw WorkbookError("엑셀 파일을 읽을 수 없습니다: " + reason); }

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// An XML boolean as writers spell it: blanks around it are allowed (the
// schema collapses them) and some writers capitalise it ("True"). Lost flags
// are not harmless: a 1904-system workbook read as a 1900 one shows every
// date four years and a day early.
std::string_view BooleanText(const char* v) { return text::Trim(v == nullptr ? std::string_view() : std::string_view(v)); }

using text::EqualsNoCase;

bool Truthy(const char* v) {
  const std::string_view s = BooleanText(v);
  return s == "1" || EqualsNoCase(s, "true");
}
// "2023-03-15", "2023-03-15T10:30:00(.000)(Z)", "10:30:00" -> serial number.
bool ParseIsoDate(std::string_view s, bool date1904, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  auto num = [&](std::size_t at, std::size_t len, int& out) {
    if (at + len > s.size()) return false;
    out = 0;
    for (std::size_t k = at; k < at + len; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      out = out * 10 + (s[k] - '0');
    }
    return true;
  };
  std::size_t i = 0;
  bool hasDate = false;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    hasDate = true;
    i = 10;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) ++i;
  }
  if (i < s.size() && s[i] != 'Z' && s[i] != '+' && s[i] != '-') {
    if (!num(i, 2, h) || i + 2 >= s.size() || s[i + 2] != ':' || !num(i + 3, 2, mi)) return false;
    i += 5;
    if (i < s.size() && s[i] == ':') {
      std::size_t j = i + 1;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
      if (!ParseNumber(s.substr(i + 1, j - i - 1), sec)) return false;
      i = j;
    }
  }
  if (!hasDate && i == 0) return false;
  const double fraction = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
  serial = hasDate ? DateSerial(y, mo, d, fraction, date1904) : fraction;
  return true;
}

namespace {

// Of merged ranges that overlap (a damaged file), the one starting higher up
// is kept. Per column the lowest row covered so far is kept in a segment
// tree with range-max update and query, so a file with many ranges costs
// n log n.
class ColumnCover {
 public:
  ColumnCover() : max_(4 * kMaxCols, -1), tag_(4 * kMaxCols, -1) {}
  int Query(int l, int r) const { return Query(1, 0, kMaxCols - 1, l, r); }
  void Raise(int l, int r, int v) { Raise(1, 0, kMaxCols - 1, l, r, v); }

 private:
  int Query(int node, int lo, int hi, int l, int r) const {
    if (r < lo || hi < l) return -1;
    if (l <= lo && hi <= r) return max_[static_cast<std::size_t>(node)];
    const int mid = (lo + hi) / 2;
    return std::max(
        {tag_[static_cast<std::size_t>(node)], Query(2 * node, lo, mid, l, r), Query(2 * node + 1, mid + 1, hi, l, r)});
  }
  void Raise(int node, int lo, int hi, int l, int r, int v) {
    if (r < lo || hi < l) return;
    auto& mx = max_[static_cast<std::size_t>(node)];
    mx = std::max(mx, v);
    if (l <= lo && hi <= r) {
      auto& tg = tag_[static_cast<std::size_t>(node)];
      tg = std::max(tg, v);
      return;
    }
    const int mid = (lo + hi) / 2;
    Raise(2 * node, lo, mid, l, r, v);
    Raise(2 * node + 1, mid + 1, hi, l, r, v);
  }
  std::vector<int> max_, tag_;
};

}  // namespace

std::vector<Range> WithoutOverlaps(std::vector<Range> merges) {
  if (merges.size() < 2) return merges;
  std::vector<std::size_t> order(merges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return merges[a].firstRow < merges[b].firstRow; });
  ColumnCover cover;
  std::vector<bool> keep(merges.size(), false);
  for (std::size_t i : order) {
    const Range& m = merges[i];
    if (cover.Query(m.firstCol, m.lastCol) >= m.firstRow) continue;
    cover.Raise(m.firstCol, m.lastCol, m.lastRow);
    keep[i] = true;
  }
  std::vector<Range> out;
  for (std::size_t i = 0; i < merges.size(); ++i)
    if (keep[i]) out.push_back(merges[i]);
  return out;
}

}  // namespace kestrova::workbook::zipxml
