// Locale-aware case handling and comparison (the user's locale): the C
// library's locale for case on POSIX and ICU's collator for the order;
// LCMapStringEx and CompareStringEx on Windows.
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
// Case-insensitive equality.
bool SameText(const std::u16string& a, const std::u16string& b);
// Case-insensitive order under the user's collation. On POSIX that is
// ICU's collator for the locale named by LC_ALL, LC_COLLATE or LANG (the
// first one set), and ICU's root collation for C, POSIX and C.UTF-8; so
// "äpfel" sorts beside "apfel", not behind "Zebra". Texts the collation
// finds equal are ordered by their upper-case code units.
int CompareText(const std::u16string& a, const std::u16string& b);

// The ICU locale that CompareText collates by ("" for the root
// collation), from the environment as described above.
std::string CollationLocaleName();

}  // namespace services
