// The Windows console. Output decision: on a console the text goes out as
// UTF-16 through WriteConsoleW, so every character the console font has is
// shown whatever the console's code page; redirected to a file or a pipe it
// is written as UTF-8 bytes, so that names outside the ANSI code page
// survive in logs and the bytes are the same as the POSIX build writes.
#include "services/Console.h"

#include <algorithm>

#include "tagwerk/platform/Text.h"
#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;
namespace {

constexpr char32_t kReplacementBase = 0xDC00;  // undecodable byte b -> U+DC00 + b
// WriteConsoleW is asked with pieces of at most this many units.
constexpr size_t kConsoleChunk = 8192;

DWORD lastError = 0;

HANDLE StdHandle(DWORD which) { return GetStdHandle(which); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Processed input (Ctrl+C is the system's and ends the program) and
// processed output, all other bits unchanged; without a console the calls
// fail and nothing happens.
void SwitchOnProcessedModes() {
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_INPUT_HANDLE}) {
    const HANDLE handle = StdHandle(which);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) continue;
    const DWORD processed = which == STD_OUTPUT_HANDLE ? ENABLE_PROCESSED_OUTPUT : ENABLE_PROCESSED_INPUT;
    SetConsoleMode(handle, mode | processed);
  }
}

[[maybe_unused]] const bool modesSet = (SwitchOnProcessedModes(), true);

bool WriteBytes(HANDLE handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      lastError = GetLastError();
      return false;
    }
    done += written;
  }
  return true;
}

bool WriteConsoleText(HANDLE handle, const std::u16string& text) {
  const std::wstring wide = windows::Wide(text);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(wide.size() - done, kConsoleChunk));
    if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
      lastError = GetLastError();
      return false;
    }
    done += written;
  }
  return true;
}

bool WriteTo(HANDLE handle, const std::u16string& text) {
  return IsConsole(handle) ? WriteConsoleText(handle, text) : WriteBytes(handle, U16ToUtf8(text));
}

// One byte, or -1 at the end of the input or on an error.
int ReadByte(HANDLE handle) {
  unsigned char byte = 0;
  DWORD got = 0;
  if (!ReadFile(handle, &byte, 1, &got, nullptr) || got != 1) return -1;
  return byte;
}

// The character that starts with lead; continuation bytes are read as
// needed. Bytes that do not form UTF-8 come back as U+DC00 + byte.
char32_t DecodeUtf8(HANDLE handle, int lead) {
  if (lead < 0x80) return static_cast<char32_t>(lead);
  const Utf8Lead sequence = DecodeUtf8Lead(static_cast<unsigned char>(lead));
  if (sequence.length == 0) return kReplacementBase + static_cast<char32_t>(lead);
  char32_t code = sequence.bits;
  for (int k = 1; k < sequence.length; ++k) {
    const int next = ReadByte(handle);
    if (next < 0 || (next & 0xC0) != 0x80) return kReplacementBase + static_cast<char32_t>(lead);
    code = (code << 6) | static_cast<char32_t>(next & 0x3F);
  }
  if (code < sequence.minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return kReplacementBase + static_cast<char32_t>(lead);
  return code;
}

// Key-down records with a character; Shift, Ctrl, arrows and function keys
// (character 0), key-up records and other events are passed over. A key
// held down gives one character per record, its repeat count unread.
char32_t ReadConsoleKey(HANDLE handle) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(handle, &record, 1, &got)) return kKeyEscape;
    if (got != 1 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (!key.bKeyDown || key.uChar.UnicodeChar == 0) continue;
    return static_cast<char32_t>(key.uChar.UnicodeChar);
  }
}

// Not a console: every character is one key, a CR LF pair is two Enters,
// as the bytes arrive, so that each wait takes exactly one character of the
// input; the end of the input (or a read error) is Escape.
char32_t ReadPipeKey(HANDLE handle) {
  for (;;) {
    const int byte = ReadByte(handle);
    if (byte < 0) return kKeyEscape;
    if (byte == '\n' || byte == '\r') return kKeyEnter;
    if (byte == 0) continue;
    return DecodeUtf8(handle, byte);
  }
}

bool ScreenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  return GetConsoleScreenBufferInfo(StdHandle(STD_OUTPUT_HANDLE), &info) != FALSE;
}

}  // namespace

// A console has a window onto a larger buffer: the window's rows and
// columns are what the help screen pages by.
bool StdoutTerminalSize(int& rows, int& columns) {
  rows = 0;
  columns = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ScreenInfo(info) || info.dwMaximumWindowSize.X <= 0 || info.dwMaximumWindowSize.Y <= 0)
    return false;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  return rows > 0 && columns > 0;
}

bool StdoutIsTerminal() { return IsConsole(StdHandle(STD_OUTPUT_HANDLE)); }
bool StdinIsTerminal() { return IsConsole(StdHandle(STD_INPUT_HANDLE)); }
bool StderrIsTerminal() { return IsConsole(StdHandle(STD_ERROR_HANDLE)); }

bool WriteStdout(const std::u16string& text) { return WriteTo(StdHandle(STD_OUTPUT_HANDLE), text); }

void WriteStderr(const std::u16string& text) {
  const size_t end = text.find(u'\0');
  WriteTo(StdHandle(STD_ERROR_HANDLE), end == std::u16string::npos ? text : text.substr(0, end));
}

int LastErrorNumber() { return static_cast<int>(lastError); }

char32_t ReadTerminalKey(int fd) { return ReadConsoleKey(windows::HandleOf(fd)); }

char32_t ReadStreamKey(int fd) { return ReadPipeKey(windows::HandleOf(fd)); }

char32_t ReadStdinKey() {
  const HANDLE handle = StdHandle(STD_INPUT_HANDLE);
  return IsConsole(handle) ? ReadConsoleKey(handle) : ReadPipeKey(handle);
}

bool QueryCursorPosition(int& column, int& row) {
  column = 0;
  row = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ScreenInfo(info)) return false;
  column = info.dwCursorPosition.X + 1;
  row = info.dwCursorPosition.Y + 1;
  return true;
}

void MoveCursor(int column, int row) {
  if (column < 1 || row < 1 || column > 0x7FFF || row > 0x7FFF) return;
  const COORD position{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
  SetConsoleCursorPosition(StdHandle(STD_OUTPUT_HANDLE), position);
}

}  // namespace services
