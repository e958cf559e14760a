#include <gtest/gtest.h>

#include "ExpectedHelp.h"
#include "tonleim/Tonleim.h"
#include "services/Process.h"
#include "tagwerk/platform/Text.h"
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
      {26, {14}},
      {27, {15}},
      {28, {16}},
      {30, {18}},
      {31, {}},
      {24, {12}},
      {10, {3, 7, 11, 17}},
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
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
  ShowHelp(false);              // leaves the counter at 4 behind text 18
  console.ClearOutput();
  HelpLine(u"x");                     // 3: no pause
  HelpLine(u"a\r\nb\r\nc\r\nd");        // 7: pause, the counter starts again at 4
  HelpLine(u"e\r\nf");                // 6: no pause
  HelpLine(u"g");                     // 7: pause
  const std::string pause = "Taste drücken zum Fortsetzen...\r\n";
  EXPECT_EQ(console.Output(), "x\r\n" + pause + "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n" + pause + "g\r\n");
}

}  // namespace
