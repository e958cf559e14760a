/*
 * Tracks heap use through sanitizer malloc and free hooks. Every allocation updates a process-wide
 * live byte count and its running peak. While a TInputScope is open, the hooks also note the
 * largest single allocation and whether any allocation reached the large threshold. Initialise
 * must run before anything else: it silences the error box, reads the threshold override, installs
 * the hooks and registers Report for exit. TPeakMeter resets the shared peak to the current live
 * count, so CheckPeak measures the rise against a bound that grows with input size. Check and
 * CheckPeak abort so that the fuzzer keeps the input.
 */
#include "FuzzSupport.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tagwerk/support/ErrorBox.h"

using namespace tagwerk;

namespace fuzz {

namespace {

// An allocation at least this large counts as large; the environment
// variable TONLEIM_FUZZ_LARGE_MB overrides it.
constexpr size_t kDefaultLargeAllocationMB = 64;

// The threshold in bytes, as MiB shifted left by 20 (64 << 20 = 67108864). It is written only in
// Initialise, before the hooks that read it are installed.
size_t gLargeAllocation = kDefaultLargeAllocationMB << 20;
std::atomic<bool> gInsideInput{false};
std::atomic<bool> gLargeSeen{false};
std::atomic<size_t> gLargestAllocation{0};
// Plain counters, bumped by the scope destructor and CountSkipped and printed once by Report at
// exit.
uint64_t gInputs = 0;
uint64_t gLargeInputs = 0;
uint64_t gSkippedInputs = 0;

// Heap bytes held by the whole process, and the most held since the
// current peak meter began.
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void OnMalloc(const volatile void*, size_t size) {
  // fetch_add returns the count before the addition, so size is added again to get the new live
  // total.
  const int64_t live = gLiveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                       static_cast<int64_t>(size);
  int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
  // compare_exchange_weak reloads peak when it fails. The loop stops once this value is stored or
  // another thread has stored a higher one.
  while (live > peak &&
         !gPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  // The peak is tracked for every allocation in the process; the per-input statistics only inside
  // a scope.
  if (!gInsideInput.load(std::memory_order_relaxed)) return;
  if (size >= gLargeAllocation) gLargeSeen.store(true, std::memory_order_relaxed);
  size_t largest = gLargestAllocation.load(std::memory_order_relaxed);
  while (size > largest &&
         !gLargestAllocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
}

void OnFree(const volatile void* pointer) {
  // Called before the block is released, so its size is still known.
  const auto size = __sanitizer_get_allocated_size(const_cast<const void*>(pointer));
  // The size subtracted is the allocator's size for the block, taken from the sanitizer, not a
  // size recorded at allocation.
  gLiveBytes.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
}

// Runs from atexit. The threshold is printed back in MiB by shifting right by 20.
void Report() {
  std::fprintf(stderr,
               "tonleim-fuzz: %llu inputs, %llu skipped for reaching far past their end, "
               "%llu with an allocation of %zu MiB or more; largest allocation %zu bytes\n",
               static_cast<unsigned long long>(gInputs),
               static_cast<unsigned long long>(gSkippedInputs),
               static_cast<unsigned long long>(gLargeInputs), gLargeAllocation >> 20,
               gLargestAllocation.load());
}

}  // namespace

void Initialise() {
  // The library shows stream failures in its error box; thousands of them
  // a second would bury the fuzzer's own output.
  SetErrorBoxHandler([](const std::u16string&, const std::u16string&) {});
  if (const char* limit = std::getenv("TONLEIM_FUZZ_LARGE_MB")) {
    // The value is taken in MiB and parsed in base 10, so "128" gives 128 << 20 bytes. Text with
    // no leading digits parses as 0, and then every allocation counts as large.
    gLargeAllocation = static_cast<size_t>(std::strtoull(limit, nullptr, 10)) << 20;
  }
  // Installed after the threshold is final, so the hooks never see it change.
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  std::atexit(Report);
}

TInputScope::TInputScope() {
  // Cleared before counting is switched on, so a flag left by the previous input does not count
  // against this one.
  gLargeSeen = false;
  gInsideInput = true;
}

TInputScope::~TInputScope() {
  gInsideInput = false;
  ++gInputs;
  if (gLargeSeen) ++gLargeInputs;
}

// For example, 70000 declared against 1000 available is 69000 past the end, more than 65536, so
// true; exactly 65536 past the end is still allowed.
bool ReachesFarPastEnd(int64_t declared, int64_t available) {
  return declared - available > kZeroTailAllowance;
}

void CountSkipped() { ++gSkippedInputs; }

int64_t V4FrameSize(const uint8_t* b) {
  // Each byte is weighted by a power of 128 with its top bit kept: 00 00 01 00 gives 128, while 00
  // 00 00 FF gives 255, so neighbouring bytes overlap.
  return (int64_t{b[0]} << 21) + (int64_t{b[1]} << 14) + (int64_t{b[2]} << 7) + b[3];
}


// Resetting the shared peak to the live count makes Peak the rise above this point, which is why
// only one meter may be in use at a time.
TPeakMeter::TPeakMeter() : start_(gLiveBytes.load()) { gPeakBytes.store(start_); }

// The peak only grows from start_ after the reset, so this is not negative while this meter is the
// latest.
int64_t TPeakMeter::Peak() const { return gPeakBytes.load() - start_; }

void CheckPeak(const TPeakMeter& meter, size_t inputSize, TPeakBound bound, const char* what) {
  const int64_t peak = meter.Peak();
  // With kProportionalPeak and a 1000-byte input, the limit is 4 * 1000 + 2097152 = 2101152 bytes.
  const int64_t limit = bound.perInputByte * static_cast<int64_t>(inputSize) + bound.constant;
  if (peak <= limit) return;
  std::fprintf(stderr, "tonleim-fuzz: %s held %lld heap bytes at most for %zu input bytes; "
               "the bound is %lld\n", what, static_cast<long long>(peak), inputSize,
               static_cast<long long>(limit));
  std::abort();
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "tonleim-fuzz: invariant broken: %s\n", what);
  std::abort();
}

void FillStream(TMemoryStream& stream, const uint8_t* data, size_t size) {
  // An empty input writes nothing. The rewind lets readers start at the first byte.
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
}

}  // namespace fuzz
