#include "services/Process.h"

#include "tagwerk/platform/Text.h"
#include "tagwerk/platform/windows/WinApi.h"

#include <shellapi.h>

namespace services {

using namespace tagwerk::platform;
namespace {

bool argumentsReplaced = false;
std::vector<std::u16string> replacedArguments;

// The command line as the system keeps it, in UTF-16: main()'s argv is in
// the ANSI code page and would lose every other character.
std::vector<std::u16string> SystemArguments() {
  std::vector<std::u16string> arguments;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::Text(list[i], wcslen(list[i])));
  LocalFree(list);
  return arguments;
}

}  // namespace

// The arguments come from the system's wide command line, not from argv.
void SetProgramArguments(int, char**) { argumentsReplaced = false; }

// Tests give the arguments as UTF-8.
void SetProgramArguments(const std::vector<std::string>& arguments) {
  replacedArguments.clear();
  for (const std::string& argument : arguments) replacedArguments.push_back(Utf8ToU16(argument));
  argumentsReplaced = true;
}

std::vector<std::u16string> ProgramArguments() {
  return argumentsReplaced ? replacedArguments : SystemArguments();
}

std::u16string ProgramFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  return windows::Text(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

uint32_t SetErrorMode(uint32_t mode) { return ::SetErrorMode(mode); }

// Writing to a closed pipe is a plain failed write on Windows.
void IgnoreBrokenPipe() {}

}  // namespace services
