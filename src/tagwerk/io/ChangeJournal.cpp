#include "tagwerk/io/ChangeJournal.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "tagwerk/io/StreamFailure.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagResult.h"

namespace tagwerk {

namespace {

constexpr char16_t kSideSuffix[] = u".tonleim-copy";
// A record is written under this name first and then takes its place, so
// that at every instant the record's name holds one whole record or none.
constexpr char16_t kNextRecordSuffix[] = u".next";

std::u16string SystemText(int error) { return platform::Utf8ToU16(platform::ErrorText(error)); }

// Writes the bytes to a file created for them and puts it on the disk; a
// file it created but could not fill is removed again.
bool WriteNewFile(const std::u16string& name, const std::string& bytes, std::u16string& reason) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(name, TFileMode::CreateNew, true);
  } catch (const std::exception& error) {
    reason = FailureReason(error);
    return false;
  }
  const auto length = static_cast<int64_t>(bytes.size());
  if (file->Write(bytes.data(), length) == length && file->FlushToDisk() != TStreamSupport::Failed)
    return true;
  reason = file->LastErrorText();
  file.reset();
  platform::RemoveFile(name);
  return false;
}

// Puts the record's bytes in place of the record under its name (the first
// record never replaces one that is there) and flushes the directory.
bool StoreRecord(const std::u16string& recordPath, const std::u16string& directory, const std::string& bytes,
                 bool first, std::u16string& reason) {
  const std::u16string next = recordPath + kNextRecordSuffix;
  // A left-over from a stopped run; the target's lock says nobody else
  // writes it now.
  platform::RemoveFile(next);
  if (!WriteNewFile(next, bytes, reason)) return false;
  const bool placed = first ? platform::RenameNoReplace(next, recordPath) : platform::RenameOver(next, recordPath);
  if (!placed) {
    reason = SystemText(platform::LastError());
    platform::RemoveFile(next);
    return false;
  }
  int error = 0;
  if (platform::SyncDirectory(directory, &error) == platform::Support::Failed) {
    reason = SystemText(error);
    // A change that fails to start leaves no record behind it.
    if (first) platform::RemoveFile(recordPath);
    return false;
  }
  return true;
}

bool SameIdentity(const TFileStream& file, const TFileIdentity& identity) {
  TFileIdentity now;
  return file.Identity(now.Device, now.Index) && now == identity;
}

// The side file holds every byte the steps saved.
bool SideWhole(const TRecoveryRecord& record, int64_t sideSize) {
  for (const auto& step : record.Steps)
    if (step.UsesSide() && sideSize - step.SideOffset < step.Length) return false;
  return true;
}

// CRC-32 of length bytes of the file from offset, read through a bounded
// buffer; throws EReadError when they cannot all be read.
uint32_t ChecksumOf(TFileStream& file, int64_t offset, int64_t length) {
  constexpr int64_t kChunk = 1024 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(length, 0, kChunk)));
  uint32_t crc = 0;
  for (int64_t done = 0; done < length;) {
    const int64_t chunk = std::min<int64_t>(kChunk, length - done);
    if (file.ReadAt(buffer.data(), chunk, offset + done) != chunk) throw EReadError();
    crc = ExtendCrc32(crc, buffer.data(), static_cast<size_t>(chunk));
    done += chunk;
  }
  return crc;
}

// Every saved range still is what was saved: a copy damaged on the disk is
// never written into the file.
bool SideIntact(const TRecoveryRecord& record, TFileStream& side) {
  for (const auto& step : record.Steps)
    if (step.UsesSide() && step.HasChecksum && ChecksumOf(side, step.SideOffset, step.Length) != step.Checksum)
      return false;
  return true;
}

void CopyBack(TStream& side, TStream& target, const TJournalStep& step) {
  side.SetPosition(step.SideOffset);
  target.SetPosition(step.FileOffset);
  if (CopyStreamData(side, target, step.Length) != step.Length) throw EWriteError();
}

void WriteZerosAt(TFileStream& target, int64_t offset, int64_t length) {
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::clamp<int64_t>(length, 1, 64 * 1024)));
  for (int64_t done = 0; done < length;) {
    const int64_t chunk = std::min<int64_t>(length - done, static_cast<int64_t>(zeros.size()));
    if (target.WriteAt(zeros.data(), chunk, offset + done) != chunk) throw EWriteError();
    done += chunk;
  }
}

// Undoes one step on the file as it was right after the step ran (or
// before, when the stop came first). Each undoing can be repeated: a stop
// while the file is put back leaves what the next run puts back again.
void Undo(const TJournalStep& step, TStream* sideFile, TStream& inRecord, TFileStream& target) {
  using TKind = TJournalStep::TKind;
  // Saved bytes in the record, and a range of none, need no side file.
  TStream* side = step.InRecord || step.Length == 0 || sideFile == nullptr ? &inRecord : sideFile;
  const auto shift = [&](TStreamSupport answer) {
    if (answer != TStreamSupport::Done) throw EWriteError();
  };
  switch (step.Kind) {
    case TKind::SavedRange:
      if (step.Zeros) {
        WriteZerosAt(target, step.FileOffset, step.Length);
      } else {
        CopyBack(*side, target, step);
      }
      if (step.SizeBefore >= 0 && target.Size() != step.SizeBefore) target.SetSize(step.SizeBefore);
      return;
    case TKind::InsertedAtFront:
      if (target.Size() == step.SizeAfterShift()) shift(target.CollapseAtFront(step.Length));
      break;
    case TKind::CollapsedAtFront:
      if (target.Size() == step.SizeAfterShift()) shift(target.InsertAtFront(step.Length));
      // Written back whether the collapse ran or not: after a stop between
      // the insertion and the writing, the size alone cannot tell.
      if (target.Size() == step.SizeBefore) CopyBack(*side, target, step);
      break;
  }
  if (target.Size() != step.SizeBefore)
    throw EWriteError("The file's size does not match the recovery record.",
                      "The file's size does not match the recovery record.");
}

// The saved bytes kept in the record still are what was saved.
bool BytesInRecordIntact(const TRecoveryRecord& record) {
  for (const auto& step : record.Steps)
    if (step.InRecord && step.HasChecksum &&
        ExtendCrc32(0, record.Bytes.data() + step.SideOffset, static_cast<size_t>(step.Length)) != step.Checksum)
      return false;
  return true;
}

// Puts the file back as the record says and flushes it.
bool Apply(const TRecoveryRecord& record, TFileStream& target, const std::u16string& directory,
           std::u16string& reason) {
  try {
    if (!BytesInRecordIntact(record)) {
      reason = u"The recovery record does not hold what was saved in it.";
      return false;
    }
    TMemoryStream inRecord;
    inRecord.WriteBuffer(record.Bytes.data(), static_cast<int64_t>(record.Bytes.size()));
    std::unique_ptr<TFileStream> side;
    const bool usesSide = std::any_of(record.Steps.begin(), record.Steps.end(),
                                      [](const TJournalStep& step) { return step.UsesSide(); });
    if (usesSide) {
      side = std::make_unique<TFileStream>(directory + record.SideName,
                                           TFileMode::ReadShareDenyWrite, true);
      if (!SideWhole(record, side->Size())) {
        reason = u"The side file of the recovery record is not whole.";
        return false;
      }
      if (!SideIntact(record, *side)) {
        reason = u"The side file of the recovery record does not hold what was saved in it.";
        return false;
      }
    }
    // Undone last first: a step written down later found the file as the
    // earlier ones had left it.
    for (auto step = record.Steps.rbegin(); step != record.Steps.rend(); ++step)
      Undo(*step, side.get(), inRecord, target);
    if (target.Size() != record.OriginalSize) target.SetSize(record.OriginalSize);
    if (target.FlushToDisk() == TStreamSupport::Failed) {
      reason = target.LastErrorText();
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    reason = ReasonOf(target, error);
    return false;
  }
}

// The side file and the record go, the record last, and the directory is
// flushed so that they stay gone. A side file that cannot go keeps its
// record, which names it for the next open to remove.
void RemoveRecordAndSide(const std::u16string& directory, const std::u16string& recordPath,
                         const std::u16string& sideName) {
  const std::u16string side = directory + sideName;
  if (platform::RemoveFile(side) || !platform::NameTaken(side)) platform::RemoveFile(recordPath);
  platform::SyncDirectory(directory, nullptr);
}

}  // namespace

TChangeJournal::TChangeJournal(TFileStream& target) : target_(target) {}

TChangeJournal::~TChangeJournal() {
  // A journal left without Commit or Rollback (a stop) leaves its record;
  // the file no longer waits for it.
  target_.SetBeforeChange(nullptr);
}

TChangeJournal::TStart TChangeJournal::Begin(bool createdHere) {
  directory_ = DirectoryPartOf(target_.FileName());
  recordPath_ = RecordNameFor(target_.FileName());
  if (!target_.Identity(record_.Identity.Device, record_.Identity.Index)) {
    reason_ = SystemText(platform::LastError());
    return TStart::Failed;
  }
  try {
    record_.OriginalSize = target_.Size();
  } catch (const std::exception& error) {
    reason_ = FailureReason(error);
    return TStart::Failed;
  }
  record_.LowestSize = record_.HighestSize = record_.OriginalSize;
  record_.Created = createdHere;
  if (!platform::DirectoryWritable(directory_)) return TStart::Unavailable;
  // A record there belongs to a change that was not put back: this one
  // must not start over it.
  if (platform::NameTaken(recordPath_) || platform::NameTaken(recordPath_ + kNextRecordSuffix)) {
    reason_ = u"A recovery record is already beside the file.";
    return TStart::Failed;
  }
  record_.SideName = FileNamePartOf(CopyNameFor(target_.FileName()));
  // No record names a copy there: it is left over from a finished change
  // (the target's lock says nobody else is at work on it).
  platform::RemoveFile(SidePath());
  try {
    side_ = std::make_unique<TFileStream>(SidePath(), TFileMode::CreateNew, true);
  } catch (const std::exception& error) {
    reason_ = FailureReason(error);
    return TStart::Failed;
  }
  active_ = true;
  // A file made here has nothing to save: its record says so at once.
  if (createdHere && !Seal()) {
    Finish();
    return TStart::Failed;
  }
  if (!sealed_) target_.SetBeforeChange([this] { return Seal(); });
  return TStart::Started;
}

bool TChangeJournal::WriteRecord(bool first) {
  return StoreRecord(recordPath_, directory_, record_.Serialize(), first, reason_);
}

// The longest run of zeros in a saved range (a tag's padding) becomes a
// step of its own that keeps no bytes; what lies before and after it stay
// saved ranges.
void TChangeJournal::SplitZeroRuns() {
  constexpr int64_t kShortestRun = 4096;
  std::vector<TJournalStep> steps;
  for (const auto& step : record_.Steps) {
    if (step.Kind != TJournalStep::TKind::SavedRange || step.Length < kShortestRun) {
      steps.push_back(step);
      continue;
    }
    // The longest run, read in bounded chunks.
    int64_t runStart = 0, longestStart = 0, longest = 0;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(step.Length, 64 * 1024)));
    bool readable = true;
    for (int64_t done = 0; done < step.Length && readable;) {
      const int64_t n = std::min<int64_t>(step.Length - done, static_cast<int64_t>(chunk.size()));
      readable = side_->ReadAt(chunk.data(), n, step.SideOffset + done) == n;
      for (int64_t i = 0; readable && i < n; ++i) {
        if (chunk[static_cast<size_t>(i)] != 0) runStart = done + i + 1;
        else if (done + i + 1 - runStart > longest) longestStart = runStart, longest = done + i + 1 - runStart;
      }
      done += n;
    }
    if (!readable || longest < kShortestRun) {
      steps.push_back(step);
      continue;
    }
    const auto part = [&](int64_t from, int64_t length, bool zeros) {
      if (length <= 0) return;
      TJournalStep piece = step;
      piece.FileOffset += from;
      piece.SideOffset += from;
      piece.Length = length;
      piece.Zeros = zeros;
      piece.Checksum = ChecksumOf(*side_, piece.SideOffset, length);
      steps.push_back(piece);
    };
    try {
      part(0, longestStart, false);
      part(longestStart, longest, true);
      part(longestStart + longest, step.Length - longestStart - longest, false);
    } catch (const std::exception&) {
      return;  // the plan stays as it was
    }
  }
  record_.Steps = std::move(steps);
}

// Small saved bytes move into the record: the side file then needs no
// flush, and the record alone undoes the change.
bool TChangeJournal::KeepSavedBytesInRecord() {
  int64_t total = 0;
  for (const auto& step : record_.Steps)
    if (step.UsesSide()) total += step.Length;
  if (total > kMaxBytesInRecord) return false;
  std::string bytes;
  for (auto& step : record_.Steps) {
    if (!step.UsesSide()) continue;
    std::string part(static_cast<size_t>(step.Length), '\0');
    if (side_->ReadAt(part.data(), step.Length, step.SideOffset) != step.Length) return false;
    step.SideOffset = static_cast<int64_t>(bytes.size());
    step.InRecord = true;
    bytes += part;
  }
  record_.Bytes = std::move(bytes);
  return true;
}

// Up to kAnchorLength bytes of the original file in the longest stretch
// that no step overwrites, moves away or shifts into.
void TChangeJournal::ChooseAnchor() {
  std::vector<std::pair<int64_t, int64_t>> touched;  // in the original file's places
  int64_t shift = 0;  // how far the original bytes stand moved by now
  for (const auto& step : record_.Steps) {
    switch (step.Kind) {
      case TJournalStep::TKind::SavedRange:
        touched.emplace_back(step.FileOffset - shift, step.FileOffset - shift + step.Length);
        break;
      case TJournalStep::TKind::InsertedAtFront: shift += step.Length; break;
      case TJournalStep::TKind::CollapsedAtFront:
        touched.emplace_back(-shift, step.Length - shift);
        shift -= step.Length;
        break;
    }
  }
  std::sort(touched.begin(), touched.end());
  int64_t bestStart = 0, bestLength = 0, from = 0;
  const auto consider = [&](int64_t end) {
    if (end - from > bestLength) bestStart = from, bestLength = end - from;
  };
  for (const auto& [begin, end] : touched) {
    consider(std::min(begin, record_.OriginalSize));
    from = std::max(from, end);
  }
  consider(record_.OriginalSize);
  constexpr int64_t kAnchorLength = 4096;
  const int64_t length = std::min(bestLength, kAnchorLength);
  if (length <= 0) return;
  try {
    record_.Anchor = {bestStart, length, ChecksumOf(target_, bestStart, length)};
  } catch (const std::exception&) {
    record_.Anchor = {};
  }
}

bool TChangeJournal::Seal() {
  if (!active_ || sealed_) return true;
  target_.SetBeforeChange(nullptr);
  const TRecoveryRecord plan = record_;
  const auto fail = [&](const std::u16string& reason) {
    reason_ = reason;
    record_ = plan;
    target_.SetBeforeChange([this] { return Seal(); });
    return false;
  };
  JoinTailToFinal();
  if (record_.FinalSize >= 0) {
    record_.LowestSize = std::min(record_.LowestSize, record_.FinalSize);
    record_.HighestSize = std::max(record_.HighestSize, record_.FinalSize);
  }
  // A copy is whole on the disk before the record names it; its entry in
  // the folder goes there with the record's (a record found without its
  // copy beside a file that never changed is only cleared away).
  SplitZeroRuns();
  if (!KeepSavedBytesInRecord() && side_->FlushToDisk() == TStreamSupport::Failed)
    return fail(side_->LastErrorText());
  ChooseAnchor();
  if (!WriteRecord(true)) return fail(reason_);
  sealed_ = true;
  finalOnDisk_ = record_.FinalSize >= 0;
  return true;
}

bool TChangeJournal::ExpectTail(int64_t sizeChange, int64_t length, uint32_t checksum) {
  if (!active_ || sealed_) return false;
  tail_ = true;
  tailSizeChange_ = sizeChange;
  tailBytes_ = {length, length, checksum};
  return true;
}

// The tail runs last, on the file the rest of the change leaves: every
// size on the way may be followed by the tail's, and the finished file is
// the rest's final one with the tail at its end. A final range the tail
// overwrites or cuts away no longer says anything: then no final is known.
void TChangeJournal::JoinTailToFinal() {
  if (!tail_) return;
  record_.LowestSize += std::min<int64_t>(tailSizeChange_, 0);
  record_.HighestSize += std::max<int64_t>(tailSizeChange_, 0);
  if (record_.FinalSize < 0) return;
  const int64_t restEnd = record_.FinalSize;
  const int64_t untouchedEnd =
      tailSizeChange_ > 0 ? restEnd : restEnd - std::max(tailBytes_.Length, -tailSizeChange_);
  const bool overlaps = std::any_of(record_.Finals.begin(), record_.Finals.end(), [&](const TCheckedRange& range) {
    return range.Offset + range.Length > untouchedEnd;
  });
  if (overlaps || untouchedEnd < 0) {
    record_.FinalSize = -1;
    record_.Finals.clear();
    return;
  }
  record_.FinalSize = restEnd + tailSizeChange_;
  if (tailBytes_.Length > 0)
    record_.Finals.push_back({record_.FinalSize - tailBytes_.Length, tailBytes_.Length, tailBytes_.Checksum});
}

// A step declared before the change began joins the plan; a later one is
// on the disk, with the bytes it saved and their folder entry, before the
// change it announces.
bool TChangeJournal::AddStep(const TJournalStep& step) {
  record_.Steps.push_back(step);
  if (!sealed_) return true;
  // The step found the file as the change so far left it (a cut, a shift,
  // a write): that is on the disk before a record builds on it.
  if (target_.FlushToDisk() == TStreamSupport::Failed) {
    reason_ = target_.LastErrorText();
    record_.Steps.pop_back();
    return false;
  }
  int error = 0;
  if (step.UsesSide() && (side_->FlushToDisk() == TStreamSupport::Failed ||
                          platform::SyncDirectory(directory_, &error) == platform::Support::Failed)) {
    reason_ = error != 0 ? SystemText(error) : side_->LastErrorText();
    record_.Steps.pop_back();
    return false;
  }
  if (WriteRecord(false)) return true;
  record_.Steps.pop_back();
  return false;
}

int64_t TChangeJournal::SaveRange(int64_t offset, int64_t length) {
  if (!active_) return -1;
  TJournalStep range;
  range.FileOffset = offset;
  range.SideOffset = sideLength_;
  try {
    const int64_t size = target_.Size();
    range.SizeBefore = size;
    range.Length = std::clamp<int64_t>(size - offset, 0, length);
    if (side_->ReserveSpace(sideLength_ + range.Length) == TStreamSupport::Failed)
      throw EWriteError();
    target_.SetPosition(offset);
    side_->SetPosition(sideLength_);
    if (CopyStreamData(target_, *side_, range.Length) != range.Length) throw EWriteError();
    range.Checksum = ChecksumOf(*side_, range.SideOffset, range.Length);
    range.HasChecksum = true;
  } catch (const std::exception& error) {
    reason_ = ReasonOf(*side_, error);
    return -1;
  }
  sideLength_ += range.Length;
  if (!AddStep(range)) return -1;
  return range.SideOffset;
}

bool TChangeJournal::SavedChecksum(int64_t sideOffset, int64_t length, uint32_t& checksum) const {
  for (const auto& step : record_.Steps)
    if (step.SavesBytes() && step.SideOffset == sideOffset && step.Length == length && step.HasChecksum) {
      checksum = step.Checksum;
      return true;
    }
  return false;
}

void TChangeJournal::ExpectFinal(int64_t size, std::vector<TCheckedRange> ranges) {
  if (!active_ || sealed_) return;
  record_.FinalSize = size;
  record_.Finals = std::move(ranges);
}

TStreamSupport TChangeJournal::InsertAtFront(int64_t length) {
  TJournalStep step;
  step.Kind = TJournalStep::TKind::InsertedAtFront;
  step.Length = length;
  return Shift(step);
}

TStreamSupport TChangeJournal::CollapseAtFront(int64_t length) {
  TJournalStep step;
  step.Kind = TJournalStep::TKind::CollapsedAtFront;
  step.Length = length;
  return Shift(step);
}

// The record learns the shift, and a collapse's bytes are saved, before
// the file system shifts (the first change of the file puts the whole plan
// on the disk). A shift that did not run leaves no trace in the record that
// counts: the size says it did not run.
TStreamSupport TChangeJournal::Shift(TJournalStep step) {
  // Without a record the writer moves the bytes itself; so it does when a
  // planned tail changes the size, which must tell whether the shift ran.
  if (!active_ || (tail_ && tailSizeChange_ != 0)) return TStreamSupport::NotSupported;
  const TRecoveryRecord before = record_;
  // The side file's length is not taken back: the record on the disk may
  // still name a collapse's bytes until the next record replaces it, and
  // they must stay what they were until then.
  // What a record sealed on the way learnt (saved bytes kept in it) stays.
  const auto fail = [&](const std::u16string& reason) {
    reason_ = reason;
    record_.Steps.resize(before.Steps.size());
    record_.LowestSize = before.LowestSize;
    record_.HighestSize = before.HighestSize;
    return TStreamSupport::Failed;
  };
  try {
    step.SizeBefore = target_.Size();
  } catch (const std::exception& error) {
    return fail(FailureReason(error));
  }
  // The file systems shift inside the file only.
  const bool inside = step.Kind == TJournalStep::TKind::InsertedAtFront
                          ? step.SizeBefore > 0
                          : step.Length < step.SizeBefore;
  if (step.Length <= 0 || !inside) return TStreamSupport::NotSupported;
  if (step.Kind == TJournalStep::TKind::CollapsedAtFront) {
    step.SideOffset = sideLength_;
    try {
      if (side_->ReserveSpace(sideLength_ + step.Length) == TStreamSupport::Failed)
        throw EWriteError();
      target_.SetPosition(0);
      side_->SetPosition(sideLength_);
      if (CopyStreamData(target_, *side_, step.Length) != step.Length) throw EWriteError();
      step.Checksum = ChecksumOf(*side_, step.SideOffset, step.Length);
      step.HasChecksum = true;
    } catch (const std::exception& error) {
      return fail(ReasonOf(*side_, error));
    }
    sideLength_ += step.Length;
  }
  const int64_t after = step.SizeAfterShift();
  record_.LowestSize = std::min(record_.LowestSize, after);
  record_.HighestSize = std::max(record_.HighestSize, after);
  const bool wasSealed = sealed_;
  if (!AddStep(step)) return fail(reason_);
  // Unsealed, the shift is the file's first change: the record goes on the
  // disk here, with the shift in it.
  const TStreamSupport answer = step.Kind == TJournalStep::TKind::InsertedAtFront
                                    ? target_.InsertAtFront(step.Length)
                                    : target_.CollapseAtFront(step.Length);
  // Whatever the writer does next, and every later record, builds on the
  // shifted file: the shift is on the disk before either.
  if (answer == TStreamSupport::Done && target_.FlushToDisk() != TStreamSupport::Failed) return answer;
  if (answer == TStreamSupport::Done) {
    // Shifted but not known to be on the disk: the record keeps naming the
    // shift, and the size tells the next open whether it ran.
    reason_ = target_.LastErrorText();
    return TStreamSupport::Failed;
  }
  fail(sealed_ == wasSealed || !target_.LastErrorText().empty() ? target_.LastErrorText() : reason_);
  // The record sealed with this shift says what the file would end as; the
  // writer now goes another way, under a record that does not.
  if (sealed_ && !wasSealed && finalOnDisk_) {
    const std::u16string why = reason_;
    record_.FinalSize = -1;
    record_.Finals.clear();
    finalOnDisk_ = false;
    if (!WriteRecord(false)) return TStreamSupport::Failed;
    reason_ = why;
  }
  return answer;
}

int64_t TChangeJournal::SaveRest(int64_t offset) {
  try {
    return SaveRange(offset, std::max<int64_t>(0, target_.Size() - offset));
  } catch (const std::exception& error) {
    reason_ = FailureReason(error);
    return -1;
  }
}

bool TChangeJournal::ExpectSize(int64_t size) {
  if (!active_) return true;
  if (size >= record_.LowestSize && size <= record_.HighestSize) return true;
  const TRecoveryRecord before = record_;
  record_.LowestSize = std::min(record_.LowestSize, size);
  record_.HighestSize = std::max(record_.HighestSize, size);
  if (!sealed_) return true;
  // As for a step: what the change did so far is on the disk first.
  if (target_.FlushToDisk() == TStreamSupport::Failed) {
    reason_ = target_.LastErrorText();
  } else if (WriteRecord(false)) {
    return true;
  }
  record_ = before;
  return false;
}

// The change or its undoing is on the disk. The record goes first and,
// unless it knows the finished file (which then tells a left-over record
// to clear itself away), its going is flushed before the copy goes: a
// record that outlives its change never finds a copy gone. A copy left
// over is removed by the next open.
bool TChangeJournal::Finish() {
  target_.SetBeforeChange(nullptr);
  side_.reset();
  if (sealed_) {
    platform::RemoveFile(recordPath_);
    if (!finalOnDisk_) platform::SyncDirectory(directory_, nullptr);
  }
  platform::RemoveFile(SidePath());
  active_ = false;
  return true;
}

bool TChangeJournal::Commit() {
  if (!active_) return true;
  if (sealed_ && target_.FlushToDisk() == TStreamSupport::Failed) {
    reason_ = target_.LastErrorText();
    return false;
  }
  return Finish();
}

bool TChangeJournal::Discard() {
  if (!active_) return true;
  return Finish();
}

bool TChangeJournal::Rollback() {
  if (!active_) return true;
  // Not sealed: the file never changed.
  if (sealed_) {
    target_.SetBeforeChange(nullptr);
    side_.reset();
    if (!Apply(record_, target_, directory_, reason_)) return false;
  }
  return Finish();
}

namespace {

// Reads a record beside the file; false when there is none that can be a
// record (too large, unreadable, torn).
bool ReadRecord(const std::u16string& recordPath, TRecoveryRecord& record) {
  try {
    TFileStream file(recordPath, TFileMode::ReadShareDenyWrite, true);
    const int64_t size = file.Size();
    if (size > kMaxRecordSize) return false;
    std::string stored(static_cast<size_t>(size), '\0');
    file.ReadBuffer(stored.data(), size);
    return TRecoveryRecord::Parse(stored, record);
  } catch (const std::exception&) {
    return false;
  }
}

// A record of a change that created the file, met when the file is gone:
// the change was undone up to removing the file, and only the record is
// left. True when it was such a record and it went.
bool ForgetRecordOfRemovedFile(const std::u16string& fileName, const std::u16string& recordPath) {
  TRecoveryRecord record;
  if (!ReadRecord(recordPath, record) || !record.Created) return false;
  platform::RemoveFile(recordPath + kNextRecordSuffix);
  RemoveRecordAndSide(DirectoryPartOf(fileName), recordPath, record.SideName);
  return true;
}

// length bytes of the file at offset have the checksum; false when they do
// not or cannot be read.
bool Holds(TFileStream& file, int64_t size, const TCheckedRange& range) {
  if (range.Offset > size || range.Length > size - range.Offset) return false;
  try {
    return ChecksumOf(file, range.Offset, range.Length) == range.Checksum;
  } catch (const std::exception&) {
    return false;
  }
}

// The record's untouched bytes are in the file, where the original file had
// them or where a shift of the record moved them.
bool AnchorHolds(const TRecoveryRecord& record, TFileStream& file, int64_t size) {
  if (record.Anchor.Length <= 0) return false;
  TCheckedRange at = record.Anchor;
  if (Holds(file, size, at)) return true;
  for (const auto& step : record.Steps) {
    if (!step.IsShift()) continue;
    at.Offset += step.Kind == TJournalStep::TKind::InsertedAtFront ? step.Length : -step.Length;
    if (at.Offset >= 0 && Holds(file, size, at)) return true;
  }
  return false;
}

// The file is what the record's finished change leaves.
bool ChangeDone(const TRecoveryRecord& record, TFileStream& file, int64_t size) {
  if (record.FinalSize < 0 || size != record.FinalSize) return false;
  return std::all_of(record.Finals.begin(), record.Finals.end(),
                     [&](const TCheckedRange& range) { return Holds(file, size, range); });
}

// The file is as it was before the change: its size, and every range saved
// before the first shift still holds what was saved (nothing after a shift
// runs unless the shift changed the size).
bool ChangeNotBegun(const TRecoveryRecord& record, TFileStream& file, int64_t size) {
  if (size != record.OriginalSize) return false;
  for (const auto& step : record.Steps) {
    if (step.IsShift()) return true;
    if (!step.HasChecksum || !Holds(file, size, {step.FileOffset, step.Length, step.Checksum})) return false;
  }
  return true;
}

bool UsesSideFile(const TRecoveryRecord& record) {
  return std::any_of(record.Steps.begin(), record.Steps.end(),
                     [](const TJournalStep& step) { return step.UsesSide(); });
}

}  // namespace

std::u16string CopyNameFor(const std::u16string& target) {
  return DirectoryPartOf(target) + u"." + FileNamePartOf(target) + kSideSuffix;
}

TRecovery RecoverFile(const std::u16string& fileName) {
  TRecovery result;
  result.RecordPath = RecordNameFor(fileName);
  const std::u16string next = result.RecordPath + kNextRecordSuffix;
  const std::u16string copy = CopyNameFor(fileName);
  const bool hasRecord = platform::NameTaken(result.RecordPath);
  if (!hasRecord && !platform::NameTaken(next) && !platform::NameTaken(copy)) return result;
  // A lock held is the writer at work; any other refusal keeps the record
  // for a run that can write the file.
  const platform::OpenResult probe =
      platform::OpenFile(fileName, platform::Access::ReadWrite, platform::Sharing::Exclusive);
  if (probe.fd < 0) {
    if (!hasRecord) return result;
    if (platform::IsNotFound(probe.error) && ForgetRecordOfRemovedFile(fileName, result.RecordPath))
      return result;
    result.Outcome = platform::IsSharingViolation(probe.error) ? TRecoveryOutcome::InUse
                                                               : TRecoveryOutcome::Failed;
    result.Reason = SystemText(probe.error);
    return result;
  }
  platform::CloseFile(probe.fd);
  std::unique_ptr<TFileStream> target;
  try {
    target = std::make_unique<TFileStream>(fileName, TFileMode::ReadWriteExclusive);
  } catch (const EStreamError& error) {
    if (!hasRecord) return result;
    result.Outcome = TRecoveryOutcome::InUse;  // taken between the two opens
    result.Reason = FailureReason(error);
    return result;
  }
  // A record that never took its place is no record, and a copy that no
  // record names is left over from a finished change.
  platform::RemoveFile(next);
  if (!hasRecord) {
    platform::RemoveFile(copy);
    return result;
  }

  const std::u16string directory = DirectoryPartOf(fileName);
  TRecoveryRecord record;
  int64_t size = -1;
  try {
    size = target->Size();
  } catch (const std::exception&) {
  }
  // Device and inode are a hint only (a FAT or exFAT volume mounted again
  // gives them anew): bytes that no step touches tell as well.
  if (!ReadRecord(result.RecordPath, record) || !record.SizePossible(size) ||
      !(SameIdentity(*target, record.Identity) || AnchorHolds(record, *target, size))) {
    result.Outcome = TRecoveryOutcome::Mismatch;
    return result;
  }
  result.SidePath = directory + record.SideName;
  // A record that outlived its finished change, or whose change never
  // began (its copy was not yet on the disk), has nothing to put back.
  const bool nothingToUndo =
      !record.Finished && !record.Created &&
      (ChangeDone(record, *target, size) ||
       (UsesSideFile(record) && !platform::NameTaken(result.SidePath) && ChangeNotBegun(record, *target, size)));
  if (nothingToUndo) {
    target.reset();
    RemoveRecordAndSide(directory, result.RecordPath, record.SideName);
    result.SidePath.clear();
    return result;
  }
  if (!record.Finished && record.Created) {
    // The cut-off change made the file: it goes, and with it the record.
    target.reset();
    if (!platform::RemoveFile(fileName)) {
      result.Outcome = TRecoveryOutcome::Failed;
      result.Reason = SystemText(platform::LastError());
      return result;
    }
    result.Outcome = TRecoveryOutcome::Restored;
  } else if (!record.Finished) {
    if (!Apply(record, *target, directory, result.Reason)) {
      result.Outcome = TRecoveryOutcome::Failed;
      return result;
    }
    result.Outcome = TRecoveryOutcome::Restored;
    // The file is back and on the disk; the record says so before the copy
    // and the record go, so that a stop in between leaves a record that only
    // asks to be cleared away, never one applied to the restored file.
    record.Finished = true;
    std::u16string ignored;
    StoreRecord(result.RecordPath, directory, record.Serialize(), false, ignored);
  }
  RemoveRecordAndSide(directory, result.RecordPath, record.SideName);
  return result;
}

}  // namespace tagwerk
