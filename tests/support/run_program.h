// Runs a program (the batch command, an oracle script) and collects what it
// prints and how it ends.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kestrova::test {

struct ProgramRun {
  int exitCode = -1;  // -1: not started, or ended by a signal
  std::string out;    // standard output
  std::string err;    // standard error (also in `out` when merged)
};

// mergeErrors: standard error goes into `out` too, in the order written.
inline ProgramRun RunProgram(std::vector<std::string> argv, bool mergeErrors = false) {
  ProgramRun run;
  int outFds[2], errFds[2];
  if (::pipe(outFds) != 0) return run;
  if (::pipe(errFds) != 0) {
    ::close(outFds[0]);
    ::close(outFds[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, mergeErrors ? outFds[1] : errFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, outFds[0]);
  posix_spawn_file_actions_addclose(&actions, errFds[0]);
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFds[1]);
  ::close(errFds[1]);
  if (spawned != 0) {
    ::close(outFds[0]);
    ::close(errFds[0]);
    return run;
  }
  // Standard error is read after standard output ends; a child that fills
  // the error pipe first would block, so errors are kept short by callers
  // or merged.
  char buf[4096];
  ssize_t n;
  while ((n = ::read(outFds[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(outFds[0]);
  while ((n = ::read(errFds[0], buf, sizeof buf)) > 0) run.err.append(buf, static_cast<std::size_t>(n));
  ::close(errFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (mergeErrors) run.err = run.out;
  return run;
}

}  // namespace kestrova::test
