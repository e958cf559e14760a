// The wildcard match behind MatchesPattern, for the directory scans of the
// platform layer, which upper-case each side once.
#pragma once

#include <string>

namespace services {

bool MatchesUpperPattern(const std::u16string& upperName, const std::u16string& upperPattern);

}  // namespace services
