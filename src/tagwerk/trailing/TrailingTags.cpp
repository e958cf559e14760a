#include "tagwerk/trailing/TrailingTags.h"

#include <cstring>

namespace tagwerk {

namespace {

// APE tag footer (and header, the same layout), 32 bytes, little-endian:
//    0   8   "APETAGEX"
//    8   4   version: 1000 (APEv1, no header) or 2000 (APEv2)
//   12   4   tag size: items and footer, without the header
//   16   4   item count
//   20   4   flags: bit 31 the tag has a header, bit 29 this is the header
//   24   8   reserved
constexpr int64_t kApeFooterSize = 32;
constexpr uint32_t kApeHasHeader = 0x80000000u;

// Lyrics3 v2 block: "LYRICSBEGIN", fields, then a 6-digit size (the block
// without these last 15 bytes) and "LYRICS200".
constexpr int64_t kLyricsTrailerSize = 15;
constexpr int64_t kLyricsSizeDigits = 6;
constexpr char kLyricsBegin[] = "LYRICSBEGIN";
constexpr int64_t kLyricsBeginSize = 11;

// Blocks of one file: a few at most; the bound keeps a crafted file from
// making the search long.
constexpr int kMaxBlocks = 8;

uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool ReadAt(TStream& stream, int64_t position, void* buffer, int64_t count) {
  stream.SetPosition(position);
  return stream.Read(buffer, count) == count;
}

// Start of an APE tag that ends at `end`, or -1.
int64_t ApeTagStart(TStream& stream, int64_t audioStart, int64_t end) {
  if (end - audioStart < kApeFooterSize) return -1;
  uint8_t footer[kApeFooterSize];
  if (!ReadAt(stream, end - kApeFooterSize, footer, kApeFooterSize)) return -1;
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return -1;
  const uint32_t version = Little32(footer + 8);
  if (version != 1000 && version != 2000) return -1;
  const int64_t tagSize = Little32(footer + 12);
  const bool hasHeader = version == 2000 && (Little32(footer + 20) & kApeHasHeader) != 0;
  const int64_t total = tagSize + (hasHeader ? kApeFooterSize : 0);
  if (tagSize < kApeFooterSize || end - audioStart < total) return -1;
  return end - total;
}

// Start of a Lyrics3 v2 block that ends at `end`, or -1.
int64_t Lyrics3Start(TStream& stream, int64_t audioStart, int64_t end) {
  if (end - audioStart < kLyricsTrailerSize + kLyricsBeginSize) return -1;
  char trailer[kLyricsTrailerSize];
  if (!ReadAt(stream, end - kLyricsTrailerSize, trailer, kLyricsTrailerSize)) return -1;
  if (std::memcmp(trailer + kLyricsSizeDigits, "LYRICS200", 9) != 0) return -1;
  int64_t size = 0;
  for (int i = 0; i < kLyricsSizeDigits; ++i) {
    if (trailer[i] < '0' || trailer[i] > '9') return -1;
    size = size * 10 + (trailer[i] - '0');
  }
  if (size < kLyricsBeginSize || end - audioStart - kLyricsTrailerSize < size) return -1;
  const int64_t start = end - kLyricsTrailerSize - size;
  char begin[kLyricsBeginSize];
  if (!ReadAt(stream, start, begin, kLyricsBeginSize)) return -1;
  if (std::memcmp(begin, kLyricsBegin, kLyricsBeginSize) != 0) return -1;
  return start;
}

}  // namespace

int64_t TrailingTagsStart(TStream& stream, int64_t audioStart, int64_t end) {
  for (int i = 0; i < kMaxBlocks; ++i) {
    int64_t start = ApeTagStart(stream, audioStart, end);
    if (start < 0) start = Lyrics3Start(stream, audioStart, end);
    if (start < 0) break;
    end = start;
  }
  return end;
}

}  // namespace tagwerk
