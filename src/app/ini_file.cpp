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

std::string IndexKey(std::string_view section, std::string_view key) {
  return text::AsciiLower(section) + '\x1F' + text::AsciiLower(key);
}

// Whole-text integer: blanks around, an optional sign, digits, within int.
std::optional<int> ParseInteger(std::string_view text) {
  std::string_view s = Trim(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;  // "+-5" is no number
  }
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

// The file's bytes: lines kept from a CP949 file as they were, changed lines
// in CP949; when a changed line does not fit CP949 the whole text becomes
// UTF-8 with a byte-order mark, as the writing rule has it.
std::string Encode(const std::vector<std::string>& lines, const std::vector<std::optional<std::string>>& raw) {
  std::string out;
  bool fits = true;
  for (std::size_t i = 0; i < lines.size() && fits; ++i) {
    if (raw[i]) {
      out += *raw[i];
    } else {
      fits = text::AppendUtf8AsCp949(out, lines[i]);
    }
    out += "\r\n";
  }
  if (fits) return out;
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return text::EncodeFileText(content);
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
  raw_.clear();
  index_.clear();
  problem_.clear();
  stamp_ = now;
  loaded_ = false;
  if (!now.exists) {
    loaded_ = true;
    return;
  }
  if (static_cast<std::uintmax_t>(now.size) > kMaxBytes) {
    // loaded_ stays false: reads give the defaults and no write replaces it.
    problem_ = "설정 파일이 너무 커서(" + std::to_string(kMaxBytes >> 20) + "MB 초과) 읽지 않았습니다: " + path_.string();
    return;
  }
  try {
    const std::string bytes = text::ReadWholeFile(path_);
    text::EncodingSniffer sniffer;
    sniffer.Feed(bytes);
    if (sniffer.Result() == text::FileEncoding::Cp949) {
      // Line ends are ASCII in CP949 (no trail byte is below 0x41): the
      // lines can be cut before decoding and kept as they are.
      for (std::string& line : SplitLines(bytes)) {
        lines_.push_back(text::Cp949ToUtf8(line));
        raw_.emplace_back(std::move(line));
      }
    } else {
      lines_ = SplitLines(text::DecodeFileBytes(bytes));
      raw_.assign(lines_.size(), std::nullopt);
    }
    loaded_ = true;
    Index();
  } catch (const std::exception&) {
    // Reads as empty; loaded_ stays false so that the next access tries again
    // and a write does not replace a file we could not read.
    lines_.clear();
    raw_.clear();
  }
}

void IniFile::Index() const {
  index_.clear();
  std::string section;
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line line = ParseLine(lines_[i]);
    if (line.kind == Line::kSection) {
      section.assign(line.name);
      inSection = true;
    } else if (inSection && line.kind == Line::kEntry) {
      index_.try_emplace(IndexKey(section, line.name), i);  // the first entry wins
    }
  }
}

std::optional<std::size_t> IniFile::Find(std::string_view section, std::string_view key) const {
  // Names are compared as the file's are read: without blanks around them.
  const auto it = index_.find(IndexKey(Trim(section), Trim(key)));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::string IniFile::Problem() const {
  Refresh();
  return problem_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  Refresh();
  if (const auto at = Find(section, key)) return std::string(ParseLine(lines_[*at]).value);
  return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  Refresh();
  if (const auto at = Find(section, key)) {
    if (const auto value = ParseInteger(ParseLine(lines_[*at]).value)) return *value;
  }
  return def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  Refresh();
  if (const auto at = Find(section, key)) {
    if (const auto value = ParseInteger(ParseLine(lines_[*at]).value)) return *value != 0;
  }
  return def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Refresh();
  if (!loaded_) {
    if (!problem_.empty()) throw text::FileError(problem_ + "\n저장하지 않았습니다.");
    throw text::FileError("설정 파일을 읽을 수 없어 저장하지 않았습니다: " + path_.string());
  }

  // Blanks around a name would make a line that reads back under another one.
  section = Trim(section);
  key = Trim(key);
  // Change a copy, so that a failed save leaves this object as the file is.
  std::vector<std::string> lines = lines_;
  std::vector<std::optional<std::string>> raw = raw_;
  const std::string cleanValue = OneLine(value);
  if (const auto at = Find(section, key)) {
    // Keep the key as the file spells it.
    lines[*at] = std::string(ParseLine(lines[*at]).name) + "=" + cleanValue;
    raw[*at].reset();
  } else {
    std::optional<std::size_t> header;
    for (std::size_t i = 0; i < lines.size() && !header; ++i) {
      const Line line = ParseLine(lines[i]);
      if (line.kind == Line::kSection && SameName(line.name, section)) header = i;
    }
    std::string entry = std::string(key) + "=" + cleanValue;
    if (!header) {
      if (!lines.empty() && !Trim(lines.back()).empty()) {
        lines.emplace_back();
        raw.emplace_back();
      }
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(std::move(entry));
      raw.resize(lines.size());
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
      raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(insertAt), std::nullopt);
    }
  }

  try {
    text::WriteFileAtomically(path_, Encode(lines, raw));
  } catch (const text::FileError&) {
    throw text::FileError("설정 파일을 저장할 수 없습니다: " + path_.string());
  }
  lines_ = std::move(lines);
  raw_ = std::move(raw);
  stamp_ = CurrentStamp();
  loaded_ = true;
  Index();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace kestrova::app
