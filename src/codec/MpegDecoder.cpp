/*
 * Wraps an mpg123 handle in feed mode. The constructor sets it up for 32-bit float output at every
 * rate, and Feed pushes bytes in, then drains all the output they allow, noting the format when
 * the library announces one. When setup fails, the handle is null and every Feed returns false.
 */
#include "codec/MpegDecoder.h"

#if TONLEIM_CODEC_LIBS
#include <mpg123.h>
#endif

namespace codec {

#if TONLEIM_CODEC_LIBS

namespace {
// 16384 bytes hold 4096 float samples.
constexpr size_t kDecodeChunk = 16384;  // bytes of float samples asked for per call
}

struct TMpegDecoder::TState {
  mpg123_handle* handle = nullptr;
  ~TState() {
    if (handle) mpg123_delete(handle);
  }
};

TMpegDecoder::TMpegDecoder() : state_(std::make_unique<TState>()) {
  int error = MPG123_OK;
  state_->handle = mpg123_new(nullptr, &error);
  if (!state_->handle) {
    reason_ = mpg123_plain_strerror(error);
    return;
  }
  mpg123_handle* h = state_->handle;
  // Every sample of every frame: the callers trim delay and padding themselves.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.);
  // Clears all formats, then allows every supported rate in mono or stereo as float only, so the
  // library never converts to integers.
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open_feed(h) != MPG123_OK) {
    reason_ = mpg123_strerror(h);
    mpg123_delete(h);
    state_->handle = nullptr;
  }
}

TMpegDecoder::~TMpegDecoder() = default;

bool TMpegDecoder::Feed(const uint8_t* data, size_t size, std::vector<float>& samples) {
  mpg123_handle* h = state_->handle;
  if (!h) return false;
  // A size of 0 feeds nothing but still drains decoded output.
  if (size > 0 && mpg123_feed(h, data, size) != MPG123_OK) {
    reason_ = mpg123_strerror(h);
    return false;
  }
  unsigned char buffer[kDecodeChunk];
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(h, buffer, sizeof buffer, &done);
    const float* decoded = reinterpret_cast<const float*>(buffer);
    // done / sizeof(float) samples are appended before the result is checked, whatever it is.
    samples.insert(samples.end(), decoded, decoded + done / sizeof(float));
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h, &rate, &channels, &encoding);
      sampleRate_ = static_cast<int>(rate);
      channels_ = channels;
      continue;
    }
    if (result == MPG123_OK) continue;
    // The fed bytes are decoded as far as they go; this counts as success.
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) return true;
    reason_ = mpg123_strerror(h);
    return false;
  }
}

bool TMpegDecoder::Available() { return true; }

#else  // a build without the codec libraries

struct TMpegDecoder::TState {};
TMpegDecoder::TMpegDecoder() : reason_("this build cannot decode MPEG audio") {}
TMpegDecoder::~TMpegDecoder() = default;
bool TMpegDecoder::Feed(const uint8_t*, size_t, std::vector<float>&) { return false; }
bool TMpegDecoder::Available() { return false; }

#endif

}  // namespace codec
