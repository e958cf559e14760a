/*
 * Reports the size of the file system that holds a path. A negative size means the drive is not
 * ready.
 */
#include "support/VzDisk.h"

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"

int64_t DriveSize(const std::u16string& pathName, std::u16string* root) {
  // Critical-error dialogs stay off only for this one query; the previous mode comes back right
  // after it.
  const uint32_t previousMode = platform::SetErrorMode(platform::kFailCriticalErrors);
  std::string directory;
  const int64_t size = platform::FileSystemSize(platform::U16ToUtf8(pathName), &directory);
  platform::SetErrorMode(previousMode);
  if (root) *root = platform::Utf8ToU16(directory);
  return size < 0 ? -1 : size;
}

bool DriveReady(const std::u16string& pathName) { return DriveSize(pathName) >= 0; }
