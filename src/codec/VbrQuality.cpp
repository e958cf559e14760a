#include "codec/VbrQuality.h"

#include <cmath>

namespace codec {

int VbrQualityForAverage(double averageKbps, int sampleRate, bool mono) {
  // lame's usual averages for -V0..-V9 at 44.1 kHz stereo, scaled to the format.
  static constexpr int kAverage[10] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
  const double scale = sampleRate * (mono ? 1.0 : 2.0) / (44100.0 * 2.0);
  int best = 0;
  for (int q = 1; q < 10; ++q)
    if (std::abs(kAverage[q] * scale - averageKbps) < std::abs(kAverage[best] * scale - averageKbps)) best = q;
  return best;
}

}  // namespace codec
