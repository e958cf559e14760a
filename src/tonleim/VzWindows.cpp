/*
 * Hands the temporary directory and temporary file name requests to the platform file functions.
 */
#include "tonleim/VzWindows.h"

#include "tagwerk/platform/Files.h"

using namespace tagwerk;

std::u16string GetTempDir() { return platform::TempDirectory(); }

std::u16string GetTempFile(const std::u16string& prefix, uint32_t unique) {
  return platform::SystemTempFileName(GetTempDir(), prefix, unique);
}
