#include "test_util/MpegInfoReference.h"

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "tagwerk/support/TagHelpers.h"

using namespace tagwerk;

namespace test_util {

namespace {

// The scan looks at the stream through a window of this many bytes.
constexpr int64_t kWindowSize = 512;
constexpr int64_t kHeaderSize = 4;

// Bit rates in kbit/s by bit rate index 0..14 (0 = free format).
constexpr int32_t kBitratesMpeg1Layer1[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                              256, 288, 320, 352, 384, 416, 448};
constexpr int32_t kBitratesMpeg1Layer2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                              128, 160, 192, 224, 256, 320, 384};
constexpr int32_t kBitratesMpeg1Layer3[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                              112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kBitratesMpeg2Layer1[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                              128, 144, 160, 176, 192, 224, 256};
constexpr int32_t kBitratesMpeg2Layer23[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                               64, 80, 96, 112, 128, 144, 160};

// Sample rates in Hz by version (1, 2, 3 = 2.5) and sample rate index 0..2.
constexpr int32_t kSamplerates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

constexpr int32_t kSingleChannel = 3;

// Offsets of the "Xing"/"Info" tag inside the first frame.
constexpr size_t kXingOffsetMpeg1 = 36;
constexpr size_t kXingOffsetMpeg1Mono = 21;
constexpr size_t kXingOffsetMpeg2 = 21;
constexpr size_t kXingOffsetMpeg2Mono = 13;
// The "VBRI" tag sits at one offset in every version and mode.
constexpr size_t kVbriOffset = 36;
constexpr size_t kVbriFramesOffset = kVbriOffset + 14;

int32_t BitrateFor(int32_t version, int32_t layer, int index) {
  if (version == 1) {
    if (layer == 1) return kBitratesMpeg1Layer1[index];
    if (layer == 2) return kBitratesMpeg1Layer2[index];
    return kBitratesMpeg1Layer3[index];
  }
  if (layer == 1) return kBitratesMpeg2Layer1[index];
  return kBitratesMpeg2Layer23[index];
}

// Layer II allows only some bit rate / channel mode pairs.
bool Layer2ModeAllowed(int32_t bitrate, int32_t channelmode) {
  const bool single = channelmode == kSingleChannel;
  switch (bitrate) {
    case 32: case 48: case 56: case 80: return single;
    case 224: case 256: case 320: case 384: return !single;
    default: return true;
  }
}

bool LooksLikeSync(const uint8_t* bytes) { return bytes[0] == 0xFF && bytes[1] >= 0xE0; }

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

}  // namespace

// The bytes of the stream the scan currently looks at: up to kWindowSize
// bytes from `start_`.
class TMpegInfoReference::TScanWindow {
 public:
  explicit TScanWindow(TStream& stream) : stream_(stream) {}

  void FillFrom(int64_t position) {
    stream_.SetPosition(position);
    const int64_t got = stream_.Read(bytes_.data(), kWindowSize);
    start_ = position;
    length_ = got > 0 ? got : 0;
  }

  int64_t End() const { return start_ + length_; }
  bool Holds(int64_t position, int64_t count) const {
    return position >= start_ && length_ - (position - start_) >= count;
  }
  const uint8_t* At(int64_t position) const { return bytes_.data() + (position - start_); }

  // The window as frame data for a frame starting at position.
  TFrameData FrameAt(int64_t position) const {
    return {bytes_.data(), static_cast<size_t>(length_), static_cast<size_t>(position - start_)};
  }

 private:
  TStream& stream_;
  std::array<uint8_t, kWindowSize> bytes_{};
  int64_t start_ = 0;
  int64_t length_ = 0;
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
TMpegInfoReference::TMpegFrameHeader TMpegInfoReference::ParseFrameHeader(const uint8_t* b) {
  TMpegFrameHeader h;
  if (!LooksLikeSync(b)) return h;

  const int versionBits = (b[1] >> 3) & 0x03;
  if (versionBits == 0x01) return h;
  h.version = versionBits == 0x03 ? 1 : versionBits == 0x02 ? 2 : 3;
  const int layerBits = (b[1] >> 1) & 0x03;
  if (layerBits == 0) return h;
  h.layer = 4 - layerBits;
  h.protection = (b[1] & 0x01) == 0;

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

int32_t TMpegInfoReference::FrameLength(int32_t version, int32_t layer, int32_t padding,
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
TMpegInfoReference::TVbrHeaderInfo TMpegInfoReference::FindXingHeader(const TMpegFrameHeader& header,
                                                    const TFrameData& frame) {
  TVbrHeaderInfo info;
  const bool single = header.channelmode == kSingleChannel;
  size_t d;
  if (header.version == 1)
    d = single ? kXingOffsetMpeg1Mono : kXingOffsetMpeg1;
  else
    d = single ? kXingOffsetMpeg2Mono : kXingOffsetMpeg2;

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
TMpegInfoReference::TVbrHeaderInfo TMpegInfoReference::FindVbriHeader(const TMpegFrameHeader& header,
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

TMP3Error TMpegInfoReference::LoadFromStream(TStream& stream) {
  Fvalid = false;
  FfirstHeaderPosition = -1;
  const int64_t start = stream.Position();
  TScanWindow window(stream);
  window.FillFrom(start);
  const int64_t size = stream.Size();
  FFilesize = size;

  for (int64_t p = start; p <= size - kHeaderSize; ++p) {
    // The window slides forward only when the candidate reaches its end.
    if (window.End() - p <= kHeaderSize) {
      window.FillFrom(p);
      if (!window.Holds(p, kHeaderSize)) break;  // the stream ended early
    }
    // Most positions fail at the sync already; skip them cheaply.
    if (!LooksLikeSync(window.At(p))) continue;
    if (TryCandidate(stream, window, p, size)) {
      Fvalid = true;
      FfirstHeaderPosition = p;
      return MP3ERR_None;
    }
  }
  return MPEGERR_NoFrame;
}

// A candidate is a valid header followed by a second valid header and the
// sync of a third, or a first frame that carries a usable summary.
bool TMpegInfoReference::TryCandidate(TStream& stream, TScanWindow& window, int64_t p, int64_t size) {
  const TMpegFrameHeader header = ParseFrameHeader(window.At(p));
  if (!header.valid) return false;
  const int64_t fl = header.frameLength;

  // The frame and the 4 bytes after it, from the window or read separately.
  std::vector<uint8_t> separate;
  TFrameData frame;
  if (window.Holds(p, fl + kHeaderSize)) {
    frame = window.FrameAt(p);
  } else if (size - p >= fl + kHeaderSize) {
    separate.resize(static_cast<size_t>(fl + kHeaderSize));
    stream.SetPosition(p);
    const int64_t got = stream.Read(separate.data(), fl + kHeaderSize);
    separate.resize(static_cast<size_t>(got > 0 ? got : 0));
    frame = {separate.data(), separate.size(), 0};
  } else {
    return false;
  }

  TVbrHeaderInfo summary = FindXingHeader(header, frame);
  if (summary.noCount) return false;
  if (!summary.found) {
    const TVbrHeaderInfo vbri = FindVbriHeader(header, frame);
    if (vbri.found) return Accept(header, &vbri, p, size);
  }

  if (frame.length - frame.offset < static_cast<size_t>(fl + kHeaderSize)) return false;
  const TMpegFrameHeader second = ParseFrameHeader(frame.data + frame.offset + fl);
  if (!second.valid) return false;

  // Only the sync of the third frame is looked at.
  const int64_t q = p + fl + second.frameLength;
  uint8_t third[kHeaderSize];
  if (window.Holds(q, kHeaderSize)) {
    std::memcpy(third, window.At(q), kHeaderSize);
  } else if (size - q >= kHeaderSize) {
    stream.SetPosition(q);
    if (stream.Read(third, kHeaderSize) != kHeaderSize) return false;
  } else {
    return false;
  }
  if (!LooksLikeSync(third)) return false;
  return Accept(header, summary.found ? &summary : nullptr, p, size);
}

// Takes over the candidate's values. A computation that would divide by
// zero rejects the candidate; what was assigned before it stays.
bool TMpegInfoReference::Accept(const TMpegFrameHeader& h, const TVbrHeaderInfo* summary, int64_t p,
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

TMP3Error TMpegInfoReference::LoadFromFile(const std::u16string& fileName) {
  if (!TagFileExists(fileName)) return MP3ERR_NoFile;
  try {
    TFileStream stream(fileName, TFileMode::ReadShareDenyWrite);
    stream.SetPosition(0);
    return LoadFromStream(stream);
  } catch (const std::exception&) {
    return MP3ERR_FOpenR;
  }
}

}  // namespace test_util
