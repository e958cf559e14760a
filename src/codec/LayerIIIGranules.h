// The global_gain fields of a Layer III frame's side information: read,
// changed by whole steps (each step is 2^(1/4) in amplitude, 1.5 dB), and
// the frame's CRC-16 made right again when the frame carries one. Nothing
// else of the frame changes, so a change by -n undoes one by +n exactly.
//
// Side information, behind the header (4 bytes) and the CRC (2 bytes when
// the protection bit is 0), bit offsets from its first bit:
//   MPEG-1 (2 granules):    main_data_begin 9, private bits 5 (mono) / 3,
//                           scfsi 4 per channel, then for each granule and
//                           channel 59 bits: part2_3_length 12,
//                           big_values 9, global_gain 8, the rest 30.
//                           17 bytes mono, 32 bytes stereo.
//   MPEG-2/2.5 (1 granule): main_data_begin 8, private bits 1 (mono) / 2,
//                           then for each channel 63 bits: part2_3_length 12,
//                           big_values 9, global_gain 8, the rest 34.
//                           9 bytes mono, 17 bytes stereo.
// The CRC (polynomial 0x8005, start 0xFFFF, most significant bit first)
// covers the header's last two bytes and the side information.
#pragma once

#include <cstdint>

#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace codec {

class TLayerIIIGranules {
 public:
  // frame: a whole frame of `header`'s size. Valid() is false for another
  // layer or a frame too short for its side information.
  TLayerIIIGranules(uint8_t* frame, int32_t size, const tagwerk::TMpegFrameHeaderInfo& header);

  bool Valid() const { return count_ > 0; }
  int Count() const { return count_; }  // granules times channels
  int GlobalGain(int index) const;
  // The lowest and highest global_gain of the frame.
  int LowestGain() const;
  int HighestGain() const;

  // Adds `steps` to every global_gain (the caller keeps them in 0..255)
  // and recomputes the CRC of a protected frame.
  void ChangeGain(int steps);

  // The CRC the frame should carry; and whether it carries one.
  uint16_t ComputedCrc() const;
  bool Protected() const { return protected_; }

 private:
  int GainBit(int index) const;  // bit offset of a global_gain from the frame's first byte

  uint8_t* frame_;
  bool protected_ = false;
  int sideInfoBytes_ = 0;
  int firstGainBit_ = 0;   // from the side information's first bit
  int gainDistance_ = 0;   // bits from one granule's field to the next
  int count_ = 0;
};

}  // namespace codec
