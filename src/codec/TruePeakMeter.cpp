#include "codec/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace codec {
namespace {

constexpr unsigned kTaps = 49;
constexpr double kAlmostZero = 0.000001;  // coefficients below it are left out
// Samples of each channel run through the filter together.
constexpr size_t kBlockFrames = 1024;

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
    phases_[0] = {{1.0f}, {0}};
  } else {
    for (unsigned j = 0; j < kTaps; ++j) {
      const double m = static_cast<double>(j) - static_cast<double>(kTaps - 1) / 2.0;
      double c = 1.0;
      if (std::fabs(m) > kAlmostZero) c = std::sin(m * std::numbers::pi / factor) / (m * std::numbers::pi / factor);
      c *= 0.5 * (1 - std::cos(2 * std::numbers::pi * j / (kTaps - 1)));
      if (std::fabs(c) <= kAlmostZero) continue;
      phases_[j % factor].coefficients.push_back(static_cast<float>(c));
      phases_[j % factor].delays.push_back(j / factor);
    }
  }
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
  sum_.resize(frames);
  for (size_t channel = 0; channel < channels; ++channel) {
    std::vector<float>& signal = signal_[channel];
    signal.resize(history_ + frames);
    for (size_t i = 0; i < frames; ++i) signal[history_ + i] = interleaved[i * channels + channel];
    for (const TPhase& phase : phases_) {
      float* sum = sum_.data();
      for (size_t t = 0; t < phase.coefficients.size(); ++t) {
        const float c = phase.coefficients[t];
        const float* x = signal.data() + history_ - phase.delays[t];
        if (t == 0) {
          for (size_t i = 0; i < frames; ++i) sum[i] = c * x[i];
        } else {
          for (size_t i = 0; i < frames; ++i) sum[i] += c * x[i];
        }
      }
      // Kept per position, not summed up: a loop the vector unit can run.
      float* top = top_.data();
      for (size_t i = 0; i < frames; ++i) {
        const float magnitude = std::fabs(sum[i]);
        top[i] = magnitude > top[i] ? magnitude : top[i];
      }
    }
    // The newest samples are the next block's history.
    std::copy(signal.end() - static_cast<std::ptrdiff_t>(history_), signal.end(), signal.begin());
  }
}

double TTruePeakMeter::Peak() const { return *std::max_element(top_.begin(), top_.end()); }

}  // namespace codec
