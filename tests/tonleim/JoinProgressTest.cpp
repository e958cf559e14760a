// The progress line of a join: where it shows, how it reads, and that the
// screen ends exactly as without it; through a pipe nothing of it is
// written at all.
#include "tonleim/JoinProgress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"
#include "tonleim/VzKonsole.h"

using namespace tagwerk;

namespace {

using test_util::ScriptedConsole;

// What a terminal shows after the bytes: CR to the row's start, LF to the
// next row, backspace one column back, anything else over what stood there.
std::string Screen(const std::string& bytes) {
  std::vector<std::u16string> rows(1);
  size_t column = 0;
  for (const char16_t c : platform::Utf8ToU16(bytes)) {
    std::u16string& row = rows.back();
    if (c == u'\r') {
      column = 0;
    } else if (c == u'\n') {
      rows.emplace_back();
    } else if (c == u'\b') {
      if (column > 0) --column;
    } else {
      if (row.size() <= column) row.resize(column + 1, u' ');
      row[column++] = c;
    }
    if (c == u'\n') column = 0;
  }
  std::string screen;
  for (auto& row : rows) {
    while (!row.empty() && row.back() == u' ') row.pop_back();
    screen += platform::U16ToUtf8(row) + "\n";
  }
  return screen;
}

const std::u16string kLine = u"Erstelle Outdatei \"buch.mp3\" ...";

struct FakeClock {
  int64_t now = 0;
  TMillisecondClock Clock() {
    return [this] { return now; };
  }
};

TEST(JoinProgress, ShowsAfterASecondAtMostFourTimesASecondAndEndsAsWithoutIt) {
  ScriptedConsole console;
  FakeClock clock;
  WriteText(kLine);
  {
    TJoinProgress progress(kLine, 100'000'000, 80, clock.Clock());
    const struct Step {
      int64_t at;
      int64_t bytes;
      const char* suffix;  // what stands behind the line now
    } steps[] = {
        {500, 10'000'000, ""},                                   // not yet a second
        {1000, 10'000'000, " 20 % (20,0 MB/s, noch 0:04)"},
        {1100, 5'000'000, " 20 % (20,0 MB/s, noch 0:04)"},       // too soon
        {1250, 5'000'000, " 30 % (24,0 MB/s, noch 0:03)"},
        {61000, 69'000'000, " 99 % (1,6 MB/s, noch 0:01)"},  // never 100 % before the end
    };
    for (const auto& step : steps) {
      clock.now = step.at;
      progress.Advance(step.bytes);
      EXPECT_EQ(Screen(console.Output()), platform::U16ToUtf8(kLine) + step.suffix + "\n") << step.at;
    }
    WriteLine(u"OK.");
  }
  EXPECT_EQ(Screen(console.Output()), platform::U16ToUtf8(kLine) + "OK.\n\n");
  EXPECT_NE(console.Output().find('\b'), std::string::npos);
}

TEST(JoinProgress, NeverReachesTheTerminalsLastColumn) {
  struct Case {
    const char* name;
    std::u16string line;
    int width;
    std::string suffix;
  } const cases[] = {
      {"cut to the width", kLine, 40, " 50 % ("},
      {"a line that wrapped", std::u16string(85, u'x'), 80, " 50 % (1,0 MB/s, noch 0:01)"},
      {"a line that fills its last row", std::u16string(80, u'x'), 80, ""},
      {"no terminal", kLine, 0, ""},
  };
  for (const auto& c : cases) {
    ScriptedConsole console;
    FakeClock clock;
    {
      TJoinProgress progress(c.line, 2'000'000, c.width, clock.Clock());
      clock.now = 1000;
      progress.Advance(1'000'000);
      EXPECT_EQ(Screen(console.Output()), c.suffix + "\n") << c.name;
      if (c.width == 0) {
        EXPECT_EQ(console.Output(), "") << c.name;
      }
    }
    EXPECT_EQ(Screen(console.Output()), "\n") << c.name;
  }
}

TEST(JoinProgress, TheCopyLoopsReportToTheProgressThatLives) {
  ScriptedConsole console;
  FakeClock clock;
  {
    TJoinProgress progress(u"", 1000, 80, clock.Clock());
    clock.now = 2000;
    ReportJoinedBytes(500);
    EXPECT_EQ(Screen(console.Output()), " 50 % (0,0 MB/s, noch 0:02)\n");
  }
  ReportJoinedBytes(500);  // nobody listens: nothing happens
  EXPECT_EQ(Screen(console.Output()), "\n");
}

// The program on a pseudo terminal: the screen ends as the bytes through a
// pipe show it.
std::string RunOnTerminal(const std::string& directory, const std::vector<std::string>& arguments) {
  int master = -1;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 100;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    std::string binary = TONLEIM_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    out.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  return out;
}

TEST(JoinProgress, OnATerminalTheScreenEndsAsThroughAPipe) {
  test_util::TempDir dir;
  test_util::WriteFile(dir.Path("a.mp3"), test_util::CbrFrames(200, 'a'));
  test_util::WriteFile(dir.Path("b.mp3"), test_util::CbrFrames(300, 'b'));
  const auto piped = test_util::RunTool(dir.Root(), {"pipe.mp3", "a.mp3", "b.mp3"}, "");
  ASSERT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out.find('\b'), std::string::npos);
  std::string expected = Screen(piped.out);
  const std::string terminal = Screen(RunOnTerminal(dir.Root(), {"tty.mp3", "a.mp3", "b.mp3"}));
  for (size_t at = expected.find("pipe.mp3"); at != std::string::npos; at = expected.find("pipe.mp3", at))
    expected.replace(at, 8, "tty.mp3");
  EXPECT_EQ(terminal, expected);
  EXPECT_EQ(test_util::ReadFile(dir.Path("tty.mp3")), test_util::ReadFile(dir.Path("pipe.mp3")));
}

}  // namespace
