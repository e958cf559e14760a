// ICU's collator for the locale the environment names.
#include "services/Collation.h"

#include <unicode/ucol.h>

#include <cstdlib>

#include "services/Locale.h"

namespace services {
namespace {

// The collator of the user's locale, made once and only read afterwards
// (ucol_strcoll on one collator is safe from several threads). Secondary
// strength: letters and accents count, case does not.
UCollator* Collator() {
  static UCollator* const collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* made = ucol_open(CollationLocaleName().c_str(), &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      made = ucol_open("", &status);
      if (U_FAILURE(status)) return static_cast<UCollator*>(nullptr);
    }
    ucol_setStrength(made, UCOL_SECONDARY);
    return made;
  }();
  return collator;
}

}  // namespace

std::string CollationLocaleName() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  // "de_DE.UTF-8@euro" -> "de_DE": ICU knows languages and countries, not
  // character sets.
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

int CompareText(const std::u16string& a, const std::u16string& b) {
  UCollator* collator = Collator();
  if (collator) {
    const UCollationResult order = ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()),
                                                b.data(), static_cast<int32_t>(b.size()));
    if (order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
  }
  const std::u16string ua = UpperCase(a);
  const std::u16string ub = UpperCase(b);
  return ua < ub ? -1 : (ua == ub ? 0 : 1);
}

}  // namespace services
