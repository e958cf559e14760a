// The true peak of interleaved float audio after ITU-R BS.1770: every
// channel oversampled (4x below 96 kHz, 2x below 192 kHz) by a polyphase
// FIR of 49 taps, a Hann-windowed sinc, and the highest magnitude kept.
//
// The filter is the one libebur128 uses, tap for tap, so both give the
// same peak; libebur128's own loop runs tap by tap in double and costs
// several times the decoding, where this one computes eight outputs at
// once in the vector unit.
#pragma once

#include <cstddef>
#include <vector>

namespace codec {

class TTruePeakMeter {
 public:
  TTruePeakMeter(int sampleRate, int channels);

  void Add(const float* interleaved, size_t frames);

  // The highest true peak over all channels, linear (1.0 = full scale).
  double Peak() const;

 private:
  struct TPhase {
    std::vector<float> coefficients;
    std::vector<size_t> delays;  // in samples before the newest one
  };

  void AddBlock(const float* interleaved, size_t frames);

  int channels_;
  size_t history_;  // samples each channel keeps of what came before
  std::vector<TPhase> phases_;
  std::vector<std::vector<float>> signal_;  // per channel: history, then the block
  std::vector<float> top_;  // the highest magnitude seen at each position of a block
};

}  // namespace codec
