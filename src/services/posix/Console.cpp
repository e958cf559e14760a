#include "services/Console.h"

#include "tagwerk/platform/Text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace services {

using namespace tagwerk::platform;
namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
// How long the rest of an escape sequence may take to arrive before a lone
// ESC byte counts as the Escape key.
constexpr int kEscapeSequenceWaitMs = 30;
// How long a terminal may take to answer the cursor position report.
constexpr int kCursorReportWaitMs = 500;
constexpr size_t kMaxCursorReportLength = 32;
constexpr char32_t kReplacementBase = 0xDC00;  // undecodable byte b -> U+DC00 + b

int lastError = 0;

// ------------------------------------------------------------ terminal mode

// While one key is read the terminal is in non-canonical mode without echo.
// Signals stay on; a signal that ends or stops the process first puts the
// previous mode back.
constexpr int kModeSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
constexpr size_t kModeSignalCount = sizeof(kModeSignals) / sizeof(kModeSignals[0]);

struct termios savedMode {};
struct termios rawMode {};
volatile sig_atomic_t rawFd = -1;
struct sigaction previousActions[kModeSignalCount];
bool handlerInstalled[kModeSignalCount];

void RestoreModeAndPassOn(int signalNumber);

void InstallHandler(size_t index) {
  struct sigaction action {};
  action.sa_handler = RestoreModeAndPassOn;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(kModeSignals[index], &action, nullptr);
}

// Async-signal-safe: only tcsetattr, sigaction, sigprocmask and raise.
void RestoreModeAndPassOn(int signalNumber) {
  const int savedErrno = errno;
  const int fd = rawFd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &savedMode);
  for (size_t i = 0; i < kModeSignalCount; ++i) {
    if (kModeSignals[i] != signalNumber) continue;
    ::sigaction(signalNumber, &previousActions[i], nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    // Still here: the signal stopped the process and it was continued, or
    // a previous handler returned. Take the key mode up again.
    InstallHandler(i);
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &rawMode);
  }
  errno = savedErrno;
}

class RawModeGuard {
 public:
  explicit RawModeGuard(int fd) {
    if (::tcgetattr(fd, &savedMode) != 0) return;
    rawMode = savedMode;
    rawMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    for (size_t i = 0; i < kModeSignalCount; ++i) {
      handlerInstalled[i] = false;
      if (::sigaction(kModeSignals[i], nullptr, &previousActions[i]) != 0) continue;
      // A signal the process ignores (started in the background) stays ignored.
      if (previousActions[i].sa_handler == SIG_IGN) continue;
      InstallHandler(i);
      handlerInstalled[i] = true;
    }
    rawFd = fd;
    if (::tcsetattr(fd, TCSANOW, &rawMode) != 0) {
      Release();
      return;
    }
    active_ = true;
  }
  ~RawModeGuard() {
    if (rawFd < 0) return;
    ::tcsetattr(rawFd, TCSANOW, &savedMode);
    Release();
  }
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  bool Active() const { return active_; }

 private:
  void Release() {
    rawFd = -1;
    for (size_t i = 0; i < kModeSignalCount; ++i)
      if (handlerInstalled[i]) ::sigaction(kModeSignals[i], &previousActions[i], nullptr);
  }

  bool active_ = false;
};

// ------------------------------------------------------------ byte input

// One byte, or -1 at the end of the input or on an error.
int ReadByte(int fd) {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

bool ByteArrivesWithin(int fd, int milliseconds) {
  struct pollfd entry {};
  entry.fd = fd;
  entry.events = POLLIN;
  for (;;) {
    const int n = ::poll(&entry, 1, milliseconds);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (entry.revents & POLLIN) != 0;
  }
}

// The character that starts with lead; continuation bytes are read as
// needed. Bytes that do not form UTF-8 come back as U+DC00 + byte.
char32_t DecodeUtf8(int fd, int lead) {
  if (lead < 0x80) return static_cast<char32_t>(lead);
  const Utf8Lead sequence = DecodeUtf8Lead(static_cast<unsigned char>(lead));
  if (sequence.length == 0) return kReplacementBase + static_cast<char32_t>(lead);
  const int length = sequence.length;
  const char32_t minimum = sequence.minimum;
  char32_t code = sequence.bits;
  for (int k = 1; k < length; ++k) {
    const int next = ReadByte(fd);
    if (next < 0 || (next & 0xC0) != 0x80) return kReplacementBase + static_cast<char32_t>(lead);
    code = (code << 6) | static_cast<char32_t>(next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return kReplacementBase + static_cast<char32_t>(lead);
  return code;
}

// ESC has been read and more bytes follow: drop the rest of the sequence.
//   ESC [ parameters... final   (final byte 0x40..0x7E)
//   ESC O x
//   ESC x                        (Alt with a key)
void SkipEscapeSequence(int fd) {
  const int introducer = ReadByte(fd);
  if (introducer == '[') {
    for (int b = ReadByte(fd); b >= 0 && !(b >= 0x40 && b <= 0x7E); b = ReadByte(fd)) {
    }
  } else if (introducer == 'O') {
    ReadByte(fd);
  }
}

}  // namespace

char32_t ReadTerminalKey(int fd) {
  RawModeGuard guard(fd);
  for (;;) {
    const int byte = ReadByte(fd);
    if (byte < 0) return kKeyEscape;
    if (byte == 0x1B) {
      if (!ByteArrivesWithin(fd, kEscapeSequenceWaitMs)) return kKeyEscape;
      SkipEscapeSequence(fd);
      continue;
    }
    if (byte == '\r' || byte == '\n') return kKeyEnter;
    if (byte == 0x7F || byte == 0x08) return kKeyBackspace;
    if (byte == 0) continue;
    return DecodeUtf8(fd, byte);
  }
}

// Every character is one key: a CR LF pair is two Enters, as the bytes
// arrive, so that each wait takes exactly one character of the input.
char32_t ReadStreamKey(int fd) {
  for (;;) {
    const int byte = ReadByte(fd);
    if (byte < 0) return kKeyEscape;
    if (byte == '\n' || byte == '\r') return kKeyEnter;
    if (byte == 0) continue;
    return DecodeUtf8(fd, byte);
  }
}

namespace {

// ------------------------------------------------------------ cursor

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The terminal answers ESC [ row ; column R.
bool ReadCursorReport(int fd, int& column, int& row) {
  std::string report;
  while (report.size() < kMaxCursorReportLength && ByteArrivesWithin(fd, kCursorReportWaitMs)) {
    const int byte = ReadByte(fd);
    if (byte < 0) return false;
    if (byte == 0x1B) report.clear();
    report.push_back(static_cast<char>(byte));
    if (byte != 'R') continue;
    int values[2] = {0, 0};
    int index = 0;
    if (report.size() < 6 || report[1] != '[') return false;
    for (size_t i = 2; i + 1 < report.size(); ++i) {
      const char c = report[i];
      if (c == ';' && index == 0) {
        index = 1;
      } else if (c >= '0' && c <= '9' && values[index] < 100000) {
        values[index] = values[index] * 10 + (c - '0');
      } else {
        return false;
      }
    }
    row = values[0];
    column = values[1];
    return index == 1 && row > 0 && column > 0;
  }
  return false;
}

}  // namespace

bool StdoutIsTerminal() { return ::isatty(kStdout) == 1; }
bool StdinIsTerminal() { return ::isatty(kStdin) == 1; }
bool StderrIsTerminal() { return ::isatty(2) == 1; }

bool StdoutTerminalSize(int& rows, int& columns) {
  rows = 0;
  columns = 0;
  struct winsize size {};
  if (!StdoutIsTerminal() || ::ioctl(kStdout, TIOCGWINSZ, &size) != 0) return false;
  if (size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

bool WriteStdout(const std::u16string& text) { return WriteAll(kStdout, U16ToUtf8(text)); }

void WriteStderr(const std::u16string& text) {
  std::fputs(U16ToUtf8(text).c_str(), stderr);
  std::fflush(stderr);
}

int LastErrorNumber() { return lastError; }

char32_t ReadStdinKey() {
  return StdinIsTerminal() ? ReadTerminalKey(kStdin) : ReadStreamKey(kStdin);
}

bool QueryCursorPosition(int& column, int& row) {
  column = 0;
  row = 0;
  if (!StdoutIsTerminal()) return false;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool answered = false;
  {
    RawModeGuard guard(fd);
    answered = guard.Active() && WriteAll(fd, "\x1b[6n") && ReadCursorReport(fd, column, row);
  }
  ::close(fd);
  if (!answered) {
    column = 0;
    row = 0;
  }
  return answered;
}

void MoveCursor(int column, int row) {
  if (column < 1 || row < 1 || !StdoutIsTerminal()) return;
  WriteAll(kStdout, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

}  // namespace services
