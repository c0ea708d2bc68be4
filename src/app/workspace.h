// Where the program keeps its files: the application folder with its "ini"
// settings folder, and the per-year working folders below it.
//
// Every folder path ends with a separator ("/opt/Prog/2024data/"), so that a
// file name can be appended with '/' or as text. Paths hold UTF-8 bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova::app {

// The log of libraries' own diagnostics, below AppDir.
inline constexpr std::string_view kDiagnosticsLogName = "log/kestrova.log";

// A name taken from data (field code, applicant number, …) that cannot be
// used as a file or folder name. what() is the Korean message for the user.
class InvalidNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether a name from data can become one file or folder name below a working
// folder without leaving it: not empty, not "." or "..", no '/' or '\\', no
// "..", no control characters (bytes below 0x20 and 0x7F), and no device name
// of the systems the working folders travel to (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, any letter case, alone or before a '.'), which those systems would
// open as a device instead of a file.
bool IsSafeFileName(std::string_view name);

// A name from data as a message shows it: control characters, which would be
// invisible or cut the text, as '?'.
std::string ShownName(std::string_view name);

// The year of a year folder's name as SetYear makes it ("2025data" gives
// 2025); 0 for any other name. A trailing separator is allowed.
int YearOfDataFolder(const std::filesystem::path& folder);

class Workspace {
 public:
  // Value of an environment variable; empty when unset.
  using EnvLookup = std::function<std::string(const char* name)>;

  // appDir gets a trailing separator when it has none.
  explicit Workspace(std::filesystem::path appDir);

  // The executable's folder cut before its first path component named "bin"
  // in any letter case ("/opt/Prog/Bin" -> "/opt/Prog/"), or the whole folder
  // with a separator added. Only whole components count: "/opt/Cabinet" stays.
  static std::filesystem::path BaseFolderOf(const std::filesystem::path& exeFolder);

  // The application folder: $KESTROVA_HOME when set; else BaseFolderOf(exe)
  // when that folder exists, we may write there and the program is not
  // installed (no InstalledResourceDir); else $XDG_DATA_HOME/kestrova/
  // (~/.local/share/kestrova/ from $HOME). Without a home folder the base
  // folder is used anyway. The chosen folder is created when missing
  // (silently failing; later saves report the problem).
  static std::filesystem::path ResolveAppDir(const std::filesystem::path& exeFolder, const EnvLookup& env);
  static std::filesystem::path ResolveAppDir(const std::filesystem::path& exeFolder);  // process environment

  // Where an installation keeps the bundled resources: exeFolder/../share/kestrova
  // (/usr/share/kestrova/ for /usr/bin/kestrova). It need not exist.
  static std::filesystem::path InstalledResourceDir(const std::filesystem::path& exeFolder);
  // The bundled resources (ini/, fonts/, demo/): the first existing of
  // InstalledResourceDir, exeFolder/resources, else the source tree's.
  static std::filesystem::path DefaultResourceDir(const std::filesystem::path& exeFolder);

  // Copies every file below resourceIniDir (keeping sub-folders) that is
  // missing below AppDir/ini/. Existing files are never overwritten. A file
  // that cannot be copied is skipped; the command that needs it reports it.
  // Returns the number of files copied.
  int InstallDefaults(const std::filesystem::path& resourceIniDir) const;

  const std::filesystem::path& AppDir() const { return appDir_; }
  std::filesystem::path SettingsFilePath() const;  // AppDir/ini/ZQwin.ini
  // AppDir/ini/xlsInfo.ini when the folder AppDir/ini/ exists, else
  // AppDir/xlsInfo.ini.
  std::filesystem::path XlsInfoPath() const;
  std::filesystem::path PrintSettingsDir() const;  // AppDir/ini/

  // Recomputes the per-year paths for a year and the selected index of the
  // type box (0, or -1 when hidden: docData/; 1: docData1/; 2: docData2/).
  void SetYear(int year, int typeIndex);
  // Creates YearDataDir and DocDataDir when missing, one level each; does
  // nothing (silently) when a parent is missing or no year is set.
  void EnsureYearFolders() const;

  // Empty until SetYear.
  const std::filesystem::path& YearDataDir() const { return yearDataDir_; }  // AppDir/<year>data/
  const std::filesystem::path& DocDataDir() const { return docDataDir_; }    // YearDataDir/docData<n>/
  const std::filesystem::path& RosterFile() const { return rosterFile_; }    // DocDataDir/student.csv
  // The evaluation-sheet template, chosen at SetYear: the first existing of
  // AppDir/ini/documentInfo/, AppDir/ini/, else YearDataDir (may not exist).
  const std::filesystem::path& DocFormFile() const { return docFormFile_; }

  // DocDataDir/<fieldCode>/. Throws InvalidNameError when the code is not a
  // safe file name.
  std::filesystem::path FieldDir(std::string_view fieldCode) const;

 private:
  std::filesystem::path appDir_;
  std::filesystem::path yearDataDir_;
  std::filesystem::path docDataDir_;
  std::filesystem::path rosterFile_;
  std::filesystem::path docFormFile_;
};

}  // namespace kestrova::app
