// Chapter and table of contents frames from untrusted bytes. Byte 0 picks
// the version (bit 0: 2.3 or 2.4), the rest is the body of a tag the target
// wraps in a header. Every frame's body is read as a chapter and as a table
// of contents (embedded frames must lie inside it, the frame must stay
// unchanged); the tag's chapters are read, set back as a list, and must
// come back the same, also after the tag is written and read again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ChapterContent.h"
#include "tagwerk/id3v2/ID3v2Tag.h"

using namespace tagwerk;

namespace {

constexpr size_t kTagHeaderSize = 10;
// Each frame's chapter content is built and dropped one after the other;
// the lists of chapters and table entries grow with the input: a table of
// 255 empty entries (258 body bytes) holds 255 strings.
constexpr fuzz::TPeakBound kChapterPeak{48, 4 << 20};

void ReadTag(TID3v2Tag& tag, const uint8_t* data, size_t size) {
  std::vector<uint8_t> file{'I', 'D', '3', static_cast<uint8_t>((data[0] & 1) != 0 ? 4 : 3), 0, 0};
  const auto bodySize = static_cast<uint32_t>(size - 1);
  for (int shift : {21, 14, 7, 0}) file.push_back(static_cast<uint8_t>((bodySize >> shift) & 0x7F));
  file.insert(file.end(), data + 1, data + size);
  TMemoryStream stream;
  fuzz::FillStream(stream, file.data(), file.size());
  try {
    tag.ReadFromStream(stream);
  } catch (const EReadError&) {
    // The header's size is the body's, so no body is cut short.
    fuzz::Check(false, "a tag of its stated size reads without a cut");
  }
}

size_t EmbeddedBytes(const TEmbeddedFrames& frames) {
  size_t total = 0;
  for (const auto& frame : frames) total += frame->Header().size() + frame->Data().size();
  return total;
}

void ReadEveryBodyAsChapterFrames(const TID3v2Tag& tag) {
  for (const auto& frame : tag.Frames()) {
    const TBuffer body = frame->Data();
    TChapterContent chapter;
    if (frame->GetChapter(chapter))
      fuzz::Check(chapter.ElementID.size() + 1 + 16 + EmbeddedBytes(chapter.SubFrames) <= body.size(),
                  "a chapter's fields and frames lie inside its body");
    TTableOfContentsContent table;
    if (frame->GetTableOfContents(table)) {
      fuzz::Check(table.ChildElementIDs.size() <= kMaxTableEntries, "at most 255 entries");
      size_t used = table.ElementID.size() + 3 + EmbeddedBytes(table.SubFrames);
      for (const std::string& child : table.ChildElementIDs) used += child.size() + 1;
      fuzz::Check(used <= body.size(), "a table's fields and frames lie inside its body");
    }
    fuzz::Check(frame->Data() == body, "reading chapter content leaves the frame alone");
  }
}

// Titles that 8-bit text keeps: a title with U+0080..U+009F written in the
// ANSI code page comes back as something else.
bool Comparable(const std::u16string& title) {
  return std::none_of(title.begin(), title.end(),
                      [](char16_t c) { return c >= 0x80 && c <= 0x9F; });
}

void CheckSame(const std::vector<TChapter>& expected, const std::vector<TChapter>& got,
               const char* what) {
  fuzz::Check(expected.size() == got.size(), what);
  for (size_t i = 0; i < expected.size(); ++i) {
    fuzz::Check(expected[i].StartTime == got[i].StartTime, what);
    fuzz::Check(expected[i].EndTime == got[i].EndTime, what);
    fuzz::Check(expected[i].StartOffset == got[i].StartOffset, what);
    fuzz::Check(expected[i].EndOffset == got[i].EndOffset, what);
    if (Comparable(expected[i].Title)) fuzz::Check(expected[i].Title == got[i].Title, what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  if (size < 1 || size - 1 > 0x0FFFFFFF - kTagHeaderSize) return 0;
  TID3v2Tag tag;
  ReadTag(tag, data, size);
  ReadEveryBodyAsChapterFrames(tag);

  std::vector<TChapter> chapters;
  {
    const fuzz::TPeakMeter meter;
    chapters = tag.GetChapters();
    fuzz::CheckPeak(meter, size, kChapterPeak, "reading the chapters");
  }
  size_t chapterFrames = 0;
  for (const auto& frame : tag.Frames()) chapterFrames += frame->FrameIDString() == "CHAP" ? 1 : 0;
  fuzz::Check(chapters.size() <= chapterFrames, "no more chapters than chapter frames");

  fuzz::Check(tag.SetChapters(chapters), "versions 2.3 and 2.4 take chapters");
  CheckSame(chapters, tag.GetChapters(), "chapters set come back in their order");

  TMemoryStream written;
  if (tag.WriteToStream(written) != MP3ERR_None) return 0;
  TID3v2Tag reread;
  fuzz::Check(reread.ReadFromStream(written) == MP3ERR_None, "a written tag reads back");
  CheckSame(chapters, reread.GetChapters(), "chapters written come back in their order");
  return 0;
}
