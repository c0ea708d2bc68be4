/*
 * Keeps one process-wide log path and appends timestamped lines to it, opening the file afresh for
 * each line. StderrToLog temporarily points descriptor 2 at that file. One mutex guards the path,
 * the nesting depth and the saved descriptor. OpenLogLocked needs that mutex held and moves an
 * oversized log to ".1" before opening. Only the outermost StderrToLog scope saves and restores
 * the real standard error.
 */
#include "text/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace kestrova::text {

namespace {

// The limit is 1 MiB.
constexpr std::uintmax_t kLogLimit = 1 << 20;

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

std::filesystem::path& LogPath() {
  static std::filesystem::path path;
  return path;
}

// Caller holds LogMutex. -1 when there is no log or it cannot be opened.
int OpenLogLocked() {
  const std::filesystem::path& file = LogPath();
  if (file.empty()) return -1;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // When the file does not exist yet, ec is set and rotation is skipped. rename replaces any
  // earlier ".1".
  if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kLogLimit) {
    std::filesystem::path older = file;
    older += ".1";
    std::filesystem::rename(file, older, ec);
  }
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int g_depth = 0;       // nesting of StderrToLog scopes, under LogMutex
int g_savedErr = -1;   // the real standard error while redirected

}  // namespace

void SetDiagnosticsLog(std::filesystem::path file) {
  std::lock_guard lock(LogMutex());
  LogPath() = std::move(file);
}

std::filesystem::path DiagnosticsLog() {
  std::lock_guard lock(LogMutex());
  return LogPath();
}

void LogDiagnostic(std::string_view source, std::string_view message) {
  std::lock_guard lock(LogMutex());
  const int fd = OpenLogLocked();
  if (fd < 0) return;
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string line = std::string(stamp) + " " + std::string(source) + ": " + std::string(message);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  line += '\n';
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

StderrToLog::StderrToLog() {
  std::lock_guard lock(LogMutex());
  // The depth is counted even when the redirect fails, so the destructor stays balanced.
  if (g_depth++ > 0) return;
  // Flushing sends output buffered before the scope to the real standard error.
  std::fflush(stderr);
  int target = OpenLogLocked();
  if (target < 0) target = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (target < 0) return;
  // The saved copy gets descriptor 3 or above with close-on-exec set. If the copy fails, nothing
  // is redirected and the destructor restores nothing.
  g_savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_savedErr >= 0) ::dup2(target, STDERR_FILENO);
  ::close(target);
}

StderrToLog::~StderrToLog() {
  std::lock_guard lock(LogMutex());
  if (--g_depth > 0 || g_savedErr < 0) return;
  // Flushing pushes buffered output from the scope into the log before descriptor 2 is restored.
  std::fflush(stderr);
  ::dup2(g_savedErr, STDERR_FILENO);
  ::close(g_savedErr);
  g_savedErr = -1;
}

}  // namespace kestrova::text
