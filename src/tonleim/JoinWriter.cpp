#include "tonleim/JoinWriter.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "services/FileKind.h"
#include "tagwerk/id3v2/FrontShift.h"
#include "tagwerk/id3v2/ID3v2Header.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/mpeg/Crc16.h"
#include "tagwerk/platform/FileCopy.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/support/TagHelpers.h"
#include "tonleim/GainCopy.h"
#include "tonleim/Tonleim.h"
#include "tonleim/VzWindows.h"

using namespace tagwerk;

namespace {

bool CopyBetween(TFileStream& from, int64_t fromPosition, TFileStream& to, int64_t toPosition, int64_t count) {
  return CopyFileBytes(from, fromPosition, to, toPosition, count) == count;
}

// The folder a name is in, "." for a bare name.
std::u16string FolderOf(const std::u16string& name) {
  const std::u16string folder = DirectoryPartOf(name);
  if (!folder.empty()) return folder;
  return std::u16string(1, u'.');
}

bool Reserve(TFileStream& file, int64_t size, bool& fullDisk) {
  if (file.ReserveSpace(size) != TStreamSupport::Failed) return true;
  fullDisk = platform::IsOutOfSpaceText(file.LastErrorText());
  return false;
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

}  // namespace

TJoinWriter::TJoinWriter(const std::u16string& outputName, const TJoinPlan& plan, TJoinLayouts& layouts,
                         const TJoinSwitches& switches)
    : name_(outputName), plan_(plan), layouts_(layouts), switches_(switches) {}

// ------------------------------------------------------------ opening

// Where the system can, a new output is made without a name in its folder
// and gets its name only when it is complete: until then nothing is at the
// user's name, whatever stops the join, and the name is never taken from a
// file that appeared there in the meantime.
bool TJoinWriter::CreateUnnamed() {
  if (!platform::CanLinkUnnamed() || services::KindOfFile(name_) != services::TFileKind::Missing) return false;
  try {
    output_ = std::make_unique<TFileStream>(FolderOf(name_), TFileMode::CreateUnnamed);
  } catch (const EStreamError&) {
    return false;
  }
  layouts_.OutputIsNew = true;
  unnamed_ = true;
  return true;
}

// The output is created here and now when it does not exist, so that
// whether it is new is learnt from the open itself: a failed join removes
// only a file it made, never one that appeared between a look and the
// open. A name that changes hands in between is tried again.
bool TJoinWriter::OpenOrCreate() {
  constexpr int kAttempts = 3;
  if (CreateUnnamed()) return true;
  for (int attempt = 0; attempt < kAttempts && !output_; ++attempt) {
    try {
      output_ = std::make_unique<TFileStream>(name_, TFileMode::CreateOnlyExclusive);
      layouts_.OutputIsNew = true;
    } catch (const EStreamError&) {
      try {
        output_ = std::make_unique<TFileStream>(name_, TFileMode::ReadWriteExclusive);
      } catch (const EStreamError&) {
        if (services::KindOfFile(name_) != services::TFileKind::Missing) return false;
      }
    }
  }
  return output_ != nullptr;
}

bool TJoinWriter::Open() {
  try {
    if (!OpenOrCreate()) return false;
    if (!output_->IsRegularFile()) {
      odd_ = true;
      return false;
    }
    layouts_.OutputSize = output_->Size();
    layouts_.Output = ReadAudioLayout(*output_);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

// Only a plain tag of version 3 or 4 is rewritten: no unsynchronisation,
// extended header or footer, which a new size would touch, and padding
// that is all zeros.
int64_t TJoinWriter::TagPaddingStart() {
  const int64_t tagSize = layouts_.Output.id3v2Size;
  TID3v2TagSizes tag;
  try {
    if (tag.ReadFromStream(*output_) != MP3ERR_None) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  const uint8_t version = tag.Version().Major;
  if (!tag.Exists() || (version != 3 && version != 4) || tag.FlgUnsynch() || tag.FlgExtended() ||
      tag.FlgFooterPresent() || tag.Size() != tagSize)
    return -1;
  const int64_t paddingStart = tagSize - tag.PaddingSize();
  return AllZeros(*output_, paddingStart, tagSize) ? paddingStart : -1;
}

// ------------------------------------------------------------ before the first change

TJoinWriter::TBegin TJoinWriter::BeginRecord() {
  if (unnamed_) {
    // Nothing to save and nothing to record: it has no name yet.
    tail_ = output_.get();
    return TBegin::Started;
  }
  journal_ = std::make_unique<TChangeJournal>(*output_);
  switch (journal_->Begin(layouts_.OutputIsNew)) {
    case TChangeJournal::TStart::Started:
      tail_ = &journal_->Side();
      return TBegin::Started;
    case TChangeJournal::TStart::Unavailable:
      journal_.reset();
      return TBegin::NoRecordHere;
    case TChangeJournal::TStart::Failed:
      break;
  }
  return TBegin::Failed;  // the journal stays until its reason is read
}

const std::u16string& TJoinWriter::RecordReason() const {
  static const std::u16string kNone;
  return journal_ ? journal_->Reason() : kNone;
}

bool TJoinWriter::ExpectSize(int64_t size) { return !journal_ || journal_->ExpectSize(size); }

bool TJoinWriter::UseTempFile() {
  tempFileName_ = GetTempFile(u"Mp3", 0);
  if (tempFileName_.empty()) return false;
  try {
    temp_ = std::make_unique<TFileStream>(tempFileName_, TFileMode::OpenOrCreateExclusive, true);
  } catch (const EStreamError&) {
    return false;
  }
  tail_ = temp_.get();
  return true;
}

int64_t TJoinWriter::MeasureRest() {
  tailSize_ = std::max<int64_t>(0, layouts_.OutputSize - plan_.SavePosition);
  return tailSize_;
}

bool TJoinWriter::ReserveOutput(int64_t size, bool& fullDisk) { return Reserve(*output_, size, fullDisk); }

bool TJoinWriter::ReserveSaved(int64_t size, bool& fullDisk) { return Reserve(*tail_, size, fullDisk); }

// The rest into the temporary file, where the output's directory cannot
// hold a recovery record.
TWriteFault TJoinWriter::SaveRestToTempFile() {
  if (tailSize_ == 0) return TWriteFault::None;
  if (CopyBetween(*output_, plan_.SavePosition, *temp_, 0, tailSize_)) return TWriteFault::None;
  return platform::IsOutOfSpace(platform::LastError()) ? TWriteFault::FullDisk : TWriteFault::Reading;
}

// The rest and the output's own summary frame, which the join rewrites in
// place, into the journal's side file and its record.
TWriteFault TJoinWriter::SaveRestToRecord() {
  TChangeJournal& journal = *journal_;
  tailBase_ = tailSize_ > 0 ? journal.SaveRest(plan_.SavePosition) : 0;
  const bool saved = tailBase_ >= 0 &&
                     (!plan_.SummaryInPlace || journal.SaveRange(plan_.SummaryPosition, plan_.SummaryLength) >= 0);
  if (saved) return TWriteFault::None;
  return platform::IsOutOfSpaceText(journal.Reason()) ? TWriteFault::FullDisk : TWriteFault::Reading;
}

TWriteFault TJoinWriter::SaveRest() {
  MeasureRest();
  insertAt_ = plan_.InsertPosition;
  return journal_ ? SaveRestToRecord() : SaveRestToTempFile();
}

bool TJoinWriter::SaveSummaryFrame() {
  if (!plan_.SummaryInPlace || journal_) return true;
  originalSummaryFrame_.resize(static_cast<size_t>(plan_.SummaryLength));
  if (output_->ReadAt(originalSummaryFrame_.data(), plan_.SummaryLength, plan_.SummaryPosition) ==
      plan_.SummaryLength)
    return true;
  originalSummaryFrame_.clear();
  return false;
}

// ------------------------------------------------------------ the block path

// The old tag's frames to the start, under a header with the new size,
// then zeros up to the summary frame.
bool TJoinWriter::WriteShiftedTag() {
  TFileStream& file = *output_;
  uint8_t header[kID3v2HeaderSize];
  if (file.ReadAt(header, kID3v2HeaderSize, plan_.ShiftLength) != kID3v2HeaderSize) return false;
  try {
    WriteTagSpan(file, header, file, plan_.ShiftLength + kID3v2HeaderSize, plan_.FramesEnd - kID3v2HeaderSize,
                 plan_.NewTagSize);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TJoinWriter::TShift TJoinWriter::ShiftFront() {
  TChangeJournal& journal = *journal_;
  if (journal.SaveRange(0, plan_.RegionEnd) < 0) return TShift::Failed;
  switch (tagwerk::ShiftFront(journal, plan_.ShiftLength)) {
    case TStreamSupport::Done: break;
    case TStreamSupport::Failed: return TShift::Failed;
    case TStreamSupport::NotSupported: return TShift::NotSupported;
  }
  insertAt_ = plan_.InsertPosition;
  return WriteShiftedTag() ? TShift::Done : TShift::WriteFailed;
}

// ------------------------------------------------------------ writing

// Copies one file's audio. Its frames are taken from its summary frame when
// that one holds, otherwise counted on the way. With gain steps (/A) the
// frames are changed on the way, read from the open input; the part's own
// music CRC no longer holds. Without toFile the audio stays where it is
// and is only counted.
bool TJoinWriter::CopyCounted(TFileStream& fromFile, int64_t from, int64_t count, const TAudioLayout& layout,
                              TFileStream* toFile, int64_t to, int gainSteps) {
  const auto copy = [&](TFrameCounter* counter) {
    if (gainSteps != 0 && toFile) return CopyWithGain(fromFile, from, *toFile, to, count, gainSteps, counter);
    return CopyAudio(fromFile, from, toFile, to, count, counter);
  };
  if (!plan_.WithSummary) return copy(nullptr);
  TJoinedAudio audio;
  audio.Summary = layout.summary;
  // A piece cut at a seam is counted.
  const bool countsHold = layout.SummaryCountsHold() && count == layout.CopyBytes();
  if (countsHold) audio.Segment = SegmentFromSummary(layout);
  audio.Segment.bytes = count;
  if (gainSteps != 0) audio.Segment.crcKnown = false;
  const bool countFrames = !countsHold && layout.hasFrame;
  const bool keepCrc = NeedsCrc() && !audio.Segment.crcKnown;
  bool copied;
  if (countFrames || keepCrc) {
    TFrameCounter counter(plan_.Format, audio.Segment, countFrames, keepCrc);
    copied = copy(&counter);
  } else {
    copied = copy(nullptr);
  }
  audio_.push_back(std::move(audio));
  return copied;
}

bool TJoinWriter::CopyPart(TFileStream& from, int64_t start, int64_t count, const TAudioLayout& layout,
                           int gainSteps) {
  if (!CopyCounted(from, start, count, layout, output_.get(), insertAt_, gainSteps)) return false;
  insertAt_ += count;
  return true;
}

bool TJoinWriter::WriteSeam(const std::string& frames) {
  if (frames.empty()) return true;
  const int64_t size = static_cast<int64_t>(frames.size());
  if (output_->WriteAt(frames.data(), size, insertAt_) != size) return false;
  insertAt_ += size;
  if (!plan_.WithSummary) return true;
  TJoinedAudio audio;
  TFrameCounter counter(plan_.Format, audio.Segment, true, NeedsCrc());
  counter.Feed(reinterpret_cast<const uint8_t*>(frames.data()), frames.size());
  counter.Finish();
  audio.Segment.bytes = size;
  audio_.push_back(std::move(audio));
  return true;
}

// Left in place when appending behind it or on the block path (counted
// from its summary frame, or read once when that does not hold),
// otherwise written back from the saved rest.
TWriteFault TJoinWriter::PlaceOldAudio(const TPieceCut& cut) {
  const TAudioLayout& out = layouts_.Output;
  const int64_t count = plan_.OldAudioEnd - plan_.OldAudioStart;
  if (plan_.FrontShift) {
    // It stays where it is, behind the inserted blocks: only counted.
    const int64_t start = plan_.ShiftLength + plan_.RegionEnd;
    if (!CopyCounted(*output_, start, out.audioEnd - plan_.RegionEnd, out, nullptr, 0)) return TWriteFault::Reading;
    return TWriteFault::None;
  }
  if (plan_.SummaryInPlace && !switches_.InsertAtFront) {
    // Its frames in front of the seam stay; the insertion point is behind them.
    const int64_t inPlace = out.audioEnd - cut.End - out.SummaryEnd();
    if (!CopyCounted(*output_, out.SummaryEnd(), inPlace, out, nullptr, 0)) return TWriteFault::Reading;
  } else {
    if (!CopyPart(*tail_, tailBase_ + plan_.OldAudioStart + cut.Start, count - cut.Start - cut.End, out, 0))
      return TWriteFault::Writing;
  }
  return WriteSeam(cut.SeamAfter) ? TWriteFault::None : TWriteFault::Writing;
}

bool TJoinWriter::WriteRestBack() {
  if (plan_.FrontShift) return true;  // the output's rest never moved
  const int64_t trailerStart = plan_.OldAudioEnd;
  const int64_t trailerSize = tailSize_ - trailerStart;
  return trailerSize <= 0 || CopyBetween(*tail_, tailBase_ + trailerStart, *output_, insertAt_, trailerSize);
}

bool TJoinWriter::AllOneBitrate() const {
  int32_t bitrate = 0;
  for (const auto& audio : audio_) {
    const TAudioSegment& s = audio.Segment;
    if (s.frames == 0) continue;
    if (!s.uniformBitrate || (bitrate != 0 && s.bitrate != bitrate)) return false;
    bitrate = s.bitrate;
  }
  return true;
}

TSummaryFrameContent TJoinWriter::SummaryContent() const {
  TSummaryFrameContent content;
  std::vector<TAudioSegment> segments;
  int64_t bytes = plan_.SummaryLength;
  int64_t frames = 0;
  uint16_t crc = 0;
  const TJoinedAudio* first = nullptr;
  const TJoinedAudio* last = nullptr;
  for (const auto& audio : audio_) {
    segments.push_back(audio.Segment);
    bytes += audio.Segment.bytes;
    frames += audio.Segment.frames;
    crc = Crc16Combine(crc, audio.Segment.musicCrc, audio.Segment.bytes);
    if (audio.Segment.frames > 0) {
      if (!first) first = &audio;
      last = &audio;
    }
  }
  content.variable = !AllOneBitrate();
  content.frames = static_cast<uint32_t>(std::min<int64_t>(frames, UINT32_MAX));
  content.bytes = static_cast<uint32_t>(std::min<int64_t>(bytes, UINT32_MAX));
  content.toc = BuildSeekTable(segments, plan_.SummaryLength, bytes);
  if (first && first->Summary.hasQuality) content.quality = first->Summary.quality;
  content.withLame = plan_.WithLame && first && first->Summary.hasLame;
  if (content.withLame) {
    content.lame = first->Summary.lame;
    content.encoderDelay = first->Summary.encoderDelay;
    content.endPadding = last->Summary.hasLame ? last->Summary.endPadding : 0;
    content.musicCrc = crc;
  }
  return content;
}

bool TJoinWriter::WriteSummaryFrame() {
  if (!plan_.WithSummary) return true;
  const std::string frame = BuildSummaryFrame(plan_.SummaryHeader.data(), SummaryContent());
  return static_cast<int64_t>(frame.size()) == plan_.SummaryLength &&
         output_->WriteAt(frame.data(), plan_.SummaryLength, plan_.SummaryPosition) == plan_.SummaryLength;
}

// ------------------------------------------------------------ the end

// A new output made without a name gets it, once it is on the disk.
bool TJoinWriter::NameNewOutput() {
  if (output_->FlushToDisk() == TStreamSupport::Failed || output_->LinkAs(name_) != TStreamSupport::Done)
    return false;
  platform::SyncDirectory(FolderOf(name_), nullptr);
  return true;
}

bool TJoinWriter::Commit() {
  if (unnamed_ && !NameNewOutput()) return false;
  if (journal_ && !journal_->Commit()) return false;
  journal_.reset();
  DropTempFile(true);
  return true;
}

bool TJoinWriter::RemoveNewOutput() {
  output_.reset();
  if (unnamed_) return true;  // it never had a name: it is gone
  const bool removed = platform::RemoveFile(name_);
  if (journal_ && removed) journal_->Discard();
  return removed;
}

// The saved rest where it was taken from, the file cut to its original
// size, the output's own summary frame rewritten.
bool TJoinWriter::Restore() {
  if (layouts_.OutputIsNew) return RemoveNewOutput();
  if (journal_) return journal_->Rollback();
  if (tailSize_ > 0 && !CopyBetween(*temp_, 0, *output_, plan_.SavePosition, tailSize_)) return false;
  const auto& frame = originalSummaryFrame_;
  if (!frame.empty() && output_->WriteAt(frame.data(), static_cast<int64_t>(frame.size()), plan_.SummaryPosition) !=
                            static_cast<int64_t>(frame.size()))
    return false;
  try {
    output_->SetSize(layouts_.OutputSize);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

std::u16string TJoinWriter::SavedRestPath() const { return journal_ ? journal_->SidePath() : tempFileName_; }

void TJoinWriter::DropTempFile(bool remove) {
  temp_.reset();
  if (remove && !tempFileName_.empty()) platform::RemoveFile(tempFileName_);
}
