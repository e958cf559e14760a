// Result of every tag and MPEG operation that touches a stream or a file.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <cstdint>

namespace tagwerk {

enum TMP3Error : uint8_t {
  MP3ERR_None = 0,
  MP3ERR_NoFile,
  MP3ERR_FOpenCrt,
  MP3ERR_FOpenR,
  MP3ERR_FOpenRW,
  MP3ERR_FOpenW,
  MP3ERR_SRead,
  MP3ERR_SWrite,
  ID3ERR_Cache,
  ID3ERR_NoTag,
  ID3ERR_Invalid_Header,
  ID3ERR_Compression,
  ID3ERR_Unclassified,
  MPEGERR_NoFrame,
  // An ID3v2 tag too large for the 28-bit size field of its header (2^28 + 10
  // bytes or more); it is refused before anything is written.
  ID3ERR_TagTooLarge,
};

}  // namespace tagwerk
