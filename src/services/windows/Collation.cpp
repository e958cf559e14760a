// The system's collation for the user's locale (CompareStringEx).
#include "services/Collation.h"

#include "services/DigitRuns.h"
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

namespace {

#ifndef SORT_DIGITSASNUMBERS
constexpr DWORD SORT_DIGITSASNUMBERS = 0x00000008;
#endif

// -1, 0 or 1 under the user's locale; 0 as well when the system cannot
// compare with these flags (failed, in *failed).
int CompareWithFlags(const std::u16string& a, const std::u16string& b, DWORD flags, bool* failed) {
  const std::wstring wa = windows::Wide(a);
  const std::wstring wb = windows::Wide(b);
  const int order = CompareStringEx(LOCALE_NAME_USER_DEFAULT, flags, wa.data(), static_cast<int>(wa.size()),
                                    wb.data(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
  if (failed) *failed = order == 0;
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  return 0;
}

// Only the collation, without the tie-break by code units.
int CollateIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareWithFlags(a, b, NORM_IGNORECASE, nullptr);
}

}  // namespace

int CompareTextByNumbers(const std::u16string& a, const std::u16string& b) {
  bool failed = false;
  int order = CompareWithFlags(a, b, NORM_IGNORECASE | SORT_DIGITSASNUMBERS, &failed);
  // Systems before Windows 7 (and some Wine versions) refuse the flag.
  if (failed) order = CompareByDigitRuns(a, b, CollateIgnoringCase);
  return order != 0 ? order : CompareText(a, b);
}

int CompareText(const std::u16string& a, const std::u16string& b) {
  const int order = CollateIgnoringCase(a, b);
  if (order != 0) return order;
  // Equal to the locale (or not comparable): the units decide, so that the
  // order is total and the same on every run.
  const std::u16string ua = UpperCase(a);
  const std::u16string ub = UpperCase(b);
  return ua < ub ? -1 : (ua == ub ? 0 : 1);
}

}  // namespace services
