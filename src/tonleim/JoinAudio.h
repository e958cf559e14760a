// What the join needs to know of one MP3 file before it copies: where the
// audio begins and ends between the tags, the first audio frame, and
// whether that frame is a summary frame rather than audio.
#pragma once

#include <array>
#include <cstdint>

#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/VbrSummary.h"

struct TTagSizes {
  int64_t id3v2 = 0;  // bytes at the start, 0 without a tag
  int64_t id3v1 = 0;  // 128 or 0
};

// The file's ID3 tag sizes; nothing else is read.
TTagSizes ReadTagSizes(tagwerk::TStream& stream);

struct TAudioLayout {
  int64_t fileSize = 0;
  TTagSizes tags;
  int64_t audioStart = 0;  // behind the ID3v2 tag (may lie beyond the end)
  int64_t audioEnd = 0;    // in front of APE/Lyrics3 blocks and the ID3v1 tag

  // The first audio frame, searched for near the audio's start only.
  bool hasFrame = false;
  int64_t firstFrame = 0;
  std::array<uint8_t, 4> headerBytes{};
  tagwerk::TMpegFrameHeaderInfo header;
  // The frame behind a summary frame, when it was in reach.
  tagwerk::TMpegFrameHeaderInfo nextHeader;
  tagwerk::TVbrSummary summary;  // found when the first frame is a summary frame

  bool HasSummary() const { return hasFrame && summary.Found(); }
  int64_t SummaryEnd() const { return firstFrame + header.frameLength; }
  // Where the bytes to copy begin: behind a summary frame, else the audio's start.
  int64_t CopyStart() const { return HasSummary() ? SummaryEnd() : audioStart; }
  int64_t CopyBytes() const { return audioEnd - CopyStart(); }
  // The summary's frame and byte counts describe exactly this audio.
  bool SummaryCountsHold() const;
  // Its LAME extension's music CRC covers exactly this audio.
  bool MusicCrcHolds() const;
};

// Reads tags, trailing tag blocks and the first frame of an open file.
// Exceptions of the stream pass.
TAudioLayout ReadAudioLayout(tagwerk::TStream& stream);
