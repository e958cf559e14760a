/*
 * Each generator yields interleaved 16-bit frames. Sine, Chord and Noise compute one value per
 * frame, scaled from a share of full scale, and Put writes it rounded into every channel. Sweep
 * writes its own frames, with a halved and inverted second channel. No state is shared between
 * calls, so the same arguments give the same samples.
 */
#include "test_util/Signals.h"

#include <cmath>
#include <numbers>

namespace test_util {

namespace {

// 32767 keeps an amplitude of 1 inside int16_t at both peaks.
constexpr double kFullScale = 32767;

// Pushes one frame: the same rounded value once per channel.
void Put(std::vector<int16_t>& pcm, double value, int channels) {
  for (int c = 0; c < channels; ++c) pcm.push_back(static_cast<int16_t>(std::lround(value)));
}

}  // namespace

std::vector<int16_t> Sine(double seconds, double frequency, int rate, int channels, double amplitude) {
  // Whole frames only: 0.5 s at 44100 Hz gives 22050.
  const auto frames = static_cast<int64_t>(seconds * rate);
  std::vector<int16_t> pcm;
  pcm.reserve(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    Put(pcm, amplitude * kFullScale * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate),
        channels);
  return pcm;
}

std::vector<int16_t> Sweep(int rate, int channels, int64_t frames) {
  std::vector<int16_t> pcm;
  double phase = 0;
  const double seconds = static_cast<double>(frames) / rate;
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // At t = 0 the cosine is 1 and f = 100 * 50^0 = 100 Hz; halfway it is -1 and f = 100 * 50 =
    // 5000 Hz; at the end it is back at 100 Hz.
    const double f = 100 * std::exp(std::log(50.0) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / seconds)));
    // The phase is summed sample by sample, so a change of frequency never makes the wave jump.
    phase += 2 * std::numbers::pi * f / rate;
    // 20 * log10(0.35) is about -9.1 dBFS; the cast truncates rather than rounds.
    const auto v = static_cast<int16_t>(0.35 * kFullScale * std::sin(phase));
    pcm.push_back(v);
    // The second channel is the first halved and inverted.
    if (channels == 2) pcm.push_back(static_cast<int16_t>(-v / 2));
  }
  return pcm;
}

std::vector<int16_t> Chord(int rate, int channels, int64_t frames, double amplitude) {
  std::vector<int16_t> pcm;
  pcm.reserve(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / rate;
    // The mean of three sines stays within -1..1, so amplitude bounds the peak.
    const double v = (std::sin(300 * t) + std::sin(1000 * t) + std::sin(3000 * t)) / 3;
    Put(pcm, amplitude * kFullScale * v, channels);
  }
  return pcm;
}

std::vector<int16_t> Noise(int channels, int64_t frames, uint32_t seed) {
  std::vector<int16_t> pcm;
  pcm.reserve(static_cast<size_t>(frames * channels));
  // Spreads nearby seeds apart before the generator runs.
  uint32_t state = seed * 2654435761u + 1;
  double previous = 0;
  for (int64_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;  // a plain LCG: the same on every platform
    // The top 24 bits over 2^24 lie in [0, 1); times 2 minus 1 gives [-1, 1).
    const double white = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2 - 1;
    // Two samples averaged: the highest frequencies, which an encoder at a
    // low bit rate drops first, are damped.
    const double value = (white + previous) / 2;
    previous = white;
    Put(pcm, 0.4 * kFullScale * value, channels);
  }
  return pcm;
}

}  // namespace test_util
