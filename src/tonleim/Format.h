// Filling message templates: each %s or %d takes the next argument in turn
// (numbers are handed in as text, see IntToStr); %% is a percent sign.
// Missing arguments leave the placeholder empty.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

std::u16string Format(std::u16string_view pattern, std::initializer_list<std::u16string_view> args);
std::u16string IntToStr(int64_t value);
