/*
 * Measures integrated loudness with libebur128 and, when asked, the true peak with a separate
 * meter, both kept behind a private TState. Open must succeed before Add, and reopening starts
 * over. A build without the codec libraries gets stubs that fail and report silence.
 */
#include "codec/LoudnessMeter.h"

#include <algorithm>
#include <limits>

#include "codec/TruePeakMeter.h"

#if TONLEIM_CODEC_LIBS
#include <ebur128.h>
#endif

namespace codec {

#if TONLEIM_CODEC_LIBS

struct TLoudnessMeter::TState {
  ebur128_state* state = nullptr;
  // The true peak is ours: the library's costs several times its loudness.
  std::unique_ptr<TTruePeakMeter> peak;
  ~TState() {
    if (state) ebur128_destroy(&state);
  }
};

TLoudnessMeter::TLoudnessMeter() : state_(std::make_unique<TState>()) {}
TLoudnessMeter::~TLoudnessMeter() = default;
TLoudnessMeter::TLoudnessMeter(TLoudnessMeter&&) noexcept = default;
TLoudnessMeter& TLoudnessMeter::operator=(TLoudnessMeter&&) noexcept = default;

bool TLoudnessMeter::Open(int sampleRate, int channels, bool truePeak) {
  // Reopening drops the old state and peak meter, so nothing measured before counts.
  if (state_->state) ebur128_destroy(&state_->state);
  state_->peak.reset();
  // EBUR128_MODE_I asks for integrated loudness only.
  state_->state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
  if (!state_->state) {
    reason_ = "the loudness meter refused the format";
    return false;
  }
  if (truePeak) state_->peak = std::make_unique<TTruePeakMeter>(sampleRate, channels);
  return true;
}

bool TLoudnessMeter::Add(const float* interleaved, size_t frames) {
  // Never opened, or the open failed: nothing is measured and Reason() is left as it was.
  if (!state_->state) return false;
  if (ebur128_add_frames_float(state_->state, interleaved, frames) != EBUR128_SUCCESS) {
    reason_ = "the loudness meter failed";
    return false;
  }
  // The peak meter sees only the blocks the loudness meter accepted.
  if (state_->peak) state_->peak->Add(interleaved, frames);
  return true;
}

double TLoudnessMeter::IntegratedLoudness() const {
  // Stays -infinity when the meter was never opened.
  double loudness = -std::numeric_limits<double>::infinity();
  if (state_->state) ebur128_loudness_global(state_->state, &loudness);
  return loudness;
}

double TLoudnessMeter::TruePeak() const { return state_->peak ? state_->peak->Peak() : 0; }

double TLoudnessMeter::CombinedLoudness(const std::vector<const TLoudnessMeter*>& meters) {
  std::vector<ebur128_state*> states;
  // Meters never opened are left out. The library gates all remaining meters' blocks together, so
  // the result is not an average of their loudnesses.
  for (const TLoudnessMeter* meter : meters)
    if (meter->state_->state) states.push_back(meter->state_->state);
  double loudness = -std::numeric_limits<double>::infinity();
  if (!states.empty()) ebur128_loudness_global_multiple(states.data(), states.size(), &loudness);
  return loudness;
}

double TLoudnessMeter::CombinedTruePeak(const std::vector<const TLoudnessMeter*>& meters) {
  // Meters without a peak meter give 0 and change nothing.
  double highest = 0;
  for (const TLoudnessMeter* meter : meters) highest = std::max(highest, meter->TruePeak());
  return highest;
}

bool TLoudnessMeter::Available() { return true; }

#else  // a build without the codec libraries

// Stubs: Open fails with a reason, and every measure gives the silence values, -infinity and 0.
struct TLoudnessMeter::TState {};
TLoudnessMeter::TLoudnessMeter() = default;
TLoudnessMeter::~TLoudnessMeter() = default;
TLoudnessMeter::TLoudnessMeter(TLoudnessMeter&&) noexcept = default;
TLoudnessMeter& TLoudnessMeter::operator=(TLoudnessMeter&&) noexcept = default;
bool TLoudnessMeter::Open(int, int, bool) {
  reason_ = "this build cannot measure loudness";
  return false;
}
bool TLoudnessMeter::Add(const float*, size_t) { return false; }
double TLoudnessMeter::IntegratedLoudness() const { return -std::numeric_limits<double>::infinity(); }
double TLoudnessMeter::TruePeak() const { return 0; }
double TLoudnessMeter::CombinedLoudness(const std::vector<const TLoudnessMeter*>&) {
  return -std::numeric_limits<double>::infinity();
}
double TLoudnessMeter::CombinedTruePeak(const std::vector<const TLoudnessMeter*>&) { return 0; }
bool TLoudnessMeter::Available() { return false; }

#endif

}  // namespace codec
