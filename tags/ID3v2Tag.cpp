#include "tags/ID3v2Tag.h"

#include <cstring>
#include <exception>

#include "platform/Text.h"
#include "tags/Exceptions.h"
#include "tags/TagHelpers.h"
#include "tags/ZeroTailStream.h"

namespace {

constexpr int64_t kHeaderSize = 10;
constexpr int64_t kFooterSize = 10;
constexpr int64_t kExtendedSizeFieldLength = 4;
constexpr char kTagMarker[] = {'I', 'D', '3'};
constexpr int64_t kV2FrameIDLength = 3;
constexpr int64_t kFrameIDLength = 4;

// Header flag bits per version.
constexpr uint8_t kFlagUnsynch = 0x80;
constexpr uint8_t kFlagV2Compression = 0x40;
constexpr uint8_t kFlagExtended = 0x40;
constexpr uint8_t kFlagExperimental = 0x20;
constexpr uint8_t kFlagFooter = 0x10;
constexpr uint8_t kV2UndefinedFlags = 0x3F;
constexpr uint8_t kV3UndefinedFlags = 0x1F;
constexpr uint8_t kV4UndefinedFlags = 0x0F;

const char16_t kErrorCaption[] = u"Error";

bool SupportedMajorVersion(uint8_t major) { return major >= 2 && major <= 4; }

uint32_t BigEndian32(const uint8_t bytes[4]) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// A failure that is not a short read is shown to the user and becomes
// ID3ERR_Unclassified.
TMP3Error ReportUnclassified(const std::exception& error) {
  ShowErrorBox(kErrorCaption, platform::Utf8ToU16(error.what()));
  return ID3ERR_Unclassified;
}

}  // namespace

TID3v2Tag::TID3v2Tag() : fCharCode(SharedDefaultCharCode()) {}

TID3v2Tag::~TID3v2Tag() = default;

void TID3v2Tag::Clear() {
  fFrames.clear();
  fExists = false;
  fVersion = TID3Version{};
  fFlgUnsynch = fFlgCompression = fFlgExtended = false;
  fFlgExperimental = fFlgFooterPresent = fFlgUnknown = false;
  fTagSize = fPaddingSize = fDataSize = 0;
  fUsePadding = true;
  fUseClusteredPadding = true;
}

void TID3v2Tag::SetCharCode(const TCodePage& value) {
  fCharCode = std::make_shared<const TCodePage>(value);
  for (auto& frame : fFrames) frame->SetCharCode(fCharCode);
}

void TID3v2Tag::SetAutoCorrectCodepage(bool value) {
  fAutoCorrectCodepage = value;
  for (auto& frame : fFrames) frame->SetAutoCorrectCodepage(value);
}

// -------------------------------------------------------------------- header

TMP3Error TID3v2Tag::ReadHeader(TStream& stream) {
  try {
    return ReadHeaderFields(stream);
  } catch (const EReadError&) {
    return MP3ERR_SRead;
  } catch (const std::exception& error) {
    return ReportUnclassified(error);
  }
}

// Tag header (big-endian):
//   0  3  "ID3"
//   3  1  major version: 2, 3 or 4
//   4  1  revision
//   5  1  flags
//   6  4  size of everything behind the header but a footer, syncsafe
TMP3Error TID3v2Tag::ReadHeaderFields(TStream& stream) {
  uint8_t header[kHeaderSize];
  stream.Seek(0, TSeekOrigin::soBeginning);
  stream.ReadBuffer(header, kHeaderSize);
  if (std::memcmp(header, kTagMarker, sizeof kTagMarker) != 0) return ID3ERR_NoTag;
  const uint8_t major = header[3];
  if (!SupportedMajorVersion(major)) return ID3ERR_Invalid_Header;

  fTagSize = DecodeSyncsafe(header + 6) + static_cast<uint32_t>(kHeaderSize);
  fExists = true;
  fVersion = TID3Version{major, header[4]};
  DecodeHeaderFlags(header[5]);
  if (fFlgFooterPresent) fTagSize += static_cast<uint32_t>(kFooterSize);
  if (fFlgCompression) return ID3ERR_Compression;
  if (fFlgExtended) SkipExtendedHeader(stream);
  return MP3ERR_None;
}

//   bit   version 2     version 3      version 4
//   0x80  unsynch       unsynch        unsynch
//   0x40  compression   extended       extended
//   0x20  -             experimental   experimental
//   0x10  -             -              footer
void TID3v2Tag::DecodeHeaderFlags(uint8_t flags) {
  fFlgUnsynch = (flags & kFlagUnsynch) != 0;
  switch (fVersion.Major) {
    case 2:
      fFlgCompression = (flags & kFlagV2Compression) != 0;
      fFlgUnknown = (flags & kV2UndefinedFlags) != 0;
      break;
    case 3:
      fFlgExtended = (flags & kFlagExtended) != 0;
      fFlgExperimental = (flags & kFlagExperimental) != 0;
      fFlgUnknown = (flags & kV3UndefinedFlags) != 0;
      break;
    default:
      fFlgExtended = (flags & kFlagExtended) != 0;
      fFlgExperimental = (flags & kFlagExperimental) != 0;
      fFlgFooterPresent = (flags & kFlagFooter) != 0;
      fFlgUnknown = (flags & kV4UndefinedFlags) != 0;
      break;
  }
}

// Extended header: 4 size bytes, then content that is skipped unread.
//   version 3: plain 32-bit size of what follows the size bytes
//   version 4: syncsafe size of the whole extended header, size bytes included
void TID3v2Tag::SkipExtendedHeader(TStream& stream) {
  uint8_t sizeBytes[kExtendedSizeFieldLength];
  stream.ReadBuffer(sizeBytes, kExtendedSizeFieldLength);
  int64_t rest = 0;
  if (fVersion.Major == 3) {
    rest = BigEndian32(sizeBytes);
  } else {
    const int64_t whole = DecodeSyncsafe(sizeBytes);
    if (whole >= kExtendedSizeFieldLength) rest = whole - kExtendedSizeFieldLength;
  }
  stream.Seek(rest, TSeekOrigin::soCurrent);
}

// ---------------------------------------------------------------------- body

TMP3Error TID3v2Tag::ReadFromStream(TStream& stream) {
  Clear();
  const TMP3Error headerResult = ReadHeader(stream);
  if (!fExists || headerResult != MP3ERR_None) return headerResult;

  const int64_t bodyEnd = int64_t{fTagSize} - (fFlgFooterPresent ? kFooterSize : 0);
  const int64_t bodyStart = stream.Position();
  const int64_t bodyLength = bodyStart < bodyEnd ? bodyEnd - bodyStart : 0;

  if (fFlgUnsynch && fVersion.Major <= 3) {
    // Stored unsynchronised as a whole; a cut-off end reads as zeros, which
    // are only produced where a frame reads them.
    TBuffer held;
    const int64_t missingZeros = ReadUnsynchronisedPart(stream, bodyLength, held);
    TZeroTailStream body(std::move(held), missingZeros);
    return ReadFrames(body);
  }
  // A body the stream cannot hold is refused before memory is reserved for
  // it; the read error is deliberately left to the caller. An extended
  // header that runs past the stream's end leaves an empty body, which any
  // stream holds.
  if (bodyLength > 0 && stream.Size() - bodyStart < bodyLength) throw EReadError();
  TBuffer held(static_cast<size_t>(bodyLength));
  stream.ReadBuffer(held.data(), bodyLength);
  TZeroTailStream body(std::move(held), 0);
  return ReadFrames(body);
}

TMP3Error TID3v2Tag::ReadFrames(TStream& body) {
  fUsePadding = false;
  fFrames.clear();
  try {
    ParseFrames(body);
    return MP3ERR_None;
  } catch (const EReadError&) {
    return MP3ERR_SRead;
  } catch (const std::exception& error) {
    return ReportUnclassified(error);
  }
}

void TID3v2Tag::ParseFrames(TStream& body) {
  const int64_t idLength = fVersion.Major == 2 ? kV2FrameIDLength : kFrameIDLength;
  const int64_t size = body.Size();
  body.SetPosition(0);
  while (body.Position() < size) {
    const int64_t remaining = size - body.Position();
    std::string id(static_cast<size_t>(idLength), '\0');
    // Zero bytes, and anything else that cannot start an identifier, begin
    // the padding, which runs to the end of the body.
    if (remaining < idLength || body.Read(id.data(), idLength) != idLength ||
        !ValidFrameChars(id)) {
      fPaddingSize = static_cast<uint32_t>(remaining);
      fUsePadding = true;
      return;
    }
    // A frame that fails to read is dropped; those before it stay.
    auto frame = std::make_unique<TID3v2Frame>(id, fVersion.Major);
    frame->ReadFromStream(body);
    frame->SetAlwaysWriteUnicode(fAlwaysWriteUnicode);
    frame->SetCharCode(fCharCode);
    frame->SetAutoCorrectCodepage(fAutoCorrectCodepage);
    fFrames.push_back(std::move(frame));
  }
}

// ---------------------------------------------------------------------- file

TMP3Error TID3v2Tag::ReadFromFile(const std::u16string& filename) {
  if (!TagFileExists(filename)) return MP3ERR_NoFile;
  fFilename = filename;
  try {
    TFileStream file(filename, TFileMode::ReadShareDenyWrite);
    return ReadFromStream(file);
  } catch (const std::exception&) {
    return MP3ERR_FOpenR;
  }
}
