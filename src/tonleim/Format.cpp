/*
 * Fills message templates in one left-to-right scan of the pattern.
 */
#include "tonleim/Format.h"

std::u16string Format(std::u16string_view pattern, std::initializer_list<std::u16string_view> args) {
  std::u16string out;
  out.reserve(pattern.size());
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    const char16_t kind = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
    // A % before any other character, or as the last one, is copied unchanged: "50%" stays "50%".
    if (c != u'%' || (kind != u's' && kind != u'd' && kind != u'%')) {
      out.push_back(c);
      continue;
    }
    ++i;
    if (kind == u'%') {
      out.push_back(u'%');
    } else if (next != args.end()) {
      out.append(*next++);
    }
  }
  return out;
}

std::u16string IntToStr(int64_t value) {
  const std::string digits = std::to_string(value);
  // The digits and minus sign are ASCII, so widening each char gives the same text.
  return std::u16string(digits.begin(), digits.end());
}
