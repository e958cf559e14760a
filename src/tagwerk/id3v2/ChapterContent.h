// The content of the two frames of the ID3v2 chapter addendum, for tags of
// version 2.3 and 2.4: a chapter ("CHAP") marks a stretch of the audio, a
// table of contents ("CTOC") lists chapters and further tables by their
// element IDs. Both carry frames of their own (a chapter's title "TIT2",
// "TIT3", "WXXX", "APIC", ...), held as frames of the same version.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/id3v2/ID3v2Frame.h"

namespace tagwerk {

// A chapter's start or end offset that is not given.
constexpr uint32_t kChapterOffsetUnused = 0xFFFFFFFF;

// A table of contents holds at most this many entries (one count byte).
constexpr size_t kMaxTableEntries = 255;

using TEmbeddedFrames = std::vector<std::unique_ptr<TID3v2Frame>>;

struct TChapterContent {
  std::string ElementID;  // 8-bit (ISO-8859-1), kept byte for byte
  uint32_t StartTime = 0;  // milliseconds from the start of the audio
  uint32_t EndTime = 0;
  uint32_t StartOffset = kChapterOffsetUnused;  // bytes from the start of the file
  uint32_t EndOffset = kChapterOffsetUnused;
  TEmbeddedFrames SubFrames;
};

struct TTableOfContentsContent {
  std::string ElementID;
  bool TopLevel = false;  // the root of all tables; a tag has at most one
  bool Ordered = false;   // the entries are in playing order
  std::vector<std::string> ChildElementIDs;
  TEmbeddedFrames SubFrames;
};

}  // namespace tagwerk
