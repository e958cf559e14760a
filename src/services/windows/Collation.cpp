// The system's collation for the user's locale (CompareStringEx).
#include "services/Collation.h"

#include "services/Locale.h"
#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;

// The user's locale as the system names it ("de-DE").
std::string CollationLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  std::string ascii;
  for (int i = 0; i + 1 < length; ++i) ascii.push_back(static_cast<char>(name[i]));
  return ascii;
}

int CompareText(const std::u16string& a, const std::u16string& b) {
  const std::wstring wa = windows::Wide(a);
  const std::wstring wb = windows::Wide(b);
  const int order = CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wa.data(),
                                    static_cast<int>(wa.size()), wb.data(),
                                    static_cast<int>(wb.size()), nullptr, nullptr, 0);
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  // Equal to the locale (or not comparable): the units decide, so that the
  // order is total and the same on every run.
  const std::u16string ua = UpperCase(a);
  const std::u16string ub = UpperCase(b);
  return ua < ub ? -1 : (ua == ub ? 0 : 1);
}

}  // namespace services
