// The side information of an MPEG audio Layer III frame, as far as moving
// main data between frames needs it: where the frame's main data begins
// (main_data_begin, bytes back into the main data of earlier frames), how
// many bits it holds, and the window (block) type of every granule.
//
// Layout behind the 4 header bytes (and the 2 CRC bytes when the header's
// protection bit is 0):
//   field                    MPEG-1 bits        MPEG-2/2.5 bits
//   main_data_begin          9                  8
//   private bits             5 mono, 3 stereo   1 mono, 2 stereo
//   scfsi                    4 per channel      -
//   per granule (MPEG-1: 2, MPEG-2/2.5: 1) and channel:
//     part2_3_length         12                 12
//     big_values             9                  9
//     global_gain            8                  8
//     scalefac_compress      4                  9
//     window_switching_flag  1                  1
//       set:   block_type 2, mixed_block_flag 1, table_select 2x5,
//              subblock_gain 3x3
//       clear: table_select 3x5, region0_count 4, region1_count 3
//     preflag                1                  -
//     scalefac_scale         1                  1
//     count1table_select     1                  1
// Sizes: MPEG-1 17 bytes mono, 32 stereo; MPEG-2/2.5 9 mono, 17 stereo.
// The CRC-16 (polynomial 0x8005, start 0xFFFF, not reflected) covers
// header bytes 2 and 3 and the side information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace codec {

class TLayerIIISideInfo {
 public:
  // Reads the frame at `frame` (header included, `length` bytes). False
  // when it is no Layer III frame or too short for its side information.
  bool Parse(const uint8_t* frame, size_t length);

  int MainDataBegin() const { return mainDataBegin_; }
  // The bytes of main data the frame's granules use (rounded up).
  int MainDataBytes() const { return (mainDataBits_ + 7) / 8; }
  // Where the frame's own main data area begins, from its first byte.
  int MainDataOffset() const { return mainDataOffset_; }
  // The largest main_data_begin the format can express.
  int MaxMainDataBegin() const { return mpeg1_ ? 511 : 255; }
  // Window type of a granule (0 normal, 1 start, 2 short, 3 stop) for the
  // first or last granule of the frame, over all channels: the "worst".
  bool FirstGranuleOpensLong() const { return firstOpensLong_; }
  bool LastGranuleClosesLong() const { return lastClosesLong_; }

  // Sets main_data_begin in a frame's bytes and, when the frame has a
  // CRC, recomputes it.
  static void WriteMainDataBegin(std::string& frame, int mainDataBegin);
  static void UpdateCrc(std::string& frame);

 private:
  bool mpeg1_ = true;
  int mainDataBegin_ = 0;
  int mainDataBits_ = 0;
  int mainDataOffset_ = 0;
  bool firstOpensLong_ = true;
  bool lastClosesLong_ = true;
};

}  // namespace codec
