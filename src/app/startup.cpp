/*
 * Start-up decisions computed from plain values: the year list, the regional edition and login
 * offer taken from the project title, and the meaning of the command line. None of them reads the
 * settings or touches the file system itself. DecideStartupCommand asks the caller's exists
 * callback, so tests can run it without real files.
 */
#include "app/startup.h"
#include "text/strings.h"

namespace kestrova::app {
namespace {

// An empty part is found nowhere here: an empty setting names no mode.
bool Contains(std::string_view text, std::string_view part) { return !part.empty() && text::Contains(text, part); }

}  // namespace

YearList BuildYearList(int currentYear, int storedYear, int userMode) {
  YearList list;
  // The stored year is ignored here: index 0 always points at the current year.
  if (userMode > 0) {
    list.years = {currentYear};
    list.selected = 0;
    return list;
  }
  // With currentYear 2025 this gives 2026, 2025, 2024, 2023, 2022; a stored 2024 then selects
  // index 2, and a stored year outside that range leaves -1.
  for (int y = currentYear + 1; y >= kFirstExamYear; --y) list.years.push_back(y);
  for (std::size_t i = 0; i < list.years.size(); ++i)
    if (list.years[i] == storedYear) list.selected = static_cast<int>(i);
  return list;
}

std::string RegionNameFor(std::string_view projectName) {
  if (Contains(projectName, "Aldren")) return "Aldren도";
  if (Contains(projectName, "Mirevo")) return "Mirevo도";
  return "";
}

LoginOffer LoginOfferFor(std::string_view projectName, std::string_view regionName) {
  // Exactly one of the two logins is offered, since scoreLogin is the negation of documentLogin.
  const bool document = (Contains(projectName, "Aldren") || Contains(regionName, "Mirevo도")) &&
                        Contains(projectName, "소방");
  return LoginOffer{document, !document};
}

bool AdminTabsRequested(const std::vector<std::string>& args, std::string_view token) {
  return !args.empty() && Contains(args.front(), token);
}

StartupCommand DecideStartupCommand(const std::vector<std::string>& args, std::string_view token,
                                    std::string_view dataDir,
                                    const std::function<bool(const std::filesystem::path&)>& exists) {
  StartupCommand cmd;
  std::string joined;
  for (const auto& a : args) joined += a + " ";
  cmd.text = std::string(text::Trim(joined));
  // An empty token never matches, so an installation without one has no admin mode.
  if (Contains(cmd.text, token)) {
    cmd.mode = CommandMode::Admin;
    return cmd;
  }
  if (args.empty()) return cmd;
  if (cmd.text == "TJUM") {
    cmd.mode = CommandMode::WrittenTest;
    return cmd;
  }
  cmd.mode = cmd.text == "PJUM" ? CommandMode::RawScores : CommandMode::DataFile;
  std::filesystem::path file = std::filesystem::path(std::string(dataDir)) / std::string(kRawScoreFileName);
  // A command text that names an existing file is loaded instead.
  if (exists(cmd.text)) {
    file = cmd.text;
    cmd.fileNamed = true;
  }
  if (exists(file)) cmd.dataFile = file;
  return cmd;
}

}  // namespace kestrova::app
