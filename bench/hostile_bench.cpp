// Hostile and broken input files through `kestrova-batch adjusted`, as a new
// user would receive them: the slowest run and the largest peak memory of
// all. Each file must be read in time and memory bounded by what it holds,
// or refused at once with a message; none may keep the program busy or
// exhaust the computer.
//
// The files: every damaged and hostile workbook fixture of the tests
// (tests/fixtures/*_bad_* and *_hostile_*, each made by the fixture scripts
// there), and two that are large by nature and so are made here, in a
// private temporary folder removed at the end: a legacy workbook with 161 MB
// of empty CONTINUE records, and a CSV file whose second line is 200 MB of
// commas.
//
// Each file runs twice in a fresh process of the batch program; the faster
// run counts for the time, the larger for the memory. A run is stopped after
// kTimeLimit seconds and then counts as that long.

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 2;
constexpr double kTimeLimit = 120;

// --- the files made here -------------------------------------------------------------

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Rec(unsigned type, const std::string& data) {
  return Le16(type) + Le16(static_cast<unsigned>(data.size())) + data;
}
std::string Bof(unsigned kind) {
  return Rec(0x0809, Le16(0x0600) + Le16(kind) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(6));
}

// A workbook whose shared string table (of no strings) is followed by 161 MB
// of empty CONTINUE records; one sheet with a header text.
bool WriteContinueWorkbook(const fs::path& file) {
  const std::string label = Rec(0x0204, Le16(0) + Le16(0) + Le16(0) + Le16(4) + '\0' + "abcd");
  std::string head = Bof(0x0005);
  const std::size_t offsetAt = head.size() + 4;
  head += Rec(0x0085, Le32(0) + Le16(0) + '\x01' + '\x00' + "S");
  head += Rec(0x00FC, Le32(0) + Le32(0));
  constexpr std::uint64_t kContinues = 161000000 / 4;
  const std::string eof = Rec(0x000A, "");
  const std::uint64_t sheetAt = head.size() + kContinues * 4 + eof.size();
  head.replace(offsetAt, 4, Le32(static_cast<std::uint32_t>(sheetAt)));
  const std::string tail = eof + Bof(0x0010) + label + eof;

  GError* error = nullptr;
  GsfOutput* out = gsf_output_stdio_new(file.c_str(), &error);
  if (error != nullptr) g_error_free(error);
  if (out == nullptr) return false;
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
  auto write = [&](const std::string& bytes) {
    return gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
  };
  bool ok = write(head);
  std::string continues;  // 1 MiB of them at a time
  for (int i = 0; i < (1 << 18); ++i) continues += Rec(0x003C, "");
  std::uint64_t left = kContinues;
  while (ok && left > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(left, continues.size() / 4);
    ok = write(continues.substr(0, static_cast<std::size_t>(n) * 4));
    left -= n;
  }
  ok = ok && write(tail);
  ok = gsf_output_close(stream) && ok;
  g_object_unref(stream);
  ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
  g_object_unref(ole);
  g_object_unref(out);
  return ok;
}

// A header line, then 200 MB of commas on one line.
bool WriteCommaCsv(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "응시번호,국어\r\n";
  const std::string commas(1 << 20, ',');
  for (int i = 0; i < 200; ++i) out << commas;
  out << "\r\n";
  return static_cast<bool>(out);
}

// --- one run ---------------------------------------------------------------------------

struct Outcome {
  double seconds = 0;
  double peakMb = 0;
  int exitStatus = -1;
};

Outcome RunBatch(const fs::path& input, const fs::path& outDir) {
  Outcome o;
  std::error_code ec;
  fs::remove_all(outDir, ec);
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return o;
  if (pid == 0) {
    // The batch program's messages are not the benchmark's output.
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const std::string in = input.string(), out = outDir.string();
    ::execl(KESTROVA_BATCH_EXE, KESTROVA_BATCH_EXE, "adjusted", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  bool stopped = false;
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return o;
    if (!stopped && Seconds(t0) > kTimeLimit) {
      ::kill(pid, SIGKILL);
      stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  o.seconds = stopped ? kTimeLimit : Seconds(t0);
  o.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  o.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

}  // namespace

int main() {
  try {
    TempFolder temp{"kestrova-hostile-bench"};
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(KESTROVA_FIXTURES)) {
      const std::string name = entry.path().filename().string();
      const bool workbook = name.ends_with(".xlsx") || name.ends_with(".xls");
      if (workbook && (name.find("_bad_") != std::string::npos || name.find("_hostile_") != std::string::npos))
        inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    const fs::path continues = temp.path / "빈_CONTINUE.xls", commas = temp.path / "쉼표.csv";
    if (!WriteContinueWorkbook(continues) || !WriteCommaCsv(commas)) {
      std::fprintf(stderr, "hostile_bench: cannot write the large inputs in %s\n", temp.path.c_str());
      return 1;
    }
    inputs.push_back(continues);
    inputs.push_back(commas);

    double worstSeconds = 0, worstMb = 0;
    std::string slowest, largest;
    for (const auto& input : inputs) {
      double seconds = kTimeLimit, mb = 0;
      int status = -1;
      for (int run = 0; run < kRuns; ++run) {
        const Outcome o = RunBatch(input, temp.path / "out");
        seconds = std::min(seconds, o.seconds);
        mb = std::max(mb, o.peakMb);
        status = o.exitStatus;
      }
      std::printf("# %-36s %7.3f s %8.1f MB  exit %d\n", input.filename().c_str(), seconds, mb, status);
      if (seconds >= worstSeconds) worstSeconds = seconds, slowest = input.filename().string();
      if (mb >= worstMb) worstMb = mb, largest = input.filename().string();
    }
    std::printf("# slowest: %s; largest: %s\n", slowest.c_str(), largest.c_str());
    std::printf("BENCH hostile_worst_s %.3f s\n", worstSeconds);
    std::printf("BENCH hostile_worst_rss_mb %.1f MB\n", worstMb);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hostile_bench: %s\n", e.what());
    return 1;
  }
}
