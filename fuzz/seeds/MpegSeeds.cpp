/*
 * Builds seeds for three MPEG targets. MpegInfoFuzz inputs start with a two-byte scan position
 * ahead of the stream. MP3FileFuzz and SummaryFrameFuzz inputs are whole files as they stand. The
 * header helpers set only the fields that differ from a FrameHeader as it is constructed. The
 * frame length passed beside each header lets MpegFrames place each frame where the previous one
 * ends.
 */
#include <algorithm>
#include <cstdint>

#include "Seeds.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "test_util/MpegFrames.h"

using namespace tagwerk;

namespace seeds {

namespace {

using test_util::FrameHeader;

constexpr int kSingleChannel = 3;

// The first two bytes of an input are the second scan's start position.
std::string StartAt(uint16_t start) {
  // Big-endian, high byte first: 40 becomes the bytes 0x00 0x28.
  return {static_cast<char>(start >> 8), static_cast<char>(start & 0xFF)};
}

TSeed Mpeg(const std::string& name, uint16_t start, const std::string& stream) {
  return {"MpegInfoFuzz", name, StartAt(start) + stream};
}

// MPEG-2 layer III frames hold 72 × bitrate / sample rate bytes: 72 × 32000 / 22050 = 104.49,
// which is cut to 104.
FrameHeader Mpeg2Layer3Mono() {
  FrameHeader h;
  h.versionBits = 2;
  h.bitrateIndex = 4;  // 32 kbit/s
  h.channelMode = kSingleChannel;
  return h;  // 22050 Hz: 104 bytes a frame
}

FrameHeader Mpeg1Layer1() {
  FrameHeader h;
  h.layerBits = 3;
  h.bitrateIndex = 1;  // 32 kbit/s
  h.crc = true;
  return h;  // 44100 Hz: 32 bytes a frame
}

FrameHeader Mpeg25Layer2() {
  FrameHeader h;
  h.versionBits = 0;
  h.layerBits = 2;
  h.bitrateIndex = 1;  // 8 kbit/s
  h.samplerateIndex = 2;
  h.channelMode = kSingleChannel;
  return h;  // 8000 Hz: 72 bytes a frame
}

// A "Xing" summary frame with a LAME extension whose CRC is right.
std::string XingWithLame() {
  // Fields not set here keep the defaults of TSummaryFrameContent, and so does the rest of lame
  // after the nine version characters.
  TSummaryFrameContent content;
  content.variable = true;
  content.frames = 10;
  content.bytes = 4587;
  content.withLame = true;
  const std::string version = "LAME3.100";
  // Copies the nine characters into the front of the lame field.
  std::copy(version.begin(), version.end(), content.lame.begin());
  content.encoderDelay = 576;
  content.endPadding = 1000;
  // The summary frame is built on the header bytes of Cbr128, as SummaryFrameFuzz builds it on the
  // input's own first four bytes.
  const std::string header = test_util::Cbr128().Bytes();
  return BuildSummaryFrame(reinterpret_cast<const uint8_t*>(header.data()), content);
}

}  // namespace

std::vector<TSeed> MpegSeeds() {
  using namespace test_util;
  // One whole frame, used below both as the carrier of a summary and as the audio that follows it.
  const std::string cbr = MpegFrame(Cbr128(), kCbr128Length);
  // SummaryFrameFuzz reads each of its seeds twice, once as a first frame and once as a file end.
  // ape_footer is 40 filler bytes followed by a 32-byte block (8 + 16 + 8). lyrics3 is 20 filler
  // bytes followed by a Lyrics3 block. false_sync puts three stray bytes before the first real
  // frame.
  return {
      Mpeg("cbr", 0, MpegFrames(Cbr128(), kCbr128Length, 3)),
      Mpeg("id3v2_then_cbr", 40, ID3v2TitleTag("x", 20) + MpegFrames(Cbr128(), kCbr128Length, 3)),
      Mpeg("xing", 2, WithXing(cbr, 36, "Xing", 1000) + cbr),
      Mpeg("info_no_count", 2, WithXing(cbr, 36, "Info", std::nullopt) + cbr + cbr + cbr),
      Mpeg("vbri", 7, "junk!" + WithVbri(cbr, 500)),
      Mpeg("mpeg2_mono", 0, MpegFrames(Mpeg2Layer3Mono(), 104, 3)),
      Mpeg("layer1_crc", 0, MpegFrames(Mpeg1Layer1(), 32, 3)),
      Mpeg("mpeg25_layer2", 0, MpegFrames(Mpeg25Layer2(), 72, 3)),
      Mpeg("false_sync", 0, std::string("\xFF\xFB\x90", 3) + MpegFrames(Cbr128(), kCbr128Length, 3)),
      {"MP3FileFuzz", "both_tags",
       ID3v2TitleTag("Title", 40) + MpegFrames(Cbr128(), kCbr128Length, 3) + ID3v1Tag("Title")},
      {"MP3FileFuzz", "xing_no_tags", WithXing(cbr, 36, "Xing", 1000) + cbr},
      {"MP3FileFuzz", "id3v2_cut_short", ID3v2Tag("TIT2", 5000)},
      {"SummaryFrameFuzz", "info_counts", SummaryFrame(Cbr128(), kCbr128Length, "Info", 10, 4587)},
      {"SummaryFrameFuzz", "xing_lame", XingWithLame()},
      {"SummaryFrameFuzz", "mono_mpeg2_xing", SummaryFrame(Mpeg2Layer3Mono(), 104, "Xing", 3, 416, 13)},
      {"SummaryFrameFuzz", "ape_footer", std::string(40, '\x55') + "APETAGEX" +
                                              std::string("\xD0\x07\0\0\x20\0\0\0\0\0\0\0\0\0\0\0", 16) +
                                              std::string(8, '\0')},
      {"SummaryFrameFuzz", "lyrics3", std::string(20, '\x55') + "LYRICSBEGININD00002" + "10" +
                                          "000021LYRICS200"},
  };
}

}  // namespace seeds
