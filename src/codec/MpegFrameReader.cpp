/*
 * Scans a byte range for MPEG audio frames: Fill keeps a window of the range in the fixed buffer,
 * and Next either hands out the whole frame at the cursor or steps one byte on and counts it as
 * skipped. A handed-out frame points into the buffer, so the compaction of the next Fill moves it
 * away.
 */
#include "codec/MpegFrameReader.h"

#include <algorithm>
#include <cstring>

namespace codec {
namespace {
constexpr size_t kBufferSize = 256 * 1024;
}

TMpegFrameReader::TMpegFrameReader(tagwerk::TStream& stream, int64_t start, int64_t end)
    : stream_(stream), readPosition_(start), end_(std::max(start, end)), buffer_(kBufferSize) {}

void TMpegFrameReader::Fill(int64_t wanted) {
  if (Available() >= wanted || readPosition_ >= end_) return;
  std::memmove(buffer_.data(), buffer_.data() + cursor_, filled_ - cursor_);
  filled_ -= cursor_;
  cursor_ = 0;
  const int64_t room = static_cast<int64_t>(buffer_.size() - filled_);
  const int64_t count = std::min(room, end_ - readPosition_);
  stream_.SetPosition(readPosition_);
  const int64_t got = stream_.Read(buffer_.data() + filled_, count);
  // A short or failed read shrinks the range, so later calls stop reading at once.
  if (got <= 0) {
    end_ = readPosition_;  // the file holds less than its layout said
    return;
  }
  filled_ += static_cast<size_t>(got);
  readPosition_ += got;
}

bool TMpegFrameReader::Next(TMpegFrame& frame) {
  for (;;) {
    Fill(tagwerk::kLongestMpegFrame + tagwerk::kMpegHeaderSize);
    if (Available() < tagwerk::kMpegHeaderSize) {
      skipped_ += Available();
      cursor_ = filled_;
      return false;
    }
    const uint8_t* at = buffer_.data() + cursor_;
    if (tagwerk::LooksLikeMpegSync(at)) {
      const tagwerk::TMpegFrameHeaderInfo header = tagwerk::ParseMpegHeader(at);
      if (header.valid) {
        // Fill asked for a longest frame plus a header, so a shortfall here means the range ends
        // inside this frame.
        if (header.frameLength > Available()) {
          truncated_ = true;
          cursor_ = filled_;
          return false;
        }
        // readPosition_ lies just past the buffered bytes, so subtracting the unread ones gives
        // the stream offset of the cursor.
        frame.position = readPosition_ - Available();
        frame.header = header;
        frame.bytes = buffer_.data() + cursor_;
        frame.size = header.frameLength;
        cursor_ += static_cast<size_t>(header.frameLength);
        ++frames_;
        return true;
      }
      // Index 0 names no bit rate: the frame's length is not in its header.
      if (frames_ == 0 && (at[2] >> 4) == 0 && header.layer != 0 && header.samplerate != 0)
        freeFormat_ = true;
    }
    ++cursor_;
    ++skipped_;
  }
}

}  // namespace codec
