#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace tagwerk {

namespace {

using mpeg_tables::kSamplerates;
using mpeg_tables::Layer2ModeAllowed;

}  // namespace

// MPEG audio frame header, 4 bytes b0..b3 (bit 7 most significant), as
// ISO/IEC 11172-3 and 13818-3 define it:
//   b0 all, b1 7..5  frame sync, all ones
//   b1 4..3          version: 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1
//   b1 2..1          layer: 00 reserved, 01 III, 10 II, 11 I
//   b1 0             protection: 0 = a CRC follows
//   b2 7..4          bit rate index (15 invalid, 0 free format)
//   b2 3..2          sample rate index (3 invalid)
//   b2 1             padding
//   b2 0             private, ignored
//   b3 7..6          channel mode
//   b3 5..4          mode extension
//   b3 3             copyright
//   b3 2             original
//   b3 1..0          emphasis
TMpegFrameHeaderInfo ParseMpegHeader(const uint8_t* b) {
  TMpegFrameHeaderInfo h;
  if (!LooksLikeMpegSync(b)) return h;
  const mpeg_tables::TVersionAndLayer v = mpeg_tables::DecodeVersionAndLayer(b[1]);
  h.version = v.version;
  h.layer = v.layer;
  h.protection = v.protection;
  if (h.layer == 0) return h;
  h.bitrateIndex = b[2] >> 4;
  if (h.bitrateIndex == 15) return h;
  h.bitrate = mpeg_tables::Bitrate(h.version, h.layer, h.bitrateIndex);
  const int samplerateIndex = (b[2] >> 2) & 0x03;
  if (samplerateIndex == 3) return h;
  h.samplerate = kSamplerates[h.version - 1][samplerateIndex];
  h.padding = (b[2] & 0x02) != 0;
  h.channelmode = static_cast<uint8_t>(b[3] >> 6);
  h.extension = static_cast<uint8_t>((b[3] >> 4) & 0x03);
  h.copyright = (b[3] & 0x08) != 0;
  h.original = (b[3] & 0x04) != 0;
  h.emphasis = static_cast<uint8_t>(b[3] & 0x03);
  if (h.layer == 2 && !Layer2ModeAllowed(h.version, h.bitrate, h.channelmode)) return h;
  h.frameLength = mpeg_tables::FrameLength(h.version, h.layer, h.bitrate, h.samplerate, h.padding);
  h.valid = h.frameLength >= kMpegHeaderSize;
  return h;
}

int32_t MpegFrameLengthFor(const TMpegFrameHeaderInfo& header, int32_t bitrateIndex) {
  const int32_t bitrate = mpeg_tables::Bitrate(header.version, header.layer, bitrateIndex);
  if (bitrate == 0) return 0;
  if (header.layer == 2 && !Layer2ModeAllowed(header.version, bitrate, header.channelmode)) return 0;
  return mpeg_tables::FrameLength(header.version, header.layer, bitrate, header.samplerate, false);
}

bool SameMpegFormat(const TMpegFrameHeaderInfo& a, const TMpegFrameHeaderInfo& b) {
  return a.version == b.version && a.layer == b.layer && a.samplerate == b.samplerate &&
         a.Mono() == b.Mono();
}

std::u16string DescribeMpegFormat(const TMpegFrameHeaderInfo& header) {
  std::u16string text = header.version == 1 ? u"MPEG-1" : header.version == 2 ? u"MPEG-2" : u"MPEG-2.5";
  text += header.layer == 1 ? u" Layer I, " : header.layer == 2 ? u" Layer II, " : u" Layer III, ";
  for (char c : std::to_string(header.samplerate)) text += static_cast<char16_t>(c);
  text += header.Mono() ? u" Hz, Mono" : u" Hz, Stereo";
  return text;
}

int32_t XingOffset(const TMpegFrameHeaderInfo& header) {
  return mpeg_tables::XingOffset(header.version, header.channelmode);
}

}  // namespace tagwerk
