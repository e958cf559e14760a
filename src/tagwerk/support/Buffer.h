// A growable byte array with a known length.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <vector>

namespace tagwerk {

using TBuffer = std::vector<uint8_t>;

}  // namespace tagwerk
