/*
 * Walks the MPEG frames of a byte range with the frame reader, noting the range of each frame's
 * Layer III global gain. The frame bytes are fed in batches of about 64 KiB through the decoder
 * into the meter held by the result. TMeasurement opens the meter only when the first samples
 * arrive, since the sample rate and channel count are known only then. After the walk, the
 * reader's state is checked in a fixed order to pick a single problem text. Only a clean walk gets
 * the final Flush and the meter's readings.
 */
#include "codec/AudioLoudness.h"

#include <algorithm>
#include <vector>

#include "codec/MpegDecoder.h"
#include "codec/LayerIIIGranules.h"
#include "codec/MpegFrameReader.h"
#include "tagwerk/audio/AudioLayout.h"

namespace codec {
namespace {

// Frames are handed to the decoder in batches of about this many bytes:
// one call per frame would cost more than the decoding of small frames.
constexpr size_t kBatchBytes = 64 * 1024;

class TMeasurement {
 public:
  TMeasurement(TAudioLoudness& result, bool truePeak) : result_(result), truePeak_(truePeak) {}

  bool Add(const uint8_t* bytes, size_t size) {
    batch_.append(reinterpret_cast<const char*>(bytes), size);
    // Decoding waits until the batch reaches kBatchBytes. With 417-byte frames, 157 frames make
    // 65469 bytes and the 158th frame triggers the flush.
    return batch_.size() < kBatchBytes || Flush();
  }

  bool Flush() {
    if (!decoder_.Feed(batch_, samples_)) {
      result_.problem = "the audio could not be decoded (" + decoder_.Reason() + ")";
      return false;
    }
    batch_.clear();
    // A batch can decode to no samples yet. The meter then stays closed until some arrive.
    if (samples_.empty()) return true;
    if (!opened_) {
      if (!result_.meter.Open(decoder_.SampleRate(), decoder_.Channels(), truePeak_)) {
        result_.problem = result_.meter.Reason();
        return false;
      }
      opened_ = true;
    }
    const size_t channels = static_cast<size_t>(decoder_.Channels());
    // The meter counts frames of one sample per channel, so 2304 floats in stereo pass as 1152.
    const bool added = result_.meter.Add(samples_.data(), samples_.size() / channels);
    samples_.clear();
    if (!added) result_.problem = result_.meter.Reason();
    return added;
  }

  bool Opened() const { return opened_; }

 private:
  TAudioLoudness& result_;
  bool truePeak_;
  TMpegDecoder decoder_;
  std::string batch_;
  std::vector<float> samples_;
  bool opened_ = false;
};

void NoteGains(const TMpegFrame& frame, TAudioLoudness& result) {
  const TLayerIIIGranules granules(frame.bytes, frame.size, frame.header);
  if (!granules.Valid()) {
    // A single frame that is not valid Layer III clears the flag for the whole range. The gain
    // bounds keep whatever earlier frames gave.
    result.layerIII = false;
    return;
  }
  result.lowestGain = std::min(result.lowestGain, granules.LowestGain());
  result.highestGain = std::max(result.highestGain, granules.HighestGain());
}

}  // namespace

TAudioLoudness MeasureAudio(tagwerk::TStream& stream, int64_t start, int64_t end, bool truePeak) {
  TAudioLoudness result;
  if (!TMpegDecoder::Available() || !TLoudnessMeter::Available()) {
    result.problem = "this build cannot measure loudness (it was made without libmpg123 and libebur128)";
    return result;
  }
  TMpegFrameReader reader(stream, start, end);
  TMeasurement measurement(result, truePeak);
  TMpegFrame frame;
  while (reader.Next(frame)) {
    NoteGains(frame, result);
    // The walk stops at the first decoding or metering failure, and the reader's frame count then
    // covers only the frames read so far.
    if (!measurement.Add(frame.bytes, static_cast<size_t>(frame.size))) break;
  }
  result.frames = reader.Frames();
  // Free format is checked first, so it replaces any decoder complaint it may have caused.
  if (reader.FreeFormat()) {
    result.problem = "the audio is in free format (no bit rate in its frame headers), which "
                     "cannot be measured";
    return result;
  }
  // The decoder's complaint, unless the stream's form already explained it.
  if (!result.problem.empty()) return result;
  if (reader.Truncated()) {
    result.problem = "the audio ends inside a frame (the file is cut off)";
    return result;
  }
  if (reader.Frames() == 0) {
    result.problem = "no MPEG audio found";
    return result;
  }
  // Decodes the last partial batch, which Add left unflushed because it was below kBatchBytes.
  if (!measurement.Flush()) return result;
  if (!measurement.Opened()) {
    result.problem = "the audio decodes to no samples";
    return result;
  }
  result.loudness = result.meter.IntegratedLoudness();
  result.truePeak = result.meter.TruePeak();
  return result;
}

TAudioLoudness MeasureAudioOf(tagwerk::TStream& stream, bool truePeak) {
  const tagwerk::TAudioLayout layout = tagwerk::ReadAudioLayout(stream);
  const int64_t start = layout.hasFrame ? layout.CopyStart() : layout.audioStart;
  return MeasureAudio(stream, start, layout.audioEnd, truePeak);
}

}  // namespace codec
