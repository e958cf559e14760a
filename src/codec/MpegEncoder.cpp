/*
 * Wraps a LAME encoder. Open sets it up from TEncoderSettings and must succeed before Encode and
 * Finish, which append encoded bytes to `out`; Finish flushes what LAME still holds. Delay,
 * padding and frame size come from the open encoder. A build without the codec libraries gets
 * stubs that fail.
 */
#include "codec/MpegEncoder.h"

#include <vector>

#if TONLEIM_CODEC_LIBS
#include <lame.h>
#endif

namespace codec {

#if TONLEIM_CODEC_LIBS

namespace {
// libmp3lame's own bound for the output of one call: 1.25 × samples + 7200.
size_t OutputBound(size_t frames) { return frames + frames / 4 + 7200; }
}

struct TMpegEncoder::TState {
  lame_global_flags* flags = nullptr;
  ~TState() {
    if (flags) lame_close(flags);
  }
};

TMpegEncoder::TMpegEncoder() : state_(std::make_unique<TState>()) {}
TMpegEncoder::~TMpegEncoder() = default;

bool TMpegEncoder::Open(const TEncoderSettings& settings) {
  // Reopening closes the previous encoder first.
  if (state_->flags) lame_close(state_->flags);
  lame_global_flags* f = state_->flags = lame_init();
  if (!f) {
    reason_ = "the encoder could not be set up";
    return false;
  }
  // An InputSampleRate of 0 or less means input at the output rate; otherwise LAME converts
  // between them.
  lame_set_in_samplerate(f, settings.InputSampleRate > 0 ? settings.InputSampleRate : settings.SampleRate);
  lame_set_out_samplerate(f, settings.SampleRate);
  lame_set_num_channels(f, settings.Channels);
  // One channel is mono; two are joint or plain stereo, as the settings say.
  lame_set_mode(f, settings.Channels == 1 ? MONO : settings.JointStereo ? JOINT_STEREO : STEREO);
  lame_set_error_protection(f, settings.WithCrc ? 1 : 0);
  // Short blocks are forbidden only when the settings turn them off; otherwise LAME's default
  // stays.
  if (!settings.ShortBlocks) lame_set_no_short_blocks(f, 1);
  // The join writes one summary frame for the whole output.
  lame_set_bWriteVbrTag(f, 0);
  // A VbrQuality of 0 or more selects VBR at that quality; a negative one selects a constant bit
  // rate of BitRateKbps.
  if (settings.VbrQuality >= 0) {
    lame_set_VBR(f, vbr_default);
    lame_set_VBR_quality(f, static_cast<float>(settings.VbrQuality));
  } else {
    lame_set_VBR(f, vbr_off);
    lame_set_brate(f, settings.BitRateKbps);
  }
  if (lame_init_params(f) < 0) {
    reason_ = "the encoder refused the format";
    // Closed and cleared, so Encode and Finish return false until an Open succeeds.
    lame_close(f);
    state_->flags = nullptr;
    return false;
  }
  return true;
}

bool TMpegEncoder::Encode(const float* interleaved, size_t frames, std::string& out) {
  lame_global_flags* f = state_->flags;
  if (!f) return false;
  // Example: 1152 frames give 1152 + 288 + 7200 = 8640 bytes.
  std::vector<unsigned char> buffer(OutputBound(frames));
  const int channels = lame_get_num_channels(f);
  int written = 0;
  if (channels == 1) {
    // Mono samples are passed as both channel pointers.
    written = lame_encode_buffer_ieee_float(f, interleaved, interleaved, static_cast<int>(frames), buffer.data(),
                                            static_cast<int>(buffer.size()));
  } else {
    written = lame_encode_buffer_interleaved_ieee_float(f, interleaved, static_cast<int>(frames), buffer.data(),
                                                        static_cast<int>(buffer.size()));
  }
  if (written < 0) {
    reason_ = "the encoder failed";
    return false;
  }
  // written may be 0 while LAME still buffers input.
  out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written));
  return true;
}

bool TMpegEncoder::Finish(std::string& out) {
  lame_global_flags* f = state_->flags;
  if (!f) return false;
  // OutputBound(0) gives 7200 bytes for what the flush emits.
  std::vector<unsigned char> buffer(OutputBound(0));
  const int written = lame_encode_flush(f, buffer.data(), static_cast<int>(buffer.size()));
  if (written < 0) {
    reason_ = "the encoder failed";
    return false;
  }
  out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written));
  return true;
}

// These three give 0 when no encoder is open.
int TMpegEncoder::EncoderDelay() const { return state_->flags ? lame_get_encoder_delay(state_->flags) : 0; }
int TMpegEncoder::EncoderPadding() const { return state_->flags ? lame_get_encoder_padding(state_->flags) : 0; }
int TMpegEncoder::FrameSize() const { return state_->flags ? lame_get_framesize(state_->flags) : 0; }
bool TMpegEncoder::Available() { return true; }
// "LAME" followed by the library's short version string.
std::string TMpegEncoder::Name() { return std::string("LAME") + get_lame_short_version(); }

#else  // a build without the codec libraries

struct TMpegEncoder::TState {};
TMpegEncoder::TMpegEncoder() = default;
TMpegEncoder::~TMpegEncoder() = default;
bool TMpegEncoder::Open(const TEncoderSettings&) {
  reason_ = "this build cannot encode MPEG audio";
  return false;
}
bool TMpegEncoder::Encode(const float*, size_t, std::string&) { return false; }
bool TMpegEncoder::Finish(std::string&) { return false; }
int TMpegEncoder::EncoderDelay() const { return 0; }
int TMpegEncoder::EncoderPadding() const { return 0; }
int TMpegEncoder::FrameSize() const { return 0; }
bool TMpegEncoder::Available() { return false; }
std::string TMpegEncoder::Name() { return {}; }

#endif

}  // namespace codec
