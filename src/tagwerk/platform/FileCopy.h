// Copies a range of bytes between two open files.
#pragma once

#include <cstdint>

namespace tagwerk::platform {

// Copies count bytes from fromFd at fromOffset to toFd at toOffset. The
// kernel copies between the files itself where it can (copy_file_range on
// Linux); otherwise (and always on Windows) the bytes stream through one
// buffer of kCopyBufferSize.
// Returns the bytes copied: less than count when the source ended early or
// a read or write failed.
inline constexpr int64_t kCopyBufferSize = 4 * 1024 * 1024;
int64_t CopyFileData(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, int64_t count);

}  // namespace tagwerk::platform
