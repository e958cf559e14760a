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

// The bytes behind the ID3v2 tag as far as the search may look, read in
// growing steps: the audio nearly always starts right there, and a large
// read for it would cost more than the rest of reading a file.
class TSearchWindow {
 public:
  TSearchWindow(TStream& stream, int64_t start, int64_t reach)
      : stream_(stream), start_(start), reach_(reach) {}

  // Makes sure the window holds `length` bytes, or all there are.
  void Hold(int64_t length) {
    while (!complete_ && held_ < length) Grow();
  }
  int64_t Held() const { return held_; }
  const uint8_t* At(int64_t offset) const { return bytes_.data() + offset; }

 private:
  static constexpr int64_t kFirstStep = 16 * 1024;

  void Grow() {
    const int64_t target = std::min(reach_, std::max(kFirstStep, held_ * 4));
    bytes_.resize(static_cast<size_t>(target));
    stream_.SetPosition(start_ + held_);
    const int64_t got = std::max<int64_t>(0, stream_.Read(bytes_.data() + held_, target - held_));
    held_ += got;
    complete_ = held_ < target || held_ == reach_;
  }

  TStream& stream_;
  int64_t start_;
  int64_t reach_;
  std::vector<uint8_t> bytes_;
  int64_t held_ = 0;
  bool complete_ = false;
};

void FindFirstFrame(TStream& stream, TAudioLayout& layout) {
  const int64_t regionLength = layout.audioEnd - layout.audioStart;
  if (regionLength < kHeaderSize) return;
  const int64_t reach = std::min(regionLength, kFirstFrameSearch + kLongestMpegFrame + kHeaderSize);
  TSearchWindow window(stream, layout.audioStart, reach);
  // A candidate is judged with its longest possible frame and the next
  // header held (or all bytes there are), so it is judged the same however
  // far the window has been read.
  for (int64_t p = 0; p < kFirstFrameSearch; ++p) {
    window.Hold(p + kLongestMpegFrame + kHeaderSize);
    const int64_t got = window.Held();
    if (p + kHeaderSize > got) return;
    const uint8_t* at = window.At(p);
    if (*at != 0xFF) continue;
    const TMpegFrameHeaderInfo h = ParseMpegHeader(at);
    if (!h.valid || p + h.frameLength > got) continue;
    const TVbrSummary summary = ParseVbrSummary(h, at, static_cast<size_t>(h.frameLength));
    const int64_t next = p + h.frameLength;
    const bool lastInRegion = next == regionLength;
    const bool nextInWindow = next + kHeaderSize <= got;
    if (!summary.Found() && !lastInRegion && !(nextInWindow && FollowsAsFrame(h, window.At(next))))
      continue;
    layout.hasFrame = true;
    layout.firstFrame = layout.audioStart + p;
    std::copy_n(at, 4, layout.headerBytes.begin());
    layout.header = h;
    layout.summary = summary;
    if (summary.Found() && nextInWindow) layout.nextHeader = ParseMpegHeader(window.At(next));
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
