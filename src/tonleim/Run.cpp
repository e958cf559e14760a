// The run: summary, then the join that works in place on the output.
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
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tonleim/GainCopy.h"
#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"
#include "tonleim/GaplessSeams.h"
#include "tonleim/JoinPlan.h"
#include "tonleim/JoinProgress.h"
#include "tonleim/JoinReport.h"
#include "tonleim/JoinSegments.h"
#include "tonleim/JoinTags.h"
#include "tonleim/Tonleim.h"
#include "tagwerk/platform/FileCopy.h"
#include "tagwerk/platform/Files.h"
#include "services/FileKind.h"
#include "services/Interruptions.h"
#include "services/Locale.h"
#include "tonleim/Format.h"
#include "tonleim/VzDisk.h"
#include "tonleim/VzKonsole.h"
#include "tonleim/VzSound.h"
#include "tonleim/VzWindows.h"
#include "tagwerk/mpeg/Crc16.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/id3v2/ID3v2Header.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "tagwerk/support/TagHelpers.h"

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
  TPieceCut Cut;
};

// One piece of the joined audio that the summary frame describes, in the
// output's order, with the summary frame of the file it came from.
struct TJoinedAudio {
  TAudioSegment Segment;
  TVbrSummary Summary;
};

// State of one join.
struct TJoin {
  explicit TJoin(const TOptions& options) : Options(options), Tags(options) {
    Switches.InsertAtFront = options.InsertAtFront;
    Switches.Gapless = options.Gapless;
  }

  // First, so that it ends last: a held signal acts only after the files
  // are closed.
  services::TInterruptionHold Hold;
  const TOptions& Options;
  TRunOutcome Outcome;
  std::u16string TempFileName;
  std::unique_ptr<TFileStream> OutputStream;
  // After the output, so that it goes first: it refers to the output.
  std::unique_ptr<TChangeJournal> Journal;
  // Only where the output's directory cannot hold a recovery record.
  std::unique_ptr<TFileStream> TempStream;
  // Where the saved tail lives: the journal's side file or the temporary
  // file, from TailBase on.
  TFileStream* Tail = nullptr;
  int64_t TailBase = 0;

  // What the output looked like before the join touched it, and the
  // other files' layouts, read before the plan.
  TJoinLayouts Layouts;
  TJoinSwitches Switches;
  TJoinPlan Plan;
  bool OutputUnnamed = false;  // created without a name, which it gets when complete
  bool OutputIsOdd = false;   // the name turned out to be no ordinary file
  int64_t TailSize = 0;  // saved from the plan's SavePosition on
  std::string OriginalSummaryFrame;  // the output's own, when it is rewritten in place

  std::vector<TInputPlan> Inputs;
  // The pieces of joined audio the summary frame counts.
  std::vector<TJoinedAudio> Audio;
  TPieceCut OldAudioCut;  // /G: the output's own audio at its seam
  int64_t SeamBytes = 0;  // /G: every seam's new frames

  TJoinTags Tags;  // chapters (/K) and tags taken over (/T)
};

bool CopyBetween(TFileStream& from, int64_t fromPosition, TFileStream& to, int64_t toPosition,
                 int64_t count) {
  return CopyFileBytes(from, fromPosition, to, toPosition, count) ==
         count;
}

void ReportFullDisk(const TJoin& join) { ::ReportFullDisk(join.Options.OutputFileName); }

void ReportOutputFault(const TJoin& join, TOutputFault fault) { ::ReportOutputFault(fault, join.Options.OutputFileName); }

// The tail into the temporary file, where the output's directory cannot
// hold a recovery record.
bool SaveTailToTempFile(TJoin& join) {
  if (join.TailSize == 0) return true;
  if (CopyBetween(*join.OutputStream, join.Plan.SavePosition, *join.TempStream, 0, join.TailSize)) return true;
  if (platform::IsOutOfSpace(platform::LastError())) {
    ReportFullDisk(join);
  } else {
    ReportOutputFault(join, TOutputFault::Reading);
  }
  return false;
}

// The tail and the output's own summary frame, which the join rewrites in
// place, into the journal's side file and its record.
bool SaveTailToJournal(TJoin& join) {
  TChangeJournal& journal = *join.Journal;
  join.TailBase = join.TailSize > 0 ? journal.SaveRest(join.Plan.SavePosition) : 0;
  const bool saved = join.TailBase >= 0 &&
                     (!join.Plan.SummaryInPlace || journal.SaveRange(join.Plan.SummaryPosition, join.Plan.SummaryLength) >= 0);
  if (saved) return true;
  if (platform::IsOutOfSpaceText(journal.Reason())) {
    ReportFullDisk(join);
  } else {
    ReportOutputFault(join, TOutputFault::Reading);
  }
  return false;
}

bool SaveTail(TJoin& join) {
  join.TailSize = std::max<int64_t>(0, join.Layouts.OutputSize - join.Plan.SavePosition);
  return join.Journal ? SaveTailToJournal(join) : SaveTailToTempFile(join);
}

// A new output goes again: closed, removed, and then its record.
bool RemoveNewOutput(TJoin& join) {
  join.OutputStream.reset();
  if (join.OutputUnnamed) return true;  // it never had a name: it is gone
  const bool removed = platform::RemoveFile(join.Options.OutputFileName);
  if (join.Journal && removed) join.Journal->Discard();
  return removed;
}

// Puts the output back as it was before the join: the saved tail where it
// was taken from, the file cut to its original size, the output's own
// summary frame rewritten; a new output is removed. True when that worked.
bool RestoreOutput(TJoin& join) {
  if (join.Layouts.OutputIsNew) return RemoveNewOutput(join);
  if (join.Journal) return join.Journal->Rollback();
  if (join.TailSize > 0 &&
      !CopyBetween(*join.TempStream, 0, *join.OutputStream, join.Plan.SavePosition, join.TailSize))
    return false;
  const auto& frame = join.OriginalSummaryFrame;
  if (!frame.empty() &&
      join.OutputStream->WriteAt(frame.data(), static_cast<int64_t>(frame.size()), join.Plan.SummaryPosition) !=
          static_cast<int64_t>(frame.size()))
    return false;
  try {
    join.OutputStream->SetSize(join.Layouts.OutputSize);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

// Reports a failure after the output was touched: the output is restored
// first; the temporary file goes only when nothing of the output lives in
// it any more.
// A held interruption ends the join the same way, with the user's abort
// message instead of the error (and no beep: nothing went wrong).
void ReportFailure(TJoin& join, TOutputFault fault) {
  const bool restored = RestoreOutput(join);
  join.Outcome.Failed = true;
  if (services::Interrupted()) {
    // Ended by that same signal once everything is put away (main).
    join.Outcome.Interruption = join.Hold.Take();
    ReportInterrupted();
  } else {
    ReportOutputFault(join, fault);
  }
  join.TempStream.reset();
  if (restored) {
    if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  } else if (join.Journal) {
    // The record stays: the next run puts the output back from it.
    ReportSavedRest(join.Journal->SidePath());
  } else {
    ReportSavedRest(join.TempFileName);
  }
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
}

// Decides where the summary frame goes and where the inputs are written.
void PlanOutput(TJoin& join) { PlanPositions(join.Plan, join.Layouts, join.Switches); }

bool NeedsCrc(const TJoin& join) { return join.Plan.WithSummary && join.Plan.WithLame; }

// /A: every joined part measured and its steps planned before anything
// is written; into an existing output with audio, toward its loudness.
void PlanGains(TJoin& join) {
  std::vector<TGainPart> parts;
  for (const auto& plan : join.Inputs)
    if (Joins(join, plan))
      parts.push_back({plan.File->DiskName, LayoutOf(join, plan).CopyStart(), LayoutOf(join, plan).audioEnd, 0});
  const TAudioLayout& out = join.Layouts.Output;
  const bool outputHasAudio = !join.Layouts.OutputIsNew && out.hasFrame;
  PlanEvenLoudness(parts, outputHasAudio ? join.OutputStream.get() : nullptr, out.CopyStart(), out.audioEnd);
  size_t next = 0;
  for (auto& plan : join.Inputs)
    if (Joins(join, plan)) plan.GainSteps = parts[next++].Steps;
}

// ------------------------------------------------------------ /G

TGaplessPiece PieceOfOutput(const TJoin& join) {
  TGaplessPiece piece;
  piece.Stream = join.OutputStream.get();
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
  const bool oldAudio = join.Layouts.Output.hasFrame && join.Layouts.Output.audioEnd > join.Layouts.Output.CopyStart();
  if (oldAudio && !join.Options.InsertAtFront) {
    pieces.push_back(PieceOfOutput(join));
    cuts.push_back(&join.OldAudioCut);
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
    pieces.push_back(piece);
    cuts.push_back(&plan.Cut);
  }
  if (oldAudio && join.Options.InsertAtFront) {
    pieces.push_back(PieceOfOutput(join));
    cuts.push_back(&join.OldAudioCut);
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
  }
  // Appending behind the output's audio left in place: its replaced frames
  // are overwritten, so they are saved with the tail.
  SaveOwnSeamFrames(join.Plan, join.OldAudioCut.End, join.Switches);
}

// ------------------------------------------------------------ copying

// Copies one file's audio to the insertion point. Its frames are taken
// from its summary frame when that one holds, otherwise counted on the way.
// With gain steps (/A) the frames are changed on the way, read from the
// open input; the part's own music CRC no longer holds.
bool CopyCounted(TJoin& join, TFileStream& fromFile, int64_t from, int64_t count, const TAudioLayout& layout,
                 TFileStream* toFile, int64_t to, int gainSteps = 0) {
  const auto copy = [&](TFrameCounter* counter) {
    if (gainSteps != 0 && toFile) return CopyWithGain(fromFile, from, *toFile, to, count, gainSteps, counter);
    return CopyAudio(fromFile, from, toFile, to, count, counter);
  };
  if (!join.Plan.WithSummary) return copy(nullptr);
  TJoinedAudio audio;
  audio.Summary = layout.summary;
  // A piece cut at a seam is counted.
  const bool countsHold = layout.SummaryCountsHold() && count == layout.CopyBytes();
  if (countsHold) audio.Segment = SegmentFromSummary(layout);
  audio.Segment.bytes = count;
  if (gainSteps != 0) audio.Segment.crcKnown = false;
  const bool countFrames = !countsHold && layout.hasFrame;
  const bool keepCrc = NeedsCrc(join) && !audio.Segment.crcKnown;
  bool copied;
  if (countFrames || keepCrc) {
    TFrameCounter counter(join.Plan.Format, audio.Segment, countFrames, keepCrc);
    copied = copy(&counter);
  } else {
    copied = copy(nullptr);
  }
  join.Audio.push_back(std::move(audio));
  return copied;
}

// The new frames of a seam, behind the piece in front of it.
bool WriteSeamFrames(TJoin& join, const std::string& frames) {
  if (frames.empty()) return true;
  const int64_t size = static_cast<int64_t>(frames.size());
  if (join.OutputStream->WriteAt(frames.data(), size, join.Plan.InsertPosition) != size) return false;
  join.Plan.InsertPosition += size;
  if (!join.Plan.WithSummary) return true;
  TJoinedAudio audio;
  TFrameCounter counter(join.Plan.Format, audio.Segment, true, NeedsCrc(join));
  counter.Feed(reinterpret_cast<const uint8_t*>(frames.data()), frames.size());
  counter.Finish();
  audio.Segment.bytes = size;
  join.Audio.push_back(std::move(audio));
  return true;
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
  if (plan.Cut.LacksGapInfo) ReportPlainSeam(*plan.File);
  const TAudioLayout& layout = LayoutOf(join, plan);
  const int64_t count = layout.CopyBytes() - plan.Cut.Start - plan.Cut.End;
  if (!CopyCounted(join, *inputStream, layout.CopyStart() + plan.Cut.Start, count, layout, join.OutputStream.get(),
                   join.Plan.InsertPosition, plan.GainSteps)) {
    inputStream.reset();
    ReportWriteFailure(join);
    return false;
  }
  join.Plan.InsertPosition += count;
  if (!WriteSeamFrames(join, plan.Cut.SeamAfter)) {
    ReportWriteFailure(join);
    return false;
  }
  ++join.Outcome.Joined;
  return true;
}

// The output's own audio as a piece of the joined audio: left in place
// when appending behind it (counted from its summary frame, or read once
// when that does not hold), otherwise written back from the saved tail.
bool PlaceOldAudio(TJoin& join) {
  const TAudioLayout& out = join.Layouts.Output;
  const int64_t count = join.Plan.OldAudioEnd - join.Plan.OldAudioStart;
  if (join.Plan.FrontShift) {
    // It stays where it is, behind the inserted blocks: only counted.
    const int64_t start = join.Plan.ShiftLength + join.Plan.RegionEnd;
    if (!CopyCounted(join, *join.OutputStream, start, out.audioEnd - join.Plan.RegionEnd, out, nullptr, 0)) {
      ReportFailure(join, TOutputFault::Reading);
      return false;
    }
    return true;
  }
  const TPieceCut& cut = join.OldAudioCut;
  if (join.Plan.SummaryInPlace && !join.Options.InsertAtFront) {
    // Its frames in front of the seam stay; InsertPosition is behind them.
    const int64_t inPlace = out.audioEnd - cut.End - out.SummaryEnd();
    if (!CopyCounted(join, *join.OutputStream, out.SummaryEnd(), inPlace, out, nullptr, 0)) {
      ReportFailure(join, TOutputFault::Reading);
      return false;
    }
  } else {
    if (!CopyCounted(join, *join.Tail, join.TailBase + join.Plan.OldAudioStart + cut.Start,
                     count - cut.Start - cut.End, out, join.OutputStream.get(), join.Plan.InsertPosition)) {
      ReportWriteFailure(join);
      return false;
    }
    join.Plan.InsertPosition += count - cut.Start - cut.End;
  }
  if (!WriteSeamFrames(join, cut.SeamAfter)) {
    ReportWriteFailure(join);
    return false;
  }
  return true;
}

bool RestoreTail(TJoin& join) {
  if (join.Plan.FrontShift) return true;  // the output's tail never moved
  const int64_t trailerStart = join.Plan.OldAudioEnd;
  const int64_t trailerSize = join.TailSize - trailerStart;
  if (trailerSize > 0 && !CopyBetween(*join.Tail, join.TailBase + trailerStart, *join.OutputStream,
                                      join.Plan.InsertPosition, trailerSize)) {
    ReportWriteFailure(join);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ /V without moving the audio

bool AllZeros(TFileStream& file, int64_t from, int64_t to) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(to - from, 64 * 1024)));
  for (int64_t at = from; at < to;) {
    const int64_t chunk = std::min<int64_t>(static_cast<int64_t>(buffer.size()), to - at);
    if (file.ReadAt(buffer.data(), chunk, at) != chunk) return false;
    if (std::any_of(buffer.begin(), buffer.begin() + chunk, [](uint8_t b) { return b != 0; })) return false;
    at += chunk;
  }
  return true;
}

// Where the frames of the output's tag end, -1 for a tag whose padding
// cannot simply take a new size: another version, a flag that the padding
// would touch, frames that do not add up, padding that is not all zeros.
int64_t TagFramesEnd(TFileStream& file, int64_t tagSize) {
  TID3v2TagSizes tag;
  try {
    if (tag.ReadFromStream(file) != MP3ERR_None) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  const uint8_t version = tag.Version().Major;
  if (!tag.Exists() || (version != 3 && version != 4) || tag.FlgUnsynch() || tag.FlgExtended() ||
      tag.FlgFooterPresent() || tag.Size() != tagSize)
    return -1;
  const int64_t framesEnd = tagSize - tag.PaddingSize();
  return AllZeros(file, framesEnd, tagSize) ? framesEnd : -1;
}

// Opens every input to be joined before anything is written, so that the
// space in front of the old audio is known; one that cannot be opened is
// reported in its turn, as always.
void OpenInputsAhead(TJoin& join) {
  for (auto& plan : join.Inputs) {
    if (!Joins(join, plan)) continue;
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
  facts.KeepsRecord = join.Journal != nullptr;
  facts.InsertionUnit = join.OutputStream->InsertionUnit();
  join.Layouts.OutputTagFramesEnd = TagFramesEnd(*join.OutputStream, join.Layouts.Output.id3v2Size);
  if (!FrontShiftPossible(join.Layouts, facts)) return false;
  OpenInputsAhead(join);
  PlanFrontSpace(join.Plan, join.Layouts, facts);
  return true;
}

// The old tag's frames to the start, under a header with the new size,
// then zeros up to the summary frame.
bool WriteShiftedTag(TJoin& join) {
  TFileStream& file = *join.OutputStream;
  const int64_t frames = join.Plan.FramesEnd - kID3v2HeaderSize;
  uint8_t header[kID3v2HeaderSize];
  if (file.ReadAt(header, kID3v2HeaderSize, join.Plan.ShiftLength) != kID3v2HeaderSize) return false;
  if (join.Plan.ShiftLength > 0 && frames > 0 &&
      CopyFileBytes(file, join.Plan.ShiftLength + kID3v2HeaderSize, file, kID3v2HeaderSize, frames) != frames)
    return false;
  const auto size = EncodeSyncsafe(static_cast<uint32_t>(join.Plan.NewTagSize - kID3v2HeaderSize));
  std::copy(size.begin(), size.end(), header + 6);  // the header's size field
  if (file.WriteAt(header, kID3v2HeaderSize, 0) != kID3v2HeaderSize) return false;
  const std::vector<uint8_t> zeros(64 * 1024, 0);
  for (int64_t at = join.Plan.FramesEnd; at < join.Plan.NewTagSize;) {
    const int64_t chunk = std::min<int64_t>(static_cast<int64_t>(zeros.size()), join.Plan.NewTagSize - at);
    if (file.WriteAt(zeros.data(), chunk, at) != chunk) return false;
    at += chunk;
  }
  return true;
}

// Ends the join when the output could not be prepared: it is as it was.
bool FailUnchanged(TJoin& join, bool fullDisk) {
  RestoreOutput(join);
  join.Journal.reset();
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
  TChangeJournal& journal = *join.Journal;
  if (journal.SaveRange(0, join.Plan.RegionEnd) < 0)
    return FailUnchanged(join, platform::IsOutOfSpaceText(journal.Reason()));
  if (join.Plan.ShiftLength > 0) {
    switch (journal.InsertAtFront(join.Plan.ShiftLength)) {
      case TStreamSupport::Done: break;
      case TStreamSupport::Failed: return FailUnchanged(join, platform::IsOutOfSpaceText(journal.Reason()));
      case TStreamSupport::NotSupported: {
        join.Plan.FrontShift = false;
        PlanOutput(join);  // the positions of the moving path
        join.Plan.Path = PathOf(join.Plan, join.Layouts, join.Switches);
        bool fullDisk = false;
        if (ReserveForMoving(join, fullDisk)) return true;
        return FailUnchanged(join, fullDisk);
      }
    }
  }
  if (WriteShiftedTag(join)) return true;
  ReportWriteFailure(join);
  return false;
}

// ------------------------------------------------------------ summary frame

bool AllOneBitrate(const TJoin& join) {
  int32_t bitrate = 0;
  for (const auto& audio : join.Audio) {
    const TAudioSegment& s = audio.Segment;
    if (s.frames == 0) continue;
    if (!s.uniformBitrate || (bitrate != 0 && s.bitrate != bitrate)) return false;
    bitrate = s.bitrate;
  }
  return true;
}

TSummaryFrameContent SummaryContent(const TJoin& join) {
  TSummaryFrameContent content;
  std::vector<TAudioSegment> segments;
  int64_t bytes = join.Plan.SummaryLength;
  int64_t frames = 0;
  uint16_t crc = 0;
  const TJoinedAudio* first = nullptr;
  const TJoinedAudio* last = nullptr;
  for (const auto& audio : join.Audio) {
    segments.push_back(audio.Segment);
    bytes += audio.Segment.bytes;
    frames += audio.Segment.frames;
    crc = Crc16Combine(crc, audio.Segment.musicCrc, audio.Segment.bytes);
    if (audio.Segment.frames > 0) {
      if (!first) first = &audio;
      last = &audio;
    }
  }
  content.variable = !AllOneBitrate(join);
  content.frames = static_cast<uint32_t>(std::min<int64_t>(frames, UINT32_MAX));
  content.bytes = static_cast<uint32_t>(std::min<int64_t>(bytes, UINT32_MAX));
  content.toc = BuildSeekTable(segments, join.Plan.SummaryLength, bytes);
  if (first && first->Summary.hasQuality) content.quality = first->Summary.quality;
  content.withLame = join.Plan.WithLame && first && first->Summary.hasLame;
  if (content.withLame) {
    content.lame = first->Summary.lame;
    content.encoderDelay = first->Summary.encoderDelay;
    content.endPadding = last->Summary.hasLame ? last->Summary.endPadding : 0;
    content.musicCrc = crc;
  }
  return content;
}

bool WriteSummaryFrame(TJoin& join) {
  if (!join.Plan.WithSummary) return true;
  const std::string frame = BuildSummaryFrame(join.Plan.SummaryHeader.data(), SummaryContent(join));
  if (static_cast<int64_t>(frame.size()) != join.Plan.SummaryLength ||
      join.OutputStream->WriteAt(frame.data(), join.Plan.SummaryLength, join.Plan.SummaryPosition) != join.Plan.SummaryLength) {
    ReportWriteFailure(join);
    return false;
  }
  return true;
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
  TTagStep step = join.Tags.Plan(*join.OutputStream, join.Layouts.Output, join.Layouts.OutputIsNew, joined,
                                 join.Plan.HaveFormat ? &join.Plan.Format : nullptr);
  try {
    if (step == TTagStep::Done && join.Layouts.OutputIsNew) {
      join.Layouts.OutputSize = join.OutputStream->Size();
      join.Layouts.Output = ReadAudioLayout(*join.OutputStream);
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
  const TTagStep step = join.Tags.Finish(*join.OutputStream, join.Journal.get());
  if (step == TTagStep::Done) return true;
  ReportTagFailure(join, step);
  return false;
}

// ------------------------------------------------------------ the join

// The folder a name is in, "." for a bare name.
std::u16string FolderOf(const std::u16string& name) {
  const std::u16string folder = DirectoryPartOf(name);
  if (!folder.empty()) return folder;
  return std::u16string(1, u'.');
}

// The output is created here and now when it does not exist, so that
// whether it is new is learnt from the open itself: a failed join removes
// only a file it made, never one that appeared between a look and the
// open. A name that changes hands in between is tried again.
//
// Where the system can, a new output is made without a name in its folder
// and gets its name only when it is complete: until then nothing is at the
// user's name, whatever stops the join, and the name is never taken from a
// file that appeared there in the meantime.
bool CreateUnnamedOutput(TJoin& join) {
  const std::u16string& name = join.Options.OutputFileName;
  if (!platform::CanLinkUnnamed() || services::KindOfFile(name) != services::TFileKind::Missing) return false;
  try {
    join.OutputStream = std::make_unique<TFileStream>(FolderOf(name), TFileMode::CreateUnnamed);
  } catch (const EStreamError&) {
    return false;
  }
  join.Layouts.OutputIsNew = true;
  join.OutputUnnamed = true;
  return true;
}

bool OpenOutput(TJoin& join) {
  constexpr int kAttempts = 3;
  const std::u16string& name = join.Options.OutputFileName;
  if (CreateUnnamedOutput(join)) return true;
  for (int attempt = 0; attempt < kAttempts && !join.OutputStream; ++attempt) {
    try {
      join.OutputStream = std::make_unique<TFileStream>(name, TFileMode::CreateOnlyExclusive);
      join.Layouts.OutputIsNew = true;
    } catch (const EStreamError&) {
      try {
        join.OutputStream = std::make_unique<TFileStream>(name, TFileMode::ReadWriteExclusive);
      } catch (const EStreamError&) {
        if (services::KindOfFile(name) != services::TFileKind::Missing) return false;
      }
    }
  }
  return join.OutputStream != nullptr;
}

bool OpenJoin(TJoin& join) {
  try {
    if (!OpenOutput(join)) return false;
    if (!join.OutputStream->IsRegularFile()) {
      join.OutputIsOdd = true;
      return false;
    }
    join.Layouts.OutputSize = join.OutputStream->Size();
    join.Layouts.Output = ReadAudioLayout(*join.OutputStream);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void ReportOpenFailure(TJoin& join) {
  // Nothing was written; a just-created output and the empty temporary
  // file are not left behind. Anything else stays as it was.
  if (join.OutputStream && join.Layouts.OutputIsNew) RemoveNewOutput(join);
  join.Journal.reset();
  join.OutputStream.reset();
  join.TempStream.reset();
  if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  join.Outcome.Failed = true;
  ::ReportOpenFailure(join.Options.OutputFileName, join.OutputIsOdd);
}

// Saves the output's own summary frame, which the join rewrites in place,
// so that a failure can put it back.
bool SaveSummaryFrame(TJoin& join) {
  if (!join.Plan.SummaryInPlace || join.Journal) return true;
  join.OriginalSummaryFrame.resize(static_cast<size_t>(join.Plan.SummaryLength));
  if (join.OutputStream->ReadAt(join.OriginalSummaryFrame.data(), join.Plan.SummaryLength, join.Plan.SummaryPosition) ==
      join.Plan.SummaryLength)
    return true;
  join.OriginalSummaryFrame.clear();
  ReportFailure(join, TOutputFault::Reading);
  return false;
}

// Opens the temporary file that holds the tail where the output's
// directory cannot hold a recovery record.
bool OpenTempFile(TJoin& join) {
  join.TempFileName = GetTempFile(u"Mp3", 0);
  if (join.TempFileName.empty()) return false;
  try {
    join.TempStream = std::make_unique<TFileStream>(join.TempFileName, TFileMode::OpenOrCreateExclusive, true);
  } catch (const EStreamError&) {
    return false;
  }
  join.Tail = join.TempStream.get();
  return true;
}

// Space for a file to reach size bytes, taken before anything changes.
// False when it cannot be had; fullDisk says whether the disk is full.
bool Reserve(TFileStream& file, int64_t size, bool& fullDisk) {
  if (file.ReserveSpace(size) != TStreamSupport::Failed) return true;
  fullDisk = platform::IsOutOfSpaceText(file.LastErrorText());
  return false;
}

// Ends a join that could not be prepared: nothing of the output changed;
// the record, a new output and the temporary file go.
bool AbandonPreparation(TJoin& join, bool fullDisk) {
  if (join.Journal && !join.Layouts.OutputIsNew) join.Journal->Rollback();
  if (!fullDisk) {
    ReportOpenFailure(join);
    return false;
  }
  if (join.Layouts.OutputIsNew) RemoveNewOutput(join);
  join.Journal.reset();
  join.OutputStream.reset();
  join.TempStream.reset();
  if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  join.Outcome.Failed = true;
  ReportFullDisk(join);
  return false;
}

bool ReserveForMoving(TJoin& join, bool& fullDisk) {
  const int64_t saved = join.TailSize + (join.Plan.SummaryInPlace && join.Journal ? join.Plan.SummaryLength : 0);
  return Reserve(*join.OutputStream, join.Plan.LargestSize, fullDisk) && Reserve(*join.Tail, saved, fullDisk);
}

// Before the output's first byte changes: the recovery record (or, where
// the output's directory cannot hold one, the temporary file and a
// warning), every size the join can leave, and the space on the disk for
// the output's new size and for the saved bytes.
bool PrepareChange(TJoin& join) {
  join.Plan.LargestSize = LargestOutputSize(join.Plan, join.Layouts, join.SeamBytes);
  join.TailSize = std::max<int64_t>(0, join.Layouts.OutputSize - join.Plan.SavePosition);
  bool fullDisk = false;
  if (join.OutputUnnamed) {
    // Nothing to save and nothing to record: it has no name yet.
    join.Tail = join.OutputStream.get();
    if (!Reserve(*join.OutputStream, join.Plan.LargestSize, fullDisk)) return AbandonPreparation(join, fullDisk);
    return true;
  }
  join.Journal = std::make_unique<TChangeJournal>(*join.OutputStream);
  switch (join.Journal->Begin(join.Layouts.OutputIsNew)) {
    case TChangeJournal::TStart::Started:
      join.Tail = &join.Journal->Side();
      break;
    case TChangeJournal::TStart::Unavailable:
      join.Journal.reset();
      ReportNoRecordBeside(join.Options.OutputFileName);
      if (!OpenTempFile(join)) return AbandonPreparation(join, false);
      break;
    case TChangeJournal::TStart::Failed: {
      const bool fullDisk = platform::IsOutOfSpaceText(join.Journal->Reason());
      join.Journal.reset();
      return AbandonPreparation(join, fullDisk);
    }
  }
  if (join.Journal && !join.Journal->ExpectSize(join.Plan.LargestSize))
    return AbandonPreparation(join, platform::IsOutOfSpaceText(join.Journal->Reason()));
  // /G moves the output's audio: its seam's frames change.
  join.Plan.FrontShift = join.Journal && !join.Options.Gapless && PlanFrontShift(join);
  join.Plan.Path = PathOf(join.Plan, join.Layouts, join.Switches);
  if (join.Plan.FrontShift) {
    const int64_t size = std::max(join.Plan.LargestSize, join.Layouts.OutputSize + join.Plan.ShiftLength);
    if (!Reserve(*join.OutputStream, size, fullDisk) || !Reserve(*join.Tail, join.Plan.RegionEnd, fullDisk))
      return AbandonPreparation(join, fullDisk);
    return true;
  }
  if (!ReserveForMoving(join, fullDisk)) return AbandonPreparation(join, fullDisk);
  return true;
}

// A new output made without a name gets it, once it is on the disk.
bool NameNewOutput(TJoin& join) {
  const std::u16string& name = join.Options.OutputFileName;
  if (join.OutputStream->FlushToDisk() == TStreamSupport::Failed ||
      join.OutputStream->LinkAs(name) != TStreamSupport::Done)
    return false;
  platform::SyncDirectory(FolderOf(name), nullptr);
  return true;
}

// The joined output is on the disk, and then the record goes.
bool FinishChange(TJoin& join) {
  if (join.OutputUnnamed && !NameNewOutput(join)) {
    ReportWriteFailure(join);
    return false;
  }
  if (join.Journal && !join.Journal->Commit()) {
    ReportWriteFailure(join);
    return false;
  }
  join.Journal.reset();
  join.TempStream.reset();
  if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  return true;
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
  if (!OpenJoin(join)) {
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
  if (!join.Plan.FrontShift && !SaveTail(join)) {
    RestoreOutput(join);
    join.Journal.reset();
    join.TempStream.reset();
    if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
    join.Outcome.Failed = true;
    return false;
  }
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
  join.OutputStream.reset();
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
