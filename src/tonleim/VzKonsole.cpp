/*
 * Keeps the console's geometry and routes all text and key input through one replaceable device.
 * At static start-up LoadConsoleGeometry reads the terminal size from stdout. When that fails,
 * NoConsoleWindow stays true and the cursor functions do nothing or return 0. Each write first
 * withdraws the line decoration. Output, keys and cursor calls go to the device set by
 * SetConsoleDevice, or to the standard console while none is set. AskChoice builds a one-key
 * prompt from these calls, and ShowBanner prints the program line with BuildTag's compiler tag.
 */
#include "tonleim/VzKonsole.h"

#include "services/Console.h"
#include "tagwerk/platform/Files.h"
#include "services/Locale.h"
#include "services/Process.h"
#include "tonleim/Format.h"
#include "tagwerk/support/Exceptions.h"

using namespace tagwerk;

const int StdInHandle = 0;
const int StdOutHandle = 1;
const int StdErrHandle = 2;
bool NoConsoleWindow = true;
int16_t MaxWindowWidth = 0, MaxWindowHeight = 0;
int16_t WindowLeft = 0, WindowTop = 0, WindowRight = 0, WindowBottom = 0;
int16_t BufferWidth = 0, BufferHeight = 0;
int16_t WindowWidth = 0, WindowHeight = 0;

namespace {

constexpr int kMaxGeometry = 0x7FFF;
constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;
constexpr char16_t kReplacementCharacter = 0xFFFD;

const char16_t* const kAuthor = u"Tonleim-Team";
const char16_t* const kMaker = u"Tonleim";
const char16_t* const kEMail = u"tonleim@example.org";
const char16_t* const kInternet = u"https://tonleim.example.org";

// Caps the value at 0x7FFF so it fits int16_t: 40000 columns become 32767.
int16_t Clamp16(int value) { return static_cast<int16_t>(value > kMaxGeometry ? kMaxGeometry : value); }

// A terminal has no scroll-back buffer of its own size and no window
// offset: the window is the whole buffer, starting at row and column 1.
bool LoadConsoleGeometry() {
  int rows = 0;
  int columns = 0;
  // Returns true in both cases; the result exists only so the function runs during static
  // initialisation through consoleLoaded.
  if (!services::StdoutTerminalSize(rows, columns)) return true;
  NoConsoleWindow = false;
  MaxWindowWidth = BufferWidth = WindowRight = WindowWidth = Clamp16(columns);
  MaxWindowHeight = BufferHeight = WindowBottom = WindowHeight = Clamp16(rows);
  WindowLeft = 1;
  WindowTop = 1;
  return true;
}

const bool consoleLoaded = LoadConsoleGeometry();

class TStandardConsole : public TConsoleDevice {
 public:
  void Write(const std::u16string& text) override {
    if (!services::WriteStdout(text)) {
      const int error = services::LastErrorNumber();
      // Writes are not retried: a failed write throws EInOutError carrying the error number and
      // its text.
      throw EInOutError("I/O error " + std::to_string(error) + ": " + platform::ErrorText(error));
    }
  }
  char16_t ReadKey() override {
    const char32_t key = services::ReadStdinKey();
    // Keys beyond U+FFFF cannot fit a char16_t and become U+FFFD.
    return key > 0xFFFF ? kReplacementCharacter : static_cast<char16_t>(key);
  }
  bool GetCursor(int& column, int& row) override {
    return services::QueryCursorPosition(column, row);
  }
  void SetCursor(int column, int row) override { services::MoveCursor(column, row); }
};

TStandardConsole standardConsole;
TConsoleDevice* currentDevice = nullptr;

TLineDecoration* lineDecoration = nullptr;

TConsoleDevice& Device() { return currentDevice ? *currentDevice : standardConsole; }

// Keeps only the last decimal digit, so 17 gives '7'.
constexpr char16_t Digit(int value) { return static_cast<char16_t>(u'0' + value % 10); }

#if defined(__clang__)
constexpr char16_t kCompilerName[] = u"CLG";
constexpr int kCompilerMajor = __clang_major__;
#elif defined(__GNUC__)
constexpr char16_t kCompilerName[] = u"GCC";
constexpr int kCompilerMajor = __GNUC__;
#else
constexpr char16_t kCompilerName[] = u"CXX";
constexpr int kCompilerMajor = (__cplusplus / 100) % 100;
#endif

}  // namespace

TConsoleDevice* SetConsoleDevice(TConsoleDevice* device) {
  (void)consoleLoaded;
  TConsoleDevice* previous = currentDevice;
  currentDevice = device;
  // The previous device is returned so a caller can restore it; passing nullptr returns to the
  // standard console.
  return previous;
}

void SetLineDecoration(TLineDecoration* decoration) { lineDecoration = decoration; }

void WriteText(const std::u16string& text) {
  // The decoration is withdrawn before every write, WriteLine included.
  if (lineDecoration) lineDecoration->Withdraw();
  Device().Write(text);
}

void WriteLine(const std::u16string& text) { WriteText(text + u"\r\n"); }

int CursorX() {
  int column = 0;
  int row = 0;
  if (NoConsoleWindow || !Device().GetCursor(column, row)) return 0;
  return column;
}

int CursorY() {
  int column = 0;
  int row = 0;
  if (NoConsoleWindow || !Device().GetCursor(column, row)) return 0;
  return row;
}

void GotoXY(int16_t x, int16_t y) {
  // Outside the buffer (or no console): nothing happens.
  if (NoConsoleWindow || x < 1 || y < 1) return;
  Device().SetCursor(x, y);
}

char16_t ReadKey() { return Device().ReadKey(); }

char16_t AskChoice(const std::u16string& allowed, char16_t initial, char16_t cancelAnswer) {
  const std::u16string upperAllowed = services::UpperCase(allowed);
  const char16_t upperCancel = services::UpperChar(cancelAnswer);
  const auto isAllowed = [&](char16_t c) { return upperAllowed.find(c) != std::u16string::npos; };
  // The cursor position is recorded so each shown choice overwrites the same cell. Enter accepts
  // only an allowed choice, so an initial ' ' forces a key press first; Escape always returns the
  // upper-cased cancel answer.
  const int16_t x = static_cast<int16_t>(CursorX());
  const int16_t y = static_cast<int16_t>(CursorY());
  char16_t choice = services::UpperChar(initial);
  const auto show = [&] {
    WriteText(std::u16string(1, choice));
    GotoXY(x, y);
  };
  show();
  for (;;) {
    const char16_t key = services::UpperChar(ReadKey());
    if (key == kEnter) {
      if (isAllowed(choice)) return choice;
    } else if (key == kEscape) {
      return upperCancel;
    } else if (isAllowed(key)) {
      choice = key;
      show();
    }
  }
}

const std::u16string& BuildTag() {
  // Built once: GCC 13 gives "GCC13", and major version 9 gives "GCC09".
  static const std::u16string tag = std::u16string(kCompilerName) +
                                    Digit(kCompilerMajor / 10) + Digit(kCompilerMajor);
  return tag;
}

void ShowBanner(const std::u16string& years, const std::u16string& versionText) {
  const std::u16string program = services::ProgramFileName();
  WriteLine(Format(u"%s %s (%s)", {program, versionText, BuildTag()}));
  WriteLine(Format(u"    Copyright (c) %s, %s %s", {kAuthor, kMaker, years}));
  WriteLine(Format(u"    E-Mail: %s, Internet: %s", {kEMail, kInternet}));
}
