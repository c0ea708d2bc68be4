#include "workbook/xlsx_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "text/atomic_file.h"
#include "text/diagnostics.h"
#include "text/encoding.h"
#include "workbook/number_format.h"
#include "workbook/zip_out.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxRows = LXW_ROW_MAX;
constexpr int kMaxCols = LXW_COL_MAX;
constexpr std::size_t kMaxTextChars = 32767;        // what a cell can hold
constexpr long long kMaxMergeCells = 1000000;        // each covered cell costs the library memory
constexpr std::size_t kMaxMerges = 65535;            // the library counts them in 16 bits
constexpr std::uintmax_t kMaxPictureBytes = 64u << 20;
constexpr double kMaxColWidth = 255;
constexpr double kMaxRowHeight = 409;
// Level 5 deflates sheet XML a third faster than the usual 6, and the file
// comes out no larger (its shorter lazy-match search suits the repetitive
// markup of cells).
constexpr int kSheetDeflateLevel = 5;

std::string SaveError(const fs::path& target) { return "엑셀 파일을 저장할 수 없습니다: " + target.string(); }

// --- UTF-8 helpers --------------------------------------------------------------

// Decodes one character; false for a byte that does not start a valid
// sequence (then cp is the byte and len 1).
bool DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  cp = b0;
  if (b0 < 0x80) return true;
  std::size_t need;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, min = 0x10000, cp = b0 & 0x07;
  } else {
    cp = b0;
    return false;
  }
  if (need >= s.size() - i) {
    cp = b0;
    return false;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      cp = b0;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = b0;
    return false;
  }
  len = need + 1;
  return true;
}

}  // namespace

// Text as the file can hold it: valid UTF-8 (bad bytes become U+FFFD) and at
// most 32,767 characters.
const std::string& FileText(const std::string& text, std::string& scratch) {
  const bool valid = text::IsValidUtf8(text);
  if (valid && text.size() <= kMaxTextChars) return text;
  std::string clean;
  if (valid) {
    clean = text;
  } else {
    text::AppendUtf8Sanitized(clean, text);
  }
  std::size_t chars = 0, i = 0;
  while (i < clean.size() && chars < kMaxTextChars) {
    char32_t cp;
    std::size_t len;
    DecodeUtf8(clean, i, cp, len);
    i += len;
    ++chars;
  }
  clean.resize(i);
  scratch = std::move(clean);
  return scratch;
}

std::string CleanName(std::string_view s) {
  if (text::IsValidUtf8(s)) return std::string(s);
  std::string out;
  text::AppendUtf8Sanitized(out, s);
  return out;
}

namespace {

// Simple case folding for the letters a sheet name is likely to hold; Hangul
// has no case.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

std::u32string Folded(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t len;
    DecodeUtf8(s, i, cp, len);
    out.push_back(FoldCase(cp));
    i += len;
  }
  return out;
}

// --- image headers -------------------------------------------------------------------

std::uint32_t Be16(std::string_view b, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]) << 8 | static_cast<unsigned char>(b[i + 1]));
}
std::uint32_t Be32(std::string_view b, std::size_t i) { return Be16(b, i) << 16 | Be16(b, i + 2); }
std::uint32_t Le16(std::string_view b, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
}
std::uint32_t Le32(std::string_view b, std::size_t i) { return Le16(b, i) | Le16(b, i + 2) << 16; }

// The library reads the same header fields and scales by 96 / dpi; reading
// them here lets the caller's pixel size come out exactly.
std::optional<ImageInfo> ReadPng(std::string_view b) {
  ImageInfo info;
  bool haveSize = false;
  std::size_t i = 8;
  while (i + 8 <= b.size()) {
    const std::uint32_t len = Be32(b, i);
    const std::string_view type = b.substr(i + 4, 4);
    const std::size_t data = i + 8;
    if (len > b.size() - data) break;
    if (type == "IHDR" && len >= 8) {
      info.width = static_cast<int>(std::min<std::uint32_t>(Be32(b, data), 1u << 30));
      info.height = static_cast<int>(std::min<std::uint32_t>(Be32(b, data + 4), 1u << 30));
      haveSize = true;
    } else if (type == "pHYs" && len >= 9) {
      if (static_cast<unsigned char>(b[data + 8]) == 1) {  // per metre
        const double x = Be32(b, data) * 0.0254, y = Be32(b, data + 4) * 0.0254;
        info.xDpi = x > 0 ? x : 96;
        info.yDpi = y > 0 ? y : 96;
      }
    } else if (type == "IEND") {
      break;
    }
    i = data + len + 4;  // data and CRC
  }
  if (!haveSize || info.width <= 0 || info.height <= 0) return std::nullopt;
  return info;
}

std::optional<ImageInfo> ReadJpeg(std::string_view b) {
  ImageInfo info;
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
    const std::uint32_t marker = Be16(b, i);
    if (marker == 0xFFFF) {  // fill byte
      ++i;
      continue;
    }
    const std::uint32_t len = Be16(b, i + 2);
    if (len < 2) return std::nullopt;
    const std::size_t data = i + 4;
    const bool sof = (marker & 0xFFF0) == 0xFFC0 && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC;
    if (sof && len >= 7 && data + 5 <= b.size()) {
      info.height = static_cast<int>(Be16(b, data + 1));
      info.width = static_cast<int>(Be16(b, data + 3));
    } else if (marker == 0xFFE0 && len >= 14 && data + 12 <= b.size()) {
      const auto units = static_cast<unsigned char>(b[data + 7]);
      const double x = Be16(b, data + 8), y = Be16(b, data + 10);
      const double factor = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
      if (factor > 0) {
        info.xDpi = x > 0 ? x * factor : 96;
        info.yDpi = y > 0 ? y * factor : 96;
      }
    }
    if (marker == 0xFFDA) break;  // image data follows
    i = data + len - 2;
  }
  if (info.width <= 0 || info.height <= 0) return std::nullopt;
  return info;
}

// --- the library's objects -------------------------------------------------------

lxw_color_t LxwColor(Rgb c) {
  c &= 0xFFFFFF;
  return c == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : c;  // 0 means "unset" to the library
}

std::uint8_t LxwBorder(BorderStyle s) {
  switch (s) {
    case BorderStyle::None: return LXW_BORDER_NONE;
    case BorderStyle::Thin: return LXW_BORDER_THIN;
    case BorderStyle::Medium: return LXW_BORDER_MEDIUM;
    case BorderStyle::Thick: return LXW_BORDER_THICK;
    case BorderStyle::Dashed: return LXW_BORDER_DASHED;
    case BorderStyle::Dotted: return LXW_BORDER_DOTTED;
    case BorderStyle::Double: return LXW_BORDER_DOUBLE;
    case BorderStyle::Hair: return LXW_BORDER_HAIR;
  }
  return LXW_BORDER_NONE;
}

lxw_format* MakeFormat(lxw_workbook* wb, const Style& s) {
  lxw_format* f = workbook_add_format(wb);
  if (!f) return nullptr;
  const Font& font = s.font;
  if (!font.name.empty()) format_set_font_name(f, CleanName(font.name).c_str());
  if (std::isfinite(font.size) && font.size > 0) format_set_font_size(f, std::clamp(font.size, 1.0, 409.0));
  if (font.bold) format_set_bold(f);
  if (font.italic) format_set_italic(f);
  if (font.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
  if (font.strikeOut) format_set_font_strikeout(f);
  if (font.color) format_set_font_color(f, LxwColor(*font.color));
  if (s.fill) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, LxwColor(*s.fill));
  }
  switch (s.hAlign) {
    case HAlign::General: break;
    case HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
    case HAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
    case HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
    case HAlign::Fill: format_set_align(f, LXW_ALIGN_FILL); break;
    case HAlign::Justify: format_set_align(f, LXW_ALIGN_JUSTIFY); break;
    case HAlign::CenterAcross: format_set_align(f, LXW_ALIGN_CENTER_ACROSS); break;
  }
  switch (s.vAlign) {
    case VAlign::Bottom: break;
    case VAlign::Center: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
    case VAlign::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
    case VAlign::Justify: format_set_align(f, LXW_ALIGN_VERTICAL_JUSTIFY); break;
  }
  if (s.wrap) format_set_text_wrap(f);
  if (!s.numberFormat.empty() && s.numberFormat != "General")
    format_set_num_format(f, CleanName(s.numberFormat).c_str());
  const Borders& b = s.borders;
  format_set_left(f, LxwBorder(b.left));
  format_set_right(f, LxwBorder(b.right));
  format_set_top(f, LxwBorder(b.top));
  format_set_bottom(f, LxwBorder(b.bottom));
  if (b.color) {
    const lxw_color_t c = LxwColor(*b.color);
    if (b.left != BorderStyle::None) format_set_left_color(f, c);
    if (b.right != BorderStyle::None) format_set_right_color(f, c);
    if (b.top != BorderStyle::None) format_set_top_color(f, c);
    if (b.bottom != BorderStyle::None) format_set_bottom_color(f, c);
  }
  return f;
}

// Reads the written package back: every part whole (the archive checks each
// part's CRC) and every XML part ending with the end tag of its root element.
// The library does not notice when its temporary files or the archive hit a
// full disk and reports success for a cut-off file; this catches that before
// the file replaces the target.
bool PackageIsComplete(const std::string& path, int sheetCount) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return false;
  std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
  std::vector<std::string> required = {"[Content_Types].xml", "xl/workbook.xml", "xl/styles.xml"};
  for (int i = 1; i <= sheetCount; ++i) required.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
  for (const auto& name : required)
    if (zip_name_locate(archive, name.c_str(), 0) < 0) return false;

  std::vector<char> buf(1 << 16);
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name) return false;
    const std::string_view n(name);
    const bool xml = n.ends_with(".xml") || n.ends_with(".rels");
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) return false;
    std::string head, tail;
    zip_int64_t got;
    while ((got = zip_fread(file, buf.data(), buf.size())) > 0) {
      if (!xml) continue;
      const std::string_view piece(buf.data(), static_cast<std::size_t>(got));
      if (head.size() < 512) head.append(piece.substr(0, 512 - head.size()));
      tail.append(piece);
      if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    }
    const bool readWhole = got == 0 && zip_fclose(file) == 0;
    if (got != 0) zip_fclose(file);
    if (!readWhole) return false;
    if (!xml) continue;
    // The root element: the first tag that is not a declaration.
    std::size_t at = head.find('<');
    while (at != std::string::npos && at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!'))
      at = head.find('<', at + 1);
    if (at == std::string::npos) return false;
    const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
    if (end == std::string::npos) return false;
    const std::string root = head.substr(at + 1, end - at - 1);
    while (!tail.empty() && std::strchr(" \t\r\n", tail.back())) tail.pop_back();
    if (!tail.ends_with("</" + root + ">") && !(tail.ends_with("/>") && tail.find('<') == tail.rfind('<')))
      return false;
  }
  return true;
}

// Whether the disk can take the file many times over and no file-size limit
// applies. The full read-back then cannot find anything: what it guards
// against is running out of room, and it costs as much as a tenth of a large
// save.
bool RoomIsAmple(const Workbook& book, const std::filesystem::path& target) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return false;
  double estimate = 1 << 20;
  for (const Sheet& sheet : book.sheets)
    for (int r = 0; r < sheet.RowCount(); ++r)
      for (int c = 0; c < sheet.ColCountOf(r); ++c) estimate += 40 + static_cast<double>(sheet.Find(r, c)->text.size());
  std::error_code ec;
  for (const std::filesystem::path& folder : {target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path(),
                                              std::filesystem::temp_directory_path(ec)}) {
    const auto space = std::filesystem::space(folder, ec);
    if (ec || static_cast<double>(space.available) < 8 * estimate + (256 << 20)) return false;
  }
  return true;
}

// The light check when room is ample: the archive's directory is whole and
// holds the parts a workbook needs.
bool PackageLooksWhole(const std::string& path, int sheetCount) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return false;
  std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
  for (int i = 1; i <= sheetCount; ++i)
    if (zip_name_locate(archive, ("xl/worksheets/sheet" + std::to_string(i) + ".xml").c_str(), 0) < 0) return false;
  return zip_name_locate(archive, "xl/workbook.xml", 0) >= 0 && zip_name_locate(archive, "[Content_Types].xml", 0) >= 0;
}

struct WorkbookDeleter {
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// The temporary file next to the target; removed unless committed.
class TempTarget {
 public:
  explicit TempTarget(const fs::path& target) : target_(target) {
    text::IgnoreFileSizeSignal();
    // A short name of its own, so that a target name near the file system's
    // length limit can still be saved.
    std::string pattern = ((target.has_parent_path() ? target.parent_path() : fs::path(".")) / ".ksave-XXXXXX.xlsx").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 5);
    if (fd < 0) throw WorkbookError(SaveError(target));
    path_ = name.data();
    // Keep the target's permissions, or give a new file the usual ones.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
  }
  ~TempTarget() {
    if (!committed_) ::unlink(path_.c_str());
  }
  TempTarget(const TempTarget&) = delete;
  TempTarget& operator=(const TempTarget&) = delete;

  const std::string& Path() const { return path_; }

  void Commit() {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok || ::rename(path_.c_str(), target_.c_str()) != 0) throw WorkbookError(SaveError(target_));
    committed_ = true;
  }

 private:
  fs::path target_;
  std::string path_;
  bool committed_ = false;
};

}  // namespace

static WorkbookError TooLarge(const Sheet& sheet) {
  return WorkbookError("시트 '" + CleanName(sheet.name) + "'가 최대 크기(1,048,576행, 16,384열)를 넘습니다.");
}

// Merged areas of a sheet as the file can hold them: inside the sheet, more
// than one cell, not overlapping an earlier one (a program would have
// unmerged that), sorted by first row.
std::vector<Range> UsableMerges(const Sheet& sheet) {
  std::vector<Range> in;
  for (const Range& m : sheet.merges) {
    if (m.firstRow < 0 || m.firstCol < 0 || m.lastRow >= kMaxRows || m.lastCol >= kMaxCols) continue;
    if (m.lastRow < m.firstRow || m.lastCol < m.firstCol || (m.Rows() == 1 && m.Cols() == 1)) continue;
    if (static_cast<long long>(m.Rows()) * m.Cols() > kMaxMergeCells)
      throw WorkbookError("병합 영역이 너무 큽니다: 시트 '" + CleanName(sheet.name) + "'의 " +
                          CellName(m.firstRow, m.firstCol) + ":" + CellName(m.lastRow, m.lastCol));
    in.push_back(m);
  }
  std::vector<Range> kept;
  std::vector<std::size_t> active;  // indexes into kept whose rows may still meet later ones
  std::stable_sort(in.begin(), in.end(), [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
  for (const Range& m : in) {
    std::erase_if(active, [&](std::size_t k) { return kept[k].lastRow < m.firstRow; });
    const bool overlaps = std::any_of(active.begin(), active.end(), [&](std::size_t k) {
      return !(kept[k].lastCol < m.firstCol || kept[k].firstCol > m.lastCol);
    });
    if (overlaps) continue;
    active.push_back(kept.size());
    kept.push_back(m);
  }
  if (kept.size() > kMaxMerges)
    throw WorkbookError("시트 '" + CleanName(sheet.name) + "'의 병합 영역이 너무 많습니다.");
  return kept;
}

namespace {

class Writer {
 public:
  // merges: the usable merged areas of each sheet.
  Writer(const Workbook& book, lxw_workbook* wb, const std::vector<std::vector<Range>>& merges)
      : book_(book), wb_(wb), merges_(merges), formats_(book.Styles().size(), nullptr), xf_(formats_.size(), -1) {}

  // What the library writes of a sheet: its row heights (pictures are placed
  // by them), columns and pictures. The cells are ours (WriteSheetData); the
  // formats they use are given to the library here, so that styles.xml
  // holds them.
  void WriteSheet(int index, lxw_worksheet* ws, XlsxWriteReport& report);
  // The sheet part: the library's part for the sheet with our cells, rows
  // and merged areas in place of its empty sheetData.
  void WriteSheetData(int index, std::string_view libraryPart, ParallelDeflater& out);

 private:
  std::uint32_t StyleIndex(const Cell& c) const { return c.style < formats_.size() ? c.style : 0; }
  lxw_format* Format(std::uint32_t style) {
    lxw_format*& f = formats_[style];
    if (!f) {
      f = MakeFormat(wb_, book_.Styles()[style]);
      if (!f) throw WorkbookError("메모리가 부족하여 엑셀 파일을 만들 수 없습니다.");
    }
    return f;
  }
  void UseStyle(std::uint32_t style) {
    if (xf_[style] < 0) xf_[style] = lxw_format_get_xf_index(Format(style));
  }
  void Check(lxw_error e, const Sheet& sheet) {
    if (e != LXW_NO_ERROR)
      throw WorkbookError("시트 '" + CleanName(sheet.name) + "'를 쓰는 중 오류가 발생했습니다: " + lxw_strerror(e));
  }
  // Calls cell(row, col, value, style) for every cell the sheet part holds,
  // row by row: value null for a blank. Cells covered by a merged area keep
  // their own formats but not their values, as merging does; the rest of
  // a merged area takes the format of its top-left cell.
  struct MergeCursor {
    std::size_t next = 0;                // the first merged area not yet met
    std::vector<const Range*> across;  // those that meet the current row, left to right
  };
  template <class CellFn>
  void VisitCells(int index, int row, MergeCursor& cursor, CellFn&& cell) const;
  double DefaultHeight(const Sheet& sheet) const {
    return std::isfinite(sheet.defaultRowHeight) && sheet.defaultRowHeight > 0
               ? std::min(sheet.defaultRowHeight, kMaxRowHeight)
               : LXW_DEF_ROW_HEIGHT;
  }
  int LastRow(int index) const;
  void WriteColumns(lxw_worksheet* ws, const Sheet& sheet);
  void WritePictures(int index, lxw_worksheet* ws, XlsxWriteReport& report);

  const Workbook& book_;
  lxw_workbook* wb_;
  const std::vector<std::vector<Range>>& merges_;
  std::vector<lxw_format*> formats_;
  std::vector<std::int32_t> xf_;  // the library's index of each style's format; -1 while unused
  std::deque<std::string> imageBytes_;  // kept until the workbook is closed
  std::vector<std::string> dimensions_;  // each sheet's used range, "A1" for none
  std::vector<int> lastCols_;            // each sheet's last used column, -1 for none
  std::string scratch_;
};

int Writer::LastRow(int index) const {
  const Sheet& sheet = book_.sheets[static_cast<std::size_t>(index)];
  int lastRow = std::min(sheet.RowCount(), kMaxRows) - 1;
  const auto heightsEnd = sheet.rowHeights.lower_bound(kMaxRows);
  if (sheet.rowHeights.lower_bound(0) != heightsEnd) lastRow = std::max(lastRow, std::prev(heightsEnd)->first);
  for (const Range& m : merges_[static_cast<std::size_t>(index)]) lastRow = std::max(lastRow, m.lastRow);
  return lastRow;
}

template <class CellFn>
void Writer::VisitCells(int index, int r, MergeCursor& cursor, CellFn&& cell) const {
  const Sheet& sheet = book_.sheets[static_cast<std::size_t>(index)];
  const std::vector<Range>& merges = merges_[static_cast<std::size_t>(index)];
  const int cols = r < std::min(sheet.RowCount(), kMaxRows) ? sheet.ColCountOf(r) : 0;
  auto own = [&](int c) {
    const Cell& x = *sheet.Find(r, c);
    if (x.type != CellType::Empty || x.style != 0) cell(r, c, &x, StyleIndex(x));
  };
  if (merges.empty()) {
    for (int c = 0; c < cols; ++c) own(c);
    return;
  }
  // Rows come in order; the merged areas are sorted by first row and never
  // overlap.
  std::vector<const Range*>& across = cursor.across;
  std::erase_if(across, [&](const Range* m) { return m->lastRow < r; });
  bool added = false;
  for (; cursor.next < merges.size() && merges[cursor.next].firstRow <= r; ++cursor.next) {
    across.push_back(&merges[cursor.next]);
    added = true;
  }
  if (added)
    std::sort(across.begin(), across.end(), [](const Range* a, const Range* b) { return a->firstCol < b->firstCol; });
  int c = 0;
  for (const Range* m : across) {
    for (; c < std::min(cols, m->firstCol); ++c) own(c);
    const Cell* topLeft = sheet.Find(m->firstRow, m->firstCol);
    const std::uint32_t topStyle = topLeft ? StyleIndex(*topLeft) : 0;
    for (c = m->firstCol; c <= m->lastCol; ++c) {
      const Cell* x = c < cols ? sheet.Find(r, c) : nullptr;
      if (r == m->firstRow && c == m->firstCol && x && (x->type != CellType::Empty || x->style != 0)) {
        cell(r, c, x, StyleIndex(*x));
      } else {
        cell(r, c, nullptr, x ? StyleIndex(*x) : topStyle);
      }
    }
  }
  for (; c < cols; ++c) own(c);
}

void Writer::WriteSheet(int index, lxw_worksheet* ws, XlsxWriteReport& report) {
  const Sheet& sheet = book_.sheets[static_cast<std::size_t>(index)];
  const double defaultHeight = DefaultHeight(sheet);
  if (std::abs(defaultHeight - LXW_DEF_ROW_HEIGHT) > 1e-9) worksheet_set_default_row(ws, defaultHeight, LXW_FALSE);
  for (auto it = sheet.rowHeights.lower_bound(0); it != sheet.rowHeights.lower_bound(kMaxRows); ++it) {
    const double h = it->second;
    if (!std::isfinite(h) || h < 0) continue;
    lxw_row_col_options options{};
    options.hidden = h == 0 ? 1 : 0;
    Check(worksheet_set_row_opt(ws, static_cast<lxw_row_t>(it->first), h == 0 ? defaultHeight : std::min(h, kMaxRowHeight),
                                nullptr, &options),
          sheet);
  }
  const int lastRow = LastRow(index);
  MergeCursor cursor;
  int minRow = kMaxRows, maxRow = -1, minCol = kMaxCols, maxCol = -1;
  for (int r = 0; r <= lastRow; ++r)
    VisitCells(index, r, cursor, [&](int row, int c, const Cell*, std::uint32_t style) {
      UseStyle(style);
      minRow = std::min(minRow, row), maxRow = row;
      minCol = std::min(minCol, c), maxCol = std::max(maxCol, c);
    });
  std::string dimension = "A1";  // the library's for a sheet without cells
  if (maxRow >= 0) {
    dimension = CellName(minRow, minCol);
    if (maxRow != minRow || maxCol != minCol) dimension += ":" + CellName(maxRow, maxCol);
  }
  if (dimensions_.size() <= static_cast<std::size_t>(index)) {
    dimensions_.resize(static_cast<std::size_t>(index) + 1);
    lastCols_.resize(static_cast<std::size_t>(index) + 1);
  }
  dimensions_[static_cast<std::size_t>(index)] = dimension;
  lastCols_[static_cast<std::size_t>(index)] = maxCol;
  WriteColumns(ws, sheet);
  WritePictures(index, ws, report);
}

// --- the sheet part ----------------------------------------------------------------

void AppendNumber(std::string& out, double v) {
  // The shortest text that reads back as the same number; plain digits
  // where a spreadsheet's general format would show them.
  char buf[40];
  const double a = std::abs(v);
  const auto fmt = a == 0 || (a >= 1e-4 && a < 1e16) ? std::chars_format::fixed : std::chars_format::scientific;
  const auto res = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, fmt);
  out.append(buf, res.ptr);
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Element text: &, < and > escaped, control characters other than tab and
// line feed (which XML cannot hold) as _xHHHH_, as the library writes them.
void AppendEscaped(std::string& out, std::string_view s) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch > '>' || (ch >= 0x20 && ch != '&' && ch != '<' && ch != '>') || ch == '\t' || ch == '\n') continue;
    out.append(s.data() + from, i - from);
    from = i + 1;
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "_x00";
        out += kHex[ch >> 4];
        out += kHex[ch & 0xF];
        out += '_';
      }
    }
  }
  out.append(s.data() + from, s.size() - from);
}

// The library's sheet part around its sheetData: what comes before (with
// the dimension given) and what comes after.
struct PartFrame {
  std::string head, tail;
};

PartFrame SplitPart(std::string_view part, const std::string& dimension) {
  const std::size_t open = part.find("<sheetData");
  if (open == std::string_view::npos) throw WorkbookError("엑셀 파일을 만들 수 없습니다.");
  std::size_t close = part.find("</sheetData>", open);
  if (close != std::string_view::npos) {
    close += std::strlen("</sheetData>");
  } else {
    close = part.find("/>", open);
    if (close == std::string_view::npos) throw WorkbookError("엑셀 파일을 만들 수 없습니다.");
    close += 2;
  }
  PartFrame frame;
  std::string_view head = part.substr(0, open);
  const std::size_t dim = head.find("<dimension ref=\"");
  if (dim != std::string_view::npos) {
    const std::size_t value = dim + std::strlen("<dimension ref=\"");
    const std::size_t end = head.find('"', value);
    frame.head.append(head.substr(0, value));
    frame.head += dimension;
    frame.head.append(head.substr(end));
  } else {
    frame.head.append(head);
  }
  frame.tail.append(part.substr(close));
  return frame;
}

void Writer::WriteSheetData(int index, std::string_view libraryPart, ParallelDeflater& out) {
  const Sheet& sheet = book_.sheets[static_cast<std::size_t>(index)];
  const std::vector<Range>& merges = merges_[static_cast<std::size_t>(index)];
  const int lastRow = LastRow(index);
  const double defaultHeight = DefaultHeight(sheet);

  const std::string& dimension = dimensions_[static_cast<std::size_t>(index)];
  const int maxCol = lastCols_[static_cast<std::size_t>(index)];
  const PartFrame frame = SplitPart(libraryPart, dimension);

  std::vector<std::string> colNames(static_cast<std::size_t>(std::max(maxCol + 1, 0)));
  for (int c = 0; c <= maxCol; ++c) colNames[static_cast<std::size_t>(c)] = ColumnName(c);

  std::string& buf = out.Buffer();
  buf += frame.head;
  buf += "<sheetData>";
  auto height = sheet.rowHeights.lower_bound(0);
  const auto heightsEnd = sheet.rowHeights.lower_bound(kMaxRows);
  char rowText[16];
  std::size_t rowLen = 0;
  bool rowOpen = false;
  std::string rowTag;  // <row ...> of the current row
  MergeCursor cells;
  for (int r = 0; r <= lastRow; ++r) {
    double h = defaultHeight;
    bool hidden = false, hasOptions = false;
    if (height != heightsEnd && height->first == r) {
      if (std::isfinite(height->second) && height->second >= 0) {
        hasOptions = true;
        hidden = height->second == 0;
        if (!hidden) h = std::min(height->second, kMaxRowHeight);
      }
      ++height;
    }
    rowLen = static_cast<std::size_t>(std::to_chars(rowText, rowText + sizeof rowText, r + 1).ptr - rowText);
    rowTag.assign("<row r=\"");
    rowTag.append(rowText, rowLen);
    rowTag += '"';
    if (h != LXW_DEF_ROW_HEIGHT) {
      rowTag += " ht=\"";
      AppendNumber(rowTag, h);
      rowTag += '"';
    }
    if (hidden) rowTag += " hidden=\"1\"";
    if (h != LXW_DEF_ROW_HEIGHT) rowTag += " customHeight=\"1\"";
    rowOpen = false;
    VisitCells(index, r, cells, [&](int, int c, const Cell* x, std::uint32_t style) {
      if (!rowOpen) {
        buf += rowTag;
        buf += '>';
        rowOpen = true;
      }
      buf += "<c r=\"";
      buf += colNames[static_cast<std::size_t>(c)];
      buf.append(rowText, rowLen);
      buf += '"';
      if (const std::int32_t xf = xf_[style]; xf > 0) {
        buf += " s=\"";
        AppendInt(buf, xf);
        buf += '"';
      }
      const std::string* text = nullptr;
      double number = 0;
      bool isNumber = false, isBool = false;
      if (x) {
        switch (x->type) {
          case CellType::Empty: break;
          case CellType::Text:
          case CellType::Error: text = &FileText(x->text, scratch_); break;
          case CellType::Number:
            if (std::isfinite(x->number)) {
              // The file is in the 1900 date system; a 1904 book's dates
              // move by the 1,462 days between the two.
              number = book_.date1904 && IsDateFormat(book_.Styles()[style].numberFormat) ? x->number + 1462 : x->number;
              isNumber = true;
            } else {
              static const std::string kNum = "#NUM!";  // what a spreadsheet shows
              text = &kNum;
            }
            break;
          case CellType::Boolean: isBool = true; break;
        }
      }
      if (text && !text->empty()) {
        const char first = text->front(), last = text->back();
        const bool keepSpace = first == ' ' || first == '\t' || first == '\n' || last == ' ' || last == '\t' || last == '\n';
        buf += keepSpace ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
        AppendEscaped(buf, *text);
        buf += "</t></is></c>";
      } else if (isNumber) {
        buf += "><v>";
        AppendNumber(buf, number);
        buf += "</v></c>";
      } else if (isBool) {
        buf += x->number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
      } else {
        buf += "/>";
      }
      out.Pass();
    });
    if (rowOpen) {
      buf += "</row>";
    } else if (hasOptions) {
      buf += rowTag;
      buf += "/>";
    }
  }
  buf += "</sheetData>";
  if (!merges.empty()) {
    buf += "<mergeCells count=\"";
    AppendInt(buf, static_cast<long long>(merges.size()));
    buf += "\">";
    for (const Range& m : merges) {
      buf += "<mergeCell ref=\"";
      buf += CellName(m.firstRow, m.firstCol);
      buf += ':';
      buf += CellName(m.lastRow, m.lastCol);
      buf += "\"/>";
      out.Pass();
    }
    buf += "</mergeCells>";
  }
  buf += frame.tail;
  out.Pass();
}

void Writer::WriteColumns(lxw_worksheet* ws, const Sheet& sheet) {
  struct Col {
    double width;
    bool hidden;
    bool operator==(const Col&) const = default;
  };
  auto clampWidth = [](double w, double fallback) {
    return std::isfinite(w) && w >= 0 ? std::min(w, kMaxColWidth) : fallback;
  };
  const double defaultWidth = clampWidth(sheet.defaultColWidth, LXW_DEF_COL_WIDTH);
  // Widths are drawn in whole pixels: (64 - 5) / 7 from a grid is the
  // standard 8.43 column.
  auto pixels = [](double w) { return w < 1 ? static_cast<int>(w * 12 + 0.5) : static_cast<int>(w * 7 + 0.5) + 5; };
  const bool customDefault = pixels(defaultWidth) != pixels(LXW_DEF_COL_WIDTH);

  std::map<int, Col> explicitCols;
  for (const auto& [c, w] : sheet.colWidths) {
    if (c < 0 || c >= kMaxCols) continue;
    const double width = clampWidth(w, defaultWidth);
    explicitCols[c] = Col{width, width == 0};
  }
  for (const auto& [c, hidden] : sheet.hiddenCols) {
    if (c < 0 || c >= kMaxCols || !hidden) continue;
    auto it = explicitCols.try_emplace(c, Col{defaultWidth, true}).first;
    it->second.hidden = true;
  }

  // Runs of equal columns, none overlapping; with a non-standard default
  // width the gaps get it too, out to the last column.
  struct Run {
    int first, last;
    Col col;
  };
  std::vector<Run> runs;
  auto add = [&](int first, int last, const Col& col) {
    if (!runs.empty() && runs.back().last + 1 == first && runs.back().col == col) {
      runs.back().last = last;
    } else {
      runs.push_back(Run{first, last, col});
    }
  };
  int next = 0;
  for (const auto& [c, col] : explicitCols) {
    if (customDefault && c > next) add(next, c - 1, Col{defaultWidth, false});
    add(c, c, col);
    next = c + 1;
  }
  if (customDefault && next < kMaxCols) add(next, kMaxCols - 1, Col{defaultWidth, false});
  for (const Run& run : runs) {
    lxw_row_col_options options{};
    options.hidden = run.col.hidden ? 1 : 0;
    Check(worksheet_set_column_opt(ws, static_cast<lxw_col_t>(run.first), static_cast<lxw_col_t>(run.last),
                                   run.col.width, nullptr, &options),
          sheet);
  }
}

void Writer::WritePictures(int index, lxw_worksheet* ws, XlsxWriteReport& report) {
  const Sheet& sheet = book_.sheets[static_cast<std::size_t>(index)];
  for (const Picture& p : sheet.pictures) {
    auto fail = [&] { report.failedPictures.push_back(PictureFailure{index, p}); };
    if (p.row < 0 || p.col < 0 || p.row >= kMaxRows || p.col >= kMaxCols) {
      fail();
      continue;
    }
    std::error_code ec;
    const fs::path file(p.file);
    const auto size = fs::file_size(file, ec);
    if (ec || size == 0 || size > kMaxPictureBytes || !fs::is_regular_file(file, ec)) {
      fail();
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
      fail();
      continue;
    }
    const auto info = ReadImageInfo(bytes);
    if (!info) {
      fail();
      continue;
    }
    // The library sizes a picture as pixels x scale x 96 / dpi.
    const double naturalW = info->width * 96.0 / info->xDpi;
    const double naturalH = info->height * 96.0 / info->yDpi;
    lxw_image_options options{};
    options.x_offset = std::max(0, p.offsetX);
    options.y_offset = std::max(0, p.offsetY);
    options.x_scale = p.width > 0 ? p.width / naturalW : 1.0;
    options.y_scale = p.height > 0 ? p.height / naturalH : 1.0;
    std::string description = CleanName(file.filename().string());
    options.description = description.data();
    imageBytes_.push_back(std::move(bytes));
    const std::string& kept = imageBytes_.back();
    if (worksheet_insert_image_buffer_opt(ws, static_cast<lxw_row_t>(p.row), static_cast<lxw_col_t>(p.col),
                                          reinterpret_cast<const unsigned char*>(kept.data()), kept.size(),
                                          &options) != LXW_NO_ERROR) {
      imageBytes_.pop_back();
      fail();
    }
  }
}


// Zip headers keep local time to two seconds.
void DosTime(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  if (t <= 0 || !::localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0, date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date = static_cast<std::uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// Copies the library's package at framePath to path, part by part, with each
// sheet part made again by sheetPart from the library's own.
void WritePackage(const std::string& framePath, const std::string& path, int sheetCount, const fs::path& target,
                  const std::function<void(int, std::string_view, ParallelDeflater&)>& sheetPart) {
  int error = 0;
  zip_t* archive = zip_open(framePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) throw WorkbookError(SaveError(target));
  std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
  auto read = [&](zip_uint64_t index, zip_flags_t flags, zip_uint64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_file_t* f = zip_fopen_index(archive, index, flags);
    if (!f) throw WorkbookError(SaveError(target));
    const zip_int64_t got = zip_fread(f, bytes.data(), size);
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != size) throw WorkbookError(SaveError(target));
    return bytes;
  };
  try {
    ZipOut out(path);
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      const auto index = static_cast<zip_uint64_t>(i);
      if (zip_stat_index(archive, index, 0, &st) != 0 || !st.name) throw WorkbookError(SaveError(target));
      const std::string name = st.name;
      std::uint16_t time, date;
      DosTime(st.mtime, time, date);
      int sheet = 0;
      if (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml")) {
        const std::string_view digits = std::string_view(name).substr(19, name.size() - 23);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), sheet).ptr != digits.data() + digits.size())
          sheet = 0;
      }
      if (sheet >= 1 && sheet <= sheetCount) {
        const std::string part = read(index, 0, st.size);
        out.AddDeflated(name, kSheetDeflateLevel, time, date,
                        [&](ParallelDeflater& d) { sheetPart(sheet - 1, part, d); });
      } else {
        const std::string raw = read(index, ZIP_FL_COMPRESSED, st.comp_size);
        out.AddRaw(name, static_cast<std::uint16_t>(st.comp_method), st.crc, st.size, raw, time, date);
      }
    }
    out.Finish();
  } catch (const ZipOut::TooLarge&) {
    throw WorkbookError("엑셀 파일이 4GB를 넘어 저장할 수 없습니다: " + target.string());
  } catch (const ZipOut::WriteFailed&) {
    throw WorkbookError(SaveError(target));
  } catch (const std::bad_alloc&) {
    throw WorkbookError("메모리가 부족하여 엑셀 파일을 만들 수 없습니다.");
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::runtime_error&) {  // deflate refused (out of memory)
    throw WorkbookError("메모리가 부족하여 엑셀 파일을 만들 수 없습니다.");
  }
}

}  // namespace

std::optional<ImageInfo> ReadImageInfo(std::string_view b) {
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ReadPng(b);
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
    return ReadJpeg(b);
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
    ImageInfo info{static_cast<int>(Le16(b, 6)), static_cast<int>(Le16(b, 8))};
    if (info.width > 0 && info.height > 0) return info;
    return std::nullopt;
  }
  if (b.size() >= 26 && b.substr(0, 2) == "BM") {
    const auto w = static_cast<std::int32_t>(Le32(b, 18));
    const auto h = static_cast<std::int32_t>(Le32(b, 22));
    if (w > 0 && h != 0 && w < (1 << 30) && h > -(1 << 30) && h < (1 << 30))
      return ImageInfo{w, h < 0 ? -h : h};
  }
  return std::nullopt;
}

bool IsValidSheetName(std::string_view name, const Workbook& book, int exceptIndex) {
  if (name.empty() || !text::IsValidUtf8(name)) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp;
    std::size_t len;
    DecodeUtf8(name, i, cp, len);
    if (cp < 0x20 || cp == 0x7F) return false;
    if (cp < 0x80 && std::strchr("[]:*?/\\", static_cast<int>(cp))) return false;
    i += len;
    ++chars;
  }
  if (chars > 31) return false;
  const std::u32string folded = Folded(name);
  if (folded == U"history") return false;  // the spreadsheet program keeps it for itself
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    if (static_cast<int>(i) == exceptIndex) continue;
    if (Folded(book.sheets[i].name) == folded) return false;
  }
  return true;
}

std::vector<std::vector<Range>> CheckWritable(const Workbook& book) {
  if (book.sheets.empty()) throw WorkbookError("저장할 시트가 없습니다.");
  if (book.sheets.size() > 32767) throw WorkbookError("시트가 너무 많습니다.");
  for (std::size_t i = 0; i < book.sheets.size(); ++i)
    if (!IsValidSheetName(book.sheets[i].name, book, static_cast<int>(i)))
      throw WorkbookError("시트 이름으로 쓸 수 없습니다: '" + CleanName(book.sheets[i].name) + "'");
  std::vector<std::vector<Range>> merges;
  for (const Sheet& sheet : book.sheets) {
    for (int r = kMaxRows; r < sheet.RowCount(); ++r)
      for (int c = 0; c < sheet.ColCountOf(r); ++c) {
        const Cell* cell = sheet.Find(r, c);
        if (cell->type != CellType::Empty || cell->style != 0) throw TooLarge(sheet);
      }
    for (int r = 0; r < std::min(sheet.RowCount(), kMaxRows); ++r)
      for (int c = kMaxCols; c < sheet.ColCountOf(r); ++c) {
        const Cell* cell = sheet.Find(r, c);
        if (cell->type != CellType::Empty || cell->style != 0) throw TooLarge(sheet);
      }
    merges.push_back(UsableMerges(sheet));
  }
  return merges;
}

XlsxWriteReport WriteXlsx(const Workbook& book, const fs::path& target) {
  // Everything that can make the model unfit for a file is found before the
  // file is started.
  const std::vector<std::vector<Range>> merges = CheckWritable(book);
  const int count = static_cast<int>(book.sheets.size());

  const bool ample = RoomIsAmple(book, target);
  // The library writes the workbook without cells (styles, sheets, columns,
  // pictures); the sheet parts are then written again with their cells into
  // the file that becomes the target. The cells are most of a large file,
  // and writing them ourselves lets them be deflated on every core.
  TempTarget frame(target);
  TempTarget temp(target);
  lxw_workbook_options options{};
  // The library prints its warnings and errors itself; they go to the log.
  // Failures reach the user as our own message below.
  const text::StderrToLog libraryOutput;
  std::unique_ptr<lxw_workbook, WorkbookDeleter> wb(workbook_new_opt(frame.Path().c_str(), &options));
  if (!wb) throw WorkbookError(SaveError(target));

  // A workbook needs one visible sheet, and the active sheet must be visible:
  // the spreadsheet program refuses to hide the last one.
  int active = book.activeSheet >= 0 && book.activeSheet < count ? book.activeSheet : 0;
  if (book.sheets[static_cast<std::size_t>(active)].hidden) {
    for (int i = 0; i < count; ++i)
      if (!book.sheets[static_cast<std::size_t>(i)].hidden) {
        active = i;
        break;
      }
  }

  XlsxWriteReport report;
  Writer writer(book, wb.get(), merges);
  std::vector<lxw_worksheet*> sheets;
  for (int i = 0; i < count; ++i) {
    const Sheet& sheet = book.sheets[static_cast<std::size_t>(i)];
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheet.name.c_str());
    if (!ws) throw WorkbookError("시트 이름으로 쓸 수 없습니다: '" + CleanName(sheet.name) + "'");
    sheets.push_back(ws);
    writer.WriteSheet(i, ws, report);
  }
  int firstVisible = -1;
  for (int i = 0; i < count; ++i) {
    if (i != active && book.sheets[static_cast<std::size_t>(i)].hidden) {
      worksheet_hide(sheets[static_cast<std::size_t>(i)]);
    } else if (firstVisible < 0) {
      firstVisible = i;
    }
  }
  worksheet_activate(sheets[static_cast<std::size_t>(active)]);
  if (firstVisible > 0) worksheet_set_first_sheet(sheets[static_cast<std::size_t>(firstVisible)]);

  const lxw_error closed = workbook_close(wb.release());  // frees the workbook either way
  if (closed != LXW_NO_ERROR) throw WorkbookError(SaveError(target));
  WritePackage(frame.Path(), temp.Path(), count, target,
               [&](int sheet, std::string_view part, ParallelDeflater& out) { writer.WriteSheetData(sheet, part, out); });
  const bool whole = ample ? PackageLooksWhole(temp.Path(), count) : PackageIsComplete(temp.Path(), count);
  if (!whole) throw WorkbookError(SaveError(target));
  temp.Commit();
  return report;
}

}  // namespace kestrova::workbook
