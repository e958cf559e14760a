#include "tagwerk/id3v2/ID3v2FrameHeader.h"

namespace tagwerk {

namespace {

constexpr uint8_t kV3Grouping = 0x20;
constexpr uint8_t kV4Grouping = 0x40;
constexpr uint8_t kV4Unsynchronised = 0x02;
constexpr uint8_t kV4DataLengthIndicator = 0x01;

}  // namespace

// Frame header behind the identifier (big-endian):
//   version 2: 0 size (3, 24-bit)
//   version 3: 0 size (4, 32-bit signed) | 4 status flags | 5 format flags
//   version 4: 0 size (4, 7 bits a byte, each byte taken whole: a set top
//              bit is not masked off) | 4 status flags | 5 format flags
// Format flags: version 3 bit 7 compression, 6 encryption, 5 grouping;
// version 4 bit 6 grouping, 3 compression, 2 encryption, 1 unsynchronised,
// 0 data length indicator.
TID3v2FrameHeaderFields DecodeID3v2FrameHeader(uint8_t major, const uint8_t* h) {
  TID3v2FrameHeaderFields f;
  if (major == 2) {
    f.size = (int64_t{h[0]} << 16) | (h[1] << 8) | h[2];
    return f;
  }
  f.statusFlags = h[4];
  f.formatFlags = h[5];
  if (major == 3) {
    f.size = static_cast<int32_t>((uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) |
                                  (uint32_t{h[2]} << 8) | h[3]);
    f.parsable = (f.formatFlags & kID3v23NotParsableBits) == 0;
    f.grouped = (f.formatFlags & kV3Grouping) != 0;
    return f;
  }
  f.size = (int64_t{h[0]} << 21) + (h[1] << 14) + (h[2] << 7) + h[3];
  if (major != 4) return f;  // a later version: no flag is known
  f.parsable = (f.formatFlags & kID3v24NotParsableBits) == 0;
  f.grouped = (f.formatFlags & kV4Grouping) != 0;
  f.dataLengthIndicator = (f.formatFlags & kV4DataLengthIndicator) != 0;
  f.unsynchronised = (f.formatFlags & kV4Unsynchronised) != 0;
  return f;
}

void EncodeID3v2FrameSize(uint8_t major, uint32_t n, uint8_t* s) {
  if (major == 2) {
    s[0] = static_cast<uint8_t>(n >> 16);
    s[1] = static_cast<uint8_t>(n >> 8);
    s[2] = static_cast<uint8_t>(n);
  } else if (major == 3) {
    s[0] = static_cast<uint8_t>(n >> 24);
    s[1] = static_cast<uint8_t>(n >> 16);
    s[2] = static_cast<uint8_t>(n >> 8);
    s[3] = static_cast<uint8_t>(n);
  } else {
    s[0] = static_cast<uint8_t>(n >> 21);
    s[1] = static_cast<uint8_t>((n >> 14) & 0x7F);
    s[2] = static_cast<uint8_t>((n >> 7) & 0x7F);
    s[3] = static_cast<uint8_t>(n & 0x7F);
  }
}

}  // namespace tagwerk
