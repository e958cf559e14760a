// A change of an existing file that no kill, crash, power loss or full
// disk can leave half done. The writer first declares its plan: every range
// it will overwrite (SaveRange, SaveRest), every size it will pass through
// (ExpectSize), shifts at the front, and, where it knows them, the bytes
// the finished change leaves (ExpectFinal). Right before the first byte of
// the file changes, the recovery record (TRecoveryRecord) that undoes the
// whole plan is written once and put on the disk with its directory; the
// file is changed and flushed; only then do the record and any copy go. A
// failure on the way puts the file back at once; a change cut off for good
// is put back by whoever opens the file next (RecoverFile). A step
// declared after the change began still works, at the cost of writing the
// record again.
//
// The writer holds the target's exclusive lock for the whole change, so a
// record beside a file whose lock can be had belongs to nobody at work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/io/RecoveryRecord.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

class TChangeJournal {
 public:
  enum class TStart {
    Started,      // the record is on the disk; the change may begin
    Unavailable,  // the directory cannot hold a record (not writable): no journal
    Failed,       // the record could not be written (a full disk, a record already there)
  };

  // target: the open file, with its name and its lock held.
  explicit TChangeJournal(TFileStream& target);
  ~TChangeJournal();
  TChangeJournal(const TChangeJournal&) = delete;
  TChangeJournal& operator=(const TChangeJournal&) = delete;

  // createdHere: the change made the file (it did not exist before), so
  // undoing it means removing the file: the next open does that from the
  // record, and a failing caller closes and removes the file itself, then
  // calls Discard. The record of a file made here is written at once; any
  // other waits for the file's first change (or Seal).
  TStart Begin(bool createdHere = false);
  bool Active() const { return active_; }

  // Each of these extends the record, on the disk, before the change they
  // announce. False when that failed: the file must not be touched then.
  //
  // The original bytes of a range about to be overwritten or moved go to
  // the side file; gives where they begin there, -1 on failure. Every step
  // (saved range or shift) is undone last first, and the file gets the size
  // it had before the step.
  int64_t SaveRange(int64_t offset, int64_t length);
  // The same for everything from offset to the end of the file.
  int64_t SaveRest(int64_t offset);
  // The file's sizes on the way: every size the change can leave.
  bool ExpectSize(int64_t size);
  // What the finished change leaves: the file's size, and ranges of it with
  // the checksum (ExtendCrc32) of the bytes they will hold. Replaces what was
  // declared before; counts only when declared before the change began.
  // A record that outlives the finished change is then known by the file
  // and cleared away, so the change needs no flush to say it is done.
  void ExpectFinal(int64_t size, std::vector<TCheckedRange> ranges);
  // A change at the end of the file that runs after every other part of
  // the change but is planned before any of them (an ID3v1 tag written or
  // removed behind a change of the front): the file ends sizeChange bytes
  // longer (or shorter) than the rest of the change leaves it, and its last
  // length bytes then have the checksum. The tail's own original bytes are
  // saved first (SaveRange, in the file's places before the change), which
  // the rest of the change must not move out of their place relative to
  // the end. A tail that changes the size keeps shifts at the front out of
  // this change (the size could no longer tell whether a shift ran). What
  // ExpectFinal declares is joined with the tail when the record is written,
  // or dropped when one of its ranges reaches into the tail. False after
  // the change began.
  bool ExpectTail(int64_t sizeChange, int64_t length, uint32_t checksum);
  // The checksum of bytes a step saved (from SaveRange's answer on, length
  // bytes), for a writer that puts them back elsewhere; false when no step
  // saved exactly those.
  bool SavedChecksum(int64_t sideOffset, int64_t length, uint32_t& checksum) const;
  // The plan is whole: the record goes on the disk now (the file's first
  // change does this by itself). False when it could not.
  bool Seal();
  // Inserts length bytes (zeros) at the start of the file, or takes its
  // first length bytes away, in whole blocks of the target's
  // InsertionUnit, without moving the rest. The record learns the shift
  // and the file's size before it (and keeps a collapse's bytes in the
  // side file) before the file system shifts; recovery tells by the size
  // whether the shift ran. NotSupported (the file system cannot, the
  // length is not whole blocks, or there is no record) and Failed leave
  // the file untouched: the writer then moves the bytes itself.
  //
  // The size tells only while it is the shift's own: a writer that goes on
  // to change the file's size afterwards first saves what it changes
  // (SaveRange; a range of length 0 at the end before the file grows).
  TStreamSupport InsertAtFront(int64_t length);
  TStreamSupport CollapseAtFront(int64_t length);
  // The side file, to read saved bytes back from.
  TFileStream& Side() { return *side_; }

  // Flushes the file, then deletes the record and the side file.
  bool Commit();
  // Puts the file back as it was before the change, flushes it, then
  // deletes the side file and the record; when that fails they stay for
  // the next open.
  bool Rollback();
  // The caller has undone the change itself (a file it created is closed
  // and removed): the side file and the record go.
  bool Discard();

  // Why the last step failed, in the system's words.
  const std::u16string& Reason() const { return reason_; }
  std::u16string SidePath() const { return directory_ + record_.SideName; }
  const std::u16string& RecordPath() const { return recordPath_; }

 private:
  bool WriteRecord(bool first);
  bool AddStep(const TJournalStep& step);
  void SplitZeroRuns();
  bool KeepSavedBytesInRecord();
  void ChooseAnchor();
  TStreamSupport Shift(TJournalStep step);
  bool Finish();
  void JoinTailToFinal();

  TFileStream& target_;
  std::u16string directory_;
  std::u16string recordPath_;
  TRecoveryRecord record_;
  std::unique_ptr<TFileStream> side_;
  int64_t sideLength_ = 0;
  std::u16string reason_;
  bool active_ = false;
  // The record is on the disk: the file may change, and any further step
  // writes the record again.
  bool sealed_ = false;
  // The record on the disk knows the finished change (ExpectFinal).
  bool finalOnDisk_ = false;
  // The planned tail (ExpectTail).
  bool tail_ = false;
  int64_t tailSizeChange_ = 0;
  TCheckedRange tailBytes_;  // Offset counted from the end
};

// What RecoverFile found and did.
enum class TRecoveryOutcome {
  NoRecord,  // nothing to do (or a record of a change that had finished, or
             // had not begun, was cleared away)
  Restored,  // a cut-off change was undone; the file is as it was before it
  InUse,     // the file's writer is still at work (its lock is held)
  Mismatch,  // the record does not belong to the file as it is: not applied
  Failed,    // the record matched, but putting the file back failed
};

// The copy a change of the file keeps beside it: ".<name>.tonleim-copy". A
// copy that no record names is left over from a finished change; the next
// open of its file removes it.
std::u16string CopyNameFor(const std::u16string& target);

struct TRecovery {
  TRecoveryOutcome Outcome = TRecoveryOutcome::NoRecord;
  std::u16string RecordPath;
  std::u16string SidePath;  // the side file with the original bytes
  std::u16string Reason;
};

// Looks for a recovery record beside the file and, when nobody is at work
// on the file and the record matches it, puts the file back.
TRecovery RecoverFile(const std::u16string& fileName);

}  // namespace tagwerk
