// A growable byte array with a known length.
#pragma once

#include <cstdint>
#include <vector>

namespace tagwerk {

using TBuffer = std::vector<uint8_t>;

}  // namespace tagwerk
