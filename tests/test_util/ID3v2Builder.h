// Builders for ID3v2 fixtures: frames and whole tags as they stand in a
// file, so that each test shows only the bytes that matter to it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tagwerk {
class TMemoryStream;
}

namespace test_util {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::initializer_list<int> values);
Bytes ToBytes(const std::string& text);
Bytes Concat(std::initializer_list<Bytes> parts);
std::string ToString(const Bytes& bytes);
// "FF 00 E0" — for readable failure messages.
std::string Hex(const Bytes& bytes);

Bytes Syncsafe(uint32_t value);  // four 7-bit groups, most significant first
Bytes BigEndian32(uint32_t value);

// One frame: identifier (3 characters for version 2), size field, for
// versions 3 and 4 the status and format flag bytes, then the stored body.
// The size field holds the body's length unless declaredSize is given.
Bytes FrameBytes(uint8_t version, const std::string& id, const Bytes& storedBody,
                 uint8_t statusFlags = 0, uint8_t formatFlags = 0,
                 std::optional<uint32_t> declaredSize = std::nullopt);

// A whole tag: "ID3", version, flags, syncsafe size, then what was added in
// order. The size field counts everything after the header except a footer,
// unless DeclaredSize overrides it.
class ID3v2TagBuilder {
 public:
  explicit ID3v2TagBuilder(uint8_t major, uint8_t revision = 0) : major_(major), revision_(revision) {}

  ID3v2TagBuilder& Flags(uint8_t flags);
  ID3v2TagBuilder& Add(const Bytes& bytes);  // extended header, frames, anything
  ID3v2TagBuilder& Frame(const std::string& id, const std::string& body);
  ID3v2TagBuilder& Padding(size_t count);
  ID3v2TagBuilder& DeclaredSize(uint32_t size);
  ID3v2TagBuilder& Footer();  // ten footer bytes behind the body
  Bytes Build() const;

 private:
  uint8_t major_;
  uint8_t revision_;
  uint8_t flags_ = 0;
  Bytes body_;
  std::optional<uint32_t> declaredSize_;
  bool footer_ = false;
};

void Fill(tagwerk::TMemoryStream& stream, const Bytes& bytes);  // position back at 0

}  // namespace test_util
