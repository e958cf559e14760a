// Builders for MPEG audio frames and the summaries inside a first frame, so
// that a test shows the header fields and sizes that matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace test_util {

struct FrameHeader {
  int versionBits = 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
  int layerBits = 1;    // 1 layer III, 2 layer II, 3 layer I, 0 reserved
  bool crc = false;     // protection bit 0
  int bitrateIndex = 9;
  int samplerateIndex = 0;
  bool padding = false;
  int channelMode = 0;
  int extension = 0;
  bool copyright = false;
  bool original = false;
  int emphasis = 0;

  std::string Bytes() const;
};

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes a frame.
inline constexpr size_t kCbr128Length = 417;
FrameHeader Cbr128();

// The header followed by zero bytes up to `length`.
std::string MpegFrame(const FrameHeader& header, size_t length);
std::string MpegFrames(const FrameHeader& header, size_t length, int count);
// `prefix`, then 128 kbit/s frames until the whole is `totalSize` bytes.
std::string Cbr128Stream(const std::string& prefix, size_t totalSize);
// `count` 128 kbit/s frames whose bodies are all `seed`, so that audio from
// different files can be told apart byte for byte.
std::string CbrFrames(int count, char seed);

// Puts a "Xing"/"Info" summary at `offset` of the frame; the frame count
// flag is set only when a count is given.
std::string WithXing(std::string frame, size_t offset, const std::string& tag,
                     std::optional<uint32_t> frameCount);
// A first frame holding a "Xing"/"Info" summary at `offset` with frame and
// byte counts (flags 1 and 2), as encoders write it.
std::string SummaryFrame(const FrameHeader& header, size_t length, const std::string& tag,
                         uint32_t frames, uint32_t bytes, size_t offset = 36);
// Puts a "VBRI" summary (offset 36, count at 50) into the frame.
std::string WithVbri(std::string frame, uint32_t frameCount);

// An ID3v2.3 tag: 10-byte header declaring `declaredSize`, then `body`.
std::string ID3v2Tag(const std::string& body, uint32_t declaredSize);
// An ID3v2.3 tag whose body is one TIT2 frame and `padding` zero bytes.
std::string ID3v2TitleTag(const std::string& title, size_t padding);
// A 128-byte ID3v1 record with the title.
std::string ID3v1Tag(const std::string& title);

}  // namespace test_util
