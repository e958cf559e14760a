#include "tagwerk/audio/AudioLayout.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/trailing/TrailingTags.h"

namespace tagwerk {

namespace {

// The first frame is looked for this far behind the ID3v2 tag: a file
// whose audio does not start there counts as one without frames, so that
// no file is scanned to its end.
constexpr int64_t kFirstFrameSearch = 64 * 1024;
constexpr int64_t kHeaderSize = kMpegHeaderSize;
constexpr int64_t kID3v1Size = 128;

bool FollowsAsFrame(const TMpegFrameHeaderInfo& first, const uint8_t* bytes) {
  const TMpegFrameHeaderInfo next = ParseMpegHeader(bytes);
  return next.valid && SameMpegFormat(first, next);
}

int64_t ID3v2SizeOf(TStream& stream) {
  // Sizes only: frames are never built, so a tag of millions of them costs
  // no memory.
  TID3v2TagSizes v2;
  try {
    v2.ReadFromStream(stream);
  } catch (const EReadError&) {
    // A body the file cuts short: the size the header claims still counts.
  }
  return v2.Exists() ? v2.Size() : 0;
}

void FindFirstFrame(TStream& stream, TAudioLayout& layout) {
  const int64_t regionLength = layout.audioEnd - layout.audioStart;
  if (regionLength < kHeaderSize) return;
  const int64_t reach = std::min(regionLength, kFirstFrameSearch + kLongestMpegFrame + kHeaderSize);
  std::vector<uint8_t> window(static_cast<size_t>(reach));
  stream.SetPosition(layout.audioStart);
  const int64_t got = std::max<int64_t>(0, stream.Read(window.data(), reach));
  for (int64_t p = 0; p + kHeaderSize <= got && p < kFirstFrameSearch; ++p) {
    if (window[p] != 0xFF) continue;
    const TMpegFrameHeaderInfo h = ParseMpegHeader(&window[p]);
    if (!h.valid || p + h.frameLength > got) continue;
    const TVbrSummary summary = ParseVbrSummary(h, &window[p], static_cast<size_t>(h.frameLength));
    const int64_t next = p + h.frameLength;
    const bool lastInRegion = next == regionLength;
    const bool nextInWindow = next + kHeaderSize <= got;
    if (!summary.Found() && !lastInRegion && !(nextInWindow && FollowsAsFrame(h, &window[next])))
      continue;
    layout.hasFrame = true;
    layout.firstFrame = layout.audioStart + p;
    std::copy_n(&window[p], 4, layout.headerBytes.begin());
    layout.header = h;
    layout.summary = summary;
    if (summary.Found() && nextInWindow) layout.nextHeader = ParseMpegHeader(&window[next]);
    return;
  }
}

}  // namespace

bool TAudioLayout::SummaryCountsHold() const {
  if (!HasSummary() || summary.kind == TSummaryKind::Vbri) return false;
  return summary.hasFrames && summary.hasBytes && summary.frames > 0 &&
         static_cast<int64_t>(summary.bytes) == audioEnd - firstFrame;
}

bool TAudioLayout::MusicCrcHolds() const {
  return SummaryCountsHold() && summary.hasLame &&
         static_cast<int64_t>(summary.musicLength) == audioEnd - firstFrame;
}

TAudioLayout ReadAudioLayout(TStream& stream) {
  TID3v1Tag v1;
  v1.ReadFromStream(stream);
  const int64_t id3v1Size = v1.Exists() ? kID3v1Size : 0;
  return LocateAudio(stream, ID3v2SizeOf(stream), id3v1Size);
}

TAudioLayout LocateAudio(TStream& stream, int64_t id3v2Size, int64_t id3v1Size) {
  TAudioLayout layout;
  layout.fileSize = stream.Size();
  layout.id3v2Size = id3v2Size;
  layout.id3v1Size = id3v1Size;
  // A tag that claims more than the file holds ends at the file's end: the
  // join never writes behind a hole.
  layout.audioStart = std::min<int64_t>(id3v2Size, layout.fileSize);
  const int64_t beforeV1 = layout.TagsEnd();
  layout.audioEnd = layout.audioStart <= beforeV1
                        ? TrailingTagsStart(stream, layout.audioStart, beforeV1)
                        : beforeV1;
  FindFirstFrame(stream, layout);
  return layout;
}

}  // namespace tagwerk
