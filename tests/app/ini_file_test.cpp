/*
 * Tests the INI settings reader and writer against real files in a fresh temporary folder. Each
 * test seeds bytes with Put, drives an IniFile, then compares the exact bytes on disk through
 * Bytes. Together they pin down how values parse, how section and key names match regardless of
 * case and surrounding blanks, and that untouched lines survive byte for byte. They also cover
 * which encoding a write picks and that a write which cannot proceed throws without altering the
 * file. Reads always reflect the file's current content, so two objects on one path agree and a
 * shrunken file is read again.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "text/atomic_file.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the string must be writable and is passed by
    // data(); ASSERT ends SetUp when no unique folder could be made.
    std::string name = (fs::temp_directory_path() / "kestrova-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
    // Only the path is set; the file itself does not exist until a test writes it, which the
    // creation and missing-file tests rely on.
    path_ = dir_ / "ZQwin.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps the CR LF pairs exactly as given.
  void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Bytes() const { return text::ReadWholeFile(path_); }

  fs::path dir_;
  fs::path path_;
};

TEST_F(IniFileTest, IntegersAndBooleansParseTheWholeTrimmedValue) {
  Put("[S]\r\n"
      "one=1\r\nzero=0\r\ntwo=2\r\nabc=abc\r\nspaced= 3 \r\nneg=-7\r\nplus=+5\r\n"
      "trailing=12abc\r\nempty=\r\nhuge=99999999999\r\nplusminus=+-5\r\n");
  struct Case {
    const char* key;
    int asInt;   // default -99
    // A value of -1 means the text parses as neither true nor false, so ReadBool must return
    // whatever default is passed; the branch below tries both defaults to prove that.
    int asBool;  // 1 true, 0 false, -1 the default
  };
  // "spaced= 3 " trims to 3 and "plus=+5" accepts one leading plus, but "trailing=12abc" fails
  // because the whole value must be consumed, "huge" fails because it does not fit an int, and
  // "plusminus" fails on the second sign; any nonzero integer, such as 2 or -7, reads as true.
  const std::vector<Case> cases = {
      {"one", 1, 1},         {"zero", 0, 0},     {"two", 2, 1},       {"abc", -99, -1},
      {"spaced", 3, 1},      {"neg", -7, 1},     {"plus", 5, 1},      {"trailing", -99, -1},
      {"empty", -99, -1},    {"huge", -99, -1},  {"missing", -99, -1}, {"plusminus", -99, -1},
  };
  const IniFile ini(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("S", c.key, -99), c.asInt);
    if (c.asBool < 0) {
      EXPECT_TRUE(ini.ReadBool("S", c.key, true));
      EXPECT_FALSE(ini.ReadBool("S", c.key, false));
    } else {
      // Passing the opposite of the expected answer as the default proves the value came from the
      // file.
      EXPECT_EQ(ini.ReadBool("S", c.key, !c.asBool), c.asBool == 1);
    }
  }
}

TEST_F(IniFileTest, NamesCompareWithoutCaseAndWritesReplaceTheExistingLine) {
  // The blanks before the key and around "=" and the value are dropped on read, and the same key
  // in [Other] must not be mixed up with this one.
  Put("[ProgramInfo]\r\n  SysYear = 2023 \r\n[Other]\r\nSysYear=1\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("programinfo", "SYSYEAR", 0), 2023);
  EXPECT_EQ(ini.ReadString("PROGRAMINFO", "sysyear", "x"), "2023");
  EXPECT_EQ(ini.ReadInteger("other", "sysyear", 0), 1);

  // The rewritten line keeps the file's own spelling of section and key but loses the original
  // blanks, as the expected bytes show.
  ini.WriteInteger("PROGRAMINFO", "sysyear", 2024);
  EXPECT_EQ(Bytes(), "[ProgramInfo]\r\nSysYear=2024\r\n[Other]\r\nSysYear=1\r\n");
}

TEST_F(IniFileTest, NamesWithBlanksAroundThemAreTheNamesWithout) {
  // The file's own names lose their blanks when read; asked-for names too,
  // or a written value would never read back and each write add a section.
  IniFile ini(path_);
  ini.WriteString(" Login ", " Userpw ", "a");
  ini.WriteString("Login ", "Userpw", "b");
  EXPECT_EQ(ini.ReadString("Login", "Userpw", "x"), "b");
  EXPECT_EQ(ini.ReadString(" Login ", "Userpw ", "x"), "b");
  // One section and one line exist, so the trimmed names matched the first write rather than
  // adding a second section.
  EXPECT_EQ(Bytes(), "[Login]\r\nUserpw=b\r\n");
}

TEST_F(IniFileTest, FirstWritesCreateTheFileAndItsSections) {
  ASSERT_FALSE(fs::exists(path_));
  IniFile ini(path_);
  ini.WriteString("ProgramInfo", "ProjectName", "x");
  ini.WriteBool("JumsuView", "SyncCheckBox", true);
  ini.WriteInteger("ProgramInfo", "UserMode", 0);
  ini.WriteBool("JumsuView", "CalendarCheck", false);
  // A new section after the first is preceded by an empty line, UserMode joins the existing
  // ProgramInfo section instead of opening another, and booleans are stored as 1 and 0.
  EXPECT_EQ(Bytes(),
            "[ProgramInfo]\r\nProjectName=x\r\nUserMode=0\r\n"
            "\r\n"
            "[JumsuView]\r\nSyncCheckBox=1\r\nCalendarCheck=0\r\n");
  // A boolean reads back as the integer it was written as.
  EXPECT_EQ(ini.ReadInteger("JumsuView", "SyncCheckBox", 7), 1);
  EXPECT_EQ(ini.ReadInteger("JumsuView", "CalendarCheck", 7), 0);
}

TEST_F(IniFileTest, OtherLinesAreKeptByteForByte) {
  // CP949: "; 설정" in a comment, "가" in an unknown section.
  Put("; \xBC\xB3\xC1\xA4\r\n"
      "[ProgramInfo]\r\n"
      "SysYear=2023\r\n"
      "  odd   =  spaced  \r\n"
      "no equals sign here\r\n"
      "\r\n"
      "; belongs to the next section\r\n"
      "[Unknown]\r\n"
      "name=\xB0\xA1\r\n"
      "\r\n");
  IniFile ini(path_);
  // DataDir is new, so it goes after the section's last line but before the blank line and comment
  // that lead into [Unknown], leaving that comment with the following section.
  ini.WriteString("ProgramInfo", "DataDir", "/data/");
  ini.WriteString("programinfo", "SYSYEAR", "2025");
  EXPECT_EQ(Bytes(),
            "; \xBC\xB3\xC1\xA4\r\n"
            "[ProgramInfo]\r\n"
            "SysYear=2025\r\n"
            "  odd   =  spaced  \r\n"
            "no equals sign here\r\n"
            "DataDir=/data/\r\n"
            "\r\n"
            "; belongs to the next section\r\n"
            "[Unknown]\r\n"
            "name=\xB0\xA1\r\n"
            "\r\n");
  // Both the key and the value are read with their surrounding blanks removed.
  EXPECT_EQ(ini.ReadString("ProgramInfo", "odd", ""), "spaced");
}

TEST_F(IniFileTest, LinesEndingLfAloneAreReadAndWrittenBackCrLf) {
  // The final line has no line ending at all, yet it is still read and comes back terminated.
  Put("[S]\nA=1\n; note\nB=2");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("S", "B", 0), 2);
  ini.WriteInteger("S", "A", 3);
  EXPECT_EQ(Bytes(), "[S]\r\nA=3\r\n; note\r\nB=2\r\n");
}

TEST_F(IniFileTest, HangulIsWrittenAsCp949AndUnsupportedTextAsUtf8WithBom) {
  IniFile ini(path_);
  ini.WriteString("ProgramInfo", "InputDate", "가");
  EXPECT_EQ(Bytes(), "[ProgramInfo]\r\nInputDate=\xB0\xA1\r\n");

  ini.WriteString("ProgramInfo", "ProjectName", "\xF0\x9F\x94\xA5");  // U+1F525, no CP949 form
  // Once one value has no CP949 form, the whole file is rewritten as UTF-8 with a byte order mark,
  // including the value that was stored in CP949 a moment earlier.
  EXPECT_EQ(Bytes(), "\xEF\xBB\xBF[ProgramInfo]\r\nInputDate=가\r\nProjectName=\xF0\x9F\x94\xA5\r\n");

  // A fresh object returns UTF-8 text for both, so reads give UTF-8 whatever the stored encoding.
  const IniFile again(path_);
  EXPECT_EQ(again.ReadString("ProgramInfo", "InputDate", ""), "가");
  EXPECT_EQ(again.ReadString("ProgramInfo", "ProjectName", ""), "\xF0\x9F\x94\xA5");
}

TEST_F(IniFileTest, ReadsFilesInEitherEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The same section and key in three encodings must all read to the same text; two of the files
  // have no BOM, so the encoding is decided from the bytes themselves.
  const std::vector<Case> cases = {
      {"cp949", "[\xBC\xB3\xC1\xA4]\r\n\xC0\xCC\xB8\xA7=\xB0\xA1\xB3\xAA\r\n"},
      {"utf-8", "[설정]\r\n이름=가나\r\n"},
      {"utf-8 with bom", "\xEF\xBB\xBF[설정]\r\n이름=가나\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.bytes);
    EXPECT_EQ(IniFile(path_).ReadString("설정", "이름", ""), "가나");
  }
}

TEST_F(IniFileTest, BytesCp949CannotDecodeAreWrittenBackAsTheyWere) {
  // "\xB0\xA1" is 가; "\xFF\xFE" and a lone lead byte decode to nothing.
  const std::string broken = "; \xB0\xA1 \xFF\xFE \xC9\r\n[S]\r\nname=\xB0\xA1\xFF\r\nkeep=1\r\n";
  Put(broken);
  IniFile ini(path_);
  // The undecodable bytes in the comment and in name's value are carried over unchanged, while the
  // replaced keep value is stored as CP949 bytes and reads back as the same text.
  ini.WriteString("S", "keep", "나");
  ini.WriteString("T", "new", "x");
  EXPECT_EQ(Bytes(), "; \xB0\xA1 \xFF\xFE \xC9\r\n[S]\r\nname=\xB0\xA1\xFF\r\nkeep=\xB3\xAA\r\n\r\n[T]\r\nnew=x\r\n");
  EXPECT_EQ(IniFile(path_).ReadString("S", "keep", ""), "나");
}

TEST_F(IniFileTest, AFileFarTooLargeIsNeitherReadNorReplaced) {
  std::string big = "[S]\r\nkey=1\r\n";
  // The filler alone is kMaxBytes long, so the file exceeds the limit by the length of the header
  // lines.
  big += std::string(IniFile::kMaxBytes, ';');
  Put(big);
  IniFile ini(path_);
  // Over the limit the file counts as unreadable: reads return the default and Problem names the
  // 1MB limit.
  EXPECT_EQ(ini.ReadInteger("S", "key", -1), -1);
  EXPECT_NE(ini.Problem().find("1MB"), std::string::npos) << ini.Problem();
  // Writing refuses instead of replacing a file it could not read in full; the size check below
  // confirms nothing was truncated.
  EXPECT_THROW(ini.WriteString("S", "key", "2"), text::FileError);
  EXPECT_EQ(Bytes().size(), big.size());

  Put("[S]\r\nkey=1\r\n");
  // After the file shrinks, the same object reads it and Problem is cleared, so the size check is
  // repeated on each read.
  EXPECT_EQ(ini.ReadInteger("S", "key", -1), 1);
  EXPECT_EQ(ini.Problem(), "");
}

TEST_F(IniFileTest, MissingFileReadsDefaults) {
  // The parent folder is missing too; reads still give the defaults without throwing.
  const IniFile ini(dir_ / "none" / "ZQwin.ini");
  EXPECT_EQ(ini.ReadString("ProgramInfo", "ProjectName", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("ProgramInfo", "SysYear", 2024), 2024);
  EXPECT_TRUE(ini.ReadBool("JumsuView", "SyncCheckBox", true));
}

TEST_F(IniFileTest, WriteIntoMissingFolderThrowsAndKeepsNothingHalfDone) {
  // Writes do not create missing folders: the error carries the save failure message and no
  // partial folder is left.
  IniFile ini(dir_ / "none" / "ZQwin.ini");
  try {
    ini.WriteInteger("ProgramInfo", "SysYear", 2030);
    FAIL() << "no error";
  } catch (const text::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("설정 파일을 저장할 수 없습니다"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "none"));
  EXPECT_EQ(ini.ReadInteger("ProgramInfo", "SysYear", 1), 1);
}

TEST_F(IniFileTest, UnreadableFileIsNotReplaced) {
  // A folder at the file's path makes reading fail for a reason other than absence, and that must
  // block the write so the path is not replaced.
  fs::create_directory(path_);  // no file content can be read from a folder
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_THROW(ini.WriteString("S", "k", "v"), text::FileError);
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(IniFileTest, SecondObjectSeesTheFirstOnesWrites) {
  IniFile a(path_);
  IniFile b(path_);
  a.WriteInteger("ProgramInfo", "SysYear", 2023);
  EXPECT_EQ(b.ReadInteger("ProgramInfo", "SysYear", 0), 2023);

  a.WriteInteger("ProgramInfo", "SysYear", 2024);  // same size as before
  EXPECT_EQ(b.ReadInteger("ProgramInfo", "SysYear", 0), 2024);

  // A write by b starts from what a wrote, not from b's earlier view.
  a.WriteString("ProgramInfo", "ProjectName", "p");
  // b's write starts from the current file, so a's ProjectName survives and a in turn sees b's
  // UserMode.
  b.WriteInteger("ProgramInfo", "UserMode", 1);
  EXPECT_EQ(IniFile(path_).ReadString("ProgramInfo", "ProjectName", ""), "p");
  EXPECT_EQ(a.ReadInteger("ProgramInfo", "UserMode", 0), 1);
}

TEST_F(IniFileTest, LineBreaksInAValueCannotSplitTheLine) {
  IniFile ini(path_);
  ini.WriteString("ProgramInfo", "InputDate", "a\r\n[Evil]\nb");
  // Each CR and each LF becomes a space, which is why "\r\n" turns into two spaces and the value
  // cannot begin a new line or section.
  EXPECT_EQ(Bytes(), "[ProgramInfo]\r\nInputDate=a  [Evil] b\r\n");
}

TEST_F(IniFileTest, NamedSettingsUseTheirDefaultsAndKeys) {
  IniFile ini(path_);
  // Read and Write take setting descriptors that carry section, key and default; the overload with
  // an explicit default, as with kSysYear and 2031, uses that instead.
  EXPECT_EQ(Read(ini, settings::kMojipComboBox), -1);
  EXPECT_TRUE(Read(ini, settings::kChkLineDraw));
  EXPECT_EQ(Read(ini, settings::kSysYear, 2031), 2031);

  Write(ini, settings::kMojipComboBox, 3);
  // Index 4 of kJumColComboBox is stored under the key JumColComboBox5, as the expected bytes
  // show.
  Write(ini, settings::kJumColComboBox[4], -1);
  Write(ini, settings::kUserpw, "secret");
  EXPECT_EQ(Bytes(), "[JumsuView]\r\nMojipComboBox=3\r\nJumColComboBox5=-1\r\n\r\n"
                     "[ProgramInfo]\r\nUserpw=secret\r\n");
  EXPECT_EQ(Read(ini, settings::kJumColComboBox[4], 0), -1);
}

}  // namespace
}  // namespace kestrova::app
