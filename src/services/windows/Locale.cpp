// Case and order by the user's locale, as the system's own functions give
// them (LCMapStringEx, CompareStringEx).
#include "services/Locale.h"

#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;

// The system knows the user's locale from the start.
void InitLocale() {}
void InitMessageLocale() {}

std::u16string UpperCase(const std::u16string& text) {
  if (text.empty()) return text;
  const std::wstring wide = windows::Wide(text);
  constexpr DWORD kFlags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
  const int length = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return text;
  std::wstring upper(static_cast<size_t>(length), L'\0');
  LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, wide.data(), static_cast<int>(wide.size()),
                upper.data(), length, nullptr, nullptr, 0);
  return windows::Text(upper);
}

char16_t UpperChar(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const std::u16string upper = UpperCase(std::u16string(1, c));
  return upper.size() == 1 ? upper[0] : c;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

}  // namespace services
