/*
 * Checks the helpers that turn the configured site setting into web addresses, and the lookup and
 * launch plan for an updater program beside the executable. SiteAddress either normalises the
 * setting or falls back to the default address. The page and updater helpers take its result as
 * their base. ExplorerFolder picks the folder to open.
 */
#include "tools/web_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_keys.h"

namespace kestrova::tools {
namespace {

namespace fs = std::filesystem;

// Every refused setting must yield this address, and the first test ties it to the site setting's
// default.
constexpr const char* kDefaultSite = "https://www.kestrova.example";

TEST(WebCommands, TheDefaultSiteIsAnHttpsPlaceholder) {
  EXPECT_EQ(app::settings::kSiteUrl.def, kDefaultSite);
  // An empty setting is refused like any other unusable one, so it also yields the default.
  EXPECT_EQ(SiteAddress(""), kDefaultSite);
}

TEST(WebCommands, SiteAddressTakesOnlyPlainHttpsAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://maker.example", "https://maker.example"},
      {"  https://maker.example/  ", "https://maker.example"},
      {"HTTPS://maker.example//", "https://maker.example"},
      {"https://maker.example:8443/sub/dir", "https://maker.example:8443/sub/dir"},
      // Everything else falls back to the default address.
      {"http://maker.example", kDefaultSite},  // the updater fetches a program: no plain HTTP
      {"maker.example", kDefaultSite},
      {"https://", kDefaultSite},
      {"https://user@evil.example", kDefaultSite},
      {"https://maker.example/a?x=1", kDefaultSite},
      {"https://maker.example/#top", kDefaultSite},
      {"https://maker.example/a b", kDefaultSite},
      {"https://maker.example\"", kDefaultSite},
      {"https://maker.example:port", kDefaultSite},
      {"https://-bad.example", kDefaultSite},
      {"file:///etc/passwd", kDefaultSite},
      {"javascript:alert(1)", kDefaultSite},
  };
  // All cases share one assertion, so the setting is streamed into the failure message to name the
  // case that failed.
  for (const auto& [configured, expected] : cases) EXPECT_EQ(SiteAddress(configured), expected) << configured;
}

TEST(WebCommands, PageAddresses) {
  // The site is passed already normalised, so each expectation shows only what its helper appends.
  const std::string site = "https://maker.example";
  EXPECT_EQ(HomePageUrl(site), "https://maker.example/");
  // The doubled "&&" in both expected addresses is compared exactly as written.
  EXPECT_EQ(DownloadPageUrl(site), "https://maker.example/fold_file.php?dir_path=Quendra/Trassel&&proj_no=1");
  EXPECT_EQ(UploadPageUrl(site), "https://maker.example/Quendra/upload.php?set_dir=Trassel&&username=KRV");
}

TEST(WebCommands, PercentEncodeKeepsUnreservedBytesOnly) {
  // Letters, digits and "-._~" pass through, and every other byte becomes "%" plus two uppercase
  // hex digits: space gives %20, "=" gives %3D.
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(PercentEncode("a b&c=d/e?"), "a%20b%26c%3Dd%2Fe%3F");
  // The second argument lists extra bytes to keep as they are.
  EXPECT_EQ(PercentEncode("a/b", "/"), "a/b");
  // Non-ASCII text is escaped byte by byte from its UTF-8 form: two characters of three bytes each
  // give six escapes.
  EXPECT_EQ(PercentEncode("소방"), "%EC%86%8C%EB%B0%A9");
}

TEST(WebCommands, UpdaterArgumentNamesTheRunningExecutable) {
  const std::string site = "https://maker.example";
  // The executable name goes under a fixed "Quendra/Trassel" path, with its case and extension
  // kept.
  EXPECT_EQ(UpdaterArgument(site, "kestrova"), "https://maker.example/Quendra/Trassel/kestrova");
  EXPECT_EQ(UpdaterArgument(site, "Kestrova.exe"), "https://maker.example/Quendra/Trassel/Kestrova.exe");
  // A renamed executable: the new name, as one address.
  EXPECT_EQ(UpdaterArgument(site, "my copy;rm -rf"), "https://maker.example/Quendra/Trassel/my%20copy%3Brm%20-rf");
}

// Gives each test its own empty directory and removes it with all its contents afterwards. mkdtemp
// replaces the trailing XXXXXX in place, which is why it gets the string's writable buffer.
class UpdaterLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "kestrova-up-XXXXXX").string();
    // If mkdtemp fails, the ASSERT ends SetUp before dir_ is set.
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(UpdaterLookupTest, FindsTheUpdaterBesideTheExecutable) {
  // An empty directory has no updater, so no launch is planned whatever the site.
  EXPECT_EQ(FindUpdater(dir_), std::nullopt);
  EXPECT_EQ(PlanUpdaterLaunch(dir_, "kestrova", ""), std::nullopt);

  fs::create_directory(dir_ / "UrlDownload");  // a folder is no updater
  EXPECT_EQ(FindUpdater(dir_), std::nullopt);

  std::ofstream(dir_ / "UrlDownload.exe") << "x";
  EXPECT_EQ(FindUpdater(dir_), dir_ / "UrlDownload.exe");

  fs::remove(dir_ / "UrlDownload");
  std::ofstream(dir_ / "UrlDownload") << "x";
  EXPECT_EQ(FindUpdater(dir_), dir_ / "UrlDownload") << "the name without extension comes first";

  // The plan uses the updater found above and passes exactly one argument. The site's trailing
  // slash is not doubled before "Quendra".
  const auto launch = PlanUpdaterLaunch(dir_, "kestrova", "https://maker.example/");
  ASSERT_TRUE(launch.has_value());
  EXPECT_EQ(launch->program, dir_ / "UrlDownload");
  EXPECT_EQ(launch->arguments, std::vector<std::string>{"https://maker.example/Quendra/Trassel/kestrova"});
}

TEST(WebCommands, ExplorerOpensTheDocumentFolderOrHome) {
  // A non-empty document folder comes back unchanged, trailing slash included. An empty one falls
  // back to the home folder.
  EXPECT_EQ(ExplorerFolder("/app/2025data/docData/", "/home/me"), fs::path("/app/2025data/docData/"));
  EXPECT_EQ(ExplorerFolder("", "/home/me"), fs::path("/home/me"));
}

}  // namespace
}  // namespace kestrova::tools
