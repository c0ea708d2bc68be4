// Extraction of a server archive: 10,000 small record files (a few hundred
// bytes each, in ten field folders) unpacked with every check the window
// makes. The archive is made anew in a private temporary folder on every run
// and the folder is removed at the end; the best of three runs counts.

#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zip_extract.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;
constexpr int kRuns = 3;

// One evaluation record as the program writes it, different per applicant.
std::string Record(int n) {
  std::string text = "항목,세부항목,데이터1\r\n";
  text += "응시번호,," + std::to_string(251100000000LL + n) + "\r\n";
  text += "성명,,응시자" + std::to_string(n) + "\r\n";
  text += "복무기간,시작일,20" + std::to_string(10 + n % 10) + "-03-01\r\n";
  text += "복무기간,종료일,20" + std::to_string(12 + n % 10) + "-08-31\r\n";
  text += "경력사항,근무일수," + std::to_string(300 + n % 700) + "일\r\n";
  return text;
}

bool MakeArchive(const fs::path& file, std::vector<std::string>& records) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  records.reserve(kFiles);
  for (int n = 0; n < kFiles; ++n) records.push_back(Record(n));
  for (int n = 0; n < kFiles; ++n) {
    const std::string name = "0" + std::to_string(n % 10) + "-field/" + std::to_string(251100000000LL + n) + ".csv";
    zip_source_t* source = zip_source_buffer(zip, records[static_cast<std::size_t>(n)].data(),
                                             records[static_cast<std::size_t>(n)].size(), 0);
    if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "kestrova-zip-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder(pattern);
  int status = 0;
  {
    std::vector<std::string> records;
    const fs::path archive = folder / "server.zip";
    if (!MakeArchive(archive, records)) {
      std::fprintf(stderr, "could not make the archive\n");
      status = 1;
    }
    double best = 1e9;
    for (int run = 0; run < kRuns && status == 0; ++run) {
      const fs::path dest = folder / ("dest" + std::to_string(run));
      fs::create_directories(dest);
      kestrova::tools::ExtractListener quiet;
      const auto start = std::chrono::steady_clock::now();
      const auto outcome = kestrova::tools::ExtractZip(archive, dest, false, {}, quiet);
      best = std::min(best, Seconds(start));
      if (outcome.extracted != kFiles || !outcome.Complete()) {
        std::fprintf(stderr, "extracted %d of %d files: %s\n", outcome.extracted, kFiles, outcome.error.c_str());
        status = 1;
      }
    }
    if (status == 0) std::printf("BENCH extract_10k_files_s %.3f s\n", best);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return status;
}
