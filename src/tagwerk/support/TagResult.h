// What a caller learns about the last operation of a tag or file object,
// beside its result code: the reason in the system's (or the failure's) own
// words, and where the user's audio is when the operation could not finish
// cleanly. Each tag and file object keeps its own, so threads that work on
// different objects never see each other's results.
#pragma once

#include <exception>
#include <string>

#include "tagwerk/support/MP3Error.h"

namespace tagwerk {

struct TTagResult {
  TMP3Error Code = MP3ERR_None;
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

// The reason a failure carries: the system's own words when it has them
// (a failed open names no file twice), else its whole text.
std::u16string FailureReason(const std::exception& error);

}  // namespace tagwerk
