// The states a power loss can leave on the disk, rebuilt from a recorded
// run (tagwerk/platform/OperationRecorder.h) under the strict model that
// POSIX promises and no more: a file's data and size are on the disk up to
// its last flush, a directory entry (a create, rename, removal) only once
// its directory was flushed. Of what was not yet flushed at a crash, any
// part may have reached the disk; a state takes none of it, all of it,
// each operation alone, every prefix, or a prefix ending in half of a write.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tagwerk/platform/OperationRecorder.h"

namespace test_util {

struct DiskState {
  std::map<std::string, int> names;   // directory entry -> the recorder's file number
  std::map<int, std::string> data;    // file number -> its bytes
};

// Every distinct state a crash at any point of the run can leave, starting
// from the files the directory held before it.
std::vector<DiskState> CrashStatesOf(const std::vector<tagwerk::platform::RecordedFile>& before,
                                     const std::map<int, std::string>& dataBefore,
                                     const std::vector<tagwerk::platform::RecordedOperation>& operations);

}  // namespace test_util
