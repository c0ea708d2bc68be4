/*
 * Parses the extract arguments, with options allowed anywhere among the two paths. It checks that
 * the archive is a regular file and that the destination folder exists or can be made. It then
 * runs ExtractZip with a silent listener. Refused entries, kept files and any stop go to err, and
 * the count line goes to out.
 */
#include "tools/extract_batch.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "scores/adjusted_batch.h"
#include "text/atomic_file.h"
#include "tools/zip_extract.h"

namespace kestrova::tools {
namespace {

namespace fs = std::filesystem;
using scores::kBatchFailed;
using scores::kBatchOk;
using scores::kBatchUsage;

int UsageError(std::ostream& err, const std::string& why) {
  err << why << "\n사용법: kestrova-batch " << kExtractBatchUsage << '\n';
  return kBatchUsage;
}

}  // namespace

int RunExtractBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  bool overwrite = false;
  ExtractLimits limits;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--overwrite") {
      overwrite = true;
    } else if (a == "--max-total-mb") {
      std::uint64_t mb = 0;
      const std::string next = i + 1 < args.size() ? args[i + 1] : std::string();
      const auto [end, ec] = std::from_chars(next.data(), next.data() + next.size(), mb);
      // The number must fill the whole next argument. The cap of 2^30 keeps mb << 20 within 2^50,
      // inside 64 bits. A missing value leaves next empty and fails here.
      if (next.empty() || ec != std::errc() || end != next.data() + next.size() || mb < 1 || mb > (1u << 30))
        return UsageError(err, "--max-total-mb 뒤에 1 이상의 정수를 적으세요.");
      limits.maxTotalBytes = mb << 20;
      // Steps past the value just read.
      ++i;
    } else if (a.starts_with("--")) {
      return UsageError(err, "알 수 없는 옵션입니다: " + a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return UsageError(err, "압축 파일과 풀 폴더를 적으세요.");
  const fs::path archive = paths[0];
  const fs::path destination = paths[1];
  if (!text::IsRegularFile(archive)) {
    err << "압축 파일이 없습니다: " << archive.string() << '\n';
    return kBatchFailed;
  }
  std::error_code ec;
  fs::create_directories(destination, ec);
  // The error from create_directories is ignored; only whether a folder stands afterwards decides,
  // so an existing folder passes.
  if (!fs::is_directory(destination, ec)) {
    err << "압축을 풀 폴더를 만들 수 없습니다: " << destination.string() << '\n';
    return kBatchFailed;
  }
  ExtractListener quiet;
  const ExtractOutcome outcome = ExtractZip(archive, destination, overwrite, limits, quiet);
  for (const RefusedEntry& r : outcome.refused) err << "풀지 않음: " << r.name << " - " << r.reason << '\n';
  if (outcome.kept > 0)
    err << "이미 있어 그대로 둔 파일: " << outcome.kept << "개 (덮어쓰려면 --overwrite)\n";
  if (!outcome.error.empty()) err << outcome.error << '\n';
  out << CountLine(outcome.extracted) << '\n';
  // Kept files alone do not make the run fail.
  return outcome.error.empty() && outcome.refused.empty() ? kBatchOk : kBatchFailed;
}

}  // namespace kestrova::tools
