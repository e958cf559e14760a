#include "tagwerk/mpeg/MpegInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "tagwerk/io/FileChange.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

// The size of the window through which the scan once read (see
// FormerWindowEnd).
constexpr int64_t kWindowSize = 512;
constexpr int64_t kHeaderSize = kMpegHeaderSize;

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// The stream is read in large chunks; a candidate is looked at only when the
// buffer also holds everything its tests may need behind it.
constexpr int64_t kChunkSize = 256 * 1024;
// What the tests of one candidate read at most: its frame, the second
// frame and the third frame's header.
constexpr int64_t kLookahead = 8192;
static_assert(kLookahead >= 2 * int64_t{kLongestMpegFrame} + kHeaderSize);

// The scan used to look at the stream through a window of kWindowSize bytes
// that was refilled from a candidate once the candidate reached its last 4
// bytes. A frame lying inside that window was tested with the window's bytes
// up to its end, one crossing it with exactly the frame and 4 bytes more; a
// summary of a short frame that reaches past the frame was therefore seen in
// the first case only. The scan keeps that rule, so it finds what it always
// found: this is where that window ended for a candidate.
constexpr int64_t kWindowStep = kWindowSize - kHeaderSize;
int64_t FormerWindowEnd(int64_t position, int64_t start, int64_t end) {
  const int64_t windowStart = start + (position - start) / kWindowStep * kWindowStep;
  return std::min(windowStart + kWindowSize, end);
}

}  // namespace

// What the scan takes from a "Xing"/"Info" or "VBRI" summary.
struct TMpegInfo::TScanSummary {
  int32_t frames = 0;
  int32_t frameLength = 0;  // of the frame that carries the summary
  bool variable = false;
};

// Up to kChunkSize + kLookahead bytes of the stream from `start_`.
class TMpegInfo::TScanBuffer {
 public:
  TScanBuffer(TStream& stream, int64_t size)
      : stream_(stream),
        // No larger than the stream: a small file does not pay for a
        // buffer it cannot fill.
        most_(std::clamp<int64_t>(size, 0, kChunkSize + kLookahead)),
        end_(size) {}

  // Holds `position` onwards as far as the buffer or the stream goes;
  // bytes already held are kept rather than read again.
  void FillFrom(int64_t position) {
    int64_t kept = 0;
    if (position >= start_ && position < End()) {
      kept = End() - position;
      std::memmove(bytes_.data(), bytes_.data() + (position - start_), static_cast<size_t>(kept));
    }
    start_ = position;
    length_ = kept;
    Grow();
    const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(bytes_.size()), end_ - start_);
    if (length_ >= wanted) return;
    stream_.SetPosition(End());
    while (length_ < wanted) {
      const int64_t got = stream_.Read(bytes_.data() + length_, wanted - length_);
      if (got <= 0) {
        end_ = End();  // the stream holds less than it said
        break;
      }
      length_ += got;
    }
  }

  // Where the stream's bytes end: its size, unless reading stopped earlier.
  int64_t DataEnd() const { return end_; }
  int64_t End() const { return start_ + length_; }
  // Candidates before this position have all their tests' bytes held.
  int64_t CandidateLimit() const {
    return End() >= end_ ? end_ - kHeaderSize + 1 : End() - kLookahead;
  }
  const uint8_t* At(int64_t position) const { return bytes_.data() + (position - start_); }

 private:
  // The first fill is small, since the audio nearly always starts at once;
  // each later one holds four times as much, up to the largest chunk.
  static constexpr int64_t kFirstFill = 4 * kLookahead;
  void Grow() {
    const auto held = static_cast<int64_t>(bytes_.size());
    bytes_.resize(static_cast<size_t>(std::min(most_, held == 0 ? kFirstFill : held * 4)));
  }

  TStream& stream_;
  int64_t most_;  // the largest the buffer gets
  std::vector<uint8_t> bytes_;
  int64_t start_ = 0;
  int64_t length_ = 0;
  int64_t end_;
};

TMP3Error TMpegInfo::LoadFromStream(TStream& stream) {
  Fvalid = false;
  FfirstHeaderPosition = -1;
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  FFilesize = size;
  TScanBuffer buffer(stream, size);

  // Long runs of the same header (a file of FF bytes, or a pattern) are
  // parsed once.
  uint32_t parsedWord = 0;  // never a candidate's: those begin with FF
  TMpegFrameHeaderInfo parsed;
  for (int64_t p = start; p <= buffer.DataEnd() - kHeaderSize;) {
    buffer.FillFrom(p);
    const int64_t limit = buffer.CandidateLimit();
    if (limit <= p) break;  // the stream ended before its size
    const uint8_t* const base = buffer.At(p);
    const auto count = static_cast<size_t>(limit - p);
    for (size_t i = 0; i < count; ++i) {
      if (base[i] != 0xFF) {
        // Most positions fail at the sync already; find the next FF at once.
        const void* hit = std::memchr(base + i, 0xFF, count - i);
        if (hit == nullptr) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
      }
      if (!LooksLikeMpegSync(base + i)) continue;
      const uint32_t word = BigEndian32(base + i);
      if (word != parsedWord) {
        parsed = ParseMpegHeader(base + i);
        parsedWord = word;
      }
      if (!parsed.valid) continue;
      const int64_t candidate = p + static_cast<int64_t>(i);
      if (TryCandidate(buffer, parsed, candidate, start, size)) {
        Fvalid = true;
        FfirstHeaderPosition = candidate;
        return MP3ERR_None;
      }
    }
    p = limit;
  }
  return MPEGERR_NoFrame;
}

// A candidate is a valid header followed by a second valid header and the
// sync of a third, or a first frame that carries a usable summary. The
// buffer holds every byte looked at here.
bool TMpegInfo::TryCandidate(const TScanBuffer& buffer, const TMpegFrameHeaderInfo& header,
                             int64_t p, int64_t start, int64_t size) {
  const int64_t fl = header.frameLength;
  const int64_t end = buffer.DataEnd();
  // Without a second frame only a "VBRI" summary could still accept the
  // candidate; dense runs of false candidates end here.
  if (p + fl + kHeaderSize <= end && !LooksLikeMpegSync(buffer.At(p + fl)) &&
      !ParseVbriSummary(buffer.At(p), static_cast<size_t>(end - p)).Found())
    return false;

  // The frame and the 4 bytes after it, with as many bytes behind them as
  // the former window held.
  const int64_t windowEnd = FormerWindowEnd(p, start, end);
  int64_t available;
  if (p + fl + kHeaderSize <= windowEnd) {
    available = windowEnd - p;
  } else if (p + fl + kHeaderSize <= end) {
    available = fl + kHeaderSize;
  } else {
    return false;
  }
  const uint8_t* frame = buffer.At(p);
  const auto length = static_cast<size_t>(available);

  // A "Xing"/"Info" summary counts with a frame count above 0; without a
  // count (or with 0) the candidate is no start of audio.
  std::optional<TScanSummary> summary;
  const TVbrSummary xing = ParseXingSummary(header, frame, length);
  if (xing.Found()) {
    const auto frames = static_cast<int32_t>(xing.hasFrames ? xing.frames : 0);
    if (frames == 0) return false;
    if (frames > 0) summary = TScanSummary{frames, header.frameLength, xing.kind == TSummaryKind::Xing};
  }
  if (!summary) {
    const TVbrSummary vbri = ParseVbriSummary(frame, length);
    if (vbri.Found()) {
      const TScanSummary counted{static_cast<int32_t>(vbri.frames), header.frameLength, true};
      return Accept(header, &counted, p, size);
    }
  }

  const TMpegFrameHeaderInfo second = ParseMpegHeader(frame + fl);
  if (!second.valid) return false;

  // Only the sync of the third frame is looked at.
  const int64_t q = p + fl + second.frameLength;
  if (q + kHeaderSize > end) return false;
  if (!LooksLikeMpegSync(buffer.At(q))) return false;
  return Accept(header, summary ? &*summary : nullptr, p, size);
}

// Takes over the candidate's values. A computation that would divide by
// zero rejects the candidate; what was assigned before it stays.
bool TMpegInfo::Accept(const TMpegFrameHeaderInfo& h, const TScanSummary* summary, int64_t p,
                       int64_t size) {
  Fversion = h.version;
  Flayer = h.layer;
  Fprotection = h.protection;
  Fsamplerate = h.samplerate;
  Fchannelmode = h.channelmode;
  Fextension = h.extension;
  Fcopyright = h.copyright;
  Foriginal = h.original;
  Femphasis = h.emphasis;

  if (summary) {
    // Average bit rate in kbit/s: the bytes behind the summary frame over
    // the playing time of its frames (frames x samples per frame / rate).
    const int64_t bytes = size - p - summary->frameLength;
    const double bytesPerKbit = h.SamplesPerFrame() / 8.0;
    const double divisor = static_cast<double>(summary->frames) * bytesPerKbit;
    if (divisor == 0) return false;
    const double average = Fsamplerate / 1000.0 * static_cast<double>(bytes) / divisor;
    Fbitrate = static_cast<uint16_t>(RoundHalfEven(average));  // kept modulo 65536
    Fvbr = summary->variable;
    if (Fbitrate == 0) return false;
    Fdauer = static_cast<int32_t>(
        RoundHalfEven(static_cast<double>(bytes) * 8.0 / (Fbitrate * 1000.0)));
    Fframes = summary->frames;
    return true;
  }

  const int64_t bytes = size - p;
  Fframes = static_cast<int32_t>(static_cast<int64_t>(
      std::trunc(static_cast<double>(bytes) / h.frameLength)));
  Fbitrate = static_cast<uint16_t>(h.bitrate);
  Fvbr = false;
  if (Fbitrate == 0) return false;
  Fdauer = static_cast<int32_t>(bytes * 8 / (int64_t{Fbitrate} * 1000));
  return true;
}

TMP3Error TMpegInfo::LoadFromFile(const std::u16string& fileName) {
  if (!TagFileExists(fileName)) return MP3ERR_NoFile;
  try {
    TTagResult refused;
    const std::unique_ptr<TFileStream> stream = OpenToRead(fileName, refused);
    if (!stream) return MP3ERR_FOpenR;
    return LoadFromStream(*stream);
  } catch (const std::exception&) {
    return MP3ERR_FOpenR;
  }
}

}  // namespace tagwerk
