// The run: summary, then the join that works in place on the output.
//
// The join comes in three rooms: the plan (JoinPlan) decides from the
// files' layouts what happens, the writer (JoinWriter) does it to the
// output through the recovery record, and the report (JoinReport) says
// it. This file reads what the plan needs, runs the steps in their order
// and tells the user how each went.
//
// The output's tail (everything from the insertion point to its end) is
// saved to a side file beside the output, every input's audio is written at
// the insertion point, and the tail is written back behind it. Only audio is
// copied: the inputs' ID3, APE and Lyrics3 tags stay behind, and so do
// their summary frames ("Xing", "Info", "VBRI"); when any file of the join
// had one, the output's audio begins with one new summary frame that
// counts all of it. A join that fails after the output was opened puts the
// output back as it was before the run began, so the user's audio is
// never lost. The change runs under a recovery record (TChangeJournal):
// the tail and the output's summary frame are in the side file, and the
// record on the disk, before the output's first byte changes, so that a
// kill, a crash or a power loss leaves an output that the next run of
// either program puts back; a join into a new output records that it made
// the file, and the next run removes what is left of it. Only where the
// output's directory cannot hold a record does the tail go to a temporary
// file as before, with a warning. Everything the join needs on the disk
// (the output's new size, the side file) is reserved first: a full disk
// ends the join before anything changed. A /V join into a large output
// with an ID3v2 tag, on a file system that can, inserts whole blocks at the
// output's start instead of moving its audio: the new tag (the old frames,
// byte for byte, with the slack as padding), the summary frame and the
// inputs fill the space in front of the old audio, which stays in place. SIGINT, SIGTERM and SIGHUP are held while the output is
// open: the join sees them between copy chunks and ends like a failure,
// with the output restored, and one that comes when the output is already
// complete takes effect after the join.
#include "tonleim/Run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"
#include "services/Interruptions.h"
#include "services/Locale.h"
#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/Files.h"
#include "tonleim/GainCopy.h"
#include "tonleim/GaplessSeams.h"
#include "tonleim/JoinPlan.h"
#include "tonleim/JoinProgress.h"
#include "tonleim/JoinReport.h"
#include "tonleim/JoinTags.h"
#include "tonleim/JoinWriter.h"
#include "tonleim/PartConversion.h"
#include "tonleim/Tonleim.h"
#include "tonleim/VzDisk.h"

using namespace tagwerk;

namespace {

// What the join keeps of one input beside its plan (its layout and status
// are the plan's, at Index).
struct TInputPlan {
  const TInputFile* File = nullptr;
  size_t Index = 0;
  // Opened ahead, when the join must know every input's size before it
  // writes (the /V join that inserts blocks at the output's start), and
  // for /G, whose seams are made before anything is written.
  std::unique_ptr<TFileStream> Opened;
  int GainSteps = 0;  // /A: its global_gain fields move by this many steps
  // /U: converted from ConvertedFrom to ConvertedTo (Opened holds the new
  // audio); said at its turn.
  bool Converted = false;
  TMpegFrameHeaderInfo ConvertedFrom;
  TMpegFrameHeaderInfo ConvertedTo;
  TPieceCut Cut;
};

// State of one join.
struct TJoin {
  explicit TJoin(const TOptions& options)
      : Options(options), Switches{options.InsertAtFront, options.Gapless},
        Writer(options.OutputFileName, Plan, Layouts, Switches), Tags(options) {}

  // First, so that it ends last: a held signal acts only after the files
  // are closed.
  services::TInterruptionHold Hold;
  const TOptions& Options;
  TRunOutcome Outcome;

  // What the output looked like before the join touched it, and the
  // other files' layouts, read before the plan.
  TJoinLayouts Layouts;
  TJoinSwitches Switches;
  TJoinPlan Plan;
  TJoinWriter Writer;

  std::vector<TInputPlan> Inputs;
  TPieceCut OldAudioCut;  // /G: the output's own audio at its seam
  int64_t SeamBytes = 0;  // /G: every seam's new frames

  TJoinTags Tags;  // chapters (/K) and tags taken over (/T)
};

void ReportFullDisk(const TJoin& join) { ::ReportFullDisk(join.Options.OutputFileName); }

void ReportOutputFault(const TJoin& join, TOutputFault fault) {
  ::ReportOutputFault(fault, join.Options.OutputFileName);
}

// Reports a failure after the output was touched: the output is restored
// first; the temporary file goes only when nothing of the output lives in
// it any more.
// A held interruption ends the join the same way, with the user's abort
// message instead of the error (and no beep: nothing went wrong).
void ReportFailure(TJoin& join, TOutputFault fault) {
  const bool restored = join.Writer.Restore();
  join.Outcome.Failed = true;
  if (services::Interrupted()) {
    // Ended by that same signal once everything is put away (main).
    join.Outcome.Interruption = join.Hold.Take();
    ReportInterrupted();
  } else {
    ReportOutputFault(join, fault);
  }
  join.Writer.DropTempFile(restored);
  // Otherwise the record stays: the next run puts the output back from it.
  if (!restored) ReportSavedRest(join.Writer.SavedRestPath());
}

void ReportWriteFailure(TJoin& join) {
  ReportFailure(join, TOutputFault::Writing);
}

// Polled between the steps of the join; true when it was interrupted and
// has been ended.
bool EndedByInterruption(TJoin& join) {
  if (!services::Interrupted()) return false;
  ReportFailure(join, TOutputFault::Writing);  // says the abort instead
  return true;
}

// ------------------------------------------------------------ planning

bool Joins(const TJoin& join, const TInputPlan& plan) { return join.Plan.Inputs[plan.Index] == TInputStatus::Join; }
const TAudioLayout& LayoutOf(const TJoin& join, const TInputPlan& plan) {
  return join.Layouts.Inputs[plan.Index].Layout;
}

void ConvertMismatchedInputs(TJoin& join);

// Reads every input's tags and first frame, in joining order, and decides
// which of them are joined; nothing is printed yet.
void PlanInputs(TJoin& join) {
  for (const auto& input : join.Options.InputFiles) {
    TInputLayout read;
    try {
      const std::unique_ptr<TFileStream> stream = OpenToRead(input.DiskName);
      read.Layout = ReadAudioLayout(*stream);
      join.Tags.ReadInput(input, *stream, read.Layout);
      read.Read = true;
    } catch (const EStreamError&) {
    }
    TInputPlan plan;
    plan.File = &input;
    plan.Index = join.Inputs.size();
    join.Inputs.push_back(std::move(plan));
    join.Layouts.Inputs.push_back(std::move(read));
  }
  DecideInputs(join.Plan, join.Layouts);
  if (join.Options.ConvertFormats) ConvertMismatchedInputs(join);
}

// /U: every part of another format than the output's is converted to it
// now; one that cannot be is left out as without /U. This is the hook
// where a part is converted instead of copied: its new audio is joined
// like any other part's.
void ConvertMismatchedInputs(TJoin& join) {
  const TAudioLayout* source = join.Layouts.Output.hasFrame ? &join.Layouts.Output : nullptr;
  if (!source) {
    TakeSharedFormat(join.Plan, join.Layouts);
    for (const auto& plan : join.Inputs)
      if (!source && Joins(join, plan) && LayoutOf(join, plan).hasFrame) source = &LayoutOf(join, plan);
  }
  if (!source) return;
  const TConversionTarget target = ConversionTargetOf(*source);
  for (auto& plan : join.Inputs) {
    if (join.Plan.Inputs[plan.Index] != TInputStatus::Mismatch) continue;
    TAudioLayout& original = join.Layouts.Inputs[plan.Index].Layout;
    try {
      const std::unique_ptr<TFileStream> file = OpenToRead(plan.File->DiskName);
      std::unique_ptr<TFileStream> converted = ConvertPart(*file, original, target);
      if (!converted) continue;
      const TAudioLayout layout = ReadAudioLayout(*converted);
      join.Tags.ReadConvertedInput(*plan.File, *converted, layout);
      plan.Converted = true;
      plan.ConvertedFrom = original.header;
      plan.ConvertedTo = join.Plan.Format;
      original = layout;
      plan.Opened = std::move(converted);
      join.Plan.Inputs[plan.Index] = TInputStatus::Join;
    } catch (const EStreamError&) {
    }
  }
}

// Decides where the summary frame goes and where the inputs are written.
void PlanOutput(TJoin& join) { PlanPositions(join.Plan, join.Layouts, join.Switches); }

// /A: every joined part measured and its steps planned before anything
// is written; into an existing output with audio, toward its loudness.
void PlanGains(TJoin& join) {
  std::vector<TGainPart> parts;
  for (const auto& plan : join.Inputs)
    if (Joins(join, plan))
      parts.push_back({plan.File->DiskName, plan.Converted ? plan.Opened.get() : nullptr,
                       LayoutOf(join, plan).CopyStart(), LayoutOf(join, plan).audioEnd, 0});
  const TAudioLayout& out = join.Layouts.Output;
  const bool outputHasAudio = !join.Layouts.OutputIsNew && out.hasFrame;
  join.Tags.KnowPeak(
      PlanEvenLoudness(parts, outputHasAudio ? &join.Writer.Output() : nullptr, out.CopyStart(), out.audioEnd));
  size_t next = 0;
  for (auto& plan : join.Inputs)
    if (Joins(join, plan)) plan.GainSteps = parts[next++].Steps;
}

// ------------------------------------------------------------ /G

TGaplessPiece PieceOfOutput(TJoin& join) {
  TGaplessPiece piece;
  piece.Stream = &join.Writer.Output();
  piece.Start = join.Layouts.Output.CopyStart();
  piece.End = join.Layouts.Output.audioEnd;
  piece.Layout = &join.Layouts.Output;
  piece.IsInput = false;
  return piece;
}

// Every seam's frames are made now, before anything is written: the pieces
// in the output's order (the output's own audio first when appending,
// last when inserting in front), each input opened for the rest of the join.
void PlanSeams(TJoin& join) {
  std::vector<TGaplessPiece> pieces;
  std::vector<TPieceCut*> cuts;
  std::vector<const TInputFile*> files;  // nullptr: the output's own audio
  const bool oldAudio = join.Layouts.Output.hasFrame && join.Layouts.Output.audioEnd > join.Layouts.Output.CopyStart();
  if (oldAudio && !join.Options.InsertAtFront) {
    pieces.push_back(PieceOfOutput(join));
    cuts.push_back(&join.OldAudioCut);
    files.push_back(nullptr);
  }
  for (auto& plan : join.Inputs) {
    if (!Joins(join, plan) || !LayoutOf(join, plan).hasFrame || LayoutOf(join, plan).CopyBytes() <= 0) continue;
    if (!plan.Opened) {
      try {
        plan.Opened = OpenToRead(plan.File->DiskName);
      } catch (const EStreamError&) {
        continue;  // reported as unreadable when its turn comes
      }
    }
    TGaplessPiece piece;
    piece.Stream = plan.Opened.get();
    piece.Start = LayoutOf(join, plan).CopyStart();
    piece.End = LayoutOf(join, plan).audioEnd;
    piece.Layout = &LayoutOf(join, plan);
    piece.GainSteps = plan.GainSteps;
    pieces.push_back(piece);
    cuts.push_back(&plan.Cut);
    files.push_back(plan.File);
  }
  if (oldAudio && join.Options.InsertAtFront) {
    pieces.push_back(PieceOfOutput(join));
    cuts.push_back(&join.OldAudioCut);
    files.push_back(nullptr);
  }
  if (pieces.size() < 2 || !join.Plan.HaveFormat) return;
  if (join.Plan.WithSummary) {
    PlanGaplessSeams(join.Plan.Format, pieces);
  } else {
    // No file of the join has a summary frame: none knows its delay.
    for (size_t i = 1; i < pieces.size(); ++i) pieces[pieces[i].IsInput ? i : i - 1].LacksGapInfo = true;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    *cuts[i] = TPieceCut{pieces[i].CutStart, pieces[i].CutEnd, std::move(pieces[i].SeamAfter), pieces[i].LacksGapInfo};
    join.SeamBytes += static_cast<int64_t>(cuts[i]->SeamAfter.size());
    // The chapters (/K) move with the audio.
    if (pieces[i].GaplessFront) {
      const TSeamMove& move = pieces[i].FrontMove;
      join.Tags.PlaceSeam(files[i], {true, pieces[i].FrontOverlap, move.shift, move.before, move.after});
    }
  }
  // Appending behind the output's audio left in place: its replaced frames
  // are overwritten, so they are saved with the tail.
  SaveOwnSeamFrames(join.Plan, join.OldAudioCut.End, join.Switches);
}

// ------------------------------------------------------------ copying

// One input's audio into the output: copied as it is, cut at its seams for
// /G, its gain changed for /A. A part of another format (/U) comes here
// already converted: input is its new audio (ConvertMismatchedInputs).
bool WritePart(TJoin& join, TInputPlan& plan, TFileStream& input) {
  const TAudioLayout& layout = LayoutOf(join, plan);
  const int64_t count = layout.CopyBytes() - plan.Cut.Start - plan.Cut.End;
  return join.Writer.CopyPart(input, layout.CopyStart() + plan.Cut.Start, count, layout, plan.GainSteps);
}

bool CopyInputFile(TJoin& join, TInputPlan& plan) {
  if (join.Plan.Inputs[plan.Index] == TInputStatus::Mismatch) {
    ReportMismatchedInput(*plan.File, LayoutOf(join, plan).header, join.Plan.Format);
    ++join.Outcome.LeftOut;
    return true;
  }
  std::unique_ptr<TFileStream> inputStream = std::move(plan.Opened);
  // With /G the seams were made with the inputs opened then.
  if (Joins(join, plan) && !inputStream && !join.Options.Gapless) {
    try {
      inputStream = OpenToRead(plan.File->DiskName);
    } catch (const EStreamError&) {
    }
  }
  if (!inputStream) {
    if (Joins(join, plan)) join.Tags.LeaveOut(*plan.File);
    ReportUnreadableInput(*plan.File);
    ++join.Outcome.LeftOut;
    return true;
  }
  if (plan.Converted) ReportConversion(*plan.File, plan.ConvertedFrom, plan.ConvertedTo);
  if (plan.Cut.LacksGapInfo) ReportPlainSeam(*plan.File);
  if (!WritePart(join, plan, *inputStream)) {
    inputStream.reset();
    ReportWriteFailure(join);
    return false;
  }
  if (!join.Writer.WriteSeam(plan.Cut.SeamAfter)) {
    ReportWriteFailure(join);
    return false;
  }
  ++join.Outcome.Joined;
  return true;
}

bool PlaceOldAudio(TJoin& join) {
  const TWriteFault fault = join.Writer.PlaceOldAudio(join.OldAudioCut);
  if (fault == TWriteFault::None) return true;
  ReportFailure(join, fault == TWriteFault::Reading ? TOutputFault::Reading : TOutputFault::Writing);
  return false;
}

bool RestoreTail(TJoin& join) {
  if (join.Writer.WriteRestBack()) return true;
  ReportWriteFailure(join);
  return false;
}

bool WriteSummaryFrame(TJoin& join) {
  if (join.Writer.WriteSummaryFrame()) return true;
  ReportWriteFailure(join);
  return false;
}

// ------------------------------------------------------------ /V without moving the audio

// Opens every input to be joined before anything is written, so that the
// space in front of the old audio is known; one that cannot be opened is
// reported in its turn, as always.
void OpenInputsAhead(TJoin& join) {
  for (auto& plan : join.Inputs) {
    if (!Joins(join, plan) || plan.Opened) continue;
    try {
      plan.Opened = OpenToRead(plan.File->DiskName);
    } catch (const EStreamError&) {
      join.Plan.Inputs[plan.Index] = TInputStatus::Unreadable;
    }
  }
}

// Decides whether the /V join inserts blocks at the output's start instead
// of moving its audio, and plans the space. The file system and the tag
// are asked only when the layouts allow it, and the inputs are opened
// ahead only then.
bool PlanFrontShift(TJoin& join) {
  if (!FrontShiftWanted(join.Plan, join.Layouts, join.Switches)) return false;
  TFileSystemFacts facts;
  facts.KeepsRecord = join.Writer.HasRecord();
  facts.InsertionUnit = join.Writer.Output().InsertionUnit();
  join.Layouts.OutputTagFramesEnd = join.Writer.TagPaddingStart();
  if (!FrontShiftPossible(join.Layouts, facts)) return false;
  OpenInputsAhead(join);
  PlanFrontSpace(join.Plan, join.Layouts, facts);
  return true;
}

// Ends the join when the output could not be prepared: it is as it was.
bool FailUnchanged(TJoin& join, bool fullDisk) {
  join.Writer.Restore();
  join.Writer.DropRecord();
  join.Outcome.Failed = true;
  if (fullDisk) {
    ReportFullDisk(join);
  } else {
    ReportOutputFault(join, TOutputFault::Reading);
  }
  return false;
}

bool ReserveForMoving(TJoin& join, bool& fullDisk);

// The old tag and summary frame into the record, then the blocks in front
// and the new tag. A file system that cannot insert leaves the join to the
// moving path, with its space reserved now.
bool ShiftFront(TJoin& join) {
  switch (join.Writer.ShiftFront()) {
    case TJoinWriter::TShift::Done:
      return true;
    case TJoinWriter::TShift::Failed:
      return FailUnchanged(join, platform::IsOutOfSpaceText(join.Writer.RecordReason()));
    case TJoinWriter::TShift::NotSupported: {
      join.Plan.FrontShift = false;
      PlanOutput(join);  // the positions of the moving path
      join.Plan.Path = PathOf(join.Plan, join.Layouts, join.Switches);
      bool fullDisk = false;
      if (ReserveForMoving(join, fullDisk)) return true;
      return FailUnchanged(join, fullDisk);
    }
    case TJoinWriter::TShift::WriteFailed:
      break;
  }
  ReportWriteFailure(join);
  return false;
}

// ------------------------------------------------------------ tags

void ReportTagFailure(TJoin& join, TTagStep step) {
  ReportFailure(join, step == TTagStep::ReadFailed ? TOutputFault::Reading : TOutputFault::Writing);
}

// Before anything is copied: what the tags need is read, and a new output
// gets its tag now, so that its audio follows it.
bool PlanTags(TJoin& join) {
  if (!join.Tags.Wanted()) return true;
  std::vector<const TInputFile*> joined;
  for (const auto& plan : join.Inputs)
    if (Joins(join, plan)) joined.push_back(plan.File);
  TTagStep step = join.Tags.Plan(join.Writer.Output(), join.Layouts.Output, join.Layouts.OutputIsNew, joined,
                                 join.Plan.HaveFormat ? &join.Plan.Format : nullptr);
  try {
    if (step == TTagStep::Done && join.Layouts.OutputIsNew) {
      join.Layouts.OutputSize = join.Writer.Output().Size();
      join.Layouts.Output = ReadAudioLayout(join.Writer.Output());
    }
  } catch (const EStreamError&) {
    step = TTagStep::ReadFailed;
  }
  if (step == TTagStep::Done) return true;
  ReportTagFailure(join, step);
  return false;
}

// Once the audio is in place.
bool FinishTags(TJoin& join) {
  const TTagStep step = join.Tags.Finish(join.Writer.Output(), join.Writer.Journal());
  if (step == TTagStep::Done) return true;
  ReportTagFailure(join, step);
  return false;
}

// ------------------------------------------------------------ the join

void ReportOpenFailure(TJoin& join) {
  // Nothing was written; a just-created output and the empty temporary
  // file are not left behind. Anything else stays as it was.
  TJoinWriter& writer = join.Writer;
  if (writer.IsOpen() && join.Layouts.OutputIsNew) writer.RemoveNewOutput();
  writer.DropRecord();
  writer.Close();
  writer.DropTempFile(true);
  join.Outcome.Failed = true;
  ::ReportOpenFailure(join.Options.OutputFileName, writer.NotAnOrdinaryFile());
}

// Saves the output's own summary frame, which the join rewrites in place,
// so that a failure can put it back.
bool SaveSummaryFrame(TJoin& join) {
  if (join.Writer.SaveSummaryFrame()) return true;
  ReportFailure(join, TOutputFault::Reading);
  return false;
}

// Ends a join that could not be prepared: nothing of the output changed;
// the record, a new output and the temporary file go.
bool AbandonPreparation(TJoin& join, bool fullDisk) {
  TJoinWriter& writer = join.Writer;
  if (writer.HasRecord() && !join.Layouts.OutputIsNew) writer.Journal()->Rollback();
  if (!fullDisk) {
    ReportOpenFailure(join);
    return false;
  }
  if (join.Layouts.OutputIsNew) writer.RemoveNewOutput();
  writer.DropRecord();
  writer.Close();
  writer.DropTempFile(true);
  join.Outcome.Failed = true;
  ReportFullDisk(join);
  return false;
}

bool ReserveForMoving(TJoin& join, bool& fullDisk) {
  TJoinWriter& writer = join.Writer;
  const int64_t saved =
      writer.RestSize() + (join.Plan.SummaryInPlace && writer.HasRecord() ? join.Plan.SummaryLength : 0);
  return writer.ReserveOutput(join.Plan.LargestSize, fullDisk) && writer.ReserveSaved(saved, fullDisk);
}

// Before the output's first byte changes: the recovery record (or, where
// the output's directory cannot hold one, the temporary file and a
// warning), every size the join can leave, and the space on the disk for
// the output's new size and for the saved bytes.
bool PrepareChange(TJoin& join) {
  TJoinWriter& writer = join.Writer;
  join.Plan.LargestSize = LargestOutputSize(join.Plan, join.Layouts, join.SeamBytes);
  writer.MeasureRest();
  bool fullDisk = false;
  switch (writer.BeginRecord()) {
    case TJoinWriter::TBegin::Started:
      break;
    case TJoinWriter::TBegin::NoRecordHere:
      ReportNoRecordBeside(join.Options.OutputFileName);
      if (!writer.UseTempFile()) return AbandonPreparation(join, false);
      break;
    case TJoinWriter::TBegin::Failed: {
      const bool full = platform::IsOutOfSpaceText(writer.RecordReason());
      writer.DropRecord();
      return AbandonPreparation(join, full);
    }
  }
  if (writer.Unnamed()) {
    // Nothing to save and nothing to record: it has no name yet.
    if (!writer.ReserveOutput(join.Plan.LargestSize, fullDisk)) return AbandonPreparation(join, fullDisk);
    return true;
  }
  if (!writer.ExpectSize(join.Plan.LargestSize))
    return AbandonPreparation(join, platform::IsOutOfSpaceText(writer.RecordReason()));
  // /G moves the output's audio: its seam's frames change.
  join.Plan.FrontShift = writer.HasRecord() && !join.Options.Gapless && PlanFrontShift(join);
  join.Plan.Path = PathOf(join.Plan, join.Layouts, join.Switches);
  if (join.Plan.FrontShift) {
    const int64_t size = std::max(join.Plan.LargestSize, join.Layouts.OutputSize + join.Plan.ShiftLength);
    if (!writer.ReserveOutput(size, fullDisk) || !writer.ReserveSaved(join.Plan.RegionEnd, fullDisk))
      return AbandonPreparation(join, fullDisk);
    return true;
  }
  if (!ReserveForMoving(join, fullDisk)) return AbandonPreparation(join, fullDisk);
  return true;
}

// The output's rest saved before the moving paths write; a failure leaves
// the output as it was.
bool SaveTail(TJoin& join) {
  const TWriteFault fault = join.Writer.SaveRest();
  if (fault == TWriteFault::None) return true;
  if (fault == TWriteFault::FullDisk) {
    ReportFullDisk(join);
  } else {
    ReportOutputFault(join, TOutputFault::Reading);
  }
  join.Writer.Restore();
  join.Writer.DropRecord();
  join.Writer.DropTempFile(true);
  join.Outcome.Failed = true;
  return false;
}

// The joined output is on the disk, and then the record goes.
bool FinishChange(TJoin& join) {
  if (join.Writer.Commit()) return true;
  ReportWriteFailure(join);
  return false;
}

}  // namespace

// A change of the output that was cut off (a kill, a crash: a recovery
// record beside it) is put back before anything else. A record that does
// not match the output ends the run with nothing changed; an output whose
// writer is still at work is refused by the open of the join.
bool RecoverOutput(const std::u16string& output) {
  TTagResult result;
  if (RecoverBeforeUse(output, result)) {
    if (!result.RestoredFile.empty())
      ReportRecovered(output);
    return true;
  }
  if (result.RefusedRecord.empty()) return true;
  ReportRecordMismatch(result.RefusedRecord);
  return false;
}

namespace {

bool JoinFiles(TJoin& join) {
  if (!RecoverOutput(join.Options.OutputFileName)) {
    join.Outcome.Failed = true;
    return false;
  }
  if (!join.Writer.Open()) {
    ReportOpenFailure(join);
    return false;
  }
  PlanInputs(join);
  if (!PlanTags(join)) return false;
  if (join.Options.EvenLoudness) PlanGains(join);
  PlanOutput(join);
  if (join.Options.Gapless) PlanSeams(join);
  if (!PrepareChange(join)) return false;
  if (join.Plan.FrontShift && !ShiftFront(join)) return false;
  if (!join.Plan.FrontShift && !SaveTail(join)) return false;
  if (!SaveSummaryFrame(join)) return false;
  const bool oldAudioFirst = join.Plan.WithSummary && !join.Options.InsertAtFront;
  const bool oldAudioLast = join.Plan.WithSummary && join.Options.InsertAtFront;
  if (EndedByInterruption(join)) return false;
  if (oldAudioFirst && !PlaceOldAudio(join)) return false;
  for (auto& plan : join.Inputs) {
    if (EndedByInterruption(join) || !CopyInputFile(join, plan)) return false;
  }
  if (oldAudioLast && (EndedByInterruption(join) || !PlaceOldAudio(join))) return false;
  if (EndedByInterruption(join)) return false;
  if (!RestoreTail(join) || !WriteSummaryFrame(join) || !FinishTags(join) || !FinishChange(join))
    return false;
  join.Writer.Close();
  ReportJoinComplete();
  return true;
}

// The drive of the output (on POSIX the nearest existing directory on its
// absolute path), shown in upper case like every drive.
std::u16string DriveDisplayName(const std::u16string& output) {
  std::u16string root;
  DriveSize(output, &root);
  if (root.empty()) root = platform::AbsolutePath(output);
  return services::UpperCase(root);
}

TRunOutcome Refused() {
  TRunOutcome outcome;
  outcome.Failed = true;
  return outcome;
}

}  // namespace

TRunOutcome Run(const TOptions& options) {
  const std::u16string& output = options.OutputFileName;
  ReportRunStart();
  if (options.Gapless && !(codec::TMpegDecoder::Available() && codec::TMpegEncoder::Available())) {
    ReportGaplessUnavailable();
    return Refused();
  }
  if (!DriveReady(output)) {
    ReportDriveNotReady(DriveDisplayName(output));
    return Refused();
  }
  const bool outputExisted = platform::FileExists(output);
  ReportSummary(options, outputExisted);
  if (outputExisted && !platform::MakeOwnerWritable(output)) {
    ReportAttributesNotSet(output);
    return Refused();
  }
  const std::u16string progressLine = ProgressLine(options, outputExisted);
  ReportProgressStart(progressLine);
  TRunOutcome outcome;
  bool joined = false;
  {
    const TJoinProgress progress = JoinProgressOnConsole(progressLine, options);
    TJoin join(options);
    joined = JoinFiles(join);
    // One that came after the last poll still ends the process, but only
    // once the run has said how it went.
    if (services::Interrupted()) join.Outcome.Interruption = join.Hold.Take();
    outcome = join.Outcome;
  }
  ReportRunEnd(output, joined, outputExisted);
  return outcome;
}

int ExitStatusOf(const TOptions& options, const TRunOutcome& outcome) {
  if (outcome.Failed || outcome.Joined == 0) return 2;
  return outcome.LeftOut + options.MissingInputs > 0 ? 1 : 0;
}
