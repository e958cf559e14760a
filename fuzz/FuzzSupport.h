// What every fuzz target shares: a silent error box, a hard failure for a
// broken invariant, and a count of the inputs that made the library reserve a
// large block of memory (reported when the fuzzer exits).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tags/Streams.h"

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

// Inputs whose unsynchronised data reach far past the end of the input are
// skipped: the reader takes the missing end as zeros and holds them, up to
// about 512 MiB a frame. That path is accepted and covered by inputs that
// reach less far; the far ones would only spend the run on filling memory.
constexpr int64_t kZeroTailAllowance = 64 << 10;
bool ReachesFarPastEnd(int64_t declared, int64_t available);
// The input starts with an ID3v2 tag whose unsynchronised body, or an
// unsynchronised frame in it, reaches far past the end of the input.
bool ID3v2TagReachesFarPastEnd(const uint8_t* data, size_t size);
// Counts an input left alone for the report at exit.
void CountSkipped();

// The size field of a version 4 frame header as the reader takes it: each
// of the four bytes whole, top bit included.
int64_t V4FrameSize(const uint8_t* sizeBytes);

// Aborts with the message when the condition is false, so that the fuzzer
// keeps the input as a crash.
void Check(bool condition, const char* what);

// The bytes as the stream's content, position 0.
void FillStream(TMemoryStream& stream, const uint8_t* data, size_t size);

}  // namespace fuzz
