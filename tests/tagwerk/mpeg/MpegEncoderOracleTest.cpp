// Frame headers, frame lengths and the scan against real encoders: Layer II
// files written by ffmpeg's mp2 encoder (MPEG-1 and MPEG-2 sample rates),
// Layer III files written by lame (MPEG-1, 2 and 2.5), each walked frame by
// frame and compared with the frames ffprobe's demuxer hands out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/audio/MP3File.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/platform/Text.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct EncodedCase {
  const char* name;
  const char* encoder;  // "ffmpeg" or "lame"
  const char* options;  // the encoder's, between input and output
  int32_t version;      // 1, 2, 3 = 2.5
  int32_t layer;
  int32_t samplerate;
  bool mono;
  bool uniform;         // every frame has one length (one bit rate, no padding)
};

// ffmpeg's mp2 encoder takes 16 to 48 kHz; lame resamples to what it is told.
const EncodedCase kCases[] = {
    {"MPEG-1 Layer II 44.1 kHz stereo 192k", "ffmpeg", "-ar 44100 -ac 2 -c:a mp2 -b:a 192k", 1, 2,
     44100, false, false},
    {"MPEG-1 Layer II 32 kHz mono 48k", "ffmpeg", "-ar 32000 -ac 1 -c:a mp2 -b:a 48k", 1, 2, 32000,
     true, true},
    {"MPEG-2 Layer II 24 kHz stereo 64k", "ffmpeg", "-ar 24000 -ac 2 -c:a mp2 -b:a 64k", 2, 2, 24000,
     false, true},
    {"MPEG-2 Layer II 22.05 kHz stereo 32k", "ffmpeg", "-ar 22050 -ac 2 -c:a mp2 -b:a 32k", 2, 2,
     22050, false, false},
    {"MPEG-2 Layer II 16 kHz mono 160k", "ffmpeg", "-ar 16000 -ac 1 -c:a mp2 -b:a 160k", 2, 2, 16000,
     true, true},
    {"MPEG-1 Layer III 44.1 kHz CBR 128k", "lame", "-b 128 --resample 44.1", 1, 3, 44100, false,
     false},
    {"MPEG-1 Layer III 48 kHz VBR", "lame", "-V 4 --resample 48", 1, 3, 48000, false, false},
    {"MPEG-2 Layer III 22.05 kHz VBR", "lame", "-V 5 --resample 22.05", 2, 3, 22050, false, false},
    {"MPEG-2 Layer III 24 kHz mono CBR 64k", "lame", "-b 64 -m m --resample 24", 2, 3, 24000, true,
     true},
    {"MPEG-2.5 Layer III 11.025 kHz VBR", "lame", "-V 5 --resample 11.025", 3, 3, 11025, false,
     false},
    {"MPEG-2.5 Layer III 8 kHz mono CBR 16k", "lame", "-b 16 -m m --resample 8", 3, 3, 8000, true,
     true},
};

struct Packet {
  int64_t position;
  int64_t size;
  bool operator==(const Packet&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Packet& p) {
  return out << p.size << "@" << p.position;
}

class MpegEncoderOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("ffmpeg") || !Have("ffprobe") || !Have("lame"))
      GTEST_SKIP() << "ffmpeg, ffprobe or lame missing: the encoders are the oracle here";
    // A second and a half of two tones, so that stereo is not mono.
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1.5 -f lavfi -i "
                    "sine=frequency=660:duration=1.5 -filter_complex amerge -ar 44100 tone.wav"),
              0);
  }

  int Shell(const std::string& command) const {
    return std::system(("cd '" + dir_.Root() + "' && " + command + " </dev/null").c_str());
  }

  std::string Encode(const EncodedCase& c) const {
    const std::string name = std::string(c.encoder) == "lame" ? "out.mp3" : "out.mp2";
    const std::string command =
        std::string(c.encoder) == "lame"
            ? std::string("lame --quiet ") + c.options + " tone.wav " + name
            : std::string("ffmpeg -v error -y -i tone.wav ") + c.options + " " + name;
    EXPECT_EQ(Shell(command), 0) << command;
    return dir_.Path(name);
  }

  // The frames ffprobe's demuxer hands out: "size,position" a line, side
  // data on lines of their own.
  std::vector<Packet> FfprobePackets(const std::string& file) const {
    EXPECT_EQ(Shell("ffprobe -v error -show_entries packet=size,pos -of csv=p=0 '" + file +
                    "' >packets.txt"),
              0);
    std::ifstream in(dir_.Path("packets.txt"));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(in, line)) {
      Packet p{};
      char comma = 0;
      std::istringstream fields(line);
      if (fields >> p.size >> comma >> p.position && comma == ',') packets.push_back(p);
    }
    return packets;
  }

  test_util::TempDir dir_;
};

// Frame by frame from the first audio frame behind a summary frame, each
// length from the frame's own header, up to the audio's end.
std::vector<Packet> WalkFrames(TStream& stream, const TAudioLayout& layout,
                               const EncodedCase& c) {
  std::vector<Packet> frames;
  for (int64_t at = layout.CopyStart(); at + kMpegHeaderSize <= layout.audioEnd;) {
    uint8_t bytes[kMpegHeaderSize];
    stream.SetPosition(at);
    if (stream.Read(bytes, kMpegHeaderSize) != kMpegHeaderSize) break;
    const TMpegFrameHeaderInfo h = ParseMpegHeader(bytes);
    EXPECT_TRUE(h.valid) << "no frame header at " << at;
    if (!h.valid) break;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.samplerate, c.samplerate);
    EXPECT_EQ(h.Mono(), c.mono);
    frames.push_back({at, h.frameLength});
    at += h.frameLength;
  }
  return frames;
}

TEST_F(MpegEncoderOracle, EveryFrameHasTheLengthTheDemuxerFinds) {
  for (const EncodedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = Encode(c);
    const std::vector<Packet> packets = FfprobePackets(file);
    ASSERT_GT(packets.size(), 10u);

    TFileStream stream(platform::Utf8ToU16(file), TFileMode::ReadShareDenyWrite);
    const TAudioLayout layout = ReadAudioLayout(stream);
    ASSERT_TRUE(layout.hasFrame);
    EXPECT_EQ(WalkFrames(stream, layout, c), packets);
    EXPECT_EQ(layout.CopyStart(), packets.front().position);
    EXPECT_EQ(packets.back().position + packets.back().size, layout.audioEnd);
    if (c.uniform) {
      for (const Packet& p : packets) EXPECT_EQ(p.size, packets.front().size);
    }
  }
}

// The facade's scan finds the first frame and counts what ffprobe counts:
// exactly from a summary frame or when every frame has one length, and
// to within the padding bytes when padding makes the lengths vary.
TEST_F(MpegEncoderOracle, TheScanCountsTheFramesTheDemuxerFinds) {
  for (const EncodedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = Encode(c);
    const auto packets = static_cast<int32_t>(FfprobePackets(file).size());

    TMP3File mp3;
    mp3.ReadFromFile(platform::Utf8ToU16(file));
    ASSERT_TRUE(mp3.Valid());
    const TMpegInfo& info = mp3.MpegInfo();
    EXPECT_EQ(info.Version(), c.version);
    EXPECT_EQ(info.Layer(), c.layer);
    EXPECT_EQ(info.Samplerate(), c.samplerate);
    EXPECT_EQ(mp3.Channels(), c.mono ? 1 : 2);
    EXPECT_EQ(info.FirstHeaderPosition(), mp3.Layout().firstFrame);
    if (mp3.Layout().HasSummary() || c.uniform) {
      EXPECT_EQ(info.Frames(), packets);
    } else {
      EXPECT_GE(info.Frames(), packets - 1);
      EXPECT_LE(info.Frames(), packets + packets / 100 + 1);
    }
    // One and a half seconds of audio, give or take the encoder's delay
    // and the last frame.
    EXPECT_GE(info.Duration(), 1);
    EXPECT_LE(info.Duration(), 2);
  }
}

}  // namespace
