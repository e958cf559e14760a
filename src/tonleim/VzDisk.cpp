#include "tonleim/VzDisk.h"

#include "tagwerk/platform/Files.h"
#include "services/Process.h"

int64_t DriveSize(const std::u16string& pathName, std::u16string* root) {
  const uint32_t previousMode = platform::SetErrorMode(platform::kFailCriticalErrors);
  std::u16string directory;
  const int64_t size = platform::FileSystemSize(pathName, &directory);
  platform::SetErrorMode(previousMode);
  if (root) *root = directory;
  return size < 0 ? -1 : size;
}

bool DriveReady(const std::u16string& pathName) { return DriveSize(pathName) >= 0; }
