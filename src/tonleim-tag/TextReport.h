// The readable form of a file report (FileReport), for people.
#pragma once

#include <string>

#include "tonleim-tag/Json.h"

namespace tagtool {

// Several lines, each ending in "\n"; strings are quoted, with control
// characters escaped so the zero characters between the values of a
// multi-value text frame stay visible.
std::string RenderText(const Json& fileReport);

}  // namespace tagtool
