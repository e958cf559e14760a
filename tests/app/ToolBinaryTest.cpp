// The built tool run as a user runs it, with standard input from a file:
// exact bytes on standard output, nothing on standard error, exit code 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "ExpectedHelp.h"
#include "platform/Text.h"
#include "support/VzKonsole.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"

namespace {

using test_util::RunTool;

// The first line carries the build tag, converted from UTF-16 to UTF-8, and a blank line stands
// before and after the banner.
std::string Banner() {
  std::string first = "tonleim V1.14 (";
  first += platform::U16ToUtf8(BuildTag());
  first += ")";
  return test_util::Lines({"", first, "    Copyright (c) Tonleim-Team, Tonleim 2008-2020",
                           "    E-Mail: tonleim@example.org, Internet: https://tonleim.example.org", ""});
}

// The question ends without a line break: the tool's echo of the answer, or a blank when the input
// runs out, follows on the same line, as in " F\r\n" below.
const std::string kQuestion =
    "Die Outdatei \"out.mp3\" ist bereits vorhanden!\r\n"
    "(L)öschen und fortfahren; (F)ortfahren und anhängen; (A)bbrechen? ";

class Tool : public ::testing::Test {
 protected:
  void Touch(const std::string& name, const std::string& bytes = "x") {
    test_util::WriteFile(dir_.Path(name), bytes);
  }
  // Every run in this fixture must end with exit code 0, leave standard error empty and put no BEL
  // character on standard output.
  test_util::ToolResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    auto result = RunTool(dir_.Root(), arguments, input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find('\a'), std::string::npos) << "a beep on standard output";
    return result;
  }
  test_util::TempDir dir_;
};

TEST_F(Tool, WithoutArgumentsShowsBannerHelpAndTheMessage) {
  const auto result = Run({});
  EXPECT_EQ(result.out, Banner() + expected::Help("tonleim") + "Es wurde keine Outdatei angegeben!\r\n");
}

TEST_F(Tool, HelpSwitchShowsTheHelpOnly) {
  EXPECT_EQ(Run({"/?"}).out, Banner() + expected::Help("tonleim"));
}

TEST_F(Tool, AnExistingOutputWithNoAnswerIsLeftAlone) {
  Touch("out.mp3", "old");
  Touch("a.mp3");
  // With no input the answer is a blank followed by the cancel message, and out.mp3 keeps its old
  // content.
  EXPECT_EQ(Run({"out", "a.mp3"}).out,
            Banner() + kQuestion + " \r\nEs wurde durch den Benutzer abgebrochen!\r\n");
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), "old");
}

TEST_F(Tool, APipedAnswerIsTaken) {
  Touch("out.mp3", "old");
  Touch("a.mp3");
  const std::string answered = Banner() + kQuestion + " F\r\n";
  // Only the start is compared, up to the echoed answer; what the tool prints after that is not
  // part of this check.
  EXPECT_EQ(Run({"out", "a.mp3"}, "F\n").out.substr(0, answered.size()), answered);

  // The lowercase answer "l" is echoed as "L", and the output file is deleted before the run goes
  // on.
  const std::string deleted = Banner() + kQuestion + " L\r\nDie Outdatei \"out.mp3\" wurde gelöscht!\r\n";
  EXPECT_EQ(Run({"out", "a.mp3"}, "l\r\n").out.substr(0, deleted.size()), deleted);
}

struct KeyCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string afterQuestion;
};

TEST_F(Tool, EveryWaitForAKeyTakesOneCharacterOfTheInput) {
  Touch("a.mp3");
  // The missing-input message shows the directory fully resolved, so the temporary path is made
  // canonical as well; "nix" shows up there as "nix.mp3".
  const std::string directory = std::filesystem::canonical(dir_.Root()).string();
  const auto missing = [&](const std::string& name) {
    return "Die Indatei \"" + directory + "/" + name + "\" existiert nicht, (Taste)...\r\n";
  };
  const std::string cancelled = " \r\nEs wurde durch den Benutzer abgebrochen!\r\n";
  const KeyCase cases[] = {
      // "x" answers the missing input; CR and LF are two Enters, which the
      // question ignores without a letter; then the input ends.
      {"a letter, then CR LF", {"out", "nix", "a.mp3"}, "x\r\n", missing("nix.mp3") + kQuestion + cancelled},
      // CR and LF answer one missing input each; F and Enter the question.
      {"CR and LF are one key each", {"out", "nix", "nix2", "a.mp3"}, "\r\nF\n",
       missing("nix.mp3") + missing("nix2.mp3") + kQuestion + " F\r\n"},
      {"letters answer the waits", {"out", "nix", "a.mp3"}, "lF\r",
       missing("nix.mp3") + kQuestion + " F\r\n"},
  };
  for (const auto& c : cases) {
    // The file is written again before each case, so every run meets the question with the same
    // existing "old" output.
    Touch("out.mp3", "old");
    const std::string out = Run(c.arguments, c.input).out;
    const std::string expected = Banner() + c.afterQuestion;
    // The case name labels a failing comparison, so it is clear which input went wrong.
    EXPECT_EQ(out.substr(0, expected.size()), expected) << c.name;
  }
}

// After "--" the absolute path, which begins with '/' like a switch, counts as the output name;
// with no inputs left the tool shows the help and the "no input files" message.
TEST_F(Tool, NamesAfterDoubleDashAreNoSwitches) {
  Touch("out.mp3");
  EXPECT_EQ(Run({"--", dir_.Path("out.mp3")}).out,
            Banner() + expected::Help("tonleim") + "Es wurden keine Indateien angegeben!\r\n");
}

TEST_F(Tool, AnOutputThatCannotBeWrittenStillEndsWithExitCodeZero) {
  // RunTool is called directly so it can be handed /dev/full, a device on which every write fails;
  // the tool must still exit with 0 and write nothing to standard error.
  const auto result = RunTool(dir_.Root(), {}, "", "/dev/full");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
