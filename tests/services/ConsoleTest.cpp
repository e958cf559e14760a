#include "services/Console.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

// Keys read from a pipe holding the given bytes, up to and including the
// first Escape that marks the end of the input.
std::vector<char32_t> KeysFromPipe(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const ssize_t written = write(ends[1], bytes.data(), bytes.size());
  close(ends[1]);
  std::vector<char32_t> keys;
  if (written != static_cast<ssize_t>(bytes.size())) return keys;
  // Every key takes at least one byte, so the end comes in time.
  while (keys.size() <= bytes.size()) {
    keys.push_back(services::ReadStreamKey(ends[0]));
    if (keys.back() == 27) break;
  }
  close(ends[0]);
  return keys;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<char32_t> keys;
};

TEST(ReadStreamKey, ReadsCharactersAndEndsWithEscape) {
  const KeyCase cases[] = {
      {"nothing at all", "", {27}},
      {"a letter and a line feed", "F\n", {U'F', 13, 27}},
      {"CR LF are two Enters", "\r\n", {13, 13, 27}},
      {"CR CR LF are three", "\r\r\n", {13, 13, 13, 27}},
      {"LF CR are two", "\n\r", {13, 13, 27}},
      {"a lone CR then a letter", "\rx", {13, U'x', 27}},
      {"UTF-8 umlaut", "\xC3\xB6", {0xF6, 27}},
      {"three-byte character", "\xE2\x82\xAC", {0x20AC, 27}},
      {"zero bytes are no keys", std::string("\0a", 2), {U'a', 27}},
      {"a stray byte keeps its value", "\xFFz", {0xDCFF, U'z', 27}},
      {"escape byte in the input", "\x1b", {27}},
  };
  for (const auto& c : cases) EXPECT_EQ(KeysFromPipe(c.bytes), c.keys) << c.name;
}

TEST(ReadStreamKey, KeepsAnsweringEscapeAtTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[1]);
  EXPECT_EQ(services::ReadStreamKey(ends[0]), 27u);
  EXPECT_EQ(services::ReadStreamKey(ends[0]), 27u);
  close(ends[0]);
}

TEST(ReadStreamKey, AClosedDescriptorCountsAsTheEnd) {
  EXPECT_EQ(services::ReadStreamKey(-1), 27u);
}

TEST(Console, MoveCursorAndCursorQueryStayQuietWithoutATerminal) {
  if (services::StdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal";
  int column = -1;
  int row = -1;
  EXPECT_FALSE(services::QueryCursorPosition(column, row));
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
  int rows = -1;
  int columns = -1;
  EXPECT_FALSE(services::StdoutTerminalSize(rows, columns));
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(columns, 0);
}

// The program's text goes out as UTF-8; an escaped byte goes out as itself.
TEST(Console, TextGoesOutInTheSystemsForm) {
  const std::u16string text = u"a\u00E4\xDCFF\U0001F3B5\n";
  const std::string bytes = "a\xC3\xA4\xFF\xF0\x9F\x8E\xB5\n";
  testing::internal::CaptureStdout();
  const bool written = services::WriteStdout(text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), bytes);
  EXPECT_TRUE(written);
  testing::internal::CaptureStderr();
  services::WriteStderr(text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), bytes);
}

}  // namespace

namespace {

// A pseudo terminal: the test types on the master side, the key reader
// reads the slave side.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool Ready() const { return slave_ >= 0; }
  int Slave() const { return slave_; }
  bool Type(const std::string& bytes) {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(ReadTerminalKey, SkipsEscapeSequencesAndRestoresTheTerminalMode) {
  PseudoTerminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo terminals here";
  // A mode of the test's own (non-canonical so that typing ahead is kept
  // as it is, with echo and odd timing values) that must come back.
  termios before {};
  ASSERT_EQ(tcgetattr(terminal.Slave(), &before), 0);
  before.c_lflag &= static_cast<tcflag_t>(~ICANON);
  before.c_lflag |= ECHO;
  before.c_cc[VMIN] = 3;
  before.c_cc[VTIME] = 7;
  ASSERT_EQ(tcsetattr(terminal.Slave(), TCSANOW, &before), 0);

  ASSERT_TRUE(terminal.Type("\x1b[A\x1bOP\x1b[15~\x7f\xC3\xA9\r\n\x08q"));
  const std::vector<char32_t> expected = {8, 0xE9, 13, 13, 8, U'q'};
  std::vector<char32_t> keys;
  for (size_t i = 0; i < expected.size(); ++i) keys.push_back(services::ReadTerminalKey(terminal.Slave()));
  EXPECT_EQ(keys, expected);

  termios after {};
  ASSERT_EQ(tcgetattr(terminal.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], 3);
  EXPECT_EQ(after.c_cc[VTIME], 7);
}

TEST(ReadTerminalKey, ALoneEscapeIsTheEscapeKey) {
  PseudoTerminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo terminals here";
  ASSERT_TRUE(terminal.Type("\x1b"));
  EXPECT_EQ(services::ReadTerminalKey(terminal.Slave()), 27u);
}

}  // namespace
