// The codec room end to end: a known tone through the encoder and back
// through the decoder keeps its length, format and loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "codec/LoudnessMeter.h"
#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"

namespace {

constexpr int kRate = 44100;
// One Layer III frame holds 1152 samples per channel at the MPEG-1 rate used here, so the decoded
// length must be a whole multiple of it.
constexpr int kFrameSamples = 1152;

// A 997 Hz sine with the given peak level in dBFS on every channel.
std::vector<float> Tone(int channels, double seconds, double peakDbfs) {
  // dBFS to linear amplitude: -23 dBFS gives 10^(-23/20) ≈ 0.0708.
  const double amplitude = std::pow(10.0, peakDbfs / 20.0);
  const size_t frames = static_cast<size_t>(seconds * kRate);
  // Samples are interleaved, with frame i of channel c at i × channels + c, and each channel holds
  // the same value.
  std::vector<float> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 997.0 * static_cast<double>(i) / kRate));
  return samples;
}

// Add counts sample frames, not samples, hence the division by the channel count; EXPECT is used
// because a function that returns a value cannot ASSERT.
double Loudness(const std::vector<float>& samples, int channels) {
  codec::TLoudnessMeter meter;
  EXPECT_TRUE(meter.Open(kRate, channels));
  EXPECT_TRUE(meter.Add(samples.data(), samples.size() / static_cast<size_t>(channels)));
  return meter.IntegratedLoudness();
}

// delay and padding receive the samples per channel the encoder put before and after the signal;
// Finish appends the last frames to the same string.
std::string Encode(const std::vector<float>& samples, const codec::TEncoderSettings& settings, int& delay,
                   int& padding) {
  codec::TMpegEncoder encoder;
  EXPECT_TRUE(encoder.Open(settings)) << encoder.Reason();
  std::string frames;
  EXPECT_TRUE(encoder.Encode(samples.data(), samples.size() / static_cast<size_t>(settings.Channels), frames));
  EXPECT_TRUE(encoder.Finish(frames));
  delay = encoder.EncoderDelay();
  padding = encoder.EncoderPadding();
  return frames;
}

struct TCodecCase {
  const char* Name;
  int Channels;
  int VbrQuality;
};

class CodecRoundTrip : public testing::TestWithParam<TCodecCase> {};

TEST_P(CodecRoundTrip, KeepsLengthFormatAndLoudness) {
  if (!codec::TMpegDecoder::Available()) GTEST_SKIP() << "this build has no codec libraries";
  const TCodecCase& c = GetParam();
  const std::vector<float> tone = Tone(c.Channels, 3.0, -23.0);
  codec::TEncoderSettings settings;
  settings.Channels = c.Channels;
  // The CBR cases pass -1 here and the VBR case passes 2.
  settings.VbrQuality = c.VbrQuality;
  int delay = 0, padding = 0;
  const std::string frames = Encode(tone, settings, delay, padding);
  ASSERT_FALSE(frames.empty());

  codec::TMpegDecoder decoder;
  std::vector<float> decoded;
  ASSERT_TRUE(decoder.Feed(frames, decoded)) << decoder.Reason();
  EXPECT_EQ(decoder.SampleRate(), kRate);
  EXPECT_EQ(decoder.Channels(), c.Channels);
  // Every sample of every frame comes out: delay + signal + padding.
  const size_t decodedFrames = decoded.size() / static_cast<size_t>(c.Channels);
  // 3 s is 132300 samples per channel, which is not a multiple of 1152, so delay plus padding has
  // to fill it up to a whole number of frames.
  EXPECT_EQ(decodedFrames % kFrameSamples, 0u);
  EXPECT_EQ(decodedFrames, tone.size() / static_cast<size_t>(c.Channels) + static_cast<size_t>(delay + padding));

  // The meter adds up the power of the channels, so a stereo tone with a -23 dBFS peak measures
  // -23 LUFS and the same tone in mono measures 3 dB less.
  EXPECT_NEAR(Loudness(tone, c.Channels), c.Channels == 2 ? -23.0 : -26.0, 0.1);
  // The cut is delay and padding times the channel count, because the decoded samples are
  // interleaved.
  const std::vector<float> trimmed(decoded.begin() + delay * c.Channels,
                                   decoded.end() - padding * c.Channels);
  // lame itself takes about 0.45 dB off a pure tone at 128 kbit/s (ffmpeg measures the same).
  EXPECT_NEAR(Loudness(trimmed, c.Channels), Loudness(tone, c.Channels), 0.6);
}

// The name lambda turns each case into a test name suffix such as /StereoCbr.
INSTANTIATE_TEST_SUITE_P(Formats, CodecRoundTrip,
                         testing::Values(TCodecCase{"StereoCbr", 2, -1}, TCodecCase{"MonoCbr", 1, -1},
                                         TCodecCase{"StereoVbr", 2, 2}),
                         [](const testing::TestParamInfo<TCodecCase>& info) { return info.param.Name; });

TEST(LoudnessMeter, SilenceHasNoLoudnessAndAlbumCombinesParts) {
  if (!codec::TLoudnessMeter::Available()) GTEST_SKIP() << "this build has no codec libraries";
  codec::TLoudnessMeter silent, loud, quiet;
  // kRate × 2 × 2 zeros are two seconds of stereo, passed to Add as size / 2 sample frames.
  const std::vector<float> zeros(kRate * 2 * 2, 0.0f);
  ASSERT_TRUE(silent.Open(kRate, 2));
  ASSERT_TRUE(silent.Add(zeros.data(), zeros.size() / 2));
  // Pure silence has no measurable loudness, and the meter reports it as an infinite value.
  EXPECT_TRUE(std::isinf(silent.IntegratedLoudness()));

  const std::vector<float> a = Tone(2, 3.0, -20.0), b = Tone(2, 3.0, -30.0);
  ASSERT_TRUE(loud.Open(kRate, 2) && loud.Add(a.data(), a.size() / 2));
  ASSERT_TRUE(quiet.Open(kRate, 2) && quiet.Add(b.data(), b.size() / 2));
  // The album loudness of two parts lies strictly between the loudness of the quieter part and
  // that of the louder one.
  const double album = codec::TLoudnessMeter::CombinedLoudness({&loud, &quiet});
  EXPECT_GT(album, quiet.IntegratedLoudness());
  EXPECT_LT(album, loud.IntegratedLoudness());
  // The combined true peak is that of the louder tone: -20 dBFS is an amplitude of 0.1, and the
  // 0.01 margin allows for the estimate between samples.
  EXPECT_NEAR(codec::TLoudnessMeter::CombinedTruePeak({&loud, &quiet}), std::pow(10.0, -20.0 / 20.0), 0.01);
}

}  // namespace
