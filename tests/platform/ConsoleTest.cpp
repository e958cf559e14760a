/*
 * Tests platform::ReadStreamKey on pipes filled with given bytes: how line ends, UTF-8, zero bytes
 * and stray bytes become keys, and that end of input, or a closed descriptor, answers Escape. Also
 * checks that the cursor and terminal size queries fail and give zeros when standard output is not
 * a terminal.
 */
#include "platform/Console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Keys read from a pipe holding the given bytes, up to and including the
// first Escape that marks the end of the input.
std::vector<char32_t> KeysFromPipe(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  // All bytes go into the pipe before any read, and closing the writer lets the reader see end of
  // input.
  const ssize_t written = write(ends[1], bytes.data(), bytes.size());
  close(ends[1]);
  std::vector<char32_t> keys;
  if (written != static_cast<ssize_t>(bytes.size())) return keys;
  // Every key takes at least one byte, so the end comes in time.
  while (keys.size() <= bytes.size()) {
    keys.push_back(platform::ReadStreamKey(ends[0]));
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
  // Worked values: C3 B6 gives (0x03 << 6) | 0x36 = 0xF6, and E2 82 AC gives 0x2000 + 0x80 + 0x2C
  // = 0x20AC. The stray 0xFF comes back as the low byte of 0xDCFF.
  const KeyCase cases[] = {
      {"nothing at all", "", {27}},
      {"a letter and a line feed", "F\n", {U'F', 13, 27}},
      {"CR LF is one Enter", "\r\n", {13, 27}},
      {"CR CR LF are two", "\r\r\n", {13, 13, 27}},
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
  EXPECT_EQ(platform::ReadStreamKey(ends[0]), 27u);
  EXPECT_EQ(platform::ReadStreamKey(ends[0]), 27u);
  close(ends[0]);
}

TEST(ReadStreamKey, AClosedDescriptorCountsAsTheEnd) {
  EXPECT_EQ(platform::ReadStreamKey(-1), 27u);
}

TEST(Console, MoveCursorAndCursorQueryStayQuietWithoutATerminal) {
  // On a terminal the queries could succeed, so the test only holds without one.
  if (platform::StdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal";
  int column = -1;
  int row = -1;
  EXPECT_FALSE(platform::QueryCursorPosition(column, row));
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
  int rows = -1;
  int columns = -1;
  EXPECT_FALSE(platform::StdoutTerminalSize(rows, columns));
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(columns, 0);
}

}  // namespace
