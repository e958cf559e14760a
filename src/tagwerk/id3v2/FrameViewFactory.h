// The view of a frame, of the kind its identifier calls for.
#pragma once

#include <memory>

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TID3v2Frame;

// Never fails: a frame no typed view reads (an unknown kind, a compressed
// or encrypted body, a body too short for its layout) comes back as a
// TRawFrameView of its body.
std::unique_ptr<TFrameView> ReadFrameView(const TID3v2Frame& frame);

// An empty view of the kind that frames with this identifier take, for a
// new frame; a raw one when the identifier has no typed view.
std::unique_ptr<TFrameView> NewFrameView(TFrameViewKind kind, const std::string& id, uint8_t version);

}  // namespace tagwerk
