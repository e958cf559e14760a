#include "tagwerk/platform/FileCopy.h"

#include <algorithm>
#include <memory>

#include "tagwerk/platform/Files.h"

namespace tagwerk::platform {
namespace {

int64_t CopyThroughBuffer(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset,
                          int64_t count) {
  const int64_t bufferSize = std::min(count, kCopyBufferSize);
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(bufferSize)]);
  int64_t done = 0;
  while (done < count) {
    const int64_t chunk = std::min(bufferSize, count - done);
    const int64_t got = ReadAt(fromFd, buffer.get(), chunk, fromOffset + done);
    if (got <= 0) break;
    const int64_t put = WriteAt(toFd, buffer.get(), got, toOffset + done);
    if (put > 0) done += put;
    if (put != got) break;
  }
  return done;
}

}  // namespace

int64_t CopyFileData(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, int64_t count) {
  if (count <= 0) return 0;
  int64_t done = CopyFileRange(fromFd, fromOffset, toFd, toOffset, count);
  if (done < 0) done = 0;
  if (done < count) {
    // The kernel could not (or not entirely) do it; the buffer finishes the
    // job, and tells a real end of the source from a refusal.
    done += CopyThroughBuffer(fromFd, fromOffset + done, toFd, toOffset + done, count - done);
  }
  return done;
}

}  // namespace tagwerk::platform
