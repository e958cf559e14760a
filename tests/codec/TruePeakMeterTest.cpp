// Our true peak against libebur128's on signals whose peaks lie between
// the samples, on the samples, or nowhere: the two must agree, since the
// joiner's gain steps rely on the peak never being under-reported.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "codec/LoudnessMeter.h"
#include "codec/TruePeakMeter.h"

#if __has_include(<ebur128.h>)
#include <ebur128.h>
#define TONLEIM_TEST_HAS_EBUR128 1
#endif

namespace {

struct TSignal {
  const char* Name;
  std::function<double(size_t i, int channel, int rate)> Sample;
};

double Sine(double hz, double phase, size_t i, int rate) {
  return std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase);
}

const TSignal kSignals[] = {
    {"silence", [](size_t, int, int) { return 0.0; }},
    {"sine 997 Hz at -3 dBFS", [](size_t i, int, int rate) { return 0.7079 * Sine(997, 0, i, rate); }},
    // A quarter of the rate, a half sample off the grid: every sample at
    // 0.707 of the wave's peak.
    {"full scale sine at a quarter of the rate",
     [](size_t i, int, int rate) { return Sine(rate / 4.0, std::numbers::pi / 4, i, rate); }},
    {"sine near Nyquist", [](size_t i, int, int rate) { return 0.5 * Sine(rate * 0.45, 0.3, i, rate); }},
    // +1 +1 -1 -1: full-scale samples whose wave goes well over full scale.
    {"intersample overs", [](size_t i, int, int) { return (i / 2) % 2 == 0 ? 1.0 : -1.0; }},
    {"lone full-scale click", [](size_t i, int channel, int) { return i == 5000 + static_cast<size_t>(channel) ? -1.0 : 0.0; }},
    {"channels apart", [](size_t i, int channel, int rate) { return channel == 0 ? 0.1 * Sine(440, 0, i, rate) : 0.9 * Sine(5000, 1, i, rate); }},
    {"noise", [](size_t i, int channel, int) {
       std::minstd_rand random(static_cast<unsigned>(i * 2 + static_cast<size_t>(channel) + 1));
       return std::uniform_real_distribution<double>(-0.6, 0.6)(random);
     }},
};

std::vector<float> Render(const TSignal& signal, int rate, int channels, size_t frames) {
  std::vector<float> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(signal.Sample(i, c, rate));
  return samples;
}

double Db(double linear) { return 20 * std::log10(linear); }

#ifdef TONLEIM_TEST_HAS_EBUR128
double LibraryPeak(const std::vector<float>& samples, int rate, int channels) {
  ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
  EXPECT_NE(state, nullptr);
  ebur128_add_frames_float(state, samples.data(), samples.size() / static_cast<size_t>(channels));
  double highest = 0;
  for (int c = 0; c < channels; ++c) {
    double peak = 0;
    ebur128_true_peak(state, static_cast<unsigned>(c), &peak);
    highest = std::max(highest, peak);
  }
  ebur128_destroy(&state);
  return highest;
}
#endif

TEST(TruePeakMeter, AgreesWithLibebur128) {
#ifndef TONLEIM_TEST_HAS_EBUR128
  GTEST_SKIP() << "this build has no libebur128 to compare with";
#else
  for (const int rate : {44100, 48000, 96000, 192000}) {
    for (const int channels : {1, 2}) {
      for (const TSignal& signal : kSignals) {
        SCOPED_TRACE(testing::Message() << signal.Name << ", " << rate << " Hz, " << channels << " channels");
        const std::vector<float> samples = Render(signal, rate, channels, 10000);
        codec::TTruePeakMeter meter(rate, channels);
        // Fed in uneven pieces: the filter's history must carry over.
        const size_t frames = samples.size() / static_cast<size_t>(channels);
        for (size_t at = 0; at < frames;) {
          const size_t count = std::min<size_t>(frames - at, 1 + (at % 3000));
          meter.Add(samples.data() + at * static_cast<size_t>(channels), count);
          at += count;
        }
        const double expected = LibraryPeak(samples, rate, channels);
        if (expected == 0) {
          EXPECT_EQ(meter.Peak(), 0);
        } else {
          EXPECT_NEAR(Db(meter.Peak()), Db(expected), 0.05);
        }
      }
    }
  }
#endif
}

TEST(TruePeakMeter, FindsThePeakBetweenTheSamples) {
  // A quarter-rate sine a half sample off the grid: its samples reach
  // 0.707, its wave 1.0 (the filter's ripple lets it read about 0.1 dB
  // high there, never low).
  const std::vector<float> samples = Render(kSignals[2], 48000, 1, 4800);
  codec::TTruePeakMeter meter(48000, 1);
  meter.Add(samples.data(), samples.size());
  EXPECT_NEAR(Db(meter.Peak()), 0.0, 0.15);
}

TEST(TruePeakMeter, LoudnessMeterLeavesItOutWhenAskedTo) {
  if (!codec::TLoudnessMeter::Available()) GTEST_SKIP() << "this build has no codec libraries";
  const std::vector<float> samples = Render(kSignals[4], 44100, 2, 44100);
  codec::TLoudnessMeter with, without;
  ASSERT_TRUE(with.Open(44100, 2));
  ASSERT_TRUE(without.Open(44100, 2, false));
  ASSERT_TRUE(with.Add(samples.data(), 44100));
  ASSERT_TRUE(without.Add(samples.data(), 44100));
  EXPECT_GT(with.TruePeak(), 1.0);  // the overs are found
  EXPECT_EQ(without.TruePeak(), 0);
  EXPECT_DOUBLE_EQ(with.IntegratedLoudness(), without.IntegratedLoudness());
}

}  // namespace
