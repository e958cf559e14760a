// A change of an existing file that no kill, crash, power loss or full
// disk can leave half done. Before the first byte of the file changes, a
// recovery record beside it (TRecoveryRecord) holds what undoes the change
// and is on the disk with its directory; the file is changed and flushed;
// only then do the record and any copy go. A failure on the way puts the
// file back at once; a change cut off for good is put back by whoever opens
// the file next (RecoverFile).
//
// The writer holds the target's exclusive lock for the whole change, so a
// record beside a file whose lock can be had belongs to nobody at work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
  // calls Discard.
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

  // Flushes the file, then deletes the side file and the record.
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
  TStreamSupport Shift(TJournalStep step);
  bool Finish();

  TFileStream& target_;
  std::u16string directory_;
  std::u16string recordPath_;
  TRecoveryRecord record_;
  std::unique_ptr<TFileStream> side_;
  int64_t sideLength_ = 0;
  std::u16string reason_;
  bool active_ = false;
};

// What RecoverFile found and did.
enum class TRecoveryOutcome {
  NoRecord,  // nothing to do
  Restored,  // a cut-off change was undone; the file is as it was before it
  InUse,     // the file's writer is still at work (its lock is held)
  Mismatch,  // the record does not belong to the file as it is: not applied
  Failed,    // the record matched, but putting the file back failed
};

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
