#include "tagwerk/io/ChangeJournal.h"

#include <algorithm>
#include <exception>
#include <random>
#include <vector>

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

std::u16string RandomPart() {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::random_device seed;
  std::u16string part;
  for (int i = 0; i < 4; ++i) {
    uint32_t value = seed();
    for (int k = 0; k < 4; ++k, value >>= 4) part += kDigits[value & 0xF];
  }
  return part;
}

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

// The failure's own reason when it carries one, else the system's words
// for the stream's last failure, else the failure's text.
std::u16string ReasonOf(TStream& stream, const std::exception& error) {
  const auto* ours = dynamic_cast<const Exception*>(&error);
  if ((ours == nullptr || ours->Reason().empty()) && !stream.LastErrorText().empty())
    return stream.LastErrorText();
  return FailureReason(error);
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

// Undoes one step on the file as it was right after the step ran (or
// before, when the stop came first). Each undoing can be repeated: a stop
// while the file is put back leaves what the next run puts back again.
void Undo(const TJournalStep& step, TStream* side, TFileStream& target) {
  using TKind = TJournalStep::TKind;
  const auto shift = [&](TStreamSupport answer) {
    if (answer != TStreamSupport::Done) throw EWriteError();
  };
  switch (step.Kind) {
    case TKind::SavedRange:
      CopyBack(*side, target, step);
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

// Puts the file back as the record says and flushes it.
bool Apply(const TRecoveryRecord& record, TFileStream& target, const std::u16string& directory,
           std::u16string& reason) {
  try {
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
      Undo(*step, side.get(), target);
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

TChangeJournal::~TChangeJournal() = default;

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
  // The record names the side file before it exists: a stop in between
  // leaves nothing that the next open does not clear away.
  const std::u16string stem = u"." + FileNamePartOf(target_.FileName()) + u".";
  record_.SideName = stem + RandomPart() + kSideSuffix;
  if (!WriteRecord(true)) return TStart::Failed;
  active_ = true;
  try {
    side_ = std::make_unique<TFileStream>(SidePath(), TFileMode::CreateNew, true);
  } catch (const std::exception& error) {
    reason_ = FailureReason(error);
    Finish();
    return TStart::Failed;
  }
  return TStart::Started;
}

bool TChangeJournal::WriteRecord(bool first) {
  return StoreRecord(recordPath_, directory_, record_.Serialize(), first, reason_);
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
    if (side_->FlushToDisk() == TStreamSupport::Failed) throw EWriteError();
  } catch (const std::exception& error) {
    reason_ = ReasonOf(*side_, error);
    return -1;
  }
  sideLength_ += range.Length;
  record_.Steps.push_back(range);
  if (!WriteRecord(false)) {
    record_.Steps.pop_back();
    return -1;
  }
  return range.SideOffset;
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

// The record learns the shift, and a collapse's bytes are in the side file,
// before the file system shifts. A shift that did not run leaves no trace
// in the record that counts: the next record written is without it, and
// until then the size says it did not run.
TStreamSupport TChangeJournal::Shift(TJournalStep step) {
  // Without a record the writer moves the bytes itself.
  if (!active_) return TStreamSupport::NotSupported;
  const TRecoveryRecord before = record_;
  // The side file's length is not taken back: the record on the disk may
  // still name a collapse's bytes until the next record replaces it, and
  // they must stay what they were until then.
  const auto fail = [&](const std::u16string& reason) {
    reason_ = reason;
    record_ = before;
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
      if (side_->FlushToDisk() == TStreamSupport::Failed) throw EWriteError();
    } catch (const std::exception& error) {
      return fail(ReasonOf(*side_, error));
    }
    sideLength_ += step.Length;
  }
  const int64_t after = step.SizeAfterShift();
  record_.LowestSize = std::min(record_.LowestSize, after);
  record_.HighestSize = std::max(record_.HighestSize, after);
  record_.Steps.push_back(step);
  if (!WriteRecord(false)) return fail(reason_);
  const TStreamSupport answer = step.Kind == TJournalStep::TKind::InsertedAtFront
                                    ? target_.InsertAtFront(step.Length)
                                    : target_.CollapseAtFront(step.Length);
  // Whatever the writer does next, and every later record, builds on the
  // shifted file: the shift is on the disk before either.
  if (answer == TStreamSupport::Done && target_.FlushToDisk() != TStreamSupport::Failed) return answer;
  const std::u16string why = target_.LastErrorText();
  if (answer == TStreamSupport::Done) {
    // Shifted but not known to be on the disk: the record keeps naming the
    // shift, and the size tells the next open whether it ran.
    reason_ = why;
    return TStreamSupport::Failed;
  }
  fail(why);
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
  if (WriteRecord(false)) return true;
  record_ = before;
  return false;
}

// The change or its undoing is on the disk: the record says so first, so
// that a stop from here on puts nothing back; then the side file and the
// record go.
bool TChangeJournal::Finish() {
  side_.reset();
  record_.Finished = true;
  if (WriteRecord(false)) {
    RemoveRecordAndSide(directory_, recordPath_, record_.SideName);
  } else {
    // No room even for the mark: the file is as it should stay, so the
    // record goes first (a stop now could only leave the side file).
    platform::RemoveFile(recordPath_);
    platform::RemoveFile(SidePath());
    platform::SyncDirectory(directory_, nullptr);
  }
  active_ = false;
  return true;
}

bool TChangeJournal::Commit() {
  if (!active_) return true;
  if (target_.FlushToDisk() == TStreamSupport::Failed) {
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
  side_.reset();
  if (!Apply(record_, target_, directory_, reason_)) return false;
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

}  // namespace

TRecovery RecoverFile(const std::u16string& fileName) {
  TRecovery result;
  result.RecordPath = RecordNameFor(fileName);
  const std::u16string next = result.RecordPath + kNextRecordSuffix;
  const bool hasRecord = platform::NameTaken(result.RecordPath);
  if (!hasRecord && !platform::NameTaken(next)) return result;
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
  // A record that never took its place is no record.
  platform::RemoveFile(next);
  if (!hasRecord) return result;

  const std::u16string directory = DirectoryPartOf(fileName);
  TRecoveryRecord record;
  int64_t size = -1;
  try {
    size = target->Size();
  } catch (const std::exception&) {
  }
  if (!ReadRecord(result.RecordPath, record) || !SameIdentity(*target, record.Identity) ||
      !record.SizePossible(size)) {
    result.Outcome = TRecoveryOutcome::Mismatch;
    return result;
  }
  result.SidePath = directory + record.SideName;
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
