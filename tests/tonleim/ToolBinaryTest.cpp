// The built tool run as a user runs it, with standard input from a file:
// exact bytes on standard output, nothing on standard error, and the exit
// status a script can rely on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ExpectedHelp.h"
#include "tagwerk/platform/Text.h"
#include "tonleim/VzKonsole.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::RunTool;

// The program's file name as the banner and the help show it.
#ifdef _WIN32
const std::string kProgram = "tonleim.exe";
// The separator the tool prints between directory and name; it builds the expected paths in the
// missing-input message and in the unopenable-output case.
const std::string kSeparator = "\\";
#else
const std::string kProgram = "tonleim";
const std::string kSeparator = "/";
#endif

std::string Banner() {
  std::string first = kProgram + " V1.14 (";
  // BuildTag is UTF-16, so it is converted before it joins the narrow strings that RunTool
  // captures.
  first += platform::U16ToUtf8(BuildTag());
  first += ")";
  // The empty first and last parts stand for the blank lines around the banner text.
  return test_util::Lines({"", first, "    Copyright (c) Tonleim-Team, Tonleim 2008-2020",
                           "    E-Mail: tonleim@example.org, Internet: https://tonleim.example.org", ""});
}

// The prompt ends in a blank with no line break. After it the tool shows the blank of the choice
// and then the letter taken, which is why expectations add " F\r\n", or " \r\n" when the input
// ends with no letter.
const std::string kQuestion =
    "Die Outdatei \"out.mp3\" ist bereits vorhanden!\r\n"
    "(L)öschen und fortfahren; (F)ortfahren und anhängen; (A)bbrechen? ";

// Each test gets a fresh temporary directory, which is the working directory of every Run.
class Tool : public ::testing::Test {
 protected:
  // The one-byte default is enough where a test needs only the file to exist.
  void Touch(const std::string& name, const std::string& bytes = "x") {
    test_util::WriteFile(dir_.Path(name), bytes);
  }
  // Checks what every run must meet: the expected exit status, empty standard error and no alert
  // character anywhere on standard output. It returns the result so that the test can compare the
  // output.
  test_util::ToolResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                            int exitStatus = 0) {
    auto result = RunTool(dir_.Root(), arguments, input);
    EXPECT_EQ(result.exitCode, exitStatus);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find('\a'), std::string::npos) << "a beep on standard output";
    return result;
  }
  test_util::TempDir dir_;
};

TEST_F(Tool, WithoutArgumentsShowsBannerHelpAndTheMessage) {
  // Exit 2 is the status for nothing joined; the missing-output message follows the full help.
  const auto result = Run({}, "", 2);
  EXPECT_EQ(result.out, Banner() + expected::Help(kProgram) + "Es wurde keine Outdatei angegeben!\r\n");
}

TEST_F(Tool, HelpSwitchShowsTheHelpOnly) {
  // /? exits 0 and prints nothing after the help.
  EXPECT_EQ(Run({"/?"}).out, Banner() + expected::Help(kProgram));
}

TEST_F(Tool, AnExistingOutputWithNoAnswerIsLeftAlone) {
  Touch("out.mp3", "old");
  Touch("a.mp3");
  // Empty standard input answers the question like a cancel: only the blank is echoed, and the run
  // exits 2.
  EXPECT_EQ(Run({"out", "a.mp3"}, "", 2).out,
            Banner() + kQuestion + " \r\nEs wurde durch den Benutzer abgebrochen!\r\n");
  // The output keeps its three bytes, so cancelling neither truncated it nor removed it.
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), "old");
}

TEST_F(Tool, APipedAnswerIsTaken) {
  Touch("out.mp3", "old");
  Touch("a.mp3");
  const std::string answered = Banner() + kQuestion + " F\r\n";
  // Answers taken from the pipe are echoed upper-cased. Only the prefix is compared, because the
  // join messages after it aren't under test here.
  EXPECT_EQ(Run({"out", "a.mp3"}, "F\n").out.substr(0, answered.size()), answered);

  const std::string deleted = Banner() + kQuestion + " L\r\nDie Outdatei \"out.mp3\" wurde gelöscht!\r\n";
  // A lower-case 'l' with CR LF deletes the old output before the join and is echoed as L.
  EXPECT_EQ(Run({"out", "a.mp3"}, "l\r\n").out.substr(0, deleted.size()), deleted);
}

// One run of the key test: the bytes on standard input, the output expected after the banner, and
// the exit status.
struct KeyCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string afterQuestion;
  int exitStatus;
};

TEST_F(Tool, EveryWaitForAKeyTakesOneCharacterOfTheInput) {
  Touch("a.mp3");
  // canonical resolves symbolic links, so the expectation holds even when the temporary directory
  // lies behind a link.
  const std::string directory = std::filesystem::canonical(dir_.Root()).string();
  // Callers pass the name with .mp3 already added, as the tool shows the argument "nix" as
  // nix.mp3.
  const auto missing = [&](const std::string& name) {
    return "Die Indatei \"" + directory + kSeparator + name + "\" existiert nicht, (Taste)...\r\n";
  };
  const std::string cancelled = " \r\nEs wurde durch den Benutzer abgebrochen!\r\n";
  // In the third case the 'l' is used up by the wait after the missing input, so the question sees
  // F. If the wait took no key, the answer would be L and the old output would be deleted. The
  // last two cases exit 1 because an input was left out.
  const KeyCase cases[] = {
      // "x" answers the missing input; CR and LF are two Enters, which the
      // question ignores without a letter; then the input ends.
      {"a letter, then CR LF", {"out", "nix", "a.mp3"}, "x\r\n", missing("nix.mp3") + kQuestion + cancelled, 2},
      // CR and LF answer one missing input each; F and Enter the question.
      {"CR and LF are one key each", {"out", "nix", "nix2", "a.mp3"}, "\r\nF\n",
       missing("nix.mp3") + missing("nix2.mp3") + kQuestion + " F\r\n", 1},
      {"letters answer the waits", {"out", "nix", "a.mp3"}, "lF\r",
       missing("nix.mp3") + kQuestion + " F\r\n", 1},
  };
  for (const auto& c : cases) {
    // Every case needs an existing output so that the question is asked, and recreating it gives
    // each case the same starting file.
    Touch("out.mp3", "old");
    const std::string out = Run(c.arguments, c.input, c.exitStatus).out;
    const std::string expected = Banner() + c.afterQuestion;
    // Only the part up to the answer is compared; what follows depends on the join.
    EXPECT_EQ(out.substr(0, expected.size()), expected) << c.name;
  }
}

TEST_F(Tool, NamesAfterDoubleDashAreNoSwitches) {
  // After "--" the absolute path that starts with '/' is the output name, not a switch. No input
  // is left, so the help and the message follow, with exit 2.
  Touch("out.mp3");
  EXPECT_EQ(Run({"--", dir_.Path("out.mp3")}, "", 2).out,
            Banner() + expected::Help(kProgram) + "Es wurden keine Indateien angegeben!\r\n");
}

TEST_F(Tool, GnuHelpAndVersionForms) {
  // -h and --help show the same as /?, even behind file names, --version shows only the banner,
  // and all of them exit 0.
  const std::string help = Banner() + expected::Help(kProgram);
  EXPECT_EQ(Run({"-h"}).out, help);
  EXPECT_EQ(Run({"out.mp3", "a.mp3", "--help"}).out, help);
  EXPECT_EQ(Run({"--version"}).out, Banner());
}

// shown is searched for anywhere in the output; outputExists makes the case start with an existing
// out.mp3, so that the question comes.
struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string keys;
  int exitStatus;
  std::string shown;  // what the run shows at its end
  bool outputExists = false;
};

// What a script sees: 0 all done, 1 some inputs left out, 2 nothing joined.
TEST_F(Tool, EachOutcomeHasItsExitStatus) {
  // 4 * kCbr128Length bytes of the 128 kbit/s stream, used as joinable audio for the inputs and
  // for the outputs that exist beforehand.
  const std::string audio = test_util::Cbr128Stream("", 4 * test_util::kCbr128Length);
  // Only the common start of the success message is matched; the word after it differs, as with
  // "verändert" in the Windows tests.
  const std::string closing = "Die Outdatei \"out.mp3\" wurde erfolgreich ";
  // The pattern *.mp3 also matches out.mp3 itself, which must not be taken as an input; F answers
  // the question about it. "One input missing" gets 1 because a.mp3 is still joined, and its Enter
  // answers the wait. "Every input missing" gets 2 because nothing is left to join.
  const ExitCase cases[] = {
      {"help", {"/?"}, "", 0, "Zeigt diese Hilfe."},
      {"version", {"--version"}, "", 0, ""},
      {"every input joined", {"out", "a.mp3", "b.mp3"}, "", 0, closing},
      {"an input of tags only counts as joined", {"out", "a.mp3", "tags.mp3"}, "", 0, closing},
      {"the output matched by a pattern is no input", {"out", "*.mp3"}, "F\n", 0, closing, true},
      {"one input missing", {"out", "a.mp3", "nix.mp3"}, "\n", 1, closing},
      {"every input missing", {"out", "nix.mp3"}, "\n", 2, "Es wurden keine Indateien angegeben!\r\n"},
      {"a bad command line", {"out", "a.mp3", "/X"}, "", 2, "Der Parameter \"/X\" existiert nicht!\r\n"},
      {"no inputs", {"out"}, "", 2, "Es wurden keine Indateien angegeben!\r\n"},
      {"cancelled at the question", {"old", "a.mp3"}, "A\n", 2, "Es wurde durch den Benutzer abgebrochen!\r\n"},
      {"the output cannot be opened", {"nodir" + kSeparator + "out", "a.mp3"}, "", 2,
       "Die Outdatei \"nodir" + kSeparator + "out.mp3\" konnte nicht geöffnet werden!\r\n"},
      {"a directory as the output", {"dir", "a.mp3"}, "", 2,
       "Die Outdatei \"dir.mp3\" ist keine gewöhnliche Datei!\r\n"},
  };
  // The inputs are made once, before the loop, because no case is meant to change them; old.mp3 is
  // the existing output in the cancelled case.
  Touch("a.mp3", audio);
  Touch("b.mp3", audio);
  Touch("tags.mp3", test_util::ID3v1Tag("Nur Tags"));
  Touch("old.mp3", audio);
  // A directory named dir.mp3 makes the output "dir" hit the not-a-regular-file refusal.
  std::filesystem::create_directory(dir_.Path("dir.mp3"));
  for (const auto& c : cases) {
    // The output is removed before each case, so that a join from an earlier case doesn't bring up
    // the question.
    std::filesystem::remove(dir_.Path("out.mp3"));
    if (c.outputExists) Touch("out.mp3", audio);
    const auto result = Run(c.arguments, c.keys, c.exitStatus);
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.name << ": " << result.out;
  }
  // After all runs the refused directory and the output whose question was cancelled must both be
  // unchanged.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path("dir.mp3")));
  EXPECT_EQ(test_util::ReadFile(dir_.Path("old.mp3")), audio);
}

// /S sorts by the collation of the user's language, case ignored: umlauts
// beside their letters, the same under the root collation (C.UTF-8) and
// under German.
TEST_F(Tool, SortingPutsUmlautsBesideTheirLetters) {
  // The names mix case, umlauts, digits and an underscore. The expected order puts _x first,
  // compares numbers as text so that 10 comes before 9, and places each umlaut word beside its
  // base letter.
  const std::vector<std::string> names = {"Zebra", "Öl", "9", "Birne", "b", "Ärger", "_x", "äpfel", "apfel", "10"};
  // Each input holds its own name and a bar, so the joined output spells out the order the tool
  // used.
  const std::string expected = "_x|10|9|apfel|äpfel|Ärger|b|Birne|Öl|Zebra|";
  std::vector<std::string> arguments = {"out.mp3"};
  for (const auto& name : names) {
    // Named through the wide form: Windows would take a narrow name in its
    // ANSI code page.
    std::ofstream(std::filesystem::path(platform::Utf8ToU16(dir_.Path(name + ".mp3"))), std::ios::binary)
        << name << "|";
    // Names go in without switches; the /S added after the loop is the only switch.
    arguments.push_back(name + ".mp3");
  }
  arguments.push_back("/S");
  // The plain C locale must give the same order as the other two.
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "C"}) {
    std::filesystem::remove(dir_.Path("out.mp3"));
    test_util::ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.environment = {{"LC_ALL", locale}};
    // The options form is used because the environment has to be set. Standard input stays empty,
    // since the output has just been removed and no question comes.
    const auto result = RunTool(arguments, options);
    EXPECT_EQ(result.exitCode, 0) << locale << ": " << result.out;
    EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), expected) << locale;
  }
}

TEST_F(Tool, WindowsStyleEdgeCasesStayAsTheyWere) {
  Touch("liste.txt", "");
  const std::string help = Banner() + expected::Help(kProgram);
  // Only the second character of the unknown switch is upper-cased, so "/sort" is reported as
  // "/Sort".
  EXPECT_EQ(Run({"out", "a.mp3", "/sort"}, "", 2).out, help + "Der Parameter \"/Sort\" existiert nicht!\r\n");
  EXPECT_EQ(Run({"out", "/L:"}, "", 2).out,
            Banner() + "Es wurde keine Listendatei mit dem Parameter /L: angegeben!\r\n");
  // A list name without an extension gets .txt added, so /Lnix names nix.txt.
  EXPECT_EQ(Run({"out", "/Lnix"}, "", 2).out, Banner() + "Die Listendatei \"nix.txt\" existiert nicht!\r\n");
  // /Lliste names liste.txt, which exists and is empty.
  EXPECT_EQ(Run({"out", "/Lliste"}, "", 2).out, help + "Es wurden keine Indateien angegeben!\r\n");
}

// Joins of headerless MP3 streams: the output holds the inputs' bytes in order.
class LinuxCalls : public Tool {
 protected:
  // music/cd1 holds b.mp3 and an upper-case A.mp3, so sorting has to ignore case. The root holds a
  // copy of A as a.mp3, and x is kept empty for the output test.
  void SetUp() override {
    std::filesystem::create_directories(dir_.Path("music/cd1"));
    std::filesystem::create_directories(dir_.Path("x"));
    Touch("music/cd1/b.mp3", b_);
    Touch("music/cd1/A.mp3", a_);
    Touch("a.mp3", a_);
  }
  // A missing file or the help text in the output means that a path was taken for a switch. Each
  // check prints the whole output on failure.
  void ExpectNoComplaint(const test_util::ToolResult& result) {
    EXPECT_EQ(result.out.find("existiert nicht"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Mit diesem Programm"), std::string::npos) << result.out;
  }
  // The same header as Cbr128 with bitrateIndex set to 10, so that a_'s frames differ from b_'s.
  static test_util::FrameHeader Cbr160() {
    test_util::FrameHeader header = test_util::Cbr128();
    header.bitrateIndex = 10;
    return header;
  }
  // Two kinds of frames, so that the order of the inputs shows.
  const std::string a_ = test_util::MpegFrames(Cbr160(), 522, 3);
  // Five frames of the 128 stream. Since a_ is made of other frames, a_ + b_ and b_ + a_ differ
  // byte for byte.
  const std::string b_ = test_util::Cbr128Stream("", 5 * test_util::kCbr128Length);
};

TEST_F(LinuxCalls, AbsoluteOutputAndPatternWithSorting) {
  // Both absolute paths start with '/' yet are names; /S orders A.mp3 before b.mp3 in spite of the
  // case.
  const auto result = Run({dir_.Path("music/alle.mp3"), dir_.Path("music/cd1/*.mp3"), "/S"});
  ExpectNoComplaint(result);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("music/alle.mp3")), a_ + b_);
}

TEST_F(LinuxCalls, ListFileByItsAbsoluteName) {
  // The list mixes an absolute name with a relative one. The relative name is resolved from the
  // working directory, not from the list's folder, and the list's order, b then A, is kept.
  Touch("music/liste.txt", dir_.Path("music/cd1/b.mp3") + "\nmusic/cd1/A.mp3\n");
  const auto result = Run({"out.mp3", "/L:" + dir_.Path("music/liste.txt")});
  ExpectNoComplaint(result);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), b_ + a_);
}

TEST_F(LinuxCalls, AbsoluteOutputAndASwitchGluedToAName) {
  // The existing output holds b_, so the question is asked, and because of /V it offers to insert.
  Touch("x/out.mp3", b_);
  // /V puts the inputs in front; F answers the question about the output.
  const auto result = Run({dir_.Path("x/out.mp3"), "a.mp3/V"}, "F\n");
  ExpectNoComplaint(result);
  EXPECT_NE(result.out.find("(F)ortfahren und einfügen"), std::string::npos) << result.out;
  // a.mp3's frames end up in front of the b_ that the output already held.
  EXPECT_EQ(test_util::ReadFile(dir_.Path("x/out.mp3")), a_ + b_);
}

TEST_F(LinuxCalls, DoubleDashStillEndsTheSwitches) {
  // The /S before "--" still counts, and it turns the order as given, b then a, into a_ followed
  // by b_.
  const auto result = Run({"/S", "--", dir_.Path("music/alle.mp3"), dir_.Path("music/cd1/b.mp3"), "a.mp3"});
  ExpectNoComplaint(result);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("music/alle.mp3")), a_ + b_);
}

// Named pipes made by mkfifo, files under /proc and /dev/full are Linux's.
#ifndef _WIN32
TEST_F(LinuxCalls, ListFileFromANamedPipe) {
  // The FIFO has the list's name, so /L:liste, with .txt added, opens it.
  const std::string fifo = dir_.Path("liste.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer's open waits for the tool; should the tool never open the
  // pipe, the test's own open below lets the writer go on.
  std::thread writer([&] {
    // Opening a FIFO for writing blocks until a reader opens it.
    const int fd = open(fifo.c_str(), O_WRONLY);
    // If the open fails the thread simply ends, and the comparisons below fail with the output
    // shown.
    if (fd < 0) return;
    const std::string lines = "music/cd1/b.mp3\na.mp3\n";
    EXPECT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fd);
  });
  const auto result = Run({"out.mp3", "/L:liste"});
  // O_NONBLOCK keeps this read open from waiting for a writer of its own.
  const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // The thread is joined only after that open, so it can always finish.
  writer.join();
  close(unblock);
  ExpectNoComplaint(result);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), b_ + a_);
}

TEST_F(LinuxCalls, ListFileUnderProcThatReportsNoSize) {
  // /proc/self/comm of the tool holds "tonleim" and a line break.
  std::filesystem::create_symlink("/proc/self/comm", dir_.Path("liste.txt"));
  // The name in the list gets .mp3 added, and this is the file that it then names.
  Touch("tonleim.mp3", b_);
  const auto result = Run({"out.mp3", "/L:liste.txt"});
  ExpectNoComplaint(result);
  // /proc files report a size of 0 yet have content, so a reader that trusted the size would find
  // no names.
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), b_);
}

TEST_F(Tool, StandardOutputThatCannotBeWrittenEndsWithExitStatus2) {
  // Standard output goes to /dev/full, where every write fails for lack of space; the failure must
  // give exit 2 and nothing on standard error.
  const auto result = RunTool(dir_.Root(), {"/?"}, "", "/dev/full");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "");
}

TEST_F(Tool, ANamedPipeAsTheOutputIsRefusedAndLeftAsItWas) {
  Touch("a.mp3", test_util::Cbr128Stream("", 3 * test_util::kCbr128Length));
  ASSERT_EQ(mkfifo(dir_.Path("out.mp3").c_str(), 0600), 0);
  // The F is there in case a question comes, but the expected output shows none: the refusal comes
  // first.
  const auto result = Run({"out", "a.mp3"}, "F\n", 2);
  EXPECT_EQ(result.out, Banner() + "Die Outdatei \"out.mp3\" ist keine gewöhnliche Datei!\r\n");
  struct stat st {};
  // lstat doesn't follow links, so it sees the FIFO itself, which must still be a FIFO.
  ASSERT_EQ(lstat(dir_.Path("out.mp3").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Tool, ALinkLoopAsTheOutputIsRefusedAndLeftAsItWas) {
  Touch("a.mp3", test_util::Cbr128Stream("", 3 * test_util::kCbr128Length));
  // out.mp3 links to itself, so following the link can never end at a file.
  std::filesystem::create_symlink("out.mp3", dir_.Path("out.mp3"));
  const auto result = Run({"out", "a.mp3"}, "F\n", 2);
  EXPECT_EQ(result.out, Banner() + "Die Outdatei \"out.mp3\" ist keine gewöhnliche Datei!\r\n");
  // The link itself must remain after the refusal.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path("out.mp3")));
}
#endif  // _WIN32

}  // namespace
