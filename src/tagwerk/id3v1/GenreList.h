// The ID3 genre names by genre number (unit ID3GenreList).
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
#pragma once

#include <string>

namespace tagwerk {

namespace GenreList {

int Count();                            // 148
const std::u16string& Name(int number);  // 0 <= number < Count()
// First number whose name equals the text, letter case ignored; -1 if none.
int NumberOf(const std::u16string& name);

}  // namespace GenreList

}  // namespace tagwerk
