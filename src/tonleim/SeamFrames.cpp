#include "tonleim/SeamFrames.h"

#include <algorithm>
#include <cmath>

#include "codec/LayerIIISideInfo.h"
#include "codec/MainDataRepack.h"
#include "codec/MpegDecoder.h"
#include "codec/MpegEncoder.h"
#include "codec/VbrQuality.h"

namespace {

// Frames decoded in front of the ones that matter, so that the bit
// reservoir and the overlap of the transform are filled when they come.
constexpr int64_t kDecoderRunIn = 8;
// Samples the encoder is given in front of the first new frame, beyond its
// own delay, so that its analysis has settled there.
constexpr int64_t kEncoderRunIn = 1152;
// Frames of the later part read behind the first kept one.
constexpr int64_t kLaterLookahead = 4;
// Taps on each side of a sample of the time-stretching interpolation.
constexpr int kTaps = 16;
constexpr int kWindowTable = 8192;
constexpr double kPi = 3.14159265358979323846;

int64_t EncoderRunInFrames(int spf) { return (kDecoderLag + 576 + kEncoderRunIn + spf - 1) / spf; }

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Every sample of the frames, in order; false unless each frame gave its own.
bool Decode(const std::vector<std::string>& frames, int spf, int channels, std::vector<float>& samples) {
  codec::TMpegDecoder decoder;
  for (const auto& frame : frames)
    if (!decoder.Feed(frame, samples)) return false;
  // The last frame comes out once another header follows it.
  if (!frames.empty() && !decoder.Feed(frames.back(), samples)) return false;
  const size_t wanted = frames.size() * static_cast<size_t>(spf) * static_cast<size_t>(channels);
  if (decoder.Channels() != channels || samples.size() < wanted) return false;
  samples.resize(wanted);
  return true;
}

// The parts' audio back to back, from sample `origin` on (earlier part's
// positions): the earlier part up to its audio's end, then the later one
// from its delay on.
struct TJoinedSource {
  int channels = 1;
  int64_t origin = 0;
  std::vector<float> samples;

  float At(int64_t t, int channel) const {
    const int64_t i = t - origin;
    if (i < 0 || i >= static_cast<int64_t>(samples.size()) / channels) return 0.f;
    return samples[static_cast<size_t>(i * channels + channel)];
  }
  // Windowed-sinc interpolation between samples. sin(pi (k - f)) is
  // -(-1)^k sin(pi f), so one sine serves every tap; the Hann window comes
  // from a table.
  float At(double t, int channel) const {
    const int64_t whole = static_cast<int64_t>(std::floor(t));
    const double fraction = t - static_cast<double>(whole);
    if (fraction < 1e-9) return At(whole, channel);
    const double sineOfFraction = std::sin(kPi * fraction);
    double sum = 0;
    for (int k = -kTaps + 1; k <= kTaps; ++k) {
      const double x = static_cast<double>(k) - fraction;
      const double sine = (k % 2 == 0 ? -1.0 : 1.0) * sineOfFraction;
      sum += At(whole + k, channel) * sine / (kPi * x) * Window(x);
    }
    return static_cast<float>(sum);
  }

  static double Window(double x) {
    static const std::vector<double> table = [] {
      std::vector<double> values(kWindowTable + 1);
      for (int i = 0; i <= kWindowTable; ++i)
        values[static_cast<size_t>(i)] = 0.5 + 0.5 * std::cos(kPi * i / kWindowTable);
      return values;
    }();
    const double at = std::abs(x) / kTaps * kWindowTable;
    return at >= kWindowTable ? 0.0 : table[static_cast<size_t>(at + 0.5)];
  }
};

bool BuildSource(const TSeamPart& earlier, const TSeamPart& later, const TSeamSource& source, int spf,
                 int channels, TJoinedSource& joined) {
  std::vector<float> a, b;
  if (!Decode(source.EarlierFrames, spf, channels, a) || !Decode(source.LaterFrames, spf, channels, b))
    return false;
  const int64_t audioEnd = earlier.frames * spf - earlier.padding + kDecoderLag;
  joined.channels = channels;
  joined.origin = source.EarlierFirst * spf;
  const size_t keep = static_cast<size_t>((audioEnd - joined.origin) * channels);
  if (keep > a.size()) return false;
  joined.samples.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(keep));
  const size_t skip = static_cast<size_t>((later.delay + kDecoderLag) * channels);
  if (skip > b.size()) return false;
  joined.samples.insert(joined.samples.end(), b.begin() + static_cast<std::ptrdiff_t>(skip), b.end());
  return true;
}

// CBR at the neighbours' bit rate when they share one, else VBR at the
// quality whose usual bit rate is closest to theirs.
void ChooseRate(const TSeamSource& source, const tagwerk::TMpegFrameHeaderInfo& format,
                codec::TEncoderSettings& settings) {
  int64_t sum = 0, count = 0;
  int first = 0;
  bool uniform = true;
  auto visit = [&](const std::string& frame) {
    const tagwerk::TMpegFrameHeaderInfo h = tagwerk::ParseMpegHeader(Bytes(frame));
    if (count == 0) first = h.bitrate;
    uniform = uniform && h.bitrate == first;
    sum += h.bitrate;
    ++count;
  };
  for (const auto& frame : source.EarlierFrames) visit(frame);
  for (const auto& frame : source.LaterFrames) visit(frame);
  if (uniform) {
    settings.BitRateKbps = first;
    return;
  }
  const double average = static_cast<double>(sum) / static_cast<double>(std::max<int64_t>(count, 1));
  settings.VbrQuality = codec::VbrQualityForAverage(average, format.samplerate, format.Mono());
}

// The main data of the later part's kept frames that lies in front of the
// first of them (its main_data_begin reaches back that far).
bool CarriedMainData(const TSeamSource& source, int64_t keptFrom, std::string& carry) {
  std::string stream;
  for (int64_t i = 0; i <= keptFrom; ++i) {
    const std::string& frame = source.LaterFrames[static_cast<size_t>(i)];
    codec::TLayerIIISideInfo side;
    if (!side.Parse(Bytes(frame), frame.size())) return false;
    if (i == keptFrom) {
      if (static_cast<size_t>(side.MainDataBegin()) > stream.size()) return false;
      carry = stream.substr(stream.size() - static_cast<size_t>(side.MainDataBegin()));
      return true;
    }
    stream.append(frame, static_cast<size_t>(side.MainDataOffset()), std::string::npos);
  }
  return false;
}

bool SplitFrames(const std::string& bytes, std::vector<std::string>& frames) {
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const tagwerk::TMpegFrameHeaderInfo h = tagwerk::ParseMpegHeader(Bytes(bytes) + at);
    if (!h.valid || at + static_cast<size_t>(h.frameLength) > bytes.size()) return false;
    frames.push_back(bytes.substr(at, static_cast<size_t>(h.frameLength)));
    at += static_cast<size_t>(h.frameLength);
  }
  return true;
}

}  // namespace

int64_t SeamEarlierFirstFrame(const TSeamPlan& plan, int spf) {
  return std::max<int64_t>(0, plan.firstReplaced - EncoderRunInFrames(spf) - kDecoderRunIn);
}

int64_t SeamLaterFrameCount(const TSeamPlan& plan, const TSeamPart& later) {
  return std::min(later.frames, plan.keptFrom + kLaterLookahead);
}

bool BuildSeamFrames(const tagwerk::TMpegFrameHeaderInfo& format, const TSeamPart& earlier,
                     const TSeamPart& later, const TSeamPlan& plan, const TSeamSource& source,
                     std::string& frames) {
  const int spf = format.SamplesPerFrame();
  const int channels = format.Mono() ? 1 : 2;
  if (static_cast<int64_t>(source.LaterFrames.size()) <= plan.keptFrom) return false;
  TJoinedSource joined;
  if (!BuildSource(earlier, later, source, spf, channels, joined)) return false;
  codec::TEncoderSettings settings;
  settings.SampleRate = format.samplerate;
  settings.Channels = channels;
  settings.JointStereo = format.channelmode == 1;
  settings.WithCrc = format.protection;
  settings.ShortBlocks = false;
  ChooseRate(source, format, settings);
  codec::TMpegEncoder encoder;
  if (!encoder.Open(settings) || encoder.FrameSize() != spf) return false;
  const int64_t runIn = EncoderRunInFrames(spf);
  const int64_t lag = encoder.EncoderDelay() + kDecoderLag;
  if (runIn * spf < lag) return false;
  // Output positions (earlier part's grid) of the stretch and the feed;
  // the time-stretch keeps off the stretch's ends.
  const int64_t stretchEnd = (plan.firstReplaced + plan.newFrames) * spf;
  const TSeamWarp warp = SeamWarp(plan, spf);
  const int64_t warpStart = warp.start;
  const int64_t warpEnd = warp.end;
  if (plan.shift != 0 &&
      (warpEnd <= warpStart || std::abs(static_cast<double>(plan.shift)) > kMaxStretch * static_cast<double>(warpEnd - warpStart) + 1e-9))
    return false;
  const double ratio = plan.shift == 0 ? 1.0
                                       : static_cast<double>(warpEnd - warpStart - plan.shift) /
                                             static_cast<double>(warpEnd - warpStart);
  const int64_t feedStart = (plan.firstReplaced - runIn) * spf + lag;
  const int64_t feedEnd = stretchEnd + 2 * spf;
  std::vector<float> feed;
  feed.reserve(static_cast<size_t>((feedEnd - feedStart) * channels));
  for (int64_t o = feedStart; o < feedEnd; ++o) {
    for (int c = 0; c < channels; ++c) {
      if (o < warpStart || plan.shift == 0)
        feed.push_back(joined.At(o, c));
      else if (o >= warpEnd)
        feed.push_back(joined.At(o - plan.shift, c));
      else
        feed.push_back(joined.At(static_cast<double>(warpStart) + static_cast<double>(o - warpStart) * ratio, c));
    }
  }
  std::string encoded;
  if (!encoder.Encode(feed.data(), feed.size() / static_cast<size_t>(channels), encoded) ||
      !encoder.Finish(encoded))
    return false;
  std::vector<std::string> all;
  if (!SplitFrames(encoded, all) || static_cast<int64_t>(all.size()) < runIn + plan.newFrames) return false;
  all.resize(static_cast<size_t>(runIn + plan.newFrames));
  std::string carry;
  std::vector<std::string> laidOut;
  if (!CarriedMainData(source, plan.keptFrom, carry) ||
      !codec::RepackMainData(all, static_cast<size_t>(runIn), carry, laidOut))
    return false;
  frames.clear();
  for (const auto& frame : laidOut) frames += frame;
  return true;
}
