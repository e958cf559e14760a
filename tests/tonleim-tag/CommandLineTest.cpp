/*
 * Tests ParseCommandLine against a small table of option rules. It separates operands from options
 * given in any order and takes a value joined by "=" or from the next argument. It stops reading
 * options at "--", keeps every value of a repeatable option in order, and reports each misuse with
 * a message that names the option.
 */
#include "tonleim-tag/CommandLine.h"

#include <gtest/gtest.h>

namespace tagtool {
namespace {

// Each rule gives the long name and whether the option takes a value; a third field, set for
// "frame" in the repeatable test below, lets an option repeat. "help" and "json" are plain
// switches.
const std::vector<OptionRule> kOptions = {{"help"}, {"json"}, {"title", true}};

TEST(CommandLineTest, OptionsAndOperandsInAnyOrder) {
  const auto line = ParseCommandLine({"a.mp3", "--title", "T", "b.mp3", "--json"}, kOptions);
  EXPECT_FALSE(line.error);
  EXPECT_EQ(line.operands, (std::vector<std::string>{"a.mp3", "b.mp3"}));
  EXPECT_EQ(line.Value("title"), "T");
  EXPECT_TRUE(line.Has("json"));
  // order lists the options in the order they were given, not the order of the rules.
  EXPECT_EQ(line.order, (std::vector<std::string>{"title", "json"}));
}

TEST(CommandLineTest, ValueFormsAndTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::string title;
    std::vector<std::string> operands;
  };
  // A value joined by "=" is split at the first "=", so "--title=x=y" gives "x=y", and such a
  // value may look like an option. "-" counts as a value or an operand, and every argument after
  // "--" is an operand.
  const std::vector<Case> cases = {
      {{"--title=x=y", "f"}, "x=y", {"f"}},
      {{"--title=--json", "f"}, "--json", {"f"}},  // a value may look like an option
      {{"--title", "-", "f"}, "-", {"f"}},
      {{"--title=", "f"}, "", {"f"}},
      {{"--title", "t", "--", "--json", "-"}, "t", {"--json", "-"}},
  };
  for (const auto& c : cases) {
    const auto line = ParseCommandLine(c.arguments, kOptions);
    EXPECT_FALSE(line.error) << c.arguments.front();
    EXPECT_EQ(line.Value("title"), c.title) << c.arguments.front();
    EXPECT_EQ(line.operands, c.operands) << c.arguments.front();
  }
}

TEST(CommandLineTest, RepeatableOptionsKeepEveryValueInOrder) {
  const std::vector<OptionRule> options = {{"frame", true, true}, {"title", true}};
  // The values are kept whether they come from the next argument or after "=", even with an
  // operand between them.
  const auto line = ParseCommandLine({"--frame", "A=1", "f", "--frame=B=2"}, options);
  EXPECT_FALSE(line.error);
  EXPECT_EQ(line.All("frame"), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_TRUE(line.All("title").empty());
}

TEST(CommandLineTest, ShortHelpIsLongHelp) {
  EXPECT_TRUE(ParseCommandLine({"-h"}, kOptions).Has("help"));
}

TEST(CommandLineTest, ProblemsNameTheOption) {
  // A value given as a separate argument must not look like an option, so "--title --json" has
  // none. A switch given "=yes" is refused, and a non-repeatable option given twice is refused.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--title"}, "option '--title' needs a value"},
      {{"--title", "--json", "f"}, "option '--title' needs a value"},
      {{"--json=yes"}, "option '--json' takes no value"},
      {{"--title", "a", "--title", "b"}, "option '--title' given twice"},
  };
  for (const auto& [arguments, message] : cases) {
    const auto line = ParseCommandLine(arguments, kOptions);
    ASSERT_TRUE(line.error) << message;
    EXPECT_EQ(*line.error, message);
  }
}

}  // namespace
}  // namespace tagtool
