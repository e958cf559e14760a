#include "tagwerk/id3v2/ID3v2Frame.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "tagwerk/id3v2/ID3v2FrameHeader.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagHelpers.h"
#include "tagwerk/io/ZeroTailStream.h"

namespace tagwerk {

namespace {

constexpr size_t kV2HeaderSize = 6;
constexpr size_t kHeaderSize = 10;
constexpr size_t kV2IDLength = kID3v22FrameIDLength;
constexpr size_t kIDLength = kID3v2FrameIDLength;
constexpr size_t kStatusFlagsOffset = 8;
constexpr size_t kFormatFlagsOffset = 9;
constexpr int64_t kGroupIDLength = kID3v2GroupIDLength;
constexpr int64_t kDataLengthIndicatorLength = kID3v2DataLengthIndicatorLength;
constexpr int64_t kChunkSize = 64 * 1024;

// Flag kinds, in the order of kFlagMasks.
constexpr int kTagAlterPreservation = 0;
constexpr int kFileAlterPreservation = 1;
constexpr int kReadOnly = 2;
constexpr int kUnknownStatus = 3;
constexpr int kCompression = 4;
constexpr int kEncryption = 5;
constexpr int kGroupingIdentity = 6;
constexpr int kUnsynchronisation = 7;
constexpr int kDataLengthIndicator = 8;
constexpr int kUnknownEncoding = 9;
constexpr int kLastStatusKind = kUnknownStatus;  // kinds up to here live in the status byte

struct TFlagMask {
  uint8_t v3;
  uint8_t v4;
};

// Mask of each flag kind in its header byte; 0 = the version has no such flag.
constexpr TFlagMask kFlagMasks[] = {
    {0x80, 0x40},  // tag alter preservation   (status byte)
    {0x40, 0x20},  // file alter preservation
    {0x20, 0x10},  // read only
    {0x1F, 0x8F},  // undefined status bits
    {0x80, 0x08},  // compression              (format byte)
    {0x40, 0x04},  // encryption
    {0x20, 0x40},  // grouping identity
    {0x00, 0x02},  // unsynchronisation
    {0x00, 0x01},  // data length indicator
    {0x1F, 0xB0},  // undefined format bits
};

// Frames of versions other than 2, 3 and 4 are never built by the tag; they
// get a ten-byte header without any flags.
uint8_t FlagMask(uint8_t version, int kind) {
  if (version == 3) return kFlagMasks[kind].v3;
  if (version == 4) return kFlagMasks[kind].v4;
  return 0;
}

size_t FlagOffset(int kind) {
  return kind <= kLastStatusKind ? kStatusFlagsOffset : kFormatFlagsOffset;
}

void WriteBytes(TStream& stream, const TFrameBody& bytes) {
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void WriteBytes(TStream& stream, const TBuffer& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void WriteBytes(TStream& stream, const uint8_t* bytes, size_t count) {
  stream.WriteBuffer(bytes, static_cast<int64_t>(count));
}

}  // namespace

// ------------------------------------------------------------------ creation

TID3v2Frame::TID3v2Frame(const std::string& id, uint8_t version)
    : fCharCode(&InternedDefaultCharCode()), fVersion(version) {
  const bool valid = id.size() == IDLength() && ValidFrameChars(id);
  const std::string stored = valid ? id : std::string(IDLength(), 'X');
  std::copy(stored.begin(), stored.end(), fHeader.begin());
  // The identifier never changes: its catalogue row is looked up once.
  if (const auto row = FindFrameTableRow(stored, fVersion)) fID = *row;
}

size_t TID3v2Frame::HeaderLength() const { return fVersion == 2 ? kV2HeaderSize : kHeaderSize; }

size_t TID3v2Frame::IDLength() const { return fVersion == 2 ? kV2IDLength : kIDLength; }

// Create stores only valid identifiers, so this holds for every frame; it
// stays a check because the catalogue lookups depend on it.
bool TID3v2Frame::ValidFrameID() const { return ValidFrameChars(FrameIDString()); }

std::string TID3v2Frame::FrameIDString() const {
  return std::string(fHeader.begin(), fHeader.begin() + static_cast<ptrdiff_t>(IDLength()));
}

TBuffer TID3v2Frame::Header() const {
  return TBuffer(fHeader.begin(), fHeader.begin() + static_cast<ptrdiff_t>(HeaderLength()));
}

void TID3v2Frame::SetCharCode(const TCodePage& value) {
  if (&value != fCharCode) fCharCode = &InternCodePage(value);
}

// ------------------------------------------------------------------- reading

// Frame header: the identifier (3 bytes in version 2, else 4), then the
// size and flags that DecodeID3v2FrameHeader decodes.
void TID3v2Frame::ReadFromStream(TStream& aStream) {
  const size_t idLength = IDLength();
  std::fill(fHeader.begin() + static_cast<ptrdiff_t>(idLength), fHeader.end(), 0);
  aStream.Read(fHeader.data() + idLength, static_cast<int64_t>(HeaderLength() - idLength));

  const TID3v2FrameHeaderFields fields = DecodeID3v2FrameHeader(fVersion, fHeader.data() + idLength);
  const int64_t size = fields.size;
  fParsable = fields.parsable;

  if (GetFlagUnsynchronisation()) {
    ReadUnsynchronisedBody(aStream, size);
  } else {
    ReadPlainBody(aStream, size);
  }
}

int64_t TID3v2Frame::ReadPrefixes(const std::function<int64_t(void*, int64_t)>& plainRead) {
  if (!fParsable) return 0;
  int64_t prefix = 0;
  if (GetFlagGroupingIndentity()) {
    plainRead(&fGroupID, kGroupIDLength);
    prefix += kGroupIDLength;
  }
  if (GetFlagDataLengthIndicator()) {
    // Skipped undecoded: nothing reads it, and a write drops it.
    uint8_t dataLength[kDataLengthIndicatorLength];
    plainRead(dataLength, kDataLengthIndicatorLength);
    prefix += kDataLengthIndicatorLength;
  }
  return prefix;
}

namespace {

// A frame cut short by the end of its tag reads its missing end as zeros.
// It may receive at most this many zeros its source does not hold; a frame
// that would need more counts as cut short, so that a tiny file cannot make
// the reader reserve hundreds of megabytes of zeros.
constexpr int64_t kMaxUnheldZeros = 64 * 1024;

// Bytes from the source's position on that the source really holds.
int64_t HeldRemaining(TStream& source) {
  if (auto* zeroTail = dynamic_cast<TZeroTailStream*>(&source)) return zeroTail->HeldRemaining();
  return std::max<int64_t>(0, source.Size() - source.Position());
}

void RefuseFarBeyondHeld(TStream& source, int64_t length) {
  if (length - HeldRemaining(source) > kMaxUnheldZeros) throw EReadError();
}

}  // namespace

int64_t TID3v2Frame::BodyLength(int64_t size, int64_t prefix) {
  // A negative version 3 size, or one too small for its own prefixes.
  if (size < prefix) throw ERangeError();
  return size - prefix;
}

void TID3v2Frame::ReadPlainBody(TStream& source, int64_t size) {
  const int64_t prefix = ReadPrefixes(
      [&source](void* buffer, int64_t count) { return source.Read(buffer, count); });
  const int64_t length = BodyLength(size, prefix);
  // Refuse before reserving memory for bytes the source does not hold.
  const int64_t remaining = source.Size() - source.Position();
  if (remaining < length) throw EReadError();
  RefuseFarBeyondHeld(source, length);
  fData.assign(static_cast<size_t>(length), 0);
  source.ReadBuffer(fData.data(), length);
}

void TID3v2Frame::ReadUnsynchronisedBody(TStream& aStream, int64_t size) {
  RefuseFarBeyondHeld(aStream, size);
  TBuffer data;
  const int64_t missingZeros = ReadUnsynchronisedPart(aStream, size, data);
  data.resize(data.size() + static_cast<size_t>(missingZeros));  // they belong to the body

  size_t offset = 0;
  const int64_t prefix = ReadPrefixes([&data, &offset](void* buffer, int64_t count) {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data.size() - offset));
    // An empty body has no storage to copy from, not even zero bytes.
    if (n > 0) std::memcpy(buffer, data.data() + offset, static_cast<size_t>(n));
    offset += static_cast<size_t>(n);
    return n;
  });
  BodyLength(static_cast<int64_t>(data.size()), prefix);
  // The body is the rest, held at its exact size.
  fData.assign(data.data() + offset, data.data() + data.size());
}

// ------------------------------------------------------------------- writing

void TID3v2Frame::WriteToStream(TStream& aStream) {
  UnSetFlag(kUnsynchronisation);
  if (fParsable) {
    UnSetFlag(kDataLengthIndicator);
    const bool grouped = GetFlagGroupingIndentity();
    UpdateHeaderSize(GetDataSize() + (grouped ? 1 : 0));
    WriteBytes(aStream, fHeader.data(), HeaderLength());
    if (grouped) aStream.WriteBuffer(&fGroupID, kGroupIDLength);
    WriteBytes(aStream, fData);
  } else {
    // The body still holds its prefixes, so the flags stay true to it.
    UpdateHeaderSize(-1);
    WriteBytes(aStream, fHeader.data(), HeaderLength());
    WriteBytes(aStream, fData);
  }
}

void TID3v2Frame::WriteUnsyncedToStream(TStream& aStream) {
  TMemoryStream plain;
  TMemoryStream unsynced;
  if (fParsable) {
    UnSetFlag(kDataLengthIndicator);
    if (GetFlagGroupingIndentity()) plain.WriteBuffer(&fGroupID, kGroupIDLength);
  }
  WriteBytes(plain, fData);
  plain.SetPosition(0);
  if (UnsynchroniseStream(plain, unsynced)) {
    SetFlag(kUnsynchronisation);
  } else {
    UnSetFlag(kUnsynchronisation);
  }
  UpdateHeaderSize(static_cast<int32_t>(unsynced.Size()));
  WriteBytes(aStream, fHeader.data(), HeaderLength());
  aStream.WriteBuffer(unsynced.Memory(), unsynced.Size());
}

void TID3v2Frame::UpdateHeaderSize(int32_t size) {
  const uint32_t n = static_cast<uint32_t>(size == -1 ? GetDataSize() : size);
  EncodeID3v2FrameSize(fVersion, n, fHeader.data() + IDLength());
}

// ---------------------------------------------------------------------- body

void TID3v2Frame::GetData(TStream& data) const {
  if (!fData.empty()) WriteBytes(data, fData);
}

void TID3v2Frame::SetData(TStream& data) {
  data.SetPosition(0);
  const int64_t size = data.Size();
  fData.assign(static_cast<size_t>(size), 0);
  data.Read(fData.data(), size);
  UpdateHeaderSize(-1);
}

void TID3v2Frame::ReplaceBody(std::span<const uint8_t> body) {
  fData.assign(body.data(), body.data() + body.size());
  FinishContentChange();
}

int32_t TID3v2Frame::GetDataSize() const { return static_cast<int32_t>(fData.size()); }

// --------------------------------------------------------------------- flags

bool TID3v2Frame::FlagBitSet(int kind) const {
  const uint8_t mask = FlagMask(fVersion, kind);
  return mask != 0 && (fHeader[FlagOffset(kind)] & mask) != 0;
}

void TID3v2Frame::SetFlag(int kind) {
  const uint8_t mask = FlagMask(fVersion, kind);
  if (mask != 0) fHeader[FlagOffset(kind)] |= mask;
}

void TID3v2Frame::UnSetFlag(int kind) {
  const uint8_t mask = FlagMask(fVersion, kind);
  if (mask != 0) fHeader[FlagOffset(kind)] &= static_cast<uint8_t>(~mask);
}

void TID3v2Frame::ClearFlagsOnChange() {
  // The preservation flags and grouping stay: they do not describe the body.
  for (int kind : {kReadOnly, kUnknownStatus, kCompression, kEncryption, kUnsynchronisation,
                   kDataLengthIndicator, kUnknownEncoding})
    UnSetFlag(kind);
}

// A set preservation bit asks to discard the frame, so the getters say
// "preserve" when the bit is clear.
bool TID3v2Frame::GetFlagTagAlterPreservation() const {
  return !FlagBitSet(kTagAlterPreservation);
}
bool TID3v2Frame::GetFlagFileAlterPreservation() const {
  return !FlagBitSet(kFileAlterPreservation);
}
bool TID3v2Frame::GetFlagReadOnly() const { return FlagBitSet(kReadOnly); }
bool TID3v2Frame::GetFlagCompression() const { return FlagBitSet(kCompression); }
bool TID3v2Frame::GetFlagEncryption() const { return FlagBitSet(kEncryption); }
bool TID3v2Frame::GetFlagGroupingIndentity() const { return FlagBitSet(kGroupingIdentity); }
bool TID3v2Frame::GetFlagUnsynchronisation() const { return FlagBitSet(kUnsynchronisation); }
bool TID3v2Frame::GetFlagDataLengthIndicator() const {
  return FlagBitSet(kDataLengthIndicator);
}
bool TID3v2Frame::GetFlagUnknownStatus() const { return FlagBitSet(kUnknownStatus); }
bool TID3v2Frame::GetFlagUnknownEncoding() const { return FlagBitSet(kUnknownEncoding); }

void TID3v2Frame::SetFlagGroupingIndentity(bool value) {
  if (value) {
    SetFlag(kGroupingIdentity);
  } else {
    UnSetFlag(kGroupingIdentity);
  }
}

// ----------------------------------------------------------------- catalogue

namespace {

struct TKindByID {
  const char* v2;
  const char* other;
  TID3v2FrameTypes kind;
};

// Tested in this order after the text frames; the first match decides.
constexpr TKindByID kKindsByID[] = {
    {"TXX", "TXXX", FT_UserTextFrame},      {"WXX", "WXXX", FT_UserDefinedURLFrame},
    {"COM", "COMM", FT_CommentFrame},       {"ULT", "USLT", FT_LyricFrame},
    {"PIC", "APIC", FT_PictureFrame},       {"POP", "POPM", FT_PopularimeterFrame},
};

constexpr const char* kV2URLFrames[] = {"WCM", "WCP", "WAF", "WAR", "WAS", "WPB"};
constexpr const char* kURLFrames[] = {"WCOM", "WCOP", "WOAF", "WOAR",
                                      "WOAS", "WORS", "WPAY", "WPUB"};

template <size_t N>
bool OneOf(const std::string& id, const char* const (&ids)[N]) {
  return std::any_of(std::begin(ids), std::end(ids), [&id](const char* each) { return id == each; });
}

}  // namespace

TID3v2FrameTypes TID3v2Frame::GetFrameType() const {
  if (!ValidFrameID()) return FT_INVALID;
  const bool v2 = fVersion == 2;
  const std::string id = FrameIDString();
  if (id[0] == 'T' && id != (v2 ? "TXX" : "TXXX")) return FT_TextFrame;
  for (const TKindByID& entry : kKindsByID) {
    if (id == (v2 ? entry.v2 : entry.other)) return entry.kind;
  }
  if (v2 ? OneOf(id, kV2URLFrames) : OneOf(id, kURLFrames)) return FT_URLFrame;
  return FT_UNKNOWN;
}

TFrameIDs TID3v2Frame::GetFrameID() const { return fID; }

std::u16string TID3v2Frame::GetFrameTypeDescription() const {
  if (fID != IDv2_UNKNOWN) return ID3v2FrameTable[fID].Description;
  const std::string id = FrameIDString();
  // Identifiers are plain ASCII (Create replaces anything else).
  return u"Unknown Frame (" + std::u16string(id.begin(), id.end()) + u")";
}

// ------------------------------------------------------------ unsynchronising

bool UnsynchroniseStream(TStream& source, TStream& destination) {
  // Sized to the data, so that small frames do not pay for a whole chunk.
  const int64_t remaining = source.Size() - source.Position();
  TBuffer in(static_cast<size_t>(std::clamp<int64_t>(remaining, 1, kChunkSize)));
  TBuffer out;
  out.reserve(in.size() * 2);
  bool inserted = false;
  bool previousWasFF = false;
  int64_t n = 0;
  while ((n = source.Read(in.data(), static_cast<int64_t>(in.size()))) > 0) {
    out.clear();
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t byte = in[static_cast<size_t>(i)];
      // A zero keeps an FF from being read as a sync word (FF Ex..FF Fx) and
      // keeps a real FF 00 from being taken for an inserted zero.
      if (previousWasFF && (byte == 0x00 || byte >= 0xE0)) {
        out.push_back(0x00);
        inserted = true;
      }
      out.push_back(byte);
      previousWasFF = byte == 0xFF;
    }
    WriteBytes(destination, out);
  }
  if (previousWasFF) {  // data ending in FF could run into a following sync byte
    const uint8_t zero = 0x00;
    destination.WriteBuffer(&zero, 1);
    inserted = true;
  }
  return inserted;
}

int64_t ReadUnsynchronisedPart(TStream& source, int64_t count, TBuffer& out) {
  if (count <= 0) return 0;
  TBuffer chunk(static_cast<size_t>(std::min(count, kChunkSize)));
  int64_t left = count;
  bool previousWasFF = false;
  while (left > 0) {
    const int64_t n =
        source.Read(chunk.data(), std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
    if (n <= 0) break;
    left -= n;
    const uint8_t* bytes = chunk.data();
    // Every 00 that directly follows an FF in the input is dropped.
    size_t start = previousWasFF && bytes[0] == 0x00 ? 1 : 0;
    for (size_t i = start; i + 1 < static_cast<size_t>(n); ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] == 0x00) {
        out.insert(out.end(), bytes + start, bytes + i + 1);
        start = i + 2;
        ++i;
      }
    }
    if (start < static_cast<size_t>(n)) out.insert(out.end(), bytes + start, bytes + n);
    previousWasFF = bytes[n - 1] == 0xFF;
  }
  // The missing input counts as zeros; the first of them pairs with a final FF.
  if (left > 0 && previousWasFF) --left;
  return left;
}

void ReadUnsynchronisedData(TStream& source, TMemoryStream& destination, int64_t count) {
  TBuffer data;
  const int64_t missingZeros = ReadUnsynchronisedPart(source, count, data);
  data.resize(data.size() + static_cast<size_t>(missingZeros));
  WriteBytes(destination, data);
  TruncateStream(destination);
}

}  // namespace tagwerk
