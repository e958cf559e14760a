/*
 * Tests the join's frame counter and seek table directly, without running the tool. Count feeds a
 * byte string in fixed-size pieces into a TFrameCounter, which fills a TAudioSegment, and then
 * calls Finish. The tests read frame counts, offsets, bitrate and CRC back from that segment.
 * BuildSeekTable turns a list of such segments, the summary frame's size and the file's total size
 * into table entries.
 */
#include "tonleim/JoinSegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tagwerk/mpeg/Crc16.h"
#include "test_util/MpegFrames.h"

using namespace tagwerk;

namespace {

using test_util::FrameHeader;

FrameHeader WithBitrate(int index) {
  FrameHeader h;
  h.bitrateIndex = index;
  return h;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Every counted frame must match this 128 kbit/s stereo MPEG-1 format, and a frame of another
// channel mode is skipped, as the second test shows.
TMpegFrameHeaderInfo Format() {
  const std::string h = test_util::Cbr128().Bytes();
  return ParseMpegHeader(Bytes(h));
}

// Feeds the bytes in pieces of `piece` bytes.
TAudioSegment Count(const std::string& audio, size_t piece, bool keepCrc = false) {
  TAudioSegment segment;
  // The segment's byte count is the whole audio, junk included, and the seek table derives its
  // positions from it.
  segment.bytes = static_cast<int64_t>(audio.size());
  TFrameCounter counter(Format(), segment, true, keepCrc);
  // The last piece is cut short: 2,712 bytes in pieces of 1,000 are fed as 1,000, 1,000 and 712.
  for (size_t at = 0; at < audio.size(); at += piece)
    counter.Feed(Bytes(audio) + at, std::min(piece, audio.size() - at));
  counter.Finish();
  return segment;
}

TEST(FrameCounter, CountsFramesWhateverPiecesTheBytesComeIn) {
  // 128, 160 and 128 kbit/s frames of 417, 522 and 417 bytes.
  const std::string audio = test_util::MpegFrames(WithBitrate(9), 417, 3) +
                            test_util::MpegFrames(WithBitrate(10), 522, 2) +
                            test_util::MpegFrames(WithBitrate(9), 417, 1);
  // Pieces of 1, 3 and 4 bytes split frame headers across calls, 417 lines up with the first
  // frames, and 100000 feeds everything in one call.
  for (size_t piece : {1u, 3u, 4u, 417u, 1000u, 100000u}) {
    const TAudioSegment s = Count(audio, piece, true);
    EXPECT_EQ(s.frames, 6) << piece;
    EXPECT_FALSE(s.uniformBitrate) << piece;
    ASSERT_EQ(s.offsets.size(), 6u) << piece;
    EXPECT_EQ(s.FrameOffset(3), 3 * 417) << piece;
    // The offset of frame 5 is 1,251 + 1,044 = 2,295.
    EXPECT_EQ(s.FrameOffset(5), 3 * 417 + 2 * 522) << piece;
    EXPECT_TRUE(s.crcKnown);
    EXPECT_EQ(s.musicCrc, Crc16Update(0, Bytes(audio), audio.size())) << piece;
  }
}

TEST(FrameCounter, SkipsBytesBetweenFramesAndDropsACutLastFrame) {
  const std::string frames = test_util::MpegFrames(test_util::Cbr128(), 417, 4);
  const std::string junk(100, '\x11');
  FrameHeader mono = test_util::Cbr128();
  mono.channelMode = 3;  // another format: not counted
  const std::string audio = junk + frames.substr(0, 834) + test_util::MpegFrame(mono, 417) +
                            frames.substr(834) + frames.substr(0, 200);
  const TAudioSegment s = Count(audio, 64);
  EXPECT_EQ(s.frames, 4);
  EXPECT_TRUE(s.uniformBitrate);
  EXPECT_EQ(s.bitrate, 128);
  EXPECT_EQ(s.FrameOffset(0), 100);
  // 100 + 834 + 417 = 1,351, because the third counted frame lies behind the skipped mono frame.
  EXPECT_EQ(s.FrameOffset(2), 100 + 834 + 417);
}

TEST(SeekTable, EntriesPointAtTheFrameThatPlaysAtThatPercentage) {
  // 100 frames: the first 50 of 417 bytes, the rest of 1044.
  TAudioSegment first = Count(test_util::MpegFrames(WithBitrate(9), 417, 50), 4096);
  TAudioSegment second = Count(test_util::MpegFrames(WithBitrate(14), 1044, 50), 4096);
  const int64_t summary = 417;
  const int64_t total = summary + first.bytes + second.bytes;
  // Here total is 417 + 20,850 + 52,200 = 73,467. Entry 0 is 417 × 256 / 73,467 = 1, entry 50 is
  // 21,267 × 256 / 73,467 = 74, and entry 75 is 47,367 × 256 / 73,467 = 165.
  const auto toc = BuildSeekTable({first, second}, summary, total);
  EXPECT_EQ(toc[0], summary * 256 / total);
  EXPECT_EQ(toc[50], (summary + first.bytes) * 256 / total);
  EXPECT_EQ(toc[75], (summary + first.bytes + 25 * 1044) * 256 / total);
  for (size_t i = 1; i < kSeekTableSize; ++i) EXPECT_LE(toc[i - 1], toc[i]);
}

}  // namespace
