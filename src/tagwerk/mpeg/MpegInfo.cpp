#include "tagwerk/mpeg/MpegInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "tagwerk/mpeg/MpegTables.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

// The size of the window through which the scan once read (see
// FormerWindowEnd).
constexpr int64_t kWindowSize = 512;
constexpr int64_t kHeaderSize = 4;

using mpeg_tables::kSamplerates;
using mpeg_tables::Layer2ModeAllowed;

// The "VBRI" tag sits at one offset in every version and mode.
constexpr size_t kVbriOffset = 36;
constexpr size_t kVbriFramesOffset = kVbriOffset + 14;

int32_t BitrateFor(int32_t version, int32_t layer, int index) {
  return mpeg_tables::Bitrate(version, layer, index);
}

bool LooksLikeSync(const uint8_t* bytes) { return bytes[0] == 0xFF && bytes[1] >= 0xE0; }

// A cheap first test of the two bytes behind an FF: false only for what
// ParseFrameHeader refuses anyway (no sync, reserved version or layer, bit
// rate index 15, sample rate index 3). Runs of FF bytes end here.
bool MayStartHeader(uint8_t b1, uint8_t b2) {
  const bool syncVersionLayer = b1 >= 0xE0 && ((b1 >> 3) & 0x03) != 0x01 && ((b1 >> 1) & 0x03) != 0;
  return syncVersionLayer && (b2 >> 4) != 15 && ((b2 >> 2) & 0x03) != 3;
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// The stream is read in large chunks; a candidate is looked at only when the
// buffer also holds everything its tests may need behind it.
constexpr int64_t kChunkSize = 256 * 1024;
// The longest frame any header describes (MPEG-1 layer II, 384 kbit/s,
// 32000 Hz, padded) and what the tests of one candidate read at most: its
// frame, the second frame and the third frame's header.
constexpr int64_t kLongestFrame = 1729;
constexpr int64_t kLookahead = 4096;
static_assert(kLookahead >= 2 * kLongestFrame + kHeaderSize);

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

// Up to kChunkSize + kLookahead bytes of the stream from `start_`.
class TMpegInfo::TScanBuffer {
 public:
  TScanBuffer(TStream& stream, int64_t size)
      : stream_(stream), bytes_(static_cast<size_t>(kChunkSize + kLookahead)), end_(size) {}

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
  TStream& stream_;
  std::vector<uint8_t> bytes_;
  int64_t start_ = 0;
  int64_t length_ = 0;
  int64_t end_;
};

// MPEG audio frame header, 4 bytes b0..b3 (bit 7 most significant):
//   b0 all, b1 7..5  frame sync, all ones
//   b1 4..3          version: 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1
//   b1 2..1          layer: 00 reserved, 01 III, 10 II, 11 I
//   b1 0             protection: 0 = a CRC follows
//   b2 7..4          bit rate index (15 invalid, 0 free format)
//   b2 3..2          sample rate index (3 invalid)
//   b2 1             padding
//   b2 0             private, ignored
//   b3 7..6          channel mode
//   b3 5..4          mode extension
//   b3 3             copyright
//   b3 2             original
//   b3 1..0          emphasis
TMpegInfo::TMpegFrameHeader TMpegInfo::ParseFrameHeader(const uint8_t* b) {
  TMpegFrameHeader h;
  if (!LooksLikeSync(b)) return h;

  const mpeg_tables::TVersionAndLayer v = mpeg_tables::DecodeVersionAndLayer(b[1]);
  h.version = v.version;
  h.layer = v.layer;
  h.protection = v.protection;
  if (h.layer == 0) return h;

  const int bitrateIndex = b[2] >> 4;
  if (bitrateIndex == 15) return h;
  h.bitrate = BitrateFor(h.version, h.layer, bitrateIndex);
  const int samplerateIndex = (b[2] >> 2) & 0x03;
  h.samplerate = samplerateIndex == 3 ? 0 : kSamplerates[h.version - 1][samplerateIndex];

  h.padding = (b[2] & 0x02) != 0;
  h.channelmode = static_cast<uint8_t>(b[3] >> 6);
  h.extension = static_cast<uint8_t>((b[3] >> 4) & 0x03);
  h.copyright = (b[3] & 0x08) != 0;
  h.original = (b[3] & 0x04) != 0;
  h.emphasis = static_cast<uint8_t>(b[3] & 0x03);

  if (h.layer == 2 && !Layer2ModeAllowed(h.bitrate, h.channelmode)) return h;

  const int32_t length =
      FrameLength(h.version, h.layer, h.padding ? 1 : 0, h.samplerate, h.bitrate);
  if (length < 1) return h;
  h.frameLength = static_cast<uint16_t>(length);
  h.valid = true;
  return h;
}

int32_t TMpegInfo::FrameLength(int32_t version, int32_t layer, int32_t padding,
                               int32_t samplerate, int32_t bitrate) {
  if (samplerate == 0) return -2;
  if (layer == 1) {
    // Layer I counts in slots of 4 bytes.
    const auto slots = static_cast<int32_t>(std::trunc(12000.0 * bitrate / samplerate));
    return (slots + padding) * 4;
  }
  const int32_t factor = version == 1 ? 144000 : 72000;
  return factor * bitrate / samplerate + padding;
}

// "Xing"/"Info" summary at offset d of the first frame:
//   d + 0   4  "Xing" (variable bit rate) or "Info" (constant bit rate)
//   d + 4   4  flags, big-endian; bit 0 of byte d + 7: a frame count follows
//   d + 8   4  frame count, big-endian
TMpegInfo::TVbrHeaderInfo TMpegInfo::FindXingHeader(const TMpegFrameHeader& header,
                                                    const TFrameData& frame) {
  TVbrHeaderInfo info;
  const size_t d = static_cast<size_t>(mpeg_tables::XingOffset(header.version, header.channelmode));

  const size_t needed = d + 12;
  if (frame.length < frame.offset || frame.length - frame.offset < needed) return info;
  const uint8_t* tag = frame.data + frame.offset + d;
  const bool xing = std::memcmp(tag, "Xing", 4) == 0;
  if (!xing && std::memcmp(tag, "Info", 4) != 0) return info;

  const bool countFollows = (tag[7] & 0x01) != 0;
  info.frames = countFollows ? static_cast<int32_t>(BigEndian32(tag + 8)) : 0;
  info.frameLength = header.frameLength;
  info.variable = xing;
  info.found = info.frames > 0;
  info.noCount = info.frames == 0;
  return info;
}

// "VBRI" summary, offsets from the frame's first byte:
//   36  4  "VBRI"
//   50  4  frame count, big-endian
TMpegInfo::TVbrHeaderInfo TMpegInfo::FindVbriHeader(const TMpegFrameHeader& header,
                                                    const TFrameData& frame) {
  TVbrHeaderInfo info;
  info.variable = true;
  const size_t needed = kVbriFramesOffset + 4;
  if (frame.length < frame.offset || frame.length - frame.offset < needed) return info;
  const uint8_t* start = frame.data + frame.offset;
  if (std::memcmp(start + kVbriOffset, "VBRI", 4) != 0) return info;
  info.frames = static_cast<int32_t>(BigEndian32(start + kVbriFramesOffset));
  info.found = true;
  info.frameLength = header.frameLength;
  return info;
}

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
  TMpegFrameHeader parsed;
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
      if (!MayStartHeader(base[i + 1], base[i + 2])) continue;
      const uint32_t word = BigEndian32(base + i);
      if (word != parsedWord) {
        parsed = ParseFrameHeader(base + i);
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
bool TMpegInfo::TryCandidate(const TScanBuffer& buffer, const TMpegFrameHeader& header,
                             int64_t p, int64_t start, int64_t size) {
  const int64_t fl = header.frameLength;
  const int64_t end = buffer.DataEnd();
  // Without a second frame only a "VBRI" summary could still accept the
  // candidate; dense runs of false candidates end here.
  if (p + fl + kHeaderSize <= end && p + int64_t{kVbriFramesOffset} + 4 <= end &&
      !LooksLikeSync(buffer.At(p + fl)) &&
      std::memcmp(buffer.At(p + int64_t{kVbriOffset}), "VBRI", 4) != 0)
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
  const TFrameData frame{buffer.At(p), static_cast<size_t>(available), 0};

  TVbrHeaderInfo summary = FindXingHeader(header, frame);
  if (summary.noCount) return false;
  if (!summary.found) {
    const TVbrHeaderInfo vbri = FindVbriHeader(header, frame);
    if (vbri.found) return Accept(header, &vbri, p, size);
  }

  const TMpegFrameHeader second = ParseFrameHeader(frame.data + fl);
  if (!second.valid) return false;

  // Only the sync of the third frame is looked at.
  const int64_t q = p + fl + second.frameLength;
  if (q + kHeaderSize > end) return false;
  if (!LooksLikeSync(buffer.At(q))) return false;
  return Accept(header, summary.found ? &summary : nullptr, p, size);
}

// Takes over the candidate's values. A computation that would divide by
// zero rejects the candidate; what was assigned before it stays.
bool TMpegInfo::Accept(const TMpegFrameHeader& h, const TVbrHeaderInfo* summary, int64_t p,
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
    const int64_t bytes = size - p - summary->frameLength;
    const double samplesPerKbit = Fversion == 1 ? 144.0 : 72.0;
    const double divisor = static_cast<double>(summary->frames) * samplesPerKbit;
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
    TFileStream stream(fileName, TFileMode::ReadShareDenyWrite);
    stream.SetPosition(0);
    return LoadFromStream(stream);
  } catch (const std::exception&) {
    return MP3ERR_FOpenR;
  }
}

}  // namespace tagwerk
