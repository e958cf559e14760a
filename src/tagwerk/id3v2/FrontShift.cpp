#include "tagwerk/id3v2/FrontShift.h"

#include <algorithm>
#include <array>
#include <vector>

#include "tagwerk/id3v2/ID3v2Header.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

constexpr int64_t kChunkSize = 64 * 1024;
constexpr size_t kSizeOffset = 6;  // the header's syncsafe size field

// Forward through a bounded buffer, each chunk read before it is written:
// a copy inside one stream towards its start never overwrites what it has
// still to read.
void CopyForward(TStream& stream, int64_t fromPosition, int64_t toPosition, int64_t count) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunkSize)));
  for (int64_t done = 0; done < count;) {
    const int64_t chunk = std::min<int64_t>(count - done, static_cast<int64_t>(buffer.size()));
    stream.SetPosition(fromPosition + done);
    stream.ReadBuffer(buffer.data(), chunk);
    stream.SetPosition(toPosition + done);
    stream.WriteBuffer(buffer.data(), chunk);
    done += chunk;
  }
}

// The frames to where they go: between two streams as any copy, inside one
// file by the system's copy (which copies forward, too).
void CopyFrames(TStream& from, int64_t fromPosition, TStream& to, int64_t toPosition, int64_t count) {
  if (count <= 0 || (&from == &to && fromPosition == toPosition)) return;
  if (&from == &to) {
    auto* file = dynamic_cast<TFileStream*>(&to);
    if (file == nullptr) return CopyForward(to, fromPosition, toPosition, count);
    if (CopyFileBytes(*file, fromPosition, *file, toPosition, count) != count) throw EWriteError();
    return;
  }
  from.SetPosition(fromPosition);
  to.SetPosition(toPosition);
  if (CopyStreamData(from, to, count) != count) throw EWriteError();
}

void WriteZeros(TStream& stream, int64_t count) {
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::clamp<int64_t>(count, 1, kChunkSize)));
  while (count > 0) {
    const int64_t chunk = std::min<int64_t>(count, static_cast<int64_t>(zeros.size()));
    stream.WriteBuffer(zeros.data(), chunk);
    count -= chunk;
  }
}

}  // namespace

TStreamSupport ShiftFront(TChangeJournal& journal, int64_t length) {
  if (length > 0) return journal.InsertAtFront(length);
  if (length < 0) return journal.CollapseAtFront(-length);
  return TStreamSupport::Done;
}

void WriteTagSpan(TStream& target, const uint8_t* header, TStream& frames, int64_t framesFrom, int64_t frameCount,
                  int64_t spanSize) {
  std::array<uint8_t, kID3v2HeaderSize> head{};
  std::copy(header, header + kID3v2HeaderSize, head.begin());
  const auto size = EncodeSyncsafe(static_cast<uint32_t>(spanSize - kID3v2HeaderSize));
  std::copy(size.begin(), size.end(), head.begin() + kSizeOffset);
  // The frames first: where they come from the target itself, the header
  // must not overwrite them before they are read.
  CopyFrames(frames, framesFrom, target, kID3v2HeaderSize, frameCount);
  target.SetPosition(0);
  target.WriteBuffer(head.data(), kID3v2HeaderSize);
  target.SetPosition(kID3v2HeaderSize + frameCount);
  WriteZeros(target, spanSize - kID3v2HeaderSize - frameCount);
}

}  // namespace tagwerk
