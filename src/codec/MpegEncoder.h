// Encodes PCM to MPEG audio Layer III frames with libmp3lame. The encoder
// writes bare frames: no summary (Xing/Info) frame and no tags, since the
// join writes its own summary frame for the whole output.
//
// One encoder per thread; different encoders may run on different threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace codec {

struct TEncoderSettings {
  int SampleRate = 44100;     // of the frames written; the input is resampled when it differs
  int InputSampleRate = 0;    // 0: the same as SampleRate
  int Channels = 2;           // 1 or 2, of the input and of the frames
  int BitRateKbps = 128;      // constant bit rate; ignored when VbrQuality >= 0
  int VbrQuality = -1;        // 0 (best) .. 9; -1 for constant bit rate
  bool JointStereo = true;
  bool WithCrc = false;
  // Off: every granule gets a long window, so that frames written beside
  // someone else's frames overlap with them cleanly.
  bool ShortBlocks = true;
};

class TMpegEncoder {
 public:
  TMpegEncoder();
  ~TMpegEncoder();
  TMpegEncoder(const TMpegEncoder&) = delete;
  TMpegEncoder& operator=(const TMpegEncoder&) = delete;

  // False when the settings are refused (Reason() says why).
  bool Open(const TEncoderSettings& settings);
  // Encodes `frames` interleaved samples in -1..1 and appends whatever
  // whole frames are ready to `out`.
  bool Encode(const float* interleaved, size_t frames, std::string& out);
  // Ends the stream: the last frames, padded, are appended to `out`.
  bool Finish(std::string& out);

  // Samples the encoder puts before the input (known after Open) and
  // after it (known after Finish), as a LAME header records them.
  int EncoderDelay() const;
  int EncoderPadding() const;
  int FrameSize() const;  // samples per frame
  const std::string& Reason() const { return reason_; }

  static bool Available();
  // The encoder's name and version as a LAME header begins with it
  // ("LAME3.100"); empty in a build without the library.
  static std::string Name();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  std::string reason_;
};

}  // namespace codec
