// The front shift of a file under a journal and the tag span written over
// the shifted blocks. The tag writer and the join both move a tag this way:
// whole blocks inserted in front of (or taken from) the file's start, so the
// audio behind stays where it is, and the tag then rewritten to fill the
// space it has.
#pragma once

#include <cstdint>

#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

// Whole blocks inserted in front of the journal's target (length > 0) or
// taken from its start (length < 0), through the journal, which records the
// step. NotSupported (the file system cannot) and Failed leave the file as
// it was; 0 is Done at once.
TStreamSupport ShiftFront(TChangeJournal& journal, int64_t length);

// The tag span [0, spanSize) of target written anew: the 10-byte header
// with its size field set to spanSize less the header, frameCount bytes of
// frames read from `frames` at framesFrom, then zeros up to spanSize. The
// frames may come from target itself, from behind where they go (the old
// tag behind the inserted blocks). Target is left at spanSize. Throws
// EReadError or EWriteError when a byte cannot be read or does not land: a
// span cut short would be read as reaching into the audio.
void WriteTagSpan(TStream& target, const uint8_t* header, TStream& frames, int64_t framesFrom, int64_t frameCount,
                  int64_t spanSize);

}  // namespace tagwerk
