/*
 * Tests the process-wide diagnostics log: SetDiagnosticsLog picks the log file, or none for an
 * empty path; StderrToLog sends standard error to that log for its scope; and LogDiagnostic
 * appends a line tagged with a source. The fixture gives each test a log in its own scratch folder
 * and clears the setting afterwards, so no later test writes into a removed folder.
 */
#include "text/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/scratch_folder.h"

namespace kestrova::text {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The log is process-wide: each test sets its own and leaves none behind.
class DiagnosticsLogTest : public ::testing::Test {
 protected:
  // The log lies in a "log" subfolder the test never creates itself.
  void SetUp() override { SetDiagnosticsLog(dir_ / "log/kestrova.log"); }
  void TearDown() override { SetDiagnosticsLog({}); }
  test::ScratchFolder dir_;
};

TEST_F(DiagnosticsLogTest, WhatALibraryPrintsOnStandardErrorGoesToTheLog) {
  ::testing::internal::CaptureStderr();
  {
    // Standard error is captured outside this scope, so whatever the scope sends to the log never
    // reaches the capture.
    const StderrToLog outer;
    std::fprintf(stderr, "[ERROR] library says one\n");
    {
      // Ending the inner scope must not restore standard error early; the second line still has to
      // reach the log.
      const StderrToLog inner;  // nested scopes keep the log until the outer one ends
    }
    std::fprintf(stderr, "[WARNING] library says two\n");
  }
  std::fprintf(stderr, "ours\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ours\n");
  const std::string log = ReadAll(dir_ / "log/kestrova.log");
  EXPECT_NE(log.find("[ERROR] library says one\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARNING] library says two\n"), std::string::npos) << log;
}

TEST_F(DiagnosticsLogTest, LinesCarryTimeAndSourceAndALongLogMovesAside) {
  LogDiagnostic("libgsf:msole", "This OLE2 file is invalid.\n");
  const std::string first = ReadAll(dir_ / "log/kestrova.log");
  EXPECT_NE(first.find(" libgsf:msole: This OLE2 file is invalid.\n"), std::string::npos) << first;
  // The message's own trailing newline is not doubled into a blank line.
  EXPECT_EQ(first.find("\n\n"), std::string::npos);

  // Two lines of 600 KiB pass 1 MB together; the following line goes to a fresh log, the old one
  // becomes kestrova.log.1, and the fresh log stays under 1000 bytes.
  const std::string big(600 * 1024, 'x');
  LogDiagnostic("a", big);
  LogDiagnostic("b", big);  // past 1 MB: the next line starts a new log
  LogDiagnostic("c", "fresh");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "log/kestrova.log.1"));
  EXPECT_LT(std::filesystem::file_size(dir_ / "log/kestrova.log"), 1000u);
  EXPECT_NE(ReadAll(dir_ / "log/kestrova.log").find("c: fresh"), std::string::npos);
}

TEST(DiagnosticsLogWithout, NoLogDropsLibraryOutput) {
  // With no log set, redirected output and LogDiagnostic lines are dropped, and neither reaches
  // standard error.
  SetDiagnosticsLog({});
  ::testing::internal::CaptureStderr();
  {
    const StderrToLog scope;
    std::fprintf(stderr, "dropped\n");
  }
  LogDiagnostic("x", "nowhere");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace kestrova::text
