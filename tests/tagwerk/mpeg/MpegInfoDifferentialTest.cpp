// The MPEG scan reads through a large buffer; the model it is compared with
// is the former scan through a sliding 512-byte window. Both must agree on
// every field for every input and start position, including the one place
// where the window mattered: a summary of a short frame that lies past the
// frame is seen only when the window holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tagwerk/mpeg/MpegInfo.h"
#include "test_util/MpegFrames.h"
#include "test_util/MpegInfoReference.h"

using namespace tagwerk;

namespace {

using test_util::FrameHeader;
using test_util::TMpegInfoReference;

struct Outcome {
  TMP3Error result;
  int64_t filesize, firstHeaderPosition;
  int32_t version, layer, samplerate, frames, dauer;
  uint16_t bitrate;
  uint8_t channelmode, extension, emphasis;
  bool protection, copyright, original, vbr, valid;

  bool operator==(const Outcome&) const = default;
};

template <typename Info>
Outcome Scan(Info& info, const std::string& bytes, int64_t start) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(start);
  const TMP3Error result = info.LoadFromStream(stream);
  return {result,           info.Filesize(), info.FirstHeaderPosition(), info.Version(),
          info.Layer(),     info.Samplerate(), info.Frames(),            info.Dauer(),
          info.Bitrate(),   info.Channelmode(), info.Extension(),        info.Emphasis(),
          info.Protection(), info.Copyright(), info.Original(),          info.Vbr(),
          info.Valid()};
}

std::string Describe(const Outcome& o) {
  return "result " + std::to_string(o.result) + " at " + std::to_string(o.firstHeaderPosition) +
         " bitrate " + std::to_string(o.bitrate) + " frames " + std::to_string(o.frames) +
         " dauer " + std::to_string(o.dauer) + " vbr " + std::to_string(o.vbr);
}

// Scans the bytes with both and expects the same; the objects are reused
// across calls, because a failed load keeps what an earlier one set.
class Pair {
 public:
  void ExpectSame(const std::string& bytes, int64_t start) {
    const Outcome expected = Scan(reference_, bytes, start);
    const Outcome actual = Scan(current_, bytes, start);
    EXPECT_EQ(actual, expected) << "start " << start << ", size " << bytes.size()
                                << "\n  current:   " << Describe(actual)
                                << "\n  reference: " << Describe(expected);
  }

 private:
  TMpegInfoReference reference_;
  TMpegInfo current_;
};

// Overwrites bytes at `offset`, growing the string when needed.
void Put(std::string& bytes, size_t offset, const std::string& part) {
  if (bytes.size() < offset + part.size()) bytes.resize(offset + part.size(), '\0');
  bytes.replace(offset, part.size(), part);
}

std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Headers with their frame lengths; the short ones end before any summary
// offset, so their summaries lie in the next frame's bytes.
struct KnownFrame {
  FrameHeader header;
  size_t length;
};

std::vector<KnownFrame> KnownFrames() {
  FrameHeader layer1;  // MPEG-1 layer I, 32 kbit/s, 44100 Hz: 32 bytes
  layer1.layerBits = 3;
  layer1.bitrateIndex = 1;
  FrameHeader layer1Padded = layer1;  // 36 bytes
  layer1Padded.padding = true;
  FrameHeader mpeg25;  // MPEG-2.5 layer III, 8 kbit/s, 8000 Hz: 72 bytes
  mpeg25.versionBits = 0;
  mpeg25.bitrateIndex = 1;
  mpeg25.samplerateIndex = 2;
  FrameHeader mpeg2Mono;  // MPEG-2 layer III, 8 kbit/s, 22050 Hz, mono: 26 bytes
  mpeg2Mono.versionBits = 2;
  mpeg2Mono.bitrateIndex = 1;
  mpeg2Mono.channelMode = 3;
  FrameHeader layer2Mono;  // MPEG-1 layer II, 32 kbit/s, 48000 Hz, mono: 96 bytes
  layer2Mono.layerBits = 2;
  layer2Mono.bitrateIndex = 1;
  layer2Mono.samplerateIndex = 1;
  layer2Mono.channelMode = 3;
  FrameHeader longest;  // MPEG-1 layer II, 384 kbit/s, 32000 Hz, padded: 1729 bytes
  longest.layerBits = 2;
  longest.bitrateIndex = 14;
  longest.samplerateIndex = 2;
  longest.padding = true;
  return {{layer1, 32},     {layer1Padded, 36},          {mpeg25, 72},    {mpeg2Mono, 26},
          {layer2Mono, 96}, {test_util::Cbr128(), 417}, {longest, 1729}};
}

// Random stretches of bytes that are hard on the scan: frames of known
// length, chains of them, summaries at every offset the scan looks at,
// headers with random fields, runs of FF and plain noise.
class HostileBytes {
 public:
  explicit HostileBytes(uint32_t seed) : random_(seed), frames_(KnownFrames()) {}

  std::string Make(size_t approximateSize) {
    std::string bytes;
    while (bytes.size() < approximateSize) AddPiece(bytes);
    return bytes;
  }

  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(random_() % bound); }

 private:
  void AddPiece(std::string& bytes) {
    switch (Below(7)) {
      case 0:
        for (uint32_t n = Below(600) + 1; n > 0; --n) bytes += static_cast<char>(Below(256));
        break;
      case 1:
        bytes.append(Below(40) + 1, static_cast<char>(0xFF));
        break;
      case 2: {  // a header of random fields
        bytes += static_cast<char>(0xFF);
        bytes += static_cast<char>(0xE0 | Below(32));
        bytes += static_cast<char>(Below(256));
        bytes += static_cast<char>(Below(256));
        break;
      }
      default:
        AddChain(bytes);
        break;
    }
  }

  // One to four frames of one kind; the first may carry a summary, placed
  // where some version and mode looks for it, possibly past its own end.
  void AddChain(std::string& bytes) {
    const KnownFrame& kind = frames_[Below(static_cast<uint32_t>(frames_.size()))];
    const size_t first = bytes.size();
    const uint32_t count = Below(4) + 1;
    for (uint32_t i = 0; i < count; ++i) {
      std::string frame = test_util::MpegFrame(kind.header, kind.length);
      for (size_t k = 4; k < frame.size(); k += 7) frame[k] = static_cast<char>(Below(256));
      bytes += frame;
    }
    if (Below(3) == 0) bytes.resize(bytes.size() - Below(static_cast<uint32_t>(kind.length)));
    if (Below(2) == 0) PutSummary(bytes, first);
  }

  void PutSummary(std::string& bytes, size_t frame) {
    static const size_t kXingOffsets[] = {13, 21, 36};
    static const uint32_t kCounts[] = {0, 1, 2, 5000, 0x7FFFFFFF, 0x80000000u};
    const uint32_t count = kCounts[Below(6)];
    if (Below(3) == 0) {
      Put(bytes, frame + 36, "VBRI");
      Put(bytes, frame + 50, BigEndian(count));
      return;
    }
    const size_t d = kXingOffsets[Below(3)];
    Put(bytes, frame + d, Below(2) == 0 ? "Xing" : "Info");
    Put(bytes, frame + d + 4, BigEndian(Below(2)));  // the count flag, or not
    Put(bytes, frame + d + 8, BigEndian(count));
  }

  std::mt19937 random_;
  std::vector<KnownFrame> frames_;
};

TEST(MpegInfoDifferential, AgreesWithTheWindowedScanOnGeneratedInputs) {
  HostileBytes make(20261216);
  Pair pair;
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = make.Make(make.Below(4000) + 1);
    pair.ExpectSame(bytes, 0);
    pair.ExpectSame(bytes, make.Below(static_cast<uint32_t>(bytes.size()) + 8));
    if (HasFailure()) return;
  }
}

// Inputs larger than the buffer's chunk, so candidates meet its refills.
TEST(MpegInfoDifferential, AgreesAcrossTheBufferRefills) {
  HostileBytes make(7);
  Pair pair;
  for (int round = 0; round < 12; ++round) {
    std::string bytes = make.Make(300 * 1024 + make.Below(600 * 1024));
    // Only the last stretch may let a frame be accepted, so the whole input
    // is scanned: everything before it is bytes that never start a chain.
    for (size_t i = 0; i + 8192 < bytes.size(); ++i) {
      if (bytes[i] == static_cast<char>(0xFF)) bytes[i] = static_cast<char>(0xFE);
    }
    for (size_t i = 300 * 1024 - 5000; i < bytes.size(); i += 1 + make.Below(3000)) {
      bytes[i] = static_cast<char>(0xFF);
    }
    pair.ExpectSame(bytes, 0);
    pair.ExpectSame(bytes, make.Below(1000));
    if (HasFailure()) return;
  }
}

// A 32-byte frame with a "Xing" summary at 36, past its own end: the former
// window either held those bytes or ended before them, depending on where
// the frame stood against the window.
TEST(MpegInfoDifferential, SummaryPastAShortFrameFollowsTheFormerWindow) {
  const KnownFrame layer1 = KnownFrames()[0];
  std::string chain = test_util::MpegFrames(layer1.header, layer1.length, 3);
  Put(chain, 36, "Xing");
  Put(chain, 36 + 4, BigEndian(1));
  Put(chain, 36 + 8, BigEndian(7));
  bool sawSummary = false;
  bool missedSummary = false;
  Pair pair;
  for (size_t prefix = 400; prefix < 1100; ++prefix) {
    const std::string bytes = std::string(prefix, '\0') + chain + std::string(2000, '\0');
    pair.ExpectSame(bytes, 0);
    pair.ExpectSame(bytes, 3);
    TMpegInfo info;
    Scan(info, bytes, 0);
    (info.Frames() == 7 ? sawSummary : missedSummary) = true;
  }
  EXPECT_TRUE(sawSummary);
  EXPECT_TRUE(missedSummary);
}

// The three files of the benchmark, small: a header every 5 bytes, FF only,
// noise; with a real stream behind them so a frame is found in the end.
TEST(MpegInfoDifferential, AgreesOnTheBenchmarkPatterns) {
  std::string pattern;
  for (int i = 0; i < 60000; ++i) pattern += std::string("\xFF\xFD\xE8\x00\x00", 5);
  std::mt19937 random(3);
  std::string noise;
  for (int i = 0; i < 300000; ++i) noise += static_cast<char>(random());
  const std::string audio = test_util::MpegFrames(test_util::Cbr128(), 417, 4);
  Pair pair;
  for (const std::string& body : {pattern, std::string(300000, '\xFF'), noise}) {
    pair.ExpectSame(body, 0);
    pair.ExpectSame(body + audio, 0);
    pair.ExpectSame(body + audio, 1);
  }
}

}  // namespace
