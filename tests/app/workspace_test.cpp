/*
 * Checks how Workspace decides where the application keeps its data and which paths it derives
 * from that folder. It covers the base folder cut before a bin component, the choice between that
 * folder and user data folders driven by environment variables, the year and type folders, the
 * check on field codes used as folder names, and the copying of bundled defaults. Each fixture
 * test works inside a fresh temporary folder made in SetUp and removed in TearDown. Paths are
 * built as text with At, so expected values compare exactly. Environment lookups are injected
 * through Env, so no test reads or changes the real process environment.
 */
#include "app/workspace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "text/atomic_file.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// Each test gets its own root_ folder, and every file the fixture tests make lies under it.
class WorkspaceTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX suffix in place, which is why name.data() is passed as a writable
  // buffer. A null return means no folder was made, and the test stops before root_ is set.
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "kestrova-ws-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  // remove_all deletes the whole tree, including folders that ResolveAppDir or InstallDefaults
  // created under root_.
  void TearDown() override { fs::remove_all(root_); }

  // root_ + relative, as text with the separators the caller wrote.
  fs::path At(const std::string& relative) const { return fs::path(root_.string() + "/" + relative); }

  // Creates any missing parent folders first, then writes in binary mode so "\r\n" stays as
  // written. An existing file is overwritten.
  static void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // Captures the map by copy so the lambda outlives the argument. A name that is not in the map
  // returns an empty string, the same as a variable set to empty.
  static Workspace::EnvLookup Env(std::map<std::string, std::string> values) {
    return [values](const char* name) {
      const auto it = values.find(name);
      return it == values.end() ? std::string() : it->second;
    };
  }

  // Absolute path of the temporary folder, without a trailing separator.
  fs::path root_;
};

// BaseFolderOf needs no files, so it runs as a plain test. Only a whole component spelled bin, in
// any letter case, counts, and the first one wins; for example "/a/bin/b/bin" is cut at the first
// bin, giving "/a/". The result always ends in a separator.
TEST(WorkspaceBaseFolder, CutsBeforeTheFirstBinComponent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/Prog/Bin", "/opt/Prog/"},
      {"/opt/Prog/bin/", "/opt/Prog/"},
      {"/x/BIN/y", "/x/"},
      {"/a/bin/b/bin", "/a/"},
      {"/opt/Cabinet/Tools", "/opt/Cabinet/Tools/"},  // "bin" inside a name does not count
      {"/opt/bins/binary", "/opt/bins/binary/"},
      {"/home/robin/x", "/home/robin/x/"},
      {"/opt/Prog", "/opt/Prog/"},
      {"/opt/Prog/", "/opt/Prog/"},
      {"/bin", "/"},
  };
  for (const auto& [exe, base] : cases) {
    EXPECT_EQ(Workspace::BaseFolderOf(exe).string(), base) << exe;
  }
}

// A base folder that exists and can be written is taken as is: "Prog/bin" gives "Prog/". HOME is
// not used, which is shown by "home" never being created.
TEST_F(WorkspaceTest, AppDirIsTheWritableBaseFolder) {
  fs::create_directories(At("Prog/bin"));
  EXPECT_EQ(Workspace::ResolveAppDir(At("Prog/bin"), Env({{"HOME", At("home").string()}})), At("Prog/"));
  EXPECT_FALSE(fs::exists(At("home")));
}

// An installed program keeps its data in the user's folder even when it could
// write beside itself (root may write to /usr).
TEST_F(WorkspaceTest, AnInstalledProgramUsesTheUserDataFolder) {
  // With both variables set, XDG_DATA_HOME wins over HOME and gets "kestrova/" appended.
  // KESTROVA_HOME alone is used directly, with only a separator added.
  fs::create_directories(At("usr/bin"));
  fs::create_directories(At("usr/share/kestrova/ini"));
  const auto env = Env({{"XDG_DATA_HOME", At("xdg").string()}, {"HOME", At("home").string()}});
  EXPECT_EQ(Workspace::ResolveAppDir(At("usr/bin"), env), At("xdg/kestrova/"));
  EXPECT_EQ(Workspace::ResolveAppDir(At("usr/bin"), Env({{"KESTROVA_HOME", At("mine").string()}})), At("mine/"));
  // Nothing is written beside the program: no ini folder appears under usr.
  EXPECT_FALSE(fs::exists(At("usr/ini")));
}

TEST_F(WorkspaceTest, HomeVariableOverridesEverythingAndIsCreated) {
  fs::create_directories(At("Prog/bin"));
  // KESTROVA_HOME beats both a writable base folder and XDG_DATA_HOME. Its nested folder mine/kes
  // did not exist beforehand and must be created.
  const fs::path appDir = Workspace::ResolveAppDir(
      At("Prog/bin"), Env({{"KESTROVA_HOME", At("mine/kes").string()}, {"XDG_DATA_HOME", At("xdg").string()}}));
  EXPECT_EQ(appDir, At("mine/kes/"));
  EXPECT_TRUE(fs::is_directory(appDir));
}

TEST_F(WorkspaceTest, UnwritableBaseFolderFallsBackToTheUserDataFolder) {
  // The base folder's place is taken by a file: nobody can write there, not
  // even root.
  Put(At("Prog"), "not a folder");
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  // Without XDG_DATA_HOME the fallback is HOME/.local/share/kestrova/. Both choices must end up as
  // real folders.
  const std::vector<Case> cases = {
      {{{"XDG_DATA_HOME", At("xdg").string()}, {"HOME", At("home").string()}}, "xdg/kestrova/"},
      {{{"HOME", At("home").string()}}, "home/.local/share/kestrova/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const fs::path appDir = Workspace::ResolveAppDir(At("Prog/bin"), Env(c.env));
    EXPECT_EQ(appDir, At(c.expected));
    EXPECT_TRUE(fs::is_directory(appDir));
  }
}

// The constructor appends a separator to a folder given without one. XlsInfoPath is not fixed at
// construction: with the same object it moves into ini/ as soon as that folder exists.
TEST_F(WorkspaceTest, SettingsPaths) {
  Workspace ws(At("app"));  // a separator is added
  EXPECT_EQ(ws.AppDir(), At("app/"));
  EXPECT_EQ(ws.SettingsFilePath(), At("app/ini/ZQwin.ini"));
  EXPECT_EQ(ws.PrintSettingsDir(), At("app/ini/"));
  // The export options live beside the application folder until "ini" exists.
  EXPECT_EQ(ws.XlsInfoPath(), At("app/xlsInfo.ini"));
  fs::create_directories(At("app/ini"));
  EXPECT_EQ(ws.XlsInfoPath(), At("app/ini/xlsInfo.ini"));
}

// Before SetYear, all three year paths are empty. Types below 1 share the plain docData folder,
// while higher types append their number; for example, year 2024 with type 2 gives
// app/2024data/docData2/, and the roster is student.csv inside it.
TEST_F(WorkspaceTest, YearAndTypeGiveTheWorkingFolders) {
  Workspace ws(At("app/"));
  EXPECT_TRUE(ws.YearDataDir().empty());
  EXPECT_TRUE(ws.DocDataDir().empty());
  EXPECT_TRUE(ws.RosterFile().empty());

  const std::vector<std::pair<int, std::string>> cases = {
      {-1, "app/2024data/docData/"},  // type box hidden
      {0, "app/2024data/docData/"},
      {1, "app/2024data/docData1/"},
      {2, "app/2024data/docData2/"},
  };
  for (const auto& [type, docData] : cases) {
    ws.SetYear(2024, type);
    EXPECT_EQ(ws.YearDataDir(), At("app/2024data/"));
    EXPECT_EQ(ws.DocDataDir(), At(docData));
    EXPECT_EQ(ws.RosterFile(), At(docData + "student.csv"));
    // Other per-year files are reached by appending to DocDataDir, which already ends in a
    // separator.
    EXPECT_EQ(ws.DocDataDir() / "sunbalCnt.csv", At(docData + "sunbalCnt.csv"));
  }
}

// EnsureYearFolders makes the year folder and the docData folder under an existing app folder. It
// does not create the app folder itself: for a missing one it neither throws nor creates anything.
TEST_F(WorkspaceTest, EnsureYearFoldersCreatesOneLevelEach) {
  fs::create_directories(At("app"));
  Workspace ws(At("app/"));
  ws.SetYear(2025, 2);
  ws.EnsureYearFolders();
  EXPECT_TRUE(fs::is_directory(At("app/2025data/docData2")));

  Workspace missing(At("gone/"));
  missing.SetYear(2025, 0);
  EXPECT_NO_THROW(missing.EnsureYearFolders());
  EXPECT_FALSE(fs::exists(At("gone")));
}

// DocFormFile looks in ini/documentInfo first, then in ini. With neither present, it names the
// file in the year folder even though nothing is there.
TEST_F(WorkspaceTest, DocFormFileIsTheFirstTemplateThatExists) {
  Workspace ws(At("app/"));
  ws.SetYear(2024, 0);
  EXPECT_EQ(ws.DocFormFile(), At("app/2024data/documentForm01.xls"));

  Put(At("app/ini/documentForm01.xls"), "b");
  ws.SetYear(2024, 0);
  EXPECT_EQ(ws.DocFormFile(), At("app/ini/documentForm01.xls"));

  Put(At("app/ini/documentInfo/documentForm01.xls"), "a");
  ws.SetYear(2024, 0);
  EXPECT_EQ(ws.DocFormFile(), At("app/ini/documentInfo/documentForm01.xls"));
}

// Field codes become folder names under DocDataDir. Accepted are non-ASCII text, dots inside a
// name, and device-like words that are not an exact reserved name. Rejected are empty, "." and
// "..", either slash, any "..", control characters, and reserved device names in any case, with an
// extension, or with a trailing space.
TEST_F(WorkspaceTest, FieldCodesBecomeFoldersOnlyWhenSafe) {
  Workspace ws(At("app/"));
  ws.SetYear(2024, 0);
  for (const std::string good : {"01-남", "123-소방-일반", "a.b", "CONSOLE", "COM", "01-con"}) {
    EXPECT_TRUE(IsSafeFileName(good)) << good;
    EXPECT_EQ(ws.FieldDir(good), At("app/2024data/docData/" + good + "/"));
  }
  const std::vector<std::string> bad_codes = {"",     ".",    "..",   "a/b", "..\\x", "a\\b",
                                             "x..y", "a\tb", "a\x7F", std::string("a\0b", 3),
                                             "CON", "nul.txt", "Com1", "LPT9.x", "aux "};
  for (const std::string& bad : bad_codes) {
    EXPECT_FALSE(IsSafeFileName(bad)) << bad;
    // FieldDir must throw InvalidNameError for every rejected code; reaching ADD_FAILURE means it
    // returned a path instead.
    try {
      ws.FieldDir(bad);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const InvalidNameError& e) {
      const std::string message = e.what();
      // The message must contain the fixed label text and quote the code.
      EXPECT_NE(message.find("채용분야 코드"), std::string::npos);
      std::string shown = bad;  // control characters are shown as '?'
      for (char& c : shown) {
        // Bytes below 0x20 and DEL become '?', so "a\tb" must appear as "a?b", and the embedded
        // NUL of the three-byte case is shown the same way.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      EXPECT_NE(message.find("\"" + shown + "\""), std::string::npos) << message;
    }
  }
}

// InstallDefaults copies each bundled file, subfolders included, that the app's ini folder lacks,
// creating app/ini on the way, and returns how many it copied. Here that is two, because
// StuGridOpt.csv already exists. Files are copied byte for byte, and a second run copies nothing,
// even over a changed ZQwin.ini. A resource folder that does not exist gives 0.
TEST_F(WorkspaceTest, InstallDefaultsCopiesMissingFilesAndNeverOverwrites) {
  Put(At("res/ini/ZQwin.ini"), "[ProgramInfo]\r\n");
  Put(At("res/ini/StuGridOpt.csv"), "bundled");
  Put(At("res/ini/documentInfo/docReport.xls"), "template");
  Put(At("app/ini/StuGridOpt.csv"), "mine");

  Workspace ws(At("app/"));
  EXPECT_EQ(ws.InstallDefaults(At("res/ini")), 2);
  EXPECT_EQ(text::ReadWholeFile(At("app/ini/ZQwin.ini")), "[ProgramInfo]\r\n");
  EXPECT_EQ(text::ReadWholeFile(At("app/ini/documentInfo/docReport.xls")), "template");
  EXPECT_EQ(text::ReadWholeFile(At("app/ini/StuGridOpt.csv")), "mine");

  Put(At("app/ini/ZQwin.ini"), "[ProgramInfo]\r\nSysYear=2024\r\n");
  EXPECT_EQ(ws.InstallDefaults(At("res/ini")), 0);
  EXPECT_EQ(text::ReadWholeFile(At("app/ini/ZQwin.ini")), "[ProgramInfo]\r\nSysYear=2024\r\n");

  EXPECT_EQ(ws.InstallDefaults(At("no-such-folder")), 0);
}

TEST_F(WorkspaceTest, ResourcesOfAnInstallationComeBeforeThoseBesideTheProgram) {
  fs::create_directories(At("prefix/bin"));
  // With neither a resources folder beside the program nor a share folder, the path compiled in as
  // KESTROVA_SOURCE_RESOURCES is used. A resources folder beside bin wins over that, and
  // prefix/share/kestrova wins over both.
  EXPECT_EQ(Workspace::DefaultResourceDir(At("prefix/bin")), fs::path(KESTROVA_SOURCE_RESOURCES));
  fs::create_directories(At("prefix/bin/resources"));
  EXPECT_EQ(Workspace::DefaultResourceDir(At("prefix/bin")), At("prefix/bin/resources"));
  fs::create_directories(At("prefix/share/kestrova"));
  EXPECT_EQ(Workspace::DefaultResourceDir(At("prefix/bin")), At("prefix/share/kestrova"));
}

}  // namespace
}  // namespace kestrova::app

namespace kestrova::app {
namespace {

// YearOfDataFolder accepts only a last component of exactly four digits followed by "data", with
// or without a trailing separator. It returns 0 for two digits, a missing suffix, anything after
// "data", or a non-digit among the four.
TEST(YearOfDataFolder, OnlyTheNamesSetYearMakes) {
  const struct {
    const char* folder;
    int year;
  } cases[] = {{"/opt/k/2025data", 2025}, {"/opt/k/2025data/", 2025}, {"2024data", 2024},
               {"/opt/k/25data", 0},      {"/opt/k/2025", 0},          {"/opt/k/2025data1", 0},
               {"/opt/k/nodata", 0},      {"/opt/k/20a5data", 0}};
  for (const auto& c : cases) EXPECT_EQ(YearOfDataFolder(c.folder), c.year) << c.folder;
}

}  // namespace
}  // namespace kestrova::app
