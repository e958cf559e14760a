// 16-bit PCM as WAV files, the input an encoder such as lame takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_util {

// Frames [fromFrame, toFrame) of interleaved samples as a WAV file.
std::string Wav(const std::vector<int16_t>& pcm, size_t fromFrame, size_t toFrame, int rate, int channels);
// All of them.
std::string Wav(const std::vector<int16_t>& pcm, int rate, int channels);

}  // namespace test_util
