// The terminal behind the console: geometry, output, one key at a time and
// the cursor.
//
// Output is written straight to file descriptor 1 (nothing is kept in a
// buffer, so every call is flushed). Keys come from standard input: from a
// terminal one key press in non-canonical mode without echo, from a pipe or
// file the next character.
#pragma once

#include <string>

namespace platform {

// Rows and columns of the terminal on standard output; false and 0, 0 when
// standard output is not a terminal or its size cannot be had.
bool StdoutTerminalSize(int& rows, int& columns);
bool StdoutIsTerminal();
bool StdinIsTerminal();

// Writes the text to standard output in the system's form (UTF-8); false
// when a write fails (errno is left as the failure set it, see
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
// restored afterwards, also when a signal ends the process meanwhile. From a
// pipe or file: one character per key, LF and CR each give Enter, and the
// end of the input (or a read error) gives Escape.
char32_t ReadStdinKey();
// The pipe-and-file half of ReadStdinKey, for any readable descriptor.
char32_t ReadStreamKey(int fd);
// The terminal half of ReadStdinKey, for any terminal descriptor.
char32_t ReadTerminalKey(int fd);

// 1-based cursor column and row on the terminal of standard output; false
// when standard output is not a terminal or the terminal does not answer.
bool QueryCursorPosition(int& column, int& row);
// Moves the cursor (1-based); does nothing unless standard output is a
// terminal and both values are at least 1.
void MoveCursor(int column, int row);

}  // namespace platform
