// The ID3 genre names by genre number (unit ID3GenreList).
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
