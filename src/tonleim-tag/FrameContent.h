// A frame's body decoded by the layout of its content kind.
#pragma once

#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tonleim-tag/Json.h"

namespace tagtool {

// An object whose keys depend on the kind (README, "Frame contents"); null
// for kinds without a known layout and for bodies the library cannot parse
// (compressed or encrypted frames).
Json FrameContent(tagwerk::TID3v2Frame& frame);

// True for the private frame ("PRV" in version 2, "PRIV" otherwise), which
// the catalogue files under the unknown kind.
bool IsPrivateFrame(const tagwerk::TID3v2Frame& frame);

}  // namespace tagtool
