// Where a test can watch bytes being inserted at or collapsed from the
// start of a file without the rest moving: a directory on a file system
// that has FALLOC_FL_INSERT_RANGE and FALLOC_FL_COLLAPSE_RANGE (ext4, XFS).
// The temporary directory may be a tmpfs, which has neither, so a few
// places are tried.
#pragma once

#include <string>

namespace test_util {

// A directory whose file system shifts ranges, found by trying it: the
// directory named by TONLEIM_SHIFT_DIR, the temporary directory,
// /var/tmp, the current directory. Empty when none does (and on systems
// other than Linux); why goes into *reason then.
std::string ShiftingDirectory(std::string* reason);

}  // namespace test_util
