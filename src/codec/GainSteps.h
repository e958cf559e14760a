// How far a Layer III stream's global_gain fields may be moved to bring
// its loudness by a gain: whole steps of 2^(1/4) in amplitude (about
// 1.5 dB), held back so the true peak never passes -1 dBTP and no field
// leaves 0..255.
#pragma once

namespace codec {

inline constexpr double kGainStepDb = 1.5051499783199060;  // 20 * log10(2^(1/4))
inline constexpr double kHighestTruePeak = 0.89125093813374556;  // -1 dBTP, linear

// gainDb: the change wanted; truePeak: linear, of the audio as it is;
// lowestGain/highestGain: of all the stream's global_gain fields.
int GainSteps(double gainDb, double truePeak, int lowestGain, int highestGain);

// The linear factor of a number of steps.
double StepFactor(int steps);

}  // namespace codec
