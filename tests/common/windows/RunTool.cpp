// RunTool on Windows: the tool started by CreateProcessW with pipes for its
// standard handles; arguments are UTF-8 here and quoted the way the
// system's command line parser (CommandLineToArgvW) reads them back.
#include "test_util/RunTool.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace test_util {
namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = platform::Utf8ToU16(utf8);
  return std::wstring(text.begin(), text.end());
}

// Backslashes are literal except before a quote; there they and the quote
// are escaped.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::string Drain(HANDLE handle) {
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

void Pipe(HANDLE& read, HANDLE& write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
}

// Sets TMP (where GetTempPathW looks first) for the child, and puts the
// old value back when it ends.
class ChildTemp {
 public:
  explicit ChildTemp(const std::string& directory) {
    if (directory.empty()) return;
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(L"TMP", old, 32768);
    if (length > 0 && length < 32768) previous_ = std::wstring(old, length);
    SetEnvironmentVariableW(L"TMP", Wide(directory).c_str());
    active_ = true;
  }
  ~ChildTemp() {
    if (active_) SetEnvironmentVariableW(L"TMP", previous_ ? previous_->c_str() : nullptr);
  }

 private:
  bool active_ = false;
  std::optional<std::wstring> previous_;
};

// Failures that come from a busy machine (other programs under Wine taking
// memory, handles or the loader), not from the tool: worth another try.
bool TransientStartFailure(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_RETRY:
      return true;
    default:
      return false;
  }
}

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = "error " + std::to_string(error);
  if (length > 0 && text) {
    std::u16string wide(text, text + length);
    while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n' || wide.back() == u' ')) wide.pop_back();
    message += ": " + platform::U16ToUtf8(wide);
  }
  if (text) LocalFree(text);
  return message;
}

}  // namespace

// fileSizeLimit has no Windows form and is not applied.
ToolResult RunTool(const std::vector<std::string>& args, const ToolOptions& options) {
  const std::wstring binary = Wide(TONLEIM_BINARY);
  std::wstring commandLine = Quoted(binary);
  for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));

  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  Pipe(inRead, inWrite);
  Pipe(outRead, outWrite);
  Pipe(errRead, errWrite);
  for (HANDLE own : {inWrite, outRead, errRead}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
  HANDLE childOut = outWrite;
  if (!options.stdoutFile.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    childOut = CreateFileW(Wide(options.stdoutFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = childOut;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const std::wstring directory = Wide(options.workingDirectory);
  BOOL started = FALSE;
  DWORD startError = 0;
  {
    ChildTemp temp(options.tempDirectory);
    // A start that fails because the machine is busy is tried again, a
    // little later each time; any other failure is the test's to report.
    constexpr int kStartAttempts = 5;
    for (int attempt = 1; attempt <= kStartAttempts && !started; ++attempt) {
      started = CreateProcessW(binary.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               directory.empty() ? nullptr : directory.c_str(), &startup, &process);
      if (started) break;
      startError = GetLastError();
      if (!TransientStartFailure(startError)) break;
      Sleep(static_cast<DWORD>(200 * attempt));
    }
  }
  CloseHandle(inRead);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (childOut != outWrite) CloseHandle(childOut);
  if (!started) {
    for (HANDLE own : {inWrite, outRead, errRead}) CloseHandle(own);
    throw std::runtime_error("CreateProcessW failed: " + SystemErrorText(startError));
  }

  ToolResult run;
  std::thread feeder([&] {
    DWORD written = 0;
    if (!options.input.empty())
      WriteFile(inWrite, options.input.data(), static_cast<DWORD>(options.input.size()), &written, nullptr);
    CloseHandle(inWrite);
  });
  std::thread errors([&] { run.err = Drain(errRead); });
  run.out = Drain(outRead);
  errors.join();
  feeder.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  run.exitCode = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace test_util
