/*
 * Walks a frame body with a position that only moves forward and is clamped to the body's end.
 * Fixed-size reads fail with nullopt and leave the position alone. Terminated reads stop at a
 * terminator or at the end of the body and step past it. DecodeUtf16 records the byte order of
 * each marked value in fLittleEndian, so later values without a mark keep that order.
 */
#include "tagwerk/id3v2/FrameBodyReader.h"

#include <algorithm>

#include "tagwerk/platform/Text.h"

namespace tagwerk {

namespace {

bool Wide(uint8_t encoding) { return encoding == TE_UTF16 || encoding == TE_UTF16BE; }

// Each byte becomes the code unit of the same value, since ISO-8859-1 matches the first 256 code
// points.
std::u16string Latin1(std::span<const uint8_t> raw) { return std::u16string(raw.begin(), raw.end()); }

}  // namespace

std::optional<uint8_t> TFrameBodyReader::Byte() {
  if (AtEnd()) return std::nullopt;
  return fBody[fPosition++];
}

std::optional<std::string> TFrameBodyReader::Bytes(size_t count) {
  if (Remaining() < count) return std::nullopt;
  std::string bytes(fBody.begin() + static_cast<ptrdiff_t>(fPosition),
                    fBody.begin() + static_cast<ptrdiff_t>(fPosition + count));
  fPosition += count;
  return bytes;
}

// Bytes cannot fail when asked for exactly what remains.
std::string TFrameBodyReader::Rest() { return *Bytes(Remaining()); }

std::optional<uint64_t> TFrameBodyReader::BigEndian(size_t count) {
  if (count > 8 || Remaining() < count) return std::nullopt;
  uint64_t value = 0;
  // Most significant byte first: 01 02 gives 0x0102, which is 258.
  for (size_t i = 0; i < count; ++i) value = value << 8 | fBody[fPosition++];
  return value;
}

size_t TFrameBodyReader::TerminatorAt(bool wide) const {
  if (!wide) {
    const auto zero = std::find(fBody.begin() + static_cast<ptrdiff_t>(fPosition), fBody.end(), 0);
    return static_cast<size_t>(zero - fBody.begin());
  }
  // Wide terminators count only on two-byte steps from the position: 41 00 00 42 holds no
  // terminator, so the body's size is returned.
  for (size_t i = fPosition; i + 1 < fBody.size(); i += 2)
    if (fBody[i] == 0 && fBody[i + 1] == 0) return i;
  return fBody.size();
}

std::string TFrameBodyReader::Latin1Terminated() {
  const size_t end = TerminatorAt(false);
  std::string bytes(fBody.begin() + static_cast<ptrdiff_t>(fPosition),
                    fBody.begin() + static_cast<ptrdiff_t>(end));
  fPosition = std::min(fBody.size(), end + 1);
  return bytes;
}

std::u16string TFrameBodyReader::TextTerminated(uint8_t encoding) {
  const bool wide = Wide(encoding);
  const size_t end = TerminatorAt(wide);
  const auto raw = fBody.subspan(fPosition, end - fPosition);
  // Without a terminator, end equals the body's size, and the clamp stops the position there.
  fPosition = std::min(fBody.size(), end + (wide ? 2 : 1));
  switch (encoding) {
    case TE_UTF8: return platform::Utf8ToU16(std::string(raw.begin(), raw.end()));
    case TE_UTF16: return DecodeUtf16(raw, true);
    case TE_UTF16BE: return DecodeUtf16(raw, false);
    // Encoding 0 and any unknown value are read as ISO-8859-1.
    default: return Latin1(raw);
  }
}

std::vector<std::u16string> TFrameBodyReader::TextValues(uint8_t encoding) {
  std::vector<std::u16string> values;
  while (!AtEnd()) values.push_back(TextTerminated(encoding));
  while (values.size() > 1 && values.back().empty()) values.pop_back();
  if (values.empty()) values.emplace_back();
  return values;
}

std::u16string TFrameBodyReader::DecodeUtf16(std::span<const uint8_t> raw, bool withMark) {
  size_t start = 0;
  if (withMark && raw.size() >= 2) {
    if (raw[0] == 0xFF && raw[1] == 0xFE) fLittleEndian = true, start = 2;
    else if (raw[0] == 0xFE && raw[1] == 0xFF) fLittleEndian = false, start = 2;
  }
  const bool little = withMark && fLittleEndian;
  std::u16string text;
  text.reserve(raw.size() / 2);
  // The condition i + 1 < size drops a final odd byte; encoding 2, passed with withMark false, is
  // always read big endian.
  for (size_t i = start; i + 1 < raw.size(); i += 2) {
    const uint8_t low = raw[i + (little ? 0 : 1)];
    const uint8_t high = raw[i + (little ? 1 : 0)];
    text.push_back(static_cast<char16_t>(high << 8 | low));
  }
  return text;
}

}  // namespace tagwerk
