/*
 * Serves reads over held bytes followed by zeros that are never stored. Read copies from the
 * buffer while the position is inside it and fills the rest of the request with zeros up to size_.
 * Write and SetSize refuse every change, and Seek allows positions past the end, where Read
 * returns 0.
 */
#include "tagwerk/io/ZeroTailStream.h"

#include <algorithm>
#include <cstring>

#include "tagwerk/support/Exceptions.h"

namespace tagwerk {

TZeroTailStream::TZeroTailStream(TBuffer bytes, int64_t zeroCount)
    : bytes_(std::move(bytes)),
      size_(static_cast<int64_t>(bytes_.size()) + std::max<int64_t>(zeroCount, 0)) {}

int64_t TZeroTailStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - position_);
  const int64_t held = static_cast<int64_t>(bytes_.size());
  // For example, with 10 held bytes, size 30, position 8 and count 5: n is 5 and fromHeld is 2,
  // followed by 3 zeros.
  const int64_t fromHeld = std::clamp<int64_t>(held - position_, 0, n);
  auto* out = static_cast<uint8_t*>(buffer);
  if (fromHeld > 0) std::memcpy(out, bytes_.data() + position_, static_cast<size_t>(fromHeld));
  std::memset(out + fromHeld, 0, static_cast<size_t>(n - fromHeld));
  position_ += n;
  return n;
}

int64_t TZeroTailStream::Write(const void*, int64_t) { return 0; }

int64_t TZeroTailStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = position_ + offset;
  if (origin == TSeekOrigin::soBeginning) target = offset;
  if (origin == TSeekOrigin::soEnd) target = size_ + offset;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

void TZeroTailStream::SetSize(int64_t) { throw EWriteError(); }

int64_t TZeroTailStream::HeldRemaining() const {
  const int64_t held = static_cast<int64_t>(bytes_.size());
  return position_ < held ? held - position_ : 0;
}

}  // namespace tagwerk
