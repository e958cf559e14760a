// ICU's collator for the locale the environment names.
#include "services/Collation.h"

#include <unicode/ucol.h>

#include <cstdlib>

#include "services/DigitRuns.h"
#include "services/Locale.h"

namespace services {
namespace {

// A collator of the user's locale, made once and only read afterwards
// (ucol_strcoll on one collator is safe from several threads). Secondary
// strength: letters and accents count, case does not.
UCollator* OpenCollator(bool numeric) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* made = ucol_open(CollationLocaleName().c_str(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    made = ucol_open("", &status);
    if (U_FAILURE(status)) return nullptr;
  }
  ucol_setStrength(made, UCOL_SECONDARY);
  if (numeric) {
    ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) {
      ucol_close(made);
      return nullptr;
    }
  }
  return made;
}

UCollator* Collator() {
  static UCollator* const collator = OpenCollator(false);
  return collator;
}

UCollator* NumericCollator() {
  static UCollator* const collator = OpenCollator(true);
  return collator;
}

// -1, 0 or 1 under the collator; 0 without one.
int Collate(UCollator* collator, const std::u16string& a, const std::u16string& b) {
  if (!collator) return 0;
  const UCollationResult order = ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()),
                                              b.data(), static_cast<int32_t>(b.size()));
  return order == UCOL_EQUAL ? 0 : order == UCOL_LESS ? -1 : 1;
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
  const int order = Collate(Collator(), a, b);
  if (order != 0) return order;
  const std::u16string ua = UpperCase(a);
  const std::u16string ub = UpperCase(b);
  return ua < ub ? -1 : (ua == ub ? 0 : 1);
}

int CompareTextByNumbers(const std::u16string& a, const std::u16string& b) {
  UCollator* collator = NumericCollator();
  const int order = collator ? Collate(collator, a, b) : CompareByDigitRuns(a, b, CompareText);
  return order != 0 ? order : CompareText(a, b);
}

}  // namespace services
