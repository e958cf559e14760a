// Builders for the bytes of small MP3 files: MPEG audio frames, ID3v2 tags
// and ID3v1 records, so a test shows the parts that matter.
#pragma once

#include <cstdint>
#include <string>

namespace test_util {

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, stereo, no padding: 417 bytes a frame.
inline constexpr int kCbrFrameLength = 417;
// count frames; the body bytes carry seed so that different files differ.
std::string CbrFrames(int count, uint8_t seed = 0x11);

// An ID3v2.3 tag of exactly totalSize bytes (>= 10 + 11 + title length):
// header, one TIT2 frame, zero padding.
std::string Id3v2Tag(uint32_t totalSize, const std::string& title = "Titel");
// An ID3v2 header alone whose size field claims declaredBodySize bytes.
std::string Id3v2Header(uint32_t declaredBodySize, uint8_t major = 3, uint8_t flags = 0);

// A 128-byte ID3v1 record.
std::string Id3v1Tag(const std::string& title = "Titel");

}  // namespace test_util
