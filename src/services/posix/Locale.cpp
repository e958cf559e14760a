/*
 * Sets the locale once from the environment and upper-cases UTF-16 text one unit at a time with
 * towupper, so each result keeps its length.
 */
#include "services/Locale.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <mutex>

namespace services {
namespace {

std::once_flag localeOnce;

void EnsureLocale() {
  std::call_once(localeOnce, [] {
    std::setlocale(LC_ALL, "");
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    const bool utf8 = ctype && (std::strstr(ctype, "UTF-8") || std::strstr(ctype, "utf8") ||
                                std::strstr(ctype, "UTF8") || std::strstr(ctype, "utf-8"));
    // Without a UTF-8 character type, only LC_CTYPE switches to C.UTF-8, so towupper also changes
    // letters beyond ASCII.
    if (!utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
  });
}

}  // namespace

void InitLocale() { EnsureLocale(); }

void InitMessageLocale() { std::setlocale(LC_MESSAGES, ""); }

char16_t UpperChar(char16_t c) {
  EnsureLocale();
  // A surrogate half is no character alone and passes unchanged.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const wint_t upper = std::towupper(static_cast<wint_t>(c));
  // A character whose upper case lies outside the basic plane keeps its form.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

std::u16string UpperCase(const std::u16string& text) {
  std::u16string out(text);
  for (auto& c : out) c = UpperChar(c);
  return out;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

}  // namespace services
