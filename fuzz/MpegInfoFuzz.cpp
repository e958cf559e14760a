// Scans the input for the first MPEG audio frame, from byte 0 and from a
// start position taken from the first two input bytes (big-endian, modulo
// the input size plus 16, so that starts past the end occur too).
//
// The scan looks through a window whose placement follows the start, and a
// summary lying past the end of a short frame is seen only when the window
// happens to hold it; so scans from different starts may rightly disagree.
// What must hold: a scan from a start gives what a scan of the same bytes
// cut off before that start gives from 0, moved by the start.
//
// Every scan holds memory in proportion to the input, and a frame it
// accepts is one the frame header decoder accepts, with that decoder's
// fields, lying with the 4 bytes behind it inside the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "tagwerk/mpeg/MpegInfo.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

using namespace tagwerk;

namespace {

constexpr int64_t kHeaderSize = 4;
constexpr int64_t kStartsPastEnd = 16;

int64_t StartFromInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t raw = (int64_t{data[0]} << 8) | data[1];
  return raw % (static_cast<int64_t>(size) + kStartsPastEnd);
}

// The accepted frame's header, decoded on its own, gives the scan's fields.
bool FrameAgrees(TMemoryStream& stream, const TMpegInfo& info) {
  uint8_t bytes[kHeaderSize];
  stream.SetPosition(info.FirstHeaderPosition());
  if (stream.Read(bytes, kHeaderSize) != kHeaderSize) return false;
  const TMpegFrameHeaderInfo h = ParseMpegHeader(bytes);
  return h.valid && h.version == info.Version() && h.layer == info.Layer() &&
         h.protection == info.Protection() && h.samplerate == info.Samplerate() &&
         h.channelmode == info.Channelmode() && h.extension == info.Extension() &&
         h.copyright == info.Copyright() && h.original == info.Original() &&
         h.emphasis == info.Emphasis() &&
         info.FirstHeaderPosition() + h.frameLength + kHeaderSize <= stream.Size();
}

TMpegInfo Scan(TMemoryStream& stream, int64_t start, TMP3Error& result) {
  TMpegInfo info;
  stream.SetPosition(start);
  {
    const fuzz::TPeakMeter meter;
    result = info.LoadFromStream(stream);
    fuzz::CheckPeak(meter, static_cast<size_t>(stream.Size()), fuzz::kProportionalPeak,
                    "the MPEG scan");
  }
  fuzz::Check(info.Filesize() == stream.Size(), "Filesize is the stream's size");
  fuzz::Check(info.Valid() == (result == MP3ERR_None), "Valid agrees with the result");
  if (info.Valid()) {
    fuzz::Check(info.FirstHeaderPosition() >= start, "the frame is not before the start");
    fuzz::Check(info.FirstHeaderPosition() <= stream.Size() - kHeaderSize,
                "the frame header lies inside the stream");
    fuzz::Check(FrameAgrees(stream, info), "the frame is one the header decoder accepts");
    fuzz::Check(info.Bitrate() != 0, "an accepted frame has a bit rate");
  }
  return info;
}

// Every property but the stream-relative ones.
bool SameAudio(const TMpegInfo& a, const TMpegInfo& b) {
  return a.Valid() == b.Valid() && a.Version() == b.Version() && a.Layer() == b.Layer() &&
         a.Protection() == b.Protection() && a.Bitrate() == b.Bitrate() &&
         a.Samplerate() == b.Samplerate() && a.Channelmode() == b.Channelmode() &&
         a.Extension() == b.Extension() && a.Copyright() == b.Copyright() &&
         a.Original() == b.Original() && a.Emphasis() == b.Emphasis() &&
         a.Frames() == b.Frames() && a.Duration() == b.Duration() && a.Vbr() == b.Vbr();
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

  TMP3Error result;
  Scan(stream, 0, result);
  const int64_t start = StartFromInput(data, size);
  const TMpegInfo fromStart = Scan(stream, start, result);

  const size_t skipped = std::min(static_cast<size_t>(start), size);
  TMemoryStream tail;
  fuzz::FillStream(tail, data + skipped, size - skipped);
  const TMpegInfo ofTail = Scan(tail, 0, result);
  if (start > static_cast<int64_t>(size)) return 0;  // the tail is empty, the start is not
  fuzz::Check(SameAudio(fromStart, ofTail), "a start and a cut give the same audio");
  if (fromStart.Valid()) {
    fuzz::Check(fromStart.FirstHeaderPosition() == ofTail.FirstHeaderPosition() + start,
                "a start and a cut find the same frame");
  }
  return 0;
}
