// The audio of a join as pieces in the output's order, each knowing its
// frames, its bytes and where its frames begin, so that one summary frame
// can describe them all: counted while the bytes stream past, or taken
// from the piece's own summary frame when that one holds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/mpeg/VbrSummary.h"

struct TAudioSegment {
  int64_t bytes = 0;
  int64_t frames = 0;
  bool uniformBitrate = true;  // every frame one bit rate (true without frames)
  int32_t bitrate = 0;

  // Where frames begin: every stride-th frame's offset when counted, or
  // the segment's own seek table, or evenly spread.
  std::vector<int64_t> offsets;
  int64_t stride = 1;
  bool fromToc = false;
  std::array<uint8_t, tagwerk::kSeekTableSize> toc{};
  int64_t tocBytes = 0;     // the bytes the table is scaled to
  int64_t tocShift = 0;     // table offsets minus this are segment offsets

  bool crcKnown = false;
  uint16_t musicCrc = 0;

  // Byte offset inside the segment of frame k (0 <= k < frames).
  int64_t FrameOffset(int64_t k) const;
};

// A segment described by a summary frame whose counts hold.
TAudioSegment SegmentFromSummary(const tagwerk::TAudioLayout& layout);

// Counts the frames of one format as their bytes go by, in pieces of any
// size; bytes between frames are skipped until a header of the format
// turns up again. Optionally keeps the CRC of all bytes.
class TFrameCounter {
 public:
  TFrameCounter(const tagwerk::TMpegFrameHeaderInfo& format, TAudioSegment& segment, bool countFrames,
                bool keepCrc);
  void Feed(const uint8_t* data, size_t length);
  // A frame the bytes ended in is not counted.
  void Finish();

 private:
  void TryHeader();
  void RecordFrame(const tagwerk::TMpegFrameHeaderInfo& header, int64_t position);

  tagwerk::TMpegFrameHeaderInfo format_;
  TAudioSegment& segment_;
  bool countFrames_;
  bool keepCrc_;
  int64_t position_ = 0;  // segment offset of the next byte fed
  int64_t skip_ = 0;      // bytes of the current frame still to come
  uint8_t held_[4] = {};
  int heldCount_ = 0;
};

// Seek table of the joined audio: entry i points at the frame that plays
// at i % of the time, as 256ths of totalBytes from the summary frame's
// first byte. Segments follow the summary frame of summaryLength bytes.
std::array<uint8_t, tagwerk::kSeekTableSize> BuildSeekTable(const std::vector<TAudioSegment>& segments,
                                                   int64_t summaryLength, int64_t totalBytes);

// Copies count bytes between open files; with a counter the bytes pass
// through a buffer and are counted, without one the kernel copies.
// Without a destination it only reads. True when all bytes arrived; false
// as well when a held interruption arrived (services::Interrupted()).
bool CopyAudio(tagwerk::TFileStream& from, int64_t fromOffset, tagwerk::TFileStream* to, int64_t toOffset,
               int64_t count, TFrameCounter* counter);
