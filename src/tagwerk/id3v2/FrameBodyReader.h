// A cursor over a frame's body that never reads past its end: every field
// of a frame view is taken through it, so a short or damaged body gives a
// failed read instead of bytes from outside the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tagwerk {

// The text encodings of ID3v2 (the first byte of every text-bearing body):
//   0  ISO-8859-1, terminated by one zero byte
//   1  UTF-16 with byte order mark, terminated by two zero bytes
//   2  UTF-16 big endian without mark (ID3v2.4 only), two zero bytes
//   3  UTF-8 (ID3v2.4 only), one zero byte
enum TTextEncoding : uint8_t { TE_Latin1 = 0, TE_UTF16 = 1, TE_UTF16BE = 2, TE_UTF8 = 3 };

class TFrameBodyReader {
 public:
  explicit TFrameBodyReader(std::span<const uint8_t> body) : fBody(body) {}

  bool AtEnd() const { return fPosition >= fBody.size(); }
  size_t Remaining() const { return fBody.size() - fPosition; }

  std::optional<uint8_t> Byte();
  // count bytes, or nothing when the body holds fewer.
  std::optional<std::string> Bytes(size_t count);
  // Everything up to the end of the body.
  std::string Rest();
  // An unsigned big-endian number of count bytes (at most 8).
  std::optional<uint64_t> BigEndian(size_t count);
  // 8-bit bytes up to a zero byte, which is passed over; the end of the
  // body ends them too.
  std::string Latin1Terminated();
  // A text in the encoding up to its terminator (or the end of the body).
  std::u16string TextTerminated(uint8_t encoding);
  // Every text up to the end of the body; the empty values that trailing
  // terminators make are dropped (one value at least).
  std::vector<std::u16string> TextValues(uint8_t encoding);

 private:
  size_t TerminatorAt(bool wide) const;
  std::u16string DecodeUtf16(std::span<const uint8_t> raw, bool withMark);

  std::span<const uint8_t> fBody;
  size_t fPosition = 0;
  // A UTF-16 value without a mark keeps the order of the value before it.
  bool fLittleEndian = true;
};

}  // namespace tagwerk
