/*
 * Decibel conversion and RMS level over a sample range.
 */
#include "test_util/Level.h"

#include <algorithm>
#include <cmath>

namespace test_util {

// Clamping to 1e-9 makes a ratio of 0 give 20 * -9 = -180 dB, not minus infinity.
double Db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

double Rms(const std::vector<int16_t>& samples, int64_t from, int64_t count) {
  // The range is clipped to the samples: from -5 with count 10 covers samples 0 to 4.
  const int64_t begin = std::max<int64_t>(from, 0);
  const int64_t end = std::min<int64_t>(from + count, static_cast<int64_t>(samples.size()));
  if (end <= begin) return 0;
  double sum = 0;
  for (int64_t i = begin; i < end; ++i) {
    const double value = samples[static_cast<size_t>(i)];
    sum += value * value;
  }
  return std::sqrt(sum / static_cast<double>(end - begin));
}

}  // namespace test_util
