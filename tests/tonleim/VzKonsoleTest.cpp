/*
 * Tests the console layer: UTF-8 text with CR LF line ends, cursor queries and moves, the
 * key-driven letter choice, the banner and the sound hooks. Each test makes a ScriptedConsole that
 * supplies the keys and records what is written, and in that record a cursor move appears as
 * <@x,y>. After UseConsoleWindow the cursor stands at column 10, row 5, so the choice tests can
 * show where each echo is put back. The sound test installs a recording player and removes it
 * again by passing nullptr.
 */
#include "tonleim/VzKonsole.h"

#include <gtest/gtest.h>

#include "services/Process.h"
#include "tagwerk/platform/Text.h"
#include "tonleim/VzSound.h"
#include "test_util/ScriptedConsole.h"

using namespace tagwerk;

namespace {

using test_util::Lines;
using test_util::ScriptedConsole;

TEST(Konsole, WritesUtf8AndEndsLinesWithCrLf) {
  ScriptedConsole console;
  WriteText(u"Grüße ");
  WriteLine(u"ß€");
  // Without text, WriteLine writes only the line end, which gives the second CR LF.
  WriteLine();
  EXPECT_EQ(console.Output(), "Grüße ß€\r\n\r\n");
}

TEST(Konsole, CursorFunctionsDoNothingWithoutAConsoleWindow) {
  ScriptedConsole console;
  // The flag is set after the console is made; from then on the cursor queries give 0 and GotoXY
  // writes nothing at all.
  NoConsoleWindow = true;
  EXPECT_EQ(CursorX(), 0);
  EXPECT_EQ(CursorY(), 0);
  GotoXY(3, 4);
  EXPECT_EQ(console.Output(), "");
}

TEST(Konsole, GotoXYIgnoresPositionsOutsideTheBuffer) {
  ScriptedConsole console;
  // Coordinates start at 1, so a 0 in either position is outside the buffer: only the move to 3,4
  // is recorded.
  console.UseConsoleWindow(25);
  EXPECT_EQ(CursorX(), 10);
  EXPECT_EQ(CursorY(), 5);
  GotoXY(0, 4);
  GotoXY(3, 0);
  GotoXY(3, 4);
  EXPECT_EQ(console.Output(), "<@3,4>");
}

struct ChoiceCase {
  const char* name;
  const char* keys;
  char16_t answer;
  const char* shown;  // on a console window at column 10, row 5
};

// The arguments are the allowed letters, the character shown first and the answer for cancelling.
// On a window each echo is followed by a move back to 10,5, so the next letter overwrites it. For
// example "afl\r" shows A, F and L in turn, and Enter returns the L on display.
TEST(AskChoice, ReturnsTheLetterShownWhenEnterComesAndEscapeCancels) {
  const ChoiceCase cases[] = {
      {"letters one after another", "afl\r", u'L', " <@10,5>A<@10,5>F<@10,5>L<@10,5>"},
      {"enter before any letter is ignored", "\r\rf\r", u'F', " <@10,5>F<@10,5>"},
      {"escape after a letter cancels", "f\x1b", 27, " <@10,5>F<@10,5>"},
      {"keys outside the allowed letters change nothing", "x9\b-\rA\r", u'A', " <@10,5>A<@10,5>"},
      {"upper-case keys count too", "L\r", u'L', " <@10,5>L<@10,5>"},
      {"F then L leaves L", "fl\r", u'L', " <@10,5>F<@10,5>L<@10,5>"},
      {"end of the keys is escape", "a", 27, " <@10,5>A<@10,5>"},
  };
  for (const auto& c : cases) {
    ScriptedConsole console(c.keys);
    console.UseConsoleWindow(25);
    // 27 is the code that Escape gives, and it is also what the end of the keys gives.
    EXPECT_EQ(AskChoice(u"afl", u' ', 27), c.answer) << c.name;
    EXPECT_EQ(console.Output(), c.shown) << c.name;
  }
}

// Without a window there are no moves, so the echoes pile up: the blank, then A, then F. The first
// CR is ignored because no letter is shown yet.
TEST(AskChoice, WithoutAConsoleWindowTheChoicesFollowEachOther) {
  ScriptedConsole console("\raf\r");
  EXPECT_EQ(AskChoice(u"afl", u' ', 27), u'F');
  EXPECT_EQ(console.Output(), " AF");
}

// The initial 'j' is one of the allowed letters, so it is shown in place of a blank, and Enter
// alone returns it upper-cased.
TEST(AskChoice, AnInitialLetterThatIsAllowedIsTheDefault) {
  ScriptedConsole console("\r");
  EXPECT_EQ(AskChoice(u"jn", u'j', u'x'), u'J');
  EXPECT_EQ(console.Output(), "J");
}

TEST(AskChoice, TheCancelAnswerComesBackUpperCased) {
  ScriptedConsole console("n\x1b");
  EXPECT_EQ(AskChoice(u"jn", u' ', u'a'), u'A');
}

// The two keys after the first Enter stay unread, so a later wait for a key gets them.
TEST(AskChoice, StopsReadingAtTheAnswer) {
  ScriptedConsole console("f\rl\r");
  EXPECT_EQ(AskChoice(u"afl", u' ', 27), u'F');
  EXPECT_EQ(console.KeysLeft(), 2u);
}

TEST(Banner, NamesProgramVersionBuildAndContact) {
  ScriptedConsole console;
  ShowBanner(u"2008-2020", u"V1.14");
  const std::string program = platform::U16ToUtf8(services::ProgramFileName());
  // The tag is narrowed one code unit at a time, which gives the right text only because the tag
  // is plain letters and digits, as the next test checks.
  const std::string tag(BuildTag().begin(), BuildTag().end());
  EXPECT_EQ(console.Output(),
            Lines({program + " V1.14 (" + tag + ")",
                   "    Copyright (c) Tonleim-Team, Tonleim 2008-2020",
                   "    E-Mail: tonleim@example.org, Internet: https://tonleim.example.org"}));
}

// Three letters name the compiler. Under GCC the last two characters are the tens and units digits
// of the major version, so GCC 13 gives (13/10)%10 = 1 and 13%10 = 3, that is "GCC13".
TEST(Banner, BuildTagIsFiveCharactersNamingTheCompiler) {
  const std::u16string& tag = BuildTag();
  ASSERT_EQ(tag.size(), 5u);
#if defined(__clang__)
  EXPECT_EQ(tag.substr(0, 3), u"CLG");
#elif defined(__GNUC__)
  EXPECT_EQ(tag.substr(0, 3), u"GCC");
  EXPECT_EQ(tag[3] - u'0', (__GNUC__ / 10) % 10);
  EXPECT_EQ(tag[4] - u'0', __GNUC__ % 10);
#endif
}

TEST(Sound, BeepAlwaysSucceedsAndTheQuestionSoundReportsWhetherItStarted) {
  std::vector<TSystemSound> played;
  // The player records each sound it is asked for and reports failure every time.
  SetSoundPlayer([&](TSystemSound sound) {
    played.push_back(sound);
    return false;
  });
  // Beep gives true although the player failed, while PlayQuestionSound passes the failure on.
  EXPECT_TRUE(Beep());
  EXPECT_FALSE(PlayQuestionSound());
  // Resetting the player matters because the lambda captures a vector that ends with this test.
  SetSoundPlayer(nullptr);
  EXPECT_EQ(played, (std::vector<TSystemSound>{TSystemSound::ssBeep, TSystemSound::ssQuestion}));
}

}  // namespace
