/*
 * Drives the command-line parser through a scratch-directory fixture. Each test writes files, sets
 * the program arguments and runs ParseCommandLine with a scripted console that supplies the
 * keystrokes. It then compares the parsed options, the console transcript and the files left on
 * disk. Input names are checked in two forms: the upper-cased display name and the name on disk,
 * both absolute against the scratch directory. Table-driven cases share one fixture, so each Parse
 * call overwrites the previous result, transcript and options.
 */
#include "tonleim/Tonleim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "ExpectedHelp.h"
#include "tagwerk/platform/Files.h"
#include "services/Locale.h"
#include "services/Process.h"
#include "tagwerk/platform/Text.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "tonleim/VzKonsole.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using Strings = std::vector<std::string>;
using test_util::ScriptedConsole;

// Builds the form the parser keeps in Name. The UTF-8 text is widened to UTF-16, upper-cased by
// the locale service so umlauts take part, and narrowed back, so expectations compare byte for
// byte with the parsed names.
std::string Upper(const std::string& text) {
  return platform::U16ToUtf8(services::UpperCase(platform::Utf8ToU16(text)));
}

// The exact prompt shown when the output already exists. word is the verb offered with F:
// appending normally, inserting when /V was given. Each test appends the echoed answer and what
// follows.
std::string Question(const std::string& output, const std::string& word) {
  return "<question>Die Outdatei \"" + output + "\" ist bereits vorhanden!\r\n"
         "(L)öschen und fortfahren; (F)ortfahren und " + word + "; (A)bbrechen? ";
}

// Every test works in a scratch directory of its own.
class CommandLine : public ::testing::Test {
 protected:
  // InitLocale must run before any parse or Upper call, since both depend on locale-aware case
  // mapping. root_ is read after cwd_ has been constructed, so At builds names in the scratch
  // directory, matching the absolute names the parser produces.
  void SetUp() override {
    services::InitLocale();
    root_ = std::filesystem::current_path().string();
  }
  // Clears the program arguments so that no later test parses what this one left behind.
  void TearDown() override { services::SetProgramArguments(Strings{}); }

  // The absolute form of a name in the scratch directory.
  std::string At(const std::string& name) const { return root_ + "/" + name; }
  // The content is irrelevant to these tests; each name is taken relative to the scratch
  // directory.
  void Touch(std::initializer_list<std::string> names) {
    for (const auto& name : names) test_util::WriteFile(At(name), "x");
  }

  // Installs a fresh console fed with the keys for any prompts and parses. It saves the transcript
  // and the count of unread keys before the console goes out of scope. Only a Join result returns
  // true; Done and Refused both give false, so tests that tell them apart read result_.
  bool Parse(const Strings& arguments, const std::string& keys = "") {
    ScriptedConsole console(keys);
    services::SetProgramArguments(arguments);
    result_ = ParseCommandLine(options_);
    const bool accepted = result_ == TCommandLine::Join;
    output_ = console.Output();
    keysLeft_ = console.KeysLeft();
    return accepted;
  }

  // Display names in the parser's final order, that is, after sorting and after the output has
  // been dropped.
  Strings Names() const {
    Strings out;
    for (const auto& entry : options_.InputFiles) out.push_back(platform::U16ToUtf8(entry.Name));
    return out;
  }
  // Names as found on disk, keeping their original case, unlike Names.
  Strings DiskNames() const {
    Strings out;
    for (const auto& entry : options_.InputFiles) out.push_back(platform::U16ToUtf8(entry.DiskName));
    return out;
  }
  // The expected help for the current program name. withBeep puts the beep marker first, as when
  // usage is shown because of an error.
  std::string Help(bool withBeep) const {
    return (withBeep ? "<beep>" : "") + expected::Help(platform::U16ToUtf8(services::ProgramFileName()));
  }

  // Declared before cwd_, so the scratch directory exists before the working directory enters it,
  // and it is destroyed only after cwd_.
  test_util::TempDir dir_;
  test_util::WorkingDirectory cwd_{dir_.Root()};
  std::string root_;
  TOptions options_;
  // Refused until the first Parse call sets it.
  TCommandLine result_ = TCommandLine::Refused;
  std::string output_;
  size_t keysLeft_ = 0;
};

// One refused or finished parse. At most one help flag is set per case, and an empty message marks
// a Done result rather than Refused.
struct MessageCase {
  const char* name;
  Strings arguments;
  bool helpWithBeep;  // the help comes first, with a beep
  bool helpWithoutBeep;
  std::string message;  // what follows the help (or stands alone)
};

TEST_F(CommandLine, EveryProblemEndsWithItsOwnMessage) {
  Touch({"a.mp3", "liste.txt", "notes.txt"});
  const MessageCase cases[] = {
      {"no arguments", {}, true, false, "Es wurde keine Outdatei angegeben!\r\n"},
      {"only switches", {"/s", "/v"}, true, false, "Es wurde keine Outdatei angegeben!\r\n"},
      {"only the output", {"out"}, true, false, "Es wurden keine Indateien angegeben!\r\n"},
      {"only inputs of other kinds", {"out", "notes.txt"}, true, false,
       "Es wurden keine Indateien angegeben!\r\n"},
      {"unknown switch", {"out", "a.mp3", "/x"}, true, false, "Der Parameter \"/X\" existiert nicht!\r\n"},
      {"unknown long switch", {"out", "a.mp3", "/sort"}, true, false,
       "Der Parameter \"/Sort\" existiert nicht!\r\n"},
      {"slash alone", {"out", "a.mp3", "/"}, true, false, "Der Parameter \"/\" existiert nicht!\r\n"},
      {"unknown switch before /?", {"out", "/x", "/?"}, true, false,
       "Der Parameter \"/X\" existiert nicht!\r\n"},
      {"/? before an unknown switch", {"out", "/?", "/x"}, false, true, ""},
      {"/h", {"/h"}, false, true, ""},
      {"/H glued to a name", {"out/H"}, false, true, ""},
      {"missing list file", {"out", "a.mp3", "/l:nix"}, false, false,
       "<beep>Die Listendatei \"nix.txt\" existiert nicht!\r\n"},
      {"list file name ending in a dot", {"out", "a.mp3", "/L:liste."}, false, false,
       "<beep>Die Listendatei \"liste.\" existiert nicht!\r\n"},
      {"list switch without a name", {"out", "a.mp3", "/L:"}, false, false,
       "<beep>Es wurde keine Listendatei mit dem Parameter /L: angegeben!\r\n"},
      {"list switch without colon or name", {"out", "a.mp3", "/l"}, false, false,
       "<beep>Es wurde keine Listendatei mit dem Parameter /L: angegeben!\r\n"},
      {"first of two list files missing", {"out", "a.mp3", "/L:nix", "/L:liste"}, false, false,
       "<beep>Die Listendatei \"nix.txt\" existiert nicht!\r\n"},
      {"second of two list files missing", {"out", "a.mp3", "/L:liste", "/L:nix"}, false, false,
       "<beep>Die Listendatei \"nix.txt\" existiert nicht!\r\n"},
      {"an unknown switch standing alone", {"/music/out.mp3", "/sort"}, true, false,
       "Der Parameter \"/Sort\" existiert nicht!\r\n"},
      {"-h", {"out", "a.mp3", "-h"}, false, true, ""},
      {"--help", {"--help"}, false, true, ""},
      {"--version shows only the banner", {"out", "a.mp3", "--version"}, false, false, ""},
      {"--help after an unknown switch", {"out", "/x", "--help"}, true, false,
       "Der Parameter \"/X\" existiert nicht!\r\n"},
      {"--help after -- is a name", {"--", "--help"}, true, false, "Es wurden keine Indateien angegeben!\r\n"},
      {"switches are looked at before the names", {"/x"}, true, false,
       "Der Parameter \"/X\" existiert nicht!\r\n"},
  };
  // Every case must refuse to join, whatever the arguments.
  for (const auto& c : cases) {
    EXPECT_FALSE(Parse(c.arguments)) << c.name;
    // Only the help and the version are all that was asked.
    const bool done = c.message.empty();
    EXPECT_EQ(result_, done ? TCommandLine::Done : TCommandLine::Refused) << c.name;
    // Beeped help means an error came first. For example, "/x" before "/?" yields the beeped help
    // plus the parameter message. "/?" before "/x" stops at the plain help with no message, so
    // later arguments are not looked at.
    const std::string help = c.helpWithBeep ? Help(true) : c.helpWithoutBeep ? Help(false) : "";
    EXPECT_EQ(output_, help + c.message) << c.name;
  }
}

TEST_F(CommandLine, AMissingInputIsReportedAndTheNextOneTaken) {
  Touch({"a.mp3", "song"});
  // "nix" and "song" each gain ".mp3" and neither exists as such; the file "song" alone does not
  // count. The keys "xy" answer the two key prompts, both are consumed, the join goes on with
  // a.mp3 alone, and MissingInputs counts 2.
  EXPECT_TRUE(Parse({"out", "nix", "song", "a.mp3"}, "xy"));
  EXPECT_EQ(output_,
            "<beep>Die Indatei \"" + At("nix.mp3") + "\" existiert nicht, (Taste)...\r\n"
            "<beep>Die Indatei \"" + At("song.mp3") + "\" existiert nicht, (Taste)...\r\n");
  EXPECT_EQ(keysLeft_, 0u);
  EXPECT_EQ(Names(), Strings({Upper(At("a.mp3"))}));
  EXPECT_EQ(options_.MissingInputs, 2);
}

TEST_F(CommandLine, OutputAndInputNamesAreCompleted) {
  Touch({"song.mp3", "x.MP3", "Mixed.Mp3"});
  // "song" gains ".mp3", while names with any case of the extension keep it. After "--",
  // sub/../Mixed.Mp3 resolves to the scratch directory even though sub does not exist. song.mp3
  // named twice stays twice.
  ASSERT_TRUE(Parse({"out", "song", "x.MP3", "--", "sub/../Mixed.Mp3", "song.mp3"}));
  EXPECT_EQ(platform::U16ToUtf8(options_.OutputFileName), "out.mp3");
  EXPECT_EQ(Names(), Strings({Upper(At("song.mp3")), Upper(At("x.MP3")), Upper(At("Mixed.Mp3")),
                              Upper(At("song.mp3"))}));
  EXPECT_EQ(DiskNames(), Strings({At("song.mp3"), At("x.MP3"), At("Mixed.Mp3"), At("song.mp3")}));
  EXPECT_EQ(output_, "");

  // An output ending in a dot keeps it and gains no extension. An output with its own folder and
  // extension, given after "--", stays relative as written.
  ASSERT_TRUE(Parse({"out.", "song"}));
  EXPECT_EQ(platform::U16ToUtf8(options_.OutputFileName), "out.");
  ASSERT_TRUE(Parse({"--", "Sub/Out.wav", "song"}));
  EXPECT_EQ(platform::U16ToUtf8(options_.OutputFileName), "Sub/Out.wav");
}

TEST_F(CommandLine, WildcardsTakeFilesButNeverTheOutput) {
  Touch({"out.mp3", "a.mp3", "B.MP3", "noext", "c.txt"});
  std::filesystem::create_directory(At("folder.mp3"));
  // out.mp3, the folder folder.mp3 and c.txt are not taken. "*.xyz" matches nothing and prints
  // nothing. "f\r" answers the question asked because out.mp3 already exists.
  ASSERT_TRUE(Parse({"out", "*", "*.xyz", "/s"}, "f\r"));
  EXPECT_EQ(Names(), Strings({Upper(At("a.mp3")), Upper(At("B.MP3")), Upper(At("noext.mp3"))}));
  EXPECT_EQ(DiskNames(), Strings({At("a.mp3"), At("B.MP3"), At("noext.mp3")}));
  EXPECT_EQ(output_, Question("out.mp3", "anhängen") + " F\r\n");
}

TEST_F(CommandLine, AWildcardMatchesCaseInsensitivelyInTheNamedDirectory) {
  std::filesystem::create_directory(At("cd1"));
  Touch({"cd1/Lied1.MP3", "cd1/lied2.mp3", "cd1/other.mp3"});
  // The pattern's case differs from both file names, and the matches come from cd1 rather than the
  // scratch directory; /S orders them.
  ASSERT_TRUE(Parse({"out", "/S", "--", "cd1/LIED?.mp3"}));
  EXPECT_EQ(DiskNames(), Strings({At("cd1/Lied1.MP3"), At("cd1/lied2.mp3")}));
}

TEST_F(CommandLine, InputsKeepTheirOrderUnlessSorted) {
  Touch({"c.mp3", "a.mp3", "B.mp3", "ä.mp3"});
  // Without /S the command-line order holds and a.mp3 named twice stays twice. With /S placed
  // between the names, all of them are sorted, duplicates included.
  ASSERT_TRUE(Parse({"out", "c.mp3", "a.mp3", "B.mp3", "a.mp3"}));
  EXPECT_EQ(Names(), Strings({Upper(At("c.mp3")), Upper(At("a.mp3")), Upper(At("B.mp3")),
                              Upper(At("a.mp3"))}));
  EXPECT_FALSE(options_.SortInputs);

  ASSERT_TRUE(Parse({"out", "c.mp3", "/s", "a.mp3", "B.mp3", "a.mp3"}));
  EXPECT_TRUE(options_.SortInputs);
  EXPECT_EQ(Names(), Strings({Upper(At("a.mp3")), Upper(At("a.mp3")), Upper(At("B.mp3")),
                              Upper(At("c.mp3"))}));
}

// The names as a user numbers them: numbers of different lengths, leading
// zeros, numbers in folder names, mixed case and umlauts.
TEST_F(CommandLine, NumbersInNamesCountByTheirValueWithZ) {
  std::filesystem::create_directories(At("CD2"));
  std::filesystem::create_directories(At("cd10"));
  Touch({"Teil 10.mp3", "teil 9.mp3", "Teil 1.mp3", "Teil 100.mp3", "Teil 2.mp3", "Teil 02.mp3",
         "apfel 20.mp3", "Äpfel 3.mp3", "CD2/Track 9.mp3", "cd10/Track 1.mp3", "CD2/Track 10.mp3"});
  const Strings named = {"Teil 10.mp3", "teil 9.mp3", "Teil 1.mp3",  "Teil 100.mp3", "Teil 2.mp3",
                         "Teil 02.mp3", "apfel 20.mp3", "Äpfel 3.mp3", "--",          At("CD2/Track 9.mp3"),
                         At("cd10/Track 1.mp3"), At("CD2/Track 10.mp3")};
  const auto upper = [&](const Strings& names) {
    Strings out;
    for (const auto& name : names) out.push_back(Upper(At(name)));
    return out;
  };
  // Under /Z a run of digits counts by value, so "Teil 9" comes before "Teil 10" and folder CD2
  // before cd10. Case is ignored and Ä sorts with A, so "Äpfel 3" precedes "apfel 20" because 3 <
  // 20. Between "Teil 02" and "Teil 2", of equal value, the zero-padded one comes first.
  const Strings byValue = upper({"Äpfel 3.mp3", "apfel 20.mp3", "CD2/Track 9.mp3", "CD2/Track 10.mp3",
                                 "cd10/Track 1.mp3", "Teil 1.mp3", "Teil 02.mp3", "Teil 2.mp3", "teil 9.mp3",
                                 "Teil 10.mp3", "Teil 100.mp3"});
  // /S alone compares character by character: "Teil 02" < "Teil 1" < "Teil 10" < "Teil 100" <
  // "Teil 2", and cd10 precedes CD2.
  const Strings alphabetical = upper({"apfel 20.mp3", "Äpfel 3.mp3", "cd10/Track 1.mp3", "CD2/Track 10.mp3",
                                      "CD2/Track 9.mp3", "Teil 02.mp3", "Teil 1.mp3", "Teil 10.mp3",
                                      "Teil 100.mp3", "Teil 2.mp3", "teil 9.mp3"});
  struct SortCase {
    const char* name;
    Strings switches;
    // Refers to byValue or alphabetical above, which outlive the cases array.
    const Strings& order;
  };
  const SortCase cases[] = {
      {"/Z", {"/z"}, byValue},
      {"/Z wins over /S", {"/S", "/Z"}, byValue},
      {"/S alone stays alphabetical", {"/S"}, alphabetical},
  };
  for (const auto& c : cases) {
    Strings arguments = {"out"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    arguments.insert(arguments.end(), named.begin(), named.end());
    ASSERT_TRUE(Parse(arguments)) << c.name;
    EXPECT_EQ(Names(), c.order) << c.name;
  }
}

TEST_F(CommandLine, TheOutputIsDroppedFromTheInputsInAnySpelling) {
  Touch({"a.mp3", "Out.mp3"});
  // The output named as out.mp3 also appears as Out.mp3 and is dropped despite the case
  // difference. "./a.mp3" after "--" is another spelling of a.mp3 and stays as a second entry.
  // "f\r" answers the existing-output question.
  ASSERT_TRUE(Parse({"out.mp3", "a.mp3", "Out.mp3", "--", "./a.mp3"}, "f\r"));
  EXPECT_EQ(Names(), Strings({Upper(At("a.mp3")), Upper(At("a.mp3"))}));
}

TEST_F(CommandLine, ListFileInputsFollowTheCommandLineInputs) {
  Touch({"a.mp3", "b.mp3", "c.mp3", "d.txt"});
  // Lines are trimmed of spaces and tabs, blank lines are skipped, and CR, LF or CRLF each end a
  // line, including a last line with no ending. "*.txt" finds only d.txt, which is not an audio
  // input and is not taken.
  test_util::WriteFile(At("liste.txt"), "  c.mp3 \r\n\r\n\t*.txt\rnix\n a.mp3\t");
  test_util::WriteFile(At("leer.lst"), "b.mp3\n");
  // "/Lliste" works without a colon and gains ".txt". The single key "k" answers the one prompt,
  // the one for nix.
  ASSERT_TRUE(Parse({"/L:leer.lst", "/Lliste", "out", "b.mp3"}, "k"));
  EXPECT_EQ(Names(), Strings({Upper(At("b.mp3")), Upper(At("c.mp3")), Upper(At("a.mp3"))}));
  EXPECT_EQ(output_, "<beep>Die Indatei \"" + At("nix.mp3") + "\" existiert nicht, (Taste)...\r\n");
}

// The bytes of a text in UTF-16 of either byte order.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string out;
  for (const char16_t c : text) {
    const char high = static_cast<char>(c >> 8);
    const char low = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

struct EncodingCase {
  const char* name;
  std::string bytes;
};

TEST_F(CommandLine, ListFilesAreReadInEveryEncoding) {
  Touch({"ä€.mp3", "b.mp3"});
  const EncodingCase cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF\xC3\xA4\xE2\x82\xAC.mp3\r\nb.mp3"},
      {"UTF-8 without BOM", "\xC3\xA4\xE2\x82\xAC.mp3\nb.mp3\n"},
      {"Windows-1252", "\xE4\x80.mp3\rb.mp3"},
      {"UTF-16 LE", Utf16(u"\uFEFFä€.mp3\nb.mp3", false)},
      {"UTF-16 BE", Utf16(u"\uFEFFä€.mp3\r\nb.mp3\r\n", true)},
  };
  // Each case overwrites the same list file, and the parser must find the umlaut-and-euro name on
  // disk from every encoding. The cases also vary the line endings and whether the last line ends.
  for (const auto& c : cases) {
    test_util::WriteFile(At("liste.txt"), c.bytes);
    ASSERT_TRUE(Parse({"out", "/L:liste.txt"})) << c.name << ": " << output_;
    EXPECT_EQ(DiskNames(), Strings({At("ä€.mp3"), At("b.mp3")})) << c.name;
    EXPECT_EQ(Names(), Strings({Upper(At("ä€.mp3")), Upper(At("b.mp3"))})) << c.name;
  }
}

TEST_F(CommandLine, AnUnreadableListFileEndsTheRun) {
  Touch({"a.mp3"});
  test_util::WriteFile(At("liste.txt"), "a.mp3\n");
  // Somebody else holds the list file without sharing it.
  const auto held = platform::OpenFile(platform::Utf8ToU16(At("liste.txt")),
                                       platform::Access::ReadWrite, platform::Sharing::Exclusive);
  // The parse runs while this handle is open, so the parser's own open is refused. The handle is
  // closed afterwards, before the transcript is checked.
  ASSERT_GE(held.fd, 0);
  EXPECT_FALSE(Parse({"out", "a.mp3", "/L:liste"}));
  platform::CloseFile(held.fd);
  EXPECT_EQ(output_, "<beep>Die Listendatei \"liste.txt\" konnte nicht eingelesen werden!\r\n");
}

struct AnswerCase {
  const char* name;
  Strings arguments;
  std::string keys;
  bool accepted;
  std::string shownAfterQuestion;
  bool outputRemains;
};

TEST_F(CommandLine, AnExistingOutputIsChangedDeletedOrLeftAlone) {
  const AnswerCase cases[] = {
      {"F changes the output", {"out", "a.mp3"}, "f\r", true, " F\r\n", true},
      {"L deletes it", {"out", "a.mp3"}, "l\r", true,
       " L\r\nDie Outdatei \"out.mp3\" wurde gelöscht!\r\n", false},
      {"Enter needs a letter first; F then L leaves L", {"out", "a.mp3"}, "\rfl\r", true,
       " FL\r\nDie Outdatei \"out.mp3\" wurde gelöscht!\r\n", false},
      {"A stops", {"out", "a.mp3"}, "a\r", false, " A\r\nEs wurde durch den Benutzer abgebrochen!\r\n", true},
      {"Escape after a letter stops", {"out", "a.mp3"}, "l\x1b", false,
       " L\r\nEs wurde durch den Benutzer abgebrochen!\r\n", true},
      {"no keys at all stop", {"out", "a.mp3"}, "", false,
       " \r\nEs wurde durch den Benutzer abgebrochen!\r\n", true},
  };
  for (const auto& c : cases) {
    // Both files are recreated each time, since an earlier L answer deleted the output.
    Touch({"a.mp3", "out.mp3"});
    // As the cases expect, Enter with no letter is ignored, and a later letter replaces an earlier
    // one. Escape, or running out of keys, aborts and leaves the output in place.
    EXPECT_EQ(Parse(c.arguments, c.keys), c.accepted) << c.name;
    EXPECT_EQ(output_, Question("out.mp3", "anhängen") + c.shownAfterQuestion) << c.name;
    EXPECT_EQ(std::filesystem::exists(At("out.mp3")), c.outputRemains) << c.name;
  }
}

TEST_F(CommandLine, TheQuestionNamesInsertingWithV) {
  Touch({"a.mp3", "out.mp3"});
  // /V glued to an input name sets insertion at the front and changes the verb in the question.
  EXPECT_TRUE(Parse({"out", "a.mp3/v"}, "f\r"));
  EXPECT_TRUE(options_.InsertAtFront);
  EXPECT_EQ(output_, Question("out.mp3", "einfügen") + " F\r\n");
}

// Makes deleting files in a directory fail while it lives: no write
// permission, and for a user who may write anyway the immutable flag.
class UndeletableDirectory {
 public:
  // Write permission goes first. A non-root user is then blocked by permissions alone, so works_
  // is set at once. Root ignores those bits, so the immutable attribute is set through the
  // file-flags ioctl, and works_ reports whether the file system accepted it.
  explicit UndeletableDirectory(const std::string& directory) : directory_(directory) {
    chmod(directory_.c_str(), 0555);
    if (geteuid() != 0) {
      works_ = true;
      return;
    }
    const int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      works_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
  }
  // Clears the immutable flag only if it is set, then restores 0755, so the scratch directory can
  // be cleaned up after the test.
  ~UndeletableDirectory() {
    const int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      close(fd);
    }
    chmod(directory_.c_str(), 0755);
  }
  bool Works() const { return works_; }

 private:
  std::string directory_;
  bool works_ = false;
};

TEST_F(CommandLine, AnOutputThatCannotBeDeletedEndsTheRun) {
  std::filesystem::create_directory(At("locked"));
  Touch({"a.mp3", "locked/out.mp3"});
  UndeletableDirectory locked(At("locked"));
  // Skipped when neither protection took effect, such as for root on a file system without the
  // flag.
  if (!locked.Works()) GTEST_SKIP() << "cannot protect a directory here";
  // The "l" answer asks for the delete that the locked directory then refuses. The run ends with
  // the file still present.
  EXPECT_FALSE(Parse({"--", "locked/out", "a.mp3"}, "l\r"));
  EXPECT_EQ(output_, Question("locked/out.mp3", "anhängen") +
                         " L\r\n<beep>Die Outdatei \"locked/out.mp3\" konnte nicht gelöscht werden!\r\n");
  EXPECT_TRUE(std::filesystem::exists(At("locked/out.mp3")));
}

TEST_F(CommandLine, NamesAfterTheEndOfSwitchesAreTakenWhole) {
  Touch({"a.mp3", "b|c.mp3"});
  // After "--" even the output is a plain name, and "b|c.mp3" is taken whole. /S before "--" still
  // sorts the inputs.
  ASSERT_TRUE(Parse({"/s", "--", At("out.mp3"), At("b|c.mp3"), At("a.mp3")}));
  EXPECT_EQ(platform::U16ToUtf8(options_.OutputFileName), At("out.mp3"));
  EXPECT_EQ(DiskNames(), Strings({At("a.mp3"), At("b|c.mp3")}));
}

TEST_F(CommandLine, PathsWithSlashesNeedNoDoubleDash) {
  std::filesystem::create_directories(At("music/cd1"));
  Touch({"music/cd1/b.mp3", "music/cd1/A.mp3", "music/x.mp3", "a.mp3"});
  test_util::WriteFile(At("music/liste.txt"), "music/x.mp3\n" + At("music/cd1/b.mp3") + "\n");

  // An output given as an absolute path with slashes is not read as a switch, and a wildcard in an
  // absolute path expands, with no "--" needed.
  ASSERT_TRUE(Parse({At("music/alle.mp3"), At("music/cd1/*.mp3"), "/S"}));
  EXPECT_EQ(platform::U16ToUtf8(options_.OutputFileName), At("music/alle.mp3"));
  EXPECT_EQ(DiskNames(), Strings({At("music/cd1/A.mp3"), At("music/cd1/b.mp3")}));

  // A list file may be named absolutely, with or without ".txt". Its relative lines resolve
  // against the scratch directory.
  ASSERT_TRUE(Parse({"out.mp3", "/L:" + At("music/liste.txt")}));
  EXPECT_EQ(DiskNames(), Strings({At("music/x.mp3"), At("music/cd1/b.mp3")}));

  ASSERT_TRUE(Parse({"out", "/l:" + At("music/liste")}));
  EXPECT_EQ(DiskNames(), Strings({At("music/x.mp3"), At("music/cd1/b.mp3")}));

  // "a.mp3/V" splits into a name and a switch even though other arguments hold slashes as paths.
  ASSERT_TRUE(Parse({At("x/out.mp3"), "a.mp3/V", "music/cd1/b.mp3"}));
  EXPECT_EQ(platform::U16ToUtf8(options_.OutputFileName), At("x/out.mp3"));
  EXPECT_TRUE(options_.InsertAtFront);
  EXPECT_EQ(DiskNames(), Strings({At("a.mp3"), At("music/cd1/b.mp3")}));
  EXPECT_EQ(output_, "");
}

TEST_F(CommandLine, AListFileThatIsANamedPipeIsReadToItsEnd) {
  Touch({"a.mp3", "b.mp3"});
  ASSERT_EQ(mkfifo(At("liste.txt").c_str(), 0600), 0);
  // The writer's open waits for the reader; should the reader never come,
  // the test's own open below lets it go on.
  std::thread writer([&] {
    // Opening the write end blocks until a reader opens the pipe; if the open fails, the thread
    // just ends.
    const int fd = open(At("liste.txt").c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string lines = "b.mp3\r\na.mp3\r\n";
    EXPECT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fd);
  });
  const bool accepted = Parse({"out", "/L:liste"});
  // A non-blocking open of the read end releases the writer if the parser never opened the pipe,
  // so join cannot hang. If the writer has already finished, this open simply succeeds.
  const int unblock = open(At("liste.txt").c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  close(unblock);
  ASSERT_TRUE(accepted) << output_;
  EXPECT_EQ(DiskNames(), Strings({At("b.mp3"), At("a.mp3")}));
}

TEST_F(CommandLine, AReadErrorInTheListFileEndsTheRun) {
  // Reading a process's memory from its start fails with an I/O error.
  std::filesystem::create_symlink("/proc/self/mem", At("liste.txt"));
  // The message names the link, liste.txt, not the file it points to.
  EXPECT_FALSE(Parse({"out", "/L:liste"}));
  EXPECT_EQ(output_, "<beep>Die Listendatei \"liste.txt\" konnte nicht eingelesen werden!\r\n");
}

TEST_F(CommandLine, ChaptersAndTagTakeOverAreSwitchesLikeTheOthers) {
  Touch({"a.mp3", "b.mp3"});
  struct Case {
    Strings arguments;
    bool chapters;
    bool tags;
  };
  const Case cases[] = {
      {{"out", "a.mp3"}, false, false},
      {{"out", "a.mp3", "/K"}, true, false},
      {{"out", "a.mp3", "/t"}, false, true},
      {{"/k", "out", "a.mp3/T"}, true, true},
      {{"out", "a.mp3/k/v", "b.mp3"}, true, false},
  };
  for (const auto& c : cases) {
    // Switches count before the output or glued to an input, as in "a.mp3/k/v". A failure is
    // labelled with the last argument.
    ASSERT_TRUE(Parse(c.arguments)) << c.arguments.back();
    EXPECT_EQ(options_.WithChapters, c.chapters) << c.arguments.back();
    EXPECT_EQ(options_.TakeOverTags, c.tags) << c.arguments.back();
  }
  // After "--" they are file names, as every switch is.
  ASSERT_TRUE(Parse({"out", "a.mp3", "--", "/K"}));
  EXPECT_FALSE(options_.WithChapters);
}

TEST_F(CommandLine, GaplessIsASwitchLikeTheOthers) {
  Touch({"a.mp3", "b.mp3"});
  const std::pair<Strings, bool> cases[] = {
      {{"out", "a.mp3"}, false},
      {{"out", "a.mp3", "/G"}, true},
      {{"/g", "out", "a.mp3"}, true},
      {{"out", "a.mp3/g/V", "b.mp3"}, true},
  };
  for (const auto& [arguments, gapless] : cases) {
    ASSERT_TRUE(Parse(arguments)) << arguments.back();
    EXPECT_EQ(options_.Gapless, gapless) << arguments.back();
  }
  // After "--", "/G" is a file name and leaves Gapless off.
  ASSERT_TRUE(Parse({"out", "a.mp3", "--", "/G"}));
  EXPECT_FALSE(options_.Gapless);
}

TEST_F(CommandLine, EachParseStartsFromEmptyOptions) {
  Touch({"a.mp3"});
  // Each field is set to a non-default value first, so the parse must reset every one of them
  // rather than add to them.
  options_.InsertAtFront = true;
  options_.SortInputs = true;
  options_.WithChapters = true;
  options_.TakeOverTags = true;
  options_.MissingInputs = 4;
  options_.InputFiles.push_back({u"X", u"x"});
  ASSERT_TRUE(Parse({"out", "a.mp3"}));
  EXPECT_FALSE(options_.InsertAtFront);
  EXPECT_FALSE(options_.SortInputs);
  EXPECT_FALSE(options_.WithChapters);
  EXPECT_FALSE(options_.TakeOverTags);
  EXPECT_EQ(options_.MissingInputs, 0);
  EXPECT_EQ(Names(), Strings({Upper(At("a.mp3"))}));
}

TEST_F(CommandLine, StartUpShowsTheBanner) {
  ScriptedConsole console;
  StartUp();
  std::string first = platform::U16ToUtf8(services::ProgramFileName());
  // The first banner line holds the program name, the version and the build tag. Empty lines frame
  // the whole banner.
  first += " V1.14 (";
  first += platform::U16ToUtf8(BuildTag());
  first += ")";
  EXPECT_EQ(console.Output(),
            test_util::Lines({"", first,
                              "    Copyright (c) Tonleim-Team, Tonleim 2008-2020",
                              "    E-Mail: tonleim@example.org, Internet: https://tonleim.example.org", ""}));
}

// ext, path and file are the expected results of the three extract functions.
struct PathCase {
  const char* name;
  const char16_t* ext;
  const char16_t* path;
  const char16_t* file;
};

TEST(FileNameParts, FollowTheLastSeparatorAndTheLastDot) {
  const std::pair<const char16_t*, PathCase> cases[] = {
      {u"/a/b.c/d", {"no dot in the last part", u"", u"/a/b.c/", u"d"}},
      {u"/a/b.mp3", {"ordinary", u".mp3", u"/a/", u"b.mp3"}},
      {u"x.", {"dot at the end", u".", u"", u"x."}},
      {u"a.b.c", {"last dot", u".c", u"", u"a.b.c"}},
      {u"dir/", {"directory", u"", u"dir/", u""}},
  };
  // The extension is taken from the last dot in the last part and includes the dot. The path keeps
  // its trailing separator. A name ending in a separator has an empty file name and an empty
  // extension.
  for (const auto& [input, c] : cases) {
    EXPECT_EQ(ExtractFileExt(input), c.ext) << c.name;
    EXPECT_EQ(ExtractFilePath(input), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(input), c.file) << c.name;
  }
}

}  // namespace
