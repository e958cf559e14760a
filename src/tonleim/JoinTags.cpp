#include "tonleim/JoinTags.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "codec/AudioLoudness.h"
#include "services/ReplayGainText.h"

#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2VersionUpgrade.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagResult.h"
#include "tonleim/JoinSegments.h"
#include "tonleim/PartFacts.h"

using namespace tagwerk;

namespace {

constexpr int64_t kID3v1Size = 128;

// Frames that describe one file's audio and would be wrong for the joined
// file, and the chapter frames, which /K alone writes.
constexpr const char* kFramesNotTakenOver[] = {"TLE", "TLEN", "MLL", "MLLT", "SEEK", "ASPI", "CHAP", "CTOC"};

bool TakenOver(const TID3v2Frame& frame) {
  const std::string id = frame.FrameIDString();
  for (const char* refused : kFramesNotTakenOver)
    if (id == refused) return false;
  return frame.GetFlagFileAlterPreservation();  // the flag asks to drop it when the audio changes
}

std::string ID3v1Record(TFileStream& stream) {
  const int64_t size = stream.Size();
  if (size < kID3v1Size) return {};
  TID3v1Tag v1;
  if (v1.ReadFromStream(stream) != MP3ERR_None || !v1.Exists()) return {};
  std::string record(kID3v1Size, '\0');
  if (stream.ReadAt(record.data(), kID3v1Size, size - kID3v1Size) != kID3v1Size)
    return {};
  return record;
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void SetReplayGain(TID3v2Tag& tag, double gainDb, double peak) {
  tag.SetUserText(Utf16(services::kTrackGainDescription), Utf16(services::ReplayGainText(gainDb)));
  tag.SetUserText(Utf16(services::kTrackPeakDescription), Utf16(services::ReplayPeakText(peak)));
}

// Delay and padding as the LAME header gives them; players trim them.
void TakeGapInfo(const TAudioLayout& layout, TChapterPiece& piece) {
  piece.HasGapInfo = layout.HasSummary() && layout.summary.hasLame;
  piece.Delay = piece.HasGapInfo ? layout.summary.encoderDelay : 0;
  piece.Padding = piece.HasGapInfo ? layout.summary.endPadding : 0;
}

bool EndsInID3v1(TFileStream& stream) {
  TID3v1Tag v1;
  return v1.ReadFromStream(stream) == MP3ERR_None && v1.Exists();
}

}  // namespace

TJoinTags::TJoinTags(const TOptions& options) : options_(options) {}

bool TJoinTags::Wanted() const { return options_.WithChapters || options_.TakeOverTags || options_.EvenLoudness; }

void TJoinTags::ReadInput(const TInputFile& input, TFileStream& stream, const TAudioLayout& layout) {
  if (!options_.WithChapters) return;
  TChapterPiece piece;
  piece.Title = TagTitle(stream);
  if (piece.Title.empty()) piece.Title = NameTitle(input.DiskName);
  piece.Samples = AudioSamples(stream, layout);
  TakeGapInfo(layout, piece);
  pieces_[&input] = piece;
}

void TJoinTags::ReadConvertedInput(const TInputFile& input, TFileStream& stream, const TAudioLayout& layout) {
  const auto piece = pieces_.find(&input);
  if (piece == pieces_.end()) return;
  // The converted audio has its own delay and padding; the chapters follow it.
  piece->second.Samples = AudioSamples(stream, layout);
  TakeGapInfo(layout, piece->second);
}

TTagStep TJoinTags::Plan(TFileStream& output, const TAudioLayout& outputLayout, bool outputIsNew,
                         const std::vector<const TInputFile*>& joined,
                         const TMpegFrameHeaderInfo* format) {
  planned_ = joined;
  outputIsNew_ = outputIsNew;
  sampleRate_ = format ? format->samplerate : 0;
  if (!outputIsNew) return ReadOutput(output, outputLayout);
  return WriteNewOutputTag(output);
}

void TJoinTags::LeaveOut(const TInputFile& input) { leftOut_.insert(&input); }

void TJoinTags::PlaceSeam(const TInputFile* input, const TChapterSeam& seam) {
  if (!options_.WithChapters) return;
  TChapterPiece* piece = &ownAudio_;
  if (input) {
    const auto found = pieces_.find(input);
    if (found == pieces_.end()) return;
    piece = &found->second;
  }
  piece->Front = seam;
  seamsPlaced_ = true;
}

std::vector<const TInputFile*> TJoinTags::JoinedInputs() const {
  std::vector<const TInputFile*> joined;
  for (const TInputFile* input : planned_)
    if (leftOut_.count(input) == 0) joined.push_back(input);
  return joined;
}

std::vector<TChapter> TJoinTags::Chapters() const {
  TChapterPlan plan(sampleRate_, options_.InsertAtFront);
  plan.SetOutput(oldChapters_, ownAudio_);
  for (const TInputFile* input : JoinedInputs()) {
    const auto piece = pieces_.find(input);
    if (piece != pieces_.end()) plan.AddInput(piece->second);
  }
  return plan.Chapters();
}

// The output's tags before the join: whether /T has anything to do, and
// for /K its chapters, and its own audio as a chapter of its own.
TTagStep TJoinTags::ReadOutput(TFileStream& output, const TAudioLayout& layout) {
  TID3v2Tag tag;
  TMP3Error code = ID3ERR_NoTag;
  std::u16string reason;
  try {
    code = tag.ReadFromStream(output);
    reason = tag.LastResult().Reason;
  } catch (const std::exception& error) {
    code = MP3ERR_SRead;
    reason = FailureReason(error);
  }
  // A tag that cannot be read is a tag all the same: /T leaves it alone,
  // and /K cannot add to it without losing it.
  outputHasID3v2_ = code != ID3ERR_NoTag;
  if (!options_.WithChapters) return TTagStep::Done;
  if (code != MP3ERR_None && code != ID3ERR_NoTag) return Failed(TTagStep::ReadFailed, reason);
  try {
    oldChapters_ = tag.GetChapters();
    ownAudio_.Title = TagTitle(output);
    if (ownAudio_.Title.empty()) ownAudio_.Title = NameTitle(options_.OutputFileName);
    // Inserted chapters come first and move the old ones by their own
    // length: the output's audio is counted only when something follows it
    // or it becomes a chapter itself.
    if (!options_.InsertAtFront || oldChapters_.empty()) ownAudio_.Samples = AudioSamples(output, layout);
    TakeGapInfo(layout, ownAudio_);
  } catch (const std::exception& error) {
    return Failed(TTagStep::ReadFailed, FailureReason(error));
  }
  return TTagStep::Done;
}

void TJoinTags::TakeOverFrom(const TInputFile& source, TID3v2Tag& tag) {
  try {
    const std::unique_ptr<TFileStream> opened = OpenToRead(source.DiskName);
    TFileStream& stream = *opened;
    TID3v2Tag taken;
    if (taken.ReadFromStream(stream) == MP3ERR_None) {
      tag.Clear();
      tag.SetVersion(taken.Version());
      for (auto& frame : taken.Frames())
        if (TakenOver(*frame)) tag.Frames().push_back(std::move(frame));
    }
    sourceID3v1_ = ID3v1Record(stream);
  } catch (const std::exception&) {
    // An input that cannot be read again gives nothing; its audio is
    // joined all the same.
  }
}

void TJoinTags::BuildTag(TID3v2Tag& tag) {
  const std::vector<const TInputFile*> joined = JoinedInputs();
  // A tag made here is of the version players read best; one taken over
  // keeps its own.
  if (options_.EvenLoudness && !outputHasID3v2_) tag.SetVersion(TID3Version{4, 0});
  if (options_.TakeOverTags && !outputHasID3v2_ && !joined.empty()) {
    tagSource_ = joined.front();
    TakeOverFrom(*tagSource_, tag);
  }
  if (options_.WithChapters) {
    UpgradeToVersion3(tag);  // 2.2 has no chapter frames
    tag.SetChapters(Chapters());
  }
  // Room for the values, which the joined audio gives once it is in place.
  if (options_.EvenLoudness) SetReplayGain(tag, 0, 0);
  tag.SetUsePadding(true);
}

TTagStep TJoinTags::WriteNewOutputTag(TFileStream& output) {
  TID3v2Tag tag;
  BuildTag(tag);
  writtenFor_ = JoinedInputs();
  if (tag.Frames().empty()) return TTagStep::Done;  // /T from an input without tags
  if (tag.WriteToStream(output) != MP3ERR_None) return Failed(TTagStep::WriteFailed, tag.LastResult().Reason);
  return TTagStep::Done;
}

TTagStep TJoinTags::Finish(TFileStream& output, TChangeJournal* journal) {
  if (!Wanted()) return TTagStep::Done;
  std::unique_ptr<TID3v2Tag> tag;
  const TTagStep read = TagToWrite(output, tag);
  if (read != TTagStep::Done) return read;
  const bool withID3v1 = options_.TakeOverTags && (outputIsNew_ || !outputHasID3v2_) &&
                         !sourceID3v1_.empty();
  if (!tag && !withID3v1) return TTagStep::Done;
  // A new output needs no record: a failed join removes it.
  std::unique_ptr<TChangeJournal> own;
  if (!journal) {
    own = std::make_unique<TChangeJournal>(output);
    if (!outputIsNew_ && own->Begin() == TChangeJournal::TStart::Failed)
      return Failed(TTagStep::WriteFailed, own->Reason());
    journal = own.get();
  }
  TTagStep step = withID3v1 ? AppendID3v1(output, *journal) : TTagStep::Done;
  if (step == TTagStep::Done && tag && tag->WriteToJournaledFile(output, *journal) != MP3ERR_None)
    step = Failed(TTagStep::WriteFailed, tag->LastResult().Reason);
  if (own) {
    if (step == TTagStep::Done && !own->Commit()) step = Failed(TTagStep::WriteFailed, own->Reason());
    // Back to the joined audio without the tag change, which the join
    // then undoes in turn.
    if (step != TTagStep::Done && own->Active()) own->Rollback();
  }
  return step;
}

// The ID3v2 tag the output still needs once its audio is in place, read
// from the output as it is now; none when it needs nothing. A new output
// has its tag already, and needs it again only when an input it counted
// was not joined after all, or when gapless seams moved its chapters.
TTagStep TJoinTags::TagToWrite(TFileStream& output, std::unique_ptr<TID3v2Tag>& tag) {
  const bool takeOver = !outputIsNew_ && options_.TakeOverTags && !outputHasID3v2_;
  const bool recount =
      outputIsNew_ && options_.WithChapters && (JoinedInputs() != writtenFor_ || seamsPlaced_);
  const bool replayGain = options_.EvenLoudness;
  if (!outputIsNew_ && !options_.WithChapters && !takeOver && !replayGain) return TTagStep::Done;
  if (outputIsNew_ && !recount && !replayGain) return TTagStep::Done;
  tag = std::make_unique<TID3v2Tag>();
  try {
    const TMP3Error code = tag->ReadFromStream(output);
    if (code != MP3ERR_None && code != ID3ERR_NoTag)
      return Failed(TTagStep::ReadFailed, tag->LastResult().Reason);
  } catch (const std::exception& error) {
    return Failed(TTagStep::ReadFailed, FailureReason(error));
  }
  if (recount) {
    tag->SetChapters(Chapters());
    tag->SetUsePadding(true);
  } else if (!outputIsNew_) {
    BuildTag(*tag);
  }
  if (replayGain) MeasureReplayGain(output, *tag);
  // /T from an input without tags; but a new output's tag that held only
  // the room for values that could not be measured is written empty.
  if (tag->Frames().empty() && !(outputIsNew_ && replayGain)) tag.reset();
  return TTagStep::Done;
}

// The joined audio's ReplayGain track values, its loudness measured on the
// output as it now is; its peak too, unless the plan knows it already. A
// failed measurement leaves the tag without them.
void TJoinTags::MeasureReplayGain(TFileStream& output, TID3v2Tag& tag) {
  const bool peakKnown = !std::isnan(knownPeak_);
  codec::TAudioLoudness audio;
  try {
    audio = codec::MeasureAudioOf(output, !peakKnown);
  } catch (const EStreamError&) {
    audio.problem = "unreadable";
  }
  if (audio.problem.empty() && std::isfinite(audio.loudness)) {
    SetReplayGain(tag, services::kReplayGainReference - audio.loudness, peakKnown ? knownPeak_ : audio.truePeak);
  } else {
    tag.SetUserText(Utf16(services::kTrackGainDescription), u"");
    tag.SetUserText(Utf16(services::kTrackPeakDescription), u"");
  }
}

TTagStep TJoinTags::AppendID3v1(TFileStream& output, TChangeJournal& journal) {
  if (sourceID3v1_.empty() || EndsInID3v1(output)) return TTagStep::Done;
  try {
    const int64_t size = output.Size();
    if (!journal.ExpectSize(size + kID3v1Size)) return Failed(TTagStep::WriteFailed, journal.Reason());
    if (output.WriteAt(sourceID3v1_.data(), kID3v1Size, size) != kID3v1Size)
      return Failed(TTagStep::WriteFailed, output.LastErrorText());
  } catch (const std::exception& error) {
    return Failed(TTagStep::WriteFailed, FailureReason(error));
  }
  return TTagStep::Done;
}

TTagStep TJoinTags::Failed(TTagStep step, const std::u16string& reason) {
  reason_ = reason;
  return step;
}
