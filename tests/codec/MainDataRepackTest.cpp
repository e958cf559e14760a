// Layer III side information and the repacking of main data: frames an
// encoder wrote, laid out anew, decode exactly as before, and their CRCs
// are those a decoder checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "codec/LayerIIISideInfo.h"
#include "codec/MainDataRepack.h"
#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Two tones gliding against each other with bursts of noise: enough for
// the encoder to use its bit reservoir unevenly.
std::vector<float> Signal(int rate, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> samples(frames * static_cast<size_t>(channels));
  uint32_t noise = 12345;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    const double burst = std::fmod(t, 0.5) < 0.1 ? (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.4 : 0;
    for (int c = 0; c < channels; ++c)
      samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(
          0.3 * std::sin(2 * std::numbers::pi * (300 + 400 * t + 50 * c) * t) + burst);
  }
  return samples;
}

std::vector<std::string> Frames(const std::string& bytes) {
  std::vector<std::string> frames;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const tagwerk::TMpegFrameHeaderInfo h = tagwerk::ParseMpegHeader(Bytes(bytes) + at);
    if (!h.valid) break;
    frames.push_back(bytes.substr(at, static_cast<size_t>(h.frameLength)));
    at += static_cast<size_t>(h.frameLength);
  }
  return frames;
}

std::vector<float> Decode(const std::vector<std::string>& frames) {
  codec::TMpegDecoder decoder;
  std::vector<float> samples;
  for (const auto& frame : frames) EXPECT_TRUE(decoder.Feed(frame, samples));
  EXPECT_TRUE(decoder.Feed(frames.back(), samples));  // lets the last frame out
  return samples;
}

struct TFormatCase {
  const char* name;
  int rate;
  int channels;
  int bitrate;  // 0: VBR
  bool crc;
};

class MainDataRepack : public testing::TestWithParam<TFormatCase> {
 protected:
  std::vector<std::string> EncodedFrames() {
    const TFormatCase c = GetParam();
    codec::TEncoderSettings settings;
    settings.SampleRate = c.rate;
    settings.Channels = c.channels;
    settings.WithCrc = c.crc;
    if (c.bitrate > 0) settings.BitRateKbps = c.bitrate; else settings.VbrQuality = 2;
    codec::TMpegEncoder encoder;
    EXPECT_TRUE(encoder.Open(settings));
    const std::vector<float> samples = Signal(c.rate, c.channels, 3.0);
    std::string bytes;
    EXPECT_TRUE(encoder.Encode(samples.data(), samples.size() / static_cast<size_t>(c.channels), bytes));
    EXPECT_TRUE(encoder.Finish(bytes));
    return Frames(bytes);
  }
};

TEST_P(MainDataRepack, SideInformationDescribesTheEncodersFrames) {
  const std::vector<std::string> frames = EncodedFrames();
  ASSERT_GT(frames.size(), 20u);
  int64_t streamEnd = 0;  // bytes of main data areas so far
  bool someReservoir = false;
  for (const auto& frame : frames) {
    codec::TLayerIIISideInfo side;
    ASSERT_TRUE(side.Parse(Bytes(frame), frame.size()));
    EXPECT_LE(side.MainDataBegin(), side.MaxMainDataBegin());
    EXPECT_LE(side.MainDataBegin(), streamEnd);
    const int64_t area = static_cast<int64_t>(frame.size()) - side.MainDataOffset();
    // A frame's main data ends inside its own area.
    EXPECT_LE(side.MainDataBytes() - side.MainDataBegin(), area);
    someReservoir = someReservoir || side.MainDataBegin() > 0;
    streamEnd += area;
    // The CRC, computed again, is the encoder's.
    std::string copy = frame;
    codec::TLayerIIISideInfo::UpdateCrc(copy);
    EXPECT_EQ(copy, frame);
  }
  EXPECT_TRUE(someReservoir);
}

TEST_P(MainDataRepack, RepackedFramesDecodeAsTheOriginals) {
  const std::vector<std::string> frames = EncodedFrames();
  const size_t spf = static_cast<size_t>(tagwerk::ParseMpegHeader(Bytes(frames[0])).SamplesPerFrame());
  const size_t channels = static_cast<size_t>(GetParam().channels);
  const std::vector<float> original = Decode(frames);
  // Frames [first, last) laid out anew, the frames behind them as they were.
  const size_t first = 10, last = 30;
  std::string carry;
  {
    std::string stream;
    for (size_t i = 0; i < last; ++i) {
      codec::TLayerIIISideInfo side;
      ASSERT_TRUE(side.Parse(Bytes(frames[i]), frames[i].size()));
      stream.append(frames[i], static_cast<size_t>(side.MainDataOffset()), std::string::npos);
    }
    codec::TLayerIIISideInfo next;
    ASSERT_TRUE(next.Parse(Bytes(frames[last]), frames[last].size()));
    carry = stream.substr(stream.size() - static_cast<size_t>(next.MainDataBegin()));
  }
  std::vector<std::string> repacked;
  ASSERT_TRUE(codec::RepackMainData(std::vector<std::string>(frames.begin(), frames.begin() + last), first, carry,
                                    repacked));
  ASSERT_EQ(repacked.size(), last - first);
  codec::TLayerIIISideInfo head;
  ASSERT_TRUE(head.Parse(Bytes(repacked[0]), repacked[0].size()));
  EXPECT_EQ(head.MainDataBegin(), 0);
  for (auto frame : repacked) {
    const std::string before = frame;
    codec::TLayerIIISideInfo::UpdateCrc(frame);
    EXPECT_EQ(frame, before);
  }
  std::vector<std::string> joined = repacked;
  joined.insert(joined.end(), frames.begin() + last, frames.end());
  const std::vector<float> decoded = Decode(joined);
  ASSERT_EQ(decoded.size(), original.size() - first * spf * channels);
  // Past the cold start of the decoder, every sample is the original's (up
  // to the last bits of the float synthesis, whose rounding follows how many
  // frames the decoder has seen).
  const size_t from = 2 * spf * channels;
  size_t differing = 0;
  for (size_t i = from; i < decoded.size(); ++i)
    if (std::abs(decoded[i] - original[i + first * spf * channels]) > 1e-6f) ++differing;
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, MainDataRepack,
                         testing::Values(TFormatCase{"Cbr128Stereo", 44100, 2, 128, false},
                                         TFormatCase{"Cbr128StereoCrc", 44100, 2, 128, true},
                                         TFormatCase{"VbrStereo", 44100, 2, 0, false},
                                         TFormatCase{"Mpeg2Mono", 22050, 1, 32, true},
                                         TFormatCase{"Mpeg25Stereo", 11025, 2, 24, false}),
                         [](const testing::TestParamInfo<TFormatCase>& info) { return info.param.name; });

}  // namespace
