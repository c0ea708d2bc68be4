/*
 * Writes a Workbook model as a BIFF8 .xls file. Writer::Build first runs Plan, which checks the
 * model against the format's limits. Plan also gathers each sheet's kept merges, the shared
 * strings, the used styles, the palette colours, the fonts and the number formats. Globals then
 * writes the globals substream, and each sheet substream is appended after it; the sheet's offset
 * is patched into its BOUNDSHEET record first. Plan and Cells walk the cells through the same
 * VisitCells order, so the shared-string indexes collected in sstOrder_ are consumed one by one in
 * the same sequence. Container wraps the stream in a compound file through libgsf, and WriteXls
 * validates the sheets and writes the result through text::AtomicFile.
 */
#include "workbook/xls_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/atomic_file.h"
#include "text/encoding.h"
#include "workbook/library_diagnostics.h"
#include "workbook/number_format.h"
#include "workbook/xlsx_writer.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;

// Row and column counts of a BIFF8 sheet. Cells and merges beyond them make Plan or XlsMerges
// throw OutsideLimits. VisitCells stops at them, and Columns and Cells skip widths and heights
// outside them.
constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;
// SharedStrings opens a CONTINUE record before the SST data would pass this size. The other
// records written here stay below it: for example, a MERGEDCELLS record takes 2 + 1026 × 8 = 8210
// bytes.
constexpr std::size_t kMaxRecordData = 8224;   // what a reader takes in one record
// Each shared string is cut to this many UTF-16 units when it is stored in sstUnits_.
constexpr std::size_t kMaxTextUnits = 32767;   // what a cell holds
constexpr std::size_t kMaxFormatUnits = 255;   // a number format code
// XFs 0 to 15 are written before the cell formats. Plan therefore throws once cellStyles_.size() +
// 16 passes this value.
constexpr std::size_t kMaxXfs = 0xFFF0;        // cells name their format in 16 bits
constexpr std::size_t kMergesPerRecord = 1026; // 8 bytes each within one record
// Model widths (in characters) and heights (in points) are capped at these values before they are
// converted.
constexpr double kMaxColWidth = 255;
constexpr double kMaxRowHeight = 409;

// Record type ids. Each id is written as a 16-bit value, followed by a 16-bit data length.
enum : std::uint16_t {
  kEof = 0x000A,
  kPrecision = 0x000E,
  kProtect = 0x0012,
  kPassword = 0x0013,
  kWindowProtect = 0x0019,
  kDateMode = 0x0022,
  kFont = 0x0031,
  kContinue = 0x003C,
  kWindow1 = 0x003D,
  kBackup = 0x0040,
  kCodePage = 0x0042,
  kDefColWidth = 0x0055,
  kWriteAccess = 0x005C,
  kColInfo = 0x007D,
  kWsBool = 0x0081,
  kBoundSheet = 0x0085,
  kCountry = 0x008C,
  kHideObj = 0x008D,
  kPalette = 0x0092,
  kFnGroupCount = 0x009C,
  kMms = 0x00C1,
  kBookBool = 0x00DA,
  kXf = 0x00E0,
  kInterfaceHdr = 0x00E1,
  kInterfaceEnd = 0x00E2,
  kMergedCells = 0x00E5,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kExtSst = 0x00FF,
  kTabId = 0x013D,
  kUsesElfs = 0x0160,
  kDsf = 0x0161,
  kProt4Rev = 0x01AF,
  kRefreshAll = 0x01B7,
  kProt4RevPass = 0x01BC,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kBoolErr = 0x0205,
  kRow = 0x0208,
  kDefaultRowHeight = 0x0225,
  kWindow2 = 0x023E,
  kRk = 0x027E,
  kStyle = 0x0293,
  kFormat = 0x041E,
  kBof = 0x0809,
};

// The message used for every container or file failure, carrying the target path.
std::string SaveError(const fs::path& target) { return "엑셀 파일을 저장할 수 없습니다: " + target.string(); }


// --- bytes ---------------------------------------------------------------------------

void Put8(std::string& o, unsigned v) { o += static_cast<char>(v & 0xFF); }
// Little-endian, like every integer in the stream; only the low 16 bits of v are kept.
void Put16(std::string& o, unsigned v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& o, std::uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
// memcpy reads the double's IEEE bits without breaking aliasing rules; they are then written low
// byte first.
void PutF64(std::string& o, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) o += static_cast<char>((bits >> (8 * i)) & 0xFF);
}
// Overwrites four bytes already present at `at`, so at + 4 must not exceed o.size(). Build uses
// this to fill in each BOUNDSHEET's sheet position after the globals have been written.
void Set32(std::string& o, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 4-byte header (type, length) followed by the data. The length keeps only 16 bits, so callers
// must keep data within kMaxRecordData.
void Record(std::string& o, std::uint16_t type, std::string_view data) {
  Put16(o, type);
  Put16(o, static_cast<unsigned>(data.size()));
  o.append(data);
}
// A record whose data is one 16-bit value, such as CODEPAGE or DATEMODE.
void Record16(std::string& o, std::uint16_t type, unsigned value) {
  Put16(o, type);
  Put16(o, 2);
  Put16(o, value);
}

// UTF-8 -> UTF-16 appended to out, bytes that are not UTF-8 as U+FFFD, at
// most maxUnits units without splitting a pair.
void AppendUtf16(std::u16string& out, std::string_view s, std::size_t maxUnits) {
  // The maxUnits cap counts only the units appended by this call, not whatever out already held.
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      std::size_t need = 0;
      char32_t min = 0;
      // The lead byte decides how many continuation bytes follow and the smallest code point that
      // length may encode. A stray continuation byte or a byte of 0xF8 and above leaves need at 0
      // and becomes U+FFFD.
      if ((b0 & 0xE0) == 0xC0) {
        need = 1, min = 0x80, cp = b0 & 0x1F;
      } else if ((b0 & 0xF0) == 0xE0) {
        need = 2, min = 0x800, cp = b0 & 0x0F;
      } else if ((b0 & 0xF8) == 0xF0) {
        need = 3, min = 0x10000, cp = b0 & 0x07;
      }
      // need < s.size() - i keeps every continuation byte inside s. A sequence cut short at the
      // end consumes only its lead byte, so "\xE2\x82" yields two U+FFFD.
      bool ok = need > 0 && need < s.size() - i;
      for (std::size_t k = 1; ok && k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        ok = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
      }
      // Rejects overlong forms, surrogate code points and values past U+10FFFF. For example,
      // "\xC0\x80" decodes to 0, which is below min 0x80, so it becomes one U+FFFD.
      ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      if (ok) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    // A code point above the BMP becomes a surrogate pair. For U+1F600: 0xF600 gives 0xD800 + 0x3D
    // = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      // The loop stops at the first character that does not fit rather than skipping it, so no
      // pair is split and nothing after the cut is appended.
      if (out.size() - start + 2 > maxUnits) break;
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (out.size() - start + 1 > maxUnits) break;
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
}

std::u16string Utf16(std::string_view s, std::size_t maxUnits) {
  std::u16string out;
  // Each UTF-8 byte yields at most one unit (four bytes yield two), so the byte count bounds the
  // result.
  out.reserve(std::min(s.size(), maxUnits));
  AppendUtf16(out, s, maxUnits);
  return out;
}

// Each unit is written low byte first, after one resize instead of repeated appends.
void PutUnits(std::string& o, std::u16string_view units) {
  const std::size_t at = o.size();
  o.resize(at + 2 * units.size());
  char* p = o.data() + at;
  for (char16_t u : units) {
    *p++ = static_cast<char>(u & 0xFF);
    *p++ = static_cast<char>(u >> 8);
  }
}

// A text with an 8-bit count (sheet and font names).
void PutShortText(std::string& o, std::u16string_view units) {
  // The count keeps 8 bits. Callers pass at most 31 units, cut beforehand by Utf16(..., 31).
  Put8(o, static_cast<unsigned>(units.size()));
  // Option flag 0x01: the characters follow as uncompressed 16-bit units.
  Put8(o, 0x01);
  PutUnits(o, units);
}

// A text with a 16-bit count.
void PutText(std::string& o, std::u16string_view units) {
  // The same layout with a 16-bit count. Counts above 0xFFFF would wrap, so callers cut texts
  // first (format codes to 255 units).
  Put16(o, static_cast<unsigned>(units.size()));
  Put8(o, 0x01);
  PutUnits(o, units);
}

// --- palette -------------------------------------------------------------------------

constexpr std::array<Rgb, 56> kStandardPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Cells name colours by index into a palette of 56 entries (indexes 8 to
// 63). Colours of the standard palette keep their place; others replace
// entries nobody uses, first the standard palette's duplicates, then from the
// end; when more colours are used than there are entries, the most used get
// entries and the rest show as the nearest entry.
class Palette {
 public:
  // Counts each use of a colour. The mask drops everything above the 24 RGB bits, so colours
  // differing only there count as one.
  void Use(std::optional<Rgb> c) {
    if (c) ++uses_[*c & 0xFFFFFF];
  }

  void Build() {
    entries_ = kStandardPalette;
    // taken marks the standard entries that some used colour matches exactly. Those entries are
    // never replaced.
    std::array<bool, 56> taken{};
    // Used colours missing from the standard palette.
    std::vector<std::pair<int, Rgb>> extra;  // (-uses, colour) sorts the most used first
    for (const auto& [rgb, uses] : uses_) {
      const auto it = std::find(kStandardPalette.begin(), kStandardPalette.end(), rgb);
      if (it != kStandardPalette.end()) {
        taken[static_cast<std::size_t>(it - kStandardPalette.begin())] = true;
      } else {
        extra.emplace_back(-uses, rgb);
      }
    }
    // Pairs sort by -uses, then by colour value. The most used colours come first, and ties always
    // resolve the same way.
    std::sort(extra.begin(), extra.end());
    std::vector<std::size_t> free;
    // First free candidates: untaken entries whose colour already occurs at a lower index. The
    // later copy is given up and the first stays.
    for (std::size_t i = 0; i < 56; ++i)
      if (!taken[i] && std::find(kStandardPalette.begin(), kStandardPalette.begin() + static_cast<long>(i),
                                 kStandardPalette[i]) != kStandardPalette.begin() + static_cast<long>(i))
        free.push_back(i);
    // Then every other untaken entry, from index 55 downward, skipping those already listed.
    for (std::size_t i = 56; i-- > 0;)
      if (!taken[i] && std::find(free.begin(), free.end(), i) == free.end()) free.push_back(i);
    std::size_t next = 0;
    for (const auto& [uses, rgb] : extra) {
      // Once the free entries run out, the remaining (least used) colours get no entry and Nearest
      // maps them.
      if (next >= free.size()) break;
      entries_[free[next++]] = rgb;
    }
    // Computed only after entries_ is final. A colour placed in an entry matches it exactly
    // (distance 0), because no other entry holds that colour.
    for (const auto& [rgb, uses] : uses_) index_[rgb] = Nearest(rgb);
  }

  // The index a colour is written with; automatic for none.
  std::uint16_t Index(std::optional<Rgb> c, std::uint16_t automatic) const {
    if (!c) return automatic;
    const auto it = index_.find(*c & 0xFFFFFF);
    return it != index_.end() ? it->second : Nearest(*c & 0xFFFFFF);
  }

  // When the palette is unchanged, Globals writes no PALETTE record.
  bool Standard() const { return entries_ == kStandardPalette; }
  const std::array<Rgb, 56>& Entries() const { return entries_; }

 private:
  // Uses squared RGB distance; ties keep the lowest index. For example, 0x010000 against entry 0
  // gives dr = 1 and distance 1. A zero distance ends the search early.
  std::uint16_t Nearest(Rgb rgb) const {
    std::size_t best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const long dr = static_cast<long>((rgb >> 16) & 0xFF) - static_cast<long>((entries_[i] >> 16) & 0xFF);
      const long dg = static_cast<long>((rgb >> 8) & 0xFF) - static_cast<long>((entries_[i] >> 8) & 0xFF);
      const long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(entries_[i] & 0xFF);
      const long distance = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
        if (distance == 0) break;
      }
    }
    return static_cast<std::uint16_t>(8 + best);
  }

  // The ordered map makes Build visit colours in ascending value, so output is the same from run
  // to run.
  std::map<Rgb, int> uses_;
  std::array<Rgb, 56> entries_ = kStandardPalette;
  std::map<Rgb, std::uint16_t> index_;
};

// --- styles --------------------------------------------------------------------------

std::string FontKey(const Font& f) {
  // Two styles share one FONT record exactly when their keys match. The \x1f keeps the name from
  // running into the size digits. Size is in rounded twentieths (11 pt gives "220"), so sizes
  // within half a twentieth collide.
  std::string k = f.name;
  k += '\x1f';
  k += std::to_string(std::lround(f.size * 20));
  k += f.bold ? 'b' : '-';
  k += f.italic ? 'i' : '-';
  k += f.underline ? 'u' : '-';
  k += f.strikeOut ? 's' : '-';
  k += f.color ? std::to_string(*f.color) : "auto";
  return k;
}

// An empty code or "general" in any letter case maps to format 0. OR-ing 0x20 lowercases an ASCII
// letter; for 'g', only 'G' and 'g' match.
bool IsGeneral(std::string_view code) {
  if (code.empty()) return true;
  if (code.size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i)
    if ((code[i] | 0x20) != "general"[i]) return false;
  return true;
}

// Built-in formats that show the same in every language of the spreadsheet
// program; others (dates, currencies) are written out with their own code
// so that every reader shows exactly that code.
constexpr int kPortableBuiltIns[] = {1, 2, 3, 4, 9, 10, 11, 12, 13, 20, 21, 45, 46, 47, 48, 49};

// Each side is written into a 4-bit field of the XF record. Any enum value not listed becomes 0
// (no line).
unsigned LineStyle(BorderStyle b) {
  switch (b) {
    case BorderStyle::None: return 0;
    case BorderStyle::Thin: return 1;
    case BorderStyle::Medium: return 2;
    case BorderStyle::Dashed: return 3;
    case BorderStyle::Dotted: return 4;
    case BorderStyle::Thick: return 5;
    case BorderStyle::Double: return 6;
    case BorderStyle::Hair: return 7;
  }
  return 0;
}

// Fills bits 0 to 2 of the XF alignment byte; any value not listed writes 0.
unsigned Horizontal(HAlign h) {
  switch (h) {
    case HAlign::General: return 0;
    case HAlign::Left: return 1;
    case HAlign::Center: return 2;
    case HAlign::Right: return 3;
    case HAlign::Fill: return 4;
    case HAlign::Justify: return 5;
    case HAlign::CenterAcross: return 6;
  }
  return 0;
}

// Fills bits 4 to 6 of the alignment byte; any value not listed falls back to 2.
unsigned Vertical(VAlign v) {
  switch (v) {
    case VAlign::Top: return 0;
    case VAlign::Center: return 1;
    case VAlign::Bottom: return 2;
    case VAlign::Justify: return 3;
  }
  return 2;
}

// Matching is exact and case-sensitive. A text not in the list returns nullopt, and NeedsText then
// writes such an error cell as a shared string.
std::optional<std::uint8_t> ErrorCode(std::string_view text) {
  static const std::pair<std::string_view, std::uint8_t> codes[] = {
      {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
      {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},
  };
  for (const auto& [name, code] : codes)
    if (text == name) return code;
  return std::nullopt;
}

// Widths in whole pixels, as the spreadsheet program draws them (7 pixels a
// character of the default font plus 5 of padding; 12 a character below one).
int WidthPixels(double chars) {
  // The default width of 8.43 characters gives 8.43 × 7 + 0.5 = 59.51 → 59 + 5 = 64 pixels. Half a
  // character gives 0.5 × 12 + 0.5 → 6 pixels.
  return chars < 1 ? static_cast<int>(chars * 12 + 0.5) : static_cast<int>(chars * 7 + 0.5) + 5;
}
// ... in the file's unit, 1/256 of a character with the padding included.
unsigned FileWidth(double chars) {
  // 64 pixels × 256 / 7 = 2340.57, which rounds to 2341.
  return static_cast<unsigned>(std::lround(WidthPixels(chars) * 256.0 / 7));
}

// --- the merged areas a sheet can keep ----------------------------------------------

WorkbookError OutsideLimits(const Sheet& sheet) {
  // Returned rather than thrown, so both Plan and XlsMerges can throw it with the sheet's name in
  // it.
  return WorkbookError("XLS 형식에는 65,536행 × 256열까지만 저장할 수 있습니다 (시트 '" + CleanName(sheet.name) +
                       "'). 더 큰 시트는 XLSX 형식으로 저장하세요.");
}

// Inside the sheet, more than one cell, not overlapping an earlier one (a
// program would have unmerged that), sorted by first row.
std::vector<Range> XlsMerges(const Sheet& sheet) {
  std::vector<Range> in;
  for (const Range& m : sheet.merges) {
    // Inverted or negative ranges are dropped silently. A valid range reaching past 65,536 × 256
    // makes the save fail instead.
    if (m.lastRow < m.firstRow || m.lastCol < m.firstCol || m.firstRow < 0 || m.firstCol < 0) continue;
    if (m.Rows() == 1 && m.Cols() == 1) continue;
    if (m.lastRow >= kMaxRows || m.lastCol >= kMaxCols) throw OutsideLimits(sheet);
    in.push_back(m);
  }
  // Stable, so among ranges with the same first row, the one listed first in the model wins any
  // overlap.
  std::stable_sort(in.begin(), in.end(), [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
  // covered[c] is the last row taken in column c by a kept range. Because ranges arrive by first
  // row, these values only grow, and a range overlaps a kept one exactly when some column has
  // covered ≥ its firstRow. For example, after rows 0–2 × cols 0–1 are kept, rows 2–3 × cols 1–2
  // finds covered[1] = 2 and is dropped.
  std::array<int, kMaxCols> covered;
  covered.fill(-1);
  std::vector<Range> kept;
  for (const Range& m : in) {
    bool free = true;
    for (int c = m.firstCol; c <= m.lastCol && free; ++c) free = covered[static_cast<std::size_t>(c)] < m.firstRow;
    if (!free) continue;
    for (int c = m.firstCol; c <= m.lastCol; ++c) covered[static_cast<std::size_t>(c)] = m.lastRow;
    kept.push_back(m);
  }
  return kept;
}

// Every cell record a sheet needs, in row order: f(row, col, cell, style)
// with cell null for the blanks that carry a merged area's format.
template <typename F>
void VisitCells(const Workbook& book, const Sheet& sheet, const std::vector<Range>& merges, F&& f) {
  // Style indexes outside the style list are treated as style 0.
  const auto styleCount = book.Styles().size();
  auto styleOf = [&](const Cell* c) -> std::uint32_t { return c != nullptr && c->style < styleCount ? c->style : 0; };
  const int rows = std::min(sheet.RowCount(), kMaxRows);
  int lastRow = rows - 1;
  // Merges can reach below the model's last row, so the walk goes on to give their covered cells
  // records.
  for (const Range& m : merges) lastRow = std::max(lastRow, m.lastRow);
  std::size_t nextMerge = 0;
  std::vector<const Range*> active;
  std::array<const Range*, kMaxCols> cover{};
  for (int r = 0; r <= lastRow; ++r) {
    if (!merges.empty()) {
      const std::size_t before = active.size();
      // merges must be sorted by first row. nextMerge then adds each range at its first row, and
      // ranges end here once their last row has passed.
      std::erase_if(active, [&](const Range* m) { return m->lastRow < r; });
      bool changed = active.size() != before;
      for (; nextMerge < merges.size() && merges[nextMerge].firstRow == r; ++nextMerge) {
        active.push_back(&merges[nextMerge]);
        changed = true;
      }
      // cover is rebuilt only when the set of active ranges changes. Kept merges never overlap, so
      // each column has at most one active range.
      if (changed) {
        cover.fill(nullptr);
        for (const Range* m : active)
          for (int c = m->firstCol; c <= m->lastCol; ++c) cover[static_cast<std::size_t>(c)] = m;
      }
    }
    // Rows beyond the model have no cells, only covered blanks.
    const int cols = r < rows ? std::min(sheet.ColCountOf(r), kMaxCols) : 0;
    int end = cols;
    // A row is walked up to the widest active range, even past its own last cell.
    for (const Range* m : active) end = std::max(end, m->lastCol + 1);
    for (int c = 0; c < end; ++c) {
      const Cell* cell = c < cols ? sheet.Find(r, c) : nullptr;
      const Range* m = active.empty() ? nullptr : cover[static_cast<std::size_t>(c)];
      if (m != nullptr && (m->firstRow != r || m->firstCol != c)) {
        // A covered cell: its value is gone; it shows its own format, or
        // the area's, so that lines and fills reach across the area.
        std::uint32_t style = styleOf(cell);
        // A covered cell without its own style borrows the top-left cell's style. If both are 0,
        // no record is written.
        if (style == 0) style = styleOf(sheet.Find(m->firstRow, m->firstCol));
        if (style != 0) f(r, c, nullptr, style);
        continue;
      }
      // Empty cells with style 0 get no record. This also applies to a merge's top-left cell.
      if (cell == nullptr || (cell->type == CellType::Empty && cell->style == 0)) continue;
      f(r, c, cell, styleOf(cell));
    }
  }
}

// --- the writer ----------------------------------------------------------------------

struct SheetPlan {
  // Only the merges XlsMerges kept; these are the ones written and the ones the cell walk follows.
  std::vector<Range> merges;
  // Bounds of the cell records, for DIMENSIONS. firstRow stays -1 when the sheet writes no cell
  // record.
  int firstRow = -1, lastRow = -1, firstCol = kMaxCols, lastCol = -1;  // of the cell records
};

// Built for one workbook, and Build is called once. Plan fills every member that Globals and
// WriteSheet later read.
class Writer {
 public:
  explicit Writer(const Workbook& book) : book_(book) {}

  std::string Build() {
    Plan();
    std::string globals;
    std::vector<std::size_t> sheetOffsets;  // where each BOUNDSHEET keeps its sheet's position
    Globals(globals, sheetOffsets);
    std::string stream = std::move(globals);
    for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
      // stream.size() at this point is where the sheet's BOF record will start. That position is
      // stored in the sheet's BOUNDSHEET before the sheet is appended.
      Set32(stream, sheetOffsets[i], static_cast<std::uint32_t>(stream.size()));
      WriteSheet(stream, i);
      // Checked after each sheet, so every stored position and the stream's length fit in 32 bits.
      if (stream.size() > 0x7FFFFFF0u) throw WorkbookError("XLS 파일로 저장하기에는 내용이 너무 많습니다.");
    }
    // Streams below 4 KiB go to the container's small-block area, which some
    // spreadsheet programs do not look in for a workbook; zeros after the
    // last record are ignored.
    if (stream.size() < 4096) stream.resize(4096, '\0');
    return stream;
  }

 private:
  // Everything about the model that can make it unfit for the format is
  // found here, before any output: limits, names, styles.
  void Plan() {
    const auto& styles = book_.Styles();
    // Style 0 is always marked used, because it backs the style XFs and the default XF 15. The
    // style list must not be empty.
    std::vector<bool> used(styles.size(), false);
    used[0] = true;
    std::size_t slots = 0;
    for (const Sheet& sheet : book_.sheets)
      for (int r = 0; r < sheet.RowCount(); ++r) slots += static_cast<std::size_t>(sheet.ColCountOf(r));
    sstIndex_.reserve(slots / 2);
    sstOrder_.reserve(slots / 2);
    // The leading 0 lets entry k span sstStart_[k] to sstStart_[k + 1].
    sstStart_.assign(1, 0);
    for (const Sheet& sheet : book_.sheets) {
      for (int r = 0; r < sheet.RowCount(); ++r) {
        const int cols = sheet.ColCountOf(r);
        // Rows below 65,536 are checked from column 256 on; rows at or past 65,536 are checked
        // from column 0. Any non-empty or styled cell found there throws, for example a text in
        // row 70,000 or a styled blank in column 300 of row 10.
        for (int c = r < kMaxRows ? kMaxCols : 0; c < cols; ++c) {
          const Cell* cell = sheet.Find(r, c);
          if (cell->type != CellType::Empty || cell->style != 0) throw OutsideLimits(sheet);
        }
      }
      // plans_[i] belongs to book_.sheets[i]; WriteSheet looks it up by the same index.
      SheetPlan& plan = plans_.emplace_back();
      plan.merges = XlsMerges(sheet);
      // Must visit cells in the same order as Cells, which reads sstOrder_ back one entry per text
      // cell.
      VisitCells(book_, sheet, plan.merges, [&](int r, int c, const Cell* cell, std::uint32_t style) {
        used[style] = true;
        if (plan.firstRow < 0) plan.firstRow = r;
        plan.lastRow = r;
        plan.firstCol = std::min(plan.firstCol, c);
        plan.lastCol = std::max(plan.lastCol, c);
        if (cell == nullptr || !NeedsText(*cell)) return;
        // The model outlives the writer: its texts serve as keys as they are.
        auto [it, added] = sstIndex_.try_emplace(cell->text, static_cast<std::uint32_t>(sstStart_.size() - 1));
        if (added) {
          // A stored string is cut to 32,767 units. Two texts that differ only past that point
          // still remain two entries.
          AppendUtf16(sstUnits_, cell->text, kMaxTextUnits);
          sstStart_.push_back(sstUnits_.size());
        }
        sstOrder_.push_back(it->second);
      });
    }
    // Style 0 and unused styles map to the default cell format 15.
    xfOf_.assign(styles.size(), 15);
    for (std::size_t i = 1; i < styles.size(); ++i) {
      if (!used[i]) continue;
      // The k-th used style gets XF 16 + k, the position at which Globals writes it.
      xfOf_[i] = static_cast<std::uint16_t>(16 + cellStyles_.size());
      cellStyles_.push_back(static_cast<std::uint32_t>(i));
      // Checked after each push: more than 0xFFF0 − 16 = 65,504 used styles throws.
      if (cellStyles_.size() + 16 > kMaxXfs)
        throw WorkbookError("셀 서식이 너무 많아 XLS 형식으로 저장할 수 없습니다 (최대 " +
                            std::to_string(kMaxXfs - 16) + "가지).");
    }
    // Colours, fonts and number formats of the styles written.
    std::vector<std::uint32_t> all{0};
    all.insert(all.end(), cellStyles_.begin(), cellStyles_.end());
    for (std::uint32_t i : all) {
      const Style& s = styles[i];
      palette_.Use(s.font.color);
      palette_.Use(s.fill);
      const Borders& b = s.borders;
      // A border colour counts only if some side is drawn. XfRecord writes no colour for sides
      // without a line.
      if (b.left != BorderStyle::None || b.right != BorderStyle::None || b.top != BorderStyle::None ||
          b.bottom != BorderStyle::None)
        palette_.Use(b.color);
    }
    palette_.Build();
    // Fonts 0 to 3 are copies of style 0's font, and style 0's key maps to id 0.
    for (int k = 0; k < 4; ++k) fonts_.push_back(styles[0].font);  // the file's fonts 0 to 3
    fontIndex_.emplace(FontKey(styles[0].font), 0);
    fontOf_.assign(styles.size(), 0);
    formatOf_.assign(styles.size(), 0);
    for (std::uint32_t i : all) {
      const Style& s = styles[i];
      const auto [it, added] = fontIndex_.try_emplace(FontKey(s.font), 0);
      if (added) {
        // The file has no font 4: the fifth record is font 5.
        it->second = static_cast<std::uint16_t>(fonts_.size() + 1);
        fonts_.push_back(s.font);
      }
      fontOf_[i] = it->second;
      // Only style 0 and the used styles get font and format ids; the other slots keep 0.
      formatOf_[i] = FormatId(s.numberFormat);
    }
  }

  // Errors outside the seven codes ErrorCode knows are stored as text, because a BOOLERR record
  // can only hold a known code.
  static bool NeedsText(const Cell& cell) {
    return cell.type == CellType::Text || (cell.type == CellType::Error && !ErrorCode(cell.text));
  }

  // Order of choice: General gives 0. A code equal to one of the listed built-ins gives that id.
  // Any other code gets a custom id counting from 164, reused for equal codes: the first new code
  // is 164 and the next 165.
  std::uint16_t FormatId(const std::string& code) {
    if (IsGeneral(code)) return 0;
    for (int id : kPortableBuiltIns)
      if (BuiltInNumberFormat(id) == code) return static_cast<std::uint16_t>(id);
    const auto found = formatIds_.find(code);
    if (found != formatIds_.end()) return found->second;
    if (164 + formats_.size() > 0xFFFF) throw WorkbookError("표시 형식이 너무 많아 XLS 형식으로 저장할 수 없습니다.");
    const auto id = static_cast<std::uint16_t>(164 + formats_.size());
    formatIds_.emplace(code, id);
    formats_.push_back(code);
    return id;
  }

  // --- globals -----------------------------------------------------------------------

  void Bof(std::string& o, unsigned kind) const {
    // kind is the substream type: 0x0005 for the workbook globals, 0x0010 for a worksheet.
    std::string d;
    Put16(d, 0x0600);  // BIFF8
    Put16(d, kind);
    Put16(d, 0x0DBB);  // build and year of the format's reference program
    Put16(d, 0x07CC);
    Put32(d, 0);
    Put32(d, 0x00000006);
    Record(o, kBof, d);
  }

  // An index outside the sheet list falls back to 0. If that sheet is hidden, the first visible
  // sheet is used; when every sheet is hidden, the index stays as it was. Globals and every
  // WriteSheet call it and get the same answer.
  int ActiveSheet() const {
    const int count = static_cast<int>(book_.sheets.size());
    int active = book_.activeSheet >= 0 && book_.activeSheet < count ? book_.activeSheet : 0;
    // The active sheet must be visible: the spreadsheet program refuses to hide the last one.
    if (book_.sheets[static_cast<std::size_t>(active)].hidden)
      for (int i = 0; i < count; ++i)
        if (!book_.sheets[static_cast<std::size_t>(i)].hidden) {
          active = i;
          break;
        }
    return active;
  }

  void Globals(std::string& o, std::vector<std::size_t>& sheetOffsets) {
    const auto& styles = book_.Styles();
    const int count = static_cast<int>(book_.sheets.size());
    const int active = ActiveSheet();
    // The first tab shown: the first sheet that is visible or is the active one.
    int firstVisible = active;
    for (int i = 0; i < count; ++i)
      if (i == active || !book_.sheets[static_cast<std::size_t>(i)].hidden) {
        firstVisible = i;
        break;
      }

    Bof(o, 0x0005);
    Record16(o, kInterfaceHdr, 0x04B0);
    Record16(o, kMms, 0);
    Record(o, kInterfaceEnd, {});
    {
      std::string d;
      PutText(d, u"Kestrova");
      // The WRITEACCESS data is padded with spaces to a fixed 112 bytes.
      d.resize(112, ' ');
      Record(o, kWriteAccess, d);
    }
    Record16(o, kCodePage, 0x04B0);  // UTF-16
    Record16(o, kDsf, 0);
    // One 16-bit id per sheet, numbered 1 to count. At most 4000 sheets fit: they take 8000 bytes,
    // within kMaxRecordData, and above that no TABID is written.
    if (count <= 4000) {
      std::string d;
      for (int i = 1; i <= count; ++i) Put16(d, static_cast<unsigned>(i));
      Record(o, kTabId, d);
    }
    Record16(o, kFnGroupCount, 14);
    Record16(o, kWindowProtect, 0);
    Record16(o, kProtect, 0);
    Record16(o, kPassword, 0);
    Record16(o, kProt4Rev, 0);
    Record16(o, kProt4RevPass, 0);
    Record16(o, kBackup, 0);
    Record16(o, kHideObj, 0);
    {
      std::string d;
      Put16(d, 0x01E0);  // window position and size in twips
      Put16(d, 0x005A);
      Put16(d, 0x3FCF);
      Put16(d, 0x2A4E);
      Put16(d, 0x0038);  // scroll bars and sheet tabs shown
      Put16(d, static_cast<unsigned>(active));
      Put16(d, static_cast<unsigned>(firstVisible));
      Put16(d, 1);       // one sheet selected
      Put16(d, 0x0258);  // tab bar ratio
      Record(o, kWindow1, d);
    }
    Record16(o, kDateMode, book_.date1904 ? 1 : 0);
    Record16(o, kPrecision, 1);
    Record16(o, kRefreshAll, 0);
    Record16(o, kBookBool, 0);

    // Records are written in id order. A reader numbers the fifth record as font 5, which matches
    // the ids Plan gave out.
    for (const Font& f : fonts_) FontRecord(o, f);
    // Each FORMAT record carries the id 164 + i that FormatId returned for its code. A code longer
    // than 255 units is cut here.
    for (std::size_t i = 0; i < formats_.size(); ++i) {
      std::string d;
      Put16(d, static_cast<unsigned>(164 + i));
      PutText(d, Utf16(formats_[i], kMaxFormatUnits));
      Record(o, kFormat, d);
    }
    // Style formats 0 to 14 (0 is "Normal"), the default cell format 15,
    // then one cell format for each style the cells use.
    for (int k = 0; k < 15; ++k) XfRecord(o, styles[0], fontOf_[0], formatOf_[0], true, k == 0 ? 0x00 : 0xF4);
    XfRecord(o, styles[0], fontOf_[0], formatOf_[0], false, 0xFC);
    // Written in cellStyles_ order, so the k-th record is XF 16 + k, as xfOf_ expects.
    for (std::uint32_t i : cellStyles_) XfRecord(o, styles[i], fontOf_[i], formatOf_[i], false, 0xFC);
    {
      std::string d;
      Put16(d, 0x8000);  // built-in style "Normal" on format 0
      Put8(d, 0x00);
      Put8(d, 0xFF);
      Record(o, kStyle, d);
    }
    if (!palette_.Standard()) {
      std::string d;
      Put16(d, 56);
      for (Rgb c : palette_.Entries()) {
        Put8(d, (c >> 16) & 0xFF);
        Put8(d, (c >> 8) & 0xFF);
        Put8(d, c & 0xFF);
        Put8(d, 0);
      }
      Record(o, kPalette, d);
    }
    Record16(o, kUsesElfs, 0);
    for (const Sheet& sheet : book_.sheets) {
      std::string d;
      Put32(d, 0);  // the sheet's position, set once known
      // The active sheet is never written hidden, even if the model marks it so.
      const bool hidden = sheet.hidden && &sheet != &book_.sheets[static_cast<std::size_t>(active)];
      Put8(d, hidden ? 1 : 0);
      Put8(d, 0);  // worksheet
      PutShortText(d, Utf16(sheet.name, 31));
      // o.size() + 4 is where this record's data, and so its 4-byte position placeholder, will
      // start; Build patches it there.
      sheetOffsets.push_back(o.size() + 4);
      Record(o, kBoundSheet, d);
    }
    {
      std::string d;
      Put16(d, 82);  // Korea
      Put16(d, 82);
      Record(o, kCountry, d);
    }
    // The SST comes last in the globals, right before EOF.
    SharedStrings(o);
    Record(o, kEof, {});
  }

  void FontRecord(std::string& o, const Font& f) const {
    std::string d;
    // Non-finite sizes become 11 pt, and others are clamped to 1 to 409 pt. The size is stored in
    // twentieths: 11 pt gives 220.
    const double size = std::isfinite(f.size) ? std::clamp(f.size, 1.0, 409.0) : 11.0;
    Put16(d, static_cast<unsigned>(std::lround(size * 20)));
    Put16(d, (f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) | (f.strikeOut ? 0x08 : 0));  // bit 0 repeats the weight for older readers
    Put16(d, palette_.Index(f.color, 0x7FFF));
    Put16(d, f.bold ? 700 : 400);
    Put16(d, 0);  // no super- or subscript
    Put8(d, f.underline ? 1 : 0);
    Put8(d, 0);  // family
    // The name is cut to 31 units; an empty or fully removed name becomes Arial.
    std::u16string name = Utf16(CleanName(f.name), 31);
    if (name.empty()) name = u"Arial";
    // The character set depends only on whether the model's name is ASCII.
    const bool hangul = !text::IsAscii(f.name);
    Put8(d, hangul ? 129 : 1);  // character set: Hangul for Korean font names, else the default
    Put8(d, 0);
    PutShortText(d, name);
    Record(o, kFont, d);
  }

  // style selects the style-XF form, which has no parent. Cell XFs point to style XF 0. usedFlags
  // is written unchanged into the attribute byte.
  void XfRecord(std::string& o, const Style& s, std::uint16_t font, std::uint16_t format, bool style,
                unsigned usedFlags) const {
    std::string d;
    Put16(d, font);
    Put16(d, format);
    Put16(d, style ? 0xFFF5 : 0x0001);  // locked; a style format has no parent
    // Alignment byte: horizontal in bits 0 to 2, wrap in bit 3, vertical in bits 4 to 6.
    Put8(d, Horizontal(s.hAlign) | (s.wrap ? 0x08 : 0) | Vertical(s.vAlign) << 4);
    Put8(d, 0);  // no rotation
    Put8(d, 0);  // no indent
    Put8(d, usedFlags);
    const Borders& b = s.borders;
    auto color = [&](BorderStyle side) -> unsigned {
      return side == BorderStyle::None ? 0 : palette_.Index(b.color, 64);
    };
    // Four 4-bit line styles in the low 16 bits, then the 7-bit colour indexes of the left side
    // (from bit 16) and the right side (from bit 23).
    Put32(d, LineStyle(b.left) | LineStyle(b.right) << 4 | LineStyle(b.top) << 8 | LineStyle(b.bottom) << 12 |
                 color(b.left) << 16 | color(b.right) << 23);
    // Top and bottom colours in bits 0 and 7. Bit 26 sets a solid pattern only when the style has
    // a fill.
    Put32(d, color(b.top) | color(b.bottom) << 7 | (s.fill ? 1u : 0u) << 26);
    // The pattern colour index sits in bits 0 to 6; a style without a fill writes 64 there.
    Put16(d, (s.fill ? palette_.Index(s.fill, 64) : 64) | 65 << 7);
    Record(o, kXf, d);
  }

  // The shared strings, split into CONTINUE records where a record is full
  // (a text going on in the next record starts it with its flags byte, and
  // never breaks a character), and the index a reader uses to find every
  // eighth or so of them.
  void SharedStrings(std::string& o) {
    // perBucket is at least 8 and grows so that there are about 128 buckets. For 2000 strings,
    // (2000 + 127) / 128 = 16 strings per bucket, which gives 125 buckets.
    const std::size_t count = sstStart_.size() - 1;
    const std::size_t perBucket = std::max<std::size_t>(8, (count + 127) / 128);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
    // Start of the record being filled (SST, then each CONTINUE). close writes its length there
    // once the record ends.
    std::size_t header = o.size();  // of the record being filled
    Put16(o, kSst);
    Put16(o, 0);
    // Total text cells, then distinct strings.
    Put32(o, static_cast<std::uint32_t>(sstOrder_.size()));
    Put32(o, static_cast<std::uint32_t>(count));
    auto used = [&] { return o.size() - header - 4; };
    auto close = [&] {
      const std::size_t len = used();
      o[header + 2] = static_cast<char>(len & 0xFF);
      o[header + 3] = static_cast<char>(len >> 8);
    };
    auto next = [&] {
      close();
      header = o.size();
      Put16(o, kContinue);
      Put16(o, 0);
    };
    for (std::size_t i = 0; i < count; ++i) {
      const std::u16string_view s = std::u16string_view(sstUnits_).substr(sstStart_[i], sstStart_[i + 1] - sstStart_[i]);
      // A string's 3-byte header and at least its first unit must share a record. With 4 bytes
      // left, a non-empty string starts a CONTINUE; an empty one needs only 3.
      if (kMaxRecordData - used() < (s.empty() ? 3u : 5u)) next();
      // Each bucket stores the string's position in the stream (the globals start it) and its
      // offset within the current record, header included.
      if (i % perBucket == 0)
        buckets.emplace_back(static_cast<std::uint32_t>(o.size()), static_cast<std::uint16_t>(o.size() - header));
      Put16(o, static_cast<unsigned>(s.size()));
      Put8(o, 0x01);
      std::size_t done = 0;
      while (done < s.size()) {
        // As many units as the current record still holds.
        std::size_t n = std::min(s.size() - done, (kMaxRecordData - used()) / 2);
        // When a piece would end on a high surrogate while more units remain, it is one unit
        // shorter, so the pair stays together.
        if (n > 0 && n < s.size() - done && s[done + n - 1] >= 0xD800 && s[done + n - 1] <= 0xDBFF) --n;
        // No room left (or room only for a high surrogate): the string goes on in a CONTINUE
        // record that repeats the flags byte.
        if (n == 0) {
          next();
          Put8(o, 0x01);
          continue;
        }
        PutUnits(o, s.substr(done, n));
        done += n;
      }
    }
    close();
    std::string d;
    // EXTSST: the bucket size, then 8 bytes per bucket. With no strings it holds only the bucket
    // size of 8.
    Put16(d, static_cast<unsigned>(perBucket));
    for (const auto& [pos, inRecord] : buckets) {
      Put32(d, pos);
      Put16(d, inRecord);
      Put16(d, 0);
    }
    Record(o, kExtSst, d);
  }

  // --- sheets ------------------------------------------------------------------------

  void WriteSheet(std::string& o, std::size_t index) {
    const Sheet& sheet = book_.sheets[index];
    const SheetPlan& plan = plans_[index];
    Bof(o, 0x0010);

    // A missing, non-finite or non-positive default height becomes 15 pt, and any other value is
    // capped at 409 pt. 15 pt becomes 300 twips.
    const double defaultHeight = std::isfinite(sheet.defaultRowHeight) && sheet.defaultRowHeight > 0
                                     ? std::min(sheet.defaultRowHeight, kMaxRowHeight)
                                     : 15.0;
    const unsigned defaultTwips = static_cast<unsigned>(std::lround(defaultHeight * 20));
    {
      std::string d;
      Put16(d, 0);
      Put16(d, defaultTwips);
      Record(o, kDefaultRowHeight, d);
    }
    Record16(o, kWsBool, 0x04C1);
    Columns(o, sheet);
    {
      std::string d;
      // Rows and columns are given as first and one past last. Cells at A1 and C5 give rows 0 to 5
      // and columns 0 to 3; an empty sheet writes zeros.
      const bool any = plan.firstRow >= 0;
      Put32(d, any ? static_cast<std::uint32_t>(plan.firstRow) : 0);
      Put32(d, any ? static_cast<std::uint32_t>(plan.lastRow + 1) : 0);
      Put16(d, any ? static_cast<unsigned>(plan.firstCol) : 0);
      Put16(d, any ? static_cast<unsigned>(plan.lastCol + 1) : 0);
      Put16(d, 0);
      Record(o, kDimensions, d);
    }
    Cells(o, sheet, plan, defaultTwips);
    {
      std::string d;
      const bool active = static_cast<int>(index) == ActiveSheet();
      Put16(d, 0x00B6 | (active ? 0x0600 : 0));  // grid, headers, zeros, outline; selected and shown
      Put16(d, 0);                                // top row, left column
      Put16(d, 0);
      Put16(d, 64);  // grid line colour: automatic
      Put16(d, 0);
      Put16(d, 0);  // zoom: default
      Put16(d, 0);
      Put32(d, 0);
      Record(o, kWindow2, d);
    }
    // At most 1026 ranges per record. 2000 merges become records of 1026 and 974.
    for (std::size_t at = 0; at < plan.merges.size(); at += kMergesPerRecord) {
      const std::size_t n = std::min(kMergesPerRecord, plan.merges.size() - at);
      std::string d;
      Put16(d, static_cast<unsigned>(n));
      for (std::size_t k = at; k < at + n; ++k) {
        const Range& m = plan.merges[k];
        Put16(d, static_cast<unsigned>(m.firstRow));
        Put16(d, static_cast<unsigned>(m.lastRow));
        Put16(d, static_cast<unsigned>(m.firstCol));
        Put16(d, static_cast<unsigned>(m.lastCol));
      }
      Record(o, kMergedCells, d);
    }
    Record(o, kEof, {});
  }

  void Columns(std::string& o, const Sheet& sheet) {
    // Negative or non-finite widths take the fallback, and others are capped at 255 characters.
    auto clampWidth = [](double w, double fallback) {
      return std::isfinite(w) && w >= 0 ? std::min(w, kMaxColWidth) : fallback;
    };
    const double defaultWidth = clampWidth(sheet.defaultColWidth, 8.43);
    const int defaultPixels = WidthPixels(defaultWidth);
    // The default column is given in whole characters; the standard one
    // (64 pixels) is 8 of them. Another default is written out column by
    // column as well, so that every column shows it exactly.
    const bool customDefault = defaultPixels != 64;
    // A custom default is given in whole characters: 10 characters is 75 pixels, and (75 − 5) / 7
    // = 10.
    Record16(o, kDefColWidth,
             customDefault ? static_cast<unsigned>(std::clamp<long>(std::lround((defaultPixels - 5) / 7.0), 0, 255)) : 8);

    struct Col {
      unsigned width;
      bool hidden;
      bool operator==(const Col&) const = default;
    };
    std::map<int, Col> explicitCols;
    for (const auto& [c, w] : sheet.colWidths) {
      if (c < 0 || c >= kMaxCols) continue;
      const double width = clampWidth(w, defaultWidth);
      // A width of 0 hides the column.
      explicitCols[c] = Col{FileWidth(width), width == 0};
    }
    for (const auto& [c, hidden] : sheet.hiddenCols) {
      if (c < 0 || c >= kMaxCols || !hidden) continue;
      // A hidden column without a width of its own gets the default width; an entry that already
      // exists only gets its hidden flag set.
      explicitCols.try_emplace(c, Col{FileWidth(defaultWidth), true}).first->second.hidden = true;
    }
    struct Run {
      int first, last;
      Col col;
    };
    std::vector<Run> runs;
    // A run is extended when the next column follows directly with an equal width and hidden flag,
    // so equal neighbours share one COLINFO.
    auto add = [&](int first, int last, const Col& col) {
      if (!runs.empty() && runs.back().last + 1 == first && runs.back().col == col)
        runs.back().last = last;
      else
        runs.push_back(Run{first, last, col});
    };
    int next = 0;
    for (const auto& [c, col] : explicitCols) {
      // With a custom default, gaps between explicit columns and the tail up to column 255 are
      // written with the default width. Default 10 with only column 3 set gives runs 0–2, 3 and
      // 4–255.
      if (customDefault && c > next) add(next, c - 1, Col{FileWidth(defaultWidth), false});
      add(c, c, col);
      next = c + 1;
    }
    if (customDefault && next < kMaxCols) add(next, kMaxCols - 1, Col{FileWidth(defaultWidth), false});
    for (const Run& run : runs) {
      std::string d;
      Put16(d, static_cast<unsigned>(run.first));
      Put16(d, static_cast<unsigned>(run.last));
      Put16(d, run.col.width);
      // XF 15, the default cell format written in the globals.
      Put16(d, 15);
      Put16(d, run.col.hidden ? 1 : 0);
      Put16(d, 0);
      Record(o, kColInfo, d);
    }
  }

  // Rows in blocks of 32 as the format lays them out: the ROW records of a
  // block, then its cells.
  void Cells(std::string& o, const Sheet& sheet, const SheetPlan& plan, unsigned defaultTwips) {
    struct Height {
      unsigned twips;
      bool hidden, custom;
    };
    std::map<int, Height> heights;
    for (const auto& [r, h] : sheet.rowHeights) {
      // Negative and non-finite heights are skipped. A height of 0 hides the row at the default
      // height; other heights are capped at 409 pt and marked custom.
      if (r < 0 || r >= kMaxRows || !std::isfinite(h) || h < 0) continue;
      if (h == 0)
        heights[r] = Height{defaultTwips, true, false};
      else
        heights[r] = Height{static_cast<unsigned>(std::lround(std::min(h, kMaxRowHeight) * 20)), false, true};
    }
    // Heights are consumed in ascending row order. Every ROW record for a row with a height
    // advances this iterator.
    auto heightRow = heights.begin();
    // firstCol -1 is a row with no cells, written with column range 0 to 0.
    auto rowRecord = [&](int r, int firstCol, int lastCol) {
      Height h{defaultTwips, false, false};
      if (heightRow != heights.end() && heightRow->first == r) h = (heightRow++)->second;
      Put16(o, kRow);
      Put16(o, 16);
      Put16(o, static_cast<unsigned>(r));
      Put16(o, static_cast<unsigned>(firstCol < 0 ? 0 : firstCol));
      Put16(o, static_cast<unsigned>(firstCol < 0 ? 0 : lastCol + 1));
      Put16(o, h.twips);
      Put16(o, 0);
      Put16(o, 0);
      Put32(o, 0x000F0100u | (h.hidden ? 0x20u : 0u) | (h.custom ? 0x40u : 0u));
    };

    std::string block;  // the cell records of the current block
    // The first and last column written in each of the block's 32 rows, or -1 for none.
    std::array<std::pair<int, int>, 32> extent;
    extent.fill({-1, -1});
    int current = -1;
    auto flush = [&] {
      if (current < 0) return;
      const int base = current * 32;
      while (heightRow != heights.end() && heightRow->first < base) rowRecord(heightRow->first, -1, -1);
      for (int i = 0; i < 32; ++i) {
        const int r = base + i;
        const bool height = heightRow != heights.end() && heightRow->first == r;
        // A row gets a ROW record if it has cells or an explicit height.
        if (extent[static_cast<std::size_t>(i)].first >= 0 || height)
          rowRecord(r, extent[static_cast<std::size_t>(i)].first, extent[static_cast<std::size_t>(i)].second);
      }
      o += block;
      block.clear();
      extent.fill({-1, -1});
    };

    // Starts where the previous sheet stopped. Plan visited the same cells in the same order, so
    // sstOrder_[sstAt] is this cell's string.
    std::size_t sstAt = sstCursor_;
    VisitCells(book_, sheet, plan.merges, [&](int r, int c, const Cell* cell, std::uint32_t style) {
      // VisitCells goes in row order, so each block of 32 rows is collected once and flushed when
      // the next begins.
      if (r / 32 != current) {
        flush();
        current = r / 32;
      }
      auto& ext = extent[static_cast<std::size_t>(r % 32)];
      if (ext.first < 0) ext.first = c;
      ext.second = c;
      const unsigned xf = xfOf_[style];
      auto head = [&](std::uint16_t type, unsigned len) {
        Put16(block, type);
        Put16(block, len);
        Put16(block, static_cast<unsigned>(r));
        Put16(block, static_cast<unsigned>(c));
        Put16(block, xf);
      };
      // Covered cells, and empty cells that have a style, become BLANK records that carry only the
      // format.
      if (cell == nullptr || cell->type == CellType::Empty) {
        head(kBlank, 6);
        return;
      }
      if (NeedsText(*cell)) {
        head(kLabelSst, 10);
        Put32(block, sstOrder_[sstAt++]);
        return;
      }
      switch (cell->type) {
        case CellType::Number: {
          const double v = cell->number;
          // Infinities and NaN have no place in the format and are written as the #NUM! error.
          if (!std::isfinite(v)) {
            head(kBoolErr, 8);
            Put8(block, 0x24);  // #NUM!
            Put8(block, 1);
            return;
          }
          // Whole numbers and hundredths fit the short RK form exactly.
          const double hundred = v * 100;
          // Lets everything through except -0.0, which goes to NUMBER so its sign survives.
          if (!std::signbit(v) || v != 0) {
            // Whole numbers below 2^29 in size become RK integers: value << 2 with flag 2, so 5
            // becomes 22.
            if (v == std::trunc(v) && std::fabs(v) < (1 << 29)) {
              head(kRk, 10);
              Put32(block, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2 | 2u);
              return;
            }
            // Hundredths use flag 3. 0.5 gives 50, stored as 50 << 2 | 3 = 203. The hundred / 100
            // == v test makes sure that dividing back restores exactly v.
            if (hundred == std::trunc(hundred) && std::fabs(hundred) < (1 << 29) && hundred / 100 == v) {
              head(kRk, 10);
              Put32(block, static_cast<std::uint32_t>(static_cast<std::int32_t>(hundred)) << 2 | 3u);
              return;
            }
          }
          // Anything else is stored as a full 8-byte double.
          head(kNumber, 14);
          PutF64(block, v);
          return;
        }
        // A value byte followed by 0 marks a boolean; the error case below uses 1.
        case CellType::Boolean:
          head(kBoolErr, 8);
          Put8(block, cell->number != 0 ? 1 : 0);
          Put8(block, 0);
          return;
        case CellType::Error:
          head(kBoolErr, 8);
          // NeedsText was false for this cell, so ErrorCode finds its text.
          Put8(block, *ErrorCode(cell->text));
          Put8(block, 1);
          return;
        default:
          head(kBlank, 6);
          return;
      }
    });
    // The next sheet continues from the first unread entry of sstOrder_.
    sstCursor_ = sstAt;
    flush();
    while (heightRow != heights.end()) rowRecord(heightRow->first, -1, -1);
  }

  const Workbook& book_;
  std::vector<SheetPlan> plans_;
  // Keys point into the model's cell texts and must not outlive book_.
  std::unordered_map<std::string_view, std::uint32_t> sstIndex_;
  std::u16string sstUnits_;               // every shared string, one after the other
  std::vector<std::size_t> sstStart_;     // where each starts, and where the last ends
  std::vector<std::uint32_t> sstOrder_;  // the string of each text cell, in writing order
  // Index into sstOrder_ of the next text cell, carried from one sheet to the next.
  std::size_t sstCursor_ = 0;
  std::vector<std::uint16_t> xfOf_;      // style -> cell format
  // Used style indexes in ascending order; entry k is written as XF 16 + k.
  std::vector<std::uint32_t> cellStyles_;
  Palette palette_;
  std::vector<Font> fonts_;
  // FontKey to font id; two styles with equal keys share one FONT record.
  std::unordered_map<std::string, std::uint16_t> fontIndex_;
  // Per style index, the font id and format id its XF carries.
  std::vector<std::uint16_t> fontOf_, formatOf_;
  std::map<std::string, std::uint16_t> formatIds_;
  // formats_[i] is written with id 164 + i.
  std::vector<std::string> formats_;
};

// --- the container -----------------------------------------------------------------

struct GObjectUnref {
  // Deleter for GPtr, so every libgsf object is released on every path, including throws.
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Builds the compound file in memory with one "Workbook" stream, written in 1 MiB pieces. The
// child stream and then the container are closed before the memory bytes are read. The bytes are
// copied out while `memory` still holds them. Every libgsf failure becomes the save error for
// target.
std::string Container(const std::string& stream, const fs::path& target) {
  RouteLibraryDiagnostics();
  GPtr<GsfOutput> memory(gsf_output_memory_new());
  GPtr<GsfOutfile> ole(memory ? gsf_outfile_msole_new(memory.get()) : nullptr);
  if (!ole) throw WorkbookError(SaveError(target));
  {
    GPtr<GsfOutput> child(gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
    if (!child) throw WorkbookError(SaveError(target));
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < stream.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, stream.size() - at);
      if (!gsf_output_write(child.get(), n, reinterpret_cast<const guint8*>(stream.data() + at)))
        throw WorkbookError(SaveError(target));
    }
    if (!gsf_output_close(child.get())) throw WorkbookError(SaveError(target));
  }
  if (!gsf_output_close(GSF_OUTPUT(ole.get()))) throw WorkbookError(SaveError(target));
  const gsf_off_t size = gsf_output_size(memory.get());
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  if (bytes == nullptr || size <= 0) throw WorkbookError(SaveError(target));
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

}  // namespace

// Checks the sheet list and names, builds the stream and its container in memory, and only then
// touches target.
void WriteXls(const Workbook& book, const fs::path& target) {
  if (book.sheets.empty()) throw WorkbookError("저장할 시트가 없습니다.");
  if (book.sheets.size() > 65535) throw WorkbookError("시트가 너무 많습니다.");
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const std::string& name = book.sheets[i].name;
    // Converting at most 64 units is enough to tell whether the name passes 31. For example, a
    // 32-character Hangul name gives 32 units and is refused.
    if (!IsValidSheetName(name, book, static_cast<int>(i)) || Utf16(name, 64).size() > 31)
      throw WorkbookError("시트 이름으로 쓸 수 없습니다: '" + CleanName(name) + "'");
  }
  const std::string stream = Writer(book).Build();
  const std::string file = Container(stream, target);
  // The file is written through text::AtomicFile and committed; a FileError from it becomes the
  // save error for target.
  try {
    text::AtomicFile out(target);
    out.Write(file);
    out.Commit();
  } catch (const text::FileError&) {
    throw WorkbookError(SaveError(target));
  }
}

}  // namespace kestrova::workbook
