// Measures loudness after EBU R128 with libebur128: the integrated
// loudness (LUFS) and the true peak (linear, 1.0 = full scale).
//
// One meter per thread; meters of different threads may be combined once
// their threads are done with them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace codec {

class TLoudnessMeter {
 public:
  TLoudnessMeter();
  ~TLoudnessMeter();
  TLoudnessMeter(TLoudnessMeter&&) noexcept;
  TLoudnessMeter& operator=(TLoudnessMeter&&) noexcept;

  // False when the format is refused (Reason() says why). The true peak
  // costs several times the loudness: a caller that knows it otherwise
  // leaves it out (TruePeak() then gives 0).
  bool Open(int sampleRate, int channels, bool truePeak = true);
  bool Add(const float* interleaved, size_t frames);

  // -infinity when nothing was loud enough to be gated in (silence).
  double IntegratedLoudness() const;
  // The highest true peak over all channels, linear.
  double TruePeak() const;

  // The loudness of all meters' audio together (an album), and its peak.
  static double CombinedLoudness(const std::vector<const TLoudnessMeter*>& meters);
  static double CombinedTruePeak(const std::vector<const TLoudnessMeter*>& meters);

  const std::string& Reason() const { return reason_; }
  static bool Available();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  std::string reason_;
};

}  // namespace codec
