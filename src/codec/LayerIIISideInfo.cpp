/*
 * Parses a Layer III frame's side information with a most-significant-bit-first reader. It keeps
 * main_data_begin, the summed part2_3_length bits, and whether the first and last granules meet
 * long windows. The static writers patch main_data_begin in a frame's bytes and recompute its CRC.
 */
#include "codec/LayerIIISideInfo.h"

namespace codec {

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kCrcBytes = 2;

class TBitReader {
 public:
  TBitReader(const uint8_t* data, size_t bytes) : data_(data), bits_(bytes * 8) {}
  int Read(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      // Past the end a read yields zero bits rather than reading beyond `bytes`.
      const int bit = at_ < bits_ ? (data_[at_ / 8] >> (7 - at_ % 8)) & 1 : 0;
      value = (value << 1) | bit;
    }
    return value;
  }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t at_ = 0;
};

// Version bits 11 mean MPEG-1, channel mode 11 means mono, and protection bit 0 means a CRC
// follows the header.
bool IsMpeg1(const uint8_t* header) { return ((header[1] >> 3) & 3) == 3; }
bool IsMono(const uint8_t* header) { return (header[3] >> 6) == 3; }
bool HasCrc(const uint8_t* header) { return (header[1] & 1) == 0; }

int SideInfoBytes(bool mpeg1, bool mono) {
  if (mpeg1) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

int SideInfoStart(const uint8_t* header) { return kHeaderBytes + (HasCrc(header) ? kCrcBytes : 0); }

// A granule whose window ends the way a normal long block begins:
// normal or stop on the left side of the next, normal or start on the right.
bool EndsLong(int blockType) { return blockType == 0 || blockType == 3; }
bool BeginsLong(int blockType) { return blockType == 0 || blockType == 1; }

uint16_t MpegCrc(const uint8_t* data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) {
    // Byte-wise, most significant bit first; `crc` carries on from a previous call, so the header
    // bytes and the side information chain into one sum.
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

}  // namespace

bool TLayerIIISideInfo::Parse(const uint8_t* frame, size_t length) {
  // Needs all 11 sync bits set and layer bits 01, which is Layer III.
  if (length < kHeaderBytes || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0 || ((frame[1] >> 1) & 3) != 1)
    return false;
  mpeg1_ = IsMpeg1(frame);
  const bool mono = IsMono(frame);
  const int channels = mono ? 1 : 2;
  const int start = SideInfoStart(frame);
  const int size = SideInfoBytes(mpeg1_, mono);
  if (length < static_cast<size_t>(start + size)) return false;
  // Example: MPEG-1 stereo with CRC gives 6 + 32 = 38.
  mainDataOffset_ = start + size;
  TBitReader bits(frame + start, static_cast<size_t>(size));
  mainDataBegin_ = bits.Read(mpeg1_ ? 9 : 8);
  bits.Read(mpeg1_ ? (mono ? 5 : 3) : (mono ? 1 : 2));
  if (mpeg1_) bits.Read(4 * channels);
  const int granules = mpeg1_ ? 2 : 1;
  mainDataBits_ = 0;
  firstOpensLong_ = lastClosesLong_ = true;
  for (int granule = 0; granule < granules; ++granule) {
    for (int channel = 0; channel < channels; ++channel) {
      mainDataBits_ += bits.Read(12);
      bits.Read(9 + 8 + (mpeg1_ ? 4 : 9));
      int blockType = 0;
      if (bits.Read(1)) {
        blockType = bits.Read(2);
        // mixed_block_flag 1, table_select 2x5, subblock_gain 3x3; the other branch reads
        // table_select 3x5 and region counts 4 and 3.
        bits.Read(1 + 10 + 9);
      } else {
        bits.Read(15 + 4 + 3);
      }
      bits.Read(mpeg1_ ? 3 : 2);
      // One channel is enough to clear a flag; with MPEG-2's single granule both checks look at
      // the same granule.
      if (granule == 0 && !BeginsLong(blockType)) firstOpensLong_ = false;
      if (granule == granules - 1 && !EndsLong(blockType)) lastClosesLong_ = false;
    }
  }
  return true;
}

void TLayerIIISideInfo::WriteMainDataBegin(std::string& frame, int mainDataBegin) {
  const uint8_t* header = reinterpret_cast<const uint8_t*>(frame.data());
  const size_t at = static_cast<size_t>(SideInfoStart(header));
  auto byte = [&](size_t i) -> uint8_t& { return reinterpret_cast<uint8_t&>(frame[i]); };
  if (IsMpeg1(header)) {
    // The nine bits span two bytes: 300 writes 150 and sets the next byte's top bit to 0, keeping
    // its other seven bits.
    byte(at) = static_cast<uint8_t>(mainDataBegin >> 1);
    byte(at + 1) = static_cast<uint8_t>((byte(at + 1) & 0x7F) | ((mainDataBegin & 1) << 7));
  } else {
    byte(at) = static_cast<uint8_t>(mainDataBegin);
  }
  UpdateCrc(frame);
}

void TLayerIIISideInfo::UpdateCrc(std::string& frame) {
  const uint8_t* header = reinterpret_cast<const uint8_t*>(frame.data());
  if (!HasCrc(header)) return;
  const int size = SideInfoBytes(IsMpeg1(header), IsMono(header));
  // Sums header bytes 2 and 3, then the side information, and stores the result high byte first in
  // bytes 4 and 5.
  uint16_t crc = MpegCrc(header + 2, 2, 0xFFFF);
  crc = MpegCrc(header + kHeaderBytes + kCrcBytes, static_cast<size_t>(size), crc);
  frame[4] = static_cast<char>(crc >> 8);
  frame[5] = static_cast<char>(crc & 0xFF);
}

}  // namespace codec
