/*
 * Reads and rewrites one Layer III frame's global_gain fields in place. The constructor works out
 * from the header where the fields lie, GainBit gives a field's bit offset, and reads and writes
 * go through a two-byte window. ChangeGain then recomputes a protected frame's CRC.
 */
#include "codec/LayerIIIGranules.h"

#include <algorithm>

namespace codec {
namespace {

constexpr int kHeaderBytes = 4;
constexpr int kCrcBytes = 2;
constexpr int kGainOffsetInGranule = 12 + 9;  // behind part2_3_length and big_values

uint16_t CrcStep(uint16_t crc, uint8_t byte, int bits) {
  // Feeds the top `bits` bits of `byte`, most significant first; the polynomial is applied when
  // the CRC's top bit and the data bit differ.
  for (int i = 7; i >= 8 - bits; --i) {
    const bool top = ((crc >> 15) ^ (byte >> i)) & 1;
    crc = static_cast<uint16_t>(crc << 1);
    if (top) crc ^= 0x8005;
  }
  return crc;
}

}  // namespace

TLayerIIIGranules::TLayerIIIGranules(uint8_t* frame, int32_t size,
                                     const tagwerk::TMpegFrameHeaderInfo& header)
    : frame_(frame), protected_(header.protection) {
  if (header.layer != 3) return;
  const bool mono = header.Mono();
  const int channels = mono ? 1 : 2;
  int granules = 0;
  if (header.version == 1) {
    granules = 2;
    sideInfoBytes_ = mono ? 17 : 32;
    // MPEG-1 stereo: 9 + 3 + 8 + 21 = 41 bits; mono: 9 + 5 + 4 + 21 = 39.
    firstGainBit_ = 9 + (mono ? 5 : 3) + 4 * channels + kGainOffsetInGranule;
    gainDistance_ = 59;
  } else {
    granules = 1;
    sideInfoBytes_ = mono ? 9 : 17;
    firstGainBit_ = 8 + (mono ? 1 : 2) + kGainOffsetInGranule;
    gainDistance_ = 63;
  }
  // Too short: count_ stays 0, so Valid() is false and every loop below does nothing.
  if (size < kHeaderBytes + (protected_ ? kCrcBytes : 0) + sideInfoBytes_) return;
  count_ = granules * channels;
}

int TLayerIIIGranules::GainBit(int index) const {
  // Example: MPEG-1 stereo with CRC, index 1 gives 48 + 41 + 59 = bit 148, that is byte 18 with 4
  // bits to skip.
  return (kHeaderBytes + (protected_ ? kCrcBytes : 0)) * 8 + firstGainBit_ + index * gainDistance_;
}

int TLayerIIIGranules::GlobalGain(int index) const {
  const int bit = GainBit(index);
  const int byte = bit / 8, shift = bit % 8;
  const unsigned both = (static_cast<unsigned>(frame_[byte]) << 8) | frame_[byte + 1];
  // With bit % 8 = 4 the field is bits 11..4 of the 16-bit window; with 0 it is the first byte
  // alone.
  return static_cast<int>((both >> (8 - shift)) & 0xFF);
}

int TLayerIIIGranules::LowestGain() const {
  int lowest = 255;
  for (int i = 0; i < count_; ++i) lowest = std::min(lowest, GlobalGain(i));
  return lowest;
}

int TLayerIIIGranules::HighestGain() const {
  int highest = 0;
  for (int i = 0; i < count_; ++i) highest = std::max(highest, GlobalGain(i));
  return highest;
}

void TLayerIIIGranules::ChangeGain(int steps) {
  if (steps == 0) return;
  for (int i = 0; i < count_; ++i) {
    const unsigned gain = static_cast<unsigned>(std::clamp(GlobalGain(i) + steps, 0, 255));
    const int bit = GainBit(i);
    const int byte = bit / 8, shift = 8 - bit % 8;
    unsigned both = (static_cast<unsigned>(frame_[byte]) << 8) | frame_[byte + 1];
    // The mask clears only the field's eight bits: bit % 8 = 4 gives shift 4 and mask 0x0FF0, so
    // the neighbouring fields' bits are kept.
    both = (both & ~(0xFFu << shift)) | (gain << shift);
    frame_[byte] = static_cast<uint8_t>(both >> 8);
    frame_[byte + 1] = static_cast<uint8_t>(both);
  }
  // The CRC covers the side information, so it is computed after every field is written and stored
  // high byte first behind the header.
  if (protected_) {
    const uint16_t crc = ComputedCrc();
    frame_[kHeaderBytes] = static_cast<uint8_t>(crc >> 8);
    frame_[kHeaderBytes + 1] = static_cast<uint8_t>(crc);
  }
}

uint16_t TLayerIIIGranules::ComputedCrc() const {
  uint16_t crc = 0xFFFF;
  crc = CrcStep(crc, frame_[2], 8);
  crc = CrcStep(crc, frame_[3], 8);
  const uint8_t* side = frame_ + kHeaderBytes + kCrcBytes;
  for (int i = 0; i < sideInfoBytes_; ++i) crc = CrcStep(crc, side[i], 8);
  return crc;
}

}  // namespace codec
