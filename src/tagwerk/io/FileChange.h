// One change of a named file, made safe: a change found cut off beside the
// file is put back first; the file is opened with its exclusive lock; the
// change runs under a recovery record (TChangeJournal); a failure puts the
// file back at once. What happened goes into the caller's result.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/support/MP3Error.h"
#include "tagwerk/support/TagResult.h"

namespace tagwerk {

using TFileChangeStep = std::function<TMP3Error(TFileStream& file, TChangeJournal& journal)>;

// Runs change on the open file. A change that gives MP3ERR_None or
// ID3ERR_NoTag is kept; any other result is undone. The file must exist.
TMP3Error ChangeFileSafely(const std::u16string& fileName, TTagResult& result,
                          const TFileChangeStep& change);

// Puts back a change found cut off beside the file before it is used.
// False when the file must not be used now: its writer is at work, or a
// record beside it does not match it or cannot be applied (result says
// which, and names the record).
bool RecoverBeforeUse(const std::u16string& fileName, TTagResult& result);

// The one way a file is opened to be read: a change found cut off beside it
// is put back first (RecoverBeforeUse), so nothing half changed is ever
// read. nullptr, with the reason in result, when the record beside it is
// refused; throws as TFileStream's constructor (EFOpenError) when the file
// cannot be opened.
std::unique_ptr<TFileStream> OpenToRead(const std::u16string& fileName, TTagResult& result);
// The same for a reader that takes a refused record as a file it cannot
// open: that throws EFOpenError as well, with the refusal's reason.
std::unique_ptr<TFileStream> OpenToRead(const std::u16string& fileName);

}  // namespace tagwerk
