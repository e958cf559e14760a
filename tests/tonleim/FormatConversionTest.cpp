// /U on parts lame made: a 22.05 kHz mono part among 44.1 kHz stereo ones
// is converted to the format most parts share, the output is of one
// format throughout, as long as its parts together, and reads cleanly in
// the field's tools; without /U the part is refused as before.
#ifndef _WIN32  // lame, ffmpeg and mp3val are Linux tools here

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim/PartConversion.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

bool Have(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class FormatConversion : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TONLEIM_SANITIZED
    GTEST_SKIP() << "decodes and encodes whole parts: the normal build runs it";
#endif
    if (!PartConversionAvailable()) GTEST_SKIP() << "this build has no codec libraries";
    for (const char* tool : {"lame", "ffmpeg", "ffprobe", "mp3val"})
      if (!Have(std::string("command -v ") + tool)) GTEST_SKIP() << tool << " is not installed";
    // Parts of 3.0, 2.5 and 3.5 s: a tone, lame's own delay and padding.
    Make("a.mp3", 3.0, 44100, 2, "-b 128");
    Make("mono.mp3", 2.5, 22050, 1, "-b 64");
    Make("c.mp3", 3.5, 44100, 2, "-b 128");
  }

  int Shell(const std::string& command) const {
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }

  std::string Output(const std::string& command) const {
    Shell("(" + command + ") >out.txt 2>&1");
    return test_util::ReadFile(dir_.Path("out.txt"));
  }

  void Make(const std::string& name, double seconds, int rate, int channels, const std::string& lame) const {
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=330:duration=" +
                    std::to_string(seconds) + "' -af volume=-12dB -ar " + std::to_string(rate) + " -ac " +
                    std::to_string(channels) + " " + name + ".wav && lame --quiet " + lame + " " + name + ".wav " +
                    name),
              0);
  }

  double Duration(const std::string& name) const {
    return std::stod(Output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + name));
  }

  std::string Shown(const std::string& name) const {
    return platform::U16ToUtf8(services::UpperCase(platform::Utf8ToU16(dir_.Path(name))));
  }

  test_util::ToolRun Join(const std::vector<std::string>& args) const {
    test_util::ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.input = "\n\n\n";
    return test_util::RunTool(args, options);
  }

  // Every frame header behind the tags, walked by their lengths.
  std::vector<TMpegFrameHeaderInfo> Headers(const std::string& name) const {
    const std::string file = test_util::ReadFile(dir_.Path(name));
    size_t at = 0;
    if (file.compare(0, 3, "ID3") == 0)
      at = 10 + ((file[6] & 0x7F) << 21 | (file[7] & 0x7F) << 14 | (file[8] & 0x7F) << 7 | (file[9] & 0x7F));
    std::vector<TMpegFrameHeaderInfo> headers;
    while (at + 4 <= file.size()) {
      const TMpegFrameHeaderInfo header = ParseMpegHeader(reinterpret_cast<const uint8_t*>(file.data()) + at);
      if (!header.valid || header.frameLength <= 0) break;
      headers.push_back(header);
      at += static_cast<size_t>(header.frameLength);
    }
    EXPECT_EQ(at, file.size()) << "frames up to the end of " << name;
    return headers;
  }

  test_util::TempDir dir_;
};

// The mono part comes first: the output takes the format the other two
// share, not the first part's.
TEST_F(FormatConversion, APartOfAnotherFormatIsConvertedToTheFormatMostPartsShare) {
  const test_util::ToolRun run = Join({"joined.mp3", "mono.mp3", "a.mp3", "c.mp3", "/U"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string notice = "\r\nDie Indatei \"" + Shown("mono.mp3") +
                             "\" wird umgewandelt: MPEG-2 Layer III, 22050 Hz, Mono statt MPEG-1 Layer III, "
                             "44100 Hz, Stereo.\r\n";
  EXPECT_NE(run.out.find(notice), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\a'), std::string::npos) << "no beep";
  EXPECT_EQ(run.out.find("(Taste)"), std::string::npos) << "no key";

  const std::vector<TMpegFrameHeaderInfo> headers = Headers("joined.mp3");
  ASSERT_GT(headers.size(), 200u);
  for (size_t i = 0; i < headers.size(); ++i) {
    ASSERT_EQ(headers[i].version, 1) << "frame " << i;
    ASSERT_EQ(headers[i].layer, 3) << "frame " << i;
    ASSERT_EQ(headers[i].samplerate, 44100) << "frame " << i;
    ASSERT_FALSE(headers[i].Mono()) << "frame " << i;
    // The summary frame aside, CBR at the output's rate.
    if (i > 0) {
      ASSERT_EQ(headers[i].bitrate, 128) << "frame " << i;
    }
  }

  const double parts = Duration("mono.mp3") + Duration("a.mp3") + Duration("c.mp3");
  EXPECT_NEAR(Duration("joined.mp3"), parts, 0.06);
  EXPECT_EQ(Output("ffprobe -v error joined.mp3"), "");
  EXPECT_EQ(Output("mp3val joined.mp3 | grep -E 'WARNING|PROBLEM' | grep -vc 'No supported tags'"), "0\n");
  if (Have("python3 -c 'import mutagen'")) {
    EXPECT_EQ(Output("python3 -c \"import mutagen.mp3; f = mutagen.mp3.MP3('joined.mp3'); "
                     "print(f.info.sample_rate, f.info.channels)\""),
              "44100 2\n");
  }
}

// With /G the converted part's seams are gapless too: its LAME header
// keeps its delay and padding, so the join says nothing about missing ones.
TEST_F(FormatConversion, AConvertedPartJoinsGaplessly) {
  const test_util::ToolRun run = Join({"joined.mp3", "a.mp3", "mono.mp3", "c.mp3", "/U", "/G"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("fehlen die Angaben"), std::string::npos) << run.out;
  // Gapless: as long as the signals were, without the parts' delays and paddings.
  EXPECT_NEAR(Duration("joined.mp3"), 3.0 + 2.5 + 3.5, 0.06);
  EXPECT_EQ(Output("ffprobe -v error joined.mp3"), "");
}

// An existing output keeps its own format, though most parts have another.
TEST_F(FormatConversion, PartsAreConvertedToAnExistingOutputsFormat) {
  test_util::WriteFile(dir_.Path("joined.mp3"), test_util::ReadFile(dir_.Path("mono.mp3")));
  test_util::ToolOptions options;
  options.workingDirectory = dir_.Root();
  options.input = "F\n";
  const test_util::ToolRun run = test_util::RunTool({"joined.mp3", "a.mp3", "c.mp3", "/U"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  for (const char* part : {"a.mp3", "c.mp3"})
    EXPECT_NE(run.out.find("Die Indatei \"" + Shown(part) +
                           "\" wird umgewandelt: MPEG-1 Layer III, 44100 Hz, Stereo statt MPEG-2 Layer III, "
                           "22050 Hz, Mono."),
              std::string::npos)
        << run.out;
  for (const TMpegFrameHeaderInfo& header : Headers("joined.mp3")) {
    ASSERT_EQ(header.samplerate, 22050);
    ASSERT_TRUE(header.Mono());
  }
  EXPECT_NEAR(Duration("joined.mp3"), Duration("mono.mp3") + Duration("a.mp3") + Duration("c.mp3"), 0.06);
  EXPECT_EQ(Output("ffprobe -v error joined.mp3"), "");
}

TEST_F(FormatConversion, WithoutTheSwitchThePartIsRefused) {
  const test_util::ToolRun run = Join({"joined.mp3", "a.mp3", "mono.mp3", "c.mp3"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("\" passt nicht zur Outdatei: MPEG-2 Layer III, 22050 Hz, Mono statt MPEG-1 Layer III, "
                         "44100 Hz, Stereo! (Taste)..."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("umgewandelt"), std::string::npos);
}

// The preview shows what /U would do: the part converted, counted at the
// output's rate, the others joined in the format they share.
TEST_F(FormatConversion, APreviewShowsThePartAsConverted) {
  const test_util::ToolRun run = Join({"joined.mp3", "mono.mp3", "a.mp3", "c.mp3", "/U", "/P"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("  1. " + Shown("mono.mp3") +
                         ": wird umgewandelt (MPEG-2 Layer III, 22050 Hz, Mono statt MPEG-1 Layer III, 44100 Hz, "
                         "Stereo), 0:00:03\r\n  2. " +
                         Shown("a.mp3") + ": MPEG-1 Layer III, 44100 Hz, Stereo, 0:00:03\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Gesamtdauer: 0:00:09"), std::string::npos) << run.out;
  EXPECT_FALSE(platform::FileExists(platform::Utf8ToU16(dir_.Path("joined.mp3"))));
}

TEST(MostSharedFormat, TheFormatMostHeadersShareFirstOnATie) {
  const auto header = [](int version, int rate, int mode) {
    TMpegFrameHeaderInfo h;
    h.valid = true;
    h.version = version;
    h.layer = 3;
    h.samplerate = rate;
    h.channelmode = mode;
    return h;
  };
  const TMpegFrameHeaderInfo none;
  const TMpegFrameHeaderInfo mono22 = header(2, 22050, 3), stereo = header(1, 44100, 0),
                             joint = header(1, 44100, 1), mono44 = header(1, 44100, 3);
  EXPECT_EQ(MostSharedFormat({mono22, stereo, joint}), 1) << "joint stereo is stereo";
  EXPECT_EQ(MostSharedFormat({mono22, stereo, mono22, stereo}), 0) << "a tie: the first";
  EXPECT_EQ(MostSharedFormat({none, mono44, stereo, stereo}), 2);
  EXPECT_EQ(MostSharedFormat({none, none}), -1);
}

}  // namespace

#endif
