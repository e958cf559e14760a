#include <gtest/gtest.h>

#include "ExpectedHelp.h"
#include "tonleim/Tonleim.h"
#include "services/Process.h"
#include "tagwerk/platform/Text.h"
#include "tonleim/VzKonsole.h"
#include "test_util/ScriptedConsole.h"

using namespace tagwerk;

namespace {

using test_util::ScriptedConsole;

struct PagingCase {
  int16_t height;  // 0: no console window
  std::set<int> pausesBefore;
};

TEST(ShowHelp, PausesWhenTheNextTextWouldReachTheLastTwoRows) {
  const PagingCase cases[] = {
      {0, {}},
      {25, {13}},
      {26, {13}},
      {27, {14}},
      {36, {20}},
      {37, {21}},
      {38, {22}},
      {39, {}},
      {24, {12}},
      {10, {3, 7, 10, 14, 18}},
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
  };
  const std::string program = platform::U16ToUtf8(services::ProgramFileName());
  for (const auto& c : cases) {
    ScriptedConsole console("abcdefghijklmnopqrstuvwxyz");
    if (c.height > 0) console.UseConsoleWindow(c.height);
    ShowHelp(false);
    EXPECT_EQ(console.Output(), expected::Help(program, c.pausesBefore)) << "height " << c.height;
    EXPECT_EQ(console.KeyReads(), static_cast<int>(c.pausesBefore.size())) << "height " << c.height;
  }
}

TEST(ShowHelp, CountsAfreshEachTimeItIsShown) {
  ScriptedConsole console;
  console.UseConsoleWindow(25);
  ShowHelp(false);
  console.ClearOutput();
  ShowHelp(true);
  EXPECT_EQ(console.Output(), "<beep>" + expected::Help(platform::U16ToUtf8(services::ProgramFileName()), {13}));
}

TEST(HelpLine, CountsEveryCrLfAsALine) {
  ScriptedConsole console;
  console.UseConsoleWindow(9);  // pause when the counter reaches 7
  ShowHelp(false);              // leaves the counter at 6 behind text 22
  console.ClearOutput();
  HelpLine(u"a\r\nb\r\nc\r\nd");        // 10: pause, the counter starts again at 4
  HelpLine(u"e\r\nf");                // 6: no pause
  HelpLine(u"g");                     // 7: pause, then 1
  HelpLine(u"x");                     // 2: no pause
  const std::string pause = "Taste drücken zum Fortsetzen...\r\n";
  EXPECT_EQ(console.Output(), pause + "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n" + pause + "g\r\nx\r\n");
}

// A line wider than the window takes as many rows as it wraps into.
TEST(HelpLine, CountsTheRowsOfALineThatWraps) {
  ScriptedConsole console;
  console.UseConsoleWindow(9);  // pause when the counter reaches 7
  const int16_t savedWidth = WindowWidth;
  WindowWidth = 10;
  ShowHelp(false);
  console.ClearOutput();
  HelpLine(u"1\r\n2\r\n3\r\n4\r\n5\r\n6");             // whatever came before: a pause, then 6
  HelpLine(u"x");                                 // a pause, then 1
  HelpLine(std::u16string(20, u'a'));             // 2 rows: 3
  HelpLine(std::u16string(21, u'b') + u"\r\nc");  // 3 rows and 1: 7, a pause, then 4
  HelpLine(u"d");                                 // 5
  WindowWidth = savedWidth;
  const std::string pause = "Taste drücken zum Fortsetzen...\r\n";
  EXPECT_EQ(console.Output(), pause + "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n" + pause + "x\r\n" +
                                  std::string(20, 'a') + "\r\n" + pause + std::string(21, 'b') +
                                  "\r\nc\r\nd\r\n");
}

// Within 79 columns, so that no text of the help wraps on a usual terminal;
// only the input line is wider, as it always was.
TEST(ShowHelp, EveryNewLineFitsInto79Columns) {
  ScriptedConsole console;
  ShowHelp(false);
  const std::u16string text = platform::Utf8ToU16(console.Output());
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(u"\r\n", start);
    const std::u16string line = text.substr(start, end - start);
    if (line.rfind(u"Indatei     =", 0) != 0 && line.rfind(u"Beispiel", 0) != 0) {
      EXPECT_LE(line.size(), 79u) << platform::U16ToUtf8(line);
    }
    start = end + 2;
  }
}

}  // namespace
