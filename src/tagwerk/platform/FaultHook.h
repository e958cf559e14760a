// A test build's way to make a chosen file operation fail, or to stop the
// program right there, so that tests can check what every failure and
// every crash point leaves on disk. Only a build configured for the tests
// (TONLEIM_FAULT_HOOKS) has the hook; in any other the check is a constant
// and costs nothing.
#pragma once

#include <cstdint>

namespace tagwerk::platform {

// Shift: a range inserted at or collapsed from a file's start.
enum class FileOperation { Read, Write, Truncate, Allocate, Sync, Rename, Remove, Shift };

// Called before every file operation of the platform layer with where it
// acts in the file (a read or write: its offset and byte count; a cut: the
// new size; otherwise 0); true makes the operation fail (a read or write
// transfers nothing, with an I/O error).
using FaultHook = bool (*)(FileOperation operation, int64_t offset, int64_t count);

#ifdef TONLEIM_FAULT_HOOKS
void SetFaultHook(FaultHook hook);  // nullptr: none
bool FaultNow(FileOperation operation, int64_t offset = 0, int64_t count = 0);
#else
inline bool FaultNow(FileOperation, int64_t = 0, int64_t = 0) { return false; }
#endif

}  // namespace tagwerk::platform
