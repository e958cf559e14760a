// Turning an ID3v2.2 tag into an ID3v2.3 tag, for what only the later
// versions can hold (chapters, frame flags).
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
#pragma once

#include "tagwerk/id3v2/ID3v2Tag.h"

namespace tagwerk {

// Gives every frame of an ID3v2.2 tag its ID3v2.3 identifier and layout and
// sets the tag's version to 2.3; the next write stores it so. Bodies are
// kept byte for byte, but for the picture's image format, which becomes a
// MIME type ("PNG" -> "image/png"). Frames ID3v2.3 has no identifier for,
// and linked-information frames (whose body names 2.2 identifiers), are
// dropped. A tag of another version is left alone. Gives the number of
// frames dropped.
size_t UpgradeToVersion3(TID3v2Tag& tag);

}  // namespace tagwerk
