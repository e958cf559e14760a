/*
 * Decode runs one of three external decoders through the shell in the given directory. The decoder
 * writes raw 16-bit little-endian samples into a file next to the MP3, and its error stream goes
 * into another. Both files are read back, and byte pairs become interleaved samples. Channel then
 * picks one channel out of them.
 */
#include "test_util/DecodedAudio.h"

#include "test_util/ExternalTools.h"
#include "test_util/TempDir.h"

namespace test_util {

namespace {

// ffmpeg writes the raw file itself, while mpg123's -s output goes to standard output and is
// redirected.
std::string Command(const std::string& mp3, const std::string& raw, TDecoder decoder) {
  switch (decoder) {
    case TDecoder::Ffmpeg:
      return "ffmpeg -nostdin -v error -y -i " + mp3 + " -f s16le -acodec pcm_s16le " + raw;
    case TDecoder::Mpg123:
      return "mpg123 -q -e s16 -s " + mp3 + " > " + raw;
    case TDecoder::Mpg123NoGapless:
      return "mpg123 -q --no-gapless -e s16 -s " + mp3 + " > " + raw;
  }
  // Reached only for a value outside the enum: an empty command.
  return {};
}

}  // namespace

TDecoded Decode(const std::string& directory, const std::string& mp3, TDecoder decoder) {
  const std::string raw = mp3 + ".decoded.raw";
  const std::string errors = mp3 + ".decoder-errors.txt";
  TDecoded decoded;
  // The error redirection is appended to every command; ok is set only for exit status 0.
  decoded.ok = Shell(directory, Command(mp3, raw, decoder) + " 2> " + errors) == 0;
  decoded.errors = ReadFile(directory + "/" + errors);
  const std::string bytes = ReadFile(directory + "/" + raw);
  decoded.samples.reserve(bytes.size() / 2);
  // Low byte first; a trailing odd byte is dropped, since i + 1 must still be inside.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    decoded.samples.push_back(
        static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return decoded;
}

std::vector<int16_t> Channel(const std::vector<int16_t>& interleaved, int channels, int channel) {
  std::vector<int16_t> one;
  one.reserve(interleaved.size() / static_cast<size_t>(channels));
  // Starts at the channel's index and steps by the channel count, so channel 1 of stereo takes 1,
  // 3, 5 and so on.
  for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += static_cast<size_t>(channels))
    one.push_back(interleaved[i]);
  return one;
}

}  // namespace test_util
