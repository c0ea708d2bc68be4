#include "workbook/xlsx_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>

#include "text/atomic_file.h"
#include "text/diagnostics.h"
#include "text/encoding.h"
#include "workbook/number_format.h"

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
      : book_(book), wb_(wb), merges_(merges), formats_(book.Styles().size(), nullptr) {}

  void WriteSheet(int index, lxw_worksheet* ws, XlsxWriteReport& report);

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
  void Check(lxw_error e, const Sheet& sheet) {
    if (e != LXW_NO_ERROR)
      throw WorkbookError("시트 '" + CleanName(sheet.name) + "'를 쓰는 중 오류가 발생했습니다: " + lxw_strerror(e));
  }
  void WriteValue(lxw_worksheet* ws, const Sheet& sheet, int row, int col, const Cell& cell, lxw_format* f);
  void WriteColumns(lxw_worksheet* ws, const Sheet& sheet);
  void WritePictures(int index, lxw_worksheet* ws, XlsxWriteReport& report);

  const Workbook& book_;
  lxw_workbook* wb_;
  const std::vector<std::vector<Range>>& merges_;
  std::vector<lxw_format*> formats_;
  std::deque<std::string> imageBytes_;  // kept until the workbook is closed
  std::string scratch_;
};

void Writer::WriteValue(lxw_worksheet* ws, const Sheet& sheet, int row, int col, const Cell& cell, lxw_format* f) {
  const auto r = static_cast<lxw_row_t>(row);
  const auto c = static_cast<lxw_col_t>(col);
  switch (cell.type) {
    case CellType::Empty:
      Check(worksheet_write_blank(ws, r, c, f), sheet);
      break;
    case CellType::Text:
    case CellType::Error:
      Check(worksheet_write_string(ws, r, c, FileText(cell.text, scratch_).c_str(), f), sheet);
      break;
    case CellType::Number:
      // A file cannot hold NaN or infinity; show what a spreadsheet shows.
      if (std::isfinite(cell.number)) {
        // The library writes the 1900 date system; a 1904 book's dates move
        // by the 1,462 days between the two.
        const double value =
            book_.date1904 && IsDateFormat(book_.Styles()[StyleIndex(cell)].numberFormat) ? cell.number + 1462 : cell.number;
        Check(worksheet_write_number(ws, r, c, value, f), sheet);
      } else {
        Check(worksheet_write_string(ws, r, c, "#NUM!", f), sheet);
      }
      break;
    case CellType::Boolean:
      Check(worksheet_write_boolean(ws, r, c, cell.number != 0 ? 1 : 0, f), sheet);
      break;
  }
}

void Writer::WriteSheet(int index, lxw_worksheet* ws, XlsxWriteReport& report) {
  const Sheet& sheet = book_.sheets[static_cast<std::size_t>(index)];
  const std::vector<Range>& merges = merges_[static_cast<std::size_t>(index)];

  const double defaultHeight = std::isfinite(sheet.defaultRowHeight) && sheet.defaultRowHeight > 0
                                   ? std::min(sheet.defaultRowHeight, kMaxRowHeight)
                                   : LXW_DEF_ROW_HEIGHT;
  if (std::abs(defaultHeight - LXW_DEF_ROW_HEIGHT) > 1e-9) worksheet_set_default_row(ws, defaultHeight, LXW_FALSE);

  // Strictly row by row, each row's height first, then the merged areas that
  // start in it, then its cells: the library's constant-memory mode writes a
  // row out as soon as a later one is touched.
  const int cellRows = std::min(sheet.RowCount(), kMaxRows);
  int lastRow = cellRows - 1;
  auto height = sheet.rowHeights.lower_bound(0);
  const auto heightsEnd = sheet.rowHeights.lower_bound(kMaxRows);
  if (height != heightsEnd) lastRow = std::max(lastRow, std::prev(heightsEnd)->first);
  for (const Range& m : merges) lastRow = std::max(lastRow, m.lastRow);

  std::size_t nextMerge = 0;
  std::vector<const Range*> active;  // merged areas that meet the current row
  for (int r = 0; r <= lastRow; ++r) {
    if (height != heightsEnd && height->first == r) {
      const double h = height->second;
      if (std::isfinite(h) && h >= 0) {
        lxw_row_col_options options{};
        options.hidden = h == 0 ? 1 : 0;
        Check(worksheet_set_row_opt(ws, static_cast<lxw_row_t>(r), h == 0 ? defaultHeight : std::min(h, kMaxRowHeight),
                                    nullptr, &options),
              sheet);
      }
      ++height;
    }
    if (!merges.empty()) {
      std::erase_if(active, [&](const Range* m) { return m->lastRow < r; });
      // The library pads a merged area with blanks in the format of its
      // top-left cell; the cells' own formats and the top-left value are
      // written over that below.
      for (; nextMerge < merges.size() && merges[nextMerge].firstRow == r; ++nextMerge) {
        const Range& m = merges[nextMerge];
        const Cell* topLeft = sheet.Find(m.firstRow, m.firstCol);
        Check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.firstRow), static_cast<lxw_col_t>(m.firstCol),
                                    static_cast<lxw_row_t>(m.lastRow), static_cast<lxw_col_t>(m.lastCol), "",
                                    Format(topLeft ? StyleIndex(*topLeft) : 0)),
              sheet);
        active.push_back(&m);
      }
    }
    const int cols = r < cellRows ? sheet.ColCountOf(r) : 0;
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = *sheet.Find(r, c);
      const Range* merge = nullptr;
      for (const Range* m : active)
        if (c >= m->firstCol && c <= m->lastCol) {
          merge = m;
          break;
        }
      const std::uint32_t style = StyleIndex(cell);
      if (merge && (merge->firstRow != r || merge->firstCol != c)) {
        // A covered cell: its value is gone, its format stays where it is
        // not the top-left cell's.
        const Cell* topLeft = sheet.Find(merge->firstRow, merge->firstCol);
        const std::uint32_t topStyle = topLeft ? StyleIndex(*topLeft) : 0;
        if (style != topStyle) Check(worksheet_write_blank(ws, r, c, Format(style)), sheet);
        continue;
      }
      if (cell.type == CellType::Empty && cell.style == 0) continue;
      WriteValue(ws, sheet, r, c, cell, Format(style));
    }
  }

  WriteColumns(ws, sheet);
  WritePictures(index, ws, report);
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
  bool rowByRow = true;
  for (const Sheet& sheet : book.sheets) {
    const auto& sheetMerges = merges[static_cast<std::size_t>(&sheet - book.sheets.data())];
    for (const Range& m : sheetMerges) rowByRow = rowByRow && m.firstRow == m.lastRow;
    rowByRow = rowByRow && sheet.pictures.empty();
  }

  const bool ample = RoomIsAmple(book, target);
  TempTarget temp(target);
  lxw_workbook_options options{};
  // The writer visits cells in row order with their formats resolved, so the
  // library's constant-memory mode (each row written out once done, texts
  // inline) serves, and it is much faster on large sheets. Two things need
  // the normal mode: merged areas over several rows (the library pads them
  // with blanks in rows below the current one) and pictures (the library
  // places them by the heights of rows it no longer holds in that mode).
  options.constant_memory = rowByRow ? LXW_TRUE : LXW_FALSE;
  // The library prints its warnings and errors itself; they go to the log.
  // Failures reach the user as our own message below.
  const text::StderrToLog libraryOutput;
  std::unique_ptr<lxw_workbook, WorkbookDeleter> wb(workbook_new_opt(temp.Path().c_str(), &options));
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
  const bool whole = ample ? PackageLooksWhole(temp.Path(), count) : PackageIsComplete(temp.Path(), count);
  if (closed != LXW_NO_ERROR || !whole) throw WorkbookError(SaveError(target));
  temp.Commit();
  return report;
}

}  // namespace kestrova::workbook
