// Where the audio of an MP3 file lies between its tags: the one answer the
// facade (TMP3File::Layout) and the joining tool both use.
//
// Layout of a file, offsets from its first byte:
//   0 .. id3v2Size            ID3v2 tag (a header may claim more than the file holds)
//   audioStart .. audioEnd    the audio, a summary frame at its start included
//   audioEnd .. TagsEnd()     APE and Lyrics3 blocks, none or several
//   TagsEnd() .. fileSize     the ID3v1 tag (128 bytes), or nothing
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <array>
#include <cstdint>

#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/mpeg/VbrSummary.h"

namespace tagwerk {

struct TAudioLayout {
  int64_t fileSize = 0;
  int64_t id3v2Size = 0;   // bytes at the start, 0 without a tag
  int64_t id3v1Size = 0;   // 128 or 0
  int64_t audioStart = 0;  // behind the ID3v2 tag (may lie beyond the end)
  int64_t audioEnd = 0;    // in front of APE/Lyrics3 blocks and the ID3v1 tag

  // The first audio frame, searched for near the audio's start only: a
  // valid header followed by one of the same format, or by the audio's
  // end, or carrying a summary.
  bool hasFrame = false;
  int64_t firstFrame = 0;
  std::array<uint8_t, 4> headerBytes{};
  TMpegFrameHeaderInfo header;
  // The frame behind a summary frame, when it was in reach.
  TMpegFrameHeaderInfo nextHeader;
  TVbrSummary summary;  // found when the first frame is a summary frame

  // Where the trailing APE/Lyrics3 blocks end and the ID3v1 tag begins.
  int64_t TagsEnd() const { return fileSize - id3v1Size; }
  int64_t TrailingTagsSize() const { return audioEnd < TagsEnd() ? TagsEnd() - audioEnd : 0; }
  bool HasSummary() const { return hasFrame && summary.Found(); }
  int64_t SummaryEnd() const { return firstFrame + header.frameLength; }
  // The audio frames without a summary frame: where they begin and how
  // many bytes they take (negative when the tags claim more than the
  // file holds).
  int64_t CopyStart() const { return HasSummary() ? SummaryEnd() : audioStart; }
  int64_t CopyBytes() const { return audioEnd - CopyStart(); }
  // The summary's frame and byte counts describe exactly this audio.
  bool SummaryCountsHold() const;
  // Its LAME extension's music CRC covers exactly this audio.
  bool MusicCrcHolds() const;
};

// Reads the tag sizes, the trailing tag blocks and the first frame of an
// open stream; the ID3v2 tag's frames are not built, so a tag of any size
// costs little memory. Exceptions of the stream pass.
TAudioLayout ReadAudioLayout(TStream& stream);

// The same for tag sizes that are already known.
TAudioLayout LocateAudio(TStream& stream, int64_t id3v2Size, int64_t id3v1Size);

}  // namespace tagwerk
