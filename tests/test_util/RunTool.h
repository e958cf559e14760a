// Runs the built tool as a user would: in a given directory, with given
// arguments and given bytes on standard input (a file, not a terminal).
#pragma once

#include <string>
#include <vector>

namespace test_util {

struct ToolResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int exitCode = -1;
};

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
