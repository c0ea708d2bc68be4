// Loading and mapping a written-test score file of 100,000 applicants, the
// way the load button does it: the XML workbook through the sheet import
// (first 15 rows cell by cell, the rest whole; stop text "15", transfer mode
// 0), the CSV file through the grid's reader, then the column mapping with
// its group keys and quota table. Targets: 5 s (workbook), 1 s (CSV).
//
// The files come from the demo generator (resources/demo/make_demo.py, its
// large written-test form written by openpyxl's write-only mode) in a private
// temporary folder, which is removed at the end. Best of 3 runs.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "scores/score_book.h"
#include "scores/score_files.h"

namespace {

namespace fs = std::filesystem;
namespace ks = kestrova::scores;

constexpr int kApplicants = 100000;
constexpr int kRuns = 3;
const std::string kPython = "/usr/bin/python3";

// Nothing should ask: any message means the load went wrong.
class SilentPrompter : public kestrova::app::Prompter {
 public:
  std::vector<std::string> messages;
  void Message(std::string_view text, std::string_view, Icon) override { messages.emplace_back(text); }
  void PlainMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view, std::string_view, Icon) override { return false; }
  std::optional<kestrova::app::FileDialogResult> OpenFile(const kestrova::app::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<kestrova::app::FileDialogResult> SaveFile(const kestrova::app::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<fs::path> ChooseFolder(std::string_view, const fs::path&) override { return std::nullopt; }
  std::optional<std::string> InputText(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  void ProgressStart(int, std::string_view) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void OpenFolder(const fs::path&) override {}
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

double BestLoadSeconds(const fs::path& file, const fs::path& docData) {
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    SilentPrompter prompter;
    ks::ScoreBook book;
    const auto start = std::chrono::steady_clock::now();
    const ks::ScoreFileLoad load = ks::LoadScoreFile(book, file, 1, ks::kXlsxFilterIndex, docData,
                                                     ks::SessionWorkbookImport(prompter), prompter);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 16 groups: 4 regions x 4 fields.
    if (!load.read || load.rowCount != kApplicants + 1 || book.quota.RowCount() != 17 ||
        load.mapping->source.selected != 15 || !prompter.messages.empty()) {
      std::fprintf(stderr, "score_bench: %s was not loaded as expected (rows %d, groups %d)%s%s\n",
                   file.filename().c_str(), load.rowCount, book.quota.RowCount() - 1,
                   prompter.messages.empty() ? "" : ": ", prompter.messages.empty() ? "" : prompter.messages[0].c_str());
      std::exit(1);
    }
    if (seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/kestrova-score-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("score_bench: mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  int status = 0;
  try {
    const fs::path script = fs::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "make_demo.py";
    const std::string command = kPython + " " + Quoted(script.string()) + " --written-only --write-only --applicants " +
                                std::to_string(kApplicants) + " --out " + Quoted(dir.string());
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "score_bench: the generator failed: %s\n", command.c_str());
      status = 1;
    } else {
      const fs::path docData = dir / "docData" / "";
      fs::create_directories(docData);
      std::printf("BENCH score_load_map_100k_xlsx_s %.3f s\n", BestLoadSeconds(dir / "written.xlsx", docData));
      std::printf("BENCH score_load_map_100k_csv_s %.3f s\n", BestLoadSeconds(dir / "written.csv", docData));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "score_bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
