// Runs the built tool as a child process, the way a user's shell would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_util {

struct ToolRun {
  std::string out;  // everything the tool wrote to standard output
  std::string err;  // everything it wrote to standard error
  int exitCode = -1;
};

struct ToolOptions {
  std::string workingDirectory;  // empty: the test's own
  std::string input;             // fed to standard input through a pipe
  int64_t fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
  std::string tempDirectory;     // TMPDIR for the tool, empty: inherited
};

ToolRun RunTool(const std::vector<std::string>& args, const ToolOptions& options = {});

}  // namespace test_util
