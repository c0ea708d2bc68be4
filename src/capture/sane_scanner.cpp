/*
 * Drives SANE scanners behind the Scanner interface. A shared SaneSession keeps the library
 * initialised while any user exists. SaneScanner opens a device (the first found when no name is
 * given), lists and sets its options, and finds a duplex setting. ScanPage reads each frame in
 * chunks into memory and assembles one frame, or three single-colour frames, into a QImage stamped
 * with the device's resolution. The cancel flag is checked between reads; Stop and EndBatch cancel
 * the acquisition, and Close releases the handle.
 */
#include "capture/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

#include "text/strings.h"

namespace kestrova::capture {
namespace {

// A page larger than this is no document page (A4 at 600 dpi in 48-bit
// colour is 210 MB); a device that claims more is refused before we run out
// of memory.
constexpr std::size_t kMaxPageBytes = std::size_t{1} << 30;
// Each sane_read asks for up to 256 KiB, which is then appended to the frame's bytes.
constexpr std::size_t kReadChunk = 256 * 1024;

// SANE is one library state per process: started by the first user, stopped
// after the last.
class SaneSession {
 public:
  SaneSession() {
    const std::lock_guard lock(Mutex());
    // Only the first user calls sane_init. A failed init leaves Started false, and Ok reports that
    // to every user until the count drops back to zero.
    if (Users()++ == 0) Started() = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD;
  }
  ~SaneSession() {
    const std::lock_guard lock(Mutex());
    // sane_exit runs only when the last user goes, and only if init succeeded.
    if (--Users() == 0 && Started()) {
      sane_exit();
      Started() = false;
    }
  }
  SaneSession(const SaneSession&) = delete;
  SaneSession& operator=(const SaneSession&) = delete;

  bool Ok() const {
    const std::lock_guard lock(Mutex());
    return Started();
  }

 private:
  // Function-local statics exist on first use, whatever order static objects are initialised in.
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static int& Users() {
    static int n = 0;
    return n;
  }
  static bool& Started() {
    static bool started = false;
    return started;
  }
};

ScanStatus FromSane(SANE_Status s) {
  switch (s) {
    case SANE_STATUS_GOOD: return ScanStatus::Good;
    case SANE_STATUS_NO_DOCS: return ScanStatus::NoDocuments;
    case SANE_STATUS_CANCELLED: return ScanStatus::Cancelled;
    case SANE_STATUS_JAMMED: return ScanStatus::Jammed;
    case SANE_STATUS_COVER_OPEN: return ScanStatus::CoverOpen;
    case SANE_STATUS_DEVICE_BUSY: return ScanStatus::DeviceBusy;
    case SANE_STATUS_IO_ERROR: return ScanStatus::IoError;
    case SANE_STATUS_NO_MEM: return ScanStatus::NoMemory;
    case SANE_STATUS_ACCESS_DENIED: return ScanStatus::AccessDenied;
    case SANE_STATUS_INVAL: return ScanStatus::Invalid;
    case SANE_STATUS_UNSUPPORTED: return ScanStatus::Unsupported;
    default: return ScanStatus::Failed;
  }
}

std::vector<ScannerDevice> Devices() {
  std::vector<ScannerDevice> devices;
  const SANE_Device** list = nullptr;
  // SANE_FALSE asks for network devices as well as local ones.
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr) return devices;
  for (int i = 0; list[i] != nullptr; ++i) {
    const SANE_Device* d = list[i];
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    std::string label = text(d->vendor);
    // Vendor "V", model "M" and type "sheetfed scanner" give "V M (sheetfed scanner)". An empty
    // label falls back to the device name.
    if (d->model && *d->model) label += (label.empty() ? "" : " ") + text(d->model);
    if (d->type && *d->type) label += " (" + text(d->type) + ")";
    devices.push_back({text(d->name), label.empty() ? text(d->name) : label});
  }
  return devices;
}

bool HasWordNoCase(std::string_view text, std::string_view word) {
  // Only the text is lowered, so the word must be passed in lower case.
  return text::Contains(text::AsciiLower(text), word);
}

bool IsFeederSource(std::string_view source) {
  for (std::string_view word : {"adf", "feeder", "automatic", "duplex", "sheet"})
    if (HasWordNoCase(source, word)) return true;
  return false;
}

std::string NumberText(double v) {
  // Whole numbers below 1e15 print without a decimal point, so 300.0 gives "300". Others use six
  // significant digits, so 0.12345678 gives "0.123457".
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::ostringstream out;
  out.precision(6);
  out << v;
  return out.str();
}

bool ParseNumber(std::string_view text, double& v) {
  const std::string s(text::Trim(text));
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // The whole trimmed text must be consumed, so "300dpi" fails. NaN and infinity are refused.
  return end == s.c_str() + s.size() && std::isfinite(v);
}

const char* UnitText(SANE_Unit unit) {
  switch (unit) {
    case SANE_UNIT_PIXEL: return "px";
    case SANE_UNIT_BIT: return "bit";
    case SANE_UNIT_MM: return "mm";
    case SANE_UNIT_DPI: return "dpi";
    case SANE_UNIT_PERCENT: return "%";
    case SANE_UNIT_MICROSECOND: return "us";
    default: return "";
  }
}

// One frame as SANE sent it.
struct Frame {
  SANE_Parameters params{};
  std::vector<std::uint8_t> bytes;
  int Lines() const {
    // Only complete lines count, capped by the declared line count when there is one. With
    // bytes_per_line 100 and 250 bytes, Lines is 2.
    const auto full = bytes.size() / static_cast<std::size_t>(params.bytes_per_line);
    return params.lines > 0 ? std::min(params.lines, static_cast<int>(full)) : static_cast<int>(full);
  }
};

// Sample x of a line in 1, 8 or 16 bits, as 8 bits. 16-bit samples come in
// the machine's byte order; in 1-bit grey a set bit is black.
inline std::uint8_t Sample(const std::uint8_t* line, int x, int depth, bool invertBits) {
  switch (depth) {
    case 8: return line[x];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, line + 2 * x, 2);
      // Keeps the high byte, so 0xABCD becomes 0xAB.
      return static_cast<std::uint8_t>(v >> 8);
    }
    default: {
      // Pixels are packed most significant bit first. For x = 10 that is byte 1, shifted right by
      // 5.
      const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
      return (set != invertBits) ? 255 : 0;
    }
  }
}

QImage GrayImage(const Frame& f) {
  const int w = f.params.pixels_per_line, h = f.Lines();
  if (f.params.depth == 1) {
    QImage img(w, h, QImage::Format_Mono);
    if (img.isNull()) return img;
    // Index 0 is white and 1 is black, matching SANE's 1-bit grey, so rows are copied unchanged.
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Copies just the bytes that hold pixels. Both SANE's bytes_per_line and QImage's row may be
    // longer.
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
      std::memcpy(img.scanLine(y), f.bytes.data() + static_cast<std::size_t>(y) * f.params.bytes_per_line, rowBytes);
    return img;
  }
  QImage img(w, h, QImage::Format_Grayscale8);
  if (img.isNull()) return img;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = f.bytes.data() + static_cast<std::size_t>(y) * f.params.bytes_per_line;
    std::uint8_t* out = img.scanLine(y);
    if (f.params.depth == 8) {
      std::memcpy(out, line, static_cast<std::size_t>(w));
    } else {
      // Only 16-bit grey reaches this loop, since 1 and 8 bits are handled above.
      for (int x = 0; x < w; ++x) out[x] = Sample(line, x, f.params.depth, false);
    }
  }
  return img;
}

QImage RgbImage(const Frame& f) {
  const int w = f.params.pixels_per_line, h = f.Lines();
  QImage img(w, h, QImage::Format_RGB888);
  if (img.isNull()) return img;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = f.bytes.data() + static_cast<std::size_t>(y) * f.params.bytes_per_line;
    std::uint8_t* out = img.scanLine(y);
    if (f.params.depth == 8) {
      std::memcpy(out, line, static_cast<std::size_t>(w) * 3);
    } else {
      // In colour a set bit is full intensity.
      for (int x = 0; x < 3 * w; ++x) out[x] = Sample(line, x, f.params.depth, true);
    }
  }
  return img;
}

// Red, green and blue sent one after the other (three-pass devices).
QImage ThreePassImage(const std::vector<Frame>& frames) {
  const Frame* planes[3] = {nullptr, nullptr, nullptr};
  for (const Frame& f : frames) {
    // Any format other than red or green is taken as blue, and a repeated colour replaces the
    // earlier plane.
    const int i = f.params.format == SANE_FRAME_RED ? 0 : f.params.format == SANE_FRAME_GREEN ? 1 : 2;
    planes[i] = &f;
  }
  for (const Frame* p : planes)
    if (p == nullptr || p->params.pixels_per_line != frames[0].params.pixels_per_line) return {};
  const int w = frames[0].params.pixels_per_line;
  int h = planes[0]->Lines();
  // The height is that of the shortest plane.
  for (const Frame* p : planes) h = std::min(h, p->Lines());
  QImage img(w, h, QImage::Format_RGB888);
  if (img.isNull()) return img;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = img.scanLine(y);
    for (int c = 0; c < 3; ++c) {
      const Frame& f = *planes[c];
      const std::uint8_t* line = f.bytes.data() + static_cast<std::size_t>(y) * f.params.bytes_per_line;
      for (int x = 0; x < w; ++x) out[3 * x + c] = Sample(line, x, f.params.depth, true);
    }
  }
  return img;
}

QImage Assemble(const std::vector<Frame>& frames) {
  if (frames.empty()) return {};
  const Frame& f = frames.front();
  if (f.params.format == SANE_FRAME_GRAY && frames.size() == 1) return GrayImage(f);
  if (f.params.format == SANE_FRAME_RGB && frames.size() == 1) return RgbImage(f);
  // Three frames are treated as separate colour passes. Any other combination gives a null image,
  // which ScanPage reports as Invalid.
  if (frames.size() == 3) return ThreePassImage(frames);
  return {};
}

// Parameters we can turn into an image.
bool Plausible(const SANE_Parameters& p) {
  // lines may be negative when the device does not know the height in advance; only zero is
  // refused.
  if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || p.lines == 0) return false;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
  // The minimum row length is rounded up to whole bytes. For example, 2550 pixels of 1-bit grey
  // need 319 bytes, and 16-bit RGB needs 6 bytes per pixel.
  const long long needed = (static_cast<long long>(p.pixels_per_line) * channels * p.depth + 7) / 8;
  if (needed > p.bytes_per_line) return false;
  // Accepts grey, RGB and the three single-colour formats, which SANE numbers from 0 to 4.
  return p.format <= SANE_FRAME_BLUE;
}

class SaneScanner : public Scanner {
 public:
  explicit SaneScanner(std::string device) : device_(std::move(device)) {}
  ~SaneScanner() override { Close(); }

  bool Available() override {
    if (!session_.Ok()) return false;
    // A named device counts as available without a listing; otherwise at least one device must be
    // found.
    return !device_.empty() || !KnownDevices().empty();
  }

  ScanStatus Open() override {
    // Opening again first releases any earlier handle.
    Close();
    if (!session_.Ok()) return ScanStatus::Failed;
    std::string name = device_;
    if (name.empty()) {
      if (KnownDevices().empty()) return ScanStatus::Failed;
      name = KnownDevices().front().name;
    }
    // type_ keeps the listed label for HasFeeder's "sheetfed" test. It stays unchanged when the
    // name is not in the list.
    for (const ScannerDevice& d : KnownDevices())
      if (d.name == name) type_ = d.label;
    SANE_Handle h = nullptr;
    const SANE_Status s = sane_open(name.c_str(), &h);
    if (s != SANE_STATUS_GOOD) return FromSane(s);
    handle_ = h;
    // Remembering the chosen name means a later Open reuses this device instead of picking the
    // first one again.
    device_ = name;
    // A fresh open clears an earlier cancel.
    cancelled_ = false;
    return ScanStatus::Good;
  }

  void Close() override {
    if (handle_ == nullptr) return;
    // An acquisition still in progress is cancelled before the handle is closed.
    if (inBatch_) sane_cancel(handle_);
    sane_close(handle_);
    handle_ = nullptr;
    inBatch_ = false;
  }

  std::string DeviceName() const override { return device_; }

  bool CanDuplex() override { return FindDuplexWay().has; }

  bool SetDuplex(bool on) override {
    const DuplexWay way = FindDuplexWay();
    // Without a duplex setting, one-sided succeeds and two-sided fails.
    if (!way.has) return !on;
    if (way.boolOption >= 0) return SetText(way.boolOption, on ? "1" : "0");
    return SetText(way.listOption, on ? way.duplexValue : way.simplexValue);
  }

  bool HasFeeder() override {
    if (handle_ == nullptr) return false;
    // Checked in order: a source naming a feeder, an adf-mode mentioning duplex, a duplex switch
    // that is on, and finally a device label containing "sheetfed". Option indices start at 1, and
    // -1 means absent.
    if (const int i = FindOption(SANE_NAME_SCAN_SOURCE); i > 0 && IsFeederSource(GetText(i))) return true;
    if (const int i = FindOption("adf-mode"); i > 0 && HasWordNoCase(GetText(i), "duplex")) return true;
    if (const int i = FindOption("duplex"); i > 0 && GetText(i) == "1") return true;
    return HasWordNoCase(type_, "sheetfed");
  }

  ScanStatus ScanPage(QImage& page) override {
    if (handle_ == nullptr) return ScanStatus::Failed;
    // A cancel requested from another thread stops the next page before sane_start is called.
    if (cancelled_) return ScanStatus::Cancelled;
    std::vector<Frame> frames;
    for (;;) {
      // Set before sane_start, so Close or EndBatch cancel the acquisition if the thread leaves
      // mid-page.
      inBatch_ = true;
      SANE_Status s = sane_start(handle_);
      // Any failure to start ends the page through Stop; for example, an empty feeder gives
      // NoDocuments.
      if (s != SANE_STATUS_GOOD) return Stop(FromSane(s));
      Frame frame;
      if (sane_get_parameters(handle_, &frame.params) != SANE_STATUS_GOOD || !Plausible(frame.params))
        return Stop(ScanStatus::Invalid);
      const ScanStatus read = ReadFrame(frame);
      if (read != ScanStatus::Good) return Stop(read);
      // last_frame marks the final frame of the page. Single-pass grey or RGB sends one frame, and
      // three-pass devices send three.
      const bool last = frame.params.last_frame != 0;
      frames.push_back(std::move(frame));
      if (last) break;
      // More than three frames can make no page, so scanning stops as Invalid.
      if (frames.size() >= 3) return Stop(ScanStatus::Invalid);
    }
    QImage image;
    try {
      image = Assemble(frames);
    } catch (const std::bad_alloc&) {
      return Stop(ScanStatus::NoMemory);
    }
    // A null image: frames that make no page, or no memory for it.
    if (image.isNull()) return Stop(ScanStatus::Invalid);
    // The raw frames are released before the resolution is queried, so both copies of the page are
    // not held any longer than needed.
    frames.clear();
    const double dpi = Resolution();
    if (dpi > 0) {
      // Dpi is converted to dots per metre: 300 / 0.0254 gives 11811.
      image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
      image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    }
    page = std::move(image);
    return ScanStatus::Good;
  }

  void EndBatch() override {
    // Ends the device's batch after the last page. After Stop has already run, inBatch_ is false
    // and nothing happens here.
    if (handle_ != nullptr && inBatch_) sane_cancel(handle_);
    inBatch_ = false;
  }

  // Only sets the atomic flag. SANE is called later by the scanning thread when it checks the
  // flag.
  void Cancel() override { cancelled_ = true; }

  std::vector<ScannerOption> Options() override {
    std::vector<ScannerOption> options;
    if (handle_ == nullptr) return options;
    // Descriptor 0 is the option count, so real options start at 1.
    for (int i = 1; i < OptionCount(); ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
      if (!Usable(d)) continue;
      ScannerOption o;
      o.name = d->name ? d->name : "";
      o.title = d->title ? d->title : o.name;
      o.description = d->desc ? d->desc : "";
      o.unit = UnitText(d->unit);
      o.kind = d->type == SANE_TYPE_BOOL  ? ScannerOption::Kind::Bool
               : d->type == SANE_TYPE_INT ? ScannerOption::Kind::Int
               : d->type == SANE_TYPE_FIXED ? ScannerOption::Kind::Fixed
                                            : ScannerOption::Kind::Text;
      o.advanced = (d->cap & SANE_CAP_ADVANCED) != 0;
      // Fixed-point words are converted to doubles, and integer words are widened.
      auto word = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w); };
      if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
        o.hasRange = true;
        o.min = word(d->constraint.range->min);
        o.max = word(d->constraint.range->max);
        o.step = word(d->constraint.range->quant);
      } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
        const SANE_Word* list = d->constraint.word_list;
        // list[0] holds the entry count. For {3, 100, 200, 300} the choices are "100", "200" and
        // "300".
        for (SANE_Word k = 1; k <= list[0]; ++k) o.choices.push_back(NumberText(word(list[k])));
      } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list != nullptr) {
        for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) o.choices.emplace_back(*s);
      }
      o.value = GetText(i);
      options.push_back(std::move(o));
    }
    return options;
  }

  bool SetOption(std::string_view name, std::string_view value) override {
    const int i = FindOption(name);
    return i > 0 && SetText(i, value);
  }

 private:
  struct DuplexWay {
    bool has = false;
    int boolOption = -1;  // a switch named "duplex"
    int listOption = -1;  // "source" or "adf-mode" with a two-sided entry
    std::string duplexValue, simplexValue;
  };

  // Looking for devices may take seconds (network scanners): once is enough.
  const std::vector<ScannerDevice>& KnownDevices() {
    // The list is cached for the object's lifetime, so a device added later is seen only by a new
    // scanner object.
    if (!devices_) devices_ = Devices();
    return *devices_;
  }

  ScanStatus Stop(ScanStatus status) {
    // Every failure path cancels here, so the device is ready for the next sane_start.
    sane_cancel(handle_);
    inBatch_ = false;
    return status;
  }

  // The device's data of one frame; the cancel is looked at between reads,
  // so that SANE is only ever called from the scanning thread.
  ScanStatus ReadFrame(Frame& frame) {
    const SANE_Parameters& p = frame.params;
    // When the line count is known, the whole frame is reserved once. Otherwise the vector grows
    // as data arrives.
    if (p.lines > 0) {
      const auto expected = static_cast<std::size_t>(p.bytes_per_line) * static_cast<std::size_t>(p.lines);
      // The limit is checked before reserving, so an inflated claim is refused without allocating.
      if (expected > kMaxPageBytes) return ScanStatus::NoMemory;
      try {
        frame.bytes.reserve(expected);
      } catch (const std::bad_alloc&) {
        return ScanStatus::NoMemory;
      }
    }
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (;;) {
      if (cancelled_) return ScanStatus::Cancelled;
      SANE_Int got = 0;
      const SANE_Status s = sane_read(handle_, chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
      if (s == SANE_STATUS_EOF) return ScanStatus::Good;
      if (s != SANE_STATUS_GOOD) return FromSane(s);
      // A successful read with no data just polls again, checking the cancel flag first.
      if (got <= 0) continue;
      // Every append is held to the same limit, which covers devices that did not declare a line
      // count.
      if (frame.bytes.size() + static_cast<std::size_t>(got) > kMaxPageBytes) return ScanStatus::NoMemory;
      try {
        frame.bytes.insert(frame.bytes.end(), chunk.begin(), chunk.begin() + got);
      } catch (const std::bad_alloc&) {
        return ScanStatus::NoMemory;
      }
    }
  }

  int OptionCount() const {
    SANE_Int count = 0;
    // Option 0's value is the number of options, itself included.
    if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return 0;
    return count;
  }

  int FindOption(std::string_view name) const {
    if (handle_ == nullptr) return -1;
    for (int i = 1; i < OptionCount(); ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
      // The first usable match wins. An inactive or read-only option counts as absent.
      if (d != nullptr && d->name != nullptr && name == d->name && Usable(d)) return i;
    }
    return -1;
  }

  // Active, settable, one value (arrays are no document setting).
  static bool Usable(const SANE_Option_Descriptor* d) {
    if (d == nullptr || d->name == nullptr || *d->name == '\0') return false;
    if (d->type == SANE_TYPE_GROUP || d->type == SANE_TYPE_BUTTON) return false;
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    // Non-string options must hold exactly one word, which leaves out arrays such as gamma tables.
    if (d->type != SANE_TYPE_STRING && d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
    return d->size > 0;
  }

  std::string GetText(int i) const {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
    if (d == nullptr || d->size <= 0) return {};
    // The extra zero byte ends a string even if the device fills the whole buffer.
    std::vector<char> buf(static_cast<std::size_t>(d->size) + 1, '\0');
    if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return {};
    SANE_Word w = 0;
    if (d->type != SANE_TYPE_STRING) std::memcpy(&w, buf.data(), sizeof w);
    switch (d->type) {
      case SANE_TYPE_BOOL: return w ? "1" : "0";
      case SANE_TYPE_INT: return std::to_string(w);
      case SANE_TYPE_FIXED: return NumberText(SANE_UNFIX(w));
      default: return std::string(buf.data());
    }
  }

  bool SetText(int i, std::string_view text) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
    if (d == nullptr || !Usable(d)) return false;
    SANE_Int info = 0;
    if (d->type == SANE_TYPE_STRING) {
      // Room is needed for the terminating zero, so a size of 8 takes at most 7 characters.
      if (text.size() + 1 > static_cast<std::size_t>(d->size)) return false;
      std::vector<char> buf(static_cast<std::size_t>(d->size), '\0');
      std::memcpy(buf.data(), text.data(), text.size());
      return sane_control_option(handle_, i, SANE_ACTION_SET_VALUE, buf.data(), &info) == SANE_STATUS_GOOD;
    }
    double v = 0;
    if (!ParseNumber(text, v)) return false;
    SANE_Word w = 0;
    if (d->type == SANE_TYPE_FIXED) {
      // SANE_Fixed has 16 integer bits, so magnitudes of 32767 and above cannot be represented.
      if (std::fabs(v) >= 32767.0) return false;
      w = SANE_FIX(v);
    } else {
      // Keeps the rounded value inside a 32-bit SANE_Word.
      if (std::fabs(v) > 2e9) return false;
      w = static_cast<SANE_Word>(std::lround(v));
      // Any non-zero value becomes 1. "0.4" rounds to 0 first, so it means off.
      if (d->type == SANE_TYPE_BOOL) w = w != 0;
    }
    return sane_control_option(handle_, i, SANE_ACTION_SET_VALUE, &w, &info) == SANE_STATUS_GOOD;
  }

  DuplexWay FindDuplexWay() const {
    DuplexWay way;
    if (handle_ == nullptr) return way;
    // A boolean "duplex" switch takes precedence over list options.
    if (const int i = FindOption("duplex");
        i > 0 && sane_get_option_descriptor(handle_, i)->type == SANE_TYPE_BOOL) {
      way.has = true;
      way.boolOption = i;
      return way;
    }
    // adf-mode is tried before the scan source.
    for (std::string_view name : {std::string_view("adf-mode"), std::string_view(SANE_NAME_SCAN_SOURCE)}) {
      const int i = FindOption(name);
      if (i <= 0) continue;
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
      if (d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) continue;
      std::string duplex, feeder, first;
      for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) {
        if (first.empty()) first = *s;
        if (HasWordNoCase(*s, "duplex")) {
          if (duplex.empty()) duplex = *s;
        } else if (feeder.empty() && (name == "adf-mode" || IsFeederSource(*s))) {
          feeder = *s;
        }
      }
      if (duplex.empty()) continue;
      way.has = true;
      way.listOption = i;
      way.duplexValue = duplex;
      // For the list {"Flatbed", "ADF Front", "ADF Duplex"}, duplex is "ADF Duplex" and simplex is
      // "ADF Front". With no feeder entry, the first entry is used to switch back.
      way.simplexValue = feeder.empty() ? first : feeder;
      return way;
    }
    return way;
  }

  double Resolution() const {
    // The first positive value wins. If none is found, the result is 0, and ScanPage leaves the
    // image's resolution unset.
    for (std::string_view name : {"resolution", "y-resolution", "x-resolution"}) {
      const int i = FindOption(name);
      double v = 0;
      if (i > 0 && ParseNumber(GetText(i), v) && v > 0) return v;
    }
    return 0;
  }

  // As the first member, the session is destroyed last, after the destructor body has closed the
  // handle.
  SaneSession session_;
  std::string device_;
  std::string type_;
  std::optional<std::vector<ScannerDevice>> devices_;
  SANE_Handle handle_ = nullptr;
  bool inBatch_ = false;
  // Atomic because Cancel may come from another thread while ReadFrame polls the flag.
  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::vector<ScannerDevice> ListSaneDevices() {
  // A local session keeps SANE initialised for the listing. It ends SANE afterwards unless another
  // session is alive.
  SaneSession session;
  if (!session.Ok()) return {};
  return Devices();
}

// Construction opens nothing; Open must succeed before any scanning or option calls.
std::unique_ptr<Scanner> MakeSaneScanner(const std::string& device) { return std::make_unique<SaneScanner>(device); }

}  // namespace kestrova::capture
