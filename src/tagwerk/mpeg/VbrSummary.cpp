#include "tagwerk/mpeg/VbrSummary.h"

#include <algorithm>
#include <cstring>

#include "tagwerk/mpeg/Crc16.h"

namespace tagwerk {

namespace {

// "Xing"/"Info" summary at offset d (behind the header and side info):
//   d + 0   4    "Xing" (bit rates vary) or "Info" (one bit rate)
//   d + 4   4    flags, big-endian: 1 frames, 2 bytes, 4 seek table, 8 quality
//   then, each only when its flag is set, in this order:
//           4    frames behind the summary frame, big-endian
//           4    bytes from the summary frame's first byte on, big-endian
//         100    seek table: entry i = 256 * (byte offset at i % of the
//                playing time) / bytes
//           4    quality, big-endian
constexpr uint32_t kFlagFrames = 0x01;
constexpr uint32_t kFlagBytes = 0x02;
constexpr uint32_t kFlagToc = 0x04;
constexpr uint32_t kFlagQuality = 0x08;
constexpr size_t kXingFieldsSize = 8 + 4 + 4 + kSeekTableSize + 4;
// A frame too short to hold the tag, the flags and a frame count carries
// no summary, whatever its flags say.
constexpr size_t kXingShortest = 8 + 4;

// LAME extension, directly behind the summary's fields (offsets from its start):
//    0   9   encoder version ("LAME3.100")
//    9   1   tag revision and VBR method
//   10  10   lowpass, peak, replay gains
//   20   1   bit rate
//   21   3   encoder delay (12 bits), end padding (12 bits)
//   24   4   misc, MP3 gain, preset and surround
//   28   4   music length: bytes from the summary frame's first byte on
//   32   2   music CRC: CRC-16 of the frames behind the summary frame
//   34   2   tag CRC: CRC-16 of the summary frame's bytes before this field
constexpr size_t kLameNameCheck = 4;  // leading bytes of the version that must be text
constexpr size_t kLameDelayPadding = 21;
constexpr size_t kLameMusicLength = 28;
constexpr size_t kLameMusicCrc = 32;
constexpr size_t kLameTagCrc = 34;

// "VBRI" summary, offsets from the frame's first byte:
//   36   4   "VBRI"
//   46   4   bytes, big-endian
//   50   4   frames, big-endian
constexpr size_t kVbriOffset = 36;
constexpr size_t kVbriBytes = 46;
constexpr size_t kVbriFrames = 50;

uint32_t Get32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Encoders name themselves in text ("LAME3.100", "Lavc60.3"). Checking that
// keeps a frame without an extension, whose zero bytes match their CRC field
// once in 65536 frames, from passing for one.
bool NamesAnEncoder(const uint8_t* extension) {
  return std::all_of(extension, extension + kLameNameCheck,
                     [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

void ReadLame(TVbrSummary& s, const uint8_t* frame, size_t length, size_t at) {
  if (length < at || length - at < kLameExtensionSize) return;
  const uint8_t* e = frame + at;
  if (!NamesAnEncoder(e)) return;
  const uint16_t stored = static_cast<uint16_t>((e[kLameTagCrc] << 8) | e[kLameTagCrc + 1]);
  if (Crc16Update(0, frame, at + kLameTagCrc) != stored) return;
  s.hasLame = true;
  std::memcpy(s.lame.data(), e, kLameExtensionSize);
  s.encoderDelay = (e[kLameDelayPadding] << 4) | (e[kLameDelayPadding + 1] >> 4);
  s.endPadding = ((e[kLameDelayPadding + 1] & 0x0F) << 8) | e[kLameDelayPadding + 2];
  s.musicLength = Get32(e + kLameMusicLength);
  s.musicCrc = static_cast<uint16_t>((e[kLameMusicCrc] << 8) | e[kLameMusicCrc + 1]);
}

}  // namespace

TVbrSummary ParseXingSummary(const TMpegFrameHeaderInfo& header, const uint8_t* frame,
                             size_t length) {
  TVbrSummary s;
  const size_t d = static_cast<size_t>(XingOffset(header));
  if (length < d || length - d < kXingShortest) return s;
  const uint8_t* x = frame + d;
  const bool xing = std::memcmp(x, "Xing", 4) == 0;
  if (!xing && std::memcmp(x, "Info", 4) != 0) return s;
  s.kind = xing ? TSummaryKind::Xing : TSummaryKind::Info;
  const uint32_t flags = Get32(x + 4);
  size_t at = d + 8;
  auto field = [&](uint32_t flag, size_t size) {
    if (!(flags & flag) || length - at < size) return false;
    at += size;
    return true;
  };
  if ((s.hasFrames = field(kFlagFrames, 4))) s.frames = Get32(frame + at - 4);
  if ((s.hasBytes = field(kFlagBytes, 4))) s.bytes = Get32(frame + at - 4);
  if ((s.hasToc = field(kFlagToc, kSeekTableSize)))
    std::memcpy(s.toc.data(), frame + at - kSeekTableSize, kSeekTableSize);
  if ((s.hasQuality = field(kFlagQuality, 4))) s.quality = Get32(frame + at - 4);
  ReadLame(s, frame, length, at);
  return s;
}

bool SetLameMusicCrc(const TMpegFrameHeaderInfo& header, uint8_t* frame, size_t length,
                     uint16_t musicCrc) {
  const TVbrSummary summary = ParseXingSummary(header, frame, length);
  if (!summary.hasLame) return false;
  // The extension lies behind the fields the flags announce.
  size_t at = static_cast<size_t>(XingOffset(header)) + 8;
  if (summary.hasFrames) at += 4;
  if (summary.hasBytes) at += 4;
  if (summary.hasToc) at += kSeekTableSize;
  if (summary.hasQuality) at += 4;
  uint8_t* e = frame + at;
  Put16(e + kLameMusicCrc, musicCrc);
  Put16(e + kLameTagCrc, Crc16Update(0, frame, at + kLameTagCrc));
  return true;
}

TVbrSummary ParseVbriSummary(const uint8_t* frame, size_t length) {
  TVbrSummary s;
  if (length >= kVbriFrames + 4 && std::memcmp(frame + kVbriOffset, "VBRI", 4) == 0) {
    s.kind = TSummaryKind::Vbri;
    s.bytes = Get32(frame + kVbriBytes);
    s.frames = Get32(frame + kVbriFrames);
  }
  return s;
}

TVbrSummary ParseVbrSummary(const TMpegFrameHeaderInfo& header, const uint8_t* frame,
                            size_t length) {
  TVbrSummary s = ParseXingSummary(header, frame, length);
  return s.Found() ? s : ParseVbriSummary(frame, length);
}

int32_t SummaryFrameNeeds(const TMpegFrameHeaderInfo& header, bool withLame) {
  return XingOffset(header) + static_cast<int32_t>(kXingFieldsSize) +
         (withLame ? static_cast<int32_t>(kLameExtensionSize) : 0);
}

std::string BuildSummaryFrame(const uint8_t* headerBytes, const TSummaryFrameContent& c) {
  uint8_t h[4] = {headerBytes[0], static_cast<uint8_t>(headerBytes[1] | 0x01), headerBytes[2],
                  headerBytes[3]};
  const TMpegFrameHeaderInfo header = ParseMpegHeader(h);
  if (!header.valid || header.frameLength < SummaryFrameNeeds(header, c.withLame)) return {};
  std::string bytes(static_cast<size_t>(header.frameLength), '\0');
  auto* f = reinterpret_cast<uint8_t*>(bytes.data());
  std::memcpy(f, h, 4);
  size_t at = static_cast<size_t>(XingOffset(header));
  std::memcpy(f + at, c.variable ? "Xing" : "Info", 4);
  Put32(f + at + 4, kFlagFrames | kFlagBytes | kFlagToc | kFlagQuality);
  Put32(f + at + 8, c.frames);
  Put32(f + at + 12, c.bytes);
  std::memcpy(f + at + 16, c.toc.data(), kSeekTableSize);
  Put32(f + at + 16 + kSeekTableSize, c.quality);
  at += kXingFieldsSize;
  if (c.withLame) {
    uint8_t* e = f + at;
    std::memcpy(e, c.lame.data(), kLameExtensionSize);
    const int32_t delay = c.encoderDelay & 0xFFF, padding = c.endPadding & 0xFFF;
    e[kLameDelayPadding] = static_cast<uint8_t>(delay >> 4);
    e[kLameDelayPadding + 1] = static_cast<uint8_t>(((delay & 0x0F) << 4) | (padding >> 8));
    e[kLameDelayPadding + 2] = static_cast<uint8_t>(padding);
    Put32(e + kLameMusicLength, c.bytes);
    Put16(e + kLameMusicCrc, c.musicCrc);
    Put16(e + kLameTagCrc, Crc16Update(0, f, at + kLameTagCrc));
  }
  return bytes;
}

}  // namespace tagwerk
