/*
 * Assembles MPEG audio frames and tag bytes for tests from a FrameHeader of bit fields: a frame is
 * the packed header followed by zeros, and the other helpers repeat, seed or overwrite parts of
 * such frames with Xing, VBRI or ID3 data.
 */
#include "test_util/MpegFrames.h"

namespace test_util {

namespace {

std::string BigEndianBytes(uint32_t value) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return b;
}

std::string Syncsafe(uint32_t value) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((value >> (21 - 7 * i)) & 0x7F);
  return b;
}

}  // namespace

std::string FrameHeader::Bytes() const {
  std::string b(4, '\0');
  b[0] = static_cast<char>(0xFF);
  // 0xFF plus the top three bits here form the sync; the protection bit is set when there is no
  // CRC. Fields are shifted without masking, so each must fit its bit width.
  b[1] = static_cast<char>(0xE0 | (versionBits << 3) | (layerBits << 1) | (crc ? 0 : 1));
  b[2] = static_cast<char>((bitrateIndex << 4) | (samplerateIndex << 2) | (padding ? 2 : 0));
  b[3] = static_cast<char>((channelMode << 6) | (extension << 4) | (copyright ? 8 : 0) |
                           (original ? 4 : 0) | emphasis);
  return b;
}

FrameHeader Cbr128() { return FrameHeader{}; }

std::string MpegFrame(const FrameHeader& header, size_t length) {
  std::string frame = header.Bytes();
  // Pads with zeros to length; a length under 4 would cut the header.
  frame.resize(length, '\0');
  return frame;
}

std::string MpegFrames(const FrameHeader& header, size_t length, int count) {
  const std::string frame = MpegFrame(header, length);
  std::string out;
  out.reserve(length * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

std::string Cbr128Stream(const std::string& prefix, size_t totalSize) {
  const std::string frame = MpegFrame(Cbr128(), kCbr128Length);
  std::string out = prefix;
  out.reserve(totalSize);
  while (out.size() < totalSize) out += frame;
  out.resize(totalSize);
  return out;
}

std::string CbrFrames(int count, char seed) {
  std::string frames = MpegFrames(Cbr128(), kCbr128Length, count);
  for (size_t i = 0; i < frames.size(); ++i)
    if (i % kCbr128Length >= 4) frames[i] = seed;
  return frames;
}

std::string WithXing(std::string frame, size_t offset, const std::string& tag,
                     std::optional<uint32_t> frameCount) {
  // The flags word is 1 when a count is given and 0 otherwise, with the count slot then 0.
  std::string summary = tag + BigEndianBytes(frameCount ? 1 : 0) + BigEndianBytes(frameCount.value_or(0));
  frame.replace(offset, summary.size(), summary);
  return frame;
}

std::string SummaryFrame(const FrameHeader& header, size_t length, const std::string& tag,
                         uint32_t frames, uint32_t bytes, size_t offset) {
  std::string frame = MpegFrame(header, length);
  const std::string summary = tag + BigEndianBytes(3) + BigEndianBytes(frames) + BigEndianBytes(bytes);
  frame.replace(offset, summary.size(), summary);
  return frame;
}

std::string WithVbri(std::string frame, uint32_t frameCount) {
  // These are the offsets where the reference reader looks for the VBRI tag and its frame count.
  frame.replace(36, 4, "VBRI");
  frame.replace(50, 4, BigEndianBytes(frameCount));
  return frame;
}

std::string ID3v2Tag(const std::string& body, uint32_t declaredSize) {
  // The declared size is taken as given, so it may disagree with the body.
  return std::string("ID3\x03\x00\x00", 6) + Syncsafe(declaredSize) + body;
}

std::string ID3v2TitleTag(const std::string& title, size_t padding) {
  // Frame: id, size (4 bytes, big-endian), flags (2), encoding byte, text.
  const std::string content = std::string(1, '\0') + title;
  std::string body = "TIT2" + BigEndianBytes(static_cast<uint32_t>(content.size())) +
                     std::string(2, '\0') + content;
  body.append(padding, '\0');
  return ID3v2Tag(body, static_cast<uint32_t>(body.size()));
}

std::string ID3v1Tag(const std::string& title) {
  std::string record = "TAG" + title;
  // A title over 124 bytes is cut; the rest is zero-filled up to the last byte.
  record.resize(127, '\0');
  record.push_back(static_cast<char>(255));  // no genre
  return record;
}

}  // namespace test_util
