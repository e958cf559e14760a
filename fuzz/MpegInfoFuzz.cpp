// Scans the input for the first MPEG audio frame, from byte 0 and from a
// start position taken from the first two input bytes (big-endian, modulo
// the input size plus 16, so that starts past the end occur too).
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "tags/MpegInfo.h"

namespace {

constexpr int64_t kHeaderSize = 4;
constexpr int64_t kStartsPastEnd = 16;

int64_t StartFromInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t raw = (int64_t{data[0]} << 8) | data[1];
  return raw % (static_cast<int64_t>(size) + kStartsPastEnd);
}

TMpegInfo Scan(TMemoryStream& stream, int64_t start, TMP3Error& result) {
  TMpegInfo info;
  stream.SetPosition(start);
  result = info.LoadFromStream(stream);
  fuzz::Check(info.Filesize() == stream.Size(), "Filesize is the stream's size");
  fuzz::Check(info.Valid() == (result == MP3ERR_None), "Valid agrees with the result");
  if (info.Valid()) {
    fuzz::Check(info.FirstHeaderPosition() >= start, "the frame is not before the start");
    fuzz::Check(info.FirstHeaderPosition() <= stream.Size() - kHeaderSize,
                "the frame header lies inside the stream");
  }
  return info;
}

bool SameResult(const TMpegInfo& a, const TMpegInfo& b) {
  return a.Valid() == b.Valid() && a.FirstHeaderPosition() == b.FirstHeaderPosition() &&
         a.Version() == b.Version() && a.Layer() == b.Layer() &&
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

  TMP3Error fromZeroResult;
  const TMpegInfo fromZero = Scan(stream, 0, fromZeroResult);
  const int64_t start = StartFromInput(data, size);
  TMP3Error fromStartResult;
  const TMpegInfo fromStart = Scan(stream, start, fromStartResult);

  // Whether a position holds an acceptable frame depends on the bytes from
  // there on only, not on where the scan began or how it windowed the stream.
  if (fromStart.Valid()) {
    fuzz::Check(fromZero.Valid(), "a frame found from a later start is found from 0");
    fuzz::Check(fromZero.FirstHeaderPosition() <= fromStart.FirstHeaderPosition(),
                "the scan from 0 stops no later");
  }
  if (fromZero.Valid() && start <= fromZero.FirstHeaderPosition()) {
    fuzz::Check(SameResult(fromZero, fromStart), "both scans accept the same frame alike");
  }
  return 0;
}
