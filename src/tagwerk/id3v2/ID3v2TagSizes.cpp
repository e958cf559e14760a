#include "tagwerk/id3v2/ID3v2TagSizes.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "tagwerk/id3v2/ID3v2FrameHeader.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

// The walk below follows TID3v2Tag::ReadFromStream and
// TID3v2Frame::ReadFromStream step by step, but steps over frame contents
// instead of keeping them. fuzz/ID3v2TagSizesFuzz.cpp compares the two on
// every input; a change to either reader must reach the other.

namespace {

constexpr int64_t kFooterSize = kID3v2FooterSize;
constexpr int64_t kV2FrameIDLength = kID3v22FrameIDLength;
constexpr int64_t kFrameIDLength = kID3v2FrameIDLength;
constexpr int64_t kGroupIDLength = kID3v2GroupIDLength;
constexpr int64_t kDataLengthIndicatorLength = kID3v2DataLengthIndicatorLength;

// A frame may receive at most this many zeros that its tag does not hold;
// one needing more counts as cut short (as in the frame reader).
constexpr int64_t kMaxUnheldZeros = 64 * 1024;

constexpr int64_t kChunkSize = 64 * 1024;

// Undoing unsynchronisation drops every 00 that directly follows an FF of
// the input, one byte at a time; a run may be cut anywhere.
class TUnsyncCounter {
 public:
  // Bytes the input keeps.
  int64_t Feed(const uint8_t* bytes, int64_t count) {
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
      if (!(previousWasFF_ && bytes[i] == 0x00)) ++kept;
      previousWasFF_ = bytes[i] == 0xFF;
    }
    return kept;
  }
  int64_t FeedZeros(int64_t count) {
    if (count <= 0) return 0;
    const int64_t kept = previousWasFF_ ? count - 1 : count;
    previousWasFF_ = false;
    return kept;
  }
  bool PreviousWasFF() const { return previousWasFF_; }

 private:
  bool previousWasFF_ = false;
};

}  // namespace

// The tag body as the frames see it, read front to back through one chunk:
// `rawLength` bytes of the stream from `rawStart`; when unsynchronised, with
// the unsynchronisation undone and an end the stream does not hold read as
// zeros (held bytes first, then the zero tail).
class TID3v2TagSizes::TBodyReader {
 public:
  TBodyReader(TStream& stream, int64_t rawStart, int64_t rawLength, bool unsynchronised)
      : stream_(stream),
        rawStart_(rawStart),
        rawLength_(rawLength),
        unsynchronised_(unsynchronised),
        raw_(static_cast<size_t>(std::clamp<int64_t>(rawLength, 1, kChunkSize))) {
    if (unsynchronised_) {
      Measure();
    } else {
      held_ = rawLength_;  // the caller made sure the stream holds it
    }
  }

  int64_t Size() const { return held_ + zeros_; }
  int64_t Position() const { return position_; }
  int64_t HeldRemaining() const { return std::max<int64_t>(0, held_ - position_); }

  // Like a stream's Read: up to count bytes, fewer at the end.
  int64_t Read(uint8_t* out, int64_t count) {
    return Consume(count, [&out](const uint8_t* bytes, int64_t n) {
      if (bytes != nullptr) {
        std::memcpy(out, bytes, static_cast<size_t>(n));
      } else {
        std::memset(out, 0, static_cast<size_t>(n));
      }
      out += n;
    });
  }

  // Like Read, without keeping the bytes. A plain body is stepped over
  // without reading what lies beyond the chunk.
  int64_t Advance(int64_t count) {
    if (unsynchronised_) return Consume(count, [](const uint8_t*, int64_t) {});
    const int64_t total = std::clamp<int64_t>(Size() - position_, 0, count);
    const int64_t inChunk = std::min(total, chunkEnd_ - chunkBegin_);
    chunkBegin_ += inChunk;
    rawRead_ += total - inChunk;  // the chunk is used up when this is not 0
    position_ += total;
    return total;
  }

  // Reads up to count bytes and gives how many a frame's own undoing of
  // unsynchronisation makes of them, the zeros it adds for a cut-short end
  // included (ReadUnsynchronisedPart plus its missing zeros).
  int64_t UnsynchronisedLength(int64_t count) {
    if (count <= 0) return 0;
    TUnsyncCounter counter;
    int64_t kept = 0;
    const int64_t read = Consume(count, [&](const uint8_t* bytes, int64_t n) {
      kept += bytes != nullptr ? counter.Feed(bytes, n) : counter.FeedZeros(n);
    });
    int64_t missing = count - read;
    if (missing > 0 && counter.PreviousWasFF()) --missing;  // pairs with the final FF
    return kept + missing;
  }

 private:
  // First pass over an unsynchronised body: how many bytes it holds once
  // restored, and how many zeros stand for what the stream lacks.
  void Measure() {
    TUnsyncCounter counter;
    int64_t read = 0;
    while (read < rawLength_) {
      const int64_t n = ReadRaw(read, std::min<int64_t>(rawLength_ - read, kChunkSize));
      if (n <= 0) break;
      held_ += counter.Feed(raw_.data(), n);
      read += n;
    }
    zeros_ = rawLength_ - read;
    if (zeros_ > 0 && counter.PreviousWasFF()) --zeros_;
  }

  int64_t ReadRaw(int64_t offset, int64_t count) {
    stream_.SetPosition(rawStart_ + offset);
    return stream_.Read(raw_.data(), count);
  }

  // Hands the next count body bytes (fewer at the end) to use(bytes, n),
  // with bytes null for a stretch of the zero tail; gives how many.
  template <typename Use>
  int64_t Consume(int64_t count, Use use) {
    const int64_t total = std::clamp<int64_t>(Size() - position_, 0, count);
    int64_t left = total;
    while (left > 0 && position_ < held_) {
      if (chunkBegin_ == chunkEnd_ && !FillChunk()) break;
      const int64_t n = std::min({left, chunkEnd_ - chunkBegin_, held_ - position_});
      use(chunk_ + chunkBegin_, n);
      chunkBegin_ += n;
      position_ += n;
      left -= n;
    }
    if (left > 0) use(nullptr, left);
    position_ += left;
    return total;
  }

  // The next piece of held body bytes; false when there is none.
  bool FillChunk() {
    chunkBegin_ = chunkEnd_ = 0;
    while (rawRead_ < rawLength_) {
      const int64_t n = ReadRaw(rawRead_, std::min<int64_t>(rawLength_ - rawRead_, kChunkSize));
      if (n <= 0) return false;
      rawRead_ += n;
      if (!unsynchronised_) {
        chunk_ = raw_.data();
        chunkEnd_ = n;
        return true;
      }
      // Restored in place: the kept bytes move to the front.
      int64_t kept = 0;
      for (int64_t i = 0; i < n; ++i) {
        const uint8_t byte = raw_[static_cast<size_t>(i)];
        if (!(previousWasFF_ && byte == 0x00)) raw_[static_cast<size_t>(kept++)] = byte;
        previousWasFF_ = byte == 0xFF;
      }
      chunk_ = raw_.data();
      chunkEnd_ = kept;
      if (kept > 0) return true;
    }
    return false;
  }

  TStream& stream_;
  const int64_t rawStart_;
  const int64_t rawLength_;
  const bool unsynchronised_;
  std::vector<uint8_t> raw_;
  int64_t held_ = 0;   // body bytes the stream holds (restored)
  int64_t zeros_ = 0;  // zeros behind them
  int64_t position_ = 0;
  int64_t rawRead_ = 0;
  bool previousWasFF_ = false;
  const uint8_t* chunk_ = nullptr;
  int64_t chunkBegin_ = 0;
  int64_t chunkEnd_ = 0;
};

void TID3v2TagSizes::Clear() {
  fHeader = TID3v2HeaderFields{};
  fPaddingSize = 0;
  fUsePadding = true;
  fFrameCount = 0;
  fReason.clear();
}

// -------------------------------------------------------------------- header

// The header fields stay even when the extended header behind them cannot
// be read, so Exists() and Size() tell what the header said.
TMP3Error TID3v2TagSizes::ReadHeader(TStream& stream) {
  return ReadID3v2HeaderReporting(stream, fHeader, fReason);
}

// ---------------------------------------------------------------------- body

TMP3Error TID3v2TagSizes::ReadFromStream(TStream& stream) {
  Clear();
  const TMP3Error headerResult = ReadHeader(stream);
  if (!fHeader.Exists || headerResult != MP3ERR_None) return headerResult;

  const int64_t bodyEnd = int64_t{fHeader.TagSize} - (fHeader.FlgFooterPresent ? kFooterSize : 0);
  const int64_t bodyStart = stream.Position();
  const int64_t bodyLength = bodyStart < bodyEnd ? bodyEnd - bodyStart : 0;

  if (fHeader.FlgUnsynch && fHeader.Version.Major <= 3) {
    TBodyReader body(stream, bodyStart, bodyLength, true);
    return WalkFrames(body);
  }
  // A plainly stored body the stream cannot hold raises the read error
  // before anything is read, as the full read does.
  if (bodyLength > 0 && stream.Size() - bodyStart < bodyLength)
    throw EReadError("The tag declares more bytes than the file holds.");
  TBodyReader body(stream, bodyStart, bodyLength, false);
  return WalkFrames(body);
}

TMP3Error TID3v2TagSizes::WalkFrames(TBodyReader& body) {
  fUsePadding = false;
  fFrameCount = 0;
  try {
    WalkFrameList(body);
    return MP3ERR_None;
  } catch (const EReadError&) {
    return MP3ERR_SRead;
  } catch (const std::exception& error) {
    return ReportUnclassifiedReadError(error, fReason);
  }
}

void TID3v2TagSizes::WalkFrameList(TBodyReader& body) {
  const int64_t idLength = fHeader.Version.Major == 2 ? kV2FrameIDLength : kFrameIDLength;
  const int64_t size = body.Size();
  while (body.Position() < size) {
    const int64_t remaining = size - body.Position();
    uint8_t id[kFrameIDLength];
    // Anything that cannot start an identifier begins the padding.
    if (remaining < idLength || body.Read(id, idLength) != idLength ||
        !ValidFrameChars(std::string(reinterpret_cast<const char*>(id),
                                     static_cast<size_t>(idLength)))) {
      fPaddingSize = static_cast<uint32_t>(remaining);
      fUsePadding = true;
      return;
    }
    SkipFrame(body);  // a frame that fails to read is not counted
    ++fFrameCount;
  }
}

// The frame header behind the identifier, as DecodeID3v2FrameHeader reads
// it; the size counts every stored byte behind the header, prefixes
// included. Throws EReadError for a frame cut short, ERangeError for a
// size smaller than its prefixes, where the frame reader does.
void TID3v2TagSizes::SkipFrame(TBodyReader& body) {
  const bool v2 = fHeader.Version.Major == 2;
  uint8_t h[kID3v2FrameHeaderRest] = {};
  body.Read(h, static_cast<int64_t>(v2 ? kID3v22FrameHeaderRest : kID3v2FrameHeaderRest));
  const TID3v2FrameHeaderFields frame = DecodeID3v2FrameHeader(fHeader.Version.Major, h);
  const int64_t size = frame.size;
  const int64_t prefix = frame.parsable ? (frame.grouped ? kGroupIDLength : 0) +
                                              (frame.dataLengthIndicator ? kDataLengthIndicatorLength : 0)
                                        : 0;

  if (frame.unsynchronised) {
    // The prefixes are taken from the restored body.
    if (size - body.HeldRemaining() > kMaxUnheldZeros) throw EReadError();
    if (body.UnsynchronisedLength(size) < prefix) throw ERangeError();
    return;
  }
  body.Advance(prefix);
  if (size < prefix) throw ERangeError();
  const int64_t length = size - prefix;
  if (body.Size() - body.Position() < length) throw EReadError();
  if (length - body.HeldRemaining() > kMaxUnheldZeros) throw EReadError();
  body.Advance(length);
}

// ---------------------------------------------------------------------- file

TMP3Error TID3v2TagSizes::ReadFromFile(const std::u16string& filename) {
  if (!TagFileExists(filename)) return MP3ERR_NoFile;
  try {
    TFileStream file(filename, TFileMode::ReadShareDenyWrite);
    return ReadFromStream(file);
  } catch (const std::exception&) {
    return MP3ERR_FOpenR;
  }
}

}  // namespace tagwerk
