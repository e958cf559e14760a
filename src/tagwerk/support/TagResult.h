// What a caller learns about the last operation of a tag or file object,
// beside its result code: the reason in the system's (or the failure's) own
// words, and where the user's audio is when the operation could not finish
// cleanly. Each tag and file object keeps its own, so threads that work on
// different objects never see each other's results.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <exception>
#include <string>

#include "tagwerk/support/MP3Error.h"

namespace tagwerk {

// What went wrong when the code alone does not tell: the causes a program
// may want to act on (ask the user to free space, to delete a record). The
// kept copy of lost audio and a file put back are told by KeptCopy and
// RestoredFile beside any cause.
enum class TTagCause : uint8_t {
  None,              // no failure, or one the code and Reason tell in full
  TagTooLarge,       // the ID3v2 tag would not fit its size field; nothing was written
  RecordMismatch,    // a recovery record beside the file does not match it (RefusedRecord)
  RecordNotApplied,  // a recovery record beside the file could not be applied (RefusedRecord)
  FileInUse,         // another writer of the file is at work
  DiskFull,          // the disk or the user's quota is full; the file is as it was
};

struct TTagResult {
  TMP3Error Code = MP3ERR_None;
  TTagCause Cause = TTagCause::None;
  // Why it failed: the system's message for a failed open, read or write,
  // or the text of the failure; empty when there is none to give.
  std::u16string Reason;
  // A file that holds audio the target lost (the rest behind a tag that
  // could not be put back); empty when nothing had to be kept.
  std::u16string KeptCopy;
  // A file that was put back as it was: before the operation, after a
  // change that had been cut off (a kill, a crash), or after the
  // operation's own change failed; empty when none was.
  std::u16string RestoredFile;
  // A recovery record that was found beside the file and not applied,
  // because it does not match the file or could not be applied; the file
  // was left alone. The user decides: delete the record to keep the file as
  // it is, or restore from the copy it names.
  std::u16string RefusedRecord;
  // The change ran without a recovery record (its directory cannot hold
  // one): a kill or a crash on the way could have left it half done.
  bool WithoutRecord = false;

  bool Succeeded() const { return Code == MP3ERR_None; }
  void Clear() { *this = TTagResult(); }
};

// The cause of a failed change of a file, from its code and reason; None
// for success and for causes the code tells alone.
TTagCause CauseOfFailure(TMP3Error code, const std::u16string& reason);

// The reason a failure carries: the system's own words when it has them
// (a failed open names no file twice), else its whole text.
std::u16string FailureReason(const std::exception& error);

}  // namespace tagwerk
