/*
 * Measures the loudness of join parts, plans a whole number of global_gain steps for each, and
 * copies frames with those steps applied. PlanEvenLoudness measures all parts on several threads,
 * takes the output's own loudness or the parts' median as target and stores each part's Steps.
 * CopyWithGain walks the frames with TMpegFrameReader, changes every valid Layer III frame's gain
 * and passes all bytes through TChunkWriter, which writes in megabyte pieces, feeds the optional
 * frame counter and checks for interruption after each write. A failed or too-quiet measurement
 * becomes NaN and leaves the part's steps as they were.
 */
#include "tonleim/GainCopy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "codec/AudioLoudness.h"
#include "codec/GainSteps.h"
#include "codec/LayerIIIGranules.h"
#include "codec/LoudnessMeter.h"
#include "codec/MpegDecoder.h"
#include "codec/MpegFrameReader.h"
#include "tagwerk/io/FileChange.h"
#include "services/Interruptions.h"
#include "tagwerk/platform/Files.h"

using namespace tagwerk;

namespace {

// Written in pieces of this size: one write per frame would cost more
// than the copy itself.
constexpr size_t kWriteChunk = 1024 * 1024;

// Collects the copied bytes and writes them in large pieces.
class TChunkWriter {
 public:
  TChunkWriter(TFileStream& to, int64_t at, TFrameCounter* counter) : to_(to), at_(at), counter_(counter) {}

  bool Append(const uint8_t* bytes, size_t size) {
    buffer_.append(reinterpret_cast<const char*>(bytes), size);
    // The buffer may pass kWriteChunk by one append before it is flushed; false comes only from a
    // failed flush.
    return buffer_.size() < kWriteChunk || Flush();
  }

  bool Flush() {
    if (buffer_.empty()) return true;
    const auto size = static_cast<int64_t>(buffer_.size());
    // A short write fails the copy; at_ is not advanced and the buffer is kept.
    if (to_.WriteAt(buffer_.data(), size, at_) != size) return false;
    if (counter_) counter_->Feed(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size());
    at_ += size;
    buffer_.clear();
    // An interruption makes the copy stop after the chunk just written.
    return !services::Interrupted();
  }

 private:
  TFileStream& to_;
  int64_t at_;
  TFrameCounter* counter_;
  std::string buffer_;
};

// Bytes between frames (or behind the last one) go over as they are.
bool CopyGap(TStream& from, int64_t start, int64_t end, TChunkWriter& writer) {
  // The buffer holds at most 64 KiB, less for a shorter gap.
  std::vector<uint8_t> gap(static_cast<size_t>(std::min<int64_t>(end - start, 64 * 1024)));
  for (int64_t at = start; at < end;) {
    const int64_t chunk = std::min<int64_t>(static_cast<int64_t>(gap.size()), end - at);
    // The frame reader reads from the same stream, so the position is set again for every chunk.
    from.SetPosition(at);
    if (from.Read(gap.data(), chunk) != chunk || !writer.Append(gap.data(), static_cast<size_t>(chunk)))
      return false;
    at += chunk;
  }
  return true;
}

double Measured(const codec::TAudioLoudness& result) {
  // Any problem, a non-finite value or anything below kQuietestMeasured gives NaN: -75 is treated
  // as unmeasured.
  if (!result.problem.empty() || !std::isfinite(result.loudness) || result.loudness < kQuietestMeasured)
    return std::numeric_limits<double>::quiet_NaN();
  return result.loudness;
}

}  // namespace

bool EvenLoudnessAvailable() {
  return codec::TMpegDecoder::Available() && codec::TLoudnessMeter::Available();
}

double MedianLoudness(std::vector<double> loudness) {
  // NaNs go first, as they would break the sort. {-20, NaN, -14, -16} sorts to -20, -16, -14 and
  // gives -16; {-20, -18, -14, -10} gives (-18 + -14) / 2 = -16.
  std::erase_if(loudness, [](double value) { return std::isnan(value); });
  if (loudness.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(loudness.begin(), loudness.end());
  const size_t middle = loudness.size() / 2;
  if (loudness.size() % 2 == 1) return loudness[middle];
  return (loudness[middle - 1] + loudness[middle]) / 2;
}

namespace {

codec::TAudioLoudness MeasurePart(const TGainPart& part) {
  codec::TAudioLoudness result;
  try {
    const std::unique_ptr<TFileStream> opened = part.Stream ? nullptr : OpenToRead(part.DiskName);
    result = codec::MeasureAudio(part.Stream ? *part.Stream : *opened, part.Start, part.End);
  } catch (const EStreamError&) {
    result.problem = "unreadable";
  } catch (const std::exception&) {
    result.problem = "not measured";
  }
  return result;
}

// Every part on one of the cores; each result lands in its part's place,
// so the plan does not depend on which thread measured what.
std::vector<codec::TAudioLoudness> MeasureParts(const std::vector<TGainPart>& parts) {
  std::vector<codec::TAudioLoudness> measured(parts.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // Each fetch-and-increment hands out one index, so every part is measured exactly once by some
    // thread.
    for (size_t i = next++; i < parts.size(); i = next++) measured[i] = MeasurePart(parts[i]);
  };
  // hardware_concurrency may report 0, hence at least 1; never more threads than parts, and with
  // no parts none start.
  const size_t threads = std::min<size_t>(parts.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the calling one measures the rest
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
  return measured;
}

// The peak a measurement holds, or NaN when it has none.
double PeakOf(const codec::TAudioLoudness& result) {
  return result.problem.empty() ? result.truePeak : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double PlanEvenLoudness(std::vector<TGainPart>& parts, TStream* output, int64_t outputStart, int64_t outputEnd) {
  const std::vector<codec::TAudioLoudness> measured = MeasureParts(parts);
  std::vector<double> loudness;
  for (const auto& result : measured) loudness.push_back(Measured(result));
  double target = std::numeric_limits<double>::quiet_NaN();
  double peak = 0;
  if (output) {
    codec::TAudioLoudness own;
    try {
      // Only stream errors are turned into a problem here; other exceptions leave
      // PlanEvenLoudness.
      own = codec::MeasureAudio(*output, outputStart, outputEnd);
    } catch (const EStreamError&) {
      own.problem = "unreadable";
    }
    target = Measured(own);
    peak = PeakOf(own);
  } else {
    target = MedianLoudness(loudness);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const codec::TAudioLoudness& m = measured[i];
    // Steps change only when the target, the part's loudness and Layer III are all given;
    // otherwise Steps keeps its value.
    if (!std::isnan(target) && !std::isnan(loudness[i]) && m.layerIII)
      parts[i].Steps = codec::GainSteps(target - loudness[i], m.truePeak, m.lowestGain, m.highestGain);
    // The decoder is linear: a step scales every sample by the same factor.
    const double moved = PeakOf(m) * codec::StepFactor(parts[i].Steps);
    // Adding spreads a NaN: once any peak is NaN the result stays NaN, e.g. peak 0.8 and moved NaN
    // give NaN.
    peak = std::isnan(moved) || std::isnan(peak) ? moved + peak : std::max(peak, moved);
  }
  return peak;
}

bool CopyWithGain(TStream& from, int64_t fromOffset, TFileStream& to, int64_t toOffset, int64_t count, int steps,
                  TFrameCounter* counter) {
  const int64_t end = fromOffset + count;
  TChunkWriter writer(to, toOffset, counter);
  codec::TMpegFrameReader reader(from, fromOffset, end);
  codec::TMpegFrame frame;
  int64_t copied = fromOffset;
  try {
    while (reader.Next(frame)) {
      // The frame stays in the reader's buffer while the gap is read beside it.
      if (frame.position > copied && !CopyGap(from, copied, frame.position, writer)) return false;
      codec::TLayerIIIGranules granules(frame.bytes, frame.size, frame.header);
      // Frames that do not parse as Layer III granules are copied unchanged.
      if (granules.Valid()) granules.ChangeGain(steps);
      if (!writer.Append(frame.bytes, static_cast<size_t>(frame.size))) return false;
      copied = frame.position + frame.size;
    }
    if (copied < end && !CopyGap(from, copied, end, writer)) return false;
  } catch (const EStreamError&) {
    return false;
  }
  if (!writer.Flush()) return false;
  // Finish runs only after the last flush succeeded.
  if (counter) counter->Finish();
  return true;
}
