/*
 * Builds temporary file names from the temporary directory, a prefix of up to three characters, an
 * upper-case hexadecimal number and ".TMP". When no number is given, it searches for a free name
 * and creates that file.
 */
#include "support/VzWindows.h"

#include <random>

#include "platform/Files.h"

namespace {

constexpr size_t kPrefixLength = 3;
constexpr uint32_t kNumberMask = 0xFFFF;
constexpr char16_t kExtension[] = u".TMP";

std::u16string UpperHex(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

std::u16string TempName(const std::u16string& directory, const std::u16string& prefix,
                        uint32_t number) {
  // The number is masked to 16 bits first: a unique of 0x10000 yields "0", and 0x1A2 yields "1A2".
  return directory + prefix.substr(0, kPrefixLength) + UpperHex(number & kNumberMask) + kExtension;
}

}  // namespace

std::u16string GetTempDir() { return platform::TempDirectory(); }

std::u16string GetTempFile(const std::u16string& prefix, uint32_t unique) {
  const std::u16string directory = GetTempDir();
  // A non-zero unique only builds the name; nothing is checked or created.
  if (unique != 0) return TempName(directory, prefix, unique);
  // Start at a random number so that concurrent runs seldom try the same
  // names; then walk through all 65535 numbers (0 is not one of them).
  std::random_device seed;
  uint32_t number = seed() & kNumberMask;
  for (uint32_t tries = 0; tries < kNumberMask; ++tries) {
    // This maps any start into 1..65535 and steps through it cyclically. A seed of 0xFFFF gives 1,
    // and 5 gives 6. In 65535 tries each number comes once, so an empty result means every name
    // was taken or could not be created.
    number = number % kNumberMask + 1;
    const std::u16string name = TempName(directory, prefix, number);
    if (platform::CreateFileExclusive(name)) return name;
  }
  return std::u16string();
}
