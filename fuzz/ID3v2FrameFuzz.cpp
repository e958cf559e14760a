// Reads one ID3v2 frame and writes it back both ways.
//
// Input layout:
//   0      selector: (byte & 0x0F) % 3 + 2 is the version; bit 0x80 also runs
//          the de-unsynchronisation across a chunk boundary (see below), bit
//          0x40 fills that run with 0xFF instead of 0x00, bit 0x20 asks for
//          three bytes more than the source holds
//   1..    the frame identifier: 3 bytes for version 2, 4 otherwise
//   rest   the stream behind the identifier: header rest, body, anything
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ID3v2Frame.h"

using namespace tagwerk;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kChunkBoundaryRun = 0x80;
constexpr uint8_t kFillWithFF = 0x40;
constexpr uint8_t kCountPastSource = 0x20;
// The reader works through its source in chunks of this size.
constexpr size_t kReaderChunk = 64 * 1024;

constexpr size_t kV4HeaderRest = 6;  // size (4), status and format flags
constexpr uint8_t kV4FrameUnsync = 0x02;

size_t IDLength(uint8_t version) { return version == 2 ? 3 : 4; }

// A version 4 frame stored unsynchronised whose size reaches far past the
// stream (see kZeroTailAllowance).
bool FarReachingUnsyncFrame(uint8_t version, const Bytes& rest) {
  if (version != 4 || rest.size() < kV4HeaderRest) return false;
  if ((rest[kV4HeaderRest - 1] & kV4FrameUnsync) == 0) return false;
  const auto available = static_cast<int64_t>(rest.size() - kV4HeaderRest);
  return fuzz::ReachesFarPastEnd(fuzz::V4FrameSize(rest.data()), available);
}

// De-unsynchronisation done the slow, obvious way: the count of bytes with
// the missing ones taken as zeros, then every 00 directly behind an FF is
// dropped, once per pair.
Bytes ReferenceDeunsync(const Bytes& source, size_t count) {
  Bytes in(count, 0);
  std::copy_n(source.begin(), std::min(count, source.size()), in.begin());
  Bytes out;
  size_t start = 0;
  size_t i = 0;
  while (i + 1 < count) {
    if (in[i] == 0xFF && in[i + 1] == 0x00) {
      out.insert(out.end(), in.begin() + start, in.begin() + i + 1);
      start = i = i + 2;
    } else {
      ++i;
    }
  }
  if (start < count) out.insert(out.end(), in.begin() + start, in.end());
  return out;
}

Bytes Deunsync(const Bytes& bytes) {
  TMemoryStream source;
  fuzz::FillStream(source, bytes.data(), bytes.size());
  TMemoryStream out;
  ReadUnsynchronisedData(source, out, static_cast<int64_t>(bytes.size()));
  return out.Bytes();
}

Bytes Unsync(const Bytes& bytes, bool& inserted) {
  TMemoryStream source;
  fuzz::FillStream(source, bytes.data(), bytes.size());
  TMemoryStream out;
  inserted = UnsynchroniseStream(source, out);
  return out.Bytes();
}

// The scheme's promise: no FF is followed by a byte that could continue a
// sync word or pass for an inserted zero, and nothing ends in FF.
void CheckUnsynchronised(const Bytes& bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 0xFF) continue;
    fuzz::Check(bytes[i + 1] == 0x00 || bytes[i + 1] < 0xE0, "no sync word survives");
  }
  fuzz::Check(bytes.empty() || bytes.back() != 0xFF, "unsynchronised data does not end in FF");
}

void CheckUnsyncRoundTrip(const Bytes& plain) {
  bool inserted = false;
  const Bytes unsynced = Unsync(plain, inserted);
  CheckUnsynchronised(unsynced);
  fuzz::Check(inserted == (unsynced.size() != plain.size()), "inserted reports insertion");
  fuzz::Check(Deunsync(unsynced) == plain, "de-unsynchronisation undoes unsynchronisation");
  fuzz::Check(Deunsync(plain) == ReferenceDeunsync(plain, plain.size()),
              "de-unsynchronisation drops the 00 of each FF 00");
}

// How much filler makes a chunk end at the middle of the input, with
// rest[size / 2] as its last byte. An input of two chunks or more spans
// further boundaries of its own; counting modulo the chunk keeps the filler
// below one chunk whatever the input's size.
size_t FillerBefore(const Bytes& rest) {
  const size_t middle = rest.size() / 2 + 1;
  return (kReaderChunk - middle % kReaderChunk) % kReaderChunk;
}

// Puts the input across the reader's chunk boundary, behind a run of filler,
// so that an FF at the end of one chunk meets the 00 at the start of the next.
void CheckAcrossChunkBoundary(uint8_t selector, const Bytes& rest) {
  const uint8_t filler = (selector & kFillWithFF) ? 0xFF : 0x00;
  Bytes source(FillerBefore(rest), filler);
  source.insert(source.end(), rest.begin(), rest.end());
  const size_t count = source.size() + ((selector & kCountPastSource) ? 3 : 0);

  TMemoryStream stream;
  fuzz::FillStream(stream, source.data(), source.size());
  TMemoryStream out;
  ReadUnsynchronisedData(stream, out, static_cast<int64_t>(count));
  fuzz::Check(out.Bytes() == ReferenceDeunsync(source, count),
              "chunked de-unsynchronisation matches the plain walk");
  fuzz::Check(stream.Position() == static_cast<int64_t>(source.size()),
              "the source is consumed up to its end");
}

// The bytes a frame's unsynchronisation covers: a parsable frame's group
// byte and its body, or the whole body of one that is not parsable.
Bytes CoveredBytes(const TID3v2Frame& frame) {
  Bytes out;
  if (frame.Parsable() && frame.GetFlagGroupingIndentity()) out.push_back(frame.GroupID());
  const TBuffer body = frame.Data();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

template <typename Write>
Bytes Written(TID3v2Frame& frame, Write write) {
  TMemoryStream out;
  write(frame, out);
  return out.Bytes();
}

// Reads a written frame back; its identifier comes from its own header.
Bytes ReadBackCovered(const Bytes& written, uint8_t version) {
  const size_t idLength = IDLength(version);
  fuzz::Check(written.size() >= idLength, "a written frame holds its identifier");
  TID3v2Frame again(std::string(written.begin(), written.begin() + idLength), version);
  TMemoryStream stream;
  fuzz::FillStream(stream, written.data(), written.size());
  stream.SetPosition(static_cast<int64_t>(idLength));
  again.ReadFromStream(stream);  // a failure here escapes: the write was wrong
  fuzz::Check(stream.Position() == stream.Size(), "a written frame is read back whole");
  return CoveredBytes(again);
}

void CheckWrites(TID3v2Frame& frame) {
  const Bytes covered = CoveredBytes(frame);
  const uint8_t version = frame.Version();

  auto plain = [](TID3v2Frame& f, TStream& s) { f.WriteToStream(s); };
  const Bytes written = Written(frame, plain);
  fuzz::Check(Written(frame, plain) == written, "writing twice gives the same bytes");
  fuzz::Check(ReadBackCovered(written, version) == covered, "a plain write reads back the same");

  auto unsynced = [](TID3v2Frame& f, TStream& s) { f.WriteUnsyncedToStream(s); };
  const Bytes writtenUnsynced = Written(frame, unsynced);
  fuzz::Check(Written(frame, unsynced) == writtenUnsynced,
              "writing unsynchronised twice gives the same bytes");
  const Bytes readBack = ReadBackCovered(writtenUnsynced, version);
  // Only version 4 frames carry their own unsynchronisation flag; the
  // others stay unsynchronised until the whole tag is restored.
  if (version == 4) {
    fuzz::Check(readBack == covered, "an unsynchronised write reads back the same");
  } else {
    CheckUnsynchronised(readBack);
    fuzz::Check(Deunsync(readBack) == covered, "an unsynchronised body restores to the same");
  }
}

void VisitFrame(TID3v2Frame& frame) {
  frame.FrameType();
  frame.FrameID();
  frame.FrameTypeDescription();
  frame.GetFlagTagAlterPreservation();
  frame.GetFlagFileAlterPreservation();
  frame.GetFlagReadOnly();
  frame.GetFlagCompression();
  frame.GetFlagEncryption();
  frame.GetFlagUnknownStatus();
  frame.GetFlagUnknownEncoding();
  TMemoryStream body;
  frame.GetData(body);
  fuzz::Check(body.Bytes() == frame.Data(), "GetData gives the body");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const auto version = static_cast<uint8_t>((selector & 0x0F) % 3 + 2);
  const size_t idLength = IDLength(version);
  if (size < 1 + idLength) return 0;
  const std::string id(reinterpret_cast<const char*>(data + 1), idLength);
  const Bytes rest(data + 1 + idLength, data + size);

  CheckUnsyncRoundTrip(rest);
  if (selector & kChunkBoundaryRun) CheckAcrossChunkBoundary(selector, rest);

  if (FarReachingUnsyncFrame(version, rest)) {
    fuzz::CountSkipped();
    return 0;
  }
  TID3v2Frame frame(id, version);
  TMemoryStream stream;
  fuzz::FillStream(stream, rest.data(), rest.size());
  try {
    const fuzz::TPeakMeter meter;
    frame.ReadFromStream(stream);
    fuzz::CheckPeak(meter, size, fuzz::kProportionalPeak, "the frame read");
  } catch (const EReadError&) {
    return 0;  // body cut short
  } catch (const ERangeError&) {
    return 0;  // declared size below the prefixes, or negative
  }
  VisitFrame(frame);
  CheckWrites(frame);
  return 0;
}
