/*
 * Works out and creates the program's folders: the application folder, chosen from the environment
 * and the executable's location, the ini settings folder below it, and the per-year working
 * folders. Workspace holds only paths. SetYear must run before the per-year getters,
 * EnsureYearFolders or FieldDir give useful results, because until then those paths are empty.
 * Names taken from data pass IsSafeFileName before they become folder names, and ShownName
 * prepares them for messages.
 */
#include "app/workspace.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "app/settings_keys.h"
#include "text/atomic_file.h"

#ifndef KESTROVA_SOURCE_RESOURCES
// The build can pass the source tree's resource folder; without it, DefaultResourceDir's last
// fallback is an empty path.
#define KESTROVA_SOURCE_RESOURCES ""
#endif

namespace kestrova::app {

int YearOfDataFolder(const std::filesystem::path& folder) {
  // "/x/2025data/" has an empty filename, so the name is taken from its parent; "2025data" then
  // yields 2025 and "abcddata" yields 0.
  const std::filesystem::path named = folder.filename().empty() ? folder.parent_path() : folder;
  const std::string name = named.filename().string();
  if (name.size() != 8 || !name.ends_with("data")) return 0;
  int year = 0;
  for (int i = 0; i < 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    year = year * 10 + (name[i] - '0');
  }
  return year;
}
namespace fs = std::filesystem;

namespace {

fs::path WithSeparator(fs::path p) {
  const std::string& s = p.native();
  if (!s.empty() && s.back() != '/') p += "/";
  return p;
}

bool IsBinComponent(std::string_view part) {
  if (part.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(part[0]) == 'b' && lower(part[1]) == 'i' && lower(part[2]) == 'n';
}

bool IsWritableFolder(const fs::path& folder) {
  std::error_code ec;
  // Both write and search permission are needed to create entries inside the folder.
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsDeviceName(std::string_view name) {
  // Only the part before the first '.' counts, with trailing blanks dropped and letters
  // upper-cased: "com1.txt" gives COM1 and "nul " gives NUL, while "COM10" has five letters and
  // passes.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
  // Any ".." inside the name is refused, not only a whole ".."; bytes of 0x80 and above pass, so
  // UTF-8 names are kept.
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  if (IsDeviceName(name)) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& ch : shown) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) ch = '?';
  }
  return shown;
}

Workspace::Workspace(fs::path appDir) : appDir_(WithSeparator(std::move(appDir))) {}

fs::path Workspace::BaseFolderOf(const fs::path& exeFolder) {
  const std::string& s = exeFolder.native();
  if (s.empty()) return fs::path("./");
  std::size_t start = 0;
  // Walks the components between slashes. For "/opt/Prog/Bin" the leading empty component, "opt"
  // and "Prog" are skipped, and "Bin" starts at 10, so the text up to there, "/opt/Prog/", is
  // returned. The loop ends once start passes the end of the text.
  while (start <= s.size()) {
    std::size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    if (IsBinComponent(std::string_view(s).substr(start, end - start))) {
      // A relative folder that starts with "bin" has the current folder as base.
      return start == 0 ? fs::path("./") : fs::path(s.substr(0, start));
    }
    start = end + 1;
  }
  return WithSeparator(exeFolder);
}

fs::path Workspace::ResolveAppDir(const fs::path& exeFolder, const EnvLookup& env) {
  fs::path chosen;
  // KESTROVA_HOME is taken as given, with no check for an installation or for write access.
  if (const std::string home = env("KESTROVA_HOME"); !home.empty()) {
    chosen = WithSeparator(home);
  } else {
    chosen = BaseFolderOf(exeFolder);
    // An installed program never writes beside itself, not even for root,
    // who may write to /usr: working data in /usr/2025data/ would outlive
    // the package and be shared by every user.
    std::error_code ec;
    if (fs::is_directory(InstalledResourceDir(exeFolder), ec) || !IsWritableFolder(chosen)) {
      if (const std::string data = env("XDG_DATA_HOME"); !data.empty()) {
        chosen = fs::path(data) / "kestrova/";
      } else if (const std::string userHome = env("HOME"); !userHome.empty()) {
        chosen = fs::path(userHome) / ".local/share/kestrova/";
      }
    }
  }
  std::error_code ec;
  // A failure is ignored here; the missing folder shows up when something is saved into it.
  fs::create_directories(chosen, ec);
  return chosen;
}

fs::path Workspace::ResolveAppDir(const fs::path& exeFolder) {
  return ResolveAppDir(exeFolder, [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  });
}

fs::path Workspace::InstalledResourceDir(const fs::path& exeFolder) {
  return (exeFolder / "../share/kestrova").lexically_normal();
}

fs::path Workspace::DefaultResourceDir(const fs::path& exeFolder) {
  std::error_code ec;
  for (const fs::path& candidate : {InstalledResourceDir(exeFolder), exeFolder / "resources"}) {
    if (fs::is_directory(candidate, ec)) return candidate.lexically_normal();
  }
  return fs::path(KESTROVA_SOURCE_RESOURCES);
}

int Workspace::InstallDefaults(const fs::path& resourceIniDir) const {
  const fs::path iniDir = PrintSettingsDir();
  int copied = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(resourceIniDir, ec);
  if (ec) return 0;
  // An error while advancing stops the walk and keeps the count of files already copied.
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const fs::path target = iniDir / it->path().lexically_relative(resourceIniDir);
    // symlink_status counts even a dangling link as present, so nothing is ever written through
    // it.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::create_directories(target.parent_path(), ec);
    // Only text::FileError is caught, so an unreadable or unwritable file skips just that file.
    try {
      // Through a temporary file, so that an interrupted copy never leaves a
      // half file that would then be kept for good.
      text::WriteFileAtomically(target, text::ReadWholeFile(it->path()));
      ++copied;
    } catch (const text::FileError&) {
    }
  }
  return copied;
}

fs::path Workspace::SettingsFilePath() const { return PrintSettingsDir() / settings::kSettingsFileName; }

fs::path Workspace::XlsInfoPath() const {
  std::error_code ec;
  const fs::path iniDir = PrintSettingsDir();
  return (fs::is_directory(iniDir, ec) ? iniDir : appDir_) / settings::kXlsInfoFileName;
}

fs::path Workspace::PrintSettingsDir() const { return appDir_ / "ini/"; }

void Workspace::SetYear(int year, int typeIndex) {
  yearDataDir_ = appDir_ / (std::to_string(year) + "data/");
  // A typeIndex of 0 or -1 gives docData/ and 2 gives docData2/; year 2025 with index 2 thus
  // yields AppDir/2025data/docData2/.
  docDataDir_ = yearDataDir_ / ("docData" + (typeIndex > 0 ? std::to_string(typeIndex) : std::string()) + "/");
  rosterFile_ = docDataDir_ / "student.csv";
  const fs::path iniDir = PrintSettingsDir();
  // The year folder is the fallback, kept when neither ini candidate is a regular file.
  docFormFile_ = yearDataDir_ / "documentForm01.xls";
  for (const fs::path& candidate : {iniDir / "documentInfo/documentForm01.xls", iniDir / "documentForm01.xls"}) {
    if (text::IsRegularFile(candidate)) {
      docFormFile_ = candidate;
      break;
    }
  }
}

void Workspace::EnsureYearFolders() const {
  if (yearDataDir_.empty()) return;
  std::error_code ec;
  // The year folder is created first because the document folder lies inside it; create_directory
  // makes one level only, so a missing AppDir leaves both absent.
  fs::create_directory(yearDataDir_, ec);
  fs::create_directory(docDataDir_, ec);
}

fs::path Workspace::FieldDir(std::string_view fieldCode) const {
  // The check comes before the join, so a code such as "../x" never names a folder outside
  // DocDataDir.
  if (!IsSafeFileName(fieldCode)) {
    throw InvalidNameError("채용분야 코드를 폴더 이름으로 쓸 수 없습니다: \"" + ShownName(fieldCode) + "\"");
  }
  return docDataDir_ / (std::string(fieldCode) + "/");
}

}  // namespace kestrova::app
