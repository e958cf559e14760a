/*
 * Runs one change of a named file under a recovery record. A cut-off change found beside the file
 * is put back first, then the file is opened with write sharing denied. The change runs, and its
 * result decides between Commit and Rollback. RecoverBeforeUse turns RecoverFile's outcome into
 * the caller's TTagResult. ChangeFile does the work, and ChangeFileSafely fills in a cause when
 * none was set. The order is fixed: recovery before opening, Begin before the step, Commit or
 * Rollback after it.
 */
#include "tagwerk/io/FileChange.h"

#include <exception>
#include <memory>

namespace tagwerk {

namespace {

constexpr char16_t kMismatch[] = u"The recovery record does not match the file.";

}  // namespace

// NoRecord and Restored let the file be used, and Restored also names it. The other outcomes
// refuse it and set a cause; Mismatch and Failed also name the refused record.
bool RecoverBeforeUse(const std::u16string& fileName, TTagResult& result) {
  const TRecovery recovery = RecoverFile(fileName);
  switch (recovery.Outcome) {
    case TRecoveryOutcome::NoRecord: return true;
    case TRecoveryOutcome::Restored:
      result.RestoredFile = fileName;
      return true;
    case TRecoveryOutcome::InUse:
      result.Cause = TTagCause::FileInUse;
      result.Reason = recovery.Reason;
      return false;
    case TRecoveryOutcome::Mismatch:
      result.Cause = TTagCause::RecordMismatch;
      result.RefusedRecord = recovery.RecordPath;
      result.Reason = kMismatch;
      return false;
    case TRecoveryOutcome::Failed:
      result.Cause = TTagCause::RecordNotApplied;
      result.RefusedRecord = recovery.RecordPath;
      result.KeptCopy = recovery.SidePath;
      result.Reason = recovery.Reason;
      return false;
  }
  // Only reached with a value outside the enum's five outcomes, which is refused like a failure.
  return false;
}

namespace {

TMP3Error ChangeFile(const std::u16string& fileName, TTagResult& result,
                     const TFileChangeStep& change) {
  if (!RecoverBeforeUse(fileName, result)) return MP3ERR_FOpenRW;
  // Saved so that a restore done here survives the step starting the result afresh.
  const std::u16string restoredBefore = result.RestoredFile;
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(fileName, TFileMode::ReadWriteShareDenyWrite);
  } catch (const std::exception& error) {
    result.Reason = FailureReason(error);
    return MP3ERR_FOpenRW;
  }
  TChangeJournal journal(*file);
  bool withoutRecord = false;
  switch (journal.Begin()) {
    case TChangeJournal::TStart::Started: break;
    // The change still runs, just without a record; WithoutRecord tells the caller.
    case TChangeJournal::TStart::Unavailable: withoutRecord = true; break;
    case TChangeJournal::TStart::Failed:
      result.Reason = journal.Reason();
      return MP3ERR_SWrite;
  }
  TMP3Error code = change(*file, journal);
  // The step reports into the same result and starts it afresh.
  if (result.RestoredFile.empty()) result.RestoredFile = restoredBefore;
  result.WithoutRecord = withoutRecord;
  // ID3ERR_NoTag counts as success, so such a change is kept too.
  if (code == MP3ERR_None || code == ID3ERR_NoTag) {
    if (journal.Commit()) return code;
    result.Reason = journal.Reason();
    // A failed Commit turns success into a write error and falls through to the rollback.
    code = MP3ERR_SWrite;
  }
  // Without an active journal there is nothing here to undo.
  if (!journal.Active()) return code;
  if (journal.Rollback()) {
    result.RestoredFile = fileName;
  } else {
    // The record stays: the next open puts the file back from it.
    result.KeptCopy = journal.SidePath();
    // The record kept is this change's own, so no refused record is named.
    result.RefusedRecord.clear();
  }
  return code;
}

}  // namespace

TMP3Error ChangeFileSafely(const std::u16string& fileName, TTagResult& result,
                          const TFileChangeStep& change) {
  const TMP3Error code = ChangeFile(fileName, result, change);
  // A cause already set by recovery or by the step is kept; only an empty one is derived from the
  // code and reason.
  if (result.Cause == TTagCause::None) result.Cause = CauseOfFailure(code, result.Reason);
  return code;
}

}  // namespace tagwerk
