// Ways to make file operations fail on purpose: a memory stream that fails
// one chosen operation, a limit on the size of files this process writes,
// and a temporary directory of the test's choosing.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstdint>
#include <optional>
#include <string>

#include "tagwerk/io/Streams.h"

namespace test_util {

// A memory stream whose n-th transfer or size operation (Read, Write, Size,
// SetSize; counted from 1) fails: a read delivers nothing, a write stores
// only the first half of its bytes, Size throws EReadError and SetSize
// EWriteError. Nothing fails until FailOperation is called. Being a memory
// stream, it is cut by TruncateStream like one.
class TFailingStream : public tagwerk::TMemoryStream {
 public:
  // Counts operations from here; the n-th one fails.
  void FailOperation(int n) {
    failAt_ = n;
    operations_ = 0;
    failed_ = false;
  }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, tagwerk::TSeekOrigin origin) override;  // never fails
  int64_t Size() override;
  void SetSize(int64_t newSize) override;

  bool Failed() const { return failed_; }
  void Disarm() { failAt_ = 0; }

 private:
  class TInside;
  bool FailsNow();
  bool inside_ = false;
  int failAt_ = 0;
  int operations_ = 0;
  bool failed_ = false;
};

// Files this process writes may not grow beyond the limit while it lives;
// a write past it fails (EFBIG) instead of killing the process. POSIX only:
// Windows has no such limit, and a test that needs it skips itself there
// with TONLEIM_NEEDS_FILE_SIZE_LIMIT().
#ifdef _WIN32
#define TONLEIM_NEEDS_FILE_SIZE_LIMIT() \
  GTEST_SKIP() << "Windows has no limit on the size of the files a process writes"
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(int64_t) {}
};
#else
#define TONLEIM_NEEDS_FILE_SIZE_LIMIT() static_cast<void>(0)
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(int64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};
#endif

// Points the temporary directory at a directory while it lives: TMPDIR on
// POSIX, TMP on Windows.
class ScopedTempDirectory {
 public:
  explicit ScopedTempDirectory(const std::string& directory);
  ~ScopedTempDirectory();
  ScopedTempDirectory(const ScopedTempDirectory&) = delete;
  ScopedTempDirectory& operator=(const ScopedTempDirectory&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace test_util
