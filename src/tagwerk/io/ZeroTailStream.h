// A read-only stream over bytes held in memory followed by a run of zero
// bytes that are not held anywhere. An unsynchronised tag body that the file
// cuts short reads as if its missing end were zeros; most of those zeros are
// padding, so they are produced only when something reads them.
#pragma once

#include <cstdint>

#include "tagwerk/support/Buffer.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

class TZeroTailStream : public TStream {
 public:
  TZeroTailStream(TBuffer bytes, int64_t zeroCount);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;  // writes nothing
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // Bytes from the position on that are really held (not tail zeros).
  int64_t HeldRemaining() const;
  void SetSize(int64_t newSize) override;  // throws EWriteError

 private:
  TBuffer bytes_;
  int64_t size_;  // held bytes plus the zeros
  int64_t position_ = 0;
};

}  // namespace tagwerk
