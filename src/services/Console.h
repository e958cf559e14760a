// The console: geometry, output, one key at a time and the cursor.
//
// Output is written straight to standard output (nothing is kept in a
// buffer, so every call is flushed). POSIX: UTF-8 to file descriptor 1; keys
// from a terminal one key press in non-canonical mode without echo. Windows:
// on a console UTF-16 through WriteConsoleW, redirected UTF-8 bytes (the
// same bytes as on POSIX); keys from a console by ReadConsoleInputW. From a
// pipe or file the next character is the key on both.
//
// Descriptors (fd) are the C runtime's; on Windows they stand for the
// system handles behind them.
#pragma once

#include <string>

namespace services {

// Rows and columns of the terminal (Windows: of the console window) on
// standard output; false and 0, 0 when standard output is not a terminal
// or its size cannot be had.
bool StdoutTerminalSize(int& rows, int& columns);
bool StdoutIsTerminal();
bool StdinIsTerminal();
bool StderrIsTerminal();

// Writes the text to standard output (see above); false when a write fails
// (its errno, on Windows its system error code, is kept, see
// LastErrorNumber).
bool WriteStdout(const std::u16string& text);
// Writes the text to standard error in the system's form, up to a NUL
// character if it holds one, and flushes it.
void WriteStderr(const std::u16string& text);
int LastErrorNumber();

// Key codes as the rest of the program sees them.
constexpr char32_t kKeyEnter = 13;
constexpr char32_t kKeyEscape = 27;
constexpr char32_t kKeyBackspace = 8;

// Waits for the next key that produces a character and returns it. Keys
// that send escape sequences (arrows, function keys) are skipped. Enter is
// 13, Escape 27, Backspace 8. On a terminal the previous terminal mode is
// restored afterwards, also when a signal ends the process meanwhile; on a
// Windows console key-up records and keys without a character are passed
// over. From a pipe or file: one character per key, LF and CR each give
// Enter, and the end of the input (or a read error) gives Escape.
char32_t ReadStdinKey();
// The pipe-and-file half of ReadStdinKey, for any readable descriptor.
char32_t ReadStreamKey(int fd);
// The terminal half of ReadStdinKey, for any terminal descriptor.
char32_t ReadTerminalKey(int fd);

// 1-based cursor column and row on the terminal (Windows: in the console's
// buffer) of standard output; false when standard output is not a terminal
// or the terminal does not answer.
bool QueryCursorPosition(int& column, int& row);
// Moves the cursor (1-based); does nothing unless standard output is a
// terminal and both values are at least 1.
void MoveCursor(int column, int row);

}  // namespace services
