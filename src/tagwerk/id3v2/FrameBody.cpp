/*
 * Keeps a frame body as one heap array with a 32-bit size and a 32-bit capacity. Reserve grows the
 * array by doubling and carries the content over. Reallocate and both assign overloads size the
 * array to exactly the new length. resize and push_back go through Reserve, and copying goes
 * through the range assign, so a copy is held at its exact size.
 */
#include "tagwerk/id3v2/FrameBody.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tagwerk {

namespace {

// Sizes above this throw before any count is narrowed to 32 bits.
constexpr size_t kMaxBody = std::numeric_limits<uint32_t>::max();

void CheckBodySize(size_t count) {
  if (count > kMaxBody) throw std::length_error("frame body too large");
}

}  // namespace

TFrameBody& TFrameBody::operator=(const TFrameBody& other) {
  if (this != &other) assign(other.begin(), other.end());
  return *this;
}

void TFrameBody::Reallocate(size_t count) {
  CheckBodySize(count);
  fBytes = count == 0 ? nullptr : std::make_unique_for_overwrite<uint8_t[]>(count);
  fCapacity = static_cast<uint32_t>(count);
  fSize = 0;
}

void TFrameBody::Reserve(size_t count) {
  if (count <= fCapacity) return;
  CheckBodySize(count);
  // Capacity doubles, but never falls below count or rises above kMaxBody: capacity 5 asked for 6
  // gets 10, and capacity 0 asked for 1 gets 1.
  const size_t grown = std::min(kMaxBody, std::max(count, size_t{fCapacity} * 2));
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(grown);
  if (fSize > 0) std::memcpy(bytes.get(), fBytes.get(), fSize);
  fBytes = std::move(bytes);
  fCapacity = static_cast<uint32_t>(grown);
}

void TFrameBody::resize(size_t count, uint8_t value) {
  Reserve(count);
  // Shrinking only lowers fSize; the capacity and the bytes past the new size stay.
  if (count > fSize) std::memset(fBytes.get() + fSize, value, count - fSize);
  fSize = static_cast<uint32_t>(count);
}

void TFrameBody::assign(size_t count, uint8_t value) {
  if (count != fCapacity) Reallocate(count);
  if (count > 0) std::memset(fBytes.get(), value, count);
  fSize = static_cast<uint32_t>(count);
}

void TFrameBody::assign(const uint8_t* first, const uint8_t* last) {
  const size_t count = static_cast<size_t>(last - first);
  if (count != fCapacity) {
    // Filled before the old bytes go, so a range inside them stays valid.
    CheckBodySize(count);
    auto bytes = count == 0 ? nullptr : std::make_unique_for_overwrite<uint8_t[]>(count);
    if (count > 0) std::memcpy(bytes.get(), first, count);
    fBytes = std::move(bytes);
    fCapacity = static_cast<uint32_t>(count);
  } else if (count > 0) {
    // With an equal capacity the array is reused, and memmove allows a source range that overlaps
    // it.
    std::memmove(fBytes.get(), first, count);
  }
  fSize = static_cast<uint32_t>(count);
}

bool operator==(const TFrameBody& body, const TBuffer& bytes) {
  return body.size() == bytes.size() &&
         (body.empty() || std::memcmp(body.data(), bytes.data(), body.size()) == 0);
}

}  // namespace tagwerk
