// The summary frame of a join, driven through the built tool: the inputs'
// summary frames stay behind, and the output's audio begins with one that
// counts all of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::FrameHeader;
using test_util::ReadFile;
using test_util::RunTool;
using test_util::ToolOptions;
using test_util::ToolRun;
using test_util::WriteFile;

// MPEG-1 stereo frames have a 4-byte header and 32 bytes of side information, so the summary's tag
// starts 36 bytes into the frame.
constexpr size_t kXingOffset = 36;  // MPEG-1 stereo

FrameHeader Rate(int bitrateIndex) {
  FrameHeader h;
  h.bitrateIndex = bitrateIndex;
  return h;
}

// 128 kbit/s (417 bytes) and 160 kbit/s (522 bytes) frames by a pattern,
// bodies filled with the seed so that files can be told apart.
std::string Frames(const std::string& pattern, char seed) {
  std::string out;
  for (char c : pattern) {
    std::string frame = c == 'a' ? test_util::MpegFrame(Rate(9), 417) : test_util::MpegFrame(Rate(10), 522);
    // Bytes from 4 on are overwritten, so the 4-byte header still parses while the bodies differ
    // from file to file.
    for (size_t i = 4; i < frame.size(); ++i) frame[i] = seed;
    out += frame;
  }
  return out;
}

// Puts a 417-byte summary frame in front of the audio. Its byte count covers itself and the audio,
// for example 417 + 2,295 = 2,712 for vbr1_.
std::string WithSummary(const std::string& audio, const std::string& tag, uint32_t frames) {
  return test_util::SummaryFrame(test_util::Cbr128(), 417, tag, frames,
                                 static_cast<uint32_t>(417 + audio.size())) +
         audio;
}

uint32_t Big32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Reads four bytes big-endian: "\x00\x00\x01\x02" gives 258.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The summary of a frame at `at` in the file, read independently of the tool.
struct Summary {
  std::string tag;
  uint32_t flags = 0, frames = 0, bytes = 0;
  std::vector<int> toc;
};

Summary SummaryAt(const std::string& file, size_t at) {
  Summary s;
  // The fields are read at fixed places behind the tag (flags, frames, bytes, then 100 seek
  // entries) whatever the flags say. A test must therefore check the flags before trusting the
  // fields.
  const size_t x = at + kXingOffset;
  s.tag = file.substr(x, 4);
  s.flags = Big32(file, x + 4);
  s.frames = Big32(file, x + 8);
  s.bytes = Big32(file, x + 12);
  for (size_t i = 0; i < 100; ++i) s.toc.push_back(static_cast<uint8_t>(file[x + 16 + i]));
  return s;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class JoinSummaryTest : public ::testing::Test {
 protected:
  // A limit of -1 is passed on as is, and tests that need a write to fail pass a limit in bytes.
  // "F\n" answers the question the tool asks about an existing output.
  ToolRun Join(const std::vector<std::string>& args, int64_t fileSizeLimit = -1) const {
    ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.input = "F\n";
    options.fileSizeLimit = fileSizeLimit;
    return RunTool(args, options);
  }
  void Put(const std::string& name, const std::string& bytes) const { WriteFile(dir_.Path(name), bytes); }
  std::string Get(const std::string& name) const { return ReadFile(dir_.Path(name)); }

  test_util::TempDir dir_;
  const std::string v2_ = test_util::ID3v2TitleTag("Out", 500);
  const std::string v1_ = test_util::ID3v1Tag("Out");
  // "a" frames are 417 bytes at 128 kbit/s and "b" frames are 522 bytes at 160 kbit/s. So vbr1_ is
  // 2,295 bytes, vbr2_ 1,461, cbr_ 1,668 and outAudio_ 2,502.
  const std::string vbr1_ = Frames("aabab", 0x31);     // 5 frames
  const std::string vbr2_ = Frames("bba", 0x32);       // 3 frames
  const std::string cbr_ = Frames("aaaa", 0x33);       // 4 frames
  const std::string outAudio_ = Frames("aaaaaa", 0x21);  // 6 frames
};

TEST_F(JoinSummaryTest, TheInputsSummaryFramesGiveWayToOneThatCountsEverything) {
  Put("in1.mp3", test_util::ID3v2TitleTag("In1", 10) + WithSummary(vbr1_, "Xing", 5) + v1_);
  Put("in2.mp3", WithSummary(vbr2_, "Xing", 3));
  Put("in3.mp3", cbr_);
  const ToolRun run = Join({"new.mp3", "in1.mp3", "in2.mp3", "in3.mp3"});
  ASSERT_NE(run.out.find("erfolgreich erstellt"), std::string::npos) << run.out;
  const std::string out = Get("new.mp3");
  // A new output holds one 417-byte summary frame and the inputs' audio only: their ID3 tags and
  // summary frames are dropped.
  ASSERT_EQ(out.size(), 417 + vbr1_.size() + vbr2_.size() + cbr_.size());
  EXPECT_EQ(out.substr(417), vbr1_ + vbr2_ + cbr_);
  const Summary s = SummaryAt(out, 0);
  EXPECT_EQ(s.tag, "Xing");
  EXPECT_EQ(s.flags & 0x7u, 0x7u);  // frames, bytes, seek table
  // 5 + 3 + 4 = 12 frames, with in3 counted from its audio because it has no summary frame.
  EXPECT_EQ(s.frames, 12u);
  EXPECT_EQ(s.bytes, out.size());
  // Only the new summary frame may carry either tag anywhere in the file.
  EXPECT_EQ(Occurrences(out, "Xing") + Occurrences(out, "Info"), 1u);
}

TEST_F(JoinSummaryTest, InfoWhenEveryFrameHasOneBitRate) {
  Put("in1.mp3", WithSummary(cbr_, "Info", 4));
  Put("in2.mp3", Frames("aaa", 0x34));  // no summary frame: counted on the way
  Join({"new.mp3", "in1.mp3", "in2.mp3"});
  const Summary s = SummaryAt(Get("new.mp3"), 0);
  // All seven frames are 128 kbit/s, so the tag is Info even though in2 brought no summary frame.
  EXPECT_EQ(s.tag, "Info");
  EXPECT_EQ(s.frames, 7u);
}

TEST_F(JoinSummaryTest, TheOutputsOwnSummaryFrameIsUpdatedWhereItIs) {
  const std::string own = WithSummary(outAudio_, "Info", 6);
  const std::string input = test_util::ID3v2TitleTag("In", 20) + WithSummary(vbr1_, "Xing", 5) + v1_;
  struct Case {
    const char* mode;
    std::string audioBehindSummary;
  };
  // Appending puts the input behind the output's audio. /V puts it between the summary frame and
  // the output's audio, so the summary frame stays first in both modes.
  const Case cases[] = {{"", outAudio_ + vbr1_}, {"/V", vbr1_ + outAudio_}};
  for (const auto& c : cases) {
    Put("out.mp3", v2_ + own + v1_);
    Put("in.mp3", input);
    std::vector<std::string> args = {"out.mp3", "in.mp3"};
    if (*c.mode) args.push_back(c.mode);
    Join(args);
    const std::string out = Get("out.mp3");
    ASSERT_EQ(out.size(), v2_.size() + 417 + c.audioBehindSummary.size() + v1_.size()) << c.mode;
    EXPECT_EQ(out.substr(0, v2_.size()), v2_) << c.mode;
    EXPECT_EQ(out.substr(v2_.size() + 417), c.audioBehindSummary + v1_) << c.mode;
    const Summary s = SummaryAt(out, v2_.size());
    EXPECT_EQ(s.tag, "Xing") << c.mode;
    // 6 frames of the output plus 5 of the input.
    EXPECT_EQ(s.frames, 11u) << c.mode;
    EXPECT_EQ(s.bytes, 417 + c.audioBehindSummary.size()) << c.mode;
  }
}

TEST_F(JoinSummaryTest, AnOutputWithoutSummaryFrameGetsOneInFrontOfItsAudio) {
  for (const char* mode : {"", "/V"}) {
    Put("out.mp3", v2_ + outAudio_ + v1_);
    Put("in.mp3", WithSummary(vbr2_, "Xing", 3));
    std::vector<std::string> args = {"out.mp3", "in.mp3"};
    if (*mode) args.push_back(mode);
    Join(args);
    const std::string out = Get("out.mp3");
    const std::string audio = *mode ? vbr2_ + outAudio_ : outAudio_ + vbr2_;
    EXPECT_EQ(out.substr(0, v2_.size()), v2_) << mode;
    // The new summary frame is placed right behind the ID3v2 tag, before all audio, in both modes.
    EXPECT_EQ(out.substr(v2_.size() + 417), audio + v1_) << mode;
    const Summary s = SummaryAt(out, v2_.size());
    EXPECT_EQ(s.tag, "Xing") << mode;
    // 6 + 3 = 9 frames.
    EXPECT_EQ(s.frames, 9u) << mode;
    EXPECT_EQ(s.bytes, 417 + audio.size()) << mode;
  }
}

TEST_F(JoinSummaryTest, CountsThatDoNotMatchTheAudioAreCountedAgain) {
  // The summary claims 193 frames and too many bytes, as after a plain
  // concatenation of files.
  Put("in1.mp3", test_util::SummaryFrame(test_util::Cbr128(), 417, "Info", 193, 80000) + cbr_ + cbr_);
  Join({"new.mp3", "in1.mp3"});
  const std::string out = Get("new.mp3");
  const Summary s = SummaryAt(out, 0);
  // Two copies of cbr_ give 8 frames. The claimed 193 frames and 80,000 bytes, against 417 + 3,336
  // real bytes, are replaced.
  EXPECT_EQ(s.frames, 8u);
  EXPECT_EQ(s.bytes, out.size());
}

TEST_F(JoinSummaryTest, AnInputWithoutFramesIsJoinedAndItsBytesCounted) {
  const std::string noise(5000, '\x42');
  Put("in1.mp3", WithSummary(cbr_, "Info", 4));
  Put("noise.mp3", noise);
  Join({"new.mp3", "in1.mp3", "noise.mp3"});
  const std::string out = Get("new.mp3");
  // The noise carries no frames but is still copied whole behind in1's audio.
  EXPECT_EQ(out.substr(417), cbr_ + noise);
  const Summary s = SummaryAt(out, 0);
  EXPECT_EQ(s.frames, 4u);
  // The frame count stays at 4, while the byte count includes the 5,000 noise bytes.
  EXPECT_EQ(s.bytes, out.size());
}

TEST_F(JoinSummaryTest, TheSeekTablesMiddleEntryPointsIntoTheFrameThatHoldsTheMiddle) {
  // 50 frames of 417 bytes, then 50 of 1044 (320 kbit/s): the middle of the
  // playing time lies at a third of the bytes.
  std::string slow = test_util::MpegFrames(Rate(9), 417, 50);
  std::string fast = test_util::MpegFrames(Rate(14), 1044, 50);
  Put("in1.mp3", WithSummary(slow, "Info", 50));
  Put("in2.mp3", WithSummary(fast, "Info", 50));
  Join({"new.mp3", "in1.mp3", "in2.mp3"});
  const std::string out = Get("new.mp3");
  const Summary s = SummaryAt(out, 0);
  ASSERT_EQ(s.frames, 100u);
  EXPECT_EQ(s.tag, "Xing");
  // One seek entry stands for 1/256 of the byte count, which is 73,467 / 256 ≈ 287 bytes here.
  const double step = s.bytes / 256.0;
  const double middleFrame = 417 + 50 * 417;  // first byte of frame 50
  const double pointed = s.toc[50] * step;
  // Rounding down may leave the entry short of frame 50 by less than one step, but it must not
  // reach past that frame's 1,044 bytes.
  EXPECT_GT(pointed, middleFrame - step) << s.toc[50];
  EXPECT_LT(pointed, middleFrame + 1044) << s.toc[50];
  // Entry 25 must point no further than the end of frame 25, and entry 75 no earlier than one step
  // before the start of frame 75.
  EXPECT_LT(s.toc[25] * step, 417 + 25 * 417 + 417.0);
  EXPECT_GT(s.toc[75] * step, 417 + 50 * 417 + 25 * 1044 - step);
}

TEST_F(JoinSummaryTest, AFailedWriteLeavesTheOutputAndItsSummaryFrameAsTheyWere) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  // 600 × 417 = 250,200 bytes, well past the 100 KB limit the run is given.
  std::string big = Frames(std::string(600, 'a'), 0x51);  // about 250 KB
  const std::vector<std::string> outputs = {v2_ + WithSummary(outAudio_, "Info", 6) + v1_,
                                            v2_ + outAudio_ + v1_};
  for (const auto& output : outputs) {
    for (const char* mode : {"", "/V"}) {
      Put("out.mp3", output);
      Put("big.mp3", WithSummary(big, "Info", 600));
      std::vector<std::string> args = {"out.mp3", "big.mp3"};
      if (*mode) args.push_back(mode);
      const ToolRun run = Join(args, 100 * 1024);
      EXPECT_NE(run.out.find("Fehler beim Schreiben der Outdatei"), std::string::npos) << run.out;
      // With and without its own summary frame, and in both modes, the output is compared byte for
      // byte with what was there before.
      EXPECT_TRUE(Get("out.mp3") == output) << mode;
    }
  }
}

}  // namespace
