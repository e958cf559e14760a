/*
 * Describes the audio of a join as segments and builds one seek table from them. A segment is
 * filled by SegmentFromSummary when its own summary frame holds, or by a TFrameCounter that
 * CopyAudio feeds as the bytes stream past. The counter's constructor resets the referenced
 * segment; Feed must get that segment's bytes in order from its start, and Finish must come once
 * at the end. BuildSeekTable then places each percent of all frames through FrameOffset.
 */
#include "tonleim/JoinSegments.h"

#include <algorithm>
#include <memory>

#include "tagwerk/platform/FileCopy.h"
#include "tagwerk/platform/Files.h"
#include "services/Interruptions.h"
#include "tonleim/JoinProgress.h"
#include "tagwerk/mpeg/Crc16.h"

using namespace tagwerk;

namespace {

// Offsets kept per segment; past this the table keeps every other one.
constexpr size_t kMaxOffsets = 65536;
constexpr int64_t kCountingBufferSize = 1024 * 1024;
// Pieces of a kernel copy: large enough to cost nothing, small enough that
// an interruption waits for a fraction of a second at most.
constexpr int64_t kKernelCopyChunk = 16 * 1024 * 1024;

}  // namespace

// With a table, k as a percent of frames picks entry i and interpolates toward the next. For
// example, frames 1000 and k 255 give percent 25.5 and i 25; toc[25] 64 and toc[26] 68 give 66/256
// of tocBytes, minus tocShift, clamped into the segment.
int64_t TAudioSegment::FrameOffset(int64_t k) const {
  if (frames <= 0) return 0;
  if (fromToc) {
    const double percent = 100.0 * static_cast<double>(k) / static_cast<double>(frames);
    const int i = std::min(static_cast<int>(percent), 99);
    const double a = toc[i];
    const double b = i < 99 ? toc[i + 1] : 256.0;
    const double at = (a + (b - a) * (percent - i)) * static_cast<double>(tocBytes) / 256.0;
    return std::clamp<int64_t>(static_cast<int64_t>(at) - tocShift, 0, bytes - 1);
  }
  // With no table and no counted offsets, frames are spread evenly: bytes 4000, frames 10 and k 3
  // give 1200.
  if (offsets.empty()) return k * bytes / frames;
  // Counted offsets hold every stride-th frame, so k falls back to the recorded frame at or before
  // it. With stride 2, k 5 gives offsets[2], which is frame 4; a k past the table takes the last
  // entry.
  const size_t index = std::min(static_cast<size_t>(k / stride), offsets.size() - 1);
  return offsets[index];
}

TAudioSegment SegmentFromSummary(const TAudioLayout& layout) {
  TAudioSegment s;
  s.bytes = layout.CopyBytes();
  s.frames = layout.summary.frames;
  if (layout.summary.kind == TSummaryKind::Info) {
    s.uniformBitrate = true;
    // An Info summary means one bit rate, read from nextHeader when it is valid, else from header.
    s.bitrate = layout.nextHeader.valid ? layout.nextHeader.bitrate : layout.header.bitrate;
  } else {
    s.uniformBitrate = false;
  }
  if (layout.summary.hasToc) {
    s.fromToc = true;
    s.toc = layout.summary.toc;
    s.tocBytes = layout.summary.bytes;
    s.tocShift = layout.header.frameLength;
  }
  if (layout.MusicCrcHolds()) {
    s.crcKnown = true;
    s.musicCrc = layout.summary.musicCrc;
  }
  return s;
}

// When counting, the segment's counts and offsets start over, so the counter must exist before the
// first byte of its segment is fed.
TFrameCounter::TFrameCounter(const TMpegFrameHeaderInfo& format, TAudioSegment& segment,
                             bool countFrames, bool keepCrc)
    : format_(format), segment_(segment), countFrames_(countFrames), keepCrc_(keepCrc) {
  if (countFrames_) {
    segment_.frames = 0;
    segment_.uniformBitrate = true;
    segment_.offsets.clear();
    segment_.stride = 1;
  }
  if (keepCrc_) {
    segment_.crcKnown = true;
    segment_.musicCrc = 0;
  }
}

void TFrameCounter::Feed(const uint8_t* data, size_t length) {
  if (keepCrc_) segment_.musicCrc = Crc16Update(segment_.musicCrc, data, length);
  if (!countFrames_) {
    position_ += static_cast<int64_t>(length);
    return;
  }
  size_t i = 0;
  while (i < length) {
    if (skip_ > 0) {
      const int64_t step = std::min<int64_t>(skip_, static_cast<int64_t>(length - i));
      skip_ -= step;
      i += static_cast<size_t>(step);
      position_ += step;
      continue;
    }
    // Header bytes gather in held_ across calls, so a header split between two pieces is still
    // found.
    held_[heldCount_++] = data[i++];
    ++position_;
    if (heldCount_ == 4) TryHeader();
  }
}

void TFrameCounter::TryHeader() {
  const TMpegFrameHeaderInfo h = ParseMpegHeader(held_);
  if (h.valid && SameMpegFormat(format_, h)) {
    RecordFrame(h, position_ - 4);
    skip_ = h.frameLength - 4;
    heldCount_ = 0;
    return;
  }
  // Not a frame here: look one byte further.
  held_[0] = held_[1];
  held_[1] = held_[2];
  held_[2] = held_[3];
  heldCount_ = 3;
}

void TFrameCounter::RecordFrame(const TMpegFrameHeaderInfo& h, int64_t position) {
  if (segment_.frames == 0) {
    segment_.bitrate = h.bitrate;
  } else if (h.bitrate != segment_.bitrate) {
    segment_.uniformBitrate = false;
  }
  if (segment_.frames % segment_.stride == 0) {
    // When full, entries 0, 2, 4 and so on are kept, the table is halved and stride doubles. For
    // example, stride 1 with 65536 entries becomes stride 2 with 32768, and the current frame
    // 65536 still falls on the stride and is added.
    if (segment_.offsets.size() == kMaxOffsets) {
      for (size_t j = 0; j < kMaxOffsets / 2; ++j) segment_.offsets[j] = segment_.offsets[2 * j];
      segment_.offsets.resize(kMaxOffsets / 2);
      segment_.stride *= 2;
    }
    if (segment_.frames % segment_.stride == 0) segment_.offsets.push_back(position);
  }
  ++segment_.frames;
}

void TFrameCounter::Finish() {
  // A leftover skip_ means the bytes stopped inside the last frame. After the decrement, frames is
  // that frame's index, and its offset exists only if it fell on the stride.
  if (!countFrames_ || skip_ == 0 || segment_.frames == 0) return;
  --segment_.frames;
  if (segment_.frames % segment_.stride == 0 && !segment_.offsets.empty())
    segment_.offsets.pop_back();
}

std::array<uint8_t, kSeekTableSize> BuildSeekTable(const std::vector<TAudioSegment>& segments,
                                                   int64_t summaryLength, int64_t totalBytes) {
  std::array<uint8_t, kSeekTableSize> toc{};
  int64_t totalFrames = 0;
  for (const auto& s : segments) totalFrames += s.frames;
  // Frame k at i percent is found by walking the segments and adding each passed segment's bytes
  // to summaryLength. With 2000 frames, i 50 gives k 1000; a first segment of 800 frames and
  // 400000 bytes leaves k 200 in the second.
  for (size_t i = 0; i < kSeekTableSize; ++i) {
    int64_t offset = summaryLength;
    if (totalFrames == 0) {
      offset = totalBytes * static_cast<int64_t>(i) / 100;
    } else {
      int64_t k = static_cast<int64_t>(i) * totalFrames / 100;
      for (const auto& s : segments) {
        if (k < s.frames) {
          offset += s.FrameOffset(k);
          break;
        }
        k -= s.frames;
        offset += s.bytes;
      }
    }
    // The offset is scaled to 256ths of totalBytes and held within a byte: offset 500000 of
    // 1000000 gives 128.
    const int64_t entry = totalBytes > 0 ? offset * 256 / totalBytes : 0;
    toc[i] = static_cast<uint8_t>(std::clamp<int64_t>(entry, 0, 255));
  }
  return toc;
}

bool CopyAudio(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, int64_t count,
               TFrameCounter* counter) {
  if (count <= 0) {
    if (counter) counter->Finish();
    return true;
  }
  if (!counter) {
    if (toFd < 0) return true;  // nothing to count, nothing to write
    // In pieces, so that an interruption is seen between them.
    for (int64_t done = 0; done < count;) {
      // A short copy or an interruption after any piece returns false; the bytes copied so far
      // have already been reported.
      const int64_t chunk = std::min(kKernelCopyChunk, count - done);
      if (platform::CopyFileData(fromFd, fromOffset + done, toFd, toOffset + done, chunk) != chunk)
        return false;
      done += chunk;
      ReportJoinedBytes(chunk);
      if (services::Interrupted()) return false;
    }
    return true;
  }
  const int64_t bufferSize = std::min(count, kCountingBufferSize);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(bufferSize)]);
  for (int64_t done = 0; done < count;) {
    const int64_t chunk = std::min(bufferSize, count - done);
    if (platform::ReadAt(fromFd, buffer.get(), chunk, fromOffset + done) != chunk) return false;
    if (toFd >= 0 && platform::WriteAt(toFd, buffer.get(), chunk, toOffset + done) != chunk)
      return false;
    counter->Feed(buffer.get(), static_cast<size_t>(chunk));
    done += chunk;
    if (toFd >= 0) ReportJoinedBytes(chunk);
    if (services::Interrupted()) return false;
  }
  // Reached only when every byte has passed; an early false leaves Finish uncalled.
  counter->Finish();
  return true;
}
