#include "tagwerk/id3v2/ID3v2Tag.h"

#include <cstring>
#include <exception>
#include <memory>

#include "tagwerk/id3v2/ID3v2FrameHeader.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagHelpers.h"
#include "tagwerk/io/ZeroTailStream.h"

namespace tagwerk {

namespace {

constexpr int64_t kFooterSize = kID3v2FooterSize;
constexpr int64_t kV2FrameIDLength = kID3v22FrameIDLength;
constexpr int64_t kFrameIDLength = kID3v2FrameIDLength;

// How many frames the body holds, judged from their headers alone, which
// lie at the declared distances. The frame list is reserved once at this
// count, so it does not hold up to three times its size while it grows; a
// tag of many tiny frames would otherwise pay that on every frame. Anything
// irregular ends the count (a size that does not move forward, too): an
// estimate that is too low only lets the list grow as usual.
size_t EstimateFrameCount(TStream& body, uint8_t major) {
  const bool v2 = major == 2;
  const int64_t idLength = v2 ? kV2FrameIDLength : kFrameIDLength;
  const int64_t headerLength =
      idLength + static_cast<int64_t>(v2 ? kID3v22FrameHeaderRest : kID3v2FrameHeaderRest);
  const int64_t size = body.Size();
  size_t count = 0;
  uint8_t h[kFrameIDLength + kID3v2FrameHeaderRest];
  for (int64_t position = 0; size - position >= headerLength; ++count) {
    body.SetPosition(position);
    if (body.Read(h, headerLength) != headerLength ||
        !ValidFrameChars(std::string(reinterpret_cast<const char*>(h), idLength))) {
      break;
    }
    const int64_t frameSize = DecodeID3v2FrameHeader(major, h + idLength).size;
    if (frameSize < 0) break;
    position += headerLength + frameSize;
  }
  body.SetPosition(0);
  return count;
}

}  // namespace

TID3v2Tag::TID3v2Tag() : fCharCode(&InternedDefaultCharCode()) {}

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
  fCharCode = &InternCodePage(value);
  for (auto& frame : fFrames) frame->SetCharCode(*fCharCode);
}

void TID3v2Tag::SetAutoCorrectCodepage(bool value) {
  fAutoCorrectCodepage = value;
  for (auto& frame : fFrames) frame->SetAutoCorrectCodepage(value);
}

// -------------------------------------------------------------------- header

// The header fields are taken even when the extended header behind them
// cannot be read, so Exists() and Size() tell what the header said.
TMP3Error TID3v2Tag::ReadHeader(TStream& stream) {
  TID3v2HeaderFields header;
  const TMP3Error result = ReadID3v2HeaderReporting(stream, header, fLastResult.Reason);
  TakeHeader(header);
  return result;
}

void TID3v2Tag::TakeHeader(const TID3v2HeaderFields& header) {
  fExists = header.Exists;
  fVersion = header.Version;
  fFlgUnsynch = header.FlgUnsynch;
  fFlgCompression = header.FlgCompression;
  fFlgExtended = header.FlgExtended;
  fFlgExperimental = header.FlgExperimental;
  fFlgFooterPresent = header.FlgFooterPresent;
  fFlgUnknown = header.FlgUnknown;
  fTagSize = header.TagSize;
}

// ---------------------------------------------------------------------- body

namespace {

const std::u16string kTruncatedBody = u"The tag declares more bytes than the file holds.";

}  // namespace

TMP3Error TID3v2Tag::Settle(TMP3Error code) {
  fLastResult.Code = code;
  return code;
}

TMP3Error TID3v2Tag::ReadFromStream(TStream& stream) {
  Clear();
  fLastResult.Clear();
  const TMP3Error headerResult = ReadHeader(stream);
  if (!fExists || headerResult != MP3ERR_None) return Settle(headerResult);

  const int64_t bodyEnd = int64_t{fTagSize} - (fFlgFooterPresent ? kFooterSize : 0);
  const int64_t bodyStart = stream.Position();
  const int64_t bodyLength = bodyStart < bodyEnd ? bodyEnd - bodyStart : 0;

  if (fFlgUnsynch && fVersion.Major <= 3) {
    // Stored unsynchronised as a whole; a cut-off end reads as zeros, which
    // are only produced where a frame reads them.
    TBuffer held;
    const int64_t missingZeros = ReadUnsynchronisedPart(stream, bodyLength, held);
    TZeroTailStream body(std::move(held), missingZeros);
    return Settle(ReadFrames(body));
  }
  // A body the stream cannot hold is refused before memory is reserved for
  // it; the read error is deliberately left to the caller. An extended
  // header that runs past the stream's end leaves an empty body, which any
  // stream holds.
  if (bodyLength > 0 && stream.Size() - bodyStart < bodyLength) {
    Settle(MP3ERR_SRead);
    fLastResult.Reason = kTruncatedBody;
    throw EReadError(platform::U16ToUtf8(kTruncatedBody));
  }
  TBuffer held(static_cast<size_t>(bodyLength));
  stream.ReadBuffer(held.data(), bodyLength);
  TZeroTailStream body(std::move(held), 0);
  return Settle(ReadFrames(body));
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
    return ReportUnclassifiedReadError(error, fLastResult.Reason);
  }
}

void TID3v2Tag::ParseFrames(TStream& body) {
  const int64_t idLength = fVersion.Major == 2 ? kV2FrameIDLength : kFrameIDLength;
  const int64_t size = body.Size();
  fFrames.reserve(EstimateFrameCount(body, fVersion.Major));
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
    frame->SetCharCode(*fCharCode);
    frame->SetAutoCorrectCodepage(fAutoCorrectCodepage);
    fFrames.push_back(std::move(frame));
  }
}

// ---------------------------------------------------------------------- file

TMP3Error TID3v2Tag::ReadFromFile(const std::u16string& filename) {
  fLastResult.Clear();
  if (!TagFileExists(filename)) return Settle(MP3ERR_NoFile);
  fFilename = filename;
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(filename, TFileMode::ReadShareDenyWrite);
  } catch (const std::exception& error) {
    const TMP3Error code = Settle(MP3ERR_FOpenR);
    fLastResult.Reason = FailureReason(error);
    return code;
  }
  // A tag the file cuts short is a read error, not a file that cannot be
  // opened.
  try {
    return ReadFromStream(*file);
  } catch (const EReadError& error) {
    const TMP3Error code = Settle(MP3ERR_SRead);
    fLastResult.Reason = platform::Utf8ToU16(error.what());
    return code;
  } catch (const std::exception& error) {
    const TMP3Error code = Settle(ID3ERR_Unclassified);
    fLastResult.Reason = platform::Utf8ToU16(error.what());
    return code;
  }
}

}  // namespace tagwerk
