/*
 * Reads a legacy .xls workbook into the program's model. The compound container is opened with
 * libgsf, and its root directory entry is checked before the library walks it. Then the "Workbook"
 * stream (BIFF8) or the "Book" stream (BIFF5) is copied into memory, up to a size limit.
 * BookReader parses that stream in three passes, and their order matters: the globals records, up
 * to the first EOF, give the code page, the date mode, the sheet list, fonts, formats, XFs, the
 * palette and the shared strings; the XFs then become interned styles; last, each sheet's
 * substream is read from its own offset up to the next sheet's. Cells reach each sheet through
 * SheetFiller, which buffers one row at a time. Cells, rows, merges and text bytes are all charged
 * to one Budget for the whole read, and every failure is thrown as a WorkbookError through Fail.
 */
#include "workbook/xls_reader.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/encoding.h"
#include "workbook/library_diagnostics.h"
#include "workbook/number_format.h"
#include "workbook/read_budget.h"

namespace kestrova::workbook {

namespace {

// BIFF sheets are 256 columns wide. CheckCol refuses columns at or past this, COLINFO's last
// column is clamped below it, and WithoutOverlaps sizes its per-column table by it.
constexpr int kMaxCols = 256;

// Every failure of the read goes through here, so each message carries the same prefix. Because it
// is noreturn, callers can use it where a return would otherwise be needed.
[[noreturn]] void Fail(const std::string& reason) { throw WorkbookError("엑셀 파일을 읽을 수 없습니다: " + reason); }

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Fills the four hex digits from the right out of the low 16 bits and ignores higher bits: 0x809
// gives "0x0809".
std::string Hex4(unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "0x0000";
  for (int i = 0; i < 4; ++i) s[5 - i] = digits[(v >> (4 * i)) & 0xF];
  return s;
}

// --- record ids ----------------------------------------------------------------------

enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kFont = 0x0031,
  kContinue = 0x003C,
  kWindow1 = 0x003D,
  kCodePage = 0x0042,
  kDefColWidth = 0x0055,
  kColInfo = 0x007D,
  kBoundSheet = 0x0085,
  kPalette = 0x0092,
  kStandardWidth = 0x0099,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kMergedCells = 0x00E5,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRow = 0x0208,
  kArray = 0x0221,
  kDefaultRowHeight = 0x0225,
  kTable = 0x0236,
  kWindow2 = 0x023E,
  kRk = 0x027E,
  kFormat = 0x041E,
  kShrFmla = 0x04BC,
  kBof = 0x0809,
};

// --- little-endian fields ------------------------------------------------------------

std::uint16_t U16(std::string_view d, std::size_t at) {
  // Little-endian, low byte first: the bytes 09 08 read as 0x0809. Nothing is bounds-checked here,
  // so callers must already know that at + 1 lies inside d.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}
std::uint32_t U32(std::string_view d, std::size_t at) {
  // Two 16-bit halves, the low half at the lower offset.
  return static_cast<std::uint32_t>(U16(d, at)) | static_cast<std::uint32_t>(U16(d, at + 2)) << 16;
}
double F64(std::string_view d, std::size_t at) {
  std::uint64_t bits = 0;
  // Walks from byte 7 down to byte 0, so byte 0 ends up lowest. memcpy then reinterprets the 64
  // bits as an IEEE double without breaking aliasing rules.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// An RK value: a number squeezed into 30 bits, an integer or the top of a
// double, optionally to be divided by 100.
double RkValue(std::uint32_t rk) {
  double v;
  // Bit 1 marks an integer in the top 30 bits. Shifting the signed value right by 2 keeps its
  // sign: rk 0x0000000A gives 2, and 0x0000000B, with bit 0 set, gives 0.02.
  if ((rk & 2) != 0) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    // Otherwise the 30 bits, with the low two cleared, become the high half of a double whose low
    // 32 bits are zero: rk 0x3FF00000 gives the bits 0x3FF0000000000000, which is 1.0.
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) != 0 ? v / 100 : v;
}

// UTF-16 code units to UTF-8; a surrogate pair may arrive in two pieces.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(std::string& out) : out_(out) {}
  // high_ keeps a pending high surrogate across calls, so a pair split over two CONTINUE pieces
  // still joins, as long as the same decoder sees both units.
  void Unit(std::uint32_t u) {
    if (high_ != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        text::AppendCodePoint(out_, 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
        high_ = 0;
        return;
      }
      // A high surrogate that is not followed by a low one becomes U+FFFD, and the current unit is
      // then handled on its own below.
      text::AppendCodePoint(out_, 0xFFFD);
      high_ = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      high_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      text::AppendCodePoint(out_, 0xFFFD);
    } else {
      text::AppendCodePoint(out_, u);
    }
  }
  // Must run once the text is done; otherwise a trailing lone high surrogate would be dropped
  // without a trace.
  void Finish() {
    if (high_ != 0) text::AppendCodePoint(out_, 0xFFFD);
    high_ = 0;
  }

 private:
  std::string& out_;
  std::uint32_t high_ = 0;
};

// Bytes whose high byte of UTF-16 was left out (the "compressed" form).
void AppendLatin1(std::string& out, std::string_view bytes) {
  // Each byte is the code point of the same value, so bytes above 0x7F take two UTF-8 bytes: 0xE9
  // gives C3 A9.
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
}

// --- 8-bit texts of BIFF5 workbooks ----------------------------------------------------

constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Turns the 8-bit text of a BIFF5 file into UTF-8 according to the page set by the CODEPAGE
// record, with 1252 until one is seen. It owns an iconv descriptor, so copying is deleted to keep
// one close per open.
class CodePage {
 public:
  CodePage() = default;
  ~CodePage() { Close(); }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  void Set(int codePage) {
    Close();
    page_ = codePage;
    // These pages never get a descriptor. 949 goes to the CP949 decoder in Append, and the others
    // end in its byte loop: ASCII passes through, and any other byte goes through the Western
    // table.
    if (page_ == 949 || page_ == 1252 || page_ == 32769 || page_ == 367 || page_ == 1200) return;
    // Other code pages through the system's converter; one it does not know
    // falls back to Western (what a reader without it would show).
    const std::string name = page_ == 10000 || page_ == 32768 ? "MACINTOSH" : "CP" + std::to_string(page_);
    // iconv_open returns (iconv_t)-1 for a name it does not know. That leaves cd_ at its sentinel,
    // and Append then skips Convert.
    cd_ = iconv_open("UTF-8", name.c_str());
  }

  // The steps run in order: all-ASCII text is copied as is under any page, then CP949, then iconv,
  // then the table. Convert appends nothing when it fails, so the fallback starts from the same
  // output.
  void Append(std::string& out, std::string_view bytes) const {
    if (text::IsAscii(bytes)) {
      out.append(bytes);
      return;
    }
    if (page_ == 949) {
      text::AppendCp949AsUtf8(out, bytes);
      return;
    }
    if (cd_ != reinterpret_cast<iconv_t>(-1) && Convert(out, bytes)) return;
    // Bytes 0x80 to 0x9F are looked up in the 32-entry table at b - 0x80. All other bytes map to
    // the code point of the same value.
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 0x80 && b < 0xA0)
        text::AppendCodePoint(out, kCp1252High[b - 0x80]);
      else
        text::AppendCodePoint(out, b);
    }
  }

 private:
  bool Convert(std::string& out, std::string_view bytes) const {
    // Resets the descriptor's shift state, because one descriptor serves every text of the file.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes per input byte, plus slack. A conversion that still runs out of room
    // returns false and falls back to the table.
    std::string buf(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = buf.data();
    std::size_t outLeft = buf.size();
    while (inLeft > 0) {
      if (iconv(cd_, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1)) break;
      // Any error other than E2BIG, such as an invalid or incomplete sequence, is replaced by
      // U+FFFD. Conversion then resumes one input byte later.
      if (errno == E2BIG) return false;
      // An invalid byte: U+FFFD and on.
      if (outLeft < 3) return false;
      std::memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      outLeft -= 3;
      ++in;
      --inLeft;
    }
    out.append(buf.data(), static_cast<std::size_t>(o - buf.data()));
    return true;
  }
  // Closes only a real descriptor and resets cd_ to the sentinel, so Set and the destructor may
  // both call it any number of times.
  void Close() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    cd_ = reinterpret_cast<iconv_t>(-1);
  }

  int page_ = 1252;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// --- records -------------------------------------------------------------------------

struct Record {
  std::uint16_t type = 0;
  // Points into the stream that Records walks. It stays valid only while the string behind that
  // view lives.
  std::string_view data;
  std::size_t offset = 0;  // of the record header in the stream
};

// A cursor over BIFF records: a 2-byte type, a 2-byte length, then that many bytes. A copy is just
// a view and a position, so AtEnd and Pieces copy it to read ahead without moving the caller's
// cursor.
class Records {
 public:
  Records(std::string_view stream, std::size_t pos) : s_(stream), pos_(pos) {}

  // The next record; false at the end of the stream.
  bool Next(Record& r) {
    // Ending exactly at the stream's end is the normal end. A header cut short fails instead.
    if (pos_ >= s_.size()) return false;
    if (s_.size() - pos_ < 4) Fail("마지막 레코드가 잘렸습니다 (파일이 잘렸거나 손상되었습니다)");
    r.offset = pos_;
    r.type = U16(s_, pos_);
    const std::size_t len = U16(s_, pos_ + 2);
    // The comparison is written as a subtraction so that it cannot wrap. A record at position 100
    // with length 10 leaves pos_ at 114.
    if (len > s_.size() - pos_ - 4)
      Fail("레코드(" + Hex4(r.type) + ", 위치 " + std::to_string(pos_) + ")의 길이가 스트림 끝을 넘습니다");
    r.data = s_.substr(pos_ + 4, len);
    pos_ += 4 + len;
    return true;
  }
  // The type of the record that Next would give; -1 at the end.
  int PeekType() const { return s_.size() - pos_ >= 4 ? U16(s_, pos_) : -1; }
  std::size_t Pos() const { return pos_; }

 private:
  std::string_view s_;
  std::size_t pos_;
};

// A record's data together with the CONTINUE records after it, read as one
// run of bytes except where a text's characters go on in the next piece:
// there the piece starts with a flags byte of its own. The pieces are taken
// from the stream as they are reached, so that nothing is kept per piece
// (a file may hold millions of empty ones).
class Pieces {
 public:
  // first: the record's data; next: the records after it.
  Pieces(std::string_view first, Records next, std::string what)
      : cur_(first), next_(next), what_(std::move(what)) {}
  // Followed by an empty stream: any read past `only` finds no CONTINUE record and fails through
  // Short.
  explicit Pieces(std::string_view only, std::string what) : Pieces(only, Records({}, 0), std::move(what)) {}

  // The loop passes over CONTINUE pieces that are empty, and fails once the CONTINUE records run
  // out.
  std::uint8_t Byte() {
    while (pos_ >= cur_.size()) Advance();
    return static_cast<std::uint8_t>(cur_[pos_++]);
  }
  // Multi-byte fields are read one byte at a time, so a field may straddle two pieces.
  std::uint16_t U16() {
    const std::uint16_t lo = Byte();
    return static_cast<std::uint16_t>(lo | Byte() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | static_cast<std::uint32_t>(U16()) << 16;
  }
  // Takes 64-bit counts because a run count times 4 can exceed 32 bits. Each step takes whatever
  // is left in the current piece.
  void Skip(std::uint64_t n) {
    while (n > 0) {
      while (pos_ >= cur_.size()) Advance();
      const std::uint64_t take = std::min<std::uint64_t>(n, cur_.size() - pos_);
      pos_ += static_cast<std::size_t>(take);
      n -= take;
    }
  }
  // Whether no byte is left in this piece or the CONTINUE records after it.
  // Empty pieces looked at here are passed over by the next read, so each
  // is looked at no more than twice.
  bool AtEnd() const {
    // Looks ahead on a copy of next_, so nothing is consumed here.
    if (pos_ < cur_.size()) return false;
    Records look = next_;
    Record c;
    while (look.PeekType() == kContinue && look.Next(c))
      if (!c.data.empty()) return false;
    return true;
  }

  // A text as BIFF8 keeps it: character count (16 or 8 bits), flags, the
  // counts of formatting runs and phonetic data, the characters, then those
  // runs and data (skipped).
  void UnicodeString(std::string& out, bool countIs16) {
    // Of the flags, bit 0x01 selects 16-bit characters, 0x08 adds a 16-bit run count and 0x04 a
    // 32-bit phonetic size. For example, count 3, flags 0 and the bytes "abc" give "abc", and
    // nothing is skipped.
    const std::uint32_t cch = countIs16 ? U16() : Byte();
    const std::uint8_t flags = Byte();
    const std::uint32_t runs = (flags & 0x08) != 0 ? U16() : 0;
    const std::uint32_t ext = (flags & 0x04) != 0 ? U32() : 0;
    Chars(cch, (flags & 0x01) != 0, out);
    Skip(std::uint64_t{runs} * 4);
    Skip(ext);
  }

 private:
  [[noreturn]] void Short() const { Fail(what_ + "이(가) 레코드 끝을 넘습니다"); }
  // Only a CONTINUE record carries a piece on. Any other record, or the end of the stream, fails,
  // and that record is left in place.
  void Advance() {
    Record c;
    if (next_.PeekType() != kContinue || !next_.Next(c)) Short();
    cur_ = c.data;
    pos_ = 0;
  }

  // One decoder spans the whole text, across pieces, so a surrogate pair split at a boundary still
  // joins.
  void Chars(std::uint32_t cch, bool high, std::string& out) {
    // cch bytes is only the least the UTF-8 output needs.
    out.reserve(out.size() + cch);
    Utf16Decoder utf16(out);
    while (cch > 0) {
      if (pos_ >= cur_.size()) {
        Advance();
        // An empty piece has no flags byte, so the loop simply moves on to the next one.
        if (cur_.empty()) continue;
        // A text that goes on in the next piece starts that piece with a flags byte of its own.
        // Its bit 0 sets the width for the rest, so a text may switch between 8-bit and 16-bit
        // characters part way.
        high = (static_cast<std::uint8_t>(cur_[pos_++]) & 0x01) != 0;
        continue;
      }
      const std::string_view piece = cur_.substr(pos_);
      const std::size_t width = high ? 2 : 1;
      const std::size_t n = std::min<std::size_t>(cch, piece.size() / width);
      // With 16-bit characters and one odd byte left, n is 0. For example, 5 wide characters with
      // 7 bytes left take 3 characters; the last byte then gives n = 0 and the read fails.
      if (n == 0) Fail(what_ + "의 글자가 레코드 경계에서 잘렸습니다");
      if (high) {
        for (std::size_t k = 0; k < n; ++k) utf16.Unit(workbook::U16(piece, 2 * k));
      } else {
        AppendLatin1(out, piece.substr(0, n));
      }
      pos_ += n * width;
      cch -= static_cast<std::uint32_t>(n);
    }
    utf16.Finish();
  }

  // The piece being read. It starts as the record's own data and then becomes each CONTINUE
  // record's data in turn.
  std::string_view cur_;
  // A copy of the caller's cursor. It moves as pieces are consumed, while the caller's cursor
  // stays where it was.
  Records next_;
  std::string what_;
  std::size_t pos_ = 0;
};

// Passes over the CONTINUE records right after the current record.
void SkipContinues(Records& records) {
  // Pieces reads CONTINUE records through its own copy of the cursor, so the caller's cursor still
  // sits right after the main record. This moves that cursor past the same CONTINUE records.
  Record c;
  while (records.PeekType() == kContinue && records.Next(c)) {
  }
}

// --- styles --------------------------------------------------------------------------

constexpr std::array<Rgb, 64> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// color is the palette index as stored, resolved in StyleOf. 0x7FFF is 64 or above, so it reads as
// automatic.
struct RawFont {
  Font font;
  std::uint16_t color = 0x7FFF;
};

// An XF's fields as the file gives them, before they are mapped into a Style. v = 2 maps to
// Bottom, and fore = 64 maps to no colour.
struct RawXf {
  std::uint16_t font = 0, format = 0;
  std::uint8_t h = 0, v = 2;
  bool wrap = false;
  std::uint8_t left = 0, right = 0, top = 0, bottom = 0;
  std::uint8_t leftColor = 0, rightColor = 0, topColor = 0, bottomColor = 0;
  std::uint8_t pattern = 0, fore = 64;
};

// The model has fewer line styles than the file. Codes 3, 8, 9, 10 and 13, or any unknown code,
// become Dashed.
BorderStyle LineStyle(std::uint8_t v) {
  switch (v) {
    case 0: return BorderStyle::None;
    case 1: return BorderStyle::Thin;
    case 2: return BorderStyle::Medium;
    case 4: return BorderStyle::Dotted;
    case 5: return BorderStyle::Thick;
    case 6: return BorderStyle::Double;
    case 7: return BorderStyle::Hair;
    case 11:  // dash-dot-dot, thin and medium
    case 12: return BorderStyle::Dotted;
    default: return BorderStyle::Dashed;  // dashed, medium dashed, dash-dot, slanted
  }
}

// 0, and any value not listed, means General.
HAlign HorizontalOf(std::uint8_t v) {
  switch (v) {
    case 1: return HAlign::Left;
    case 2: return HAlign::Center;
    case 3: return HAlign::Right;
    case 4: return HAlign::Fill;
    case 5:
    case 7: return HAlign::Justify;  // justified, distributed
    case 6: return HAlign::CenterAcross;
    default: return HAlign::General;
  }
}

// 2, and any value not listed, means Bottom.
VAlign VerticalOf(std::uint8_t v) {
  switch (v) {
    case 0: return VAlign::Top;
    case 1: return VAlign::Center;
    case 3:
    case 4: return VAlign::Justify;
    default: return VAlign::Bottom;
  }
}

// Column widths as files store them (with padding) -> characters, for the
// default font whose digits are 7 pixels wide: pixels first, as a
// spreadsheet program rounds them, then 5 pixels of padding off.
double FileWidthToChars(double w) {
  // Zero, negative and NaN widths all give 0.
  if (!(w > 0)) return 0;
  // For example, w = 8.43 gives 2158.08 + 18 = 2176.08, and / 256 * 7 = 59.50, which truncates to
  // 59 pixels. Then (59 - 5) / 7 = 7.714, which rounds to 7.71. Up to 12 pixels are scaled by 12
  // instead.
  const double pixels = std::trunc(((256.0 * w + std::trunc(128.0 / 7)) / 256.0) * 7);
  const double chars = pixels <= 12 ? pixels / 12 : (pixels - 5) / 7;
  return std::round(chars * 100) / 100;
}

// --- cells into a sheet ------------------------------------------------------------

// What the whole read may hold (read_budget.h).
class Budget : public ReadBudget {
 public:
  // Only forwards the two limits of XlsLimits that ReadBudget counts.
  explicit Budget(const XlsLimits& lim) : ReadBudget(lim.maxCellSlots, lim.maxTotalTextBytes) {}
};

// Cells arrive row by row; each row is sized once for its cells instead of
// growing cell by cell.
class SheetFiller {
 public:
  SheetFiller(Sheet& sheet, Budget& budget)
      : sheet_(sheet), budget_(budget), what_("시트 " + Quoted(sheet.name) + "의 셀이") {}

  // A change of row flushes the previous batch first. Within one row, columns may come in any
  // order, and text bytes are charged at once.
  void Put(int row, int col, Cell&& cell) {
    if (row != row_) Flush();
    row_ = row;
    lastCol_ = std::max(lastCol_, col);
    budget_.Text(cell.text.size());
    pending_.emplace_back(col, std::move(cell));
  }

  // Charges the new columns, and the rows that come into being, before the row grows. It touches
  // the highest column first, so the row is sized once and the assignments below only fill it in.
  void Flush() {
    if (pending_.empty()) return;
    const int have = sheet_.ColCountOf(row_);
    if (lastCol_ + 1 > have) {
      // Rows above the cell come into being with it; they are counted too.
      Spend(static_cast<std::uint64_t>(lastCol_ + 1 - have) +
            static_cast<std::uint64_t>(std::max(0, row_ + 1 - sheet_.RowCount())));
      sheet_.At(row_, lastCol_);
    }
    for (auto& [col, cell] : pending_) sheet_.At(row_, col) = std::move(cell);
    pending_.clear();
    lastCol_ = -1;
  }

  // Room in the model for n more cells, rows, row heights, column settings
  // or merged ranges.
  void Spend(std::uint64_t n) { budget_.Slots(n, what_); }

 private:
  Sheet& sheet_;
  Budget& budget_;
  std::string what_;
  // -1 while nothing is pending.
  int row_ = -1;
  int lastCol_ = -1;
  // The batch for row_. It is emptied by each Flush, including the final one that ReadSheet makes.
  std::vector<std::pair<int, Cell>> pending_;
};

// Of merged ranges that overlap (a damaged file), the one starting higher up
// is kept; per column the last row covered so far is enough with 256 columns.
std::vector<Range> WithoutOverlaps(std::vector<Range> merges) {
  // The sort is stable, so of two ranges starting on the same row, the one earlier in the file
  // wins. Every range must already have lastCol below kMaxCols.
  if (merges.size() < 2) return merges;
  std::stable_sort(merges.begin(), merges.end(),
                   [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
  // covered[c] is the last row claimed in column c by a range that was kept. Since ranges come in
  // order of first row, a value below the new first row means no kept range reaches it there.
  std::array<int, kMaxCols> covered;
  covered.fill(-1);
  std::vector<Range> out;
  for (const Range& m : merges) {
    bool free = true;
    // For example, A1:B3 (rows 0 to 2) is kept; then B2:C2 (row 1) finds covered[1] = 2, which is
    // not below 1, so it is dropped.
    for (int c = m.firstCol; c <= m.lastCol && free; ++c) free = covered[static_cast<std::size_t>(c)] < m.firstRow;
    if (!free) continue;
    for (int c = m.firstCol; c <= m.lastCol; ++c) covered[static_cast<std::size_t>(c)] = m.lastRow;
    out.push_back(m);
  }
  return out;
}

// An unknown code reads as #N/A, like 0x2A.
std::string ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
  }
}

// --- the workbook stream ---------------------------------------------------------------

struct SheetEntry {
  std::string name;
  // Where the sheet's BOF record starts in the stream, as BOUNDSHEET states it. Sheets checks the
  // value against the globals and the stream's end.
  std::uint32_t offset = 0;
  bool hidden = false;
};

// One object per read. Read runs Globals, Styles and Sheets in that order: Styles needs the fonts,
// formats, XFs and palette found by Globals, and Sheets needs xfMap_, sst_ and globalsEnd_.
class BookReader {
 public:
  BookReader(std::string_view stream, const XlsLimits& lim) : s_(stream), lim_(lim), budget_(lim) {}

  // Read moves book_ out, so it is meant to be called once.
  Workbook Read() {
    Globals();
    Styles();
    Sheets();
    const int count = static_cast<int>(book_.sheets.size());
    int active = activeTab_;
    // The order of choice is WINDOW1's tab, then the first sheet with the WINDOW2 bit, then sheet
    // 0. The clamp keeps a stray value inside the sheets, which number at least one: a tab of 9
    // with 3 sheets gives 2.
    if (active < 0) active = firstShown_ >= 0 ? firstShown_ : 0;
    book_.activeSheet = std::clamp(active, 0, count - 1);
    return std::move(book_);
  }

 private:
  // --- globals -------------------------------------------------------------------------

  void Globals() {
    Records records(s_, 0);
    Record r;
    if (!records.Next(r) || r.type != kBof || r.data.size() < 4) {
      // A stream whose first word is one of these three older record ids gets a message of its
      // own, instead of the missing-BOF one.
      if (s_.size() >= 2 && (U16(s_, 0) == 0x0009 || U16(s_, 0) == 0x0209 || U16(s_, 0) == 0x0409))
        Fail("엑셀 4.0 이전의 형식은 읽을 수 없습니다");
      Fail("통합 문서의 시작 레코드(BOF)가 없습니다");
    }
    const std::uint16_t version = U16(r.data, 0);
    // 0x0600 reads as BIFF8 and 0x0500 as BIFF5. Any other version is refused.
    if (version == 0x0600) {
      biff8_ = true;
    } else if (version == 0x0500) {
      biff8_ = false;
    } else {
      Fail("지원하지 않는 엑셀 형식입니다 (BIFF 버전 " + Hex4(version) + ")");
    }
    // The BOF's second word gives the kind of substream. The globals must be 0x0005; any other
    // kind is refused here.
    if (U16(r.data, 2) != 0x0005) Fail("통합 문서가 아니라 시트 하나만 담긴 파일입니다 (지원하지 않는 형식)");

    for (;;) {
      if (!records.Next(r)) Fail("통합 문서 부분의 끝(EOF)이 없습니다 (파일이 잘렸거나 손상되었습니다)");
      const std::string_view d = r.data;
      switch (r.type) {
        case kEof:
          // The position just past the globals' EOF. Sheets refuses any sheet offset that is below
          // it.
          globalsEnd_ = records.Pos();
          return;
        case kFilePass:
          Fail("암호가 걸린 파일은 읽을 수 없습니다 (엑셀에서 암호를 해제한 뒤 저장하세요)");
        case kCodePage:
          if (d.size() >= 2) codePage_.Set(U16(d, 0));
          break;
        case kDateMode:
          if (d.size() >= 2) book_.date1904 = U16(d, 0) != 0;
          break;
        case kWindow1:
          // Only the first WINDOW1 record counts. Its active tab sits at bytes 10 and 11.
          if (d.size() >= 12 && activeTab_ < 0) activeTab_ = U16(d, 10);
          break;
        case kBoundSheet:
          BoundSheet(d);
          break;
        case kFont:
          FontRecord(d);
          break;
        case kFormat:
          FormatRecord(d);
          break;
        case kXf:
          XfRecord(d);
          break;
        case kPalette:
          PaletteRecord(d);
          break;
        case kSst:
          // A BIFF5 file keeps its cell texts in LABEL records, so its SST is not read.
          // SharedStrings moves `records` past the SST's CONTINUE records.
          if (biff8_) SharedStrings(r, records);
          break;
        default:
          break;
      }
    }
  }

  void Need(std::string_view d, std::size_t n, const char* what) const {
    if (d.size() < n) Fail(std::string(what) + " 레코드가 잘렸습니다");
  }

  // An 8-bit text of a BIFF5 record (length already read).
  std::string Bytes8(std::string_view bytes) const {
    std::string out;
    codePage_.Append(out, bytes);
    return out;
  }

  // A short text: 8-bit character count, then flags (BIFF8) or the bytes.
  std::string ShortText(std::string_view d, std::size_t at, const char* what) const {
    // Needs at least the length byte. BIFF8 reads the text through Pieces with no records after
    // it, so a name cannot go on into a CONTINUE record.
    Need(d, at + 1, what);
    if (biff8_) {
      Pieces p(d.substr(at), std::string(what) + " 레코드의 이름");
      std::string out;
      p.UnicodeString(out, false);
      return out;
    }
    const std::size_t len = static_cast<unsigned char>(d[at]);
    // Need has already ensured at + 1 <= size, so the subtraction cannot wrap.
    if (d.size() - at - 1 < len) Fail(std::string(what) + " 레코드의 이름이 레코드 끝을 넘습니다");
    return Bytes8(d.substr(at + 1, len));
  }

  // The limit is checked before each sheet is added, so maxSheets entries are accepted and one
  // more fails.
  void BoundSheet(std::string_view d) {
    Need(d, 6, "시트 목록(BOUNDSHEET)");
    if (entries_.size() >= lim_.maxSheets) Fail("시트가 지나치게 많습니다 (최대 " + std::to_string(lim_.maxSheets) + "개)");
    SheetEntry e;
    e.offset = U32(d, 0);
    // Any nonzero value in the low two bits of the visibility byte counts as hidden.
    e.hidden = (static_cast<unsigned char>(d[4]) & 0x03) != 0;
    e.name = ShortText(d, 6, "시트 목록(BOUNDSHEET)");
    entries_.push_back(std::move(e));
  }

  void FontRecord(std::string_view d) {
    Need(d, 15, "글꼴(FONT)");
    if (fonts_.size() >= lim_.maxStyles) Fail("글꼴이 지나치게 많습니다 (최대 " + std::to_string(lim_.maxStyles) + "개)");
    RawFont f;
    const std::uint16_t height = U16(d, 0);
    const std::uint16_t options = U16(d, 2);
    // Heights are in twips: 200 gives 10 points, and 0 gives 10.
    f.font.size = height > 0 ? height / 20.0 : 10;
    f.font.italic = (options & 0x02) != 0;
    f.font.strikeOut = (options & 0x08) != 0;
    f.color = U16(d, 4);
    // Weight 700 or more counts as bold, and any nonzero underline byte counts as underlined.
    f.font.bold = U16(d, 6) >= 700;
    f.font.underline = static_cast<unsigned char>(d[10]) != 0;
    f.font.name = ShortText(d, 14, "글꼴(FONT)");
    budget_.Text(f.font.name.size());
    fonts_.push_back(std::move(f));
  }

  void FormatRecord(std::string_view d) {
    Need(d, 3, "표시 형식(FORMAT)");
    if (formats_.size() >= lim_.maxStyles)
      Fail("표시 형식이 지나치게 많습니다 (최대 " + std::to_string(lim_.maxStyles) + "개)");
    // A later FORMAT record with the same id replaces the earlier one. An empty code becomes
    // General.
    const std::uint16_t id = U16(d, 0);
    std::string code;
    if (biff8_) {
      Pieces p(d.substr(2), "표시 형식(FORMAT) 레코드");
      p.UnicodeString(code, true);
    } else {
      code = ShortText(d, 2, "표시 형식(FORMAT)");
    }
    if (code.size() > lim_.maxFormatCodeBytes)
      Fail("숫자 서식 코드가 지나치게 깁니다 (" + std::to_string(code.size()) + "바이트, 최대 " +
           std::to_string(lim_.maxFormatCodeBytes) + "바이트)");
    budget_.Text(code.size());
    // The length limit applies to the decoded UTF-8, not to the record's count.
    formats_[id] = code.empty() ? GeneralNumberFormat() : SharedText(code);
  }

  // XFs are numbered by the order they arrive, and cell records refer to them by that number. The
  // bit layout differs between BIFF8 and BIFF5.
  void XfRecord(std::string_view d) {
    if (xfs_.size() >= lim_.maxStyles)
      Fail("셀 서식(XF)이 지나치게 많습니다 (최대 " + std::to_string(lim_.maxStyles) + "개)");
    RawXf x;
    if (biff8_) {
      Need(d, 20, "셀 서식(XF)");
      x.font = U16(d, 0);
      x.format = U16(d, 2);
      const auto align = static_cast<unsigned char>(d[6]);
      x.h = align & 0x07;
      x.wrap = (align & 0x08) != 0;
      x.v = (align >> 4) & 0x07;
      const std::uint32_t lines = U32(d, 10), more = U32(d, 14);
      // Each side takes four bits: lines = 0x21 gives left 1 (Thin) and right 2 (Medium).
      x.left = lines & 0x0F;
      x.right = (lines >> 4) & 0x0F;
      x.top = (lines >> 8) & 0x0F;
      x.bottom = (lines >> 12) & 0x0F;
      x.leftColor = (lines >> 16) & 0x7F;
      x.rightColor = (lines >> 23) & 0x7F;
      x.topColor = more & 0x7F;
      x.bottomColor = (more >> 7) & 0x7F;
      // Only pattern 1 gives a fill in StyleOf.
      x.pattern = (more >> 26) & 0x3F;
      x.fore = U16(d, 18) & 0x7F;
    } else {
      Need(d, 16, "셀 서식(XF)");
      x.font = U16(d, 0);
      x.format = U16(d, 2);
      const auto align = static_cast<unsigned char>(d[6]);
      x.h = align & 0x07;
      x.wrap = (align & 0x08) != 0;
      x.v = (align >> 4) & 0x07;
      const std::uint32_t area = U32(d, 8), lines = U32(d, 12);
      x.fore = area & 0x7F;
      x.pattern = (area >> 16) & 0x3F;
      x.bottom = (area >> 22) & 0x07;
      x.bottomColor = (area >> 25) & 0x7F;
      x.top = lines & 0x07;
      x.left = (lines >> 3) & 0x07;
      x.right = (lines >> 6) & 0x07;
      x.topColor = (lines >> 9) & 0x7F;
      x.leftColor = (lines >> 16) & 0x7F;
      x.rightColor = (lines >> 23) & 0x7F;
    }
    xfs_.push_back(x);
  }

  void PaletteRecord(std::string_view d) {
    Need(d, 2, "색상표(PALETTE)");
    // At most 56 entries are used, filling slots 8 to 63 in order. Slots 0 to 7 keep their
    // defaults.
    const std::size_t count = std::min<std::size_t>(U16(d, 0), 56);
    if (d.size() < 2 + 4 * count) Fail("색상표(PALETTE) 레코드가 잘렸습니다");
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 2 + 4 * i;
      // Each entry takes 4 bytes: red, green, blue, and an unused byte. FF 00 00 in entry 0 sets
      // palette_[8] to 0xFF0000.
      palette_[8 + i] = static_cast<Rgb>(static_cast<unsigned char>(d[at])) << 16 |
                        static_cast<Rgb>(static_cast<unsigned char>(d[at + 1])) << 8 |
                        static_cast<unsigned char>(d[at + 2]);
    }
  }

  void SharedStrings(const Record& r, Records& records) {
    Need(r.data, 8, "공유 문자열 표(SST)");
    // The number of distinct strings, at bytes 4 to 7. Bytes 0 to 3 are not used.
    const std::uint32_t unique = U32(r.data, 4);
    if (unique > lim_.maxSharedStrings)
      Fail("공유 문자열이 지나치게 많습니다 (" + std::to_string(unique) + "개, 최대 " +
           std::to_string(lim_.maxSharedStrings) + "개)");
    // The count is a claim: room for more grows as the texts are read.
    sst_.reserve(std::min<std::uint32_t>(unique, 1 << 16));
    Pieces in(r.data.substr(8), records, "공유 문자열 표(SST)");
    for (std::uint32_t i = 0; i < unique; ++i) {
      // Checking before each string turns a count that is too high into a clear failure, rather
      // than a failure partway through a string.
      if (in.AtEnd())
        Fail("공유 문자열 표(SST)가 " + std::to_string(unique) + "개라고 적혀 있으나 " + std::to_string(i) +
             "개뿐입니다 (파일이 손상되었습니다)");
      std::string s;
      in.UnicodeString(s, true);
      // Each string costs a slot and its byte size, so a long table of empty strings still runs
      // into the limit.
      budget_.Slots(1, "공유 문자열이");
      budget_.Text(s.size());
      sst_.push_back(std::move(s));
    }
    SkipContinues(records);
  }

  // --- styles --------------------------------------------------------------------------

  std::optional<Rgb> Color(std::uint32_t index) const {
    // Indexes 0 to 63 come from the palette, with any PALETTE changes.
    if (index < palette_.size()) return palette_[index];
    return std::nullopt;  // 64 and up: the system's own colours, "automatic"
  }

  Style StyleOf(const RawXf& x, std::size_t index) const {
    Style s;
    // Font 4 does not exist in these files: records after the fourth are
    // numbered from 5.
    std::size_t font = x.font < 4 ? x.font : x.font == 4 ? 0 : x.font - 1u;
    if (font >= fonts_.size())
      Fail("셀 서식(XF " + std::to_string(index) + ")이 없는 글꼴(" + std::to_string(x.font) + "번)을 가리킵니다");
    s.font = fonts_[font].font;
    s.font.color = Color(fonts_[font].color);
    const auto custom = formats_.find(x.format);
    // A FORMAT record with this id wins; otherwise the id is taken as a built-in format.
    s.numberFormat = custom != formats_.end() ? custom->second : SharedBuiltInNumberFormat(x.format);
    s.hAlign = HorizontalOf(x.h);
    s.vAlign = VerticalOf(x.v);
    s.wrap = x.wrap;
    if (x.pattern == 1) s.fill = Color(x.fore);
    Borders& b = s.borders;
    b.left = LineStyle(x.left);
    b.right = LineStyle(x.right);
    b.top = LineStyle(x.top);
    b.bottom = LineStyle(x.bottom);
    // The model has one border colour: that of the first side drawn.
    if (x.left != 0)
      b.color = Color(x.leftColor);
    else if (x.right != 0)
      b.color = Color(x.rightColor);
    else if (x.top != 0)
      b.color = Color(x.topColor);
    else if (x.bottom != 0)
      b.color = Color(x.bottomColor);
    return s;
  }

  void Styles() {
    // With no XFs, xfMap_ stays empty, and StyleIndex gives 0 for every cell.
    if (xfs_.empty()) return;  // every cell then has the default style
    if (fonts_.empty()) Fail("글꼴(FONT) 레코드가 하나도 없습니다");
    xfMap_.resize(xfs_.size());
    // XF 0 becomes the book's default style and maps to style 0. Every other XF gets the index
    // that Intern returns.
    book_.SetDefaultStyle(StyleOf(xfs_[0], 0));
    xfMap_[0] = 0;
    for (std::size_t i = 1; i < xfs_.size(); ++i) xfMap_[i] = book_.Intern(StyleOf(xfs_[i], i));
  }

  // --- sheets --------------------------------------------------------------------------

  void Sheets() {
    // Read's clamp relies on this failure to leave at least one sheet.
    if (entries_.empty()) Fail("시트가 하나도 없습니다");
    book_.sheets.reserve(entries_.size());
    for (const auto& e : entries_) {
      // The sheets are created in BOUNDSHEET (tab) order before any is read, so book_.sheets[i]
      // matches entries_[i].
      Sheet& sheet = book_.sheets.emplace_back(e.name);
      sheet.hidden = e.hidden;
    }
    // Each sheet's records run from its own position up to the next sheet's,
    // so every byte is read once however the positions are set.
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort is by offset: entries at 5000 and 2000 read 2000 to 5000, then 5000 to the stream's
    // end.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries_[a].offset < entries_[b].offset; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      const SheetEntry& e = entries_[order[k]];
      if (e.offset < globalsEnd_ || e.offset >= s_.size())
        Fail("시트 " + Quoted(e.name) + "의 위치가 파일 밖을 가리킵니다 (파일이 손상되었습니다)");
      // Two sheets at one offset would leave the first with an empty span, so they are refused.
      if (k + 1 < order.size() && entries_[order[k + 1]].offset == e.offset)
        Fail("시트 " + Quoted(e.name) + "와(과) " + Quoted(entries_[order[k + 1]].name) +
             "의 위치가 같습니다 (파일이 손상되었습니다)");
      const std::size_t bound = k + 1 < order.size() ? entries_[order[k + 1]].offset : s_.size();
      ReadSheet(book_.sheets[order[k]], order[k], e.offset, bound);
    }
  }

  std::uint32_t StyleIndex(const Sheet& sheet, int row, int col, std::uint16_t xf) const {
    // With no XFs, any XF number is accepted and mapped to the default style.
    if (xfMap_.empty()) return 0;
    if (xf >= xfMap_.size())
      Fail("시트 " + Quoted(sheet.name) + "의 셀 " + CellName(row, col) + "이(가) 없는 셀 서식(XF " +
           std::to_string(xf) + "번)을 가리킵니다");
    return xfMap_[xf];
  }

  // Row numbers are 16 bits wide, so they cannot pass 65,535, and only the column needs checking.
  void CheckCol(const Sheet& sheet, int row, int col) const {
    if (col >= kMaxCols)
      Fail("시트 " + Quoted(sheet.name) + "의 셀 위치(" + std::to_string(row + 1) + "행 " + std::to_string(col + 1) +
           "열)가 시트 범위(65,536행 × 256열)를 벗어납니다");
  }

  void ReadSheet(Sheet& sheet, std::size_t index, std::size_t offset, std::size_t bound) {
    Records records(s_, offset);
    Record r;
    if (!records.Next(r) || r.type != kBof || r.data.size() < 4)
      Fail("시트 " + Quoted(sheet.name) + "의 시작 레코드(BOF)가 없습니다 (파일이 손상되었습니다)");
    const std::uint16_t kind = U16(r.data, 2);
    // Records of other kinds are still walked, so that their EOF is found, but they add no cells.
    const bool cells = kind == 0x0010;  // worksheets; charts and modules keep their tab only
    SheetFiller filler(sheet, budget_);
    std::vector<Range> merges;
    // Collected while the sheet is read and applied after its cells are in place.
    std::vector<Sheet::ColumnRange> columns;  // applied once the sheet is read
    // A FORMULA whose text result comes in the following STRING record is held here as its row,
    // its column and the cell.
    std::optional<std::pair<std::pair<int, int>, Cell>> formula;  // waiting for its STRING record
    // Rows are compared against this until a DEFAULTROWHEIGHT record sets it.
    std::uint32_t defaultHeightTwips = 255;
    int depth = 0;

    // A pending formula goes in before any new cell, so SheetFiller sees cells in the order the
    // file gave them.
    auto put = [&](int row, int col, Cell&& cell) {
      if (formula) {
        filler.Put(formula->first.first, formula->first.second, std::move(formula->second));
        formula.reset();
      }
      filler.Put(row, col, std::move(cell));
    };

    for (;;) {
      // A record that starts at or after the next sheet's offset means this sheet's EOF was never
      // found.
      if (records.Pos() >= bound || !records.Next(r))
        Fail("시트 " + Quoted(sheet.name) + "의 끝(EOF)이 없습니다 (파일이 잘렸거나 손상되었습니다)");
      // depth counts nested BOF/EOF pairs, such as embedded charts. Everything inside them is
      // skipped.
      if (r.type == kBof) {
        ++depth;  // an embedded chart: skipped to its own end
        continue;
      }
      if (r.type == kEof) {
        if (depth == 0) break;
        --depth;
        continue;
      }
      if (depth > 0 || !cells) continue;
      const std::string_view d = r.data;
      // Only STRING, SHRFMLA, ARRAY, TABLE and CONTINUE may come between a FORMULA and its text.
      // Any other record stores the formula cell with empty text.
      if (formula && r.type != kString && r.type != kShrFmla && r.type != kArray && r.type != kTable &&
          r.type != kContinue) {
        filler.Put(formula->first.first, formula->first.second, std::move(formula->second));
        formula.reset();
      }
      switch (r.type) {
        case kLabelSst: {
          Need(d, 10, "셀(LABELSST)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          // The index into the shared strings sits at bytes 6 to 9, after row, column and XF. The
          // text is copied into the cell.
          const std::uint32_t i = U32(d, 6);
          if (i >= sst_.size())
            Fail("시트 " + Quoted(sheet.name) + "의 셀 " + CellName(row, col) + "이(가) 없는 공유 문자열(" +
                 std::to_string(i) + "번)을 가리킵니다");
          put(row, col, Cell{CellType::Text, StyleIndex(sheet, row, col, U16(d, 4)), 0, sst_[i]});
          break;
        }
        case kLabel:
        case kRString: {
          Need(d, 8, "셀(LABEL)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          std::string text;
          // RSTRING shares LABEL's start, and its formatting runs after the text are not read. In
          // BIFF8 the text may not go on into CONTINUE records.
          if (biff8_) {
            Pieces p(d.substr(6), "셀(LABEL)의 글자");
            p.UnicodeString(text, true);
          } else {
            const std::size_t len = U16(d, 6);
            // Need(d, 8) keeps this subtraction from wrapping.
            if (d.size() - 8 < len) Fail("셀(LABEL)의 글자가 레코드 끝을 넘습니다");
            text = Bytes8(d.substr(8, len));
          }
          put(row, col, Cell{CellType::Text, StyleIndex(sheet, row, col, U16(d, 4)), 0, std::move(text)});
          break;
        }
        case kNumber: {
          Need(d, 14, "셀(NUMBER)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          put(row, col, Cell{CellType::Number, StyleIndex(sheet, row, col, U16(d, 4)), F64(d, 6), {}});
          break;
        }
        case kRk: {
          Need(d, 10, "셀(RK)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          put(row, col, Cell{CellType::Number, StyleIndex(sheet, row, col, U16(d, 4)), RkValue(U32(d, 6)), {}});
          break;
        }
        case kMulRk: {
          Need(d, 6, "셀(MULRK)");
          const int row = U16(d, 0), first = U16(d, 2);
          // The 6 covers row, first column and the trailing last-column field. An 18-byte record
          // gives (18 - 6) / 6 = 2 cells, each a 2-byte XF and a 4-byte RK. Checking the last
          // column covers them all.
          const std::size_t n = (d.size() - 6) / 6;
          if (n > 0) CheckCol(sheet, row, first + static_cast<int>(n) - 1);
          for (std::size_t k = 0; k < n; ++k) {
            const int col = first + static_cast<int>(k);
            const std::size_t at = 4 + 6 * k;
            put(row, col,
                Cell{CellType::Number, StyleIndex(sheet, row, col, U16(d, at)), RkValue(U32(d, at + 2)), {}});
          }
          break;
        }
        case kBlank: {
          Need(d, 6, "셀(BLANK)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          const std::uint32_t style = StyleIndex(sheet, row, col, U16(d, 4));
          // A blank with the default style adds no cell. Only styled blanks take room in the
          // sheet.
          if (style != 0) put(row, col, Cell{CellType::Empty, style, 0, {}});
          break;
        }
        case kMulBlank: {
          Need(d, 6, "셀(MULBLANK)");
          const int row = U16(d, 0), first = U16(d, 2);
          // Each entry is a 2-byte XF: 10 bytes give 2 blanks.
          const std::size_t n = (d.size() - 6) / 2;
          if (n > 0) CheckCol(sheet, row, first + static_cast<int>(n) - 1);
          for (std::size_t k = 0; k < n; ++k) {
            const int col = first + static_cast<int>(k);
            const std::uint32_t style = StyleIndex(sheet, row, col, U16(d, 4 + 2 * k));
            if (style != 0) put(row, col, Cell{CellType::Empty, style, 0, {}});
          }
          break;
        }
        case kBoolErr: {
          Need(d, 8, "셀(BOOLERR)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          const std::uint32_t style = StyleIndex(sheet, row, col, U16(d, 4));
          const auto value = static_cast<std::uint8_t>(d[6]);
          // Byte 7 chooses between an error code and a boolean, both held in byte 6.
          if (d[7] != 0)
            put(row, col, Cell{CellType::Error, style, 0, ErrorText(value)});
          else
            put(row, col, Cell{CellType::Boolean, style, value != 0 ? 1.0 : 0.0, {}});
          break;
        }
        case kFormula: {
          Need(d, 14, "셀(FORMULA)");
          const int row = U16(d, 0), col = U16(d, 2);
          CheckCol(sheet, row, col);
          const std::uint32_t style = StyleIndex(sheet, row, col, U16(d, 4));
          // Unless bytes 12 and 13 are 0xFFFF, bytes 6 to 13 are the cached numeric result.
          if (U16(d, 12) != 0xFFFF) {
            put(row, col, Cell{CellType::Number, style, F64(d, 6), {}});
            break;
          }
          switch (static_cast<std::uint8_t>(d[6])) {
            case 0:  // a text, in the STRING record that follows
              formula.emplace(std::make_pair(row, col), Cell{CellType::Text, style, 0, {}});
              break;
            case 1:
              put(row, col, Cell{CellType::Boolean, style, d[8] != 0 ? 1.0 : 0.0, {}});
              break;
            case 2:
              put(row, col, Cell{CellType::Error, style, 0, ErrorText(static_cast<std::uint8_t>(d[8]))});
              break;
            default:  // the empty text
              put(row, col, Cell{CellType::Text, style, 0, {}});
              break;
          }
          break;
        }
        case kString: {
          // A STRING record with no formula waiting is ignored.
          if (!formula) break;
          std::string text;
          if (biff8_) {
            Pieces p(r.data, records, "수식 결과(STRING)");
            p.UnicodeString(text, true);
            // Pieces took the STRING's CONTINUE records through its copy, so the sheet's cursor is
            // moved past them here.
            SkipContinues(records);
          } else {
            Need(d, 2, "수식 결과(STRING)");
            const std::size_t len = U16(d, 0);
            if (d.size() - 2 < len) Fail("수식 결과(STRING)의 글자가 레코드 끝을 넘습니다");
            text = Bytes8(d.substr(2, len));
          }
          formula->second.text = std::move(text);
          filler.Put(formula->first.first, formula->first.second, std::move(formula->second));
          formula.reset();
          break;
        }
        case kRow: {
          Need(d, 16, "행(ROW)");
          const int row = U16(d, 0);
          // The height is in twips, in the low 15 bits. In the flags, 0x20 hides the row, and 0x40
          // marks a height set by hand; a height that differs from the default is also kept. 300
          // twips gives 15 points.
          const std::uint32_t twips = U16(d, 6) & 0x7FFF;
          const std::uint32_t flags = U32(d, 12);
          // A row is charged when it has no entry yet, whether or not one is then set.
          if (sheet.rowHeights.count(row) == 0) filler.Spend(1);
          if ((flags & 0x20) != 0)
            sheet.rowHeights[row] = 0;
          else if ((flags & 0x40) != 0 || twips != defaultHeightTwips)
            sheet.rowHeights[row] = twips / 20.0;
          break;
        }
        case kDefaultRowHeight:
          if (d.size() >= 4) {
            defaultHeightTwips = U16(d, 2) & 0x7FFF;
            sheet.defaultRowHeight = defaultHeightTwips / 20.0;
          }
          break;
        case kColInfo: {
          Need(d, 10, "열(COLINFO)");
          const int first = U16(d, 0);
          // A first column of 256 or more ends up past the clamped last column, so the range is
          // dropped.
          const int last = std::min<int>(U16(d, 2), kMaxCols - 1);
          // The width is stored in 1/256 of a character, padding included.
          const double width = FileWidthToChars(U16(d, 4) / 256.0);
          const bool hidden = (U16(d, 8) & 0x01) != 0;
          if (first <= last) columns.push_back(Sheet::ColumnRange{first, last, width, hidden});
          break;
        }
        case kDefColWidth:
          // STANDARDWIDTH, once seen in this sheet, wins over DEFCOLWIDTH whichever comes first.
          if (d.size() >= 2 && !standardWidth_) {
            // The default column: the base width plus padding, in whole steps of 8 pixels.
            const double base = U16(d, 0);
            // For example, base 8 gives ceil(61 / 8) * 8 = 64 pixels, and (64 - 5) / 7 = 8.43.
            const double pixels = std::ceil((base * 7 + 5) / 8) * 8;
            sheet.defaultColWidth = std::round((pixels - 5) / 7 * 100) / 100;
          }
          break;
        case kStandardWidth:
          if (d.size() >= 2) {
            standardWidth_ = true;
            sheet.defaultColWidth = FileWidthToChars(U16(d, 0) / 256.0);
          }
          break;
        case kMergedCells: {
          Need(d, 2, "병합(MERGEDCELLS)");
          const std::size_t n = U16(d, 0);
          if (d.size() < 2 + 8 * n) Fail("병합(MERGEDCELLS) 레코드가 잘렸습니다");
          for (std::size_t k = 0; k < n; ++k) {
            const std::size_t at = 2 + 8 * k;
            // The file stores first row, last row, first column and last column. The braces list
            // them from offsets 0, 4, 2 and 6 to follow Range's field order.
            const Range m{U16(d, at), U16(d, at + 4), U16(d, at + 2), U16(d, at + 6)};
            if (m.firstRow > m.lastRow || m.firstCol > m.lastCol || m.lastCol >= kMaxCols)
              Fail("시트 " + Quoted(sheet.name) + "의 병합 범위(" + std::to_string(m.firstRow + 1) + "~" +
                   std::to_string(m.lastRow + 1) + "행, " + std::to_string(m.firstCol + 1) + "~" +
                   std::to_string(m.lastCol + 1) + "열)가 올바르지 않거나 시트 범위를 벗어납니다");
            // A one-cell merge changes nothing, so it is neither stored nor charged.
            if (m.Rows() == 1 && m.Cols() == 1) continue;
            if (merges.size() >= lim_.maxMerges)
              Fail("시트 " + Quoted(sheet.name) + "의 병합 범위가 지나치게 많습니다 (최대 " +
                   std::to_string(lim_.maxMerges) + "개)");
            filler.Spend(1);
            merges.push_back(m);
          }
          break;
        }
        case kWindow2:
          // The first sheet, in the order the sheets are read, whose WINDOW2 options have bit
          // 0x0400 becomes the fallback active sheet.
          if (d.size() >= 2 && (U16(d, 0) & 0x0400) != 0 && firstShown_ < 0) firstShown_ = static_cast<int>(index);
          break;
        default:
          break;
      }
    }
    // A formula still waiting at EOF is stored with empty text.
    if (formula) filler.Put(formula->first.first, formula->first.second, std::move(formula->second));
    filler.Flush();
    // standardWidth_ is member state but belongs to one sheet, so it is cleared before the next
    // sheet is read.
    standardWidth_ = false;
    sheet.merges = WithoutOverlaps(std::move(merges));
    // Whatever count ApplyColumnRanges returns is charged to the budget.
    filler.Spend(sheet.ApplyColumnRanges(columns));
  }

  // A view of the caller's stream. That string must outlive the reader.
  std::string_view s_;
  const XlsLimits& lim_;
  Workbook book_;
  // Set by Globals from the BOF version. It chooses how texts and XFs are read.
  bool biff8_ = true;
  CodePage codePage_;
  std::size_t globalsEnd_ = 0;
  // -1 until a WINDOW1 record is seen.
  int activeTab_ = -1;
  int firstShown_ = -1;
  bool standardWidth_ = false;
  std::vector<SheetEntry> entries_;
  std::vector<RawFont> fonts_;
  // Keyed by format id, so StyleOf can look a format up and FormatRecord can replace one.
  std::map<std::uint16_t, SharedText> formats_;
  std::vector<RawXf> xfs_;
  std::array<Rgb, 64> palette_ = kDefaultPalette;
  std::vector<std::string> sst_;
  // Maps an XF number to the book's style index. It stays empty when the file has no XFs.
  std::vector<std::uint32_t> xfMap_;
  Budget budget_;
};

// --- the container -----------------------------------------------------------------

struct GObjectUnref {
  void operator()(void* p) const {
    // The deleter accepts null, so a GPtr that was never filled can be destroyed.
    if (p != nullptr) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

bool SameName(const char* name, std::string_view want) {
  if (name == nullptr) return false;
  const std::string_view n(name);
  if (n.size() != want.size()) return false;
  for (std::size_t i = 0; i < n.size(); ++i)
    if ((n[i] | 0x20) != (want[i] | 0x20)) return false;
  return true;
}

// The root entry of the container's directory has no siblings. The
// container library reads whatever siblings a damaged file names and never
// frees them, so such a file is refused before it gets there. Entries are
// found as the library finds them: at 512 bytes plus the directory's first
// sector.
bool RootEntryHasSiblings(GsfInput* input) {
  auto read = [&](std::uint64_t at, char* to, std::size_t n) {
    // The bounds check comes before the seek. gsf_input_seek returns true on failure, hence the
    // negation.
    return at + n <= static_cast<std::uint64_t>(gsf_input_size(input)) &&
           !gsf_input_seek(input, static_cast<gsf_off_t>(at), G_SEEK_SET) &&
           gsf_input_read(input, n, reinterpret_cast<guint8*>(to)) != nullptr;
  };
  char header[512], entry[128];
  // A header that cannot be read returns false, which leaves the judgement to the library.
  if (!read(0, header, sizeof header)) return false;
  const std::string_view h(header, sizeof header);
  // The sector shift sits at 0x1E of the header and the directory's first sector at 0x30. With
  // shift 9 and sector 1, the root entry is at 512 + 512 = 1024.
  const unsigned shift = U16(h, 0x1E);
  if (shift < 6 || shift > 30) return false;  // the library refuses these itself
  if (!read(512 + (std::uint64_t{U32(h, 0x30)} << shift), entry, sizeof entry)) return false;
  const std::string_view e(entry, sizeof entry);
  // Rewinds the input so that the library reads it from the start.
  gsf_input_seek(input, 0, G_SEEK_SET);
  // The root entry's left and right sibling fields sit at 0x44 and 0x48. 0xFFFFFFFF in both means
  // it has none.
  return U32(e, 0x44) != 0xFFFFFFFFu || U32(e, 0x48) != 0xFFFFFFFFu;
}

std::string WorkbookStream(GsfInput* input, const XlsLimits& lim) {
  // This is called before any library call on the input.
  RouteLibraryDiagnostics();
  if (RootEntryHasSiblings(input)) Fail("엑셀 97-2003 통합 문서(.xls)의 파일 구조가 손상되었거나 잘렸습니다");
  GError* error = nullptr;
  GPtr<GsfInfile> ole(gsf_infile_msole_new(input, &error));
  // The GError is only freed. Whether the container opened is decided by the pointer alone.
  if (error != nullptr) g_error_free(error);
  if (!ole) Fail("엑셀 97-2003 통합 문서(.xls)의 파일 구조가 손상되었거나 잘렸습니다");

  // The workbook stream of BIFF8 is "Workbook", that of BIFF5 "Book".
  int workbook = -1, book = -1;
  bool encrypted = false;
  const int children = gsf_infile_num_children(ole.get());
  for (int i = 0; i < children; ++i) {
    const char* name = gsf_infile_name_by_index(ole.get(), i);
    // Of each name, the first match is taken, and Workbook is preferred over Book.
    if (SameName(name, "Workbook") && workbook < 0) workbook = i;
    if (SameName(name, "Book") && book < 0) book = i;
    // An EncryptedPackage only changes the message given when no workbook stream exists.
    if (SameName(name, "EncryptedPackage")) encrypted = true;
  }
  const int index = workbook >= 0 ? workbook : book;
  if (index < 0) {
    if (encrypted) Fail("암호가 걸린 파일은 읽을 수 없습니다 (엑셀에서 암호를 해제한 뒤 저장하세요)");
    Fail("통합 문서 스트림이 없습니다 (엑셀 통합 문서가 아닌 복합 문서입니다)");
  }
  GPtr<GsfInput> stream(gsf_infile_child_by_index(ole.get(), index));
  // A child that is itself a storage, rather than a stream, is refused.
  if (!stream || (GSF_IS_INFILE(stream.get()) && gsf_infile_num_children(GSF_INFILE(stream.get())) >= 0))
    Fail("통합 문서 스트림을 열 수 없습니다 (파일이 손상되었습니다)");
  const gsf_off_t size = gsf_input_size(stream.get());
  // The size is checked before any memory is allocated for the stream.
  if (size < 0 || static_cast<std::uint64_t>(size) > lim.maxStreamBytes)
    Fail("통합 문서 스트림이 지나치게 큽니다 (" + std::to_string(size) + "바이트, 최대 " +
         std::to_string(lim.maxStreamBytes) + "바이트; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
  std::string data(static_cast<std::size_t>(size), '\0');
  constexpr std::size_t kChunk = 1 << 20;
  // The stream is read in 1 MiB chunks into the string allocated above, and any short read fails.
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n = std::min(kChunk, data.size() - at);
    if (gsf_input_read(stream.get(), n, reinterpret_cast<guint8*>(data.data() + at)) == nullptr)
      Fail("통합 문서 스트림을 끝까지 읽을 수 없습니다 (파일이 잘렸거나 손상되었습니다)");
    at += n;
  }
  return data;
}

}  // namespace

// Parses a bare workbook stream with no container around it, under the same size limit.
Workbook ReadXlsStream(std::string_view workbookStream, const XlsLimits& limits) {
  if (workbookStream.size() > limits.maxStreamBytes) Fail("통합 문서 스트림이 지나치게 큽니다");
  return BookReader(workbookStream, limits).Read();
}

Workbook ReadXlsBytes(std::string_view fileBytes, const XlsLimits& limits) {
  // FALSE leaves the bytes with the caller, so fileBytes must stay alive while the stream is
  // copied out of it.
  GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(fileBytes.data()),
                                            static_cast<gsf_off_t>(fileBytes.size()), FALSE));
  if (!input) Fail("메모리가 부족합니다");
  // The copied stream outlives the BookReader, which only holds a view of it.
  const std::string stream = WorkbookStream(input.get(), limits);
  return BookReader(stream, limits).Read();
}

Workbook ReadXls(const std::filesystem::path& file, const XlsLimits& limits) {
  GError* error = nullptr;
  // The error is only freed; the pointer alone decides whether the file opened.
  GPtr<GsfInput> input(gsf_input_stdio_new(file.c_str(), &error));
  if (error != nullptr) g_error_free(error);
  if (!input) Fail("파일을 열 수 없습니다 (" + file.string() + ")");
  const std::string stream = WorkbookStream(input.get(), limits);
  return BookReader(stream, limits).Read();
}

}  // namespace kestrova::workbook
