// Locale-aware case handling (the user's locale): the C
// library's locale on POSIX, LCMapStringEx on Windows. The order of names
// is in Collation.h.
#pragma once

#include <string>

namespace services {

// Takes the user's locale; when its character type is not UTF-8 capable,
// character classification falls back to C.UTF-8 so that umlauts still
// have case. Called once at program start (tests call it too). Nothing to
// do on Windows.
void InitLocale();
// The same for a program that neither sorts, changes case nor classifies
// characters by the locale: it takes only the language of the system's
// messages, which spares loading the other categories at every start.
void InitMessageLocale();

std::u16string UpperCase(const std::u16string& text);
char16_t UpperChar(char16_t c);
// Case-insensitive equality.
bool SameText(const std::u16string& a, const std::u16string& b);

}  // namespace services
