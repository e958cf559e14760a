// Levels of decoded audio, to tell a dropout or a change of level from the
// signal that should be there.
#pragma once

#include <cstdint>
#include <vector>

namespace test_util {

// A ratio of amplitudes in decibels (a ratio of 0 counts as -180 dB).
double Db(double ratio);

// Root mean square of samples [from, from + count), as far as there are
// any (0 when none).
double Rms(const std::vector<int16_t>& samples, int64_t from, int64_t count);

}  // namespace test_util
