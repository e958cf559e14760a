/*
 * Splits a 49-tap lowpass into one phase per oversampling step, each a short FIR over the
 * channel's recent samples, and runs every phase over blocks of at most kBlockFrames frames. Each
 * channel's buffer holds history_ old samples and then the block, so taps reaching back before the
 * block find the previous block's tail. top_ keeps the largest magnitude over all channels and
 * phases at each block position, and Peak takes its maximum, 0 before any Add.
 */
#include "codec/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace codec {
namespace {

constexpr unsigned kTaps = 49;
constexpr double kAlmostZero = 0.000001;  // coefficients below it are left out
// Samples of each channel run through the filter together.
constexpr size_t kBlockFrames = 1024;

// Four samples at once in the vector unit, written out (GCC's and Clang's
// vector types) so that it does not depend on the optimiser's level.
constexpr size_t kLanes = 4;
typedef float TLanes __attribute__((vector_size(kLanes * sizeof(float))));

TLanes Load(const float* at) {
  TLanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

void Store(float* at, TLanes lanes) { std::memcpy(at, &lanes, sizeof lanes); }

TLanes Abs(TLanes lanes) { return lanes < 0 ? -lanes : lanes; }

TLanes Max(TLanes a, TLanes b) { return a > b ? a : b; }

// 44100 and 48000 give 4, 96000 gives 2, 192000 and above give 1.
unsigned OversamplingOf(int sampleRate) {
  if (sampleRate < 96000) return 4;
  if (sampleRate < 192000) return 2;
  return 1;
}

}  // namespace

TTruePeakMeter::TTruePeakMeter(int sampleRate, int channels) : channels_(std::max(channels, 1)) {
  const unsigned factor = OversamplingOf(sampleRate);
  phases_.resize(factor);
  if (factor == 1) {
    // No oversampling: one tap of 1 with no delay, so the peak is the largest sample magnitude.
    phases_[0] = {{1.0f}, {0}};
  } else {
    for (unsigned j = 0; j < kTaps; ++j) {
      const double m = static_cast<double>(j) - static_cast<double>(kTaps - 1) / 2.0;
      double c = 1.0;
      if (std::fabs(m) > kAlmostZero) c = std::sin(m * std::numbers::pi / factor) / (m * std::numbers::pi / factor);
      c *= 0.5 * (1 - std::cos(2 * std::numbers::pi * j / (kTaps - 1)));
      // The Hann window is zero at j = 0 and j = 48, and the sinc vanishes where m is a nonzero
      // multiple of factor; at factor 4 phase 0 keeps only j = 24 (c = 1, delay 6), the plain
      // input.
      if (std::fabs(c) <= kAlmostZero) continue;
      phases_[j % factor].coefficients.push_back(static_cast<float>(c));
      phases_[j % factor].delays.push_back(j / factor);
    }
  }
  // The longest delay any kept tap uses; at factor 4 it is 11, from tap 47.
  history_ = 0;
  for (const TPhase& phase : phases_)
    for (size_t delay : phase.delays) history_ = std::max(history_, delay);
  signal_.assign(static_cast<size_t>(channels_), std::vector<float>(history_, 0.0f));
  top_.assign(kBlockFrames, 0.0f);
}

void TTruePeakMeter::Add(const float* interleaved, size_t frames) {
  for (size_t done = 0; done < frames; done += kBlockFrames) {
    const size_t count = std::min(kBlockFrames, frames - done);
    AddBlock(interleaved + done * static_cast<size_t>(channels_), count);
  }
}

void TTruePeakMeter::AddBlock(const float* interleaved, size_t frames) {
  const auto channels = static_cast<size_t>(channels_);
  for (size_t channel = 0; channel < channels; ++channel) {
    std::vector<float>& signal = signal_[channel];
    signal.resize(history_ + frames);
    for (size_t i = 0; i < frames; ++i) signal[history_ + i] = interleaved[i * channels + channel];
    const float* base = signal.data() + history_;
    for (const TPhase& phase : phases_) {
      const size_t taps = phase.coefficients.size();
      const float* c = phase.coefficients.data();
      const size_t* delays = phase.delays.data();
      float* top = top_.data();
      size_t i = 0;
      // Eight outputs per step in two vectors of four; the scalar loop below takes the frames left
      // over.
      for (; i + kLanes * 2 <= frames; i += kLanes * 2) {
        TLanes low = {}, high = {};
        for (size_t t = 0; t < taps; ++t) {
          // delays[t] is at most history_, so the read stays inside the signal buffer even at i =
          // 0.
          const float* x = base + i - delays[t];
          low += c[t] * Load(x);
          high += c[t] * Load(x + kLanes);
        }
        Store(top + i, Max(Load(top + i), Abs(low)));
        Store(top + i + kLanes, Max(Load(top + i + kLanes), Abs(high)));
      }
      for (; i < frames; ++i) {
        float sum = 0;
        for (size_t t = 0; t < taps; ++t) sum += c[t] * base[i - delays[t]];
        top[i] = std::max(top[i], std::fabs(sum));
      }
    }
    // The newest samples are the next block's history.
    std::copy(signal.end() - static_cast<std::ptrdiff_t>(history_), signal.end(), signal.begin());
  }
}

double TTruePeakMeter::Peak() const { return *std::max_element(top_.begin(), top_.end()); }

}  // namespace codec
