// Menu 기타: the addresses of the maker's web pages, the folder shown in the
// file manager, and the external updater started at exit. The windows hand
// the results to the desktop (browser, file manager, process start); what is
// decided lives here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::tools {

// The main window's tag that asks for the updater at exit (upgrade command).
inline constexpr int kUpgradeTag = -1000;

// The updater's file names looked for beside the executable, in this order.
inline constexpr std::string_view kUpdaterNames[] = {"UrlDownload", "UrlDownload.exe"};

// The site's address from the setting ProgramInfo/SiteUrl, without a trailing
// '/'. Since the updater downloads a program from it, only an https address
// of a plain host (letters, digits, '-', '.', an optional port, an optional
// path; no user name, query or fragment) is taken; anything else gives the
// default address of the setting. Blanks around the text are ignored.
std::string SiteAddress(std::string_view configured);

// Percent-encodes every byte but letters, digits, "-._~" and the bytes of
// keep (UTF-8 texts become their encoded bytes).
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// The pages, below a site address as SiteAddress gives it. The query keys
// are separated by a doubled "&&", as the site's pages have always been
// addressed; the values are encoded (the fixed ones need no change).
std::string HomePageUrl(std::string_view site);      // site + "/"
std::string DownloadPageUrl(std::string_view site);  // fold_file.php?dir_path=Quendra/Trassel&&proj_no=1
std::string UploadPageUrl(std::string_view site);    // Quendra/upload.php?set_dir=Trassel&&username=KRV

// The updater's one argument: the address of the new program file, the
// site's folder "/Quendra/Trassel/" followed by the running executable's
// file name (encoded, so a renamed executable with blanks still makes an
// address).
std::string UpdaterArgument(std::string_view site, std::string_view exeFileName);

// The first of kUpdaterNames that is a regular file (or a link to one) in
// the executable's folder.
std::optional<std::filesystem::path> FindUpdater(const std::filesystem::path& exeFolder);

// What to start at exit: the program and its arguments, passed to the
// process start as a list (never through a shell). Nothing without an
// updater.
struct UpdaterLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};
std::optional<UpdaterLaunch> PlanUpdaterLaunch(const std::filesystem::path& exeFolder, std::string_view exeFileName,
                                               std::string_view configuredSite);

// The folder menu "윈도우 탐색기 실행" opens: the year's document folder, or
// the home folder before a year is chosen.
std::filesystem::path ExplorerFolder(const std::filesystem::path& docDataDir, const std::filesystem::path& home);

}  // namespace kestrova::tools
