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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tonleim/GainCopy.h"
#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"
#include "tonleim/GaplessSeams.h"
#include "tonleim/JoinProgress.h"
#include "tonleim/JoinSegments.h"
#include "tonleim/JoinTags.h"
#include "tonleim/PartConversion.h"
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
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/VbrSummary.h"

using namespace tagwerk;

namespace {

std::u16string CreateOrChange(bool outputExisted) { return outputExisted ? u"Verändere" : u"Erstelle"; }
std::u16string YesNo(bool value) { return value ? u"Ja" : u"Nein"; }

void ErrorLine(const std::u16string& text) {
  Beep();
  WriteLine(u"");
  WriteLine(text);
}

// What the join found out about one input before copying anything.
struct TInputPlan {
  enum class TStatus { Unreadable, Mismatch, Join };
  const TInputFile* File = nullptr;
  TStatus Status = TStatus::Unreadable;
  TAudioLayout Layout;
  // Opened ahead, when the join must know every input's size before it
  // writes (the /V join that inserts blocks at the output's start), and
  // for /G, whose seams are made before anything is written.
  std::unique_ptr<TFileStream> Opened;
  int GainSteps = 0;  // /A: its global_gain fields move by this many steps
  std::u16string Conversion;  // /U: converted (Opened holds the new audio); said at its turn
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
  explicit TJoin(const TOptions& options) : Options(options), Tags(options) {}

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
  int64_t InsertPosition = 0;

  // What the output looked like before the join touched it.
  bool OutputWasNew = false;  // this join created it
  bool OutputUnnamed = false;  // created without a name, which it gets when complete
  bool OutputIsOdd = false;   // the name turned out to be no ordinary file
  int64_t OriginalSize = 0;
  int64_t SavePosition = 0;  // the tail was saved from here
  int64_t TailSize = 0;
  int64_t LargestSize = 0;  // the output's size when every planned input is in
  TAudioLayout Output;
  std::string OriginalSummaryFrame;  // the output's own, when it is rewritten in place

  std::vector<TInputPlan> Inputs;
  bool HaveFormat = false;
  TMpegFrameHeaderInfo Format;  // of the output's audio, or of the first input joined

  // The summary frame, when any file of the join had one.
  bool WithSummary = false;
  bool SummaryInPlace = false;  // the output's own summary frame is rewritten
  bool WithLame = false;
  int64_t SummaryPosition = 0;
  std::array<uint8_t, 4> SummaryHeader{};
  int64_t SummaryLength = 0;
  std::vector<TJoinedAudio> Audio;
  // The output's old audio inside the saved tail (temporary file offsets).
  int64_t OldAudioStart = 0;
  int64_t OldAudioEnd = 0;
  TPieceCut OldAudioCut;  // /G: the output's own audio at its seam
  int64_t SeamBytes = 0;  // /G: every seam's new frames

  // /V without moving the audio: ShiftLength bytes (whole blocks, maybe
  // none) are inserted at the start, and the new tag, the summary frame
  // and the inputs' audio fill everything in front of the old audio, which
  // began at RegionEnd. The new tag is the old one's frames (which end at
  // FramesEnd) with the slack as padding.
  bool FrontShift = false;
  int64_t ShiftLength = 0;
  int64_t RegionEnd = 0;
  int64_t FramesEnd = 0;
  int64_t NewTagSize = 0;

  TJoinTags Tags;  // chapters (/K) and tags taken over (/T)
};

bool CopyBetween(TFileStream& from, int64_t fromPosition, TFileStream& to, int64_t toPosition,
                 int64_t count) {
  return CopyFileBytes(from, fromPosition, to, toPosition, count) ==
         count;
}

void ReportFullDisk(const TJoin& join) {
  ErrorLine(Format(u"Auf dem Laufwerk von \"%s\" ist nicht genug Platz frei!", {join.Options.OutputFileName}));
}

// The tail into the temporary file, where the output's directory cannot
// hold a recovery record.
bool SaveTailToTempFile(TJoin& join) {
  if (join.TailSize == 0) return true;
  if (CopyBetween(*join.OutputStream, join.SavePosition, *join.TempStream, 0, join.TailSize)) return true;
  if (platform::IsOutOfSpace(platform::LastError())) {
    ReportFullDisk(join);
  } else {
    ErrorLine(Format(u"Fehler beim Lesen der Outdatei \"%s\"!", {join.Options.OutputFileName}));
  }
  return false;
}

// The tail and the output's own summary frame, which the join rewrites in
// place, into the journal's side file and its record.
bool SaveTailToJournal(TJoin& join) {
  TChangeJournal& journal = *join.Journal;
  join.TailBase = join.TailSize > 0 ? journal.SaveRest(join.SavePosition) : 0;
  const bool saved = join.TailBase >= 0 &&
                     (!join.SummaryInPlace || journal.SaveRange(join.SummaryPosition, join.SummaryLength) >= 0);
  if (saved) return true;
  if (platform::IsOutOfSpaceText(journal.Reason())) {
    ReportFullDisk(join);
  } else {
    ErrorLine(Format(u"Fehler beim Lesen der Outdatei \"%s\"!", {join.Options.OutputFileName}));
  }
  return false;
}

bool SaveTail(TJoin& join) {
  join.TailSize = std::max<int64_t>(0, join.OriginalSize - join.SavePosition);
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
  if (join.OutputWasNew) return RemoveNewOutput(join);
  if (join.Journal) return join.Journal->Rollback();
  if (join.TailSize > 0 &&
      !CopyBetween(*join.TempStream, 0, *join.OutputStream, join.SavePosition, join.TailSize))
    return false;
  const auto& frame = join.OriginalSummaryFrame;
  if (!frame.empty() &&
      join.OutputStream->WriteAt(frame.data(), static_cast<int64_t>(frame.size()), join.SummaryPosition) !=
          static_cast<int64_t>(frame.size()))
    return false;
  try {
    join.OutputStream->SetSize(join.OriginalSize);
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
void ReportFailure(TJoin& join, const std::u16string& message) {
  const bool restored = RestoreOutput(join);
  join.Outcome.Failed = true;
  if (services::Interrupted()) {
    // Ended by that same signal once everything is put away (main).
    join.Outcome.Interruption = join.Hold.Take();
    WriteLine(u"");
    WriteLine(u"Es wurde durch den Benutzer abgebrochen!");
  } else {
    ErrorLine(Format(message, {join.Options.OutputFileName}));
  }
  join.TempStream.reset();
  if (restored) {
    if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  } else if (join.Journal) {
    // The record stays: the next run puts the output back from it.
    WriteLine(Format(u"Der gesicherte Rest der Outdatei liegt in \"%s\"!", {join.Journal->SidePath()}));
  } else {
    WriteLine(Format(u"Der gesicherte Rest der Outdatei liegt in \"%s\"!", {join.TempFileName}));
  }
}

void ReportWriteFailure(TJoin& join) {
  ReportFailure(join, u"Fehler beim Schreiben der Outdatei \"%s\"!");
}

// Polled between the steps of the join; true when it was interrupted and
// has been ended.
bool EndedByInterruption(TJoin& join) {
  if (!services::Interrupted()) return false;
  ReportFailure(join, u"");
  return true;
}

// Beep, the message and a key; the input is skipped and the join goes on.
void ReportSkippedInput(const std::u16string& message) {
  Beep();
  WriteLine(u"");
  WriteText(message);
  ReadKey();
  WriteLine(u"");
}

void ReportUnreadableInput(const TInputFile& input) {
  ReportSkippedInput(Format(u"Fehler beim Lesen der Indatei \"%s\"! (Taste)...", {input.Name}));
}

void ReportMismatchedInput(const TJoin& join, const TInputPlan& plan) {
  ReportSkippedInput(Format(u"Die Indatei \"%s\" passt nicht zur Outdatei: %s statt %s! (Taste)...",
                            {plan.File->Name, DescribeMpegFormat(plan.Layout.header),
                             DescribeMpegFormat(join.Format)}));
}

// ------------------------------------------------------------ planning

void TakeFormatFrom(TJoin& join, const TAudioLayout& layout) {
  if (join.HaveFormat || !layout.hasFrame) return;
  join.HaveFormat = true;
  join.Format = layout.header;
}

void ConvertMismatchedInputs(TJoin& join);

// Reads every input's tags and first frame, in joining order, and decides
// which of them are joined; nothing is printed yet.
void PlanInputs(TJoin& join) {
  TakeFormatFrom(join, join.Output);
  for (const auto& input : join.Options.InputFiles) {
    TInputPlan plan;
    plan.File = &input;
    try {
      const std::unique_ptr<TFileStream> stream = OpenToRead(input.DiskName);
      plan.Layout = ReadAudioLayout(*stream);
      join.Tags.ReadInput(input, *stream, plan.Layout);
      // Tags that claim more than the file holds leave nothing to copy:
      // the input is treated as unreadable rather than guessed at.
      const bool tagsFit = plan.Layout.id3v2Size <= plan.Layout.fileSize && plan.Layout.CopyBytes() >= 0;
      if (tagsFit) plan.Status = TInputPlan::TStatus::Join;
    } catch (const EStreamError&) {
    }
    if (plan.Status == TInputPlan::TStatus::Join && plan.Layout.hasFrame && join.HaveFormat &&
        !SameMpegFormat(join.Format, plan.Layout.header))
      plan.Status = TInputPlan::TStatus::Mismatch;
    if (plan.Status == TInputPlan::TStatus::Join) TakeFormatFrom(join, plan.Layout);
    join.Inputs.push_back(std::move(plan));
  }
  if (join.Options.ConvertFormats) ConvertMismatchedInputs(join);
}

// /U: a new output (or one without audio) takes the format most parts
// share, and every part is judged against it anew.
void TakeSharedFormat(TJoin& join) {
  std::vector<TMpegFrameHeaderInfo> formats;
  for (const auto& plan : join.Inputs)
    formats.push_back(plan.Status != TInputPlan::TStatus::Unreadable && plan.Layout.hasFrame ? plan.Layout.header
                                                                                           : TMpegFrameHeaderInfo{});
  const int shared = MostSharedFormat(formats);
  if (shared < 0) return;
  join.Format = formats[static_cast<size_t>(shared)];
  for (auto& plan : join.Inputs)
    if (plan.Status != TInputPlan::TStatus::Unreadable && plan.Layout.hasFrame)
      plan.Status = SameMpegFormat(join.Format, plan.Layout.header) ? TInputPlan::TStatus::Join
                                                                    : TInputPlan::TStatus::Mismatch;
}

// /U: every part of another format than the output's is converted to it
// now; one that cannot be is left out as without /U.
void ConvertMismatchedInputs(TJoin& join) {
  const TAudioLayout* source = join.Output.hasFrame ? &join.Output : nullptr;
  if (!source) {
    TakeSharedFormat(join);
    for (const auto& plan : join.Inputs)
      if (!source && plan.Status == TInputPlan::TStatus::Join && plan.Layout.hasFrame) source = &plan.Layout;
  }
  if (!source) return;
  const TConversionTarget target = ConversionTargetOf(*source);
  for (auto& plan : join.Inputs) {
    if (plan.Status != TInputPlan::TStatus::Mismatch) continue;
    try {
      const std::unique_ptr<TFileStream> original = OpenToRead(plan.File->DiskName);
      std::unique_ptr<TFileStream> converted = ConvertPart(*original, plan.Layout, target);
      if (!converted) continue;
      const TAudioLayout layout = ReadAudioLayout(*converted);
      join.Tags.ReadConvertedInput(*plan.File, *converted, layout);
      plan.Conversion = Format(u"Die Indatei \"%s\" wird umgewandelt: %s statt %s.",
                               {plan.File->Name, DescribeMpegFormat(plan.Layout.header), DescribeMpegFormat(join.Format)});
      plan.Layout = layout;
      plan.Opened = std::move(converted);
      plan.Status = TInputPlan::TStatus::Join;
    } catch (const EStreamError&) {
    }
  }
}

// The file whose audio comes first in the output (the output's own when
// appending), among those with frames.
const TAudioLayout* FirstAudio(const TJoin& join) {
  if (!join.Options.InsertAtFront && join.Output.hasFrame) return &join.Output;
  for (const auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join && plan.Layout.hasFrame) return &plan.Layout;
  return join.Output.hasFrame ? &join.Output : nullptr;
}

// A header of the audio's format whose frame holds the summary: the first
// audio's own bit rate when that is enough, else the lowest that is.
bool ChooseNewSummaryHeader(TJoin& join, const TAudioLayout& first) {
  std::array<uint8_t, 4> bytes = first.headerBytes;
  bytes[2] = static_cast<uint8_t>(bytes[2] & ~0x02);  // no padding
  const TMpegFrameHeaderInfo header = ParseMpegHeader(bytes.data());
  const int32_t needs = SummaryFrameNeeds(header, join.WithLame);
  int32_t index = header.bitrateIndex;
  if (MpegFrameLengthFor(header, index) < needs) {
    for (index = 1; index < 15 && MpegFrameLengthFor(header, index) < needs; ++index) {
    }
    if (index == 15) return false;
  }
  bytes[2] = static_cast<uint8_t>((bytes[2] & 0x0F) | (index << 4));
  join.SummaryHeader = bytes;
  join.SummaryLength = MpegFrameLengthFor(header, index);
  return true;
}

bool AnyInputHasSummary(const TJoin& join) {
  for (const auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join && plan.Layout.HasSummary()) return true;
  return false;
}

// Decides where the summary frame goes and where the inputs are written.
// Without any summary frame the join is the plain one: inputs in front of
// the output's trailing tags, or behind its ID3v2 tag with /V.
void PlanOutput(TJoin& join) {
  const TAudioLayout& out = join.Output;
  join.WithSummary = out.HasSummary() || AnyInputHasSummary(join);
  if (join.WithSummary) {
    const TAudioLayout* first = FirstAudio(join);
    join.WithLame = first && first->HasSummary() && first->summary.hasLame;
    if (out.HasSummary() && out.header.frameLength >= SummaryFrameNeeds(out.header, join.WithLame)) {
      join.SummaryInPlace = true;
      join.SummaryPosition = out.firstFrame;
      join.SummaryHeader = out.headerBytes;
      join.SummaryLength = out.header.frameLength;
    } else if (!first || !ChooseNewSummaryHeader(join, *first)) {
      join.WithSummary = false;  // no frame of this format can hold one
    }
  }
  if (!join.WithSummary || join.SummaryInPlace) {
    const int64_t front = join.SummaryInPlace ? out.SummaryEnd() : out.audioStart;
    join.InsertPosition = join.Options.InsertAtFront ? front : out.audioEnd;
    join.SavePosition = join.InsertPosition;
    join.OldAudioStart = 0;
    join.OldAudioEnd = join.Options.InsertAtFront && join.WithSummary ? out.audioEnd - join.SavePosition : 0;
    return;
  }
  // A new summary frame goes in front of the output's audio, which moves.
  join.SummaryPosition = out.audioStart;
  join.SavePosition = out.audioStart;
  join.InsertPosition = out.audioStart + join.SummaryLength;
  join.OldAudioStart = out.CopyStart() - join.SavePosition;
  join.OldAudioEnd = std::max(join.OldAudioStart, out.audioEnd - join.SavePosition);
}

bool NeedsCrc(const TJoin& join) { return join.WithSummary && join.WithLame; }

// /A: every joined part measured and its steps planned before anything
// is written; into an existing output with audio, toward its loudness.
void PlanGains(TJoin& join) {
  std::vector<TGainPart> parts;
  for (const auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join)
      parts.push_back({plan.File->DiskName, plan.Conversion.empty() ? nullptr : plan.Opened.get(),
                       plan.Layout.CopyStart(), plan.Layout.audioEnd, 0});
  const TAudioLayout& out = join.Output;
  const bool outputHasAudio = !join.OutputWasNew && out.hasFrame;
  join.Tags.KnowPeak(
      PlanEvenLoudness(parts, outputHasAudio ? join.OutputStream.get() : nullptr, out.CopyStart(), out.audioEnd));
  size_t next = 0;
  for (auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join) plan.GainSteps = parts[next++].Steps;
}

// ------------------------------------------------------------ /G

TGaplessPiece PieceOfOutput(const TJoin& join) {
  TGaplessPiece piece;
  piece.Stream = join.OutputStream.get();
  piece.Start = join.Output.CopyStart();
  piece.End = join.Output.audioEnd;
  piece.Layout = &join.Output;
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
  const bool oldAudio = join.Output.hasFrame && join.Output.audioEnd > join.Output.CopyStart();
  if (oldAudio && !join.Options.InsertAtFront) {
    pieces.push_back(PieceOfOutput(join));
    cuts.push_back(&join.OldAudioCut);
    files.push_back(nullptr);
  }
  for (auto& plan : join.Inputs) {
    if (plan.Status != TInputPlan::TStatus::Join || !plan.Layout.hasFrame || plan.Layout.CopyBytes() <= 0) continue;
    if (!plan.Opened) {
      try {
        plan.Opened = OpenToRead(plan.File->DiskName);
      } catch (const EStreamError&) {
        continue;  // reported as unreadable when its turn comes
      }
    }
    TGaplessPiece piece;
    piece.Stream = plan.Opened.get();
    piece.Start = plan.Layout.CopyStart();
    piece.End = plan.Layout.audioEnd;
    piece.Layout = &plan.Layout;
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
  if (pieces.size() < 2 || !join.HaveFormat) return;
  if (join.WithSummary) {
    PlanGaplessSeams(join.Format, pieces);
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
  const int64_t cutEnd = join.OldAudioCut.End;
  if (cutEnd > 0 && join.SummaryInPlace && !join.Options.InsertAtFront) {
    join.InsertPosition -= cutEnd;
    join.SavePosition -= cutEnd;
    join.OldAudioStart = join.OldAudioEnd = cutEnd;
  }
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
  if (!join.WithSummary) return copy(nullptr);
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
    TFrameCounter counter(join.Format, audio.Segment, countFrames, keepCrc);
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
  if (join.OutputStream->WriteAt(frames.data(), size, join.InsertPosition) != size) return false;
  join.InsertPosition += size;
  if (!join.WithSummary) return true;
  TJoinedAudio audio;
  TFrameCounter counter(join.Format, audio.Segment, true, NeedsCrc(join));
  counter.Feed(reinterpret_cast<const uint8_t*>(frames.data()), frames.size());
  counter.Finish();
  audio.Segment.bytes = size;
  join.Audio.push_back(std::move(audio));
  return true;
}

void ReportPlainSeam(const TInputFile& input) {
  WriteLine(u"");
  WriteLine(Format(u"Der Übergang zur Indatei \"%s\" bleibt, wie er ist: ihr fehlen die Angaben zu Verzögerung "
                   u"und Auffüllung.",
                   {input.Name}));
}

void ReportConversion(const std::u16string& notice) {
  WriteLine(u"");
  WriteLine(notice);
}

bool CopyInputFile(TJoin& join, TInputPlan& plan) {
  if (plan.Status == TInputPlan::TStatus::Mismatch) {
    ReportMismatchedInput(join, plan);
    ++join.Outcome.LeftOut;
    return true;
  }
  std::unique_ptr<TFileStream> inputStream = std::move(plan.Opened);
  // With /G the seams were made with the inputs opened then.
  if (plan.Status == TInputPlan::TStatus::Join && !inputStream && !join.Options.Gapless) {
    try {
      inputStream = OpenToRead(plan.File->DiskName);
    } catch (const EStreamError&) {
    }
  }
  if (!inputStream) {
    if (plan.Status == TInputPlan::TStatus::Join) join.Tags.LeaveOut(*plan.File);
    ReportUnreadableInput(*plan.File);
    ++join.Outcome.LeftOut;
    return true;
  }
  if (!plan.Conversion.empty()) ReportConversion(plan.Conversion);
  if (plan.Cut.LacksGapInfo) ReportPlainSeam(*plan.File);
  const TAudioLayout& layout = plan.Layout;
  const int64_t count = layout.CopyBytes() - plan.Cut.Start - plan.Cut.End;
  if (!CopyCounted(join, *inputStream, layout.CopyStart() + plan.Cut.Start, count, layout, join.OutputStream.get(),
                   join.InsertPosition, plan.GainSteps)) {
    inputStream.reset();
    ReportWriteFailure(join);
    return false;
  }
  join.InsertPosition += count;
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
  const TAudioLayout& out = join.Output;
  const int64_t count = join.OldAudioEnd - join.OldAudioStart;
  if (join.FrontShift) {
    // It stays where it is, behind the inserted blocks: only counted.
    const int64_t start = join.ShiftLength + join.RegionEnd;
    if (!CopyCounted(join, *join.OutputStream, start, out.audioEnd - join.RegionEnd, out, nullptr, 0)) {
      ReportFailure(join, u"Fehler beim Lesen der Outdatei \"%s\"!");
      return false;
    }
    return true;
  }
  const TPieceCut& cut = join.OldAudioCut;
  if (join.SummaryInPlace && !join.Options.InsertAtFront) {
    // Its frames in front of the seam stay; InsertPosition is behind them.
    const int64_t inPlace = out.audioEnd - cut.End - out.SummaryEnd();
    if (!CopyCounted(join, *join.OutputStream, out.SummaryEnd(), inPlace, out, nullptr, 0)) {
      ReportFailure(join, u"Fehler beim Lesen der Outdatei \"%s\"!");
      return false;
    }
  } else {
    if (!CopyCounted(join, *join.Tail, join.TailBase + join.OldAudioStart + cut.Start,
                     count - cut.Start - cut.End, out, join.OutputStream.get(), join.InsertPosition)) {
      ReportWriteFailure(join);
      return false;
    }
    join.InsertPosition += count - cut.Start - cut.End;
  }
  if (!WriteSeamFrames(join, cut.SeamAfter)) {
    ReportWriteFailure(join);
    return false;
  }
  return true;
}

bool RestoreTail(TJoin& join) {
  if (join.FrontShift) return true;  // the output's tail never moved
  const int64_t trailerStart = join.OldAudioEnd;
  const int64_t trailerSize = join.TailSize - trailerStart;
  if (trailerSize > 0 && !CopyBetween(*join.Tail, join.TailBase + trailerStart, *join.OutputStream,
                                      join.InsertPosition, trailerSize)) {
    ReportWriteFailure(join);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ /V without moving the audio

// What would otherwise move must exceed this: a smaller output is moved,
// and keeps its tag exactly as it was.
constexpr int64_t kFrontShiftThreshold = 1024 * 1024;

// The ID3v2 tag at the start of the output, as far as the front shift
// needs it:
//   offset  size  meaning
//        0     3  "ID3"
//        3     1  major version (3 or 4 here)
//        4     1  revision
//        5     1  flags: 0x80 unsynchronisation, 0x40 extended header,
//                 0x10 footer (none of them here)
//        6     4  size of everything behind the header, 7 bits a byte
//       10        frames, each: identifier (4), size (4; version 4: 7 bits
//                 a byte), flags (2), body; then zeros (padding)
constexpr int64_t kTagHeaderSize = 10;

int64_t BigEndian(const uint8_t* bytes, int bitsPerByte) {
  int64_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << bitsPerByte) | (bytes[i] & ((1 << bitsPerByte) - 1));
  return value;
}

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
  uint8_t header[kTagHeaderSize];
  if (file.ReadAt(header, kTagHeaderSize, 0) != kTagHeaderSize ||
      std::string_view(reinterpret_cast<const char*>(header), 3) != "ID3")
    return -1;
  const int version = header[3];
  if ((version != 3 && version != 4) || (header[5] & 0xD0) != 0) return -1;
  int64_t at = kTagHeaderSize;
  while (at + kTagHeaderSize <= tagSize) {
    uint8_t frame[kTagHeaderSize];
    if (file.ReadAt(frame, kTagHeaderSize, at) != kTagHeaderSize) return -1;
    if (frame[0] == 0) break;
    const int64_t size = BigEndian(frame + 4, version == 4 ? 7 : 8);
    if (at + kTagHeaderSize + size > tagSize) return -1;
    at += kTagHeaderSize + size;
  }
  return AllZeros(file, at, tagSize) ? at : -1;
}

// Opens every input to be joined before anything is written, so that the
// space in front of the old audio is known; one that cannot be opened is
// reported in its turn, as always.
void OpenInputsAhead(TJoin& join) {
  for (auto& plan : join.Inputs) {
    if (plan.Status != TInputPlan::TStatus::Join || plan.Opened) continue;
    try {
      plan.Opened = OpenToRead(plan.File->DiskName);
    } catch (const EStreamError&) {
      plan.Status = TInputPlan::TStatus::Unreadable;
    }
  }
}

// Decides whether the /V join inserts blocks at the output's start instead
// of moving its audio, and plans the space: only for an output with a plain
// ID3v2 tag right in front of its audio, with more than the threshold to
// move.
bool PlanFrontShift(TJoin& join) {
  const TAudioLayout& out = join.Output;
  if (!join.Options.InsertAtFront || join.OutputWasNew || out.id3v2Size <= 0 ||
      out.id3v2Size > out.fileSize || out.audioStart != out.id3v2Size)
    return false;
  if (join.SummaryInPlace && out.firstFrame != out.audioStart) return false;
  join.RegionEnd = join.SummaryInPlace ? out.SummaryEnd() : join.WithSummary ? out.CopyStart() : out.audioStart;
  if (join.OriginalSize - join.RegionEnd <= kFrontShiftThreshold) return false;
  const int64_t block = join.OutputStream->InsertionUnit();
  join.FramesEnd = TagFramesEnd(*join.OutputStream, out.id3v2Size);
  if (block <= 0 || join.FramesEnd < 0) return false;
  OpenInputsAhead(join);
  int64_t inputs = 0;
  for (const auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join) inputs += plan.Layout.CopyBytes();
  const int64_t summary = join.WithSummary ? join.SummaryLength : 0;
  const int64_t needed = join.FramesEnd + summary + inputs;
  join.ShiftLength = needed > join.RegionEnd ? (needed - join.RegionEnd + block - 1) / block * block : 0;
  join.NewTagSize = join.ShiftLength + join.RegionEnd - summary - inputs;
  join.SummaryPosition = join.NewTagSize;
  join.InsertPosition = join.NewTagSize + summary;
  return true;
}

// The old tag's frames to the start, under a header with the new size,
// then zeros up to the summary frame.
bool WriteShiftedTag(TJoin& join) {
  TFileStream& file = *join.OutputStream;
  const int64_t frames = join.FramesEnd - kTagHeaderSize;
  uint8_t header[kTagHeaderSize];
  if (file.ReadAt(header, kTagHeaderSize, join.ShiftLength) != kTagHeaderSize) return false;
  if (join.ShiftLength > 0 && frames > 0 &&
      CopyFileBytes(file, join.ShiftLength + kTagHeaderSize, file, kTagHeaderSize, frames) != frames)
    return false;
  const int64_t size = join.NewTagSize - kTagHeaderSize;
  for (int i = 0; i < 4; ++i) header[6 + i] = static_cast<uint8_t>((size >> (7 * (3 - i))) & 0x7F);
  if (file.WriteAt(header, kTagHeaderSize, 0) != kTagHeaderSize) return false;
  const std::vector<uint8_t> zeros(64 * 1024, 0);
  for (int64_t at = join.FramesEnd; at < join.NewTagSize;) {
    const int64_t chunk = std::min<int64_t>(static_cast<int64_t>(zeros.size()), join.NewTagSize - at);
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
    ErrorLine(Format(u"Fehler beim Lesen der Outdatei \"%s\"!", {join.Options.OutputFileName}));
  }
  return false;
}

bool ReserveForMoving(TJoin& join, bool& fullDisk);

// The old tag and summary frame into the record, then the blocks in front
// and the new tag. A file system that cannot insert leaves the join to the
// moving path, with its space reserved now.
bool ShiftFront(TJoin& join) {
  TChangeJournal& journal = *join.Journal;
  if (journal.SaveRange(0, join.RegionEnd) < 0)
    return FailUnchanged(join, platform::IsOutOfSpaceText(journal.Reason()));
  if (join.ShiftLength > 0) {
    switch (journal.InsertAtFront(join.ShiftLength)) {
      case TStreamSupport::Done: break;
      case TStreamSupport::Failed: return FailUnchanged(join, platform::IsOutOfSpaceText(journal.Reason()));
      case TStreamSupport::NotSupported: {
        join.FrontShift = false;
        PlanOutput(join);  // the positions of the moving path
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
  int64_t bytes = join.SummaryLength;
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
  content.toc = BuildSeekTable(segments, join.SummaryLength, bytes);
  if (first && first->Summary.hasQuality) content.quality = first->Summary.quality;
  content.withLame = join.WithLame && first && first->Summary.hasLame;
  if (content.withLame) {
    content.lame = first->Summary.lame;
    content.encoderDelay = first->Summary.encoderDelay;
    content.endPadding = last->Summary.hasLame ? last->Summary.endPadding : 0;
    content.musicCrc = crc;
  }
  return content;
}

bool WriteSummaryFrame(TJoin& join) {
  if (!join.WithSummary) return true;
  const std::string frame = BuildSummaryFrame(join.SummaryHeader.data(), SummaryContent(join));
  if (static_cast<int64_t>(frame.size()) != join.SummaryLength ||
      join.OutputStream->WriteAt(frame.data(), join.SummaryLength, join.SummaryPosition) != join.SummaryLength) {
    ReportWriteFailure(join);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ tags

void ReportTagFailure(TJoin& join, TTagStep step) {
  ReportFailure(join, step == TTagStep::ReadFailed ? u"Fehler beim Lesen der Outdatei \"%s\"!"
                                                   : u"Fehler beim Schreiben der Outdatei \"%s\"!");
}

// Before anything is copied: what the tags need is read, and a new output
// gets its tag now, so that its audio follows it.
bool PlanTags(TJoin& join) {
  if (!join.Tags.Wanted()) return true;
  std::vector<const TInputFile*> joined;
  for (const auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join) joined.push_back(plan.File);
  TTagStep step = join.Tags.Plan(*join.OutputStream, join.Output, join.OutputWasNew, joined,
                                 join.HaveFormat ? &join.Format : nullptr);
  try {
    if (step == TTagStep::Done && join.OutputWasNew) {
      join.OriginalSize = join.OutputStream->Size();
      join.Output = ReadAudioLayout(*join.OutputStream);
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
  join.OutputWasNew = true;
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
      join.OutputWasNew = true;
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
    join.OriginalSize = join.OutputStream->Size();
    join.Output = ReadAudioLayout(*join.OutputStream);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void ReportOpenFailure(TJoin& join) {
  // Nothing was written; a just-created output and the empty temporary
  // file are not left behind. Anything else stays as it was.
  if (join.OutputStream && join.OutputWasNew) RemoveNewOutput(join);
  join.Journal.reset();
  join.OutputStream.reset();
  join.TempStream.reset();
  if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  join.Outcome.Failed = true;
  Beep();
  WriteLine(u"");
  WriteLine(u"");
  if (join.OutputIsOdd) {
    WriteLine(Format(u"Die Outdatei \"%s\" ist keine gewöhnliche Datei!", {join.Options.OutputFileName}));
  } else {
    WriteLine(Format(u"Die Outdatei \"%s\" konnte nicht geöffnet werden!", {join.Options.OutputFileName}));
  }
}

// Saves the output's own summary frame, which the join rewrites in place,
// so that a failure can put it back.
bool SaveSummaryFrame(TJoin& join) {
  if (!join.SummaryInPlace || join.Journal) return true;
  join.OriginalSummaryFrame.resize(static_cast<size_t>(join.SummaryLength));
  if (join.OutputStream->ReadAt(join.OriginalSummaryFrame.data(), join.SummaryLength, join.SummaryPosition) ==
      join.SummaryLength)
    return true;
  join.OriginalSummaryFrame.clear();
  ReportFailure(join, u"Fehler beim Lesen der Outdatei \"%s\"!");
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

// The output's size with every planned input in: no step of the join
// makes it larger.
int64_t LargestOutputSize(const TJoin& join) {
  int64_t size = std::max(join.OriginalSize, join.SavePosition);
  if (join.WithSummary && !join.SummaryInPlace) size += join.SummaryLength;
  size += join.SeamBytes;
  for (const auto& plan : join.Inputs)
    if (plan.Status == TInputPlan::TStatus::Join) size += plan.Layout.CopyBytes();
  return size;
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
  if (join.Journal && !join.OutputWasNew) join.Journal->Rollback();
  if (!fullDisk) {
    ReportOpenFailure(join);
    return false;
  }
  if (join.OutputWasNew) RemoveNewOutput(join);
  join.Journal.reset();
  join.OutputStream.reset();
  join.TempStream.reset();
  if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
  join.Outcome.Failed = true;
  ReportFullDisk(join);
  return false;
}

bool ReserveForMoving(TJoin& join, bool& fullDisk) {
  const int64_t saved = join.TailSize + (join.SummaryInPlace && join.Journal ? join.SummaryLength : 0);
  return Reserve(*join.OutputStream, join.LargestSize, fullDisk) && Reserve(*join.Tail, saved, fullDisk);
}

// Before the output's first byte changes: the recovery record (or, where
// the output's directory cannot hold one, the temporary file and a
// warning), every size the join can leave, and the space on the disk for
// the output's new size and for the saved bytes.
bool PrepareChange(TJoin& join) {
  join.LargestSize = LargestOutputSize(join);
  join.TailSize = std::max<int64_t>(0, join.OriginalSize - join.SavePosition);
  bool fullDisk = false;
  if (join.OutputUnnamed) {
    // Nothing to save and nothing to record: it has no name yet.
    join.Tail = join.OutputStream.get();
    if (!Reserve(*join.OutputStream, join.LargestSize, fullDisk)) return AbandonPreparation(join, fullDisk);
    return true;
  }
  join.Journal = std::make_unique<TChangeJournal>(*join.OutputStream);
  switch (join.Journal->Begin(join.OutputWasNew)) {
    case TChangeJournal::TStart::Started:
      join.Tail = &join.Journal->Side();
      break;
    case TChangeJournal::TStart::Unavailable:
      join.Journal.reset();
      WriteLine(u"");
      WriteLine(Format(u"Neben der Outdatei \"%s\" kann keine Wiederherstellungsdatei angelegt werden, "
                       u"die Änderung ist nicht absturzsicher!",
                       {join.Options.OutputFileName}));
      if (!OpenTempFile(join)) return AbandonPreparation(join, false);
      break;
    case TChangeJournal::TStart::Failed: {
      const bool fullDisk = platform::IsOutOfSpaceText(join.Journal->Reason());
      join.Journal.reset();
      return AbandonPreparation(join, fullDisk);
    }
  }
  if (join.Journal && !join.Journal->ExpectSize(join.LargestSize))
    return AbandonPreparation(join, platform::IsOutOfSpaceText(join.Journal->Reason()));
  // /G moves the output's audio: its seam's frames change.
  join.FrontShift = join.Journal && !join.Options.Gapless && PlanFrontShift(join);
  if (join.FrontShift) {
    const int64_t size = std::max(join.LargestSize, join.OriginalSize + join.ShiftLength);
    if (!Reserve(*join.OutputStream, size, fullDisk) || !Reserve(*join.Tail, join.RegionEnd, fullDisk))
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
      WriteLine(Format(u"Die Datei \"%s\" wurde nach einem Abbruch wiederhergestellt!",
                       {output}));
    return true;
  }
  if (result.RefusedRecord.empty()) return true;
  ErrorLine(Format(u"Die Wiederherstellungsdatei \"%s\" passt nicht zur Outdatei!",
                   {result.RefusedRecord}));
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
  if (join.FrontShift && !ShiftFront(join)) return false;
  if (!join.FrontShift && !SaveTail(join)) {
    RestoreOutput(join);
    join.Journal.reset();
    join.TempStream.reset();
    if (!join.TempFileName.empty()) platform::RemoveFile(join.TempFileName);
    join.Outcome.Failed = true;
    return false;
  }
  if (!SaveSummaryFrame(join)) return false;
  const bool oldAudioFirst = join.WithSummary && !join.Options.InsertAtFront;
  const bool oldAudioLast = join.WithSummary && join.Options.InsertAtFront;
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
  WriteLine(u"OK.");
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

void PrintSummary(const TOptions& options, bool outputExisted) {
  const std::u16string plural = options.InputFiles.size() == 1 ? u"" : u"en";
  WriteLine(Format(u"%s Outdatei: \"%s\"", {CreateOrChange(outputExisted), options.OutputFileName}));
  WriteLine(Format(u"Anzahl Indateien: %d", {IntToStr(static_cast<int64_t>(options.InputFiles.size()))}));
  WriteLine(Format(u"Indatei%s sortiert: %s", {plural, YesNo(options.SortInputs || options.SortByNumbers)}));
  WriteLine(Format(u"Indatei%s vorne einfügen: %s", {plural, YesNo(options.InsertAtFront)}));
  WriteLine(u"");
}

TRunOutcome Refused() {
  TRunOutcome outcome;
  outcome.Failed = true;
  return outcome;
}

}  // namespace

TRunOutcome Run(const TOptions& options) {
  const std::u16string& output = options.OutputFileName;
  WriteLine(u"");
  if (options.Gapless && !(codec::TMpegDecoder::Available() && codec::TMpegEncoder::Available())) {
    Beep();
    WriteLine(u"Diese Fassung des Programms kann /G nicht: ihr fehlen die Bibliotheken libmpg123 und libmp3lame!");
    return Refused();
  }
  if (!DriveReady(output)) {
    Beep();
    WriteLine(Format(u"Das Laufwerk %s ist nicht betriebsbereit!", {DriveDisplayName(output)}));
    return Refused();
  }
  const bool outputExisted = platform::FileExists(output);
  PrintSummary(options, outputExisted);
  if (outputExisted && !platform::MakeOwnerWritable(output)) {
    Beep();
    WriteLine(Format(u"Die Attribute der Outdatei \"%s\" konnten nicht gesetzt werden!", {output}));
    return Refused();
  }
  const std::u16string progressLine = Format(u"%s Outdatei \"%s\" ...", {CreateOrChange(outputExisted), output});
  WriteText(progressLine);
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
  WriteLine(u"");
  if (joined) {
    WriteLine(Format(u"Die Outdatei \"%s\" wurde erfolgreich %s!", {output, outputExisted ? u"verändert" : u"erstellt"}));
  }
  return outcome;
}

int ExitStatusOf(const TOptions& options, const TRunOutcome& outcome) {
  if (outcome.Failed || outcome.Joined == 0) return 2;
  return outcome.LeftOut + options.MissingInputs > 0 ? 1 : 0;
}
