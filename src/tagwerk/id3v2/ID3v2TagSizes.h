// The sizes of an ID3v2 tag, learnt without building its frames: where the
// tag ends, how much of its body is padding, its version and header flags,
// and how many frames a full read keeps. Every value and result is the one
// TID3v2Tag::ReadFromStream gives for the same bytes, in every outcome, but
// the memory used stays the same whatever the tag holds.
//
// Thread safety: an object belongs to one thread at a time; several
// threads may share one only while every one of them just reads it through
// its const members. Different objects may be used on different threads at
// once, each on its own file or stream; the library keeps no state between
// them but the error box (support/ErrorBox.h).
#pragma once

#include <cstdint>
#include <string>

#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/support/MP3Error.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

class TID3v2TagSizes {
 public:
  TID3v2TagSizes() = default;

  // Resets everything to what a tag holds after Clear.
  void Clear();

  // Reads the tag at byte 0 of the stream, whatever its position. Like the
  // full read, a body stored plainly that the stream cuts short raises
  // EReadError, with Exists() and Size() set.
  TMP3Error ReadFromStream(TStream& stream);
  // MP3ERR_NoFile for a missing file (nothing is reset then), MP3ERR_FOpenR
  // when the file cannot be opened or read.
  TMP3Error ReadFromFile(const std::u16string& filename);

  bool Exists() const { return fHeader.Exists; }
  // Header, declared size and a footer if present.
  uint32_t Size() const { return fHeader.TagSize; }
  uint32_t PaddingSize() const { return fPaddingSize; }
  bool UsePadding() const { return fUsePadding; }
  TID3Version Version() const { return fHeader.Version; }
  bool FlgUnsynch() const { return fHeader.FlgUnsynch; }
  bool FlgCompression() const { return fHeader.FlgCompression; }
  bool FlgExtended() const { return fHeader.FlgExtended; }
  bool FlgExperimental() const { return fHeader.FlgExperimental; }
  bool FlgFooterPresent() const { return fHeader.FlgFooterPresent; }
  bool FlgUnknown() const { return fHeader.FlgUnknown; }
  // Frames the full read would keep.
  size_t FrameCount() const { return fFrameCount; }
  // The message of a failure shown in the error box (ID3ERR_Unclassified)
  // by the last read; empty otherwise.
  const std::u16string& FailureReason() const { return fReason; }

 private:
  class TBodyReader;

  TMP3Error ReadHeader(TStream& stream);
  TMP3Error WalkFrames(TBodyReader& body);
  void WalkFrameList(TBodyReader& body);
  void SkipFrame(TBodyReader& body);

  TID3v2HeaderFields fHeader;
  uint32_t fPaddingSize = 0;
  bool fUsePadding = true;
  size_t fFrameCount = 0;
  std::u16string fReason;
};

}  // namespace tagwerk
