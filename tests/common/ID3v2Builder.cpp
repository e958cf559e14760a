/*
 * Builds raw ID3v2 bytes for tests: free helpers encode sizes and single frames, and
 * ID3v2TagBuilder collects frames, padding and raw bytes into a body, then Build prefixes the tag
 * header and optionally appends a footer. Sizes can be overridden so a header can state a length
 * other than the real one.
 */
#include "test_util/ID3v2Builder.h"

#include <cstdio>

#include "tagwerk/io/Streams.h"

using namespace tagwerk;

namespace test_util {

Bytes ToBytes(std::initializer_list<int> values) {
  Bytes out;
  // Each value keeps only its low 8 bits.
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Hex(const Bytes& bytes) {
  std::string out;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Two uppercase digits per byte, space separated: 0x49, 0x0A gives "49 0A".
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    if (i != 0) out += ' ';
    out += digits;
  }
  return out;
}

// Seven bits per byte with the top bit clear, so only 28 bits survive: 257 gives 00 00 02 01.
Bytes Syncsafe(uint32_t value) {
  return ToBytes({static_cast<int>((value >> 21) & 0x7F), static_cast<int>((value >> 14) & 0x7F),
                  static_cast<int>((value >> 7) & 0x7F), static_cast<int>(value & 0x7F)});
}

Bytes BigEndian32(uint32_t value) {
  return ToBytes({static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
}

Bytes FrameBytes(uint8_t version, const std::string& id, const Bytes& storedBody,
                 uint8_t statusFlags, uint8_t formatFlags, std::optional<uint32_t> declaredSize) {
  // A declared size replaces the body length in the header only; the body is written whole either
  // way.
  const uint32_t size = declaredSize.value_or(static_cast<uint32_t>(storedBody.size()));
  Bytes out = ToBytes(id);
  // Version 2 frames get a 3-byte size and no flags, version 3 a plain 4-byte size, any other
  // version a syncsafe one; the id is written as given.
  if (version == 2) {
    const Bytes sizeBytes = BigEndian32(size);
    out.insert(out.end(), sizeBytes.begin() + 1, sizeBytes.end());
  } else {
    const Bytes sizeBytes = version == 3 ? BigEndian32(size) : Syncsafe(size);
    out.insert(out.end(), sizeBytes.begin(), sizeBytes.end());
    out.push_back(statusFlags);
    out.push_back(formatFlags);
  }
  out.insert(out.end(), storedBody.begin(), storedBody.end());
  return out;
}

ID3v2TagBuilder& ID3v2TagBuilder::Flags(uint8_t flags) {
  flags_ = flags;
  return *this;
}

ID3v2TagBuilder& ID3v2TagBuilder::Add(const Bytes& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

ID3v2TagBuilder& ID3v2TagBuilder::Frame(const std::string& id, const std::string& body) {
  // The frame layout follows the builder's major version.
  return Add(FrameBytes(major_, id, ToBytes(body)));
}

ID3v2TagBuilder& ID3v2TagBuilder::Padding(size_t count) { return Add(Bytes(count, 0)); }

ID3v2TagBuilder& ID3v2TagBuilder::DeclaredSize(uint32_t size) {
  declaredSize_ = size;
  return *this;
}

ID3v2TagBuilder& ID3v2TagBuilder::Footer() {
  footer_ = true;
  return *this;
}

Bytes ID3v2TagBuilder::Build() const {
  const uint32_t size = declaredSize_.value_or(static_cast<uint32_t>(body_.size()));
  Bytes out = Concat({ToBytes("ID3"), ToBytes({major_, revision_, flags_}), Syncsafe(size), body_});
  // The footer repeats the header's version, flags and size after the body.
  if (footer_) {
    const Bytes footer =
        Concat({ToBytes("3DI"), ToBytes({major_, revision_, flags_}), Syncsafe(size)});
    out.insert(out.end(), footer.begin(), footer.end());
  }
  return out;
}

void Fill(TMemoryStream& stream, const Bytes& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinds so a reader starts at the first byte.
  stream.SetPosition(0);
}

}  // namespace test_util
