// Walks the MPEG audio frames of a byte range of a stream, one whole frame
// at a time, through a bounded buffer: a file of any length costs the same
// memory. Bytes between frames that are no frame are skipped and counted.
#pragma once

#include <cstdint>
#include <vector>

#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace codec {

struct TMpegFrame {
  int64_t position = 0;  // of its first byte in the stream
  tagwerk::TMpegFrameHeaderInfo header;
  uint8_t* bytes = nullptr;  // the whole frame, header included; valid until the next Next()
  int32_t size = 0;
};

class TMpegFrameReader {
 public:
  // Reads [start, end) of `stream`; exceptions of the stream pass.
  TMpegFrameReader(tagwerk::TStream& stream, int64_t start, int64_t end);

  // The next whole frame; false at the end of the range.
  bool Next(TMpegFrame& frame);

  // A frame began but the range ended inside it: the file is cut off.
  bool Truncated() const { return truncated_; }
  // A header that names no bit rate (free format) was met before the first
  // frame: such frames cannot be walked by their headers, and what follows
  // them is no audio to trust.
  bool FreeFormat() const { return freeFormat_; }
  int64_t SkippedBytes() const { return skipped_; }
  int64_t Frames() const { return frames_; }

 private:
  // Keeps at least `wanted` bytes ahead of the cursor where the range has them.
  void Fill(int64_t wanted);
  int64_t Available() const { return static_cast<int64_t>(filled_ - cursor_); }

  tagwerk::TStream& stream_;
  int64_t readPosition_;  // of the next byte to read from the stream
  int64_t end_;
  std::vector<uint8_t> buffer_;
  size_t cursor_ = 0;
  size_t filled_ = 0;
  bool truncated_ = false;
  bool freeFormat_ = false;
  int64_t skipped_ = 0;
  int64_t frames_ = 0;
};

}  // namespace codec
