// The readable form of a file report (FileReport), for people.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "tonleim-tag/Json.h"

namespace tagtool {

// Several lines, each ending in "\n"; strings are quoted, with control
// characters escaped so the zero characters between the values of a
// multi-value text frame stay visible.
// `frames` prints the frames (RenderFrame each) where the ID3v2 tag's
// frames belong, for a report made without them.
void RenderText(std::ostream& out, const Json& fileReport,
                const std::function<void(std::ostream&)>& frames);
void RenderFrame(std::ostream& out, const Json& frame);

}  // namespace tagtool
