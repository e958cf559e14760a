// What every fuzz target shares: a silent error box, a hard failure for a
// broken invariant, and a count of the inputs that made the library reserve a
// large block of memory (reported when the fuzzer exits).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagwerk/io/Streams.h"

namespace fuzz {

// Call once from LLVMFuzzerInitialize.
void Initialise();

// Counts one input for the large-allocation report; lives for one input.
class TInputScope {
 public:
  TInputScope();
  ~TInputScope();
  TInputScope(const TInputScope&) = delete;
  TInputScope& operator=(const TInputScope&) = delete;
};

// A frame may receive at most 64 KiB of zeros its input does not hold; the
// tag reader refuses one that would need more. The frame target still skips
// inputs whose unsynchronised data reach farther, because its reference
// check undoes the unsynchronisation of the whole declared count.
constexpr int64_t kZeroTailAllowance = 64 << 10;
bool ReachesFarPastEnd(int64_t declared, int64_t available);
// Counts an input left alone for the report at exit.
void CountSkipped();

// The size field of a version 4 frame header as the reader takes it: each
// of the four bytes whole, top bit included.
int64_t V4FrameSize(const uint8_t* sizeBytes);

// The heap bytes a stretch of code holds at most beyond what was held when
// the meter was made (every allocation of the process counts, so only one
// meter at a time).
class TPeakMeter {
 public:
  TPeakMeter();
  int64_t Peak() const;

 private:
  int64_t start_;
};

// What a read may hold at most: so many bytes per input byte plus a constant.
struct TPeakBound {
  int64_t perInputByte;
  int64_t constant;
};
// A reader's memory in proportion to its input: the bound readers are held
// to, and the constant covers their fixed buffers.
constexpr TPeakBound kProportionalPeak{4, 2 << 20};
// The full ID3v2 read holds the body once and builds one object per frame
// (header inline, code page record shared, 40 bytes) plus its place in the
// list, reserved once: a tag of empty version 2 frames, 6 bytes each, costs
// it about 9 heap bytes per byte. What reads tags fully is held to this
// bound.
constexpr TPeakBound kFullReadPeak{12, 2 << 20};

// Aborts, so the fuzzer keeps the input, when the meter's peak exceeds the
// bound for an input of inputSize bytes.
void CheckPeak(const TPeakMeter& meter, size_t inputSize, TPeakBound bound, const char* what);

// Aborts with the message when the condition is false, so that the fuzzer
// keeps the input as a crash.
void Check(bool condition, const char* what);

// The bytes as the stream's content, position 0.
void FillStream(tagwerk::TMemoryStream& stream, const uint8_t* data, size_t size);

}  // namespace fuzz
