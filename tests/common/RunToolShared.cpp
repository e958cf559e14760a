// The parts of running the tool that are the same on every system.
#include <filesystem>

#include "test_util/RunTool.h"

namespace test_util {

ToolResult RunTool(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::string& input, const std::string& stdoutTarget) {
  ToolOptions options;
  options.workingDirectory = directory;
  options.input = input;
  options.stdoutFile = stdoutTarget;
  return RunTool(arguments, options);
}

WorkingDirectory::WorkingDirectory(const std::string& directory)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace test_util
