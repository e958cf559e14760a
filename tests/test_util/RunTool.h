// Runs the built tool as a child process, the way a user's shell would:
// in a given directory, with given arguments and given bytes on standard
// input (a pipe, not a terminal).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_util {

struct ToolResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int exitCode = -1;
};
using ToolRun = ToolResult;

struct ToolOptions {
  std::string workingDirectory;  // empty: the test's own
  std::string input;             // fed to standard input through a pipe
  std::string stdoutFile;        // send standard output to this file instead of capturing it
  std::string tempDirectory;     // TMPDIR for the tool, empty: inherited
  int64_t fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
  // Variables set for the tool (POSIX only: the Windows tool takes its
  // locale from the system).
  std::vector<std::pair<std::string, std::string>> environment;
};

ToolResult RunTool(const std::vector<std::string>& args, const ToolOptions& options = {});

// stdoutTarget: a file to send standard output to instead of capturing it.
ToolResult RunTool(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::string& input, const std::string& stdoutTarget = "");

// Switches the current directory while it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace test_util
