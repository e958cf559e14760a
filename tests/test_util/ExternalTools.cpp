/*
 * Thin wrappers over std::system; each command runs after a cd into the single-quoted directory,
 * and its raw status is returned.
 */
#include "test_util/ExternalTools.h"

#include <cstdlib>

#include "test_util/TempDir.h"

namespace test_util {

bool Have(const std::string& program) {
  // command -v exits 0 only when the shell finds the program; its output is discarded.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& directory, const std::string& command) {
  return std::system(("cd '" + directory + "' && " + command).c_str());
}

std::string ShellOutput(const std::string& directory, const std::string& command) {
  // The status is ignored; the parentheses send both streams of the whole command line into the
  // file.
  Shell(directory, "(" + command + ") >shell-output.txt 2>&1");
  return ReadFile(directory + "/shell-output.txt");
}

int Lame(const std::string& directory, const std::string& options, const std::string& wav, const std::string& mp3) {
  return Shell(directory, "lame --quiet " + options + " " + wav + " " + mp3);
}

}  // namespace test_util
