// What /K and /T do to the tags of the output, on small files built in
// code and joined in this process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "services/Process.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/platform/Text.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

using namespace tagwerk;
using test_util::ID3v2TagBuilder;
using test_util::ReadFile;
using test_util::WriteFile;

// Each frame holds 1152 samples at 44100 Hz, so n frames play n × 26.12 ms. For example, three
// frames end at 78.4 ms and eight end at 209.0 ms.
std::string Audio(int frames) {
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, frames);
}

// Builds the body of an ID3v2 text frame: an encoding byte of 0 (ISO-8859-1) and then the text,
// with no terminator.
std::string Text(const std::string& text) { return std::string(1, '\0') + text; }

class ChapterJoinTags : public ::testing::Test {
 protected:
  // Points TMPDIR at a folder inside the test's own directory, so that any temporary file the join
  // makes lands there and is removed with it. The previous value is kept for TearDown.
  void SetUp() override {
    services::InitLocale();
    std::filesystem::create_directory(dir_.Path("tmp"));
    if (const char* previous = std::getenv("TMPDIR")) savedTmpdir_ = previous;
    ::setenv("TMPDIR", dir_.Path("tmp").c_str(), 1);
  }
  void TearDown() override {
    // Clears the program arguments so that a later parse does not see this test's arguments. A
    // TMPDIR that was empty before counts as unset and is removed.
    services::SetProgramArguments(std::vector<std::string>{});
    if (savedTmpdir_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
  }

  // Runs the join in this process from the test directory, so that relative names resolve there.
  // The keys are played to the console in order. If the command line does not parse as a join,
  // nothing runs and the success check below fails.
  std::string Join(const std::vector<std::string>& arguments, const std::string& keys = "F\r") {
    test_util::WorkingDirectory here(dir_.Root());
    test_util::ScriptedConsole console(keys);
    services::SetProgramArguments(arguments);
    TOptions options;
    if (ParseCommandLine(options) == TCommandLine::Join) ::Run(options);
    EXPECT_NE(console.Output().find("wurde erfolgreich"), std::string::npos) << console.Output();
    return console.Output();
  }

  void Write(const std::string& name, const std::string& bytes) const { WriteFile(dir_.Path(name), bytes); }
  std::string Read(const std::string& name) const { return ReadFile(dir_.Path(name)); }

  // An ASSERT in this void helper only returns from the helper, so the calling test goes on after
  // a failed read.
  void ReadTag(const std::string& name, TID3v2Tag& tag) const {
    ASSERT_EQ(tag.ReadFromFile(platform::Utf8ToU16(dir_.Path(name))), MP3ERR_None) << name;
  }

  std::vector<std::string> FrameIDs(const TID3v2Tag& tag) const {
    std::vector<std::string> ids;
    for (const auto& frame : tag.Frames()) ids.push_back(frame->FrameIDString());
    return ids;
  }

  std::vector<std::u16string> Titles(const TID3v2Tag& tag) const {
    std::vector<std::u16string> titles;
    for (const TChapter& chapter : tag.GetChapters()) titles.push_back(chapter.Title);
    return titles;
  }

  test_util::TempDir dir_;
  std::string savedTmpdir_;
};

// The ID3v2.2 tag uses three-letter frame IDs. After /K it must come back as ID3v2.3 with its
// title and artist kept, and with one chapter for the old audio and one for the part.
TEST_F(ChapterJoinTags, AnID3v22OutputTagBecomesID3v23WithTheChapters) {
  const auto tag22 = ID3v2TagBuilder(2).Frame("TT2", Text("Altes Buch")).Frame("TP1", Text("Sprecher")).Padding(64).Build();
  const std::string audio = Audio(10);
  Write("out.mp3", test_util::ToString(tag22) + audio);
  Write("teil.mp3", test_util::ID3v2TitleTag("Teil", 0) + Audio(5));
  Join({"out.mp3", "teil.mp3", "/K"});

  TID3v2Tag tag;
  ReadTag("out.mp3", tag);
  EXPECT_EQ(tag.Version().Major, 3);
  EXPECT_TRUE(tag.Title() == u"Altes Buch");
  EXPECT_TRUE(tag.Artist() == u"Sprecher");
  EXPECT_EQ(Titles(tag), (std::vector<std::u16string>{u"Altes Buch", u"Teil"}));
  const std::string joined = Read("out.mp3");
  // The bytes after the rewritten tag must be exactly the old audio and then the part's audio, so
  // the part's own ID3v2 tag is not copied in.
  EXPECT_EQ(joined.substr(tag.Size()), audio + Audio(5));
}

TEST_F(ChapterJoinTags, SkippedInputsGetNoChapterAndGiveNoTags) {
  // A file whose tag claims more than the file holds is skipped with a
  // message and a key.
  Write("fremd.mp3", test_util::ID3v2Tag(test_util::ID3v2TitleTag("Fremd", 0).substr(10), 100000) + Audio(4));
  Write("eins.mp3", test_util::ID3v2TitleTag("Eins", 0) + Audio(3));
  Write("Zwei Ohne Tag.mp3", Audio(2));
  Write("first.mp3", Audio(3));
  // Two Enter keys answer the skip prompts. Inputs without a tag title get their file name without
  // the extension as chapter title, for example "first" and "Zwei Ohne Tag".
  Join({"neu.mp3", "fremd.mp3", "first.mp3", "eins.mp3", "Zwei Ohne Tag.mp3", "/K", "/T"}, "\r\r");

  TID3v2Tag tag;
  ReadTag("neu.mp3", tag);
  EXPECT_EQ(Titles(tag), (std::vector<std::u16string>{u"first", u"Eins", u"Zwei Ohne Tag"}));
  // /T took the tag of the first input joined, which has none: only the
  // chapters are there.
  EXPECT_TRUE(tag.Title().empty());
  const auto chapters = tag.GetChapters();
  // 1152 samples at 44100 Hz: three frames end at 78.4 ms.
  EXPECT_EQ(chapters[0].EndTime, 78u);
  // The next chapter starts at the rounded end of the one before: 3 × 1152 / 44100 s = 78.4 ms,
  // which gives 78.
  EXPECT_EQ(chapters[1].StartTime, 78u);
  // The three inputs hold 3 + 3 + 2 frames: 8 × 1152 / 44100 s = 208.98 ms. Expecting 209 rather
  // than 208 shows that the times are rounded, not truncated.
  EXPECT_EQ(chapters[2].EndTime, 209u);
}

// The first input carries TLEN, MLLT and a TXXX frame built with flag bits 0x40, besides its title
// and artist. All outputs below must keep only TIT2 and TPE1.
TEST_F(ChapterJoinTags, TakenOverTagsLeaveOutWhatDescribesOneFilesAudio) {
  const auto first = ID3v2TagBuilder(3)
                         .Frame("TIT2", Text("Erster"))
                         .Frame("TLEN", Text("1234"))
                         .Add(test_util::FrameBytes(3, "TXXX", test_util::ToBytes(Text("x") + '\0' + "weg"), 0x40))
                         .Frame("MLLT", std::string(12, '\1'))
                         .Frame("TPE1", Text("Sprecherin"))
                         .Build();
  Write("a.mp3", test_util::ToString(first) + Audio(3) + test_util::ID3v1Tag("Erster v1"));
  Write("b.mp3", test_util::ID3v2TitleTag("Zweiter", 0) + Audio(3) + test_util::ID3v1Tag("Zweiter v1"));
  // A new output, an existing one with neither tag, and one with its own
  // ID3v1 tag but no ID3v2 tag.
  Write("ohne.mp3", Audio(2));
  Write("mitv1.mp3", Audio(2) + test_util::ID3v1Tag("Eigenes v1"));
  // The three outputs are a new file, an existing file with no tags, and an existing file with
  // only an ID3v1 tag.
  Join({"neu.mp3", "a.mp3", "b.mp3", "/T"});
  Join({"ohne.mp3", "a.mp3", "b.mp3", "/T"});
  Join({"mitv1.mp3", "a.mp3", "b.mp3", "/T"});

  for (const char* name : {"neu.mp3", "ohne.mp3", "mitv1.mp3"}) {
    SCOPED_TRACE(name);
    TID3v2Tag tag;
    ReadTag(name, tag);
    EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2", "TPE1"}));
    EXPECT_TRUE(tag.Title() == u"Erster");
  }
  // An ID3v1 tag is the last 128 bytes of a file. The outputs without one of their own take the
  // ID3v1 tag of the first input.
  EXPECT_EQ(Read("neu.mp3").substr(Read("neu.mp3").size() - 128), test_util::ID3v1Tag("Erster v1"));
  EXPECT_EQ(Read("ohne.mp3").substr(Read("ohne.mp3").size() - 128), test_util::ID3v1Tag("Erster v1"));
  const std::string own = Read("mitv1.mp3");
  EXPECT_EQ(own.substr(own.size() - 128), test_util::ID3v1Tag("Eigenes v1"));
  // The first input's ID3v1 tag must not be inserted anywhere, not even before the output's own
  // ID3v1 tag.
  EXPECT_EQ(own.find("TAGErster"), std::string::npos);
}

// An output with its own ID3v2 tag takes nothing under /T. The 100 bytes of padding keep the tag
// as it is, and only the part's bare audio is appended: neither of its tags.
TEST_F(ChapterJoinTags, AnOutputWithItsOwnID3v2TagKeepsItUnderT) {
  const std::string output = test_util::ID3v2TitleTag("Eigener", 100) + Audio(2);
  Write("out.mp3", output);
  Write("a.mp3", test_util::ID3v2TitleTag("Fremder", 0) + Audio(3) + test_util::ID3v1Tag("Fremd v1"));
  Join({"out.mp3", "a.mp3", "/T"});
  EXPECT_EQ(Read("out.mp3"), output + Audio(3));
}

}  // namespace
