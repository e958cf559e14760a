/*
 * Keeps the program's path and arguments, given from main's argv or read from /proc/self/cmdline
 * on first use, and returns the arguments as UTF-16 along with the program's file name. The error
 * mode is only stored and handed back.
 */
#include "services/Process.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tagwerk/platform/Text.h"

namespace services {

using namespace tagwerk::platform;
namespace {

// The getters read /proc only while this is false; each setter or that read makes it true.
bool argumentsKnown = false;
std::string programPath;
std::vector<std::string> programArguments;

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// NUL-separated, argument 0 first.
void ReadProcCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < all.size()) {
    // A final NUL ends the last part: "a\0b\0" gives "a" and "b" and no empty third part.
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    parts.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty()) {
    programPath = parts.front();
    programArguments.assign(parts.begin() + 1, parts.end());
  }
  argumentsKnown = true;
}

uint32_t errorMode = 0;

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  programArguments.clear();
  programPath = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) programArguments.emplace_back(argv[i] ? argv[i] : "");
  argumentsKnown = true;
}

void SetProgramArguments(const std::vector<std::string>& arguments) {
  // Reading /proc first fills the program's path, so only the arguments are replaced here.
  if (!argumentsKnown) ReadProcCommandLine();
  programArguments = arguments;
}

std::vector<std::u16string> ProgramArguments() {
  if (!argumentsKnown) ReadProcCommandLine();
  std::vector<std::u16string> arguments;
  arguments.reserve(programArguments.size());
  for (const std::string& argument : programArguments) arguments.push_back(Utf8ToU16(argument));
  return arguments;
}

std::u16string ProgramFileName() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  // A length equal to the buffer may be a cut-off path, so argument 0 serves instead.
  if (n > 0 && static_cast<size_t>(n) < sizeof(buffer))
    return Utf8ToU16(LastComponent(std::string(buffer, static_cast<size_t>(n))));
  if (!argumentsKnown) ReadProcCommandLine();
  return Utf8ToU16(LastComponent(programPath));
}

uint32_t SetErrorMode(uint32_t mode) {
  const uint32_t previous = errorMode;
  errorMode = mode;
  return previous;
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace services
