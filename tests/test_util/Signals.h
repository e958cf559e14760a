// Test signals as interleaved 16-bit PCM: tones a listener would notice
// the slightest gap or level change in, and noise whose every stretch is
// unlike every other (so that it can be found again in a decoded file).
#pragma once

#include <cstdint>
#include <vector>

namespace test_util {

// A sine tone; amplitude as a share of full scale; every channel alike.
std::vector<int16_t> Sine(double seconds, double frequency, int rate, int channels, double amplitude);

// A sweep of 100 Hz .. 5 kHz and back at about -9 dBFS, the second channel
// at half level and inverted.
std::vector<int16_t> Sweep(int rate, int channels, int64_t frames);

// Three steady tones (300 Hz, 1 kHz, 3 kHz) together, at a peak of about
// `amplitude` of full scale: the same loudness in every stretch.
std::vector<int16_t> Chord(int rate, int channels, int64_t frames, double amplitude);

// White noise with its highest frequencies damped, at about -16 dBFS,
// every channel alike; the same from the same seed.
std::vector<int16_t> Noise(int channels, int64_t frames, uint32_t seed);

}  // namespace test_util
