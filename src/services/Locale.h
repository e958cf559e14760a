// Locale-aware case handling and comparison (the user's locale): the C
// library's locale on POSIX, LCMapStringEx and CompareStringEx on Windows.
#pragma once

#include <string>

namespace services {

// Takes the user's locale; when its character type is not UTF-8 capable,
// character classification falls back to C.UTF-8 so that umlauts still
// have case. Called once at program start (tests call it too). Nothing to
// do on Windows.
void InitLocale();

std::u16string UpperCase(const std::u16string& text);
char16_t UpperChar(char16_t c);
// Case-insensitive equality and ordering under the user's collation.
bool SameText(const std::u16string& a, const std::u16string& b);
int CompareText(const std::u16string& a, const std::u16string& b);

}  // namespace services
