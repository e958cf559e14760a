/*
 * Builds MPEG summary frames with BuildSummaryFrame behind a real frame header and reads them back
 * with ParseVbrSummary, which takes the header ParseMpegHeader gets from the same bytes. The
 * helpers below turn a test string into those arguments. A LAME extension is accepted only when
 * its tag CRC matches and its bytes are not all zero.
 */
#include "tagwerk/mpeg/VbrSummary.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/mpeg/Crc16.h"
#include "test_util/MpegFrames.h"

using namespace tagwerk;

namespace {

using test_util::FrameHeader;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TMpegFrameHeaderInfo HeaderOf(const std::string& frame) { return ParseMpegHeader(Bytes(frame)); }

// Reads the summary the way a caller would: the header comes from the frame's own first bytes,
// then the whole frame with its length.
TVbrSummary Parse(const std::string& frame) {
  return ParseVbrSummary(HeaderOf(frame), Bytes(frame), frame.size());
}

// Every field gets a distinct non-zero value, so a field read from the wrong place shows up.
// toc[i] is i*2, so toc[50] reads back as 100.
TSummaryFrameContent Content(bool withLame) {
  TSummaryFrameContent c;
  c.variable = true;
  c.frames = 12345;
  c.bytes = 4567890;
  for (size_t i = 0; i < kSeekTableSize; ++i) c.toc[i] = static_cast<uint8_t>(i * 2);
  c.quality = 57;
  c.withLame = withLame;
  const std::string version = "LAME3.100";
  std::copy(version.begin(), version.end(), c.lame.begin());
  c.encoderDelay = 576;
  c.endPadding = 1234;
  c.musicCrc = 0xBEEF;
  return c;
}

TEST(VbrSummary, ABuiltFrameReadsBackWithEveryField) {
  const std::string header = test_util::Cbr128().Bytes();
  const std::string frame = BuildSummaryFrame(Bytes(header), Content(true));
  ASSERT_EQ(frame.size(), 417u);
  EXPECT_EQ(frame.substr(36, 4), "Xing");
  const TVbrSummary s = Parse(frame);
  EXPECT_EQ(s.kind, TSummaryKind::Xing);
  EXPECT_TRUE(s.hasFrames && s.hasBytes && s.hasToc && s.hasQuality);
  EXPECT_EQ(s.frames, 12345u);
  EXPECT_EQ(s.bytes, 4567890u);
  EXPECT_EQ(s.toc[50], 100);
  EXPECT_EQ(s.quality, 57u);
  ASSERT_TRUE(s.hasLame);
  EXPECT_EQ(s.encoderDelay, 576);
  EXPECT_EQ(s.endPadding, 1234);
  EXPECT_EQ(s.musicLength, 4567890u);
  EXPECT_EQ(s.musicCrc, 0xBEEF);
  // The tag CRC covers the frame up to the CRC field itself.
  const size_t crcAt = 36 + 120 + 34;
  EXPECT_EQ(Crc16Update(0, Bytes(frame), crcAt),
            (static_cast<uint8_t>(frame[crcAt]) << 8) | static_cast<uint8_t>(frame[crcAt + 1]));
}

TEST(VbrSummary, ALameExtensionWithAWrongCrcIsNotTrusted) {
  const std::string header = test_util::Cbr128().Bytes();
  std::string frame = BuildSummaryFrame(Bytes(header), Content(true));
  frame[36 + 120 + 21] ^= 0x10;  // the encoder delay changed behind the CRC's back
  const TVbrSummary s = Parse(frame);
  // The Xing part is still read; only the extension is dropped.
  EXPECT_EQ(s.kind, TSummaryKind::Xing);
  EXPECT_FALSE(s.hasLame);
}

// A summary frame without an extension has zero bytes where one would stand;
// one in 65536 such frames has a tag CRC field (0) that matches. Its quality
// field is chosen here to make it so.
TEST(VbrSummary, ZeroBytesWhoseCrcHappensToMatchAreNoLameExtension) {
  const std::string header = test_util::Cbr128().Bytes();
  const size_t crcAt = 36 + 120 + 34;
  TSummaryFrameContent content = Content(false);
  std::string frame;
  // Tries quality values one by one until the CRC over the first 190 bytes is 0, the value in the
  // zeroed CRC field. By the odds stated above, a hit comes after about 65536 tries, well within
  // the bound of 2^20.
  for (content.quality = 0; content.quality < (1u << 20); ++content.quality) {
    frame = BuildSummaryFrame(Bytes(header), content);
    if (Crc16Update(0, Bytes(frame), crcAt) == 0) break;
  }
  ASSERT_EQ(Crc16Update(0, Bytes(frame), crcAt), 0);
  // The 36 bytes where an extension would stand are all zero, so a CRC match alone must not make
  // one.
  EXPECT_EQ(frame.substr(36 + 120, 36), std::string(36, '\0'));
  EXPECT_FALSE(Parse(frame).hasLame);
}

TEST(VbrSummary, InfoSitsBehindTheShorterSideInformationOfMonoMpeg2) {
  FrameHeader h;
  h.versionBits = 2;
  h.bitrateIndex = 8;  // 64 kbit/s at 22050 Hz: 208 bytes
  h.channelMode = 3;
  const std::string header = h.Bytes();
  TSummaryFrameContent c = Content(true);
  c.variable = false;
  const std::string frame = BuildSummaryFrame(Bytes(header), c);
  ASSERT_EQ(frame.size(), 208u);
  EXPECT_EQ(frame.substr(13, 4), "Info");
  const TVbrSummary s = Parse(frame);
  EXPECT_EQ(s.kind, TSummaryKind::Info);
  EXPECT_TRUE(s.hasLame);
  EXPECT_EQ(s.frames, 12345u);
}

TEST(VbrSummary, NothingIsBuiltIntoAFrameTooSmall) {
  FrameHeader h;
  h.versionBits = 2;
  h.bitrateIndex = 1;  // 8 kbit/s at 22050 Hz: 26 bytes
  const std::string header = h.Bytes();
  // A 26-byte frame cannot hold the tag, so the builder returns an empty string rather than a
  // cut-short frame.
  EXPECT_EQ(BuildSummaryFrame(Bytes(header), Content(false)), "");
}

TEST(VbrSummary, RecognisesVbriAndXingWithoutCounts) {
  const std::string plain = test_util::MpegFrame(test_util::Cbr128(), test_util::kCbr128Length);
  const TVbrSummary vbri = Parse(test_util::WithVbri(plain, 99));
  EXPECT_EQ(vbri.kind, TSummaryKind::Vbri);
  EXPECT_EQ(vbri.frames, 99u);
  // std::nullopt leaves out the frame count, so the kind is still found but hasFrames stays false.
  const TVbrSummary noCount = Parse(test_util::WithXing(plain, 36, "Xing", std::nullopt));
  EXPECT_EQ(noCount.kind, TSummaryKind::Xing);
  EXPECT_FALSE(noCount.hasFrames);
  EXPECT_FALSE(Parse(plain).Found());
}

}  // namespace
