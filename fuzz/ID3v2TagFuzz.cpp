// Reads the input as a file that starts with an ID3v2 tag.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "tags/Exceptions.h"
#include "tags/ID3v2Tag.h"

namespace {

constexpr uint32_t kHeaderSize = 10;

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
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  // The tag is read from byte 0 wherever the stream stands.
  stream.SetPosition(static_cast<int64_t>(size));

  TID3v2Tag tag;
  TMP3Error result;
  const fuzz::TPeakMeter meter;
  try {
    result = tag.ReadFromStream(stream);
  } catch (const EReadError&) {
    // The one failure that leaves the reader: a plainly stored body that
    // the stream cuts short.
    fuzz::Check(tag.Exists(), "a cut-off body belongs to a recognised tag");
    fuzz::Check(int64_t{tag.Size()} > stream.Size(), "a cut-off body reaches past the stream");
    return 0;
  }
  fuzz::CheckPeak(meter, size, fuzz::kFullReadPeak, "the ID3v2 read");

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
