// The inputs the fuzzers kept (fuzz/corpus/) and the cases they found
// (fuzz/cases/: crashes, hangs, memory past the limits, all fixed), read
// again as the fuzzers read them: a quick pass over files, no fuzzing.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> InputsOf(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "cases"}) {
    const fs::path dir = fs::path(KESTROVA_FUZZ_DIR) / kind / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void Replay(const std::string& target, void (*run)(std::string_view)) {
  // The container library reports damaged files on stderr.
  g_log_set_default_handler(Quiet, nullptr);
  const auto files = InputsOf(target);
  ASSERT_FALSE(files.empty()) << "no kept inputs for " << target;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NO_THROW(run(bytes)) << file;
  }
}

TEST(FuzzCorpus, XlsReader) { Replay("xls", kestrova::fuzz::XlsReader); }
TEST(FuzzCorpus, XlsxReader) { Replay("xlsx", kestrova::fuzz::XlsxReader); }
TEST(FuzzCorpus, OdsReader) { Replay("ods", kestrova::fuzz::OdsReader); }
TEST(FuzzCorpus, CsvReader) { Replay("csv", kestrova::fuzz::CsvReader); }
TEST(FuzzCorpus, IniReader) { Replay("ini", kestrova::fuzz::IniReader); }
TEST(FuzzCorpus, ZipExtraction) { Replay("zip", kestrova::fuzz::ZipExtraction); }

}  // namespace
