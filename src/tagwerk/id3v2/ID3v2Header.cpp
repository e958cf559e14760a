#include "tagwerk/id3v2/ID3v2Header.h"

#include <cstring>
#include <exception>

#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

constexpr int64_t kExtendedSizeFieldLength = 4;
constexpr char kTagMarker[] = {'I', 'D', '3'};

// Header flag bits per version.
constexpr uint8_t kFlagUnsynch = 0x80;
constexpr uint8_t kFlagV2Compression = 0x40;
constexpr uint8_t kFlagExtended = 0x40;
constexpr uint8_t kFlagExperimental = 0x20;
constexpr uint8_t kFlagFooter = 0x10;
constexpr uint8_t kV2UndefinedFlags = 0x3F;
constexpr uint8_t kV3UndefinedFlags = 0x1F;
constexpr uint8_t kV4UndefinedFlags = 0x0F;

bool SupportedMajorVersion(uint8_t major) { return major >= 2 && major <= 4; }

// Every byte of a syncsafe number keeps its high bit clear. A header whose
// size bytes do not is no tag: read as one it would claim up to 2^29
// bytes of whatever follows.
constexpr uint8_t kSyncsafeHighBit = 0x80;
bool SyncsafeBytes(const uint8_t bytes[4]) {
  return ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) & kSyncsafeHighBit) == 0;
}

uint32_t BigEndian32(const uint8_t bytes[4]) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

//   bit   version 2     version 3      version 4
//   0x80  unsynch       unsynch        unsynch
//   0x40  compression   extended       extended
//   0x20  -             experimental   experimental
//   0x10  -             -              footer
void DecodeHeaderFlags(uint8_t flags, TID3v2HeaderFields& fields) {
  fields.FlgUnsynch = (flags & kFlagUnsynch) != 0;
  switch (fields.Version.Major) {
    case 2:
      fields.FlgCompression = (flags & kFlagV2Compression) != 0;
      fields.FlgUnknown = (flags & kV2UndefinedFlags) != 0;
      break;
    case 3:
      fields.FlgExtended = (flags & kFlagExtended) != 0;
      fields.FlgExperimental = (flags & kFlagExperimental) != 0;
      fields.FlgUnknown = (flags & kV3UndefinedFlags) != 0;
      break;
    default:
      fields.FlgExtended = (flags & kFlagExtended) != 0;
      fields.FlgExperimental = (flags & kFlagExperimental) != 0;
      fields.FlgFooterPresent = (flags & kFlagFooter) != 0;
      fields.FlgUnknown = (flags & kV4UndefinedFlags) != 0;
      break;
  }
}

// Extended header: 4 size bytes, then content that is skipped unread.
//   version 3: plain 32-bit size of what follows the size bytes
//   version 4: syncsafe size of the whole extended header, size bytes included
void SkipExtendedHeader(TStream& stream, uint8_t major) {
  uint8_t sizeBytes[kExtendedSizeFieldLength];
  stream.ReadBuffer(sizeBytes, kExtendedSizeFieldLength);
  int64_t rest = 0;
  if (major == 3) {
    rest = BigEndian32(sizeBytes);
  } else {
    const int64_t whole = DecodeSyncsafe(sizeBytes);
    if (whole >= kExtendedSizeFieldLength) rest = whole - kExtendedSizeFieldLength;
  }
  stream.Seek(rest, TSeekOrigin::soCurrent);
}

}  // namespace

// Tag header (big-endian):
//   0  3  "ID3"
//   3  1  major version: 2, 3 or 4
//   4  1  revision
//   5  1  flags
//   6  4  size of everything behind the header but a footer, syncsafe
//         (a byte with its high bit set: no tag)
TMP3Error ReadID3v2Header(TStream& stream, TID3v2HeaderFields& fields) {
  uint8_t header[kID3v2HeaderSize];
  stream.Seek(0, TSeekOrigin::soBeginning);
  stream.ReadBuffer(header, kID3v2HeaderSize);
  if (std::memcmp(header, kTagMarker, sizeof kTagMarker) != 0) return ID3ERR_NoTag;
  if (!SyncsafeBytes(header + 6)) return ID3ERR_NoTag;
  const uint8_t major = header[3];
  if (!SupportedMajorVersion(major)) return ID3ERR_Invalid_Header;

  fields.TagSize = DecodeSyncsafe(header + 6) + static_cast<uint32_t>(kID3v2HeaderSize);
  fields.Exists = true;
  fields.Version = TID3Version{major, header[4]};
  DecodeHeaderFlags(header[5], fields);
  if (fields.FlgFooterPresent) fields.TagSize += static_cast<uint32_t>(kID3v2FooterSize);
  if (fields.FlgCompression) return ID3ERR_Compression;
  if (fields.FlgExtended) SkipExtendedHeader(stream, major);
  return MP3ERR_None;
}

TMP3Error ReportUnclassifiedReadError(const std::exception& error, std::u16string& reason) {
  reason = platform::Utf8ToU16(error.what());
  ShowErrorBox(u"Error", reason);
  return ID3ERR_Unclassified;
}

TMP3Error ReadID3v2HeaderReporting(TStream& stream, TID3v2HeaderFields& fields,
                                   std::u16string& reason) {
  try {
    return ReadID3v2Header(stream, fields);
  } catch (const EReadError&) {
    return MP3ERR_SRead;
  } catch (const std::exception& error) {
    return ReportUnclassifiedReadError(error, reason);
  }
}

}  // namespace tagwerk
