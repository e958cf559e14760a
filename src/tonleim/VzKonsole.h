// The console: geometry found at load time, text output, the cursor, one
// key at a time, the single-letter choice prompt and the banner.
//
// Text goes out in the system's form; WriteLine ends a line with CR LF. Every call is
// flushed. A failed write raises EInOutError.
//
// Input and output pass through a replaceable TConsoleDevice, so that a
// program (or a test) can script the keys and capture what is written. The
// standard device uses standard input and standard output.
#pragma once

#include <cstdint>
#include <string>

// Load-time state. When NoConsoleWindow is true (standard output is not a
// terminal) every geometry value is 0.
extern const int StdInHandle;
extern const int StdOutHandle;
extern const int StdErrHandle;  // obtained, never written
extern bool NoConsoleWindow;
extern int16_t MaxWindowWidth, MaxWindowHeight;
extern int16_t WindowLeft, WindowTop, WindowRight, WindowBottom;  // 1-based
extern int16_t BufferWidth, BufferHeight;
extern int16_t WindowWidth, WindowHeight;

class TConsoleDevice {
 public:
  virtual ~TConsoleDevice() = default;
  // Writes the text; throws EInOutError when it cannot be written.
  virtual void Write(const std::u16string& text) = 0;
  // Blocks until a key that produces a character comes; 13 Enter, 27 Escape.
  virtual char16_t ReadKey() = 0;
  // 1-based; false when there is no cursor to ask.
  virtual bool GetCursor(int& column, int& row) = 0;
  virtual void SetCursor(int column, int row) = 0;
};

// Installs a device (nullptr = the standard one) and returns the previous
// one (nullptr when that was the standard one). The caller keeps ownership.
TConsoleDevice* SetConsoleDevice(TConsoleDevice* device);

// Text shown behind the cursor for a while (a join's progress) that must
// go before anything else is written.
class TLineDecoration {
 public:
  virtual ~TLineDecoration() = default;
  // Takes the text off the screen; the decoration is no longer set then.
  virtual void Withdraw() = 0;
};
// The decoration on the screen now (nullptr: none).
void SetLineDecoration(TLineDecoration* decoration);

void WriteText(const std::u16string& text);
void WriteLine(const std::u16string& text = std::u16string());

int CursorX();
int CursorY();
void GotoXY(int16_t x, int16_t y);

char16_t ReadKey();
// Shows the current choice under the cursor until Enter accepts one of the
// allowed letters or Escape cancels. Everything is compared in upper case;
// the answer is an upper-case letter of allowed, or cancelAnswer.
char16_t AskChoice(const std::u16string& allowed, char16_t initial, char16_t cancelAnswer);

// Five characters naming the compiler and its major version, e.g. "GCC12".
const std::u16string& BuildTag();
void ShowBanner(const std::u16string& years, const std::u16string& versionText);
