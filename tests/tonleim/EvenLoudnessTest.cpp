// /A on parts lame made at different levels: every part comes out near the
// target loudness, only its global_gain fields (and CRCs) changed, and the
// joined file reads cleanly in the field's tools.
#ifndef _WIN32  // lame, ffmpeg and mp3val are Linux tools here

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "codec/GainSteps.h"
#include "codec/LayerIIIGranules.h"
#include "codec/MpegFrameReader.h"
#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/platform/Text.h"
#include "tonleim/GainCopy.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";

bool Have(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The audio frames of a file (its summary frame left out), each as bytes.
std::vector<std::string> AudioFrames(const std::string& path) {
  tagwerk::TFileStream stream(tagwerk::platform::Utf8ToU16(path), tagwerk::TFileMode::ReadShareDenyWrite);
  const tagwerk::TAudioLayout layout = tagwerk::ReadAudioLayout(stream);
  codec::TMpegFrameReader reader(stream, layout.CopyStart(), layout.audioEnd);
  std::vector<std::string> frames;
  codec::TMpegFrame frame;
  while (reader.Next(frame))
    frames.emplace_back(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size));
  return frames;
}

int FirstGain(std::string frame) {
  const tagwerk::TMpegFrameHeaderInfo header =
      tagwerk::ParseMpegHeader(reinterpret_cast<const uint8_t*>(frame.data()));
  codec::TLayerIIIGranules granules(reinterpret_cast<uint8_t*>(frame.data()),
                                    static_cast<int32_t>(frame.size()), header);
  return granules.GlobalGain(0);
}

// The frame with its global_gain fields moved: what the join should write.
std::string Moved(std::string frame, int steps) {
  const tagwerk::TMpegFrameHeaderInfo header =
      tagwerk::ParseMpegHeader(reinterpret_cast<const uint8_t*>(frame.data()));
  codec::TLayerIIIGranules(reinterpret_cast<uint8_t*>(frame.data()), static_cast<int32_t>(frame.size()),
                           header)
      .ChangeGain(steps);
  return frame;
}

struct TPart {
  const char* name;
  double volumeDb;    // of the generator
  const char* lame;   // encoder options
};

class EvenLoudnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EvenLoudnessAvailable()) GTEST_SKIP() << "this build has no codec libraries";
    for (const char* tool : {"lame", "ffmpeg", "ffprobe", "mp3val"})
      if (!Have(std::string("command -v ") + tool)) GTEST_SKIP() << tool << " is not installed";
  }

  int Shell(const std::string& command) const {
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }

  std::string Output(const std::string& command) const {
    Shell("(" + command + ") >out.txt 2>&1");
    return test_util::ReadFile(dir_.Path("out.txt"));
  }

  void Make(const TPart& part) {
    ASSERT_EQ(Shell(std::string("ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'anoisesrc=color=pink:duration=6:amplitude=0.5:seed=3' -af volume=") +
                    std::to_string(part.volumeDb) + "dB -ar 44100 -ac 2 " + part.name + ".wav && lame --quiet " +
                    part.lame + " " + part.name + ".wav " + part.name + ".mp3"),
              0);
  }

  // Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's ebur128 filter.
  std::pair<double, double> Loudness(const std::string& name) const {
    const std::string out = Output("ffmpeg -nostdin -hide_banner -i " + name +
                                   " -af ebur128=peak=true -f null - 2>&1 | grep -E '^ +(I|Peak):' | tail -2");
    return {std::stod(out.substr(out.find("I:") + 2)), std::stod(out.substr(out.find("Peak:") + 5))};
  }

  test_util::TempDir dir_;
};

TEST_F(EvenLoudnessTest, PartsMeetTheMedianWithOnlyTheirGainFieldsChanged) {
  const std::vector<TPart> parts = {
      {"middle", -7, "-b 128"},       // about -23 LUFS
      {"loud", 0, "-V 2"},            // about -16
      {"quiet", -14, "-b 128 -p"},    // about -30, frames with CRCs
  };
  std::vector<double> before;
  for (const auto& part : parts) {
    Make(part);
    before.push_back(Loudness(std::string(part.name) + ".mp3").first);
  }
  const double target = MedianLoudness(before);

  test_util::ToolOptions options;
  options.workingDirectory = dir_.Root();
  const test_util::ToolRun run = test_util::RunTool({"joined.mp3", "middle.mp3", "loud.mp3", "quiet.mp3", "/A"},
                                                    options);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  // Frame by frame: each part's frames, their gain moved by one number of
  // steps for the whole part, are the output's frames byte for byte (CRCs included).
  const std::vector<std::string> joined = AudioFrames(dir_.Path("joined.mp3"));
  size_t at = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    SCOPED_TRACE(parts[p].name);
    const std::vector<std::string> own = AudioFrames(dir_.Path(std::string(parts[p].name) + ".mp3"));
    ASSERT_LE(at + own.size(), joined.size());
    const int steps = FirstGain(joined[at]) - FirstGain(own[0]);
    std::string piece;
    for (size_t i = 0; i < own.size(); ++i, ++at) {
      ASSERT_EQ(joined[at], Moved(own[i], steps)) << "frame " << i;
      piece += joined[at];
    }
    // The part as it sounds in the output: near the target, or held back by its peak.
    const std::string pieceName = std::string(parts[p].name) + "-joined.mp3";
    test_util::WriteFile(dir_.Path(pieceName), piece);
    const auto [loudness, peak] = Loudness(pieceName);
    const bool heldByPeak = peak + codec::kGainStepDb > -1.0 && loudness < target;
    EXPECT_TRUE(std::abs(loudness - target) <= 0.75 || heldByPeak)
        << "target " << target << ", before " << before[p] << ", after " << loudness << ", peak " << peak;
  }
  EXPECT_EQ(at, joined.size());

  // A file without tags gets mp3val's one warning about that, with or without /A.
  EXPECT_EQ(Output("mp3val joined.mp3 | grep WARNING | grep -vc 'No supported tags'"), "0\n");
  EXPECT_EQ(Output("ffprobe -v error joined.mp3"), "");
  if (Have(std::string(kPython) + " -c 'import mutagen'")) {
    EXPECT_EQ(Output(std::string(kPython) + " -c \"import mutagen.mp3; mutagen.mp3.MP3('joined.mp3')\""), "");
  }
}

TEST_F(EvenLoudnessTest, AnExistingOutputSetsTheTargetAndKeepsItsAudio) {
  Make({"output", -14, "-b 128"});
  Make({"loud", 0, "-b 128"});
  const std::vector<std::string> old = AudioFrames(dir_.Path("output.mp3"));
  const double target = Loudness("output.mp3").first;

  test_util::ToolOptions options;
  options.workingDirectory = dir_.Root();
  options.input = "F\n";
  const test_util::ToolRun run = test_util::RunTool({"output.mp3", "loud.mp3", "/A"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  const std::vector<std::string> joined = AudioFrames(dir_.Path("output.mp3"));
  ASSERT_GT(joined.size(), old.size());
  EXPECT_EQ(std::vector<std::string>(joined.begin(), joined.begin() + static_cast<long>(old.size())), old);
  std::string added;
  for (size_t i = old.size(); i < joined.size(); ++i) added += joined[i];
  test_util::WriteFile(dir_.Path("added.mp3"), added);
  EXPECT_NEAR(Loudness("added.mp3").first, target, 0.75);
}

// The joined file's ReplayGain track values, measured on the result, go
// into its tag: a new ID3v2.4 tag here, spelt as loudgain spells them.
TEST_F(EvenLoudnessTest, TheOutputsTagCarriesTheReplayGainOfTheJoinedAudio) {
#ifdef TONLEIM_SANITIZED
  GTEST_SKIP() << "decodes every part: the normal build runs it";
#endif
  Make({"middle", -7, "-b 128"});
  Make({"loud", 0, "-b 128"});
  test_util::ToolOptions options;
  options.workingDirectory = dir_.Root();
  const test_util::ToolRun run = test_util::RunTool({"joined.mp3", "middle.mp3", "loud.mp3", "/A"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  tagwerk::TFileStream stream(tagwerk::platform::Utf8ToU16(dir_.Path("joined.mp3")),
                              tagwerk::TFileMode::ReadShareDenyWrite);
  tagwerk::TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromStream(stream), tagwerk::MP3ERR_None);
  EXPECT_EQ(tag.Version().Major, 4);
  const std::string gain = tagwerk::platform::U16ToUtf8(tag.GetUserText(u"REPLAYGAIN_TRACK_GAIN"));
  const std::string peak = tagwerk::platform::U16ToUtf8(tag.GetUserText(u"REPLAYGAIN_TRACK_PEAK"));
  ASSERT_TRUE(std::regex_match(gain, std::regex(R"(-?\d+\.\d\d dB)"))) << gain;
  ASSERT_TRUE(std::regex_match(peak, std::regex(R"(\d\.\d{6})"))) << peak;
  const auto [loudness, peakDb] = Loudness("joined.mp3");
  EXPECT_NEAR(std::stod(gain), -18.0 - loudness, 0.1);
  EXPECT_NEAR(20 * std::log10(std::stod(peak)), peakDb, 0.5);
  EXPECT_EQ(Output("ffprobe -v error joined.mp3"), "");
}

// The joined audio's peak is not measured again but taken from the parts'
// (each moved by its steps) and the existing output's own: here the
// output's, which its quiet new part, raised only to -1 dBTP, stays below.
TEST_F(EvenLoudnessTest, TheReplayGainPeakCountsTheExistingOutputsOwnAudio) {
#ifdef TONLEIM_SANITIZED
  GTEST_SKIP() << "decodes every part: the normal build runs it";
#endif
  Make({"output", 0, "-b 128"});
  Make({"quiet", -20, "-b 128"});
  test_util::ToolOptions options;
  options.workingDirectory = dir_.Root();
  options.input = "F\n";
  const test_util::ToolRun run = test_util::RunTool({"output.mp3", "quiet.mp3", "/A"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  tagwerk::TFileStream stream(tagwerk::platform::Utf8ToU16(dir_.Path("output.mp3")),
                              tagwerk::TFileMode::ReadShareDenyWrite);
  tagwerk::TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromStream(stream), tagwerk::MP3ERR_None);
  const std::string peak = tagwerk::platform::U16ToUtf8(tag.GetUserText(u"REPLAYGAIN_TRACK_PEAK"));
  ASSERT_FALSE(peak.empty());
  EXPECT_NEAR(20 * std::log10(std::stod(peak)), Loudness("output.mp3").second, 0.5);
}

TEST(MedianLoudness, MiddleValueOrMeanOfTheTwoMiddleOnesUnmeasuredLeftOut) {
  const double none = std::nan("");
  EXPECT_DOUBLE_EQ(MedianLoudness({-23, -16, -30}), -23);
  EXPECT_DOUBLE_EQ(MedianLoudness({-20, -10, -30, -16}), -18);
  EXPECT_DOUBLE_EQ(MedianLoudness({none, -12, -14}), -13);
  EXPECT_TRUE(std::isnan(MedianLoudness({none})));
}

}  // namespace

#endif
