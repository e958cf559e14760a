/*
 * Tests TParamClass, which splits command-line items into file names and switches, and the helpers
 * that join the program's arguments with '|' and split them again. Items are written here in
 * UTF-8, converted to UTF-16, and read back through the 1-based Dateien and Parameter accessors.
 * Without a TSwitchSyntax every switch character starts a new switch. With one, a slash starts a
 * switch only where the program's own switches follow it. Tests that set the program arguments set
 * them back to empty when they end.
 */
#include "tonleim/VzParameter.h"

#include <gtest/gtest.h>

#include "services/Process.h"
#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace {

using Strings = std::vector<std::string>;

TStringArray U16(const Strings& items) {
  TStringArray out;
  for (const auto& item : items) out.push_back(platform::Utf8ToU16(item));
  return out;
}

Strings Utf8(const TStringArray& items) {
  Strings out;
  for (const auto& item : items) out.push_back(platform::U16ToUtf8(item));
  return out;
}

// TCharSet is set by character code, so this set holds only '/'.
TCharSet Slash() {
  TCharSet set;
  set.set('/');
  return set;
}

Strings Files(const TParamClass& params) {
  Strings out;
  // The accessors count from 1, which is why the loop runs up to and including the count.
  for (int i = 1; i <= params.DateienCount(); ++i) out.push_back(platform::U16ToUtf8(params.Dateien(i)));
  return out;
}

Strings Switches(const TParamClass& params) {
  Strings out;
  for (int i = 1; i <= params.ParameterCount(); ++i)
    out.push_back(platform::U16ToUtf8(params.Parameter(i)));
  return out;
}

struct SplitCase {
  const char* name;
  Strings items;
  Strings files;
  Strings switches;
};

// Everything from a switch character up to the next one, or to the item's end, is one switch, and
// blanks behind it are cut off. Only the second character is upper-cased. For example
// "x.mp3/v/l:liste" is cut into x.mp3, /v and /l:liste, which become /V and /L:liste. In the same
// way the path "c:/musik/x.mp3" falls apart into c:, /Musik and /X.mp3.
TEST(ParamClass, SplitsItemsIntoFileNamesAndSwitches) {
  const SplitCase cases[] = {
      {"names and a lower-case switch", {"out.mp3", "a.mp3", "/s"}, {"out.mp3", "a.mp3"}, {"/S"}},
      {"switches glued to a name", {"x.mp3/v/l:liste"}, {"x.mp3"}, {"/V", "/L:liste"}},
      {"blank between name and switch", {"mein lied.mp3 /s"}, {"mein lied.mp3"}, {"/S"}},
      {"slash alone", {"/"}, {}, {"/"}},
      {"blank and empty items", {"  ", "", "\t"}, {}, {}},
      {"forward slashes in a path", {"c:/musik/x.mp3"}, {"c:"}, {"/Musik", "/X.mp3"}},
      {"only the second character is upper-cased", {"/sort", "/lISTE"}, {}, {"/Sort", "/LISTE"}},
      {"umlaut as second character", {"/äb"}, {}, {"/Äb"}},
      {"blank behind a switch is trimmed", {"/v  /s"}, {}, {"/V", "/S"}},
      {"a blank switch character run", {"a.mp3 / b"}, {"a.mp3"}, {"/ b"}},
      // U+012F shares its low byte with "/": it is no switch character.
      {"characters above 255 never switch", {"a\xC4\xAF" "b"}, {"a\xC4\xAF" "b"}, {}},
  };
  for (const auto& c : cases) {
    // The third argument turns the upper-casing of switches on; the next test passes false.
    const TParamClass params(U16(c.items), Slash(), true);
    EXPECT_EQ(Files(params), c.files) << c.name;
    EXPECT_EQ(Switches(params), c.switches) << c.name;
  }
}

TEST(ParamClass, KeepsTheCaseOfSwitchesWhenUpperCasingIsOff) {
  const TParamClass params(U16({"a/v/l:x"}), Slash(), false);
  EXPECT_EQ(Files(params), Strings({"a"}));
  EXPECT_EQ(Switches(params), Strings({"/v", "/l:x"}));
}

TEST(ParamClass, SeveralSwitchCharacters) {
  TCharSet set;
  set.set('/');
  set.set('-');
  const TParamClass params(U16({"a-x/y"}), set, true);
  EXPECT_EQ(Files(params), Strings({"a"}));
  EXPECT_EQ(Switches(params), Strings({"-X", "/Y"}));
}

// Indexes start at 1. Index 0, negative indexes and indexes past the end give empty text instead
// of failing.
TEST(ParamClass, IndexesOutsideTheListGiveEmptyText) {
  const TParamClass params(U16({"a", "/s"}), Slash(), true);
  EXPECT_EQ(params.GetDateien(0), u"");
  EXPECT_EQ(params.GetDateien(1), u"a");
  EXPECT_EQ(params.GetDateien(2), u"");
  EXPECT_EQ(params.GetParameter(-1), u"");
  EXPECT_EQ(params.GetParameter(2), u"");
}

struct ArgumentCase {
  const char* name;
  Strings arguments;
  const char* joined;
  Strings files;
  Strings switches;
};

// With no items the class takes the program's arguments. Each argument is trimmed, blank ones are
// dropped, and the rest are joined with '|'; the joined text is then split at every '|', and empty
// fields are dropped. A lone "--" stops the joining, and every argument after it is a file name,
// left uncut. For example {"/s", "--", "/m/all.mp3", "/x|y.mp3", " ", "--"} joins to "/s" and
// gives the names /m/all.mp3, /x|y.mp3 and the second "--".
TEST(ParamClass, TakesTheProgramArgumentsWhenGivenNoItems) {
  const ArgumentCase cases[] = {
      {"none", {}, "", {}, {}},
      {"trimmed and joined", {" out.mp3 ", "a.mp3", "/s"}, "out.mp3|a.mp3|/s", {"out.mp3", "a.mp3"}, {"/S"}},
      {"blank arguments vanish", {"a", "  ", "b"}, "a|b", {"a", "b"}, {}},
      {"a blank last argument leaves a trailing bar", {"a", " "}, "a|", {"a"}, {}},
      {"a bar inside an argument splits it", {"a.mp3|b.mp3"}, "a.mp3|b.mp3", {"a.mp3", "b.mp3"}, {}},
      {"empty fields give nothing", {"|a||b|"}, "|a||b|", {"a", "b"}, {}},
      {"-- ends the switches", {"/s", "--", "/m/all.mp3", "/x|y.mp3", " ", "--"},
       "/s", {"/m/all.mp3", "/x|y.mp3", "--"}, {"/S"}},
      {"names before -- come first", {"out", "--", "/in.mp3"}, "out", {"out", "/in.mp3"}, {}},
      {"-- glued to something is no marker", {"a--", "/v--"}, "a--|/v--", {"a--"}, {"/V--"}},
  };
  for (const auto& c : cases) {
    // The program arguments are global, so they are reset after the loop to keep other tests
    // unaffected.
    services::SetProgramArguments(c.arguments);
    EXPECT_EQ(platform::U16ToUtf8(GetParameterString(u"")), c.joined) << c.name;
    const TParamClass params({}, Slash(), true);
    EXPECT_EQ(Files(params), c.files) << c.name;
    EXPECT_EQ(Switches(params), c.switches) << c.name;
  }
  services::SetProgramArguments(Strings{});
}

// The front end's switches: /V /S /H /? and /L with its name.
const TSwitchSyntax kToolSyntax{u"VSH?", u'L', {u"-h", u"--help", u"--version"}};

// With the syntax a slash is a cut only when what follows it consists of the program's switches.
// "/tmp/v/out.mp3" stays whole because /out.mp3 is no switch, while "/sort/v" ends in the known
// /v: it is cut there, and the "/sort" in front counts as a name. An item with a single leading
// slash and no other slash, such as "/x.mp3", stays one switch, and /L takes all the rest, slashes
// included.
TEST(ParamClassWithSyntax, CutsAtASlashOnlyWhereTheProgramsSwitchesBegin) {
  const SplitCase cases[] = {
      {"absolute paths and a switch", {"/music/alle.mp3", "/music/cd1/a.mp3", "/s"},
       {"/music/alle.mp3", "/music/cd1/a.mp3"}, {"/S"}},
      {"a relative path", {"cd1/*.mp3"}, {"cd1/*.mp3"}, {}},
      {"list file by an absolute name", {"out.mp3", "/l:/music/liste.txt"}, {"out.mp3"},
       {"/L:/music/liste.txt"}},
      {"a switch glued to a name", {"/tmp/x/out.mp3", "a.mp3/V"}, {"/tmp/x/out.mp3", "a.mp3"}, {"/V"}},
      {"switches glued to a name", {"x.mp3/v/l:liste"}, {"x.mp3"}, {"/V", "/L:liste"}},
      {"glued list switch with a path", {"a.mp3/L:b/c.txt"}, {"a.mp3"}, {"/L:b/c.txt"}},
      {"glued list switch without name", {"a.mp3/l"}, {"a.mp3"}, {"/L"}},
      {"chained switches", {"/v/s", "/v  /s"}, {}, {"/V", "/S", "/V", "/S"}},
      {"blank between name and switch", {"mein lied.mp3 /s"}, {"mein lied.mp3"}, {"/S"}},
      {"one-letter directory inside a path", {"/tmp/v/out.mp3", "/h/s/x"}, {"/tmp/v/out.mp3", "/h/s/x"}, {}},
      {"directory beginning with l", {"/lieder/a.mp3", "x/Lied.mp3"}, {"/lieder/a.mp3", "x/Lied.mp3"}, {}},
      {"a lone slash item stays one switch", {"/sort", "/Lliste", "/L:", "/", "/x.mp3"}, {},
       {"/Sort", "/Lliste", "/L:", "/", "/X.mp3"}},
      {"whole words as typed", {"-h", " --help ", "--version"}, {}, {"-h", "--help", "--version"}},
      {"whole words only as whole items", {"a--help", "-hx"}, {"a--help", "-hx"}, {}},
      {"drive and forward slashes", {"c:/musik/x.mp3"}, {"c:/musik/x.mp3"}, {}},
      // Where a path and switches cannot be told apart.
      {"last part a switch letter", {"musik/s", "cd/?"}, {"musik", "cd"}, {"/S", "/?"}},
      {"unknown switch glued to something", {"a.mp3/sort", "/sort/v"}, {"a.mp3/sort", "/sort"}, {"/V"}},
      {"list name takes the rest", {"/l:liste/v"}, {}, {"/L:liste/v"}},
  };
  for (const auto& c : cases) {
    // The syntax is passed as a pointer and is only read; kToolSyntax is a global constant, so it
    // outlives every params object.
    const TParamClass params(U16(c.items), Slash(), true, &kToolSyntax);
    EXPECT_EQ(Files(params), c.files) << c.name;
    EXPECT_EQ(Switches(params), c.switches) << c.name;
  }
}

// Before "--", 'a|b/v' is split at the bar and at the glued /v. After it nothing is split, so
// "--help", "/s" and "x.mp3/v" are names.
TEST(ParamClassWithSyntax, ProgramArgumentsStillEndAtDoubleDash) {
  services::SetProgramArguments(Strings{"/music/out.mp3", "a|b/v", "--", "--help", "/s", "x.mp3/v"});
  const TParamClass params({}, Slash(), true, &kToolSyntax);
  EXPECT_EQ(Files(params), Strings({"/music/out.mp3", "a", "b", "--help", "/s", "x.mp3/v"}));
  EXPECT_EQ(Switches(params), Strings({"/V"}));
  services::SetProgramArguments(Strings{});
}

// A text that is given replaces the arguments; splitting it drops the empty fields between and
// after the bars.
TEST(SplitParameterString, SplitsAGivenTextInsteadOfTheArguments) {
  services::SetProgramArguments(Strings{"ignored"});
  EXPECT_EQ(GetParameterString(u"x|y"), u"x|y");
  EXPECT_EQ(Utf8(SplitParameterString(u"x||y|")), Strings({"x", "y"}));
  services::SetProgramArguments(Strings{});
}

// The characters cut off are the blank and every control character below it, such as U+0001 and
// U+001F, at both ends.
TEST(TrimBlanks, RemovesBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(TrimBlanks(u" \t\x01 a b \r\n"), u"a b");
  EXPECT_EQ(TrimBlanks(u" \x1F "), u"");
  EXPECT_EQ(TrimBlanks(u"\u00A0a"), u"\u00A0a");  // above the blank: kept
}

}  // namespace
