/*
 * Turns a '|'-separated dialog filter into FileFilter entries: Split cuts the text into parts, and
 * ParseFileFilter reads them as description/pattern pairs, splits each pattern part again on ';',
 * and fills in whatever half an entry lacks.
 */
#include "app/prompter.h"
#include "text/strings.h"

namespace kestrova::app {
namespace {

using text::Trim;

// Empty pieces are kept and there is always at least one part: "a||b" gives "a", "", "b", and "a|"
// gives "a", "".
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<FileFilter> filters;
  if (Trim(filter).empty()) return filters;
  const std::vector<std::string_view> parts = Split(filter, '|');
  // With an odd count the last description has no pattern part, so "모든파일" alone becomes {"모든파일",
  // {"*"}}.
  for (size_t i = 0; i < parts.size(); i += 2) {
    FileFilter entry;
    entry.description = Trim(parts[i]);
    if (i + 1 < parts.size()) {
      for (std::string_view pattern : Split(parts[i + 1], ';')) {
        pattern = Trim(pattern);
        if (!pattern.empty()) entry.patterns.emplace_back(pattern);
      }
    }
    // A trailing '|' leaves an empty pair behind; it is no entry.
    if (entry.description.empty() && entry.patterns.empty()) continue;
    if (entry.patterns.empty()) entry.patterns.emplace_back("*");
    // For "|*.xls;*.xlsx" the description is empty, so it is built from the patterns as
    // "*.xls;*.xlsx".
    if (entry.description.empty()) {
      for (const std::string& pattern : entry.patterns) {
        if (!entry.description.empty()) entry.description += ';';
        entry.description += pattern;
      }
    }
    filters.push_back(std::move(entry));
  }
  return filters;
}

}  // namespace kestrova::app
