/*
 * Asks the platform for the size of the file system holding a path, with critical-error reporting
 * switched off only for the duration of that query.
 */
#include "tonleim/VzDisk.h"

#include "tagwerk/platform/Files.h"
#include "services/Process.h"

using namespace tagwerk;

int64_t DriveSize(const std::u16string& pathName, std::u16string* root) {
  const uint32_t previousMode = services::SetErrorMode(services::kFailCriticalErrors);
  std::u16string directory;
  const int64_t size = platform::FileSystemSize(pathName, &directory);
  services::SetErrorMode(previousMode);
  if (root) *root = directory;
  return size < 0 ? -1 : size;
}

bool DriveReady(const std::u16string& pathName) { return DriveSize(pathName) >= 0; }
