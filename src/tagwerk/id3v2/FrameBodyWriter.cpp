/*
 * Appends ID3v2 fields to a byte string in call order. Text writes one value's bytes in an
 * encoding, Terminator ends a field, and TextValues puts a terminator between values.
 * UsableEncoding picks an encoding that the version allows and that the texts fit.
 */
#include "tagwerk/id3v2/FrameBodyWriter.h"

#include <algorithm>

#include "tagwerk/platform/Text.h"

namespace tagwerk {

namespace {

bool FitsLatin1(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

}  // namespace

void TFrameBodyWriter::Latin1Terminated(const std::string& bytes) {
  fBody.append(bytes.substr(0, bytes.find('\0')));
  fBody.push_back('\0');
}

void TFrameBodyWriter::BigEndian(uint64_t value, size_t count) {
  // Writes the low count bytes, most significant first: 258 with count 2 gives 01 02.
  for (size_t i = count; i-- > 0;) Byte(static_cast<uint8_t>(value >> (8 * i)));
}

void TFrameBodyWriter::Text(const std::u16string& text, uint8_t encoding) {
  switch (encoding) {
    case TE_UTF8: fBody += platform::U16ToUtf8(text); return;
    case TE_UTF16:
      // Each call writes its own FF FE mark, then each code unit with its low byte first.
      Byte(0xFF), Byte(0xFE);
      for (char16_t c : text) Byte(static_cast<uint8_t>(c)), Byte(static_cast<uint8_t>(c >> 8));
      return;
    case TE_UTF16BE:
      for (char16_t c : text) Byte(static_cast<uint8_t>(c >> 8)), Byte(static_cast<uint8_t>(c));
      return;
    default:
      // Only the low byte of each code unit is kept, so the text must fit ISO-8859-1.
      for (char16_t c : text) Byte(static_cast<uint8_t>(c));
  }
}

void TFrameBodyWriter::Terminator(uint8_t encoding) {
  Byte(0);
  if (encoding == TE_UTF16 || encoding == TE_UTF16BE) Byte(0);
}

void TFrameBodyWriter::TextTerminated(const std::u16string& text, uint8_t encoding) {
  Text(text, encoding);
  Terminator(encoding);
}

void TFrameBodyWriter::TextValues(const std::vector<std::u16string>& values, uint8_t encoding) {
  for (size_t i = 0; i < values.size(); ++i) {
    // No terminator follows the last value, and an empty list writes nothing.
    if (i > 0) Terminator(encoding);
    Text(values[i], encoding);
  }
}

uint8_t UsableEncoding(uint8_t wanted, uint8_t version, const std::vector<std::u16string>& texts) {
  const bool latin1 = std::all_of(texts.begin(), texts.end(), FitsLatin1);
  const bool known = wanted == TE_Latin1 || wanted == TE_UTF16 || (version >= 4 && wanted <= TE_UTF8);
  // Version 3 asking for UTF-8 is not known, so Latin-1 texts get 0 and others get 1.
  if (known && (wanted != TE_Latin1 || latin1)) return wanted;
  if (latin1) return TE_Latin1;
  return version >= 4 ? TE_UTF8 : TE_UTF16;
}

}  // namespace tagwerk
