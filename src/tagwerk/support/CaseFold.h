// Case-insensitive comparison that is the same on every machine: Unicode's
// simple case folding of the basic plane, independent of any locale, so
// that what a tag matches never depends on where the program runs.
#pragma once

#include <string>

namespace tagwerk {

// The folded form of one UTF-16 unit (surrogates stay as they are).
char16_t FoldCase(char16_t c);
// True when the texts are equal once both are folded unit by unit.
bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace tagwerk
