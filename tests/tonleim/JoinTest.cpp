// The join, driven through the built tool as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/io/Streams.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::ReadFile;
using test_util::RunTool;
using test_util::ToolOptions;
using test_util::ToolRun;
using test_util::WriteFile;

// 128 kbit/s frames whose bodies carry the seed, so that the audio of
// different files can be told apart in the result.
using test_util::CbrFrames;

// An ID3v2 tag of exactly totalSize bytes: one title frame and padding.
std::string Id3v2Tag(uint32_t totalSize, const std::string& title = "Titel") {
  // A title frame takes 10 header bytes, one encoding byte and the title, and the rest is padding.
  // Id3v2Tag(1000, "Out") gives 10 + 14 + 976 bytes. totalSize must be at least 21 plus the
  // title's length.
  const size_t header = 10, titleFrame = 11 + title.size();
  return test_util::ID3v2TitleTag(title, totalSize - header - titleFrame);
}

// A bare ID3v2 header whose size field claims declaredBodySize bytes.
std::string Id3v2Header(uint32_t declaredBodySize) { return test_util::ID3v2Tag("", declaredBodySize); }

// ID3v1 tags are a fixed 128 bytes long, which the worked example's sizes rely on.
std::string Id3v1Tag(const std::string& title = "Titel") { return test_util::ID3v1Tag(title); }

// An MP3 file cut into the parts the join cares about.
struct Mp3Parts {
  std::string v2, audio, v1;
  // Puts the parts back in file order, while tests build their expected results from the single
  // parts.
  std::string Bytes() const { return v2 + audio + v1; }
};

class JoinTest : public ::testing::Test {
 protected:
  // The directory must exist before a run, because Options hands it to the tool as its temporary
  // directory.
  void SetUp() override { std::filesystem::create_directory(TempDirectory()); }

  // The tool's temporary files go here, so a test sees what is left behind.
  std::string TempDirectory() const { return dir_.Path("tmp"); }
  size_t TempFilesLeft() const {
    size_t count = 0;
    // Every entry counts, files and directories alike; only the number of entries matters.
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory())) {
      (void)entry;
      ++count;
    }
    return count;
  }
  // keys is what the tool reads from its console, one answer per question.
  ToolOptions Options(const std::string& keys) const {
    ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.tempDirectory = TempDirectory();
    options.input = keys;
    return options;
  }

  std::string Path(const std::string& name) const { return dir_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
  std::string Get(const std::string& name) const { return ReadFile(Path(name)); }
  // The form in which the tool shows an input: absolute and in upper case.
  std::string Shown(const std::string& name) const {
    // The path goes through UTF-16 because services::UpperCase works on that form. Messages about
    // inputs are compared with this string.
    return platform::U16ToUtf8(services::UpperCase(platform::Utf8ToU16(Path(name))));
  }

  // Answers an existing output's question with F (change it), like a user.
  ToolRun Join(const std::vector<std::string>& args, const std::string& keys = "F\n") const {
    // A new output asks no question, so those tests pass "" as keys.
    return RunTool(args, Options(keys));
  }

  test_util::TempDir dir_;
  // The output's ID3v2 tag is 1,000 bytes and in1's is 300. in2 has no ID3v2 tag, so its audio
  // starts at byte 0.
  const Mp3Parts out_{Id3v2Tag(1000, "Out"), CbrFrames(10, 0x21), Id3v1Tag("Out")};
  const Mp3Parts in1_{Id3v2Tag(300, "In1"), CbrFrames(4, 0x31), Id3v1Tag("In1")};
  const Mp3Parts in2_{"", CbrFrames(3, 0x41), Id3v1Tag("In2")};
};

std::string ClosingLines(const std::string& mode, const std::string& output, int inputs,
                         const std::string& sorted, const std::string& front) {
  // One input gives "Indatei" and more give "Indateien". Lines end in CRLF, as the tool writes
  // them.
  const std::string plural = inputs == 1 ? "" : "en";
  // mode is "Erstelle" for a new output and "Verändere" for an existing one.
  const std::string done = mode == "Erstelle" ? "erstellt" : "verändert";
  return "\r\n" + mode + " Outdatei: \"" + output + "\"\r\n" +
         "Anzahl Indateien: " + std::to_string(inputs) + "\r\n" +
         "Indatei" + plural + " sortiert: " + sorted + "\r\n" +
         "Indatei" + plural + " vorne einfügen: " + front + "\r\n" +
         "\r\n" + mode + " Outdatei \"" + output + "\" ...OK.\r\n" +
         "\r\nDie Outdatei \"" + output + "\" wurde erfolgreich " + done + "!\r\n";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // Compares the tail only, and a text shorter than the tail never matches.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(JoinTest, AppendsInFrontOfTheOutputsId3v1TagAndStripsTheInputsTags) {
  Put("out.mp3", out_.Bytes());
  Put("in1.mp3", in1_.Bytes());
  Put("in2.mp3", in2_.Bytes());
  // Both inputs lose both their tags. Their audio goes between the output's audio and its ID3v1
  // tag, in the order given.
  const ToolRun run = Join({"out.mp3", "in1.mp3", "in2.mp3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(EndsWith(run.out, ClosingLines("Verändere", "out.mp3", 2, "Nein", "Nein"))) << run.out;
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in1_.audio + in2_.audio + out_.v1);
  // The run leaves nothing behind in the temporary directory.
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(JoinTest, InsertsBehindTheOutputsId3v2TagWithV) {
  Put("out.mp3", out_.Bytes());
  Put("in1.mp3", in1_.Bytes());
  Put("in2.mp3", in2_.Bytes());
  const ToolRun run = Join({"out.mp3", "in1.mp3", "in2.mp3", "/V"});
  EXPECT_TRUE(EndsWith(run.out, ClosingLines("Verändere", "out.mp3", 2, "Nein", "Ja"))) << run.out;
  // With /V the inputs' audio goes right behind the output's ID3v2 tag, before the output's own
  // audio.
  EXPECT_EQ(Get("out.mp3"), out_.v2 + in1_.audio + in2_.audio + out_.audio + out_.v1);
}

TEST_F(JoinTest, OutputsWithoutOneOfTheirTags) {
  struct Case {
    const char* name;
    std::string output;
    const char* mode;
    std::string expected;
  };
  // Without the tag that marks its place, the audio goes to the file's end (append) or start
  // (insert). An empty output simply becomes the input's audio.
  const std::vector<Case> cases = {
      {"append, no ID3v1", out_.v2 + out_.audio, nullptr, out_.v2 + out_.audio + in1_.audio},
      {"insert, no ID3v2", out_.audio + out_.v1, "/V", in1_.audio + out_.audio + out_.v1},
      {"append, no tags", out_.audio, nullptr, out_.audio + in1_.audio},
      {"insert, empty output", "", "/V", in1_.audio},
  };
  for (const auto& c : cases) {
    Put("out.mp3", c.output);
    Put("in1.mp3", in1_.Bytes());
    std::vector<std::string> args = {"out.mp3", "in1.mp3"};
    if (c.mode) args.push_back(c.mode);
    const ToolRun run = Join(args);
    EXPECT_TRUE(EndsWith(run.out, "wurde erfolgreich verändert!\r\n")) << c.name << "\n" << run.out;
    EXPECT_EQ(Get("out.mp3"), c.expected) << c.name;
  }
}

TEST_F(JoinTest, ANewOutputHoldsOnlyTheInputsAudio) {
  Put("in1.mp3", in1_.Bytes());
  for (const char* mode : {"", "/V"}) {
    // Removed before each mode, so that both runs create the file and ask nothing.
    unlink(Path("new.mp3").c_str());
    // The output is named without an extension, and the expected lines show the tool writes
    // new.mp3.
    std::vector<std::string> args = {"new", "in1.mp3"};
    if (*mode) args.push_back(mode);
    const ToolRun run = Join(args, "");
    EXPECT_TRUE(EndsWith(run.out, ClosingLines("Erstelle", "new.mp3", 1, "Nein", *mode ? "Ja" : "Nein")))
        << run.out;
    // With a single input, both modes give the same file.
    EXPECT_EQ(Get("new.mp3"), in1_.audio) << mode;
  }
}

TEST_F(JoinTest, AnInputOfTagsOnlyAddsNothing) {
  Put("out.mp3", out_.Bytes());
  Put("tags.mp3", Id3v2Tag(200) + Id3v1Tag());
  Put("in2.mp3", in2_.Bytes());
  const ToolRun run = Join({"out.mp3", "tags.mp3", "in2.mp3"});
  EXPECT_TRUE(EndsWith(run.out, "wurde erfolgreich verändert!\r\n")) << run.out;
  // The tag-only input adds no audio and is not reported as an error.
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in2_.audio + out_.v1);
}

TEST_F(JoinTest, TheWorkedExampleGrowsTheOutputToTheSameSizeInBothModes) {
  // Output: 4,096-byte ID3v2 tag, audio, ID3v1 tag = 1,000,128 bytes.
  // Input: 1,034-byte ID3v2 tag, audio, ID3v1 tag = 500,000 bytes.
  const std::string outAudio = std::string(1000128 - 4096 - 128, '\x55');
  // The audio parts are 995,904 and 498,838 bytes.
  const std::string inAudio = std::string(500000 - 1034 - 128, '\x66');
  Put("in.mp3", Id3v2Tag(1034) + inAudio + Id3v1Tag());
  for (const bool front : {false, true}) {
    Put("out.mp3", Id3v2Tag(4096) + outAudio + Id3v1Tag("Out"));
    std::vector<std::string> args = {"out.mp3", "in.mp3"};
    if (front) args.push_back("/V");
    Join(args);
    const std::string result = Get("out.mp3");
    // 1,000,128 + 498,838 = 1,498,966 in both modes, because only the input's audio is added.
    ASSERT_EQ(result.size(), 1498966u);
    const std::string expected = front ? Id3v2Tag(4096) + inAudio + outAudio + Id3v1Tag("Out")
                                       : Id3v2Tag(4096) + outAudio + inAudio + Id3v1Tag("Out");
    EXPECT_TRUE(result == expected) << (front ? "/V" : "append");
  }
}

TEST_F(JoinTest, AnInputHeldByAnotherWriterIsSkippedAfterAKey) {
  Put("out.mp3", out_.Bytes());
  Put("in1.mp3", in1_.Bytes());
  Put("in2.mp3", in2_.Bytes());
  // Held open exclusively for the whole run, so the tool cannot read in1. After one key press it
  // goes on with in2.
  TFileStream writer(platform::Utf8ToU16(Path("in1.mp3")), TFileMode::ReadWriteExclusive);
  const ToolRun run = Join({"out.mp3", "in1.mp3", "in2.mp3"});
  const std::string message =
      "Verändere Outdatei \"out.mp3\" ...\r\nFehler beim Lesen der Indatei \"" + Shown("in1.mp3") +
      "\"! (Taste)...\r\nOK.\r\n\r\nDie Outdatei \"out.mp3\" wurde erfolgreich verändert!\r\n";
  EXPECT_TRUE(EndsWith(run.out, message)) << run.out;
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in2_.audio + out_.v1);
}

TEST_F(JoinTest, TheOutputReachedAsAnInputThroughALinkIsSkipped) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  Put("out.mp3", out_.Bytes());
  Put("in2.mp3", in2_.Bytes());
  // The relative link target resolves inside the test directory, so link.mp3 leads to the output
  // itself and must be skipped with a read error.
  std::filesystem::create_symlink("out.mp3", Path("link.mp3"));
  const ToolRun run = Join({"out.mp3", "link.mp3", "in2.mp3"});
  EXPECT_NE(run.out.find("Fehler beim Lesen der Indatei \"" + Shown("link.mp3") + "\"! (Taste)..."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in2_.audio + out_.v1);
}

TEST_F(JoinTest, AnInputWhoseTagsClaimMoreThanItHoldsIsReportedAndSkipped) {
  Put("out.mp3", out_.Bytes());
  // The header claims 5,000 body bytes, but only one 417-byte frame follows it.
  Put("short.mp3", Id3v2Header(5000) + CbrFrames(1, 0x12));
  Put("in2.mp3", in2_.Bytes());
  const ToolRun run = Join({"out.mp3", "short.mp3", "in2.mp3"});
  EXPECT_NE(run.out.find("Fehler beim Lesen der Indatei \"" + Shown("short.mp3") + "\"! (Taste)..."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in2_.audio + out_.v1);
}

TEST_F(JoinTest, AnOutputWhoseId3v2HeaderClaimsMoreThanTheFileGrowsOnlyByTheJoinedAudio) {
  // The header claims 2,000 body bytes, then 2^28 - 1; the file has 20
  // bytes after it. The tag ends at the file's end, so no hole is written.
  for (const uint32_t claimed : {2000u, 0x0FFFFFFFu}) {
    const std::string output = Id3v2Header(claimed) + std::string(20, '\x77');
    Put("out.mp3", output);
    Put("in1.mp3", in1_.Bytes());
    Join({"out.mp3", "in1.mp3", "/V"});
    // With /V the audio goes behind the tag. Since the tag is taken to reach the file's end, the
    // input's audio is simply appended.
    EXPECT_EQ(Get("out.mp3"), output + in1_.audio) << claimed;
  }
}

TEST_F(JoinTest, AHeaderWithSizeBytesThatAreNotSyncsafeIsNoTag) {
  // Read as a size, the bytes would claim about 268 MB.
  const std::string output = std::string("ID3\x03\0\0\xFF\xFF\xFF\xFF", 10) + std::string(40000, '\x55');
  Put("out.mp3", output);
  Put("in1.mp3", in1_.Bytes());
  const ToolRun run = Join({"out.mp3", "in1.mp3", "/V"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // No tag to insert behind: the audio goes to the front.
  EXPECT_TRUE(Get("out.mp3") == in1_.audio + output);
}

TEST_F(JoinTest, AnOutputHeldByAnotherProgramIsNotOpenedAndStaysAsItWas) {
  Put("out.mp3", out_.Bytes());
  Put("in1.mp3", in1_.Bytes());
  ToolRun run;
  {
    // Released before the output is read back: on Windows the holder keeps
    // this test from reading it too.
    TFileStream holder(platform::Utf8ToU16(Path("out.mp3")), TFileMode::ReadWriteExclusive);
    // The join runs inside the scope, so the holder stays open for the whole run.
    run = Join({"out.mp3", "in1.mp3"});
  }
  EXPECT_TRUE(EndsWith(run.out, "Verändere Outdatei \"out.mp3\" ...\r\n\r\n"
                                "Die Outdatei \"out.mp3\" konnte nicht geöffnet werden!\r\n\r\n"))
      << run.out;
  // The tool reports that it could not open the output and changes nothing.
  EXPECT_EQ(Get("out.mp3"), out_.Bytes());
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(JoinTest, AReadOnlyOutputIsJoinedAndLeftWritable) {
  Put("out.mp3", out_.Bytes());
  Put("in1.mp3", in1_.Bytes());
  // The owner's write bit is removed before the run, and the expected result shows the tool still
  // joins.
  ASSERT_EQ(chmod(Path("out.mp3").c_str(), 0444), 0);
  const ToolRun run = Join({"out.mp3", "in1.mp3"});
  EXPECT_TRUE(EndsWith(run.out, "wurde erfolgreich verändert!\r\n")) << run.out;
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in1_.audio + out_.v1);
  struct stat st {};
  ASSERT_EQ(stat(Path("out.mp3").c_str(), &st), 0);
  // After the join the owner may write the file again.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(JoinTest, AFailedWriteLeavesTheOutputExactlyAsItWas) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  // The output is small; the input's audio pushes it past the file size
  // limit in the middle of the copy.
  const Mp3Parts big{"", CbrFrames(600, 0x51), ""};  // about 250 KB
  // Written once, before the loop: the second mode starts from the output that the first failed
  // run must have left unchanged.
  Put("out.mp3", out_.Bytes());
  Put("big.mp3", big.Bytes());
  for (const char* mode : {"", "/V"}) {
    ToolOptions options = Options("F\n");
    // A limit of 100 KB against 250,200 bytes of input audio makes the write fail part-way
    // through.
    options.fileSizeLimit = 100 * 1024;
    std::vector<std::string> args = {"out.mp3", "big.mp3"};
    if (*mode) args.push_back(mode);
    const ToolRun run = RunTool(args, options);
    EXPECT_TRUE(EndsWith(run.out, "...\r\nFehler beim Schreiben der Outdatei \"out.mp3\"!\r\n\r\n"))
        << mode << "\n" << run.out;
    EXPECT_TRUE(Get("out.mp3") == out_.Bytes()) << mode;
    EXPECT_EQ(TempFilesLeft(), 0u) << mode;
  }
}

TEST_F(JoinTest, AFailedWriteRemovesAnOutputThatDidNotExist) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  Put("big.mp3", CbrFrames(600, 0x51));
  ToolOptions options = Options("");
  options.fileSizeLimit = 100 * 1024;
  const ToolRun run = RunTool({"new.mp3", "big.mp3"}, options);
  EXPECT_TRUE(EndsWith(run.out, "Fehler beim Schreiben der Outdatei \"new.mp3\"!\r\n\r\n")) << run.out;
  // A non-zero result from access means no file remains under that name.
  EXPECT_NE(access(Path("new.mp3").c_str(), F_OK), 0);
}


std::string Little32(uint32_t v) {
  std::string b(4, '\0');
  // Low byte first, as APEv2 stores its numbers: 258 becomes "\x02\x01\x00\x00".
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}

// An APEv2 tag with one title item, with or without its header.
std::string ApeTag(const std::string& title, bool withHeader) {
  // An item is its value's length, its flags, the key, a NUL and then the value.
  const std::string item = Little32(static_cast<uint32_t>(title.size())) + Little32(0) + "Title" +
                           std::string(1, '\0') + title;
  // The tag's size counts the items and the 32-byte footer but not the header.
  const uint32_t size = static_cast<uint32_t>(item.size() + 32);
  auto block = [&](bool isHeader) {
    // Bit 31 says the tag has a header, and bit 29 marks a block as the header itself.
    const uint32_t flags = (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
    // Each block is 8 + 4 × 4 + 8 = 32 bytes: preamble, version 2000, size, item count, flags and
    // reserved bytes.
    return "APETAGEX" + Little32(2000) + Little32(size) + Little32(1) + Little32(flags) +
           std::string(8, '\0');
  };
  return (withHeader ? block(true) : "") + item + block(false);
}

std::string Lyrics3(const std::string& lyrics) {
  // One LYR field: identifier, five-digit size, text.
  std::string fieldSize = std::to_string(lyrics.size());
  // The field size is padded to five digits, so "la la la" gives "LYR00008la la la".
  fieldSize.insert(0, 5 - fieldSize.size(), '0');
  const std::string body = "LYRICSBEGIN" + std::string("LYR") + fieldSize + lyrics;
  std::string size = std::to_string(body.size());
  // The six-digit size covers everything from LYRICSBEGIN on. For that example it is 11 + 3 + 5 +
  // 8 = 27, written "000027".
  size.insert(0, 6 - size.size(), '0');
  return body + size + "LYRICS200";
}

TEST_F(JoinTest, AnInputsApeAndLyrics3BlocksAreNotCopied) {
  struct Case {
    const char* name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"APEv2 with header in front of ID3v1", in1_.v2 + in1_.audio + ApeTag("In1", true) + in1_.v1},
      {"APEv2 without header at the end", in1_.v2 + in1_.audio + ApeTag("In1", false)},
      {"APEv2 with header at the end", in1_.audio + ApeTag("In1", true)},
      {"Lyrics3 v2 in front of ID3v1", in1_.audio + Lyrics3("la la la") + in1_.v1},
      {"Lyrics3 v2 and APEv2 in front of ID3v1",
       in1_.v2 + in1_.audio + Lyrics3("la") + ApeTag("In1", true) + in1_.v1},
  };
  for (const auto& c : cases) {
    Put("out.mp3", out_.Bytes());
    Put("in1.mp3", c.input);
    // The library's facade sees the audio where the join takes it from.
    TMP3File facade;
    facade.ReadFromFile(platform::Utf8ToU16(Path("in1.mp3")));
    const TAudioLayout& layout = facade.Layout();
    // The layout's audio range must be exactly in1's frames, whatever tags sit around them.
    EXPECT_EQ(c.input.substr(static_cast<size_t>(layout.audioStart),
                             static_cast<size_t>(layout.audioEnd - layout.audioStart)),
              in1_.audio)
        << c.name;
    Join({"out.mp3", "in1.mp3"});
    // Neither APE nor Lyrics3 bytes reach the output.
    EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in1_.audio + out_.v1) << c.name;
  }
}

TEST_F(JoinTest, TheOutputsOwnApeTagStaysAtItsEndBehindTheAppendedAudio) {
  const std::string ape = ApeTag("Out", true);
  struct Case {
    const char* name;
    std::string output, expected;
  };
  const std::vector<Case> cases = {
      {"in front of ID3v1", out_.v2 + out_.audio + ape + out_.v1,
       out_.v2 + out_.audio + in1_.audio + ape + out_.v1},
      {"at the end", out_.v2 + out_.audio + ape, out_.v2 + out_.audio + in1_.audio + ape},
  };
  for (const auto& c : cases) {
    Put("out.mp3", c.output);
    Put("in1.mp3", in1_.Bytes());
    Join({"out.mp3", "in1.mp3"});
    // The output's APE tag stays at its end, and the input's audio goes in front of it.
    EXPECT_EQ(Get("out.mp3"), c.expected) << c.name;
  }
}

TEST_F(JoinTest, AnInputOfAnotherFormatIsRefusedAfterAKey) {
  test_util::FrameHeader mono = test_util::Cbr128();
  // channelMode 3 is the mono named in the expected message.
  mono.channelMode = 3;
  test_util::FrameHeader mpeg2 = test_util::Cbr128();
  // versionBits 2 gives the MPEG-2 format named in the expected message.
  mpeg2.versionBits = 2;
  mpeg2.bitrateIndex = 8;  // 64 kbit/s, 22050 Hz: 208 bytes
  Put("out.mp3", out_.Bytes());
  Put("mono.mp3", test_util::MpegFrames(mono, 417, 4));
  Put("lsf.mp3", in1_.v2 + test_util::MpegFrames(mpeg2, 208, 5) + in1_.v1);
  Put("in2.mp3", in2_.Bytes());
  // The refusals come in the order of the inputs, and in2, which sits between them, is still
  // joined.
  const ToolRun run = Join({"out.mp3", "mono.mp3", "in2.mp3", "lsf.mp3"});
  const std::string expected =
      "Verändere Outdatei \"out.mp3\" ...\r\nDie Indatei \"" + Shown("mono.mp3") +
      "\" passt nicht zur Outdatei: MPEG-1 Layer III, 44100 Hz, Mono statt MPEG-1 Layer III, "
      "44100 Hz, Stereo! (Taste)...\r\n\r\nDie Indatei \"" + Shown("lsf.mp3") +
      "\" passt nicht zur Outdatei: MPEG-2 Layer III, 22050 Hz, Stereo statt MPEG-1 Layer III, "
      "44100 Hz, Stereo! (Taste)...\r\nOK.\r\n\r\nDie Outdatei \"out.mp3\" wurde erfolgreich verändert!\r\n";
  EXPECT_TRUE(EndsWith(run.out, expected)) << run.out;
  // An empty line separates the refusal from the line before it.
  EXPECT_NE(run.out.find("\r\n\r\nDie Indatei"), std::string::npos) << "an empty line before the message";
  EXPECT_EQ(Get("out.mp3"), out_.v2 + out_.audio + in2_.audio + out_.v1);
}

TEST_F(JoinTest, ANewOutputTakesTheFormatOfTheFirstInputJoined) {
  test_util::FrameHeader mono = test_util::Cbr128();
  mono.channelMode = 3;
  const std::string monoAudio = test_util::MpegFrames(mono, 417, 4);
  // noframes has no frames, so it does not set the output's format. mono.mp3, the first input with
  // frames, does, and in2's stereo frames are then refused.
  Put("noframes.mp3", Id3v2Tag(100) + std::string(3000, '\x42'));
  Put("mono.mp3", monoAudio);
  Put("in2.mp3", in2_.Bytes());
  const ToolRun run = Join({"new.mp3", "noframes.mp3", "mono.mp3", "in2.mp3"}, "");
  // Appended piece by piece: GCC 12 for MinGW warns falsely (-Wrestrict)
  // about the same text written as one sum.
  std::string refusal = "\"";
  refusal += Shown("in2.mp3");
  refusal += "\" passt nicht zur Outdatei: MPEG-1 Layer III, 44100 Hz, Stereo statt MPEG-1 Layer III, 44100 Hz, Mono!";
  EXPECT_NE(run.out.find(refusal), std::string::npos) << run.out;
  // noframes' ID3v2 tag is dropped, while its 3,000 bytes are kept.
  EXPECT_EQ(Get("new.mp3"), std::string(3000, '\x42') + monoAudio);
}

}  // namespace
