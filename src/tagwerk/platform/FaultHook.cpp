/*
 * Keeps one hook in a function-local atomic, so a test may set or clear it while any thread's file
 * operations ask it.
 */
#include "tagwerk/platform/FaultHook.h"

#ifdef TONLEIM_FAULT_HOOKS
#include <atomic>

namespace tagwerk::platform {

namespace {

std::atomic<FaultHook>& Hook() {
  static std::atomic<FaultHook> hook{nullptr};
  return hook;
}

}  // namespace

void SetFaultHook(FaultHook hook) { Hook().store(hook); }

bool FaultNow(FileOperation operation, int64_t offset, int64_t count) {
  const FaultHook hook = Hook().load();
  return hook != nullptr && hook(operation, offset, count);
}

}  // namespace tagwerk::platform
#endif
