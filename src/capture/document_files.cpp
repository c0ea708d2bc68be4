/*
 * Picks out an applicant's scanned JPEG documents in a folder by file name. DocumentOwner strips
 * ".jpg" (any case) and an optional "(digits)" page suffix found by PageNumber, leaving the owning
 * number. IsApplicantDocument compares that whole owner with the number. ApplicantDocuments lists
 * the folder, keeps the matching regular files and sorts them by page.
 */
#include "capture/document_files.h"

#include <algorithm>
#include <system_error>

#include "app/workspace.h"
#include "text/strings.h"

namespace kestrova::capture {
namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The page number of "(digits)" at the end of a stem; -1 without one.
long PageNumber(std::string_view stem) {
  // Needs at least "(d)", three characters ending in ')'. For "1001(001)", open is 4, digits is
  // "001" and the result is 1.
  if (stem.size() < 3 || stem.back() != ')') return -1;
  const std::size_t open = stem.rfind('(');
  // Rejects "()" with nothing between the brackets.
  if (open == std::string_view::npos || open + 2 > stem.size() - 1) return -1;
  const std::string_view digits = stem.substr(open + 1, stem.size() - open - 2);
  // Nine digits at most, so the value always fits a long (999999999 is below 2^31) and stol cannot
  // overflow.
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), IsDigit)) return -1;
  return std::stol(std::string(digits));
}

}  // namespace

std::optional<std::string_view> DocumentOwner(std::string_view fileName) {
  constexpr std::string_view kExtension = ".jpg";
  if (fileName.size() <= kExtension.size() ||
      !text::EqualsNoCase(fileName.substr(fileName.size() - kExtension.size()), kExtension))
    return std::nullopt;
  std::string_view stem = fileName.substr(0, fileName.size() - kExtension.size());
  // For "1001(001).jpg" the stem "1001(001)" becomes "1001". "(001).jpg" leaves an empty stem,
  // which is refused below.
  if (PageNumber(stem) >= 0) stem = stem.substr(0, stem.rfind('('));
  if (stem.empty()) return std::nullopt;
  return stem;
}

bool IsApplicantDocument(std::string_view fileName, std::string_view number) {
  const std::optional<std::string_view> owner = DocumentOwner(fileName);
  return owner && !number.empty() && text::EqualsNoCase(*owner, number);
}

std::vector<fs::path> ApplicantDocuments(const fs::path& folder, std::string_view number) {
  struct Found {
    long page;
    std::string name;
  };
  std::vector<Found> found;
  if (!app::IsSafeFileName(number)) return {};
  std::error_code ec;
  // Any iteration error ends the loop quietly, so an unreadable folder gives an empty or partial
  // list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // A file whose type cannot be read is skipped rather than ending the listing.
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (!IsApplicantDocument(name, number)) continue;
    // IsApplicantDocument has just proved the name ends in the four characters of ".jpg".
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
    found.push_back({PageNumber(stem), std::move(name)});
  }
  // The plain name has page -1, so it comes first. Equal pages such as "1001(1)" and "1001(01)"
  // fall back to name order.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.page != b.page ? a.page < b.page : a.name < b.name;
  });
  std::vector<fs::path> paths;
  for (const Found& f : found) paths.push_back(folder / f.name);
  return paths;
}

}  // namespace kestrova::capture
