#include "workbook/zip_out.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "python_probe.h"

namespace kestrova::workbook {
namespace {

using probe::ScratchFolder;

// Every part of the archive at path, by name, as the archive library reads
// it (it checks each part's CRC).
std::vector<std::pair<std::string, std::string>> ReadParts(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << "error " << error;
  std::vector<std::pair<std::string, std::string>> parts;
  if (!archive) return parts;
  std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(static_cast<std::size_t>(st.size) + 1, '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr) << st.name;
    if (!f) continue;
    const zip_int64_t got = zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    EXPECT_EQ(got, static_cast<zip_int64_t>(st.size)) << st.name << ": short or failed read (CRC)";
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    parts.emplace_back(st.name, std::move(bytes));
  }
  return parts;
}

// Markup-like text of about n bytes, varied enough that pieces differ.
std::string Markup(std::size_t n) {
  std::string s;
  for (std::uint64_t i = 0; s.size() < n; ++i)
    s += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 2654435761u % 1000003) + "</v></c>";
  return s;
}

// Parts made in one piece, in several pieces (joined into one stream), and
// none at all, next to a part copied as it is.
TEST(ZipOut, DeflatedPartsReadBackWhole) {
  struct Case {
    std::string name;
    std::string text;
    std::size_t step;  // bytes handed over at a time
  };
  const std::vector<Case> cases = {
      {"empty.xml", "", 1},
      {"small.xml", Markup(3000), 7},
      {"pieces.xml", Markup(5 << 20), 4096},   // several pieces, each primed with the one before
      {"one-go.xml", Markup(3 << 20), 3 << 20},  // one hand-over larger than a piece
  };
  ScratchFolder dir;
  const std::string path = (dir / "a.zip").string();
  {
    ZipOut out(path);
    const std::string stored = "as it is";
    out.AddRaw("raw.txt", 0, 0x964E24B3u, stored.size(), stored, 0, (1 << 5) | 1);
    for (const auto& c : cases)
      out.AddDeflated(c.name, 5, 0, (1 << 5) | 1, [&](ParallelDeflater& d) {
        for (std::size_t i = 0; i < c.text.size(); i += c.step)
          d.Append(std::string_view(c.text).substr(i, c.step));
      });
    out.Finish();
  }
  const auto parts = ReadParts(path);
  ASSERT_EQ(parts.size(), cases.size() + 1);
  EXPECT_EQ(parts[0].first, "raw.txt");
  EXPECT_EQ(parts[0].second, "as it is");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(parts[i + 1].first, cases[i].name);
    EXPECT_TRUE(parts[i + 1].second == cases[i].text) << cases[i].name << ": " << parts[i + 1].second.size()
                                                       << " bytes read, " << cases[i].text.size() << " written";
  }
}

TEST(ZipOut, FolderThatCannotHoldTheFileIsAnError) {
  ScratchFolder dir;
  EXPECT_THROW(ZipOut((dir / "missing" / "a.zip").string()), ZipOut::WriteFailed);
}

}  // namespace
}  // namespace kestrova::workbook
