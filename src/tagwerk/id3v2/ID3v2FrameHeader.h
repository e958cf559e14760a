// The part of an ID3v2 frame header behind the identifier, decoded in one
// place for the frame reader, the tag's frame estimate and the size-only
// reader: the body size and the format flags that decide how the body is
// stored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagwerk {

inline constexpr size_t kID3v2FrameIDLength = 4;
inline constexpr size_t kID3v22FrameIDLength = 3;
// Bytes behind the identifier: version 2 has only the size, versions 3
// and 4 the size and two flag bytes.
inline constexpr size_t kID3v2FrameSizeLength = 4;
inline constexpr size_t kID3v22FrameSizeLength = 3;
inline constexpr size_t kID3v2FrameHeaderRest = kID3v2FrameSizeLength + 2;
inline constexpr size_t kID3v22FrameHeaderRest = kID3v22FrameSizeLength;

// Format-flag bits behind which the body is not plain content: compression,
// encryption and the bits the version leaves undefined.
inline constexpr uint8_t kID3v23NotParsableBits = 0xDF;
inline constexpr uint8_t kID3v24NotParsableBits = 0xBC;

// Prefixes of a plain body, in this order, when its flags announce them.
inline constexpr int64_t kID3v2GroupIDLength = 1;
inline constexpr int64_t kID3v2DataLengthIndicatorLength = 4;

struct TID3v2FrameHeaderFields {
  // Every stored byte behind the header, prefixes included; negative for
  // a version 3 size of 2^31 or more.
  int64_t size = 0;
  uint8_t statusFlags = 0;
  uint8_t formatFlags = 0;
  bool parsable = true;  // the body is plain content (perhaps with prefixes)
  bool grouped = false;  // a group identifier byte comes first
  bool dataLengthIndicator = false;  // then a 4-byte data length (version 4)
  bool unsynchronised = false;       // the frame alone is unsynchronised (version 4)
};

// Decodes the bytes behind the identifier (kID3v22FrameHeaderRest for
// version 2, kID3v2FrameHeaderRest otherwise).
TID3v2FrameHeaderFields DecodeID3v2FrameHeader(uint8_t major, const uint8_t* rest);

// Writes a body size into the size bytes of a frame header of that version.
void EncodeID3v2FrameSize(uint8_t major, uint32_t size, uint8_t* sizeBytes);

}  // namespace tagwerk
