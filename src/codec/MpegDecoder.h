// Decodes MPEG audio frames to PCM with libmpg123. The decoder is fed
// whole frames as they lie in a file (no tags, no summary frame) and gives
// back every sample of every frame: no encoder delay or padding is cut,
// since the callers trim exactly where they know the parts' own values.
//
// One decoder per thread; different decoders may run on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace codec {

class TMpegDecoder {
 public:
  TMpegDecoder();
  ~TMpegDecoder();
  TMpegDecoder(const TMpegDecoder&) = delete;
  TMpegDecoder& operator=(const TMpegDecoder&) = delete;

  // Feeds bytes of MPEG frames and appends the decoded samples,
  // interleaved 32-bit float in -1..1, to `samples`. Samples of a frame
  // whose successor has not been fed yet may come with a later call.
  // False on a decoder failure; Reason() then says why.
  bool Feed(const uint8_t* data, size_t size, std::vector<float>& samples);
  bool Feed(const std::string& bytes, std::vector<float>& samples) {
    return Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), samples);
  }

  // Known once the first frame has been decoded; 0 before.
  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }
  const std::string& Reason() const { return reason_; }

  // False when this build has no decoder (see Available()).
  static bool Available();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::string reason_;
};

}  // namespace codec
