#include "fuzz_targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/ini_file.h"
#include "grid/csv.h"
#include "grid/sheet_grid.h"
#include "text/atomic_file.h"
#include "tools/zip_extract.h"
#include "workbook/grid_import.h"
#include "workbook/xls_reader.h"
#include "workbook/ods_reader.h"
#include "workbook/xlsx_reader.h"

namespace kestrova::fuzz {
namespace {

namespace fs = std::filesystem;

// Lower bounds than the readers' own keep every input cheap; they are what
// the readers check, not what they need.
workbook::XlsLimits XlsLimits() {
  workbook::XlsLimits l;
  l.maxStreamBytes = 16u << 20;
  l.maxCellSlots = 1u << 20;
  l.maxTotalTextBytes = 16u << 20;
  l.maxSharedStrings = 1u << 20;
  l.maxMerges = 1u << 16;
  return l;
}

workbook::XlsxLimits XlsxLimits() {
  workbook::XlsxLimits l;
  l.maxPartBytes = 4u << 20;
  l.maxTotalBytes = 16u << 20;
  l.maxCellSlots = 1u << 20;
  l.maxTotalTextBytes = 16u << 20;
  l.maxMerges = 1u << 16;
  l.maxSheets = 256;
  l.maxStyles = 4096;
  return l;
}

workbook::GridImportOptions ImportOptions() {
  workbook::GridImportOptions o;
  o.importCellFormats = true;  // every number through its format
  o.limits.maxCells = 1u << 22;
  o.limits.maxMergedCells = 1u << 20;
  o.limits.maxTextBytes = 16u << 20;
  return o;
}

// Every sheet into a grid, the way the window's import does it.
void ImportEverySheet(const workbook::Workbook& book) {
  for (int i = 0; i < static_cast<int>(book.sheets.size()); ++i) {
    grid::SheetGrid grid;
    try {
      workbook::ImportSheetIntoGrid(book, i, grid, ImportOptions());
    } catch (const workbook::WorkbookError&) {
      // too large for a grid: refused the expected way
    }
  }
}

// The input as a file without touching the disk: readers that take a path
// get /proc/self/fd/N of an anonymous memory file.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("kestrova-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
      if (n <= 0) throw std::runtime_error("writing the memory file failed");
      at += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  fs::path Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// --- a stored ZIP archive from parts ----------------------------------------------

std::uint32_t Crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string StoredZip(const std::map<std::string, std::string>& parts) {
  std::string out, directory;
  for (const auto& part : parts) {
    const std::string& name = part.first;
    const std::string& data = part.second;
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = Crc32(data);
    auto common = [&](std::string& to) {
      Put16(to, 20);  // version needed
      Put16(to, 0);   // flags
      Put16(to, 0);   // stored
      Put16(to, 0);   // time
      Put16(to, 0x21);  // 1980-01-01
      Put32(to, crc);
      Put32(to, static_cast<std::uint32_t>(data.size()));
      Put32(to, static_cast<std::uint32_t>(data.size()));
      Put16(to, static_cast<unsigned>(name.size()));
      Put16(to, 0);  // extra
    };
    Put32(out, 0x04034B50);
    common(out);
    out += name;
    out += data;
    Put32(directory, 0x02014B50);
    Put16(directory, 20);  // made by
    common(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += name;
  }
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(parts.size()));
  Put16(out, static_cast<unsigned>(parts.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, at);
  Put16(out, 0);
  return out;
}

// The parts every input starts from: a workbook of one sheet with styles
// and shared strings, each of which an input may replace.
std::map<std::string, std::string> BaseParts() {
  const std::string ns = "http://schemas.openxmlformats.org/";
  const std::string rel = ns + "officeDocument/2006/relationships/";
  return {
      {"[Content_Types].xml",
       "<Types xmlns=\"" + ns + "package/2006/content-types\"><Default Extension=\"xml\" "
       "ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"r1\" Type=\"" +
                          rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                              "officeDocument/2006/relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                              "r:id=\"r1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"r1\" Type=\"" + rel +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Type=\"" + rel +
           "styles\" Target=\"styles.xml\"/><Relationship Id=\"r3\" Type=\"" + rel +
           "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/styles.xml", "<styleSheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><fonts><font/></fonts>"
                                                      "<cellXfs><xf/></cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + ns + "spreadsheetml/2006/main\"><si><t>a</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData/></worksheet>"},
  };
}

// "@@part NAME\n" lines start parts, each holding the text up to the next
// such line; text before the first one becomes the part `lead`.
void SplitParts(std::string_view input, const std::string& lead, std::map<std::string, std::string>& parts) {
  static constexpr std::string_view kMark = "@@part ";
  std::size_t at = input.starts_with(kMark) ? 0 : input.find(std::string("\n").append(kMark));
  if (at != 0) {
    parts[lead] = std::string(input.substr(0, at));
    if (at == std::string_view::npos) return;
    ++at;
  }
  while (at < input.size()) {
    const std::size_t nameEnd = input.find('\n', at);
    const std::string name(input.substr(at + kMark.size(), nameEnd == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : nameEnd - at - kMark.size()));
    if (nameEnd == std::string_view::npos) {
      parts[name] = "";
      break;
    }
    const std::size_t next = input.find(std::string("\n").append(kMark), nameEnd);
    parts[name] = std::string(input.substr(nameEnd + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                         : next - nameEnd - 1));
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
}

// The workbook's parts with those of the input; text before the first part
// is the sheet.
std::string ArchiveOf(std::string_view input) {
  auto parts = BaseParts();
  SplitParts(input, "xl/worksheets/sheet1.xml", parts);
  return StoredZip(parts);
}

// A place for settings files: memory-backed where the system has one, since
// every save is flushed to disk; removed when the process ends.
fs::path ScratchFolder() {
  struct Folder {
    fs::path path;
    Folder() {
      std::error_code ec;
      const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
      path = base / ("kestrova-fuzz-" + std::to_string(::getpid()));
      fs::create_directories(path, ec);
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// The first section name of a settings file, if a plain one.
std::string FirstSection(std::string_view text) {
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return {};
  const std::size_t close = text.find(']', open);
  if (close == std::string_view::npos || close - open > 33) return {};
  const std::string name(text.substr(open + 1, close - open - 1));
  for (unsigned char c : name)
    if (c < 0x20 || c == '[' || c == '=' || c == ';') return {};
  return name;
}

}  // namespace

void XlsReader(std::string_view input) {
  try {
    const workbook::Workbook book = input.starts_with(std::string_view("\xD0\xCF\x11\xE0", 4))
                                        ? workbook::ReadXlsBytes(input, XlsLimits())
                                        : workbook::ReadXlsStream(input, XlsLimits());
    ImportEverySheet(book);
  } catch (const workbook::WorkbookError&) {
    // the expected way to refuse a file
  }
}

void XlsxReader(std::string_view input) {
  const MemoryFile file(input.starts_with("PK") ? std::string(input) : ArchiveOf(input));
  try {
    ImportEverySheet(workbook::ReadXlsx(file.Path(), XlsxLimits()));
  } catch (const workbook::WorkbookError&) {
    // the expected way to refuse a file
  }
}

void OdsReader(std::string_view input) {
  const MemoryFile file(input.starts_with("PK") ? std::string(input) : ArchiveOf(input));
  try {
    ImportEverySheet(workbook::ReadOds(file.Path(), XlsxLimits()));
  } catch (const workbook::WorkbookError&) {
    // the expected way to refuse a file
  }
}

void CsvReader(std::string_view input) {
  const MemoryFile file(input);
  grid::CsvLimits limits;
  limits.maxLineBytes = 1u << 20;
  limits.maxColumns = 4096;
  limits.maxRows = 1 << 16;
  grid::SheetGrid grid(2, 2);
  try {
    grid.LoadFromCSV(file.Path(), limits);
  } catch (const grid::CsvError&) {
    // the expected way to refuse a file
  }
}

void IniReader(std::string_view input) {
  const fs::path path = ScratchFolder() / "fuzz.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  app::IniFile ini(path);
  const std::string section = FirstSection(input);
  for (const std::string& s : {section, std::string("퍼즈")}) {
    ini.ReadString(s, "Userpw", "");
    ini.ReadInteger(s, "Count", 0);
    ini.ReadBool(s, "Flag", false);
  }
  // What is written is what is read back, whatever the file held before.
  const std::string target = section.empty() ? "퍼즈" : section;
  try {
    ini.WriteString(target, "퍼즈키", "값 1");
  } catch (const text::FileError&) {
    return;  // a file it will not rewrite, said the expected way
  }
  if (ini.ReadString(target, "퍼즈키", "") != "값 1") throw std::logic_error("a written value did not read back");
  if (app::IniFile(path).ReadString(target, "퍼즈키", "") != "값 1")
    throw std::logic_error("a written value did not read back from the file");
}

void ZipExtraction(std::string_view input) {
  std::string bytes;
  if (input.starts_with("PK")) {
    bytes = std::string(input);
  } else {
    std::map<std::string, std::string> parts;
    SplitParts(input, "1001.csv", parts);
    bytes = StoredZip(parts);
  }
  const MemoryFile file(bytes);
  const fs::path box = ScratchFolder() / "zip";
  // Two levels down, so that a name climbing out of it lands in the box.
  const fs::path dest = box / "in" / "dest";
  std::error_code ec;
  fs::remove_all(box, ec);
  fs::create_directories(dest, ec);
  tools::ExtractLimits limits;
  limits.maxTotalBytes = 16u << 20;
  tools::ExtractListener quiet;
  const tools::ExtractOutcome outcome = tools::ExtractZip(file.Path(), dest, true, limits, quiet);
  // Nothing beside the destination; in it only what the entries name (no
  // temporary file left, nothing elsewhere) and no link; no more files than
  // were counted.
  std::set<std::string> named;
  for (const tools::ZipEntry& e : tools::ReadZipDirectory(file.Path()).entries) {
    std::string path;
    for (const std::string& c : tools::CheckEntryName(e.name).components) {
      path += path.empty() ? c : "/" + c;
      named.insert(path);
    }
  }
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(box); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == dest) {
      it.disable_recursion_pending();
    } else if (it->path() != dest.parent_path()) {
      throw std::logic_error("written outside the destination: " + it->path().string());
    }
  }
  for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), dest).string();
    if (!named.contains(relative)) throw std::logic_error("a file no entry names: " + relative);
    if (it->is_symlink()) throw std::logic_error("link written: " + relative);
    if (it->is_regular_file()) ++files;
  }
  if (files > outcome.extracted) throw std::logic_error("more files than extracted");
}

}  // namespace kestrova::fuzz
