#include "test_util/RunTool.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "test_util/TempDir.h"

namespace test_util {
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

ToolResult RunTool(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::string& input, const std::string& stdoutTarget) {
  TempDir io;
  const std::string in = io.Path("stdin");
  const std::string out = stdoutTarget.empty() ? io.Path("stdout") : stdoutTarget;
  const std::string err = io.Path("stderr");
  WriteFile(in, input);
  std::string command = "cd " + ShellQuoted(directory) + " && exec " + ShellQuoted(TONLEIM_BINARY);
  for (const auto& argument : arguments) command += " " + ShellQuoted(argument);
  command += " <" + ShellQuoted(in) + " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
  const int status = std::system(command.c_str());
  ToolResult result;
  if (stdoutTarget.empty()) result.out = ReadFile(out);
  result.err = ReadFile(err);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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
