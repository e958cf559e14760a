// Builds a frame's body field by field, in the canonical form the frame
// views write: UTF-16 little endian with a byte order mark on every value,
// values of a list separated (not ended) by a terminator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/id3v2/FrameBodyReader.h"

namespace tagwerk {

class TFrameBodyWriter {
 public:
  void Byte(uint8_t value) { fBody.push_back(static_cast<char>(value)); }
  void Bytes(const std::string& bytes) { fBody += bytes; }
  // Cut at the first zero byte, which would end the field early.
  void Latin1Terminated(const std::string& bytes);
  void BigEndian(uint64_t value, size_t count);
  void Text(const std::u16string& text, uint8_t encoding);
  void Terminator(uint8_t encoding);
  void TextTerminated(const std::u16string& text, uint8_t encoding);
  void TextValues(const std::vector<std::u16string>& values, uint8_t encoding);

  const std::string& Body() const { return fBody; }

 private:
  std::string fBody;
};

// The encoding a body of this version stores the texts in: the wanted one
// when the version knows it and it can hold them, else ISO-8859-1 when it
// can, else UTF-8 (ID3v2.4) or UTF-16 (ID3v2.2, ID3v2.3).
uint8_t UsableEncoding(uint8_t wanted, uint8_t version, const std::vector<std::u16string>& texts);

}  // namespace tagwerk
