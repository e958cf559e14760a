// Where a gapless seam between two parts goes on the output's frame grid.
//
// Sample positions are counted in the earlier part's decoded samples (every
// sample of every frame, from its first frame on). A decoder puts the
// audio an encoder was given kDecoderLag samples behind the encoder's
// delay, so the earlier part's audio ends at frames * spf - padding + lag,
// and the later part's audio begins at delay + lag in its own frames.
// The later part's frames must land on the grid: its first frame sits
// `overlap` frames before the earlier part's end, which leaves a shift
// (drift) of the later part against the gapless position. That shift is
// absorbed by stretching the re-encoded frames in time by at most
// kMaxStretch; which of the two possible shifts is taken keeps the
// output's summed drift within kMaxDrift samples.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kDecoderLag = 529;
// 5 cents of pitch: 2^(5/1200) - 1.
inline constexpr double kMaxStretch = 0.00289;
// Samples at each end of the re-encoded frames left unstretched: there a
// new frame's window overlaps a kept frame's, and both must carry the same
// signal.
inline constexpr int64_t kUnstretchedEnds = 1152;
// The most the output's length may differ from the parts' summed length.
inline constexpr int64_t kMaxDrift = 576;

struct TSeamPart {
  int64_t frames = 0;
  int32_t delay = 0;
  int32_t padding = 0;
  // Per frame: its first granule opens with a long window, its last one
  // closes with one (a new frame beside it then overlaps cleanly).
  std::vector<bool> opensLong;
  std::vector<bool> closesLong;
};

struct TSeamPlan {
  bool possible = false;
  int64_t overlap = 0;     // frames the later part's grid starts before the earlier part's end
  int64_t shift = 0;       // samples the later part plays after its gapless position
  int64_t driftAfter = 0;  // the output's summed shift behind this seam
  int64_t firstReplaced = 0;  // first frame of the earlier part replaced
  int64_t keptFrom = 0;       // first frame of the later part kept
  int64_t newFrames = 0;      // frames written in place of the replaced ones
};

// The stretch of the re-encoded frames that is stretched in time, in the
// earlier part's decoded positions: all of them but kUnstretchedEnds at
// each end.
struct TSeamWarp {
  int64_t start = 0;
  int64_t end = 0;
};

// earliestReplaceable: the earlier part's first frame that this seam may
// replace (frames before it belong to the seam in front of the part).
TSeamPlan PlanSeam(const TSeamPart& earlier, const TSeamPart& later, int spf, int64_t driftBefore,
                   int64_t earliestReplaceable);

TSeamWarp SeamWarp(const TSeamPlan& plan, int spf);

// How a seam's time-stretch moves the audio around it, in samples counted
// from the seam (the later part's first sample; negative: the earlier
// part's): not at all up to `before` samples in front of the seam, by the
// whole shift from `after` samples behind it on, linearly in between.
struct TSeamMove {
  int64_t shift = 0;
  int64_t before = 0;
  int64_t after = 0;
};

TSeamMove SeamMove(const TSeamPlan& plan, const TSeamPart& earlier, int spf);
