// The decisions the program takes when it starts: the year list, the regional
// edition, which login is offered, and what the command line asks for.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::app {

// Years before this one are never offered; a clock before it is wrong.
inline constexpr int kFirstExamYear = 2022;
inline constexpr std::string_view kWrongDateMessage = "시스템 날짜를 오늘 날짜로 변경 하세요";
inline constexpr std::string_view kProgramNameValue = "Kestrova.exe";
inline constexpr std::string_view kRawScoreFileName = "KestrovaData.csv";

struct YearList {
  std::vector<int> years;  // newest first
  int selected = -1;       // index into years, -1 when none
};

// A single-year installation (userMode > 0) offers only the current year;
// otherwise the years from next year down to the first exam year, with the
// stored year selected when it is in the list.
YearList BuildYearList(int currentYear, int storedYear, int userMode);

// The full province name of the regional edition named in the project title.
std::string RegionNameFor(std::string_view projectName);

// Which login the installation offers: the document evaluation for a
// fire-service project of a regional edition, score merging otherwise.
struct LoginOffer {
  bool documentLogin = false;  // LoginButton1
  bool scoreLogin = false;     // LoginButton2
};
LoginOffer LoginOfferFor(std::string_view projectName, std::string_view regionName);

// The administrator token in the first argument shows the hidden tabs.
bool AdminTabsRequested(const std::vector<std::string>& args, std::string_view token);

enum class CommandMode {
  None,        // no arguments: the login page
  Admin,       // the token anywhere in the command text: nothing else happens
  WrittenTest, // "TJUM": the score page at the written-test sheet
  RawScores,   // "PJUM": only the adjusted-score page, data loaded
  DataFile,    // anything else: the score page, data loaded
};

struct StartupCommand {
  CommandMode mode = CommandMode::None;
  std::string text;  // all arguments, each followed by a blank, trimmed
  // The raw-score file to load (RawScores, DataFile); empty when it does not exist.
  std::filesystem::path dataFile;
  // DataFile: the command text itself names the file (as when a file is
  // opened with the program from the desktop), not the DataDir fallback.
  bool fileNamed = false;
};

// dataDir is the DataDir setting; exists tells whether a file exists (tests
// pass their own).
StartupCommand DecideStartupCommand(const std::vector<std::string>& args, std::string_view token,
                                    std::string_view dataDir,
                                    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace kestrova::app
