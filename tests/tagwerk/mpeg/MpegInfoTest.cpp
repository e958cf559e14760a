/*
 * Tests TMpegInfo's scan of a whole stream. It looks from the stream position for the first header
 * whose computed frame length leads to further sync, takes version, layer, rates and flags from
 * it, and derives frame count, bit rate and playing time. These come either from the constant bit
 * rate or from a Xing, Info or VBRI summary in that first frame. Streams are built in memory from
 * test_util frames. Several tests load one object twice, because a failed load keeps what an
 * earlier load or a rejected candidate wrote. File loading, a locked file and failing reads are
 * checked last.
 */
#include "tagwerk/mpeg/MpegInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::Cbr128;
using test_util::Cbr128Stream;
using test_util::FrameHeader;
using test_util::kCbr128Length;
using test_util::MpegFrame;
using test_util::MpegFrames;
using test_util::WithVbri;
using test_util::WithXing;

// Writing leaves the position at the end, so it is set afterwards; the scan begins at `start`.
// Filesize still covers the whole buffer, as the too-short test shows with a start of 1251.
TMP3Error Load(TMpegInfo& info, const std::string& bytes, int64_t start = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(start);
  return info.LoadFromStream(stream);
}

// MPEG-1 layer III at 48000 Hz, 128 kbit/s: 384 bytes a frame, no remainder.
FrameHeader Cbr128At48k() {
  FrameHeader h;
  h.samplerateIndex = 1;
  return h;
}
constexpr size_t k48kLength = 384;

// Channel mode 3 is single channel, which moves the Xing offset to 21 for MPEG-1 and to 13 for
// MPEG-2 and 2.5. The header is taken by value, so the caller's copy is unchanged.
FrameHeader Mono(FrameHeader h) {
  h.channelMode = 3;
  return h;
}

// Position 0 here contrasts with the -1 that a load finding nothing leaves behind.
TEST(MpegInfo, NewObjectHasEverythingZero) {
  const TMpegInfo info;
  EXPECT_EQ(info.Filesize(), 0);
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_EQ(info.Frames(), 0);
  EXPECT_FALSE(info.Valid());
  EXPECT_EQ(info.FirstHeaderPosition(), 0);
}

struct CbrCase {
  const char* name;
  size_t prefix;
  size_t size;
  int32_t frames;
  int32_t dauer;
};

TEST(MpegInfo, ConstantBitRateStreamFromItsFirstFrame) {
  // Frames come from the 4,000,000 bytes starting at the first frame divided by 417: 9592.3
  // truncates to 9592, with or without the 1000-byte prefix. Playing time is 4,000,000 * 8 /
  // 128,000 = 250 seconds. With 4,010,000 bytes the count is 9616 and the time is 250.625, which
  // becomes 250.
  const CbrCase cases[] = {
      {"four million bytes", 0, 4'000'000, 9592, 250},
      {"behind 1000 bytes of other data", 1000, 4'001'000, 9592, 250},
      // 250.625 seconds: the playing time is an integer division.
      {"playing time truncated", 0, 4'010'000, 9616, 250},
  };
  for (const CbrCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMpegInfo info;
    ASSERT_EQ(Load(info, Cbr128Stream(std::string(c.prefix, '\0'), c.size)), MP3ERR_None);
    EXPECT_TRUE(info.Valid());
    EXPECT_EQ(info.FirstHeaderPosition(), static_cast<int64_t>(c.prefix));
    EXPECT_EQ(info.Filesize(), static_cast<int64_t>(c.size));
    EXPECT_EQ(info.Frames(), c.frames);
    EXPECT_EQ(info.Bitrate(), 128);
    EXPECT_EQ(info.Dauer(), c.dauer);
    EXPECT_EQ(info.Duration(), c.dauer);
    EXPECT_EQ(info.Samplerate(), 44100);
    EXPECT_EQ(info.Version(), 1);
    EXPECT_EQ(info.Layer(), 3);
    EXPECT_FALSE(info.Vbr());
  }
}

// The scan slides a 512-byte window; frames starting right before, on and
// behind its edges, and frames crossing it, must all be found.
TEST(MpegInfo, FindsTheFirstFrameWhereverItSitsAgainstTheWindow) {
  // The prefixes cluster around 512 and 1016, so the four header bytes fall before, across and
  // just after those points.
  const size_t prefixes[] = {1, 300, 480, 507, 508, 509, 510, 511, 512, 513, 1015, 1016, 1017, 5000};
  for (size_t prefix : prefixes) {
    SCOPED_TRACE(prefix);
    // 0xFF bytes look like the start of a sync but never form a valid header.
    const std::string bytes = std::string(prefix, '\xFF') + MpegFrames(Cbr128(), kCbr128Length, 4);
    TMpegInfo info;
    ASSERT_EQ(Load(info, bytes), MP3ERR_None);
    EXPECT_EQ(info.FirstHeaderPosition(), static_cast<int64_t>(prefix));
    EXPECT_EQ(info.Frames(), 4);
  }
}

// Starting one byte in skips the frame at 0. The next sync, at 417, becomes the first header.
TEST(MpegInfo, ScanStartsAtTheStreamPosition) {
  const std::string bytes = MpegFrames(Cbr128(), kCbr128Length, 4);
  TMpegInfo info;
  ASSERT_EQ(Load(info, bytes, 1), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 417);
  EXPECT_EQ(info.Frames(), 3);
}

// For cases with valid false, only the header and frameLength are used. Because frameLength is
// what the frames are built with, a length the decoder disagrees with breaks the chain of syncs.
struct HeaderCase {
  const char* name;
  FrameHeader header;
  size_t frameLength;  // the length the frames are built with
  bool valid;
  int32_t version;
  int32_t layer;
  int bitrate;
  int32_t samplerate;
};

// The defaults give a stereo, unpadded header. Other fields keep FrameHeader's defaults.
FrameHeader Header(int versionBits, int layerBits, int bitrateIndex, int samplerateIndex,
                   int channelMode = 0, bool padding = false) {
  FrameHeader h;
  h.versionBits = versionBits;
  h.layerBits = layerBits;
  h.bitrateIndex = bitrateIndex;
  h.samplerateIndex = samplerateIndex;
  h.channelMode = channelMode;
  h.padding = padding;
  return h;
}

// Three frames of the given length: valid headers are accepted only when
// the length the decoder computes matches.
TEST(MpegInfo, DecodesHeadersAndFrameLengths) {
  // The lengths follow the standard's formula. MPEG-1 III at 320k and 32 kHz: 144 * 320000 / 32000
  // = 1440. MPEG-2.5 II at 144k and 11025 Hz: 144 * 144000 / 11025 = 1880.8, so 1880. MPEG-2 II at
  // 64k and 24 kHz is 144 * 64000 / 24000 = 384, so frames built with 192 find no sync where the
  // decoder expects the next frame and are rejected.
  const HeaderCase cases[] = {
      {"MPEG-1 III 128k 44.1k", Header(3, 1, 9, 0), 417, true, 1, 3, 128, 44100},
      {"MPEG-1 III padded", Header(3, 1, 9, 0, 0, true), 418, true, 1, 3, 128, 44100},
      {"MPEG-1 III 320k 32k", Header(3, 1, 14, 2), 1440, true, 1, 3, 320, 32000},
      {"MPEG-1 III 40k 48k", Header(3, 1, 2, 1), 120, true, 1, 3, 40, 48000},
      {"MPEG-1 I 32k 44.1k", Header(3, 3, 1, 0), 32, true, 1, 1, 32, 44100},
      {"MPEG-1 I 32k 44.1k padded", Header(3, 3, 1, 0, 0, true), 36, true, 1, 1, 32, 44100},
      {"MPEG-1 I 448k 48k", Header(3, 3, 14, 1), 448, true, 1, 1, 448, 48000},
      {"MPEG-2 I 256k 24k", Header(2, 3, 14, 1), 512, true, 2, 1, 256, 24000},
      {"MPEG-2 I 144k 22.05k", Header(2, 3, 9, 0), 312, true, 2, 1, 144, 22050},
      {"MPEG-2 III 64k 22.05k", Header(2, 1, 8, 0), 208, true, 2, 3, 64, 22050},
      {"MPEG-2 III 160k 16k", Header(2, 1, 14, 2), 720, true, 2, 3, 160, 16000},
      {"MPEG-2.5 III 8k 8k", Header(0, 1, 1, 2), 72, true, 3, 3, 8, 8000},
      // Layer II frames hold 1152 samples in every version.
      {"MPEG-2.5 II 144k 11.025k", Header(0, 2, 13, 0), 1880, true, 3, 2, 144, 11025},
      // MPEG-1 Layer II: low rates only in single channel mode, high rates never.
      {"MPEG-1 II 32k stereo", Header(3, 2, 1, 0, 0), 104, false, 0, 0, 0, 0},
      {"MPEG-1 II 32k single channel", Header(3, 2, 1, 0, 3), 104, true, 1, 2, 32, 44100},
      {"MPEG-1 II 80k dual channel", Header(3, 2, 5, 0, 2), 261, false, 0, 0, 0, 0},
      {"MPEG-1 II 80k single channel", Header(3, 2, 5, 0, 3), 261, true, 1, 2, 80, 44100},
      {"MPEG-1 II 64k stereo", Header(3, 2, 4, 0, 0), 208, true, 1, 2, 64, 44100},
      {"MPEG-1 II 224k single channel", Header(3, 2, 11, 0, 3), 731, false, 0, 0, 0, 0},
      {"MPEG-1 II 224k joint stereo", Header(3, 2, 11, 0, 1), 731, true, 1, 2, 224, 44100},
      {"MPEG-1 II 384k 48k stereo", Header(3, 2, 14, 1, 0), 1152, true, 1, 2, 384, 48000},
      {"MPEG-1 II 384k single channel", Header(3, 2, 14, 1, 3), 1152, false, 0, 0, 0, 0},
      // MPEG-2 Layer II allows every rate in every mode.
      {"MPEG-2 II 32k stereo", Header(2, 2, 4, 0, 0), 208, true, 2, 2, 32, 22050},
      {"MPEG-2 II 32k single channel", Header(2, 2, 4, 0, 3), 208, true, 2, 2, 32, 22050},
      {"MPEG-2 II 160k single channel", Header(2, 2, 14, 0, 3), 1044, true, 2, 2, 160, 22050},
      {"MPEG-2 II 64k 24k stereo", Header(2, 2, 8, 1, 0), 384, true, 2, 2, 64, 24000},
      {"MPEG-2 II 64k with half the length", Header(2, 2, 8, 1, 0), 192, false, 0, 0, 0, 0},
      {"reserved version", Header(1, 1, 9, 0), 417, false, 0, 0, 0, 0},
      {"reserved layer", Header(3, 0, 9, 0), 417, false, 0, 0, 0, 0},
      {"bit rate index 15", Header(3, 1, 15, 0), 417, false, 0, 0, 0, 0},
      {"sample rate index 3", Header(3, 1, 9, 3), 417, false, 0, 0, 0, 0},
      {"free format without padding", Header(3, 1, 0, 0), 417, false, 0, 0, 0, 0},
      {"free format with padding", Header(3, 3, 0, 0, 0, true), 4, false, 0, 0, 0, 0},
  };
  // All three frames share the rejected header, so an invalid case leaves no candidate and the
  // whole load fails with MPEGERR_NoFrame.
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMpegInfo info;
    const TMP3Error result = Load(info, MpegFrames(c.header, c.frameLength, 3));
    if (!c.valid) {
      EXPECT_EQ(result, MPEGERR_NoFrame);
      continue;
    }
    ASSERT_EQ(result, MP3ERR_None);
    EXPECT_EQ(info.FirstHeaderPosition(), 0);
    EXPECT_EQ(info.Version(), c.version);
    EXPECT_EQ(info.Layer(), c.layer);
    EXPECT_EQ(info.Bitrate(), c.bitrate);
    EXPECT_EQ(info.Samplerate(), c.samplerate);
    EXPECT_EQ(info.Frames(), 3);
  }
}

// Loading plain frames into the same object afterwards clears every flag again. Each accepted
// first frame overwrites these values rather than adding to them.
TEST(MpegInfo, TakesTheHeaderFlagsOfTheFirstFrame) {
  FrameHeader h = Cbr128();
  h.crc = true;
  h.channelMode = 1;
  h.extension = 2;
  h.copyright = true;
  h.original = true;
  h.emphasis = 3;
  TMpegInfo info;
  ASSERT_EQ(Load(info, MpegFrames(h, kCbr128Length, 3)), MP3ERR_None);
  EXPECT_TRUE(info.Protection());
  EXPECT_EQ(info.Channelmode(), 1);
  EXPECT_EQ(info.Extension(), 2);
  EXPECT_TRUE(info.Copyright());
  EXPECT_TRUE(info.Original());
  EXPECT_EQ(info.Emphasis(), 3);

  ASSERT_EQ(Load(info, MpegFrames(Cbr128(), kCbr128Length, 3)), MP3ERR_None);
  EXPECT_FALSE(info.Protection());
  EXPECT_EQ(info.Channelmode(), 0);
  EXPECT_EQ(info.Extension(), 0);
  EXPECT_FALSE(info.Copyright());
  EXPECT_FALSE(info.Original());
  EXPECT_EQ(info.Emphasis(), 0);
}

// A first frame with a summary, two ordinary frames, and zeros up to
// `bytesBehindSummary` bytes behind the summary frame.
std::string SummaryStream(const std::string& summaryFrame, const FrameHeader& header,
                          size_t frameLength, size_t bytesBehindSummary) {
  // The resize pads with zeros, or cuts into the two ordinary frames when the first frame plus
  // `bytesBehindSummary` is shorter. Only the bytes behind the summary frame enter the average, as
  // the arithmetic test below shows.
  std::string bytes = summaryFrame + MpegFrames(header, frameLength, 2);
  bytes.resize(summaryFrame.size() + bytesBehindSummary, '\0');
  return bytes;
}

TEST(MpegInfo, XingAndInfoSummariesGiveFrameCountAndAverageBitRate) {
  struct {
    const char* tag;
    bool vbr;
  } cases[] = {{"Xing", true}, {"Info", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // With 5000 frames and 4,000,000 bytes: 44.1 * 4,000,000 / (5000 * 144) = 245 kbit/s, and
    // 4,000,000 * 8 / 245,000 = 130.6, rounded to 131 seconds. Xing and Info give the same numbers
    // and differ only in Vbr.
    const std::string first = WithXing(MpegFrame(Cbr128(), kCbr128Length), 36, c.tag, 5000u);
    TMpegInfo info;
    ASSERT_EQ(Load(info, SummaryStream(first, Cbr128(), kCbr128Length, 4'000'000)), MP3ERR_None);
    EXPECT_EQ(info.FirstHeaderPosition(), 0);
    EXPECT_EQ(info.Frames(), 5000);
    EXPECT_EQ(info.Bitrate(), 245);
    EXPECT_EQ(info.Dauer(), 131);
    EXPECT_EQ(info.Vbr(), c.vbr);
  }
}

// The average bit rate from a summary is its bytes over the playing time
// of its frames: samples per frame / sample rate each. Layer II frames
// hold 1152 samples in every version, Layer III frames of MPEG-2 576 and
// Layer I frames 384.
TEST(MpegInfo, SummaryBitRateFollowsTheSamplesPerFrame) {
  // Playing time is the bytes over the rounded bit rate. For example, 480,000 * 8 / 80,000 = 48
  // and 480,000 * 8 / 480,000 = 8.
  struct {
    const char* name;
    FrameHeader header;
    size_t frameLength;
    size_t offset;
    uint16_t bitrate;
    int32_t dauer;
  } cases[] = {
      // 24000 / 1000 * 480,000 / (1000 * 144) = 80
      {"MPEG-2 Layer II 24 kHz", Header(2, 2, 8, 1), 384, 21, 80, 48},
      // 24000 / 1000 * 480,000 / (1000 * 72) = 160
      {"MPEG-2 Layer III 24 kHz", Header(2, 1, 8, 1), 192, 21, 160, 24},
      // 48000 / 1000 * 480,000 / (1000 * 48) = 480
      {"MPEG-1 Layer I 48 kHz", Header(3, 3, 14, 1), 448, 36, 480, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = WithXing(MpegFrame(c.header, c.frameLength), c.offset, "Xing", 1000u);
    TMpegInfo info;
    ASSERT_EQ(Load(info, SummaryStream(first, c.header, c.frameLength, 480'000)), MP3ERR_None);
    EXPECT_EQ(info.FirstHeaderPosition(), 0);
    EXPECT_EQ(info.Frames(), 1000);
    EXPECT_EQ(info.Bitrate(), c.bitrate);
    EXPECT_EQ(info.Dauer(), c.dauer);
  }
}

// The summary sits at an offset that depends on version and channel mode;
// the same tag anywhere else is ordinary frame content.
TEST(MpegInfo, XingOffsetFollowsVersionAndChannelMode) {
  // MPEG-1 looks at 36 for stereo modes and 21 for single channel; MPEG-2 and 2.5 look at 21 and
  // 13. A tag at the other offset leaves the first frame an ordinary one, so all four frames are
  // counted and Vbr is false.
  struct {
    const char* name;
    FrameHeader header;
    size_t frameLength;
    size_t offset;
    size_t otherOffset;
  } cases[] = {
      {"MPEG-1 stereo", Cbr128(), 417, 36, 21},
      {"MPEG-1 single channel", Mono(Cbr128()), 417, 21, 36},
      {"MPEG-2 stereo", Header(2, 1, 8, 0), 208, 21, 13},
      {"MPEG-2 single channel", Header(2, 1, 8, 0, 3), 208, 13, 21},
      {"MPEG-2.5 joint stereo", Header(0, 1, 1, 2, 1), 72, 21, 36},
      {"MPEG-2.5 single channel", Header(0, 1, 1, 2, 3), 72, 13, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = MpegFrame(c.header, c.frameLength);
    const std::string rest = MpegFrames(c.header, c.frameLength, 3);
    TMpegInfo info;
    ASSERT_EQ(Load(info, WithXing(plain, c.offset, "Xing", 3u) + rest), MP3ERR_None);
    EXPECT_TRUE(info.Vbr());
    EXPECT_EQ(info.Frames(), 3);
    ASSERT_EQ(Load(info, WithXing(plain, c.otherOffset, "Xing", 3u) + rest), MP3ERR_None);
    EXPECT_FALSE(info.Vbr());
    EXPECT_EQ(info.Frames(), 4);
  }
}

// A missing count flag rejects the frame at 0. A count of 0x80000000 instead turns the frame into
// plain audio, so the chain from 0 holds five frames.
TEST(MpegInfo, XingWithoutUsableCountFallsBackToConstantBitRate) {
  const std::string plain = MpegFrame(Cbr128(), kCbr128Length);
  const std::string rest = MpegFrames(Cbr128(), kCbr128Length, 4);
  TMpegInfo info;

  // No count: the first frame is rejected, the next one starts the audio.
  ASSERT_EQ(Load(info, WithXing(plain, 36, "Xing", std::nullopt) + rest), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 417);
  EXPECT_FALSE(info.Vbr());
  EXPECT_EQ(info.Frames(), 4);

  // A count that is negative as a signed number is no summary at all.
  ASSERT_EQ(Load(info, WithXing(plain, 36, "Xing", 0x80000000u) + rest), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 0);
  EXPECT_FALSE(info.Vbr());
  EXPECT_EQ(info.Frames(), 5);
}

// Zeros behind a VBRI frame are enough to accept it. The bit rate and time match the Xing case,
// since both have 5000 frames and 4,000,000 bytes behind the first frame.
TEST(MpegInfo, VbriSummaryIsAcceptedWithoutFollowingFrames) {
  const std::string first = WithVbri(MpegFrame(Cbr128(), kCbr128Length), 5000);
  TMpegInfo info;
  ASSERT_EQ(Load(info, first + std::string(4'000'000, '\0')), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 0);
  EXPECT_TRUE(info.Vbr());
  EXPECT_EQ(info.Frames(), 5000);
  EXPECT_EQ(info.Bitrate(), 245);
  EXPECT_EQ(info.Dauer(), 131);
}

// A VBRI count of 0 rejects the frame at 0. The plain frames from 417 give a constant bit rate
// result of three frames.
TEST(MpegInfo, VbriWithoutFramesIsRejectedAndTheScanGoesOn) {
  const std::string first = WithVbri(MpegFrame(Cbr128(), kCbr128Length), 0);
  TMpegInfo info;
  ASSERT_EQ(Load(info, first + MpegFrames(Cbr128(), kCbr128Length, 3)), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 417);
  EXPECT_FALSE(info.Vbr());
  EXPECT_EQ(info.Frames(), 3);
}

// The failed load sets the position to -1, and the bit rate is 0. The sample rate of 48000 is what
// the rejected candidate wrote.
TEST(MpegInfo, RejectedCandidateLeavesTheValuesItWasGiven) {
  // The 48 kHz header is taken over before its summary's count of 0 makes
  // the bit rate computation fail; nothing else is found.
  const std::string first = WithVbri(MpegFrame(Cbr128At48k(), k48kLength), 0);
  TMpegInfo info;
  EXPECT_EQ(Load(info, first + std::string(100, '\0')), MPEGERR_NoFrame);
  EXPECT_FALSE(info.Valid());
  EXPECT_EQ(info.FirstHeaderPosition(), -1);
  EXPECT_EQ(info.Samplerate(), 48000);
  EXPECT_EQ(info.Bitrate(), 0);

  // Free format layer I with padding: its length is unknown, so it is no
  // candidate at all and the values above stay.
  const std::string freeFormat = std::string("\xFF\xFF\x02\x00", 4);
  // Layer 3 and 48000 come from the first load, so no field of the free format bytes was written.
  EXPECT_EQ(Load(info, freeFormat + freeFormat + freeFormat), MPEGERR_NoFrame);
  EXPECT_EQ(info.Layer(), 3);
  EXPECT_EQ(info.Samplerate(), 48000);
}

// 48 * 1000 / (2147483647 * 144) rounds to 0, which rejects the candidate. Vbr stays true because
// the summary was already taken over before the rejection.
TEST(MpegInfo, AverageBitRateOfZeroRejectsTheCandidate) {
  const std::string first = WithXing(MpegFrame(Cbr128At48k(), k48kLength), 36, "Xing", 0x7FFFFFFFu);
  TMpegInfo info;
  EXPECT_EQ(Load(info, SummaryStream(first, Cbr128At48k(), k48kLength, 1000)), MPEGERR_NoFrame);
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_TRUE(info.Vbr());
}

// MPEG-1 at 48 kHz: average bit rate = 48 * bytes / (frames * 144), both
// roundings to the even neighbour, the bit rate kept in 16 bits.
TEST(MpegInfo, SummaryArithmeticRoundsHalvesToEvenAndWrapsTheBitRate) {
  // 48 * 603 / (2 * 144) = 100.5 rounds to 100, and 48 * 609 / 288 = 101.5 rounds to 102. With 104
  // frames, 48 * 5000 / 14976 = 16.03 gives 16, and 5000 * 8 / 16,000 = 2.5 rounds to 2; 7000
  // bytes give 3.5, which rounds to 4. The 65636 case keeps 100 in 16 bits, and its time 196,908 *
  // 8 / 100,000 = 15.75 gives 16, computed from the wrapped rate.
  struct {
    const char* name;
    uint32_t frames;
    size_t bytes;  // behind the summary frame
    uint16_t bitrate;
    int32_t dauer;
  } cases[] = {
      {"bit rate 100.5", 2, 603, 100, 0},
      {"bit rate 101.5", 2, 609, 102, 0},
      {"playing time 2.5", 104, 5000, 16, 2},
      {"playing time 3.5", 146, 7000, 16, 4},
      {"bit rate 65636", 1, 196'908, 100, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = WithXing(MpegFrame(Cbr128At48k(), k48kLength), 36, "Xing", c.frames);
    TMpegInfo info;
    ASSERT_EQ(Load(info, SummaryStream(first, Cbr128At48k(), k48kLength, c.bytes)), MP3ERR_None);
    EXPECT_EQ(info.Bitrate(), c.bitrate);
    EXPECT_EQ(info.Dauer(), c.dauer);
    EXPECT_EQ(info.Frames(), static_cast<int32_t>(c.frames));
  }
}

// Two plain frames are not enough: a sync must follow the second. Four bytes with sync bits count
// even when they are no valid header, while fewer than four bytes do not. A VBRI frame needs only
// four more bytes of any content.
TEST(MpegInfo, NeedsTheSyncOfAThirdFrameUnlessVbri) {
  const std::string frame = MpegFrame(Cbr128(), kCbr128Length);
  const std::string vbri = WithVbri(frame, 1);
  struct {
    const char* name;
    std::string bytes;
    bool found;
  } cases[] = {
      {"one frame", frame, false},
      {"two frames", frame + frame, false},
      {"two frames behind other data", std::string(700, '\0') + frame + frame, false},
      {"two frames and a sync", frame + frame + std::string("\xFF\xE0\x00\x00", 4), true},
      {"two frames and half a sync", frame + frame + std::string("\xFF\x10\x00\x00", 4), false},
      {"two frames and three bytes", frame + frame + std::string("\xFF\xFB\x90", 3), false},
      {"three frames", frame + frame + frame, true},
      {"VBRI frame and one more", vbri + frame, true},
      {"VBRI frame and four bytes", vbri + std::string(4, '\0'), true},
      {"VBRI frame alone", vbri, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMpegInfo info;
    EXPECT_EQ(Load(info, c.bytes), c.found ? MP3ERR_None : MPEGERR_NoFrame);
    EXPECT_EQ(info.Valid(), c.found);
  }
}

// A summary frame that crosses the window's end is read on its own.
TEST(MpegInfo, FindsSummariesInFramesCrossingTheWindow) {
  // With prefixes 470 to 508, the header lies before 512 while the tag and count at prefix + 36
  // reach across or past it. The bit rate is 44.1 * 834 / (2 * 144) = 127.7, rounded to 128.
  const std::string first = WithXing(MpegFrame(Cbr128(), kCbr128Length), 36, "Xing", 2u);
  const size_t prefixes[] = {0, 300, 470, 480, 508, 1000};
  for (size_t prefix : prefixes) {
    SCOPED_TRACE(prefix);
    const std::string bytes = std::string(prefix, '\0') + first + MpegFrames(Cbr128(), kCbr128Length, 2);
    TMpegInfo info;
    ASSERT_EQ(Load(info, bytes), MP3ERR_None);
    EXPECT_EQ(info.FirstHeaderPosition(), static_cast<int64_t>(prefix));
    EXPECT_TRUE(info.Vbr());
    EXPECT_EQ(info.Frames(), 2);
    EXPECT_EQ(info.Bitrate(), 128);
  }
}

// An ID3v2 tag header takes 10 bytes, so the embedded 64 kbit/s frames start at 10. Scanning from
// 0 takes them, because the tag is not skipped. Starting at the tag's end finds the outer 128
// kbit/s frames instead.
TEST(MpegInfo, SyncInsideAnID3v2TagIsACandidateWhenTheScanStartsThere) {
  FrameHeader embedded = Cbr128();
  embedded.bitrateIndex = 5;  // 64 kbit/s, 208 bytes
  const std::string body = MpegFrames(embedded, 208, 3) + std::string(100, '\0');
  const std::string tag = test_util::ID3v2Tag(body, static_cast<uint32_t>(body.size()));
  const std::string bytes = tag + MpegFrames(Cbr128(), kCbr128Length, 3);
  TMpegInfo info;

  ASSERT_EQ(Load(info, bytes), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 10);
  EXPECT_EQ(info.Bitrate(), 64);

  ASSERT_EQ(Load(info, bytes, static_cast<int64_t>(tag.size())), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), static_cast<int64_t>(tag.size()));
  EXPECT_EQ(info.Bitrate(), 128);
}

// Each case first loads three good frames, so the failed load's effects can be told apart.
// Filesize is the whole length even with a start of 1251 or 1248, and fewer than four bytes from
// the start give no candidate.
TEST(MpegInfo, TooShortStreamSetsOnlyTheSize) {
  const std::string header = MpegFrame(Cbr128(), 4);
  struct {
    const char* name;
    std::string bytes;
    int64_t start;
  } cases[] = {
      {"empty", "", 0},
      {"one byte", header.substr(0, 1), 0},
      {"three bytes", header.substr(0, 3), 0},
      {"start at the end", MpegFrames(Cbr128(), kCbr128Length, 3), 1251},
      {"three bytes before the end", MpegFrames(Cbr128(), kCbr128Length, 3), 1248},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMpegInfo info;
    ASSERT_EQ(Load(info, MpegFrames(Cbr128(), kCbr128Length, 3)), MP3ERR_None);
    EXPECT_EQ(Load(info, c.bytes, c.start), MPEGERR_NoFrame);
    EXPECT_EQ(info.Filesize(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.FirstHeaderPosition(), -1);
    // What the previous load found stays.
    EXPECT_EQ(info.Bitrate(), 128);
    EXPECT_EQ(info.Frames(), 3);
  }
}

// A stream whose reads fail after the first one.
class FailingStream : public TMemoryStream {
 public:
  // The first read is served from memory; every later read throws.
  int64_t Read(void* buffer, int64_t count) override {
    if (++reads_ > 1) throw EReadError();
    return TMemoryStream::Read(buffer, count);
  }

 private:
  int reads_ = 0;
};

// Two million zero bytes hold no sync, so the scan keeps reading and reaches the second read,
// which throws.
TEST(MpegInfo, StreamErrorsReachTheCaller) {
  FailingStream stream;
  // More than the scan reads at once, so it has to read again.
  const std::string bytes(2 * 1000 * 1000, '\0');
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TMpegInfo info;
  EXPECT_THROW(info.LoadFromStream(stream), EReadError);
}

// Filesize is 50 + 3 * 417 = 1301, since the whole file counts. The exclusive holder makes opening
// for reading fail with MP3ERR_FOpenR. Once it goes out of scope, the same file loads again.
TEST(MpegInfo, LoadFromFile) {
  test_util::TempDir dir;
  const std::string audio = dir.Path("audio.mp3");
  test_util::WriteFile(audio, std::string(50, '\0') + MpegFrames(Cbr128(), kCbr128Length, 3));
  const std::u16string name = platform::Utf8ToU16(audio);
  TMpegInfo info;

  EXPECT_EQ(info.LoadFromFile(platform::Utf8ToU16(dir.Path("missing.mp3"))), MP3ERR_NoFile);

  ASSERT_EQ(info.LoadFromFile(name), MP3ERR_None);
  EXPECT_EQ(info.FirstHeaderPosition(), 50);
  EXPECT_EQ(info.Filesize(), 50 + 3 * 417);

  {
    TFileStream holder(name, TFileMode::ReadWriteExclusive);
    EXPECT_EQ(info.LoadFromFile(name), MP3ERR_FOpenR);
  }
  EXPECT_EQ(info.LoadFromFile(name), MP3ERR_None);
}

}  // namespace
