// The numbers of the MPEG audio frame header that every reader of frames
// needs: bit rates, sample rates, the Layer II mode rule and where a
// "Xing"/"Info" summary sits in the first frame.
#pragma once

#include <cstdint>

namespace tagwerk {

namespace mpeg_tables {

// Bit rates in kbit/s by bit rate index 0..14 (0 = free format).
inline constexpr int32_t kBitratesMpeg1Layer1[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                                     256, 288, 320, 352, 384, 416, 448};
inline constexpr int32_t kBitratesMpeg1Layer2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                                     128, 160, 192, 224, 256, 320, 384};
inline constexpr int32_t kBitratesMpeg1Layer3[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                                     112, 128, 160, 192, 224, 256, 320};
inline constexpr int32_t kBitratesMpeg2Layer1[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                                     128, 144, 160, 176, 192, 224, 256};
inline constexpr int32_t kBitratesMpeg2Layer23[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                                      64, 80, 96, 112, 128, 144, 160};

// Sample rates in Hz by version (1, 2, 3 = 2.5) and sample rate index 0..2.
inline constexpr int32_t kSamplerates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

inline constexpr int32_t kSingleChannel = 3;

// Offsets of the "Xing"/"Info" tag inside the first frame: behind the
// header and the side information, which is shorter for one channel.
inline constexpr int32_t kXingOffsetMpeg1 = 36;
inline constexpr int32_t kXingOffsetMpeg1Mono = 21;
inline constexpr int32_t kXingOffsetMpeg2 = 21;
inline constexpr int32_t kXingOffsetMpeg2Mono = 13;

// The second header byte behind the 11 sync bits:
//   bits 4..3  version: 11 = MPEG-1, 10 = MPEG-2, 00 = MPEG-2.5, 01 reserved
//   bits 2..1  layer:   11 = I, 10 = II, 01 = III, 00 reserved
//   bit  0     0 = a CRC follows the header
struct TVersionAndLayer {
  int32_t version = 0;  // 1, 2 or 3 (= 2.5); 0 when reserved
  int32_t layer = 0;    // 1..3; 0 when reserved
  bool protection = false;
};
constexpr TVersionAndLayer DecodeVersionAndLayer(uint8_t byte1) {
  TVersionAndLayer v;
  const int32_t versionBits = (byte1 >> 3) & 0x03;
  if (versionBits == 0x01) return v;
  v.version = versionBits == 0x03 ? 1 : versionBits == 0x02 ? 2 : 3;
  const int32_t layerBits = (byte1 >> 1) & 0x03;
  if (layerBits == 0) return v;
  v.layer = 4 - layerBits;
  v.protection = (byte1 & 0x01) == 0;
  return v;
}

// version 1, 2 or 3 (= 2.5), layer 1..3; 0 for an index outside 0..14.
constexpr int32_t Bitrate(int32_t version, int32_t layer, int32_t index) {
  if (index < 0 || index > 14) return 0;
  if (version == 1) {
    if (layer == 1) return kBitratesMpeg1Layer1[index];
    if (layer == 2) return kBitratesMpeg1Layer2[index];
    return kBitratesMpeg1Layer3[index];
  }
  if (layer == 1) return kBitratesMpeg2Layer1[index];
  return kBitratesMpeg2Layer23[index];
}

// Layer II allows only some bit rate / channel mode pairs.
constexpr bool Layer2ModeAllowed(int32_t bitrate, int32_t channelmode) {
  const bool single = channelmode == kSingleChannel;
  switch (bitrate) {
    case 32: case 48: case 56: case 80: return single;
    case 224: case 256: case 320: case 384: return !single;
    default: return true;
  }
}

constexpr int32_t XingOffset(int32_t version, int32_t channelmode) {
  const bool single = channelmode == kSingleChannel;
  if (version == 1) return single ? kXingOffsetMpeg1Mono : kXingOffsetMpeg1;
  return single ? kXingOffsetMpeg2Mono : kXingOffsetMpeg2;
}

}  // namespace mpeg_tables

}  // namespace tagwerk
