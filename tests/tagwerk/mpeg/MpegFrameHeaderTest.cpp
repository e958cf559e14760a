/*
 * Checks the single-header parser on headers built from raw bit fields. Each test encodes a
 * FrameHeader to bytes, parses it with ParseMpegHeader, and then checks the parsed result in one
 * of three ways: its description in words, its format match against a base header, or its frame
 * length and samples per frame.
 */
#include "tagwerk/mpeg/MpegFrameHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"

using namespace tagwerk;

namespace {

using test_util::FrameHeader;

// The bytes are kept in a local string, so the pointer handed to the parser stays valid for the
// whole parse.
TMpegFrameHeaderInfo Parse(const FrameHeader& h) {
  const std::string bytes = h.Bytes();
  return ParseMpegHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
}

// The arguments are raw field values, not decoded ones. In the cases below, versionBits 3, 2 and 0
// give MPEG-1, MPEG-2 and MPEG-2.5; layerBits 1, 2 and 3 give Layer III, II and I; mode 3 gives
// Mono. All other fields keep FrameHeader's defaults.
FrameHeader Make(int versionBits, int layerBits, int bitrateIndex, int samplerateIndex, int mode) {
  FrameHeader h;
  h.versionBits = versionBits;
  h.layerBits = layerBits;
  h.bitrateIndex = bitrateIndex;
  h.samplerateIndex = samplerateIndex;
  h.channelMode = mode;
  return h;
}

TEST(MpegFrameHeader, DescribesTheFormatInWords) {
  struct Case {
    FrameHeader header;
    const char* text;
  };
  const Case cases[] = {
      {Make(3, 1, 9, 0, 0), "MPEG-1 Layer III, 44100 Hz, Stereo"},
      {Make(3, 1, 9, 1, 1), "MPEG-1 Layer III, 48000 Hz, Stereo"},  // joint stereo
      {Make(2, 1, 4, 0, 3), "MPEG-2 Layer III, 22050 Hz, Mono"},
      {Make(0, 1, 4, 2, 2), "MPEG-2.5 Layer III, 8000 Hz, Stereo"},  // dual channel
      {Make(3, 2, 8, 2, 0), "MPEG-1 Layer II, 32000 Hz, Stereo"},
      {Make(2, 3, 8, 1, 3), "MPEG-2 Layer I, 24000 Hz, Mono"},
  };
  for (const auto& c : cases) {
    const TMpegFrameHeaderInfo h = Parse(c.header);
    ASSERT_TRUE(h.valid) << c.text;
    EXPECT_EQ(platform::U16ToUtf8(DescribeMpegFormat(h)), c.text);
  }
}

TEST(MpegFrameHeader, FormatsMatchOnVersionLayerRateAndMonoOnly) {
  // The base is joint stereo at 44100 Hz. Changing the bit rate index, or switching between stereo
  // modes, still counts as the same format. Mono, another sample rate, another version or another
  // layer does not.
  const auto base = Parse(Make(3, 1, 9, 0, 1));
  EXPECT_TRUE(SameMpegFormat(base, Parse(Make(3, 1, 14, 0, 0))));  // bit rate, stereo mode
  EXPECT_TRUE(SameMpegFormat(base, Parse(Make(3, 1, 5, 0, 2))));
  EXPECT_FALSE(SameMpegFormat(base, Parse(Make(3, 1, 9, 0, 3))));  // mono
  EXPECT_FALSE(SameMpegFormat(base, Parse(Make(3, 1, 9, 1, 1))));  // 48 kHz
  EXPECT_FALSE(SameMpegFormat(base, Parse(Make(2, 1, 9, 0, 1))));  // MPEG-2
  EXPECT_FALSE(SameMpegFormat(base, Parse(Make(3, 2, 9, 0, 1))));  // layer II
}

TEST(MpegFrameHeader, FrameLengthsAndSamplesFollowTheStandard) {
  struct Case {
    FrameHeader header;
    int32_t length, samples;
  };
  FrameHeader padded = Make(3, 1, 9, 0, 0);
  padded.padding = true;
  const Case cases[] = {
      {Make(3, 1, 9, 0, 0), 417, 1152},
      {padded, 418, 1152},
      {Make(2, 1, 8, 0, 3), 208, 576},    // MPEG-2 layer III, 64 kbit/s
      {Make(2, 2, 8, 0, 3), 417, 1152},   // MPEG-2 layer II keeps 1152 samples
      {Make(3, 3, 1, 0, 0), 32, 384},     // layer I, 32 kbit/s
  };
  for (const auto& c : cases) {
    const TMpegFrameHeaderInfo h = Parse(c.header);
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.frameLength, c.length);
    EXPECT_EQ(h.SamplesPerFrame(), c.samples);
  }
  // Bit rate index 0 gives no length to compute from, so the header is reported invalid.
  FrameHeader freeFormat = Make(3, 1, 0, 0, 0);
  EXPECT_FALSE(Parse(freeFormat).valid);
}

}  // namespace
