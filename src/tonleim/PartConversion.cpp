#include "tonleim/PartConversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"
#include "codec/MpegFrameReader.h"
#include "codec/VbrQuality.h"
#include "services/Interruptions.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "tagwerk/platform/Files.h"
#include "tonleim/JoinSegments.h"
#include "tonleim/PartFacts.h"
#include "tonleim/SeamPlan.h"
#include "tonleim/VzWindows.h"

using namespace tagwerk;

namespace {

// Frames go to the decoder, and decoded samples to the encoder, in batches
// of about this many bytes: one call per frame would cost more than the
// work on small frames, and a batch is all the memory the audio takes.
constexpr size_t kBatchBytes = 64 * 1024;
constexpr size_t kWriteChunk = 256 * 1024;
// The LAME extension holds delay and padding in 12 bits each.
constexpr int64_t kMostDelayOrPadding = 4095;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A file of our own that is gone once closed: without a name from the
// start where the system can, else named in the temporary directory and
// unnamed at once (an open file lives on without its name on POSIX; /U
// is not offered where that is not so).
std::unique_ptr<TFileStream> OpenScratchFile() {
  try {
    if (platform::CanLinkUnnamed()) return std::make_unique<TFileStream>(GetTempDir(), TFileMode::CreateUnnamed);
  } catch (const EStreamError&) {
  }
  const std::u16string name = GetTempFile(u"Mp3", 0);
  if (name.empty()) return nullptr;
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(name, TFileMode::OpenOrCreateExclusive, true);
  } catch (const EStreamError&) {
  }
  platform::RemoveFile(name);
  return stream;
}

// The encoder's output cut into whole frames and written behind room for
// the summary frame, up to a number of frames; the rest is dropped. The
// frames are counted (with their CRC) for the summary frame.
class TFrameSink {
 public:
  TFrameSink(TFileStream& to, const TMpegFrameHeaderInfo& format, bool withSummary, int64_t frameLimit)
      : to_(to), counter_(format, segment_, true, true), withSummary_(withSummary), limit_(frameLimit) {}

  bool Add(const std::string& encoded) {
    pending_ += encoded;
    size_t at = 0;
    while (at + 4 <= pending_.size() && written_ < limit_) {
      const TMpegFrameHeaderInfo header = ParseMpegHeader(Bytes(pending_) + at);
      if (!header.valid) return false;
      const size_t length = static_cast<size_t>(header.frameLength);
      if (at + length > pending_.size()) break;
      if (written_ == 0 && !PlaceSummary(pending_.substr(at, 4))) return false;
      chunk_.append(pending_, at, length);
      at += length;
      ++written_;
    }
    pending_.erase(0, written_ < limit_ ? at : pending_.size());
    return chunk_.size() < kWriteChunk || Flush();
  }

  bool Flush() {
    if (chunk_.empty()) return true;
    const auto size = static_cast<int64_t>(chunk_.size());
    if (to_.WriteAt(chunk_.data(), size, position_) != size) return false;
    counter_.Feed(Bytes(chunk_), chunk_.size());
    position_ += size;
    chunk_.clear();
    return true;
  }

  // The summary frame, once every frame is written.
  bool WriteSummary(int32_t delay, int32_t padding) {
    counter_.Finish();
    if (!withSummary_ || written_ == 0) return true;
    TSummaryFrameContent content;
    content.variable = !segment_.uniformBitrate;
    content.frames = static_cast<uint32_t>(segment_.frames);
    content.bytes = static_cast<uint32_t>(position_);
    content.toc = BuildSeekTable({segment_}, summaryLength_, position_);
    content.withLame = true;
    const std::string name = codec::TMpegEncoder::Name();
    std::copy_n(name.begin(), std::min(name.size(), size_t{9}), content.lame.begin());
    content.encoderDelay = delay;
    content.endPadding = padding;
    content.musicCrc = segment_.musicCrc;
    const std::string frame = BuildSummaryFrame(summaryHeader_.data(), content);
    return static_cast<int64_t>(frame.size()) == summaryLength_ &&
           to_.WriteAt(frame.data(), summaryLength_, 0) == summaryLength_;
  }

  int64_t Frames() const { return written_; }

 private:
  // Room for the summary frame in front of the first frame: a frame of
  // the format, at the lowest bit rate that holds a LAME header.
  bool PlaceSummary(const std::string& firstHeader) {
    if (!withSummary_) return true;
    std::copy_n(Bytes(firstHeader), 4, summaryHeader_.begin());
    summaryHeader_[2] = static_cast<uint8_t>(summaryHeader_[2] & ~0x02);  // no padding
    const TMpegFrameHeaderInfo header = ParseMpegHeader(summaryHeader_.data());
    const int32_t needs = SummaryFrameNeeds(header, true);
    int32_t index = 1;
    while (index < 15 && MpegFrameLengthFor(header, index) < needs) ++index;
    if (index == 15) return false;
    summaryHeader_[2] = static_cast<uint8_t>((summaryHeader_[2] & 0x0F) | (index << 4));
    summaryLength_ = MpegFrameLengthFor(header, index);
    position_ = summaryLength_;
    return true;
  }

  TFileStream& to_;
  TAudioSegment segment_;
  TFrameCounter counter_;
  bool withSummary_;
  int64_t limit_;
  int64_t written_ = 0;
  int64_t position_ = 0;
  std::string pending_;
  std::string chunk_;
  std::array<uint8_t, 4> summaryHeader_{};
  int64_t summaryLength_ = 0;
};

// Decoded samples, their channels made the target's, handed to the
// encoder once the first `skip` sample frames are dropped.
class TEncoderFeed {
 public:
  TEncoderFeed(codec::TMpegEncoder& encoder, TFrameSink& sink, int channels, int64_t skip)
      : encoder_(encoder), sink_(sink), channels_(channels), skip_(skip) {}

  bool Add(const std::vector<float>& samples, int channels) {
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    mapped_.clear();
    for (size_t i = 0; i < frames; ++i) {
      if (skip_ > 0) {
        --skip_;
        continue;
      }
      const float* s = samples.data() + i * static_cast<size_t>(channels);
      if (channels_ == channels) {
        mapped_.insert(mapped_.end(), s, s + channels);
      } else if (channels_ == 2) {
        mapped_.push_back(s[0]);  // mono on both channels
        mapped_.push_back(s[0]);
      } else {
        mapped_.push_back((s[0] + s[1]) / 2);
      }
    }
    return Encode();
  }

  bool AddSilence(int64_t frames) {
    mapped_.assign(static_cast<size_t>(frames * channels_), 0.f);
    return Encode();
  }

  bool Finish() {
    std::string encoded;
    return encoder_.Finish(encoded) && sink_.Add(encoded) && sink_.Flush();
  }

 private:
  bool Encode() {
    if (mapped_.empty()) return true;
    std::string encoded;
    return encoder_.Encode(mapped_.data(), mapped_.size() / static_cast<size_t>(channels_), encoded) &&
           sink_.Add(encoded);
  }

  codec::TMpegEncoder& encoder_;
  TFrameSink& sink_;
  int channels_;
  int64_t skip_;
  std::vector<float> mapped_;
};

codec::TEncoderSettings SettingsFor(const TConversionTarget& target, int inputRate) {
  codec::TEncoderSettings settings;
  settings.SampleRate = target.Format.samplerate;
  settings.InputSampleRate = inputRate;
  settings.Channels = target.Format.Mono() ? 1 : 2;
  settings.JointStereo = target.Format.channelmode == 1;
  settings.WithCrc = target.Format.protection;
  settings.BitRateKbps = target.BitRateKbps;
  settings.VbrQuality = target.VbrQuality;
  return settings;
}

// The part's first frame decoded alone: its rate and channels.
bool ProbeFormat(TFileStream& from, const TAudioLayout& layout, int& rate, int& channels) {
  codec::TMpegDecoder decoder;
  codec::TMpegFrameReader reader(from, layout.CopyStart(), layout.audioEnd);
  codec::TMpegFrame frame;
  std::vector<float> samples;
  for (int i = 0; i < 3 && reader.Next(frame); ++i)
    if (!decoder.Feed(frame.bytes, static_cast<size_t>(frame.size), samples)) return false;
  rate = decoder.SampleRate();
  channels = decoder.Channels();
  return rate > 0 && (channels == 1 || channels == 2);
}

struct TPartTiming {
  int64_t frames = 0;  // of the converted part
  int32_t delay = 0;
  int32_t padding = 0;
};

int32_t Clamped(double samples) {
  return static_cast<int32_t>(std::clamp<double>(std::round(samples), 0, kMostDelayOrPadding));
}

// The converted part's length and, from the part's own delay and padding,
// its own: the part's audio at the new rate lies where it lay before, late
// by `lateBy` samples of the new rate.
TPartTiming TimingOf(const TAudioLayout& layout, int64_t decodedSamples, int inputRate, int outputRate, int spf,
                     double lateBy) {
  const double ratio = static_cast<double>(outputRate) / inputRate;
  const double length = static_cast<double>(decodedSamples) * ratio;
  TPartTiming timing;
  timing.frames = std::max<int64_t>(1, std::llround(length / spf));
  if (layout.HasSummary() && layout.summary.hasLame) {
    const double start = (layout.summary.encoderDelay + kDecoderLag) * ratio + lateBy;
    const double end = static_cast<double>(decodedSamples - layout.summary.endPadding + kDecoderLag) * ratio + lateBy;
    timing.delay = Clamped(start - kDecoderLag);
    timing.padding = Clamped(static_cast<double>(timing.frames * spf + kDecoderLag) - end);
  }
  return timing;
}

bool DecodeAndEncode(TFileStream& from, const TAudioLayout& layout, TEncoderFeed& feed) {
  codec::TMpegDecoder decoder;
  codec::TMpegFrameReader reader(from, layout.CopyStart(), layout.audioEnd);
  codec::TMpegFrame frame;
  std::string batch;
  std::string lastHeader;
  std::vector<float> samples;
  const auto flush = [&]() {
    samples.clear();
    if (!decoder.Feed(batch, samples)) return false;
    batch.clear();
    return feed.Add(samples, decoder.Channels()) && !services::Interrupted();
  };
  while (reader.Next(frame)) {
    batch.append(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size));
    lastHeader.assign(reinterpret_cast<const char*>(frame.bytes), 4);
    if (batch.size() >= kBatchBytes && !flush()) return false;
  }
  if (reader.FreeFormat()) return false;
  if (!flush()) return false;
  // The last frame comes out once another header follows it.
  batch = lastHeader;
  return flush();
}

}  // namespace

bool PartConversionAvailable() { return codec::TMpegDecoder::Available() && codec::TMpegEncoder::Available(); }

TConversionTarget ConversionTargetOf(const TAudioLayout& layout) {
  TConversionTarget target;
  target.Format = layout.header;
  const TMpegFrameHeaderInfo& audio = layout.HasSummary() && layout.nextHeader.valid ? layout.nextHeader : layout.header;
  const TVbrSummary& summary = layout.summary;
  const bool variable = layout.HasSummary() && summary.kind != TSummaryKind::Info;
  if (variable && summary.hasFrames && summary.hasBytes && summary.frames > 0) {
    const double seconds = static_cast<double>(summary.frames) * audio.SamplesPerFrame() / audio.samplerate;
    const double kbps = static_cast<double>(summary.bytes) * 8 / seconds / 1000;
    target.VbrQuality = codec::VbrQualityForAverage(kbps, audio.samplerate, audio.Mono());
  } else if (audio.bitrate > 0) {
    target.BitRateKbps = audio.bitrate;
  } else {
    target.VbrQuality = 4;  // free format: no rate to match
  }
  return target;
}

int MostSharedFormat(const std::vector<TMpegFrameHeaderInfo>& formats) {
  int best = -1;
  int bestCount = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (!formats[i].valid) continue;
    const auto count = std::count_if(formats.begin(), formats.end(), [&](const TMpegFrameHeaderInfo& other) {
      return other.valid && SameMpegFormat(formats[i], other);
    });
    if (count > bestCount) {
      best = static_cast<int>(i);
      bestCount = static_cast<int>(count);
    }
  }
  return best;
}

std::unique_ptr<TFileStream> ConvertPart(TFileStream& from, const TAudioLayout& layout,
                                         const TConversionTarget& target) {
  if (!PartConversionAvailable() || target.Format.layer != 3 || !layout.hasFrame || layout.CopyBytes() <= 0)
    return nullptr;
  try {
    int rate = 0, channels = 0;
    if (!ProbeFormat(from, layout, rate, channels)) return nullptr;
    codec::TMpegEncoder encoder;
    const int spf = target.Format.SamplesPerFrame();
    if (!encoder.Open(SettingsFor(target, rate)) || encoder.FrameSize() != spf) return nullptr;
    // The encoder puts its delay (and a decoder its lag) in front of what
    // it is given: as much of the part's start is left out, in whole
    // samples of the part's rate; what a whole sample leaves over makes the
    // new audio that much late.
    const double ratio = static_cast<double>(target.Format.samplerate) / rate;
    const int lag = encoder.EncoderDelay() + kDecoderLag;
    const auto skip = static_cast<int64_t>(std::floor(lag / ratio));
    const TPartTiming timing = TimingOf(layout, AudioSamples(from, layout), rate, target.Format.samplerate, spf,
                                        lag - static_cast<double>(skip) * ratio);
    std::unique_ptr<TFileStream> converted = OpenScratchFile();
    if (!converted) return nullptr;
    const bool withSummary = layout.HasSummary() && layout.summary.hasLame;
    TFrameSink sink(*converted, target.Format, withSummary, timing.frames);
    TEncoderFeed feed(encoder, sink, target.Format.Mono() ? 1 : 2, skip);
    if (!DecodeAndEncode(from, layout, feed)) return nullptr;
    // Silence behind the audio, so that the frames reach the part's length.
    if (!feed.AddSilence(std::llround(2 * spf / ratio)) || !feed.Finish()) return nullptr;
    if (sink.Frames() == 0 || !sink.WriteSummary(timing.delay, timing.padding)) return nullptr;
    return converted;
  } catch (const EStreamError&) {
    return nullptr;
  }
}
