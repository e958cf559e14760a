#include "tonleim/JoinAudio.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/trailing/TrailingTags.h"

using namespace tagwerk;

namespace {

// The first frame is looked for this far behind the ID3v2 tag: a file
// whose audio does not start there is copied like one without frames,
// so that no file is scanned to its end.
constexpr int64_t kFirstFrameSearch = 64 * 1024;
// Longest MPEG audio frame (layer II, 384 kbit/s, 32 kHz, padded) and the
// next header behind it.
constexpr int64_t kLongestFrame = 1729;
constexpr int64_t kHeaderSize = 4;

bool FollowsAsFrame(const TMpegFrameHeaderInfo& first, const uint8_t* bytes) {
  const TMpegFrameHeaderInfo next = ParseMpegHeader(bytes);
  return next.valid && SameMpegFormat(first, next);
}

}  // namespace

TTagSizes ReadTagSizes(TStream& stream) {
  TTagSizes sizes;
  TID3v1Tag v1;
  v1.ReadFromStream(stream);
  sizes.id3v1 = v1.Exists() ? 128 : 0;
  // Sizes only: frames are never built, so a tag of millions of them costs
  // no memory.
  TID3v2TagSizes v2;
  try {
    v2.ReadFromStream(stream);
  } catch (const std::exception&) {
    // A body the file cuts short: the size the header claims still counts.
  }
  sizes.id3v2 = v2.Exists() ? v2.Size() : 0;
  return sizes;
}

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
  TAudioLayout layout;
  layout.fileSize = stream.Size();
  layout.tags = ReadTagSizes(stream);
  // A tag that claims more than the file holds ends at the file's end: the
  // join never writes behind a hole.
  layout.audioStart = std::min<int64_t>(layout.tags.id3v2, layout.fileSize);
  const int64_t beforeV1 = layout.fileSize - layout.tags.id3v1;
  layout.audioEnd = layout.audioStart <= beforeV1
                        ? TrailingTagsStart(stream, layout.audioStart, beforeV1)
                        : beforeV1;
  if (layout.audioEnd - layout.audioStart < kHeaderSize) return layout;

  const int64_t reach =
      std::min(layout.audioEnd - layout.audioStart, kFirstFrameSearch + kLongestFrame + kHeaderSize);
  std::vector<uint8_t> window(static_cast<size_t>(reach));
  stream.SetPosition(layout.audioStart);
  const int64_t got = std::max<int64_t>(0, stream.Read(window.data(), reach));
  const int64_t regionLength = layout.audioEnd - layout.audioStart;
  for (int64_t p = 0; p + kHeaderSize <= got && p < kFirstFrameSearch; ++p) {
    if (window[p] != 0xFF) continue;
    const TMpegFrameHeaderInfo h = ParseMpegHeader(&window[p]);
    if (!h.valid || p + h.frameLength > got) continue;
    const TVbrSummary summary = ParseVbrSummary(h, &window[p], h.frameLength);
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
    break;
  }
  return layout;
}
