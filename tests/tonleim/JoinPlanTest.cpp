// The join's decisions on made-up layouts, without a file: which path it
// takes, which inputs it skips, and where the bytes go on the block path.
#include "tonleim/JoinPlan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using tagwerk::TAudioLayout;
using tagwerk::TSummaryKind;

namespace {

// Each test builds file layouts in memory with Mp3, WithSummary, Existing and NewOutput, and hands
// them to PlanJoin with file-system facts and switches; a few call the steps DecideInputs,
// TakeSharedFormat and SaveOwnSeamFrames one by one. Only the returned TJoinPlan is checked: its
// path and shift flag, each input's status, the chosen format, and the positions and lengths the
// copy would use.
constexpr int64_t kMiB = 1024 * 1024;

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo: 417-byte frames.
constexpr std::array<uint8_t, 4> kMpeg1Header{0xFF, 0xFB, 0x90, 0x40};
// MPEG-2 Layer III, 64 kbit/s, 22050 Hz, joint stereo.
constexpr std::array<uint8_t, 4> kMpeg2Header{0xFF, 0xF3, 0x80, 0x40};

// An MP3 file: an ID3v2 tag of tagSize bytes, audio, an ID3v1 tag.
TAudioLayout Mp3(int64_t tagSize, int64_t audioBytes, const std::array<uint8_t, 4>& header = kMpeg1Header) {
  // The audio starts right behind the tag, and fileSize includes the 128-byte ID3v1 tag. For
  // example, Mp3(4096, 5000) gives audioStart 4096, audioEnd 9096 and fileSize 9224. With no audio
  // bytes, hasFrame is false.
  TAudioLayout layout;
  layout.id3v2Size = tagSize;
  layout.audioStart = tagSize;
  layout.audioEnd = tagSize + audioBytes;
  layout.id3v1Size = 128;
  layout.fileSize = layout.audioEnd + 128;
  layout.hasFrame = audioBytes > 0;
  layout.firstFrame = tagSize;
  layout.headerBytes = header;
  // The parsed header comes from the same four bytes, so kMpeg2Header yields the 22050 Hz sample
  // rate checked further down.
  layout.header = tagwerk::ParseMpegHeader(header.data());
  return layout;
}

// The same with an Info frame (and its LAME extension) first.
TAudioLayout WithSummary(TAudioLayout layout) {
  // Only the summary's kind and LAME flag change; every offset stays as Mp3 set it.
  layout.summary.kind = TSummaryKind::Info;
  layout.summary.hasLame = true;
  return layout;
}

// The first field says whether the input could be read, so an unreadable input carries an empty
// layout.
TInputLayout Readable(const TAudioLayout& layout) { return TInputLayout{true, layout}; }
TInputLayout Unreadable() { return TInputLayout{false, TAudioLayout{}}; }

// framesEnd goes to OutputTagFramesEnd. The cases pass -1 here together with FrontMoving
// expectations.
TJoinLayouts Existing(const TAudioLayout& output, int64_t framesEnd, std::vector<TInputLayout> inputs) {
  TJoinLayouts layouts;
  layouts.Output = output;
  layouts.OutputSize = output.fileSize;
  layouts.OutputTagFramesEnd = framesEnd;
  layouts.Inputs = std::move(inputs);
  return layouts;
}

// Only the flag and the inputs are set; Output and its sizes keep their defaults.
TJoinLayouts NewOutput(std::vector<TInputLayout> inputs) {
  TJoinLayouts layouts;
  layouts.OutputIsNew = true;
  layouts.Inputs = std::move(inputs);
  return layouts;
}

// The block tests expect ShiftLength to be a multiple of 4096, the first value here. A 0 there, or
// false in the second field, makes the cases expect FrontMoving.
const TFileSystemFacts kInserts4K{4096, true};
const TFileSystemFacts kNoInsertion{0, true};
const TFileSystemFacts kNoRecord{4096, false};

const TJoinSwitches kAppend{false, false};
const TJoinSwitches kFront{true, false};
const TJoinSwitches kFrontGapless{true, true};

struct TPathCase {
  std::string name;
  TJoinLayouts layouts;
  TFileSystemFacts facts;
  TJoinSwitches switches;
  TJoinPath path;
};

class JoinPath : public testing::TestWithParam<TPathCase> {};

// Each row checks that FrontShift is set exactly when FrontBlocks is chosen.
TEST_P(JoinPath, FollowsOutputSizeTagPaddingAndTheFileSystem) {
  const TPathCase& c = GetParam();
  const TJoinPlan plan = PlanJoin(c.layouts, c.facts, c.switches);
  EXPECT_EQ(plan.Path, c.path);
  EXPECT_EQ(plan.FrontShift, c.path == TJoinPath::FrontBlocks);
}

// One readable input with no tag and 40000 audio bytes.
const std::vector<TInputLayout> kOneInput{Readable(Mp3(0, 40000))};

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinPath,
    testing::Values(
        TPathCase{"AppendToLargeOutput", Existing(Mp3(4096, 3 * kMiB), 1000, kOneInput), kInserts4K, kAppend,
                  TJoinPath::Append},
        TPathCase{"NewOutput", NewOutput(kOneInput), kInserts4K, kAppend, TJoinPath::NewOutput},
        TPathCase{"NewOutputInFront", NewOutput(kOneInput), kInserts4K, kFront, TJoinPath::NewOutput},
        TPathCase{"FrontOfLargeTaggedOutput", Existing(Mp3(4096, 3 * kMiB), 1000, kOneInput), kInserts4K, kFront,
                  TJoinPath::FrontBlocks},
        TPathCase{"FrontIntoWidePadding", Existing(Mp3(300000, 3 * kMiB), 200, kOneInput), kInserts4K, kFront,
                  TJoinPath::FrontBlocks},
        TPathCase{"FrontOfSmallOutputMoves", Existing(Mp3(4096, kMiB / 2), 1000, kOneInput), kInserts4K, kFront,
                  TJoinPath::FrontMoving},
        TPathCase{"FrontOfOutputWithoutID3v2Moves", Existing(Mp3(0, 3 * kMiB), -1, kOneInput), kInserts4K, kFront,
                  TJoinPath::FrontMoving},
        TPathCase{"FrontWithoutInsertionMoves", Existing(Mp3(4096, 3 * kMiB), 1000, kOneInput), kNoInsertion,
                  kFront, TJoinPath::FrontMoving},
        TPathCase{"FrontWithoutRecordMoves", Existing(Mp3(4096, 3 * kMiB), 1000, kOneInput), kNoRecord, kFront,
                  TJoinPath::FrontMoving},
        TPathCase{"FrontOfTagWhosePaddingCannotResizeMoves", Existing(Mp3(4096, 3 * kMiB), -1, kOneInput),
                  kInserts4K, kFront, TJoinPath::FrontMoving},
        TPathCase{"FrontGaplessMoves", Existing(Mp3(4096, 3 * kMiB), 1000, kOneInput), kInserts4K, kFrontGapless,
                  TJoinPath::FrontMoving}),
    [](const testing::TestParamInfo<TPathCase>& info) { return info.param.name; });

TEST(JoinPlan, SkipsUnreadableOversizedAndMismatchedInputs) {
  TAudioLayout oversized = Mp3(5000, 0);
  // A 5000-byte tag in a 100-byte file cannot be read, so it is expected as Unreadable. The MPEG-2
  // input differs from the MPEG-1 output and becomes Mismatch.
  oversized.fileSize = 100;  // the tag claims more than the file holds
  const TJoinLayouts layouts = Existing(
      Mp3(4096, 3 * kMiB), 1000,
      {Readable(Mp3(0, 1000)), Unreadable(), Readable(oversized), Readable(Mp3(0, 1000, kMpeg2Header)),
       Readable(Mp3(100, 2000))});
  const TJoinPlan plan = PlanJoin(layouts, kInserts4K, kAppend);
  EXPECT_EQ(plan.Inputs, (std::vector<TInputStatus>{TInputStatus::Join, TInputStatus::Unreadable,
                                                     TInputStatus::Unreadable, TInputStatus::Mismatch,
                                                     TInputStatus::Join}));
  // Only the joined inputs count toward the output's largest size.
  EXPECT_EQ(plan.LargestSize, layouts.OutputSize + 1000 + 2000);
}

TEST(JoinPlan, ANewOutputTakesItsFormatFromTheFirstInputJoined) {
  // The first readable input is MPEG-2, so it sets the format. The MPEG-1 input behind it is then
  // judged a Mismatch.
  const TJoinPlan plan = PlanJoin(NewOutput({Unreadable(), Readable(Mp3(0, 1000, kMpeg2Header)),
                                             Readable(Mp3(0, 1000, kMpeg1Header))}),
                                  kInserts4K, kAppend);
  EXPECT_EQ(plan.Inputs,
            (std::vector<TInputStatus>{TInputStatus::Unreadable, TInputStatus::Join, TInputStatus::Mismatch}));
  ASSERT_TRUE(plan.HaveFormat);
  EXPECT_EQ(plan.Format.samplerate, 22050);
}

// /U into a new output: the format most parts share wins over the first
// part's, and the parts are judged against it anew.
TEST(JoinPlan, ConvertingIntoANewOutputTakesTheFormatMostPartsShare) {
  const TJoinLayouts layouts = NewOutput({Readable(Mp3(0, 1000, kMpeg2Header)), Unreadable(),
                                          Readable(Mp3(0, 1000, kMpeg1Header)),
                                          Readable(Mp3(0, 1000, kMpeg1Header))});
  TJoinPlan plan;
  // DecideInputs alone takes the first joined part's format, 22050 Hz.
  DecideInputs(plan, layouts);
  ASSERT_EQ(plan.Format.samplerate, 22050);
  // Two MPEG-1 parts outnumber one MPEG-2 part, so the format becomes 44100 Hz. The parts are
  // judged again: the MPEG-2 part turns into Mismatch, and the unreadable one stays Unreadable.
  TakeSharedFormat(plan, layouts);
  EXPECT_EQ(plan.Format.samplerate, 44100);
  EXPECT_EQ(plan.Inputs, (std::vector<TInputStatus>{TInputStatus::Mismatch, TInputStatus::Unreadable,
                                                     TInputStatus::Join, TInputStatus::Join}));
}

TEST(JoinPlan, AppendingInsertsBehindTheAudioAndSavesTheTrailingTags) {
  const TAudioLayout out = Mp3(4096, 5000);
  // Insert and save both sit at audioEnd 9096, so the bytes from there on are set aside before the
  // new audio goes in. No input has a summary, so none is written.
  const TJoinPlan plan = PlanJoin(Existing(out, 1000, kOneInput), kInserts4K, kAppend);
  EXPECT_EQ(plan.InsertPosition, out.audioEnd);
  EXPECT_EQ(plan.SavePosition, out.audioEnd);
  EXPECT_FALSE(plan.WithSummary);
}

TEST(JoinPlan, MovingInFrontInsertsBehindTheTagAndSavesTheAudio) {
  const TAudioLayout out = Mp3(4096, 5000);
  // 5000 bytes of audio behind the tag take the moving path. Insert and save both start at the
  // tag's end, 4096, where the old audio begins.
  const TJoinPlan plan = PlanJoin(Existing(out, 1000, kOneInput), kInserts4K, kFront);
  EXPECT_EQ(plan.Path, TJoinPath::FrontMoving);
  EXPECT_EQ(plan.InsertPosition, 4096);
  EXPECT_EQ(plan.SavePosition, 4096);
}

TEST(JoinPlan, AnInputsSummaryFrameGoesNewInFrontOfTheOutputsAudio) {
  const TAudioLayout out = Mp3(4096, 5000);
  const TJoinPlan plan = PlanJoin(Existing(out, 1000, {Readable(WithSummary(Mp3(0, 40000)))}), kInserts4K, kAppend);
  ASSERT_TRUE(plan.WithSummary);
  EXPECT_FALSE(plan.SummaryInPlace);
  EXPECT_FALSE(plan.WithLame);  // the output's audio comes first, and it has none
  // The summary takes the output's audio start, 4096, and the joined audio follows it
  // SummaryLength bytes later.
  EXPECT_EQ(plan.SummaryPosition, out.audioStart);
  EXPECT_EQ(plan.InsertPosition, out.audioStart + plan.SummaryLength);
  EXPECT_EQ(plan.OldAudioEnd - plan.OldAudioStart, out.CopyBytes());
}

// The block path: the inserted blocks, the new tag and the inputs fill
// exactly the space in front of the old audio, which does not move.
TEST(JoinPlan, BlocksInFrontHoldTheOldFramesTheInputsAndPadding) {
  struct TCase {
    int64_t tagSize;
    int64_t framesEnd;
    int64_t inputBytes;
    int64_t shift;  // expected
  };
  // Traced through the last check: tag 4096, inputs 40000, shift 40960 gives InsertPosition
  // 40960+4096-40000 = 5056. With a 300000-byte tag, 40000 bytes insert at 260000 with no shift.
  // 299800 bytes fill down to framesEnd 200 exactly. One byte more needs a 4096-byte block, and
  // the insert lands at 4295.
  for (const TCase c : {TCase{4096, 1000, 40000, 40960}, TCase{300000, 200, 40000, 0},
                        TCase{300000, 200, 299800, 0}, TCase{300000, 200, 299801, 4096}}) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tagSize << ", inputs " << c.inputBytes);
    const TAudioLayout out = Mp3(c.tagSize, 3 * kMiB);
    const TJoinPlan plan =
        PlanJoin(Existing(out, c.framesEnd, {Readable(Mp3(0, c.inputBytes))}), kInserts4K, kFront);
    ASSERT_EQ(plan.Path, TJoinPath::FrontBlocks);
    EXPECT_EQ(plan.ShiftLength, c.shift);
    EXPECT_EQ(plan.ShiftLength % 4096, 0);
    EXPECT_EQ(plan.RegionEnd, out.audioStart);
    EXPECT_EQ(plan.FramesEnd, c.framesEnd);
    EXPECT_GE(plan.NewTagSize, c.framesEnd);
    EXPECT_EQ(plan.InsertPosition, plan.NewTagSize);
    EXPECT_EQ(plan.InsertPosition + c.inputBytes, plan.ShiftLength + out.audioStart);
  }
}

TEST(JoinPlan, BlocksInFrontMakeRoomForANewSummaryFrame) {
  const TAudioLayout out = Mp3(4096, 3 * kMiB);
  const TAudioLayout input = WithSummary(Mp3(0, 40000));
  // The block path also has to fit the new summary frame: it goes right behind the new tag, and
  // the input's audio must still end at the old audio's start.
  const TJoinPlan plan = PlanJoin(Existing(out, 1000, {Readable(input)}), kInserts4K, kFront);
  ASSERT_EQ(plan.Path, TJoinPath::FrontBlocks);
  ASSERT_TRUE(plan.WithSummary);
  EXPECT_TRUE(plan.WithLame);  // the input's audio comes first
  EXPECT_EQ(plan.SummaryPosition, plan.NewTagSize);
  EXPECT_EQ(plan.InsertPosition, plan.NewTagSize + plan.SummaryLength);
  EXPECT_EQ(plan.InsertPosition + input.CopyBytes(), plan.ShiftLength + out.audioStart);
}

TEST(JoinPlan, SeamFramesOfTheOutputAreSavedWhenItsSummaryStaysInPlace) {
  TAudioLayout out = WithSummary(Mp3(4096, 50000));
  const TJoinLayouts layouts = Existing(out, 1000, kOneInput);
  // The output brings its own summary, which stays in place.
  TJoinPlan plan = PlanJoin(layouts, kInserts4K, kAppend);
  ASSERT_TRUE(plan.SummaryInPlace);
  const int64_t insert = plan.InsertPosition;
  // 834 bytes are two 417-byte frames. Saving them moves insert and save back by 834, and
  // OldAudioEnd is expected to become 834.
  SaveOwnSeamFrames(plan, 834, kAppend);
  EXPECT_EQ(plan.InsertPosition, insert - 834);
  EXPECT_EQ(plan.SavePosition, insert - 834);
  EXPECT_EQ(plan.OldAudioEnd, 834);
  // In front, the output's audio is written back whole: nothing moves.
  TJoinPlan front = PlanJoin(layouts, kInserts4K, kFront);
  const int64_t frontInsert = front.InsertPosition;
  SaveOwnSeamFrames(front, 834, kFront);
  EXPECT_EQ(front.InsertPosition, frontInsert);
}

}  // namespace
