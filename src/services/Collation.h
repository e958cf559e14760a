// The order of names under the user's collation (/S). Kept apart from the
// case functions so that a program that never sorts does not load the
// collation library at start.
#pragma once

#include <string>

namespace services {

// Case-insensitive order under the user's collation. On POSIX that is
// ICU's collator for the locale named by LC_ALL, LC_COLLATE or LANG (the
// first one set), and ICU's root collation for C, POSIX and C.UTF-8; so
// "äpfel" sorts beside "apfel", not behind "Zebra". Texts the collation
// finds equal are ordered by their upper-case code units.
int CompareText(const std::u16string& a, const std::u16string& b);

// The same collation, but a run of digits compares by its value, so that
// "Teil 2" comes before "Teil 10" (/Z). On POSIX ICU's numeric collation;
// on Windows CompareStringEx with SORT_DIGITSASNUMBERS, or, where the
// system lacks that flag, digit runs compared here (CompareByDigitRuns).
// Names equal by value ("Teil 02", "Teil 2") are ordered by CompareText.
int CompareTextByNumbers(const std::u16string& a, const std::u16string& b);

// The ICU locale that CompareText collates by ("" for the root
// collation), from the environment as described above.
std::string CollationLocaleName();

}  // namespace services
