/*
 * Works out a join's plan from the files' layouts in steps that share one TJoinPlan. DecideInputs
 * (or TakeSharedFormat under /U) marks each input and fixes the audio format. PlanPositions then
 * chooses where the summary frame goes and which part of the output is saved. SaveOwnSeamFrames
 * and PlanFrontSpace can shift those positions afterwards. FrontShiftWanted must run before
 * PlanFrontSpace because it sets RegionEnd, and PlanJoin runs the steps that need no file in that
 * order.
 */
#include "tonleim/JoinPlan.h"

#include <algorithm>

#include "tagwerk/mpeg/VbrSummary.h"
#include "tonleim/PartConversion.h"

using namespace tagwerk;

namespace {

void TakeFormatFrom(TJoinPlan& plan, const TAudioLayout& layout) {
  // The first layout with a frame sets the format, and every later call leaves it unchanged.
  if (plan.HaveFormat || !layout.hasFrame) return;
  plan.HaveFormat = true;
  plan.Format = layout.header;
}

// Reads plan.Inputs by index, so DecideInputs must already have filled it for every input.
bool Joined(const TJoinPlan& plan, size_t input) { return plan.Inputs[input] == TInputStatus::Join; }

// The file whose audio comes first in the output (the output's own when
// appending), among those with frames.
const TAudioLayout* FirstAudio(const TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches) {
  // When appending, the output's audio plays first. With /V the first joined input does, and the
  // output's audio is only the last choice.
  if (!switches.InsertAtFront && layouts.Output.hasFrame) return &layouts.Output;
  for (size_t i = 0; i < plan.Inputs.size(); ++i)
    if (Joined(plan, i) && layouts.Inputs[i].Layout.hasFrame) return &layouts.Inputs[i].Layout;
  return layouts.Output.hasFrame ? &layouts.Output : nullptr;
}

// A header of the audio's format whose frame holds the summary: the first
// audio's own bit rate when that is enough, else the lowest that is.
bool ChooseNewSummaryHeader(TJoinPlan& plan, const TAudioLayout& first) {
  std::array<uint8_t, 4> bytes = first.headerBytes;
  // Clearing the padding bit makes every length below the unpadded frame length.
  bytes[2] = static_cast<uint8_t>(bytes[2] & ~0x02);  // no padding
  const TMpegFrameHeaderInfo header = ParseMpegHeader(bytes.data());
  const int32_t needs = SummaryFrameNeeds(header, plan.WithLame);
  int32_t index = header.bitrateIndex;
  if (MpegFrameLengthFor(header, index) < needs) {
    // Tries bit-rate indexes from 1 upward and stops at the first frame long enough. Index 15 is
    // never used, so reaching it means no frame of this format fits.
    for (index = 1; index < 15 && MpegFrameLengthFor(header, index) < needs; ++index) {
    }
    if (index == 15) return false;
  }
  // Keeps the low nibble (sampling rate, cleared padding, private bit) and puts the chosen index
  // in the high nibble.
  bytes[2] = static_cast<uint8_t>((bytes[2] & 0x0F) | (index << 4));
  plan.SummaryHeader = bytes;
  plan.SummaryLength = MpegFrameLengthFor(header, index);
  return true;
}

bool AnyInputHasSummary(const TJoinPlan& plan, const TJoinLayouts& layouts) {
  for (size_t i = 0; i < plan.Inputs.size(); ++i)
    if (Joined(plan, i) && layouts.Inputs[i].Layout.HasSummary()) return true;
  return false;
}

int64_t JoinedInputBytes(const TJoinPlan& plan, const TJoinLayouts& layouts) {
  int64_t bytes = 0;
  for (size_t i = 0; i < plan.Inputs.size(); ++i)
    if (Joined(plan, i)) bytes += layouts.Inputs[i].Layout.CopyBytes();
  return bytes;
}

}  // namespace

void DecideInputs(TJoinPlan& plan, const TJoinLayouts& layouts) {
  plan.Inputs.clear();
  TakeFormatFrom(plan, layouts.Output);
  for (const auto& input : layouts.Inputs) {
    const TAudioLayout& layout = input.Layout;
    // Tags that claim more than the file holds leave nothing to copy: the
    // input is treated as unreadable rather than guessed at.
    const bool tagsFit = layout.id3v2Size <= layout.fileSize && layout.CopyBytes() >= 0;
    TInputStatus status = input.Read && tagsFit ? TInputStatus::Join : TInputStatus::Unreadable;
    // An input without a frame stays Join. The first joined input with a frame fixes the format
    // when the output had none.
    if (status == TInputStatus::Join && layout.hasFrame && plan.HaveFormat &&
        !SameMpegFormat(plan.Format, layout.header))
      status = TInputStatus::Mismatch;
    if (status == TInputStatus::Join) TakeFormatFrom(plan, layout);
    plan.Inputs.push_back(status);
  }
}

void TakeSharedFormat(TJoinPlan& plan, const TJoinLayouts& layouts) {
  std::vector<TMpegFrameHeaderInfo> formats;
  for (size_t i = 0; i < plan.Inputs.size(); ++i) {
    const TAudioLayout& layout = layouts.Inputs[i].Layout;
    const bool hasAudio = plan.Inputs[i] != TInputStatus::Unreadable && layout.hasFrame;
    // Unreadable or frameless inputs pass a default header, so the positions in formats still
    // match plan.Inputs.
    formats.push_back(hasAudio ? layout.header : TMpegFrameHeaderInfo{});
  }
  const int shared = MostSharedFormat(formats);
  if (shared < 0) return;
  plan.Format = formats[static_cast<size_t>(shared)];
  // Every readable input with a frame is judged again, so an earlier Mismatch can become Join.
  for (size_t i = 0; i < plan.Inputs.size(); ++i) {
    const TAudioLayout& layout = layouts.Inputs[i].Layout;
    if (plan.Inputs[i] != TInputStatus::Unreadable && layout.hasFrame)
      plan.Inputs[i] = SameMpegFormat(plan.Format, layout.header) ? TInputStatus::Join : TInputStatus::Mismatch;
  }
}

void PlanPositions(TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches) {
  const TAudioLayout& out = layouts.Output;
  plan.WithSummary = out.HasSummary() || AnyInputHasSummary(plan, layouts);
  if (plan.WithSummary) {
    const TAudioLayout* first = FirstAudio(plan, layouts, switches);
    plan.WithLame = first && first->HasSummary() && first->summary.hasLame;
    // The output's own summary frame is reused only when it is already long enough for the fields
    // now needed.
    if (out.HasSummary() && out.header.frameLength >= SummaryFrameNeeds(out.header, plan.WithLame)) {
      plan.SummaryInPlace = true;
      plan.SummaryPosition = out.firstFrame;
      plan.SummaryHeader = out.headerBytes;
      plan.SummaryLength = out.header.frameLength;
    } else if (!first || !ChooseNewSummaryHeader(plan, *first)) {
      plan.WithSummary = false;  // no frame of this format can hold one
    }
  }
  if (!plan.WithSummary || plan.SummaryInPlace) {
    // No new frame is written here. With /V the inputs go right behind the summary frame or the
    // tag, otherwise at audioEnd. An old-audio range is kept only when /V rewrites the summary in
    // place.
    const int64_t front = plan.SummaryInPlace ? out.SummaryEnd() : out.audioStart;
    plan.InsertPosition = switches.InsertAtFront ? front : out.audioEnd;
    plan.SavePosition = plan.InsertPosition;
    plan.OldAudioStart = 0;
    plan.OldAudioEnd = switches.InsertAtFront && plan.WithSummary ? out.audioEnd - plan.SavePosition : 0;
    return;
  }
  // A new summary frame goes in front of the output's audio, which moves.
  plan.SummaryPosition = out.audioStart;
  plan.SavePosition = out.audioStart;
  plan.InsertPosition = out.audioStart + plan.SummaryLength;
  plan.OldAudioStart = out.CopyStart() - plan.SavePosition;
  // The max keeps the range from being negative when CopyStart lies past audioEnd.
  plan.OldAudioEnd = std::max(plan.OldAudioStart, out.audioEnd - plan.SavePosition);
}

void SaveOwnSeamFrames(TJoinPlan& plan, int64_t cutEnd, const TJoinSwitches& switches) {
  // Applies only when appending behind an in-place summary. For example, cutEnd 800 moves both
  // positions 800 bytes back, and both offsets then point just past the saved seam frames.
  if (cutEnd <= 0 || !plan.SummaryInPlace || switches.InsertAtFront) return;
  plan.InsertPosition -= cutEnd;
  plan.SavePosition -= cutEnd;
  plan.OldAudioStart = plan.OldAudioEnd = cutEnd;
}

int64_t LargestOutputSize(const TJoinPlan& plan, const TJoinLayouts& layouts, int64_t seamBytes) {
  // SavePosition can lie beyond the current size when the tag claims more than the file holds.
  int64_t size = std::max(layouts.OutputSize, plan.SavePosition);
  if (plan.WithSummary && !plan.SummaryInPlace) size += plan.SummaryLength;
  return size + seamBytes + JoinedInputBytes(plan, layouts);
}

bool FrontShiftWanted(TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches) {
  const TAudioLayout& out = layouts.Output;
  if (!switches.InsertAtFront || switches.Gapless || layouts.OutputIsNew || out.id3v2Size <= 0 ||
      out.id3v2Size > out.fileSize || out.audioStart != out.id3v2Size)
    return false;
  // With an in-place summary, the summary frame must start right at the tag's end for the region
  // to be contiguous.
  if (plan.SummaryInPlace && out.firstFrame != out.audioStart) return false;
  plan.RegionEnd = plan.SummaryInPlace ? out.SummaryEnd() : plan.WithSummary ? out.CopyStart() : out.audioStart;
  return layouts.OutputSize - plan.RegionEnd > kFrontShiftThreshold;
}

bool FrontShiftPossible(const TJoinLayouts& layouts, const TFileSystemFacts& facts) {
  return facts.KeepsRecord && facts.InsertionUnit > 0 && layouts.OutputTagFramesEnd >= 0;
}

void PlanFrontSpace(TJoinPlan& plan, const TJoinLayouts& layouts, const TFileSystemFacts& facts) {
  const int64_t block = facts.InsertionUnit;
  plan.FrontShift = true;
  plan.FramesEnd = layouts.OutputTagFramesEnd;
  const int64_t inputs = JoinedInputBytes(plan, layouts);
  const int64_t summary = plan.WithSummary ? plan.SummaryLength : 0;
  const int64_t needed = plan.FramesEnd + summary + inputs;
  // Rounds the shortfall up to whole blocks. For example, block 4096, needed 10000 and RegionEnd
  // 3000 give a shortfall of 7000 and a ShiftLength of 8192.
  plan.ShiftLength = needed > plan.RegionEnd ? (needed - plan.RegionEnd + block - 1) / block * block : 0;
  // Continuing that example, a summary of 417 and inputs of 5583 give a NewTagSize of 8192 + 3000
  // − 6000 = 5192. That is at least FramesEnd (4000), and the difference becomes zero padding.
  plan.NewTagSize = plan.ShiftLength + plan.RegionEnd - summary - inputs;
  plan.SummaryPosition = plan.NewTagSize;
  plan.InsertPosition = plan.NewTagSize + summary;
}

TJoinPath PathOf(const TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches) {
  // The block path takes precedence, and a new output comes next.
  if (plan.FrontShift) return TJoinPath::FrontBlocks;
  if (layouts.OutputIsNew) return TJoinPath::NewOutput;
  return switches.InsertAtFront ? TJoinPath::FrontMoving : TJoinPath::Append;
}

TJoinPlan PlanJoin(const TJoinLayouts& layouts, const TFileSystemFacts& facts, const TJoinSwitches& switches) {
  TJoinPlan plan;
  DecideInputs(plan, layouts);
  PlanPositions(plan, layouts, switches);
  // Counts no seam bytes, since /G seams are made later.
  plan.LargestSize = LargestOutputSize(plan, layouts, 0);
  // FrontShiftWanted runs first because it sets RegionEnd. FrontShiftPossible is asked only when
  // the shift is wanted.
  if (FrontShiftWanted(plan, layouts, switches) && FrontShiftPossible(layouts, facts))
    PlanFrontSpace(plan, layouts, facts);
  plan.Path = PathOf(plan, layouts, switches);
  return plan;
}
