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

// Aborts with the message when the condition is false, so that the fuzzer
// keeps the input as a crash.
void Check(bool condition, const char* what);

// The bytes as the stream's content, position 0.
void FillStream(TMemoryStream& stream, const uint8_t* data, size_t size);

}  // namespace fuzz
