// Time from starting the program to its main window being up (shown and the
// deferred start-up step done), offscreen, in a throw-away base folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Returns the seconds from just before fork until the child's output contains KESTROVA_SHOWN, or
// -1 if the pipe fails or the output ends without that marker.
double RunOnce(const fs::path& program, const fs::path& home) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // In the child, stdout goes to the pipe and stderr to /dev/null.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("KESTROVA_REPORT_SHOWN", "1", 1);
    ::setenv("KESTROVA_HOME", home.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _Exit leaves without running the handlers and flushing the
    // buffers copied from the parent.
    std::_Exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(n));
    // The search covers all text read so far, so a marker split across two reads is still found;
    // the clock stops here, not when the child exits.
    if (text.find("KESTROVA_SHOWN") != std::string::npos) break;
  }
  const auto end = std::chrono::steady_clock::now();
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (text.find("KESTROVA_SHOWN") == std::string::npos) return -1;
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int, char** argv) {
  // For /x/bench/startup_bench this gives /x/bin/kestrova.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path program = self.parent_path().parent_path() / "bin" / "kestrova";
  if (!fs::exists(program)) {
    std::fprintf(stderr, "%s: program not found at %s\n", argv[0], program.c_str());
    return 1;
  }
  // All five runs share this home folder, which is removed on every exit path below.
  const fs::path home = fs::temp_directory_path() / ("kestrova-startup-" + std::to_string(::getpid()));
  fs::create_directories(home);
  double best = 1e9;
  // Best of five runs; one failed run ends the benchmark.
  for (int i = 0; i < 5; ++i) {
    const double t = RunOnce(program, home);
    if (t < 0) {
      std::fprintf(stderr, "%s: the program did not report its window\n", argv[0]);
      fs::remove_all(home);
      return 1;
    }
    if (t < best) best = t;
  }
  fs::remove_all(home);
  std::printf("BENCH startup_to_window_s %.4f s\n", best);
  return 0;
}
