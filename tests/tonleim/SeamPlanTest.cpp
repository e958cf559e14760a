// Where a gapless seam goes on the frame grid: the later part's frames
// land on the grid, the shift is absorbed within the stretch limit, and
// the summed drift stays bounded.
#include "tonleim/SeamPlan.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TSeamPart Part(int64_t frames, int32_t delay, int32_t padding) {
  TSeamPart part;
  part.frames = frames;
  part.delay = delay;
  part.padding = padding;
  part.opensLong.assign(static_cast<size_t>(frames), true);
  part.closesLong.assign(static_cast<size_t>(frames), true);
  return part;
}

struct TGridCase {
  int spf;
  int32_t padding;  // of the earlier part
  int32_t delay;    // of the later part
  int64_t driftBefore;
};

class SeamGrid : public testing::TestWithParam<TGridCase> {};

TEST_P(SeamGrid, LaterPartLandsOnTheGridAndTheShiftIsAbsorbedWithinTheLimit) {
  const TGridCase c = GetParam();
  const TSeamPart earlier = Part(2000, 576, c.padding);
  const TSeamPart later = Part(2000, c.delay, 900);
  const TSeamPlan plan = PlanSeam(earlier, later, c.spf, c.driftBefore, 0);
  ASSERT_TRUE(plan.possible);
  // The later part's audio starts where the earlier one's ends, moved by the shift.
  const int64_t audioEnd = earlier.frames * c.spf - c.padding + kDecoderLag;
  EXPECT_EQ((earlier.frames - plan.overlap) * c.spf + c.delay + kDecoderLag, audioEnd + plan.shift);
  EXPECT_LT(std::llabs(plan.shift), c.spf);
  EXPECT_EQ(plan.driftAfter, c.driftBefore + plan.shift);
  EXPECT_LE(std::llabs(plan.driftAfter), kMaxDrift);
  // Every frame holding the earlier part's padding or the later part's delay is replaced.
  EXPECT_LE((plan.firstReplaced + 1) * c.spf, audioEnd);
  EXPECT_GE(plan.keptFrom * c.spf, c.delay + kDecoderLag);
  // The stretch is long enough to stay within 5 cents away from its ends.
  const int64_t stretched = plan.newFrames * c.spf - 2 * kUnstretchedEnds;
  EXPECT_LE(static_cast<double>(std::llabs(plan.shift)), kMaxStretch * static_cast<double>(stretched) + 1e-9);
  EXPECT_EQ(plan.newFrames, earlier.frames - plan.overlap + plan.keptFrom - plan.firstReplaced);
  // How the stretch moves the audio around the seam, checked against the
  // map the new frames are encoded with (output position to source
  // position): a source position moved by `move` maps back to itself.
  const TSeamMove move = SeamMove(plan, earlier, c.spf);
  EXPECT_EQ(move.shift, plan.shift);
  const TSeamWarp warp = SeamWarp(plan, c.spf);
  const double width = static_cast<double>(warp.end - warp.start);
  const auto sourceOf = [&](double played) {
    if (played < static_cast<double>(warp.start)) return played;
    if (played >= static_cast<double>(warp.end)) return played - static_cast<double>(plan.shift);
    return static_cast<double>(warp.start) +
           (played - static_cast<double>(warp.start)) * (width - static_cast<double>(plan.shift)) / width;
  };
  for (const int64_t fromSeam : {-move.before - 100, -move.before / 2, int64_t{0}, move.after / 2, move.after + 100}) {
    double moved = 0;
    if (plan.shift != 0 && fromSeam > -move.before)
      moved = fromSeam >= move.after ? static_cast<double>(plan.shift)
                                     : static_cast<double>(plan.shift) * static_cast<double>(fromSeam + move.before) /
                                           static_cast<double>(move.before + move.after);
    const double source = static_cast<double>(audioEnd + fromSeam);
    EXPECT_NEAR(sourceOf(source + moved), source, 1.0) << fromSeam;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SeamGrid,
                         testing::Values(TGridCase{1152, 669, 576, 0}, TGridCase{1152, 1487, 576, -288},
                                         TGridCase{1152, 1372, 576, 500}, TGridCase{1152, 1727, 576, -576},
                                         TGridCase{1152, 529, 0, 0}, TGridCase{1152, 576 + 1152 - 576, 576, 0},
                                         TGridCase{576, 905, 576, 0}, TGridCase{576, 700, 576, 280},
                                         TGridCase{576, 1100, 576, -280}));

TEST(SeamPlan, AGapOfWholeFramesNeedsNoStretch) {
  const TSeamPlan plan = PlanSeam(Part(100, 576, 1152 + 576), Part(100, 576, 900), 1152, 0, 0);
  ASSERT_TRUE(plan.possible);
  EXPECT_EQ(plan.shift, 0);
}

TEST(SeamPlan, RefusesWhatCannotBeMadeExactly) {
  // Padding shorter than the decoder's lag: the part's last samples lie beyond its frames.
  EXPECT_FALSE(PlanSeam(Part(100, 576, 300), Part(100, 576, 900), 1152, 0, 0).possible);
  // Parts too short for the stretch the shift needs.
  EXPECT_FALSE(PlanSeam(Part(8, 576, 1000), Part(8, 576, 900), 1152, 0, 0).possible);
  // The frames in front belong to the seam before this part.
  EXPECT_FALSE(PlanSeam(Part(100, 576, 1000), Part(100, 576, 900), 1152, 0, 99).possible);
}

TEST(SeamPlan, TheStretchEndsBesideLongWindows) {
  TSeamPart earlier = Part(400, 576, 1000);
  TSeamPart later = Part(400, 576, 900);
  const TSeamPlan plain = PlanSeam(earlier, later, 1152, 0, 0);
  ASSERT_TRUE(plain.possible);
  earlier.closesLong[static_cast<size_t>(plain.firstReplaced - 1)] = false;
  later.opensLong[static_cast<size_t>(plain.keptFrom)] = false;
  const TSeamPlan moved = PlanSeam(earlier, later, 1152, 0, 0);
  ASSERT_TRUE(moved.possible);
  EXPECT_LT(moved.firstReplaced, plain.firstReplaced);
  EXPECT_GT(moved.keptFrom, plain.keptFrom);
  EXPECT_TRUE(earlier.closesLong[static_cast<size_t>(moved.firstReplaced - 1)]);
  EXPECT_TRUE(later.opensLong[static_cast<size_t>(moved.keptFrom)]);
}

}  // namespace
