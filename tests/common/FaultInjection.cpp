/*
 * Test helpers that make storage fail on cue: a memory stream that breaks its Nth counted
 * operation, a lowered file-size limit, and a redirected temp directory, the last two undone by
 * their destructors.
 */
#include "test_util/FaultInjection.h"

#include <csignal>
#include <cstdlib>

#include "tagwerk/support/Exceptions.h"

using namespace tagwerk;

namespace test_util {

// Operations count from one, and only the one numbered failAt_ fails; zero turns failing off.
bool TFailingStream::FailsNow() {
  ++operations_;
  if (failAt_ == 0 || operations_ != failAt_) return false;
  failed_ = true;
  return true;
}

// The memory stream asks for its own size inside Read and Write; only the
// caller's operations count.
class TFailingStream::TInside {
 public:
  // Only the guard that found the flag clear is outer and clears it again, so calls the base
  // stream makes from within a counted call are neither counted nor failed.
  explicit TInside(bool& flag) : flag_(flag), outer_(!flag) { flag_ = true; }
  ~TInside() {
    if (outer_) flag_ = false;
  }
  bool Outer() const { return outer_; }

 private:
  bool& flag_;
  bool outer_;
};

int64_t TFailingStream::Read(void* buffer, int64_t count) {
  TInside inside(inside_);
  if (inside.Outer() && FailsNow()) return 0;
  return TMemoryStream::Read(buffer, count);
}

int64_t TFailingStream::Write(const void* buffer, int64_t count) {
  TInside inside(inside_);
  // A failing write is cut short to half its bytes.
  if (inside.Outer() && FailsNow()) return TMemoryStream::Write(buffer, count / 2);
  return TMemoryStream::Write(buffer, count);
}

int64_t TFailingStream::Seek(int64_t offset, TSeekOrigin origin) {
  TInside inside(inside_);
  // Seek is never counted, but holding the guard keeps anything it calls uncounted too.
  return TMemoryStream::Seek(offset, origin);
}

int64_t TFailingStream::Size() {
  TInside inside(inside_);
  if (inside.Outer() && FailsNow()) throw EReadError();
  return TMemoryStream::Size();
}

void TFailingStream::SetSize(int64_t newSize) {
  TInside inside(inside_);
  if (inside.Outer() && FailsNow()) throw EWriteError();
  TMemoryStream::SetSize(newSize);
}

#ifndef _WIN32
ScopedFileSizeLimit::ScopedFileSizeLimit(int64_t bytes) {
  // Ignoring SIGXFSZ makes writes past the limit fail with an error instead of ending the process.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &previous_);
  rlimit limit = previous_;
  // Only the soft limit changes; the destructor puts back both the limit and the signal handler.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previousHandler_);
}

ScopedTempDirectory::ScopedTempDirectory(const std::string& directory) {
  if (const char* old = std::getenv("TMPDIR")) previous_ = old;
  setenv("TMPDIR", directory.c_str(), 1);
}

ScopedTempDirectory::~ScopedTempDirectory() {
  if (previous_) {
    setenv("TMPDIR", previous_->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}
#else
// GetTempPathW looks at TMP first.
ScopedTempDirectory::ScopedTempDirectory(const std::string& directory) {
  if (const char* old = std::getenv("TMP")) previous_ = old;
  _putenv_s("TMP", directory.c_str());
}

ScopedTempDirectory::~ScopedTempDirectory() { _putenv_s("TMP", previous_ ? previous_->c_str() : ""); }
#endif

}  // namespace test_util
