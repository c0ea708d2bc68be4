#include "app/ini_file.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "text/atomic_file.h"
#include "text/encoding.h"
#include "text/strings.h"

namespace kestrova::app {
namespace {

using text::Trim;

bool SameName(std::string_view a, std::string_view b) { return text::EqualsNoCase(a, b); }

struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string_view name;   // section name or key
  std::string_view value;  // entries only
};

Line ParseLine(std::string_view raw) {
  const std::string_view s = Trim(raw);
  if (s.empty() || s.front() == ';') return {};
  if (s.front() == '[') {
    const auto close = s.find(']');
    if (close == std::string_view::npos) return {};
    return {Line::kSection, Trim(s.substr(1, close - 1)), {}};
  }
  const auto eq = s.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view key = Trim(s.substr(0, eq));
  if (key.empty()) return {};
  return {Line::kEntry, key, Trim(s.substr(eq + 1))};
}

// Names are compared as the file's are read: without blanks around them.
std::optional<std::size_t> FindEntry(const std::vector<std::string>& lines, std::string_view section,
                                     std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line line = ParseLine(lines[i]);
    if (line.kind == Line::kSection) {
      inSection = SameName(line.name, section);
    } else if (inSection && line.kind == Line::kEntry && SameName(line.name, key)) {
      return i;
    }
  }
  return std::nullopt;
}

// Whole-text integer: blanks around, an optional sign, digits, within int.
std::optional<int> ParseInteger(std::string_view text) {
  std::string_view s = Trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const std::string_view digits = (!s.empty() && s.front() == '-') ? s.substr(1) : s;
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

IniFile::Stamp IniFile::CurrentStamp() const {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return {};
  Stamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeSec = st.st_mtim.tv_sec;
  s.mtimeNsec = st.st_mtim.tv_nsec;
  s.ctimeSec = st.st_ctim.tv_sec;
  s.ctimeNsec = st.st_ctim.tv_nsec;
  return s;
}

void IniFile::Refresh() const {
  const Stamp now = CurrentStamp();
  if (loaded_ && now == stamp_) return;
  lines_.clear();
  stamp_ = now;
  loaded_ = false;
  if (!now.exists) {
    loaded_ = true;
    return;
  }
  try {
    lines_ = SplitLines(text::DecodeFileBytes(text::ReadWholeFile(path_)));
    loaded_ = true;
  } catch (const std::exception&) {
    // Reads as empty; loaded_ stays false so that the next access tries again
    // and a write does not replace a file we could not read.
    lines_.clear();
  }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  Refresh();
  if (const auto at = FindEntry(lines_, section, key)) return std::string(ParseLine(lines_[*at]).value);
  return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  Refresh();
  if (const auto at = FindEntry(lines_, section, key)) {
    if (const auto value = ParseInteger(ParseLine(lines_[*at]).value)) return *value;
  }
  return def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  Refresh();
  if (const auto at = FindEntry(lines_, section, key)) {
    if (const auto value = ParseInteger(ParseLine(lines_[*at]).value)) return *value != 0;
  }
  return def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Refresh();
  if (!loaded_) {
    throw text::FileError("설정 파일을 읽을 수 없어 저장하지 않았습니다: " + path_.string());
  }

  // Blanks around a name would make a line that reads back under another one.
  section = Trim(section);
  key = Trim(key);
  // Change a copy, so that a failed save leaves this object as the file is.
  std::vector<std::string> lines = lines_;
  const std::string cleanValue = OneLine(value);
  if (const auto at = FindEntry(lines, section, key)) {
    // Keep the key as the file spells it.
    lines[*at] = std::string(ParseLine(lines[*at]).name) + "=" + cleanValue;
  } else {
    std::optional<std::size_t> header;
    for (std::size_t i = 0; i < lines.size() && !header; ++i) {
      const Line line = ParseLine(lines[i]);
      if (line.kind == Line::kSection && SameName(line.name, section)) header = i;
    }
    std::string entry = std::string(key) + "=" + cleanValue;
    if (!header) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(std::move(entry));
    } else {
      // After the section's last entry: blank and comment lines that end a
      // section usually introduce the next one.
      std::size_t insertAt = *header + 1;
      for (std::size_t i = *header + 1; i < lines.size(); ++i) {
        const Line line = ParseLine(lines[i]);
        if (line.kind == Line::kSection) break;
        const std::string_view t = Trim(lines[i]);
        if (!t.empty() && t.front() != ';') insertAt = i + 1;
      }
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
    }
  }

  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  try {
    text::WriteFileAtomically(path_, text::EncodeFileText(content));
  } catch (const text::FileError&) {
    throw text::FileError("설정 파일을 저장할 수 없습니다: " + path_.string());
  }
  lines_ = std::move(lines);
  stamp_ = CurrentStamp();
  loaded_ = true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace kestrova::app
