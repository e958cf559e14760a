/*
 * Builds a whole WAV file in memory: the chosen frames become little-endian 16-bit data, then a
 * RIFF header with a 16-byte PCM fmt chunk and a data chunk goes in front. The short overload
 * covers every whole frame.
 */
#include "test_util/Wav.h"

namespace test_util {

namespace {

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  // Lowest byte first.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Wav(const std::vector<int16_t>& pcm, size_t fromFrame, size_t toFrame, int rate, int channels) {
  const auto width = static_cast<size_t>(channels);
  std::string data;
  data.reserve((toFrame - fromFrame) * width * 2);
  // Frames map to sample indexes fromFrame * channels up to toFrame * channels; the cast to
  // uint16_t keeps the two's complement bits.
  for (size_t i = fromFrame * width; i < toFrame * width; ++i) PutLittleEndian(data, static_cast<uint16_t>(pcm[i]), 2);
  std::string wav = "RIFF";
  // 36 = 4 for "WAVE" + 8 + 16 for the fmt chunk + 8 for the data chunk's header.
  PutLittleEndian(wav, 36 + static_cast<uint32_t>(data.size()), 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, 1, 2);  // PCM
  PutLittleEndian(wav, static_cast<uint32_t>(channels), 2);
  PutLittleEndian(wav, static_cast<uint32_t>(rate), 4);
  // Bytes a second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
  PutLittleEndian(wav, static_cast<uint32_t>(rate * channels * 2), 4);
  PutLittleEndian(wav, static_cast<uint32_t>(channels * 2), 2);
  PutLittleEndian(wav, 16, 2);
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(data.size()), 4);
  return wav + data;
}

std::string Wav(const std::vector<int16_t>& pcm, int rate, int channels) {
  // A trailing partial frame is left out by the division.
  return Wav(pcm, 0, pcm.size() / static_cast<size_t>(channels), rate, channels);
}

}  // namespace test_util
