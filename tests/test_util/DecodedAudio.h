// MP3 files decoded by independent decoders, as a listener's player would
// play them: ffmpeg and mpg123 trim the encoder delay and padding a LAME
// header gives; mpg123 can also play every frame whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_util {

enum class TDecoder { Ffmpeg, Mpg123, Mpg123NoGapless };

struct TDecoded {
  bool ok = false;               // the decoder ended without an error status
  std::vector<int16_t> samples;  // interleaved, as the file has channels
  std::string errors;            // what the decoder said on its error stream
};

// Decodes an MP3 file of the directory (temporary files beside it).
TDecoded Decode(const std::string& directory, const std::string& mp3, TDecoder decoder);

// One channel of interleaved samples.
std::vector<int16_t> Channel(const std::vector<int16_t>& interleaved, int channels, int channel);

}  // namespace test_util
