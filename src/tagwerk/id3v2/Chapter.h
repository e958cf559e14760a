// One chapter of a tag as a player shows it: where it starts and ends and
// its title. The tag's chapter accessors (TID3v2Tag::GetChapters,
// SetChapters) read and write chapters in this form.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <string>

#include "tagwerk/id3v2/ChapterContent.h"

namespace tagwerk {

struct TChapter {
  // 8-bit, kept byte for byte; an empty or repeated one is replaced by a
  // new one ("chp" and a number) when the chapters are set.
  std::string ElementID;
  uint32_t StartTime = 0;  // milliseconds from the start of the audio
  uint32_t EndTime = 0;
  uint32_t StartOffset = kChapterOffsetUnused;  // bytes from the start of the file
  uint32_t EndOffset = kChapterOffsetUnused;
  std::u16string Title;  // the chapter's "TIT2"; empty: none
};

}  // namespace tagwerk
