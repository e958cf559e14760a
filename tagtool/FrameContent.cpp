/*
 * Spots private frames by identifier, three letters under version 2 and four otherwise; every
 * frame's content comes back as a null Json.
 */
#include "tagtool/FrameContent.h"

namespace tagtool {

bool IsPrivateFrame(const TID3v2Frame& frame) {
  return frame.FrameIDString() == (frame.Version() == 2 ? "PRV" : "PRIV");
}

Json FrameContent(TID3v2Frame&) { return nullptr; }

}  // namespace tagtool
