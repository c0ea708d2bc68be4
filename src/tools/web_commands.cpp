/*
 * Decides the site address, the page and updater addresses below it, the updater to start and the
 * folder to show; nothing here reaches the network or starts a process. SiteAddress checks the
 * configured text, and PlanUpdaterLaunch joins FindUpdater with UpdaterArgument, so each page
 * builder expects a site already passed through SiteAddress.
 */
#include "tools/web_commands.h"

#include <system_error>

#include "app/settings_keys.h"
#include "text/strings.h"

namespace kestrova::tools {
namespace {

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

using text::StartsWithNoCase;
using text::Trim;

// host[:port][/path] of a trusted https address.
bool IsPlainHostAndPath(std::string_view rest) {
  // Splits at the first '/': "h.k:8443/a/b" gives the authority "h.k:8443", the host "h.k", the
  // port "8443" and the path "/a/b"; with no '/' the path is empty and passes.
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    // Any other byte in the host, such as the '@' of a user name, rejects the whole address.
    if (!IsAsciiAlnum(c) && c != '-' && c != '.') return false;
  }
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // One to five digits are required; the numeric value is not compared with any port range.
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
    }
  }
  for (char c : path) {
    // Only unreserved characters, '/' and '%' may appear in the path, so a '?' or '#' rejects the
    // address and no query or fragment gets through.
    if (!IsAsciiAlnum(c) && std::string_view("-._~/%").find(c) == std::string_view::npos) return false;
  }
  return true;
}

constexpr std::string_view kHttps = "https://";

}  // namespace

std::string SiteAddress(std::string_view configured) {
  std::string_view site = Trim(configured);
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);
  if (StartsWithNoCase(site, kHttps) && IsPlainHostAndPath(site.substr(kHttps.size())))
    return std::string(kHttps) + std::string(site.substr(kHttps.size()));
  // Any rejected text falls back to the setting's default, with its trailing slashes removed in
  // the same way.
  std::string_view fallback = app::settings::kSiteUrl.def;
  while (!fallback.empty() && fallback.back() == '/') fallback.remove_suffix(1);
  return std::string(fallback);
}

std::string PercentEncode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || keep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      // Each other byte becomes '%' and two upper-case hex digits from its high and low nibbles: a
      // blank 0x20 gives "%20", and a byte 0xEA gives "%EA".
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

namespace {

// A query value: '/' may stay, as it may in any query.
std::string QueryValue(std::string_view value) { return PercentEncode(value, "/"); }

}  // namespace

std::string HomePageUrl(std::string_view site) { return std::string(site) + "/"; }

std::string DownloadPageUrl(std::string_view site) {
  return std::string(site) + "/fold_file.php?dir_path=" + QueryValue("Quendra/Trassel") +
         "&&proj_no=" + QueryValue("1");
}

std::string UploadPageUrl(std::string_view site) {
  return std::string(site) + "/Quendra/upload.php?set_dir=" + QueryValue("Trassel") +
         "&&username=" + QueryValue("KRV");
}

std::string UpdaterArgument(std::string_view site, std::string_view exeFileName) {
  return std::string(site) + "/Quendra/Trassel/" + PercentEncode(exeFileName);
}

std::optional<std::filesystem::path> FindUpdater(const std::filesystem::path& exeFolder) {
  // An empty folder returns nothing at once, because joining it with a name would probe a path
  // relative to the working directory.
  if (exeFolder.empty()) return std::nullopt;
  for (std::string_view name : kUpdaterNames) {
    const std::filesystem::path candidate = exeFolder / name;
    std::error_code ec;
    // The error_code overload does not throw, so an unreadable folder or a missing name simply
    // moves on to the next name.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<UpdaterLaunch> PlanUpdaterLaunch(const std::filesystem::path& exeFolder, std::string_view exeFileName,
                                               std::string_view configuredSite) {
  std::optional<std::filesystem::path> updater = FindUpdater(exeFolder);
  if (!updater) return std::nullopt;
  // The configured site is checked here, so the updater only receives an address that SiteAddress
  // accepted, or the default.
  return UpdaterLaunch{std::move(*updater), {UpdaterArgument(SiteAddress(configuredSite), exeFileName)}};
}

std::filesystem::path ExplorerFolder(const std::filesystem::path& docDataDir, const std::filesystem::path& home) {
  return docDataDir.empty() ? home : docDataDir;
}

}  // namespace kestrova::tools
