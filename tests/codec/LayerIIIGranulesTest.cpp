// global_gain fields of frames libmp3lame made: the CRC computed over the
// side information is the one the encoder wrote, a change by +n and -n
// gives the frame back byte for byte, and the walk over a stream's frames
// tells cut-off, free-format and frameless audio apart; the loudness
// moves by 1.5 dB a step and the steps stay within the peak and field limits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "codec/AudioLoudness.h"
#include "codec/GainSteps.h"
#include "codec/LayerIIIGranules.h"
#include "codec/MpegEncoder.h"
#include "codec/MpegFrameReader.h"

namespace {

// The noise plus 440 Hz tone keeps the encoder busy in every granule; the fixed seed makes each
// call encode the same samples.
std::string EncodedNoise(int sampleRate, int channels, bool crc) {
  codec::TEncoderSettings settings;
  settings.SampleRate = sampleRate;
  settings.Channels = channels;
  settings.BitRateKbps = 64;
  settings.WithCrc = crc;
  codec::TMpegEncoder encoder;
  EXPECT_TRUE(encoder.Open(settings)) << encoder.Reason();
  std::vector<float> samples(static_cast<size_t>(sampleRate * 3 * channels));
  uint32_t state = 12345;
  for (size_t i = 0; i < samples.size(); ++i) {
    // One 32-bit linear congruential step, wrapping modulo 2^32; the top 24 bits (state >> 8) give
    // a value in [0, 1), which is then centred and scaled to ±0.1.
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 0.2;
    // i / channels is the frame index, so every channel gets the same phase of the tone.
    samples[i] = static_cast<float>(noise + 0.1 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i / static_cast<size_t>(channels)) / sampleRate));
  }
  std::string frames;
  EXPECT_TRUE(encoder.Encode(samples.data(), samples.size() / static_cast<size_t>(channels), frames));
  EXPECT_TRUE(encoder.Finish(frames));
  return frames;
}

struct TFormat {
  const char* Name;
  int SampleRate;
  int Channels;
};

class LayerIIIGranulesTest : public testing::TestWithParam<TFormat> {};

TEST_P(LayerIIIGranulesTest, CrcMatchesTheEncoderAndChangesUndoExactly) {
  if (!codec::TMpegEncoder::Available()) GTEST_SKIP() << "this build has no codec libraries";
  const TFormat& f = GetParam();
  const std::string original = EncodedNoise(f.SampleRate, f.Channels, true);
  tagwerk::TMemoryStream stream;
  stream.WriteBuffer(original.data(), static_cast<int64_t>(original.size()));
  codec::TMpegFrameReader reader(stream, 0, stream.Size());
  codec::TMpegFrame frame;
  int frames = 0;
  while (reader.Next(frame)) {
    // The granules object works on frame.bytes in place, so ChangeGain rewrites the frame the
    // reader handed out.
    codec::TLayerIIIGranules granules(frame.bytes, frame.size, frame.header);
    ASSERT_TRUE(granules.Valid());
    ASSERT_TRUE(granules.Protected());
    // Frames at 32000 Hz and above are MPEG-1 with two granules each, the lower rates here have
    // one; times channels, Mpeg1Stereo gives 4 and Mpeg2Mono gives 1.
    EXPECT_EQ(granules.Count(), (f.SampleRate >= 32000 ? 2 : 1) * f.Channels);
    // In a protected frame the 16-bit CRC follows the 4-byte header in bytes 4 and 5, most
    // significant byte first.
    const uint16_t stored = static_cast<uint16_t>((frame.bytes[4] << 8) | frame.bytes[5]);
    ASSERT_EQ(granules.ComputedCrc(), stored) << "frame " << frames;
    const std::string before(reinterpret_cast<char*>(frame.bytes), static_cast<size_t>(frame.size));
    const int gain = granules.GlobalGain(0);
    granules.ChangeGain(3);
    EXPECT_EQ(granules.GlobalGain(0), gain + 3);
    // The CRC stored in the frame still matches a fresh computation, so ChangeGain rewrote it
    // along with the gain fields.
    EXPECT_EQ(granules.ComputedCrc(), static_cast<uint16_t>((frame.bytes[4] << 8) | frame.bytes[5]));
    granules.ChangeGain(-3);
    // Stepping back by -3 restores every byte, the CRC included.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.bytes), static_cast<size_t>(frame.size)), before);
    ++frames;
  }
  EXPECT_GT(frames, 10);
  // On an untouched stream the reader finds no cut-off frame and skips no bytes between frames.
  EXPECT_FALSE(reader.Truncated());
  EXPECT_EQ(reader.SkippedBytes(), 0);
}

TEST_P(LayerIIIGranulesTest, EachStepMovesTheLoudnessByOneAndAHalfDecibels) {
  if (!codec::TMpegEncoder::Available()) GTEST_SKIP() << "this build has no codec libraries";
  const TFormat& f = GetParam();
  std::string bytes = EncodedNoise(f.SampleRate, f.Channels, false);
  tagwerk::TMemoryStream before;
  before.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  const codec::TAudioLoudness measured = codec::MeasureAudio(before, 0, before.Size());
  ASSERT_EQ(measured.problem, "");
  EXPECT_TRUE(measured.layerIII);

  tagwerk::TMemoryStream after;
  codec::TMpegFrameReader reader(before, 0, before.Size());
  codec::TMpegFrame frame;
  while (reader.Next(frame)) {
    // A temporary view lowers every granule's global_gain by 4 in place before the frame is copied
    // out.
    codec::TLayerIIIGranules(frame.bytes, frame.size, frame.header).ChangeGain(-4);
    after.WriteBuffer(frame.bytes, frame.size);
  }
  const codec::TAudioLoudness lowered = codec::MeasureAudio(after, 0, after.Size());
  ASSERT_EQ(lowered.problem, "");
  // Four steps of 1.5 dB are -6 dB; in amplitude each step is 2^(1/4), so four steps halve the
  // true peak.
  EXPECT_NEAR(lowered.loudness - measured.loudness, -4 * codec::kGainStepDb, 0.05);
  EXPECT_NEAR(lowered.truePeak / measured.truePeak, 0.5, 0.01);
  // lowestGain, the smallest global_gain field in the stream, drops by exactly the 4 steps.
  EXPECT_EQ(lowered.lowestGain, measured.lowestGain - 4);
}

INSTANTIATE_TEST_SUITE_P(Formats, LayerIIIGranulesTest,
                         testing::Values(TFormat{"Mpeg1Stereo", 44100, 2}, TFormat{"Mpeg1Mono", 48000, 1},
                                         TFormat{"Mpeg2Stereo", 22050, 2}, TFormat{"Mpeg2Mono", 16000, 1}),
                         [](const testing::TestParamInfo<TFormat>& info) { return info.param.Name; });

TEST(GainSteps, StayWithinThePeakAndTheFieldLimits) {
  struct TCase {
    double gainDb, truePeak;
    int lowest, highest, steps;
  };
  // -6.52 / 1.5 = -4.35 rounds to -4; 9 / 1.5 = 6; upward steps stop below -1 dBTP (about 0.891),
  // and fields must stay within 0..255, so 253 allows 2 steps up and 4 allows 4 steps down.
  const TCase cases[] = {
      {-6.52, 0.99, 100, 200, -4},   // nearest whole step down
      {+9.0, 0.1, 100, 200, 6},      // up, far from the peak limit
      {+9.0, 0.5, 100, 200, 3},      // up until -1 dBTP: 0.5 * 2^(3/4) = 0.84; 0.5 * 2 = 1.0 too much
      {+9.0, 0.95, 100, 200, 0},     // already above the limit: never up
      {-9.0, 0.95, 100, 200, -6},    // down is always allowed
      {+9.0, 0.1, 100, 253, 2},      // a field would pass 255
      {-9.0, 0.5, 4, 200, -4},       // a field would pass 0
      {NAN, 0.5, 100, 200, 0},
  };
  // On failure the message shows the gain and the peak of the failing case.
  for (const TCase& c : cases)
    EXPECT_EQ(codec::GainSteps(c.gainDb, c.truePeak, c.lowest, c.highest), c.steps) << c.gainDb << " " << c.truePeak;
}

TEST(MpegFrameReader, TellsCutOffFreeFormatAndFramelessAudio) {
  if (!codec::TMpegEncoder::Available()) GTEST_SKIP() << "this build has no codec libraries";
  const std::string frames = EncodedNoise(44100, 2, false);
  struct TCase {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  // The high nibble of header byte 2 holds the bit rate index; masking it with 0x0F sets index 0
  // in the first frame only and keeps the rate and padding bits.
  std::string free = frames.substr(0, 2000);
  free[2] = static_cast<char>(free[2] & 0x0F);  // bit rate index 0
  const TCase cases[] = {
      {"cut off", frames.substr(0, frames.size() - 100), "the audio ends inside a frame (the file is cut off)"},
      {"free format", free, "the audio is in free format (no bit rate in its frame headers), which cannot be measured"},
      {"no frames", std::string(3000, '\x55'), "no MPEG audio found"},
  };
  for (const TCase& c : cases) {
    tagwerk::TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(codec::MeasureAudio(stream, 0, stream.Size()).problem, c.problem) << c.name;
  }
}

}  // namespace
