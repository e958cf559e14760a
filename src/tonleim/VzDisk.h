// Whether the file system that holds a path answers, and its size.
#pragma once

#include <cstdint>
#include <string>

// Total bytes of the file system holding the nearest existing directory of
// the absolute form of pathName, or -1 when it cannot be asked. When root
// is given it receives that directory (shown as the "drive" in messages);
// the path itself need not exist.
int64_t DriveSize(const std::u16string& pathName, std::u16string* root = nullptr);
// DriveSize(pathName) >= 0: the file system answers (a full one does too).
bool DriveReady(const std::u16string& pathName);
