/*
 * Tests startup decisions that depend only on their inputs. These cover the exam-year list and its
 * selection, the region and login offer derived from the project title, the command-line mode with
 * the data file it resolves, and whether the admin tabs open. Each test feeds a table of cases
 * through one function, with file existence answered by a lambda over a fixed set of paths.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <set>

namespace ka = kestrova::app;

namespace {

TEST(Startup, YearListRunsFromNextYearDownToTheFirstExamYear) {
  // Years run from current plus one down to 2022, and selected is the stored year's index or -1
  // when it is not listed; user mode 1 offers only the current year, selected at 0 even though
  // 2024 was stored.
  const struct {
    int current, stored, userMode;
    std::vector<int> years;
    int selected;
  } cases[] = {
      {2025, 2025, 0, {2026, 2025, 2024, 2023, 2022}, 1},
      {2025, 2022, 0, {2026, 2025, 2024, 2023, 2022}, 4},
      {2025, 2019, 0, {2026, 2025, 2024, 2023, 2022}, -1},  // stored year not offered
      {2025, 2024, 1, {2025}, 0},                            // single-year installation
      {2021, 2021, 0, {2022}, -1},                           // clock before the first year
  };
  for (const auto& c : cases) {
    const auto list = ka::BuildYearList(c.current, c.stored, c.userMode);
    EXPECT_EQ(list.years, c.years) << c.current << "/" << c.stored;
    EXPECT_EQ(list.selected, c.selected) << c.current << "/" << c.stored;
  }
}

TEST(Startup, ProjectTitleDecidesEditionAndLogin) {
  // Only titles naming a known region get a region; the document login also needs a fire-service
  // title, and the other cases get the score login, exactly one of the two.
  const struct {
    const char* project;
    const char* region;
    bool documentLogin;
  } cases[] = {
      {"", "", false},
      {"Aldren 소방 채용", "Aldren도", true},
      {"Aldren 경찰", "Aldren도", false},  // not a fire-service project
      {"Mirevo도 소방본부", "Mirevo도", true},
      {"Mirevo 소방", "Mirevo도", true},
      {"Other 소방", "", false},
  };
  for (const auto& c : cases) {
    const std::string region = ka::RegionNameFor(c.project);
    EXPECT_EQ(region, c.region) << c.project;
    const auto offer = ka::LoginOfferFor(c.project, region);
    EXPECT_EQ(offer.documentLogin, c.documentLogin) << c.project;
    EXPECT_NE(offer.documentLogin, offer.scoreLogin) << c.project;
  }
}

TEST(Startup, CommandLineModes) {
  const std::set<std::filesystem::path> files = {"/data/KestrovaData.csv", "/tmp/raw.csv"};
  // exists answers from the set, so the cases need no real files.
  auto exists = [&](const std::filesystem::path& p) { return files.count(p) > 0; };
  using M = ka::CommandMode;
  // PJUM uses KestrovaData.csv in the data folder only when it exists; a named file that is
  // missing falls back to that same default, or to nothing without a data folder, and fileNamed is
  // set only when the named file itself is used; arguments are trimmed.
  const struct {
    std::vector<std::string> args;
    const char* dataDir;
    M mode;
    const char* dataFile;
    bool fileNamed = false;
  } cases[] = {
      {{}, "/data/", M::None, ""},
      {{"TJUM"}, "/data/", M::WrittenTest, ""},
      {{"PJUM"}, "/data/", M::RawScores, "/data/KestrovaData.csv"},
      {{"PJUM"}, "/elsewhere/", M::RawScores, ""},
      {{"/tmp/raw.csv"}, "/data/", M::DataFile, "/tmp/raw.csv", true},
      {{"/tmp/missing.csv"}, "/data/", M::DataFile, "/data/KestrovaData.csv"},
      {{"/tmp/missing.csv"}, "", M::DataFile, ""},
      {{"x", "vapo37"}, "/data/", M::Admin, ""},  // the token anywhere stops the step
      {{"  TJUM "}, "/data/", M::WrittenTest, ""},
  };
  for (const auto& c : cases) {
    const auto cmd = ka::DecideStartupCommand(c.args, "vapo37", c.dataDir, exists);
    EXPECT_EQ(cmd.mode, c.mode) << cmd.text;
    EXPECT_EQ(cmd.dataFile, std::filesystem::path(c.dataFile)) << cmd.text;
    EXPECT_EQ(cmd.fileNamed, c.fileNamed) << cmd.text;
  }
}

TEST(Startup, AdminTabsOnlyFromTheFirstArgument) {
  // Unlike the command mode, admin tabs need the token in the first argument, where surrounding
  // characters are allowed; an empty token never matches.
  EXPECT_TRUE(ka::AdminTabsRequested({"-vapo37-"}, "vapo37"));
  EXPECT_FALSE(ka::AdminTabsRequested({"x", "vapo37"}, "vapo37"));
  EXPECT_FALSE(ka::AdminTabsRequested({}, "vapo37"));
  EXPECT_FALSE(ka::AdminTabsRequested({"anything"}, ""));  // an empty token opens nothing
}

}  // namespace
