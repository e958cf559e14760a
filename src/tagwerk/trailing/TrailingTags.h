// Tag blocks that other programs put behind the audio of an MP3 file, in
// front of an ID3v1 tag or at the very end: APEv2 (and its older APEv1
// form) and Lyrics3 v2. They are not audio.
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
#pragma once

#include <cstdint>

#include "tagwerk/io/Streams.h"

namespace tagwerk {

// The start of the tag blocks that end at `end` (the file's end, or the
// start of its ID3v1 tag), looking no further back than `audioStart`;
// `end` itself when there are none. Reads only the blocks' footers.
// Exceptions of the stream pass.
int64_t TrailingTagsStart(TStream& stream, int64_t audioStart, int64_t end);

}  // namespace tagwerk
