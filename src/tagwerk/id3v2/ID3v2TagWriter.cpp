// Writing an ID3v2 tag to the start of a stream or file, and taking it away.
//
// A write reuses the old tag's space when the new tag fits with room to
// spare; otherwise everything behind the old tag is saved to a temporary
// file, the new tag is written, and the saved part follows it. From the
// moment the target is touched until the saved part is back, that temporary
// file holds the only copy of the audio: when the write fails in between, the
// file is kept and its name is shown in the error box, so the audio can be
// recovered. SIGINT, SIGTERM and SIGHUP are held during a write or a
// removal: it completes (or keeps the saved part, as for any failure) and
// the signal takes effect afterwards.
//
// A file changed under a journal whose file system shifts ranges (ext4,
// XFS) does not move its audio when more than 1 MiB of it would move: a tag
// that outgrows its space gets whole blocks inserted at the start, a tag
// that would keep far too much space gives whole blocks back from the
// start, and the tag is then written in the space it has, its padding
// taking up what the blocks leave over. Such padding is not sized to the
// cluster: rounding to the blocks is what keeps the audio where it is.
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "tagwerk/id3v2/FrontShift.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/io/StreamFailure.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

// Written tag header:
//   0  3  "ID3"
//   3  1  major version
//   4  1  revision
//   5  1  flags: 0x80 when unsynchronised; no extended header, no footer
//   6  4  size of frames and padding, syncsafe
constexpr int64_t kHeaderSize = 10;
constexpr size_t kVersionOffset = 3;
constexpr size_t kRevisionOffset = 4;
constexpr size_t kFlagsOffset = 5;
constexpr size_t kSizeOffset = 6;
constexpr uint8_t kFlagUnsynch = 0x80;

// An in-place write needs more than kMinInPlaceSpare bytes of the old tag
// to spare and refuses to keep more than kMaxInPlaceSpare.
constexpr int64_t kMinInPlaceSpare = 30;
constexpr int64_t kMaxInPlaceSpare = 512000;

// Room kept for an ID3v1 tag at the end when the cluster padding is sized.
constexpr int64_t kID3v1Size = 128;
constexpr char kID3v1Marker[] = {'T', 'A', 'G'};

// The largest tag the 28-bit size field can describe, and the largest
// frame body an ID3v2.2 frame header (24-bit size) can.
constexpr int64_t kMaxTagSize = kHeaderSize + (int64_t{1} << 28) - 1;
constexpr int64_t kMaxV2FrameSize = (int64_t{1} << 24) - 1;

constexpr int64_t kZeroChunkSize = 64 * 1024;

// Below this many bytes behind the tag, moving them costs less than the
// blocks a shift adds, and the padding stays sized to the cluster.
constexpr int64_t kShiftThreshold = 1024 * 1024;

const char16_t kWriteErrorCaption[] = u"Error Error";
const char16_t kErrorCaption[] = u"Error";

TMP3Error ReportUnclassified(const char16_t* caption, const std::exception& error,
                             TTagResult& result) {
  result.Reason = platform::Utf8ToU16(error.what());
  ShowErrorBox(caption, result.Reason);
  return ID3ERR_Unclassified;
}

// 128 when the stream has room for an ID3v1 tag it does not use yet, 0 when
// it ends in one or is too short to hold one.
int64_t ID3v1Room(TStream& stream, int64_t size) {
  if (size < kID3v1Size) return 0;
  char marker[sizeof kID3v1Marker];
  stream.SetPosition(size - kID3v1Size);
  if (stream.Read(marker, sizeof marker) != static_cast<int64_t>(sizeof marker)) return 0;
  return std::equal(std::begin(marker), std::end(marker), kID3v1Marker) ? 0 : kID3v1Size;
}

// A temporary file of the tag writer: created anew under TempTagFileName,
// owner-only, never through a link. It is closed when the object goes; it is
// deleted only on request, because a file that holds the only copy of the
// audio must stay.
class TTempFile {
 public:
  static constexpr int kCreateTries = 16;

  TTempFile() = default;
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // Each try takes a new random name; a name that is taken (by a parallel
  // writer, or by anything planted there) is a clash, not a failure.
  bool Create() {
    for (int tries = 0; tries < kCreateTries; ++tries) {
      name_ = TempTagFileName();
      try {
        stream_ = std::make_unique<TFileStream>(name_, TFileMode::CreateNew, true);
        return true;
      } catch (const std::exception& error) {
        failure_ = FailureReason(error);
        if (!platform::NameTaken(name_)) return false;
      }
    }
    return false;
  }
  // Why Create failed.
  const std::u16string& Failure() const { return failure_; }
  bool Exists() const { return stream_ != nullptr; }
  TFileStream& Stream() { return *stream_; }
  const std::u16string& Name() const { return name_; }

  void Delete() {
    if (!stream_) return;
    stream_.reset();
    platform::RemoveFile(name_);
  }

  // Closes the file and tells the user and the caller where the saved
  // bytes are.
  void KeepAndReport(const std::u16string& what, TTagResult& result) {
    if (!stream_) return;
    stream_.reset();
    result.KeptCopy = name_;
    ShowErrorBox(kErrorCaption, what + u" The rest of the file, behind the tag, is kept in \"" +
                                    name_ + u"\".");
  }

 private:
  std::u16string name_;
  std::u16string failure_;
  std::unique_ptr<TFileStream> stream_;
};

}  // namespace

// One write of a tag to one stream; the numbered steps of WriteToStream are
// its member functions, in the order they run.
class TID3v2TagWriter {
 public:
  // With an active journal, the original bytes go into its record and the
  // moved audio into its copy beside the file, before the target changes;
  // the journal's owner commits or rolls back.
  TID3v2TagWriter(TID3v2Tag& tag, TStream& target, TChangeJournal* journal)
      : tag_(tag), target_(target), journal_(journal && journal->Active() ? journal : nullptr) {}

  TMP3Error Run();
  // Deletes the header file; deletes the saved rest unless the target was
  // changed without getting it back, in which case it is kept and reported.
  void CleanUp(bool succeeded);

 private:
  enum class TStage { Assemble, FindOldTag, SaveRest, WriteTag, RestoreRest };

  bool FramesExpressible() const;
  void AssembleHeaderAndFrames();
  void WriteFrames(TStream& destination);
  void FindOldTag();
  bool FitsInPlace() const;
  bool ShiftFront();
  bool SaveRest();
  bool Prepare();
  void SizePadding();
  void FinishHeader();
  void DeclareFinal(int64_t finalSize);
  void WriteTagToTarget();
  void RestoreRest();
  TMP3Error Failure(TStage stage, const std::exception& error);

  TID3v2Tag& tag_;
  TStream& target_;
  TChangeJournal* journal_;
  // The new tag is built in memory (FramesExpressible bounds it by the
  // largest tag there can be): a tag write needs no temporary folder.
  TMemoryStream assembled_;
  TTempFile restFile_;
  TStream* rest_ = nullptr;  // where the moved bytes are kept
  int64_t restStart_ = 0;    // and where they begin there
  std::array<uint8_t, kHeaderSize> header_{};
  int64_t dataSize_ = 0;    // D: header and frames
  int64_t oldSize_ = 0;     // the tag now in the target, 0 when none
  int64_t restSize_ = 0;    // R: what follows the old tag
  int64_t id3v1Room_ = 0;   // T
  int64_t paddingSize_ = 0;
  int64_t tagSize_ = 0;
  bool rewriting_ = false;
  bool shifted_ = false;  // blocks were inserted or taken at the start
  bool targetTouched_ = false;
};

TMP3Error TID3v2Tag::WriteToStream(TStream& stream) {
  fLastResult.Clear();
  TID3v2TagWriter writer(*this, stream, nullptr);
  const TMP3Error result = writer.Run();
  writer.CleanUp(result == MP3ERR_None);
  return Settle(result);
}

TMP3Error TID3v2Tag::WriteToJournaledFile(TFileStream& file, TChangeJournal& journal) {
  fLastResult.Clear();
  fFilename = file.FileName();  // the cluster size comes from its file system
  TID3v2TagWriter writer(*this, file, &journal);
  const TMP3Error result = writer.Run();
  writer.CleanUp(result == MP3ERR_None);
  return Settle(result);
}

TMP3Error TID3v2TagWriter::Run() {
  // A tag needs at least one frame.
  if (tag_.fFrames.empty()) tag_.SetText(IDv2_TITEL, u" ");
  TStage stage = TStage::Assemble;
  try {
    if (!FramesExpressible()) return ID3ERR_TagTooLarge;
    AssembleHeaderAndFrames();
    dataSize_ = assembled_.Size();
    if (dataSize_ > kMaxTagSize) return ID3ERR_TagTooLarge;

    stage = TStage::FindOldTag;
    FindOldTag();
    rewriting_ = !FitsInPlace() && !ShiftFront();
    if (rewriting_) {
      stage = TStage::SaveRest;
      if (!SaveRest()) return ID3ERR_Cache;
    }
    SizePadding();
    if (tagSize_ > kMaxTagSize) return ID3ERR_TagTooLarge;
    FinishHeader();
    if (!Prepare()) return MP3ERR_SWrite;

    stage = TStage::WriteTag;
    WriteTagToTarget();
    if (rewriting_) {
      stage = TStage::RestoreRest;
      RestoreRest();
    }
    return MP3ERR_None;
  } catch (const std::exception& error) {
    return Failure(stage, error);
  }
}

TMP3Error TID3v2TagWriter::Failure(TStage stage, const std::exception& error) {
  const bool writeError = dynamic_cast<const EWriteError*>(&error) != nullptr;
  tag_.fLastResult.Reason = ReasonOf(target_, error);
  switch (stage) {
    case TStage::SaveRest: return ID3ERR_Cache;
    case TStage::RestoreRest: return MP3ERR_FOpenR;
    case TStage::Assemble:
    case TStage::WriteTag:
      if (writeError) return MP3ERR_SWrite;
      break;
    case TStage::FindOldTag: break;
  }
  return ReportUnclassified(kWriteErrorCaption, error, tag_.fLastResult);
}

void TID3v2TagWriter::CleanUp(bool succeeded) {
  assembled_.Clear();
  if (succeeded || !targetTouched_) {
    restFile_.Delete();
  } else {
    restFile_.KeepAndReport(u"Writing the ID3v2 tag did not complete.", tag_.fLastResult);
  }
}

// Bodies that no frame header or tag header could describe are refused
// before anything is assembled.
bool TID3v2TagWriter::FramesExpressible() const {
  int64_t total = kHeaderSize;
  for (const auto& frame : tag_.fFrames) {
    const int64_t body = frame->DataSize();
    if (frame->Version() == 2 && body > kMaxV2FrameSize) return false;
    total += body;
    if (total > kMaxTagSize) return false;
  }
  return true;
}

// Steps 2 and 3: the header with the size still 0, then the frames.
void TID3v2TagWriter::AssembleHeaderAndFrames() {
  header_ = {'I', 'D', '3'};
  header_[kVersionOffset] = tag_.fVersion.Major;
  header_[kRevisionOffset] = tag_.fVersion.Minor;
  header_[kFlagsOffset] = tag_.fFlgUnsynch ? kFlagUnsynch : 0x00;
  assembled_.WriteBuffer(header_.data(), kHeaderSize);
  WriteFrames(assembled_);
}

//   not unsynchronised   every frame as it is
//   versions 2 and 3     all frames as one block, unsynchronised as a whole
//   version 4            every frame unsynchronised on its own
void TID3v2TagWriter::WriteFrames(TStream& destination) {
  if (!tag_.fFlgUnsynch) {
    for (auto& frame : tag_.fFrames) frame->WriteToStream(destination);
  } else if (tag_.fVersion.Major <= 3) {
    TMemoryStream frames;
    for (auto& frame : tag_.fFrames) frame->WriteToStream(frames);
    frames.SetPosition(0);
    UnsynchroniseStream(frames, destination);
  } else {
    for (auto& frame : tag_.fFrames) frame->WriteUnsyncedToStream(destination);
  }
}

// Step 4: the size of the supported tag the target begins with.
void TID3v2TagWriter::FindOldTag() {
  TID3v2Tag scratch;
  scratch.ReadHeader(target_);
  oldSize_ = scratch.fTagSize;
  target_.SetPosition(oldSize_);
}

// Step 6. A tag whose old space is too large for the size field (a footer
// counted in) is rewritten instead.
bool TID3v2TagWriter::FitsInPlace() const {
  return tag_.fUsePadding && oldSize_ > dataSize_ + kMinInPlaceSpare &&
         oldSize_ <= dataSize_ + kMaxInPlaceSpare && oldSize_ <= kMaxTagSize;
}

// Instead of a rewrite: whole blocks inserted at the start for a tag that
// outgrows its space, or taken from the start of one that keeps too much,
// so that the new tag fits in place with more than kMinInPlaceSpare bytes
// of padding (and less than a block more). The old tag's space then
// counts the blocks. False, with the file untouched, where the stream or
// its file system cannot shift, or where moving costs little.
bool TID3v2TagWriter::ShiftFront() {
  if (!journal_ || !tag_.fUsePadding || oldSize_ > kMaxTagSize) return false;
  int64_t unit = 0;
  try {
    if (target_.Size() - oldSize_ <= kShiftThreshold) return false;
    unit = target_.InsertionUnit();
  } catch (const std::exception&) {
    return false;
  }
  if (unit <= 0) return false;
  const int64_t smallest = dataSize_ + kMinInPlaceSpare + 1;
  const bool insert = oldSize_ < smallest;
  const int64_t length = insert ? (smallest - oldSize_ + unit - 1) / unit * unit
                                : (oldSize_ - smallest) / unit * unit;
  if (length <= 0 || (insert && oldSize_ + length > kMaxTagSize)) return false;
  // The whole plan before the shift, the file's first change: the old
  // tag's bytes (put back once the shift is undone) and the tag the file
  // ends with.
  const int64_t before = oldSize_;
  const int64_t size = target_.Size();
  if (journal_->SaveRange(0, before) < 0) return false;
  oldSize_ = insert ? before + length : before - length;
  SizePadding();
  FinishHeader();
  DeclareFinal(insert ? size + length : size - length);
  if (tagwerk::ShiftFront(*journal_, insert ? length : -length) != TStreamSupport::Done) {
    oldSize_ = before;
    return false;
  }
  shifted_ = true;
  return true;
}

// Step 7: the audio and any ID3v1 tag go to the second temporary file.
// A tag declaring more than the stream holds leaves nothing to save.
bool TID3v2TagWriter::SaveRest() {
  const int64_t size = target_.Size();
  restSize_ = std::max<int64_t>(0, size - oldSize_);
  id3v1Room_ = ID3v1Room(target_, size);
  if (journal_) {
    restStart_ = journal_->SaveRest(oldSize_);
    if (restStart_ < 0) {
      tag_.fLastResult.Reason = journal_->Reason();
      return false;
    }
    rest_ = &journal_->Side();
    return true;
  }
  // Nothing follows the old tag (a file just made): there is nothing to
  // keep, and no temporary file that a kill could leave behind.
  if (restSize_ == 0) return true;
  if (!restFile_.Create()) {
    tag_.fLastResult.Reason = restFile_.Failure();
    return false;
  }
  rest_ = &restFile_.Stream();
  const auto fail = [&] {
    tag_.fLastResult.Reason = restFile_.Stream().LastErrorText();
    return false;
  };
  if (rest_->ReserveSpace(restSize_) == TStreamSupport::Failed) return fail();
  target_.SetPosition(oldSize_);
  if (CopyStreamData(target_, *rest_, restSize_) != restSize_) return fail();
  return true;
}

// Before the first byte of the target changes: the space for its new size
// is reserved (a full disk fails here, with the target untouched), and a
// journal learns the new size and the old tag's bytes.
bool TID3v2TagWriter::Prepare() {
  const int64_t newSize = rewriting_ ? tagSize_ + restSize_ : target_.Size();
  if (target_.ReserveSpace(newSize) == TStreamSupport::Failed) {
    tag_.fLastResult.Reason = target_.LastErrorText();
    return false;
  }
  if (journal_ && !shifted_ && !(journal_->ExpectSize(newSize) && journal_->SaveRange(0, oldSize_) >= 0)) {
    tag_.fLastResult.Reason = journal_->Reason();
    return false;
  }
  if (!shifted_) DeclareFinal(newSize);
  return true;
}

// The tag's bytes (and the moved rest behind it), with the size, tell a
// record left over from the finished write that nothing is to be undone.
void TID3v2TagWriter::DeclareFinal(int64_t finalSize) {
  if (!journal_) return;
  uint32_t crc = ExtendCrc32(0, assembled_.Memory(), static_cast<size_t>(dataSize_));
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::clamp<int64_t>(paddingSize_, 1, kZeroChunkSize)));
  for (int64_t left = paddingSize_; left > 0;) {
    const int64_t chunk = std::min<int64_t>(left, static_cast<int64_t>(zeros.size()));
    crc = ExtendCrc32(crc, zeros.data(), static_cast<size_t>(chunk));
    left -= chunk;
  }
  std::vector<TCheckedRange> ranges{{0, tagSize_, crc}};
  if (rewriting_) {
    uint32_t rest = 0;
    if (!journal_->SavedChecksum(restStart_, restSize_, rest)) return;
    ranges.push_back({tagSize_, restSize_, rest});
  }
  journal_->ExpectFinal(finalSize, std::move(ranges));
}

// The header gets the tag's size.
void TID3v2TagWriter::FinishHeader() {
  const auto size = EncodeSyncsafe(static_cast<uint32_t>(tagSize_ - kHeaderSize));
  std::copy(size.begin(), size.end(), header_.begin() + kSizeOffset);
  assembled_.SetPosition(0);
  assembled_.WriteBuffer(header_.data(), kHeaderSize);
}

// Step 8.
void TID3v2TagWriter::SizePadding() {
  if (!tag_.fUsePadding) {
    paddingSize_ = 0;
  } else if (rewriting_) {
    paddingSize_ = ClusterPadding(tag_.fFilename, tag_.fUseClusteredPadding,
                                  dataSize_ + restSize_ + id3v1Room_);
  } else {
    paddingSize_ = oldSize_ - dataSize_;
  }
  tagSize_ = dataSize_ + paddingSize_;
}

// Steps 9 and 10. Every byte must land, the padding's included: a tag whose
// padding is cut short would be read as reaching into the audio.
void TID3v2TagWriter::WriteTagToTarget() {
  tag_.fDataSize = static_cast<uint32_t>(dataSize_);
  tag_.fPaddingSize = static_cast<uint32_t>(paddingSize_);
  tag_.fTagSize = static_cast<uint32_t>(tagSize_);
  targetTouched_ = true;
  WriteTagSpan(target_, header_.data(), assembled_, kHeaderSize, dataSize_ - kHeaderSize, tagSize_);
}

// Step 11: the saved rest goes behind the padding, and the target ends there.
void TID3v2TagWriter::RestoreRest() {
  target_.SetPosition(tagSize_);
  if (rest_) {
    rest_->SetPosition(restStart_);
    if (CopyStreamData(*rest_, target_, restSize_) != restSize_) throw EWriteError();
  }
  TruncateStream(target_);
}

// ------------------------------------------------------------------ removal

TMP3Error TID3v2Tag::RemoveFromStream(TStream& stream) { return RemoveWith(stream, nullptr); }

TMP3Error TID3v2Tag::RemoveFromJournaledFile(TFileStream& file, TChangeJournal& journal) {
  fFilename = file.FileName();
  return RemoveWith(file, journal.Active() ? &journal : nullptr);
}

// Everything behind the tag moves to the front. Its bytes are kept first:
// in the journal's copy beside the file, else in a temporary file. Under a
// journal, a tag of whole blocks is collapsed away instead.
TMP3Error TID3v2Tag::RemoveWith(TStream& stream, TChangeJournal* journal) {
  fLastResult.Clear();
  TID3v2Tag scratch;
  scratch.ReadHeader(stream);
  if (!scratch.fExists) return Settle(ID3ERR_NoTag);

  TTempFile restFile;
  TStream* rest = nullptr;
  bool cut = false;
  TMP3Error result = MP3ERR_None;
  try {
    const int64_t tagSize = scratch.fTagSize;
    const int64_t restSize = std::max<int64_t>(0, stream.Size() - tagSize);
    int64_t restStart = 0;
    // A tag of whole blocks goes without moving the audio.
    const int64_t unit = journal ? stream.InsertionUnit() : 0;
    if (journal && restSize > kShiftThreshold && unit > 0 && tagSize % unit == 0) {
      // The file's size alone tells the collapse done.
      journal->ExpectFinal(restSize, {});
      if (journal->CollapseAtFront(tagSize) == TStreamSupport::Done) return Settle(MP3ERR_None);
    }
    if (journal) {
      restStart = journal->SaveRest(tagSize);
      uint32_t moved = 0;
      if (restStart < 0 || !journal->ExpectSize(restSize) || journal->SaveRange(0, tagSize) < 0 ||
          !journal->SavedChecksum(restStart, restSize, moved)) {
        fLastResult.Reason = journal->Reason();
        return Settle(ID3ERR_Cache);
      }
      journal->ExpectFinal(restSize, {{0, restSize, moved}});
      rest = &journal->Side();
    } else {
      if (!restFile.Create()) {
        fLastResult.Reason = restFile.Failure();
        return Settle(MP3ERR_FOpenCrt);
      }
      rest = &restFile.Stream();
      stream.SetPosition(tagSize);
      if (rest->ReserveSpace(restSize) == TStreamSupport::Failed ||
          CopyStreamData(stream, *rest, restSize) != restSize) {
        fLastResult.Reason = rest->LastErrorText();
        result = ID3ERR_Cache;
      }
    }
    if (result == MP3ERR_None) {
      // From here on the kept bytes are the only whole copy.
      cut = true;
      stream.SetPosition(restSize);
      TruncateStream(stream);
      stream.SetPosition(0);
      rest->SetPosition(restStart);
      if (CopyStreamData(*rest, stream, restSize) != restSize) {
        fLastResult.Reason = stream.LastErrorText();
        result = ID3ERR_Cache;
      }
    }
  } catch (const EWriteError& error) {
    fLastResult.Reason = ReasonOf(stream, error);
    result = MP3ERR_SWrite;
  } catch (const std::exception& error) {
    result = ReportUnclassified(kErrorCaption, error, fLastResult);
  }
  if (result == MP3ERR_None || !cut) {
    restFile.Delete();
  } else {
    restFile.KeepAndReport(u"Removing the ID3v2 tag did not complete.", fLastResult);
  }
  return Settle(result);
}

// --------------------------------------------------------------------- files

TMP3Error TID3v2Tag::WriteToFile(const std::u16string& filename) {
  fLastResult.Clear();
  if (!TagFileExists(filename)) return Settle(MP3ERR_NoFile);
  fFilename = filename;
  const TMP3Error code =
      ChangeFileSafely(filename, fLastResult, [&](TFileStream& file, TChangeJournal& journal) {
        return WriteToJournaledFile(file, journal);
      });
  return Settle(code);
}

TMP3Error TID3v2Tag::RemoveFromFile(const std::u16string& filename) {
  fLastResult.Clear();
  if (!TagFileExists(filename)) return Settle(MP3ERR_NoFile);
  fFilename = filename;
  const TMP3Error code =
      ChangeFileSafely(filename, fLastResult, [&](TFileStream& file, TChangeJournal& journal) {
        return RemoveFromJournaledFile(file, journal);
      });
  return Settle(code);
}

}  // namespace tagwerk
