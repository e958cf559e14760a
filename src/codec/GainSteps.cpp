#include "codec/GainSteps.h"

#include <algorithm>
#include <cmath>

namespace codec {

double StepFactor(int steps) { return std::pow(2.0, steps / 4.0); }

int GainSteps(double gainDb, double truePeak, int lowestGain, int highestGain) {
  if (!std::isfinite(gainDb)) return 0;
  int steps = static_cast<int>(std::lround(gainDb / kGainStepDb));
  // A peak already above the limit may still go down, never up.
  while (steps > 0 && truePeak * StepFactor(steps) > kHighestTruePeak) --steps;
  steps = std::min(steps, 255 - highestGain);
  steps = std::max(steps, -lowestGain);
  return steps;
}

}  // namespace codec
