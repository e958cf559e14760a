#include "tonleim/SeamPlan.h"

#include <cmath>
#include <cstdlib>

namespace {

// Frames kept beside the replaced ones on each side beyond what the seam
// itself needs, so that the windows' overlap stays inside new frames.
constexpr int64_t kMargin = 1;
// The fewest frames re-encoded for a seam.
constexpr int64_t kMinimumFrames = 4;
// How far the ends may move to find long windows.
constexpr int kWindowSearch = 8;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The two grid positions of the later part: of those that keep the summed
// drift within kMaxDrift, the one with the smaller shift (the shorter
// stretch); else the one that keeps the drift smaller.
void ChooseShift(const TSeamPart& earlier, const TSeamPart& later, int spf, int64_t driftBefore,
                 TSeamPlan& plan) {
  const int64_t gap = static_cast<int64_t>(earlier.padding) + later.delay;
  const int64_t overlap = FloorDiv(gap, spf);
  const int64_t shiftA = gap - overlap * spf;  // 0 .. spf-1: the later part later
  const int64_t shiftB = shiftA - spf;         // the later part earlier
  const bool aKeeps = std::llabs(driftBefore + shiftA) <= kMaxDrift;
  const bool bKeeps = std::llabs(driftBefore + shiftB) <= kMaxDrift;
  bool takeA;
  if (aKeeps && bKeeps)
    takeA = std::llabs(shiftA) <= std::llabs(shiftB);
  else
    takeA = std::llabs(driftBefore + shiftA) <= std::llabs(driftBefore + shiftB);
  plan.overlap = takeA ? overlap : overlap + 1;
  plan.shift = takeA ? shiftA : shiftB;
  plan.driftAfter = driftBefore + plan.shift;
}

int64_t FramesForStretch(int64_t shift, int spf) {
  if (shift == 0) return 0;
  const double stretched = static_cast<double>(std::llabs(shift)) / kMaxStretch;
  return static_cast<int64_t>(std::ceil((stretched + 2.0 * kUnstretchedEnds) / spf));
}

}  // namespace

TSeamPlan PlanSeam(const TSeamPart& earlier, const TSeamPart& later, int spf, int64_t driftBefore,
                   int64_t earliestReplaceable) {
  TSeamPlan plan;
  if (spf <= 0 || earlier.padding < kDecoderLag || earlier.frames <= 0 || later.frames <= 0) return plan;
  ChooseShift(earlier, later, spf, driftBefore, plan);
  const int64_t audioEnd = earlier.frames * spf - earlier.padding + kDecoderLag;
  int64_t first = audioEnd / spf - kMargin;
  int64_t kept = (later.delay + kDecoderLag + spf - 1) / spf + kMargin;
  // Frame index of the later part's frames on the earlier part's grid.
  const int64_t laterBase = earlier.frames - plan.overlap;
  const int64_t wanted = std::max(kMinimumFrames, FramesForStretch(plan.shift, spf));
  for (bool earlierSide = true; laterBase + kept - first < wanted; earlierSide = !earlierSide) {
    if (earlierSide && first > earliestReplaceable) {
      --first;
    } else if (kept < later.frames - 1) {
      ++kept;
    } else if (first > earliestReplaceable) {
      --first;
    } else {
      return plan;
    }
  }
  for (int i = 0; i < kWindowSearch && first > earliestReplaceable && first - 1 >= 0 &&
                  !earlier.closesLong[static_cast<size_t>(first - 1)];
       ++i)
    --first;
  for (int i = 0; i < kWindowSearch && kept < later.frames - 1 && !later.opensLong[static_cast<size_t>(kept)]; ++i)
    ++kept;
  if (first < earliestReplaceable || first < 0 || kept >= later.frames) return plan;
  if (first > 0 && !earlier.closesLong[static_cast<size_t>(first - 1)]) return plan;
  if (!later.opensLong[static_cast<size_t>(kept)]) return plan;
  plan.firstReplaced = first;
  plan.keptFrom = kept;
  plan.newFrames = laterBase + kept - first;
  plan.possible = plan.newFrames > 0;
  return plan;
}

TSeamWarp SeamWarp(const TSeamPlan& plan, int spf) {
  return {plan.firstReplaced * spf + kUnstretchedEnds, (plan.firstReplaced + plan.newFrames) * spf - kUnstretchedEnds};
}

// The new frames play source position s at s + d(s): d is 0 up to the
// warp's start and grows linearly to the whole shift, which it reaches
// where the source meets the warp's end (warp end - shift).
TSeamMove SeamMove(const TSeamPlan& plan, const TSeamPart& earlier, int spf) {
  if (plan.shift == 0) return {};
  const TSeamWarp warp = SeamWarp(plan, spf);
  const int64_t seam = earlier.frames * spf - earlier.padding + kDecoderLag;
  return {plan.shift, seam - warp.start, warp.end - plan.shift - seam};
}
