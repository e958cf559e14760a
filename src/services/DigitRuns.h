// Names compared piece by piece, where a piece is a run of ASCII digits or
// a run of anything else: digit runs by their value (leading zeros do not
// count), the other pieces by a given text order. The order /Z needs where
// the system's collation cannot count by itself.
#pragma once

#include <string>

namespace services {

using TTextOrder = int (*)(const std::u16string& a, const std::u16string& b);

// Negative, 0 or positive; 0 when every piece is equal by value.
int CompareByDigitRuns(const std::u16string& a, const std::u16string& b, TTextOrder textOrder);

}  // namespace services
