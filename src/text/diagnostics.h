// The program's log of what libraries say for themselves: warnings and errors
// that the container and workbook libraries print in English, for
// developers. They belong in a file an office can send with a fault report,
// not on the user's screen or among the batch program's Korean messages.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrova::text {

// The log file; empty (the default) drops library output. Set once at start.
void SetDiagnosticsLog(std::filesystem::path file);
std::filesystem::path DiagnosticsLog();

// Appends one line "<time> <source>: <message>". The folder is created on
// the first line; a log that cannot be written is given up silently (the
// log must never be why a command fails). A log over 1 MB is moved to
// "<name>.1" first, so it never grows without end.
void LogDiagnostic(std::string_view source, std::string_view message);

// While alive, whatever the process prints on standard error goes to the log
// (or nowhere without one): for library calls that print their diagnostics
// there themselves. Scopes may nest; other threads' output in that time goes
// to the log too.
class StderrToLog {
 public:
  StderrToLog();
  ~StderrToLog();
  StderrToLog(const StderrToLog&) = delete;
  StderrToLog& operator=(const StderrToLog&) = delete;
};

}  // namespace kestrova::text
