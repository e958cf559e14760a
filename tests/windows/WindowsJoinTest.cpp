// What only the Windows build has: the join through tonleim.exe with
// Windows names (backslashes, wildcards matched by the system, names
// outside the ANSI code page), list files in the ANSI code page and in
// UTF-16, inputs held by another program, the system's temporary file
// names, share modes, code pages and the locale's case and order.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tagwerk/platform/CodePages.h"
#include "services/Collation.h"
#include "services/Locale.h"
#include "tagwerk/platform/Text.h"
#include "tonleim/VzDisk.h"
#include "tonleim/VzWindows.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/io/Streams.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using platform::U16ToUtf8;
using platform::Utf8ToU16;
using test_util::ToolOptions;
using test_util::ToolRun;

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = Utf8ToU16(utf8);
  return std::wstring(text.begin(), text.end());
}

// Files named in UTF-8 here, written and read through the wide API so that
// names outside the ANSI code page work.
void Put(const std::string& name, const std::string& bytes) {
  // Share mode 0 keeps other opens out while the file is written, and CREATE_ALWAYS replaces any
  // earlier content.
  const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

std::string Get(const std::string& name) {
  const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  // "<missing>" makes a comparison with a missing file fail with a value that can be read.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  // ReadFile succeeds with 0 bytes at the end of the file, which ends the loop.
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::string& name) {
  return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// 128 kbit/s frames whose bodies carry the seed, so that the audio of
// different files can be told apart in the result.
std::string Frames(int count, char seed) {
  // Every frame keeps its 4 header bytes; the rest of the frame is filled with seed.
  std::string frames = test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, count);
  for (size_t i = 0; i < frames.size(); ++i)
    if (i % test_util::kCbr128Length >= 4) frames[i] = seed;
  return frames;
}

// A file as ID3v2 tag, audio and ID3v1 tag. The joins are expected to keep the output's tags and
// take only the audio of each input.
struct Mp3Parts {
  std::string v2, audio, v1;
  std::string Bytes() const { return v2 + audio + v1; }
};

std::string Utf16Le(const std::u16string& text) {
  // The FF FE mark and the low byte of each unit first make this UTF-16LE.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class WindowsJoin : public ::testing::Test {
 protected:
  // tmp takes the tool's temporary files, so that any left behind can be counted.
  void SetUp() override { std::filesystem::create_directory(Path("tmp")); }

  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // Every entry counts, so a nonzero result after a join means a temporary file was left behind.
  size_t TempFilesLeft() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("tmp"))) {
      (void)entry;
      ++count;
    }
    return count;
  }
  // Like Tool::Run in the binary tests, but it also points the tool's temporary directory at tmp.
  ToolRun Join(const std::vector<std::string>& args, const std::string& keys = "", int exitStatus = 0) const {
    ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.tempDirectory = Path("tmp");
    options.input = keys;
    ToolRun run = test_util::RunTool(args, options);
    EXPECT_EQ(run.exitCode, exitStatus);
    EXPECT_EQ(run.err, "");
    return run;
  }

  test_util::TempDir dir_;
  // The seeds 0x21, 0x31 and 0x41 let each file's audio be found in the result; in2 has no ID3v2
  // tag.
  const Mp3Parts out_{test_util::ID3v2TitleTag("Out", 200), Frames(6, 0x21), test_util::ID3v1Tag("Out")};
  const Mp3Parts in1_{test_util::ID3v2TitleTag("In1", 50), Frames(4, 0x31), test_util::ID3v1Tag("In1")};
  const Mp3Parts in2_{"", Frames(3, 0x41), test_util::ID3v1Tag("In2")};
};

TEST_F(WindowsJoin, AppendsAndInsertsAtTheFrontWithBackslashNames) {
  std::filesystem::create_directory(Path("cd1"));
  Put(Path("cd1\\in1.mp3"), in1_.Bytes());
  Put(Path("in2.mp3"), in2_.Bytes());
  Put(Path("out.mp3"), out_.Bytes());
  const ToolRun appended = Join({"out.mp3", "cd1\\in1.mp3", "in2"}, "F\n");
  EXPECT_TRUE(Contains(appended.out, "Die Outdatei \"out.mp3\" wurde erfolgreich verändert!\r\n"))
      << appended.out;
  // When appending, the output keeps its v2 tag and its audio, in1's and in2's audio follow, and
  // the output's v1 tag comes last; the inputs' tags are dropped.
  EXPECT_EQ(Get(Path("out.mp3")), out_.v2 + out_.audio + in1_.audio + in2_.audio + out_.v1);

  Put(Path("out.mp3"), out_.Bytes());
  // With /V and an absolute input path, the inputs' audio comes before the output's.
  const ToolRun front = Join({"out.mp3", Path("cd1\\in1.mp3"), "in2.mp3", "/V"}, "F\n");
  EXPECT_TRUE(Contains(front.out, "Indateien vorne einfügen: Ja\r\n")) << front.out;
  EXPECT_EQ(Get(Path("out.mp3")), out_.v2 + in1_.audio + in2_.audio + out_.audio + out_.v1);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(WindowsJoin, TheQuestionAboutAnExistingOutputIsAnsweredFromAPipe) {
  Put(Path("in1.mp3"), in1_.Bytes());
  const std::string question =
      "Die Outdatei \"out.mp3\" ist bereits vorhanden!\r\n"
      "(L)öschen und fortfahren; (F)ortfahren und anhängen; (A)bbrechen? ";
  struct Case {
    const char* keys;
    std::string shown;
    std::string result;
    int exitStatus;
  };
  // A lone 'a' without a line end is enough to cancel, and empty input cancels as well; both leave
  // the output's bytes as they were. 'l' deletes the output, so only in1's audio remains, with no
  // tags.
  const Case cases[] = {
      {"F\n", question + " F\r\n", out_.v2 + out_.audio + in1_.audio + out_.v1, 0},
      {"l\r\n", question + " L\r\nDie Outdatei \"out.mp3\" wurde gelöscht!\r\n", in1_.audio, 0},
      {"a", question + " A\r\nEs wurde durch den Benutzer abgebrochen!\r\n", out_.Bytes(), 2},
      {"", question + " \r\nEs wurde durch den Benutzer abgebrochen!\r\n", out_.Bytes(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The output is rewritten for each case, because the F and L cases change it.
    Put(Path("out.mp3"), out_.Bytes());
    const ToolRun run = Join({"out.mp3", "in1.mp3"}, c.keys, c.exitStatus);
    EXPECT_TRUE(Contains(run.out, c.shown)) << run.out;
    EXPECT_EQ(Get(Path("out.mp3")), c.result);
  }
}

TEST_F(WindowsJoin, WildcardsAreMatchedByTheSystemAndSkipDirectories) {
  std::filesystem::create_directory(Path("cd1"));
  // A directory whose name matches *.mp3 must not be counted as an input.
  std::filesystem::create_directory(Path("cd1\\folder.mp3"));
  Put(Path("cd1\\b.mp3"), in2_.Bytes());
  Put(Path("cd1\\A.MP3"), in1_.Bytes());
  Put(Path("cd1\\notes.txt"), "not audio");
  // A.MP3 matches despite its upper-case extension, so there are two inputs, and /S puts A before
  // b.
  const ToolRun run = Join({"all.mp3", "cd1\\*.mp3", "/S"});
  EXPECT_TRUE(Contains(run.out, "Anzahl Indateien: 2\r\n")) << run.out;
  EXPECT_EQ(Get(Path("all.mp3")), in1_.audio + in2_.audio);
  // ? stands for one character, and the pattern's case does not matter.
  const ToolRun one = Join({"one.mp3", Path("cd1\\?.Mp3")});
  // ? matches the single-character names A and b, which gives two inputs again.
  EXPECT_TRUE(Contains(one.out, "Anzahl Indateien: 2\r\n")) << one.out;
}

TEST_F(WindowsJoin, ListFilesInTheAnsiCodePageAndInUtf16) {
  Put(Path("Lied\xC3\xA4.mp3"), in1_.Bytes());                 // Liedä.mp3
  Put(Path("\xCE\xA9\xCE\xB4\xCE\xAE.mp3"), in2_.Bytes());     // Ωδή.mp3
  // Windows-1252: ä is the single byte E4.
  Put(Path("ansi.txt"), "Lied\xE4.mp3\r\n");
  // The name comes from a list with .txt added; its single byte has to match the file that was
  // written under a UTF-8 name.
  const ToolRun ansi = Join({"a.mp3", "/L:ansi"});
  EXPECT_EQ(Get(Path("a.mp3")), in1_.audio) << ansi.out;
  // UTF-16 with its mark carries the Greek name, which 1252 cannot.
  Put(Path("utf16.txt"), Utf16Le(u"\u03A9\u03B4\u03AE.mp3\r\nLied\u00E4\r\n"));
  // The list's second name has no extension, so .mp3 is added; the order of the list, Greek first,
  // is kept.
  const ToolRun wide = Join({"w.mp3", "/L:utf16.txt"});
  EXPECT_EQ(Get(Path("w.mp3")), in2_.audio + in1_.audio) << wide.out;
}

TEST_F(WindowsJoin, NamesOutsideTheAnsiCodePageWorkAndShowInUtf8) {
  const std::string greek = "\xCE\xA9\xCE\xB4\xCE\xAE.mp3";  // Ωδή.mp3
  const std::string cjk = "\xE6\xAD\x8C.mp3";               // 歌.mp3
  Put(Path(cjk), in1_.Bytes());
  // The output doesn't exist yet, and the input has a CJK name; the message must show the output
  // name in UTF-8.
  const ToolRun run = Join({greek, cjk});
  EXPECT_TRUE(Contains(run.out, "Erstelle Outdatei: \"" + greek + "\"\r\n")) << run.out;
  EXPECT_EQ(Get(Path(greek)), in1_.audio);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(WindowsJoin, AnInputThatAnotherProgramHoldsIsSkippedAfterAKey) {
  Put(Path("out.mp3"), out_.Bytes());
  Put(Path("in1.mp3"), in1_.Bytes());
  Put(Path("in2.mp3"), in2_.Bytes());
  // Held without any sharing: nobody else may even read it.
  const HANDLE holder = CreateFileW(Wide(Path("in1.mp3")).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // F and Enter answer the question, x the wait after the message.
  // One input joined, one left out.
  const ToolRun run = Join({"out.mp3", "in1.mp3", "in2.mp3"}, "F\nx", 1);
  // The handle is released only after the run, so the input was held for the whole join.
  CloseHandle(holder);
  // The message shows the full path upper-cased, so the expectation is built with the same
  // upper-casing.
  const std::string shown = U16ToUtf8(services::UpperCase(Utf8ToU16(Path("in1.mp3"))));
  EXPECT_TRUE(Contains(run.out, "Fehler beim Lesen der Indatei \"" + shown + "\"! (Taste)...")) << run.out;
  // in1 is left out and in2 is appended between the output's audio and its v1 tag.
  EXPECT_EQ(Get(Path("out.mp3")), out_.v2 + out_.audio + in2_.audio + out_.v1);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(WindowsJoin, AnOutputOnADriveThatIsNotThereIsRefused) {
  Put(Path("in1.mp3"), in1_.Bytes());
  // The test relies on drive Q: not existing on the machine that runs it.
  const ToolRun run = Join({"q:\\out.mp3", "in1.mp3"}, "", 2);
  EXPECT_TRUE(Contains(run.out, "\r\nDas Laufwerk Q: ist nicht betriebsbereit!\r\n")) << run.out;
}

TEST_F(WindowsJoin, RedirectedOutputIsUtf8) {
  const std::string file = Path("help.txt");
  ToolOptions options;
  options.workingDirectory = dir_.Root();
  // Standard output goes to a file, so the run captures nothing, and the file must hold the help
  // as UTF-8.
  options.stdoutFile = file;
  const ToolRun run = test_util::RunTool({"/?"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(Get(file), "Mp3-Dateien zusammenf\xC3\xBCgen.\r\n"));
}

// ------------------------------------------------------------ in process

// The system writes the number's hexadecimal digits and the extension in a
// case of its own choosing (Windows: upper-case digits and ".tmp"); names
// are compared as Windows compares them.
std::string Upper(const std::string& name) { return U16ToUtf8(services::UpperCase(Utf8ToU16(name))); }

TEST(WindowsTempFile, TheSystemMakesAndCreatesTheName) {
  test_util::TempDir dir;
  // The system's temporary directory is redirected while this object lives.
  test_util::ScopedTempDirectory temp(dir.Root());
  const std::string directory = U16ToUtf8(GetTempDir());
  // GetTempDir ends with a separator, like dir.Path("").
  EXPECT_EQ(directory, dir.Path(""));
  const std::string first = U16ToUtf8(GetTempFile(u"Mp3", 0));
  const std::string second = U16ToUtf8(GetTempFile(u"Mp3", 0));
  for (const std::string& name : {first, second}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.rfind(directory + "Mp3", 0), 0u);
    EXPECT_EQ(Upper(name.substr(name.size() - 4)), ".TMP");
    // The length bound is the directory, three prefix characters, at most four hex digits and the
    // four characters of ".TMP".
    EXPECT_LE(name.size(), directory.size() + 3 + 4 + 4);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(Get(name), "");
  }
  EXPECT_NE(first, second);
  // A number of its own: only the low 16 bits count, and nothing is created.
  const std::string given = U16ToUtf8(GetTempFile(u"Tonleim", 0x1234A));
  // Of 0x1234A only 234A is used, and the prefix is cut to its first three characters.
  EXPECT_EQ(Upper(given), Upper(directory + "Ton234A.TMP"));
  EXPECT_FALSE(Exists(given));
  // The two created files are removed by hand, since GetTempFile made them.
  std::filesystem::remove(first);
  std::filesystem::remove(second);
}

TEST(WindowsShareModes, ReadersShareAndWritersAndTheJoinDoNot) {
  test_util::TempDir dir;
  const std::u16string name = Utf8ToU16(dir.Path("song.mp3"));
  Put(dir.Path("song.mp3"), "x");
  const auto opens = [&](TFileMode mode) {
    // Gives true when the open succeeds and false when TFileStream throws EStreamError.
    try {
      TFileStream stream(name, mode);
      return true;
    } catch (const EStreamError&) {
      return false;
    }
  };
  {
    // While a reader that denies writing is open, another such reader may open, but no read-write
    // mode may.
    TFileStream reader(name, TFileMode::ReadShareDenyWrite);
    EXPECT_TRUE(opens(TFileMode::ReadShareDenyWrite));
    EXPECT_FALSE(opens(TFileMode::ReadWriteShareDenyWrite));
    EXPECT_FALSE(opens(TFileMode::ReadWriteExclusive));
  }
  {
    // The exclusive read-write mode keeps even readers out.
    TFileStream joiner(name, TFileMode::ReadWriteExclusive);
    EXPECT_FALSE(opens(TFileMode::ReadShareDenyWrite));
  }
  // Once both scopes are closed, the exclusive open works again, so the earlier streams have
  // released the file.
  EXPECT_TRUE(opens(TFileMode::ReadWriteExclusive));
}

TEST(WindowsDrives, ADriveThatIsNotThereIsNotReady) {
  std::u16string root;
  // The root is the drive letter with its colon and no backslash.
  EXPECT_GT(DriveSize(u"C:\\no\\such\\file.mp3", &root), 0);
  EXPECT_EQ(root, u"C:");
  // A relative name counts as ready, while a missing drive letter and a server that can't be
  // reached don't.
  EXPECT_TRUE(DriveReady(u"relative.mp3"));
  EXPECT_FALSE(DriveReady(u"Q:\\file.mp3"));
  EXPECT_FALSE(DriveReady(u"\\\\no-such-server\\share\\file.mp3"));
}

TEST(WindowsText, CodePagesAreTheSystems) {
  EXPECT_EQ(platform::MultiByteToWide(1252, "\x80\xE4"), u"\u20AC\u00E4");
  EXPECT_EQ(platform::WideToMultiByte(1253, u"\u03A9"), "\xD9");
  EXPECT_EQ(platform::MultiByteToWide(65001, "\xCE\xA9"), u"\u03A9");
  // Code page 0 stands for the system's ANSI code page, the one GetACP gives.
  EXPECT_EQ(platform::MultiByteToWide(0, "\xE4"), platform::MultiByteToWide(GetACP(), "\xE4"));
  EXPECT_FALSE(platform::CodePageKnown(12345));
  // An unknown code page converts to empty text.
  EXPECT_EQ(platform::MultiByteToWide(12345, "abc"), u"");
}

TEST(WindowsText, CaseAndOrderFollowTheLocale) {
  // Upper-casing covers umlauts and Greek, not only ASCII.
  EXPECT_EQ(services::UpperCase(u"lied \u00E4\u00F6\u00FC \u03C9"), u"LIED \u00C4\u00D6\u00DC \u03A9");
  EXPECT_TRUE(services::SameText(u"C:\\Musik\\\u00C4.mp3", u"c:\\MUSIK\\\u00E4.MP3"));
  // By code units Ä (C4) would follow Z; by the locale it sorts with A.
  EXPECT_LT(services::CompareText(u"\u00C4pfel", u"Birne"), 0);
  EXPECT_LT(services::CompareText(u"apfel", u"BIRNE"), 0);
  // The comparison ignores case, so the two spellings are equal.
  EXPECT_EQ(services::CompareText(u"Lied", u"LIED"), 0);
}

}  // namespace
