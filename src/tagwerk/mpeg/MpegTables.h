// The numbers of the MPEG audio frame header that every reader of frames
// needs: bit rates, sample rates, the Layer II mode rule and where a
// "Xing"/"Info" summary sits in the first frame.
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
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

// MPEG-1 Layer II allows only some bit rate / channel mode pairs; the
// lower sampling frequencies of MPEG-2 (and 2.5) allow every pair.
constexpr bool Layer2ModeAllowed(int32_t version, int32_t bitrate, int32_t channelmode) {
  if (version != 1) return true;
  const bool single = channelmode == kSingleChannel;
  switch (bitrate) {
    case 32: case 48: case 56: case 80: return single;
    case 224: case 256: case 320: case 384: return !single;
    default: return true;
  }
}

// Samples one frame holds: Layer I 384, Layer II 1152 in every version,
// Layer III 1152 for MPEG-1 and 576 for the lower sampling frequencies.
constexpr int32_t SamplesPerFrame(int32_t version, int32_t layer) {
  if (layer == 1) return 384;
  if (layer == 2 || version == 1) return 1152;
  return 576;
}

// Frame length in bytes, header included: bit rate (kbit/s) times the
// frame's playing time, in 4-byte slots for Layer I and bytes otherwise,
// plus one slot of padding. 0 for free format (bit rate 0), whose length
// the header does not tell.
constexpr int32_t FrameLength(int32_t version, int32_t layer, int32_t bitrate, int32_t samplerate,
                              bool padding) {
  if (samplerate <= 0 || bitrate <= 0) return 0;
  const int32_t pad = padding ? 1 : 0;
  const int32_t bytesPerKbit = SamplesPerFrame(version, layer) / 8 * 1000;
  if (layer == 1) return (bytesPerKbit / 4 * bitrate / samplerate + pad) * 4;
  return bytesPerKbit * bitrate / samplerate + pad;
}

// The longest frame any valid header describes.
constexpr int32_t LongestFrameLength() {
  int32_t longest = 0;
  for (int32_t version = 1; version <= 3; ++version)
    for (int32_t layer = 1; layer <= 3; ++layer)
      for (int32_t index = 1; index <= 14; ++index)
        for (int32_t rate = 0; rate < 3; ++rate) {
          const int32_t length =
              FrameLength(version, layer, Bitrate(version, layer, index), kSamplerates[version - 1][rate], true);
          if (length > longest) longest = length;
        }
  return longest;
}

constexpr int32_t XingOffset(int32_t version, int32_t channelmode) {
  const bool single = channelmode == kSingleChannel;
  if (version == 1) return single ? kXingOffsetMpeg1Mono : kXingOffsetMpeg1;
  return single ? kXingOffsetMpeg2Mono : kXingOffsetMpeg2;
}

}  // namespace mpeg_tables

}  // namespace tagwerk
