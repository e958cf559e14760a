// One MPEG audio frame header, decoded on its own: what every reader of
// frames needs to walk from frame to frame, to describe a stream, to tell
// whether two streams share a format, and to build a frame of its own.
// This is the only decoder of frame headers and frame lengths.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <string>

#include "tagwerk/mpeg/MpegTables.h"

namespace tagwerk {

// The longest frame a valid header describes (MPEG-2.5 Layer II,
// 160 kbit/s, 8000 Hz, padded).
inline constexpr int32_t kLongestMpegFrame = mpeg_tables::LongestFrameLength();
inline constexpr int32_t kMpegHeaderSize = 4;

struct TMpegFrameHeaderInfo {
  int32_t version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
  int32_t layer = 0;    // 1, 2 or 3
  bool protection = false;  // a CRC follows the header
  int32_t bitrateIndex = 0;
  int32_t bitrate = 0;  // kbit/s, 0 for free format
  int32_t samplerate = 0;
  bool padding = false;
  uint8_t channelmode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  uint8_t extension = 0;    // mode extension
  bool copyright = false;
  bool original = false;
  uint8_t emphasis = 0;
  int32_t frameLength = 0;  // bytes, header included
  bool valid = false;

  bool Mono() const { return channelmode == mpeg_tables::kSingleChannel; }
  int32_t SamplesPerFrame() const { return mpeg_tables::SamplesPerFrame(version, layer); }
};

// True when the two bytes can begin a frame header (the 11 sync bits).
inline bool LooksLikeMpegSync(const uint8_t* bytes) { return bytes[0] == 0xFF && bytes[1] >= 0xE0; }

// Decodes four header bytes. Free-format frames and reserved values are
// not valid: their length cannot be known from the header. The fields
// decoded before a test failed keep their values.
TMpegFrameHeaderInfo ParseMpegHeader(const uint8_t* bytes);

// Frame length in bytes for a header's fields and another bit rate index,
// without padding; 0 when that index is not allowed there.
int32_t MpegFrameLengthFor(const TMpegFrameHeaderInfo& header, int32_t bitrateIndex);

// Streams that may share one file: same version, layer and sample rate,
// and both mono or both with two channels.
bool SameMpegFormat(const TMpegFrameHeaderInfo& a, const TMpegFrameHeaderInfo& b);

// "MPEG-2 Layer III, 22050 Hz, Mono".
std::u16string DescribeMpegFormat(const TMpegFrameHeaderInfo& header);

// Offset of a "Xing"/"Info" summary inside the first frame (behind the
// header and the side information).
int32_t XingOffset(const TMpegFrameHeaderInfo& header);

}  // namespace tagwerk
