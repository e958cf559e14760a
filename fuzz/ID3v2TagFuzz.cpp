// Reads the input as a file that starts with an ID3v2 tag.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "tags/Exceptions.h"
#include "tags/ID3v2Tag.h"
#include "tags/TagHelpers.h"

namespace {

constexpr uint32_t kHeaderSize = 10;
constexpr int64_t kFrameHeaderSize = 10;
constexpr int64_t kFrameIDLength = 4;
constexpr uint8_t kTagUnsync = 0x80;
constexpr uint8_t kTagExtended = 0x40;
constexpr uint8_t kFrameUnsync = 0x02;

// Walks the frames of a version 4 body the way the reader does and tells
// whether one stored unsynchronised reaches far past the body's end.
bool FarReachingV4Frame(const uint8_t* data, int64_t position, int64_t end) {
  while (end - position >= kFrameHeaderSize) {
    const uint8_t* header = data + position;
    if (!ValidFrameChars(std::string(reinterpret_cast<const char*>(header), kFrameIDLength)))
      return false;
    const int64_t size = fuzz::V4FrameSize(header + kFrameIDLength);
    const int64_t available = end - position - kFrameHeaderSize;
    if (header[kFrameHeaderSize - 1] & kFrameUnsync) {
      if (fuzz::ReachesFarPastEnd(size, available)) return true;
    } else if (size > available) {
      return false;  // the plain read fails there
    }
    position += kFrameHeaderSize + size;
  }
  return false;
}

// Inputs whose unsynchronised tag body, or an unsynchronised frame in it,
// reaches far past the end of the input (see kZeroTailAllowance).
bool ReachesFarPastEnd(const uint8_t* data, size_t size) {
  const auto length = static_cast<int64_t>(size);
  if (length < kHeaderSize || std::memcmp(data, "ID3", 3) != 0) return false;
  const uint8_t major = data[3];
  const uint8_t flags = data[5];
  const int64_t declaredEnd = kHeaderSize + int64_t{DecodeSyncsafe(data + 6)};
  if ((major == 2 || major == 3) && (flags & kTagUnsync))
    return fuzz::ReachesFarPastEnd(declaredEnd, length);
  if (major != 4) return false;
  int64_t bodyStart = kHeaderSize;
  if (flags & kTagExtended) {
    if (length < bodyStart + 4) return false;
    bodyStart += std::max<int64_t>(int64_t{DecodeSyncsafe(data + bodyStart)}, 4);
  }
  return FarReachingV4Frame(data, bodyStart, std::min(declaredEnd, length));
}

void VisitFrames(TID3v2Tag& tag) {
  for (auto& frame : tag.Frames()) {
    fuzz::Check(frame->Version() == tag.Version().Major, "frame version is the tag's");
    frame->FrameType();
    frame->FrameID();
    frame->FrameTypeDescription();
    frame->GetFlagUnknownStatus();
    frame->GetFlagUnknownEncoding();
    fuzz::Check(frame->DataSize() == static_cast<int32_t>(frame->Data().size()),
                "DataSize is the body length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  if (ReachesFarPastEnd(data, size)) {
    fuzz::CountSkipped();
    return 0;
  }
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  // The tag is read from byte 0 wherever the stream stands.
  stream.SetPosition(static_cast<int64_t>(size));

  TID3v2Tag tag;
  TMP3Error result;
  try {
    result = tag.ReadFromStream(stream);
  } catch (const EReadError&) {
    // The one failure that leaves the reader: a plainly stored body that
    // the stream cuts short.
    fuzz::Check(tag.Exists(), "a cut-off body belongs to a recognised tag");
    fuzz::Check(int64_t{tag.Size()} > stream.Size(), "a cut-off body reaches past the stream");
    return 0;
  }

  if (result == MP3ERR_None) {
    fuzz::Check(tag.Exists(), "a tag read without error exists");
    fuzz::Check(tag.Size() >= kHeaderSize, "a tag is at least its header");
  }
  if (!tag.Exists()) {
    fuzz::Check(tag.Size() == 0, "no tag, no size");
    fuzz::Check(tag.FrameCount() == 0, "no tag, no frames");
  }
  VisitFrames(tag);
  return 0;
}
