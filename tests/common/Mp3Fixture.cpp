/*
 * Produces byte strings for MP3 tests: runs of equal-length frames with a fixed header, a minimal
 * ID3v2 tag holding one title frame, and a 128-byte ID3v1 record.
 */
#include "test_util/Mp3Fixture.h"

#include <stdexcept>

namespace test_util {

std::string CbrFrames(int count, uint8_t seed) {
  std::string frames;
  frames.reserve(static_cast<size_t>(count) * kCbrFrameLength);
  for (int i = 0; i < count; ++i) {
    std::string frame(kCbrFrameLength, static_cast<char>(seed));
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x00';
    frame[4] = static_cast<char>(i & 0x7F);  // tells frames apart in dumps
    frames += frame;
  }
  return frames;
}

std::string Id3v2Header(uint32_t declaredBodySize, uint8_t major, uint8_t flags) {
  std::string header = "ID3";
  header += static_cast<char>(major);
  header += '\0';
  header += static_cast<char>(flags);
  // The size goes out syncsafe, seven bits per byte.
  header += static_cast<char>((declaredBodySize >> 21) & 0x7F);
  header += static_cast<char>((declaredBodySize >> 14) & 0x7F);
  header += static_cast<char>((declaredBodySize >> 7) & 0x7F);
  header += static_cast<char>(declaredBodySize & 0x7F);
  return header;
}

std::string Id3v2Tag(uint32_t totalSize, const std::string& title) {
  // TIT2 frame: 10-byte header, encoding byte, text.
  std::string frame = "TIT2";
  // The frame's size counts the encoding byte plus the title, in plain big-endian bytes.
  const uint32_t bodySize = static_cast<uint32_t>(title.size() + 1);
  frame += static_cast<char>(bodySize >> 24);
  frame += static_cast<char>(bodySize >> 16);
  frame += static_cast<char>(bodySize >> 8);
  frame += static_cast<char>(bodySize);
  frame += std::string(2, '\0');
  frame += '\0';
  frame += title;
  // totalSize includes the 10-byte header: a two-byte title needs at least 23, and anything beyond
  // the frame is zero padding.
  if (totalSize < 10 + frame.size()) throw std::invalid_argument("tag too small for its frame");
  std::string tag = Id3v2Header(totalSize - 10) + frame;
  tag.resize(totalSize, '\0');
  return tag;
}

std::string Id3v1Tag(const std::string& title) {
  std::string record(128, '\0');
  record.replace(0, 3, "TAG");
  // Titles are cut to 30 bytes; the rest of the record stays zero.
  record.replace(3, std::min<size_t>(title.size(), 30), title.substr(0, 30));
  record[127] = '\x0C';
  return record;
}

}  // namespace test_util
