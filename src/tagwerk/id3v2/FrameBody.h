// The bytes of a frame's body. A tag may hold millions of frames, most of
// them small, so the body keeps only what a frame needs: one pointer and two
// 32-bit counts (a std::vector takes three pointers). A body read from a
// file is reserved at its exact size; bodies that content setters build grow
// by doubling, as a vector does. Bodies of 4 GiB and more cannot be held;
// asking for one throws std::length_error.
//
// Thread safety: a frame is shared as the tag that holds it is: by one
// thread at a time, or by several that only read it through const members.
// Frames of different tags may be used on different threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "tagwerk/support/Buffer.h"

namespace tagwerk {

class TFrameBody {
 public:
  TFrameBody() = default;
  TFrameBody(const TFrameBody& other) { *this = other; }
  TFrameBody& operator=(const TFrameBody& other);
  TFrameBody(TFrameBody&&) noexcept = default;
  TFrameBody& operator=(TFrameBody&&) noexcept = default;

  size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  uint8_t* data() { return fBytes.get(); }
  const uint8_t* data() const { return fBytes.get(); }
  uint8_t* begin() { return fBytes.get(); }
  uint8_t* end() { return fBytes.get() + fSize; }
  const uint8_t* begin() const { return fBytes.get(); }
  const uint8_t* end() const { return fBytes.get() + fSize; }
  uint8_t& operator[](size_t index) { return fBytes[index]; }
  uint8_t operator[](size_t index) const { return fBytes[index]; }

  void clear() { fSize = 0; }
  // New bytes are value.
  void resize(size_t count, uint8_t value = 0);
  // Replaces the content by count bytes of value, held at their exact size.
  void assign(size_t count, uint8_t value);
  void assign(const uint8_t* first, const uint8_t* last);
  void push_back(uint8_t value) { resize(fSize + 1, value); }

  TBuffer ToBuffer() const { return TBuffer(begin(), end()); }
  friend bool operator==(const TFrameBody& body, const TBuffer& bytes);

 private:
  // Room for at least count bytes, the content kept.
  void Reserve(size_t count);
  // Room for exactly count bytes, the content dropped.
  void Reallocate(size_t count);

  std::unique_ptr<uint8_t[]> fBytes;
  uint32_t fSize = 0;
  uint32_t fCapacity = 0;
};

}  // namespace tagwerk
